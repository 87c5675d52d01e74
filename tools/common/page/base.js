"use strict";
// What every page of the kit shares: its data, read as text from its
// script element, and elements made with their text as text, never as
// markup, whatever the data holds.
const pageData = JSON.parse(document.getElementById("page-data").textContent);

function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className)
        made.className = className;
    if (text !== undefined && text !== null)
        made.textContent = String(text);
    return made;
}

function append(parent, ...children) {
    for (const child of children)
        if (child)
            parent.appendChild(typeof child === "string" ? document.createTextNode(child) : child);
    return parent;
}

// A list of terms and what each holds; a row whose value is null is left out.
function facts(rows) {
    const list = element("dl", "facts");
    for (const [term, value] of rows) {
        if (value === null || value === undefined)
            continue;
        append(list, element("dt", null, term), typeof value === "object" ? append(element("dd"), value) : element("dd", null, value));
    }
    return list;
}

// Tests and benchmarks wait for this: the page is drawn and answers.
function markReady() {
    document.body.dataset.ready = "1";
}
