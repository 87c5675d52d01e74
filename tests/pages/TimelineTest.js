// `VornelTrace timeline`, one row per trace: the page made by the tool under
// Wine, opened from disk in Chromium. It loads with no console error and no
// request to any network; it shows one bar per call, one mark per callback,
// one span per discovery, BT_Init and BT_Exit, and a red mark per contract
// break that `VornelTrace info` finds, in its words; a click on a call or a
// callback shows its record as `VornelTrace dump` prints it. A screenshot of
// each is kept beside its page.
//   node TimelineTest.js --row NAME --tool VornelTrace.exe --emulator CMD --source DIR --work DIR
"use strict";
const assert = require("assert");
const fs = require("fs");
const path = require("path");
const Traces = require("./Traces");
const Browser = require("./Browser");
const { readTrace } = require("./TraceFile");
const { options, windowsPath, run, freshDirectory, skip, runRow } = require("./Tools");

const given = options();
const rows = [
    { name: "demo", bytes: () => Traces.demo(given.source, "x86") },
    { name: "demo-x64", bytes: () => Traces.demo(given.source, "x64") },
    { name: "demo-arm64", bytes: () => Traces.demo(given.source, "arm64") },
    { name: "threads", bytes: Traces.threads },
    { name: "crowded", bytes: Traces.crowded, aggregatesAFailure: true },
    { name: "cut", bytes: () => Traces.cut(given.source), cutShort: true },
    { name: "hostile", bytes: Traces.hostileTrace, hostile: true },
];

// Each record of `dump`'s text by sequence number: its line and the
// record lines below it.
function dumpRecords(text) {
    const records = new Map();
    let current = null;
    for (const line of text.split("\n")) {
        const numbered = /^\s*(\d+)  /.exec(line);
        if (numbered && !line.startsWith("        ")) {
            current = [line];
            records.set(Number(numbered[1]), current);
        } else if (current && line.startsWith("        ")) {
            current.push(line);
        } else {
            current = null;
        }
    }
    return new Map([...records].map(([seq, lines]) => [seq, lines.join("\n")]));
}

// The marks of a kind in the lanes: each drawn alone counts one, each
// aggregate the marks it stands for.
async function marks(page, kind) {
    return page.evaluate((kind) => {
        const alone = document.querySelectorAll(".lanes ." + kind).length;
        const grouped = [...document.querySelectorAll(".lanes ." + kind + "-aggregate")]
            .reduce((sum, aggregate) => sum + Number(aggregate.dataset.count), 0);
        return alone + grouped;
    }, kind);
}

// Brings record `seq` into view by the page's own "go to" box, clears the
// record pane, clicks the mark and reads what the pane shows.
async function clickRecord(page, kind, seq) {
    await page.$eval(".go-to", (input) => { input.value = ""; });
    await page.type(".go-to", String(seq));
    await page.keyboard.press("Enter");
    await page.$eval("#record", (pane) => { pane.textContent = ""; });
    await page.click(".lanes ." + kind + "[data-seq=\"" + seq + "\"]");
    return page.$eval("#record", (pane) => pane.textContent);
}

runRow(rows, given.row, async (row) => {
    const directory = freshDirectory(given.work, "timeline-" + row.name);
    const tracePath = path.join(directory, row.name + ".vtrace");
    const bytes = row.bytes();
    fs.writeFileSync(tracePath, bytes);
    const pagePath = path.join(directory, row.name + ".html");
    const made = run(given.emulator, given.tool, ["timeline", windowsPath(tracePath), "-o", windowsPath(pagePath)]);
    assert.strictEqual(made.status, row.cutShort ? 3 : 0, "exit status; stderr: " + made.stderr);
    const info = JSON.parse(run(given.emulator, given.tool, ["info", "--json", windowsPath(tracePath)]).stdout);
    const dump = dumpRecords(run(given.emulator, given.tool, ["dump", windowsPath(tracePath)]).stdout);
    const trace = readTrace(bytes);

    if (Browser.missing())
        skip(Browser.missing());
    const { browser, close } = await Browser.launch();
    try {
        const { page, seen } = await Browser.open(browser, pagePath);
        // The whole session, with the first discovery's summary in the record pane.
        if (await page.$(".lanes .discovery"))
            await page.click(".lanes .discovery");
        await page.screenshot({ path: path.join(directory, row.name + ".png"), fullPage: true });

        assert.strictEqual(await marks(page, "call"), trace.calls.length, "one bar per call");
        assert.strictEqual(await marks(page, "callback"), trace.callbacks.length, "one mark per callback");
        const lifecycle = trace.calls.filter((call) => call.function === "BT_Init" || call.function === "BT_Exit");
        assert.strictEqual(await page.$$eval(".lanes .call.lifecycle", (found) => found.length), lifecycle.length,
            "BT_Init and BT_Exit marked");
        assert.strictEqual(await page.$$eval(".lanes .discovery", (found) => found.length), info.discoveries.length,
            "one span per discovery");
        assert.strictEqual(await page.$$eval(".lanes .span-cancel", (found) => found.length),
            info.discoveries.filter((d) => d.cancelledBy !== null).length, "a mark per cancel");
        assert.strictEqual(await page.$$eval(".lanes .break", (found) => found.length), info.contract.length,
            "a red mark per contract break");
        assert.deepStrictEqual(await page.$$eval(".contract-break span", (found) => found.map((f) => f.textContent)),
            info.contract, "each break in info's words");
        if (info.contract.length)
            assert.strictEqual(await page.$eval(".lanes .break", (mark) => getComputedStyle(mark).borderTopColor),
                "rgb(224, 0, 0)", "a break's mark is red");
        const started = info.started.replace("T", " ").replace("Z", " UTC");
        assert.ok((await page.evaluate(() => document.body.textContent)).includes(started + " (the host's clock)"),
            "when the session started: " + started);
        const problem = await page.$$eval(".trace-problem span", (found) => found.map((f) => f.textContent));
        assert.deepStrictEqual(problem, info.problem ? [info.problem] : [], "the trace's own problem in the header");

        // Every call and callback answers a click with its record, as dump prints it.
        for (const call of trace.calls)
            assert.strictEqual(await clickRecord(page, "call", Number(call.seq)), dump.get(Number(call.seq)),
                "the record of call " + call.seq);
        for (const callback of trace.callbacks)
            assert.strictEqual((await clickRecord(page, "callback", Number(callback.seq))).split("\n\nContract: ")[0],
                dump.get(Number(callback.seq)), "the record of callback " + callback.seq);

        // A number that is no record's says so where the record would be.
        const last = Math.max(0, ...trace.calls.map((c) => Number(c.seq)), ...trace.callbacks.map((c) => Number(c.seq)));
        await page.$eval(".go-to", (input) => { input.value = ""; });
        await page.type(".go-to", String(last + 1));
        await page.keyboard.press("Enter");
        assert.strictEqual(await page.$eval("#record", (pane) => pane.textContent),
            "There is no call or callback " + (last + 1) + " in this trace.", "a jump to no record");
        // Failures among aggregated marks show in the error's red.
        await page.click(".whole");
        const failing = await page.$$eval(".lanes .aggregate.has-error", (found) =>
            found.map((f) => getComputedStyle(f).backgroundImage));
        if (row.aggregatesAFailure)
            assert.ok(failing.length > 0, "an aggregate with a failure at the whole session's scale");
        for (const style of failing)
            assert.ok(style.includes("rgb(198, 40, 40)") && !style.includes("rgb(239, 154, 154)"),
                "an aggregate with a failure is red: " + style);

        if (row.hostile) {
            // The backend's and host's names show as the characters they are.
            const text = await page.evaluate(() => document.body.textContent);
            assert.ok(text.includes(Traces.hostile.host), "the host's path as text");
            assert.ok(text.includes(Traces.hostile.backend), "the backend's name as text");
            for (const [i, name] of Traces.hostile.devices.entries())
                assert.ok((await clickRecord(page, "callback", 5 + i)).includes(name), "device name as text: " + name);
            const radioRecord = await clickRecord(page, "call", 2);
            assert.ok(radioRecord.includes(Traces.hostile.radio), "the radio's name as text: " + radioRecord);
            assert.strictEqual(await page.evaluate(() => window.__pwned), undefined, "no script of the trace ran");
            assert.strictEqual(await page.$$eval("img, svg, iframe, b, i:not([class])", (found) => found.length), 0,
                "no element of the trace's markup");
            assert.strictEqual(await page.$$eval("script", (found) => found.length), 2, "the page's own scripts alone");
        }
        assert.deepStrictEqual(seen.dialogs, [], "no dialog opened");
        assert.deepStrictEqual(seen.requests, [], "no request left the file");
        assert.deepStrictEqual(seen.consoleErrors, [], "no console error");
        assert.deepStrictEqual(seen.pageErrors, [], "no page error");
    } finally {
        await close();
    }
});
