// The timeline: a lane per thread on one time axis from the library's load.
// Only what falls in view is drawn, and marks closer than a few pixels in a
// lane are drawn as one aggregate that counts them, so a long session draws
// as fast as a short one and loses nothing.
const timeline = (() => {
    const data = pageData;
    const header = data.header;
    const calls = data.calls;
    const callbacks = data.callbacks;
    const outcomeNames = ["ok", "error", "not-served"];
    const laneLabelWidth = 150;
    const bucketPixels = 4;
    const lengthUs = Math.max(header.lengthUs, 1);
    const view = { from: 0, to: lengthUs * 1.02 };
    let pinned = null;

    const callBySeq = new Map();
    calls.seq.forEach((seq, i) => callBySeq.set(seq, i));
    const callbackBySeq = new Map();
    callbacks.seq.forEach((seq, i) => callbackBySeq.set(seq, i));
    const breaksBySeq = new Map();
    for (const problem of data.breaks)
        breaksBySeq.set(problem.seq, (breaksBySeq.get(problem.seq) || []).concat(problem.words));
    const discoveryLanes = new Set(data.discoveries.map((discovery) => discovery.lane));

    const initAndExit = new Set([data.functions.indexOf("BT_Init"), data.functions.indexOf("BT_Exit")]);
    // BT_Init and BT_Exit give the session its shape: never hidden in an aggregate.
    function lifecycle(i) {
        return initAndExit.has(calls.function[i]);
    }

    // A call's record as `VornelTrace dump` prints it.
    function callText(i) {
        const body = data.bodies[calls.body[i]];
        return String(calls.seq[i]).padStart(4) + "  " + body[0] + calls.rest[i] + body[1];
    }

    function recordText(kind, index) {
        const text = kind === "call" ? callText(index) : callbacks.text[index];
        const seq = kind === "call" ? calls.seq[index] : callbacks.seq[index];
        const words = breaksBySeq.get(seq);
        return words ? text + "\n\nContract: " + words.join("\nContract: ") : text;
    }

    function timeText(us) {
        if (Math.abs(us) >= 1e6)
            return (us / 1e6).toFixed(3).replace(/\.?0+$/, "") + " s";
        if (Math.abs(us) >= 1e3)
            return (us / 1e3).toFixed(3).replace(/\.?0+$/, "") + " ms";
        return us.toFixed(1).replace(/\.0$/, "") + " us";
    }

    // The header: the session, what it kept, how long it ran, what it called.
    function drawHeader(root) {
        const backend = header.backend;
        append(root, element("h1", null, "Vornel timeline"),
            facts([
                ["Host", header.host],
                ["Started", header.started + " (the host's clock)"],
                ["Process", String(header.pid) + ", " + header.edition + " edition, Vornel.dll " + header.libraryVersion +
                    " (capture build), trace format " + header.formatVersion],
                ["Backend kept", backend ? backend.name : (header.probes ? "none accepted" : "no probe recorded")],
                ["Backend path", backend ? backend.path : null],
                ["Backend version", backend ? (backend.version || "(none)") : null],
                ["Session", timeText(header.lengthUs) + " from the library's load, " + header.calls + " calls, " +
                    header.callbacks + " callbacks on " + data.threads.length + " thread(s); " +
                    (header.problem ? "cut short" : header.ended ? "complete (the library was unloaded)"
                        : "no end block (the host ended without unloading the library, or was killed)")],
            ]));
        if (header.problem)
            append(root, append(element("div", "problem trace-problem"), element("strong", null, "The trace stops making sense "),
                element("span", null, header.problem)));
        for (const problem of data.breaks)
            append(root, append(element("div", "problem contract-break"), element("strong", null, "Contract: "),
                element("span", null, problem.words)));
        const table = append(element("table", "per-function"), append(element("tr"), element("th", null, "Function"),
            element("th", null, "Calls")));
        for (const [name, count] of header.callsPerFunction)
            append(table, append(element("tr"), element("td", "mono", name), element("td", null, count)));
        append(root, append(element("details", "functions"), element("summary", null, "Calls per function"), table));
    }

    const legendItems = [["key-ok", "BT_OK"], ["key-error", "an error"],
        ["key-not-served", "BT_ERROR_NOT_READY: no backend, or the backend lacks the function"],
        ["key-lifecycle", "BT_Init / BT_Exit"], ["key-discovery", "discovery"], ["key-callback", "callback"],
        ["key-break", "contract break"], ["key-aggregate", "marks too close to tell apart (click to zoom in)"]];

    function drawControls(root) {
        const bar = element("div", "controls");
        const button = (label, action, name) => {
            const made = element("button", name, label);
            made.type = "button";
            made.addEventListener("click", action);
            return made;
        };
        const find = element("input", "go-to");
        find.type = "number";
        find.placeholder = "call or callback #";
        find.addEventListener("keydown", (event) => {
            if (event.key === "Enter")
                goTo(Number(find.value));
        });
        append(bar, button("Zoom in", () => zoom(0.5, 0.5), "zoom-in"), button("Zoom out", () => zoom(2, 0.5), "zoom-out"),
            button("Whole session", () => show(0, lengthUs * 1.02), "whole"), element("span", "hint",
                "wheel: zoom, drag: pan, click a mark for its record"), find, button("Go", () => goTo(Number(find.value)), "go"));
        const legend = element("div", "legend");
        for (const [name, label] of legendItems)
            append(legend, append(element("span", "key"), element("i", name), label));
        append(root, bar, legend);
    }

    let track, axis, lanesBox, details, range;

    // Read once per drawing: reading the layout between changes to it would
    // lay the page out again for every mark.
    let width = 0;
    function measure() {
        width = Math.max(track.clientWidth - laneLabelWidth, 100);
    }

    function plotWidth() {
        return width;
    }

    function x(us) {
        return (us - view.from) / (view.to - view.from) * width;
    }

    function place(made, left, width) {
        made.style.left = left.toFixed(1) + "px";
        if (width !== undefined)
            made.style.width = Math.max(width, 2).toFixed(1) + "px";
        return made;
    }

    function drawAxis() {
        axis.textContent = "";
        const span = view.to - view.from;
        const rough = span / 8;
        const power = Math.pow(10, Math.floor(Math.log10(rough)));
        const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough);
        for (let t = Math.ceil(view.from / step) * step; t <= view.to; t += step)
            append(axis, place(element("span", "tick", timeText(t)), x(t)));
        range.textContent = timeText(view.from) + " to " + timeText(view.to) + " of " + timeText(header.lengthUs);
    }

    // Marks of one lane that fall in the same few pixels become one aggregate.
    function drawPoints(rows, kind, times, lanes, widthOf, make) {
        const buckets = new Map();
        for (let i = 0; i < times.length; ++i) {
            const left = x(times[i]);
            const span = widthOf ? widthOf(i) : 0;
            if (left + span < -2 || left > width + 2)
                continue;
            if (span >= bucketPixels || (kind === "call" && lifecycle(i))) {
                rows[lanes[i]].appendChild(make(i, left, span));
                continue;
            }
            const key = lanes[i] * 1e7 + Math.floor(left / bucketPixels);
            const bucket = buckets.get(key);
            if (bucket)
                bucket.push(i);
            else
                buckets.set(key, [i]);
        }
        for (const members of buckets.values()) {
            const first = members[0];
            const lane = lanes[first];
            if (members.length === 1) {
                rows[lane].appendChild(make(first, x(times[first]), widthOf ? widthOf(first) : 0));
                continue;
            }
            const last = members[members.length - 1];
            const left = x(times[first]);
            const made = place(element("div", "aggregate " + kind + "-aggregate"), left,
                Math.max(x(times[last]) + (widthOf ? widthOf(last) : 0) - left, bucketPixels - 1));
            made.dataset.count = members.length;
            made.dataset.kind = kind;
            made.dataset.from = times[first];
            made.dataset.to = times[last] + (kind === "call" ? calls.duration[last] : 0);
            if (kind === "call" && members.some((i) => calls.outcome[i] !== 0))
                made.classList.add("has-error");
            rows[lane].appendChild(made);
        }
    }

    function callBar(i, left, width) {
        const bar = place(element("div", "call " + outcomeNames[calls.outcome[i]]), left, width);
        bar.dataset.seq = calls.seq[i];
        bar.dataset.index = i;
        if (lifecycle(i)) {
            bar.classList.add("lifecycle");
            bar.appendChild(element("span", "lifecycle-label", data.functions[calls.function[i]] === "BT_Init" ? "Init" : "Exit"));
        }
        return bar;
    }

    function callbackMark(i, left) {
        const mark = place(element("div", "callback " + (callbacks.device[i] ? "device" : "final")), left);
        mark.dataset.seq = callbacks.seq[i];
        mark.dataset.index = i;
        return mark;
    }

    function drawDiscoveries(spanRows) {
        for (const discovery of data.discoveries) {
            const left = x(discovery.start), right = x(discovery.end);
            if (right < -2 || left > plotWidth() + 2)
                continue;
            const span = place(element("div", "discovery" + (discovery.finished ? "" : " unfinished")), left, right - left);
            span.dataset.seq = discovery.seq;
            span.title = "discovery " + discovery.seq;
            for (let i = 0; i < callbacks.seq.length; ++i)
                if (callbacks.discovery[i] === discovery.seq && callbacks.device[i])
                    span.appendChild(place(element("i", "span-device"), x(callbacks.time[i]) - left));
            if (discovery.cancelAt !== null)
                span.appendChild(place(element("i", "span-cancel"), x(discovery.cancelAt) - left));
            spanRows[discovery.lane].appendChild(span);
        }
    }

    function drawBreaks(rows) {
        for (const problem of data.breaks) {
            const call = callBySeq.get(problem.seq), callback = callbackBySeq.get(problem.seq);
            const at = call !== undefined ? calls.start[call] : callback !== undefined ? callbacks.time[callback] : 0;
            const lane = call !== undefined ? calls.lane[call] : callback !== undefined ? callbacks.lane[callback] : 0;
            const mark = place(element("div", "break"), x(at) - 4);
            mark.dataset.seq = problem.seq;
            mark.dataset.words = problem.words;
            rows[lane].appendChild(mark);
        }
    }

    function draw() {
        measure();
        lanesBox.textContent = "";
        const rows = [], spanRows = [];
        data.threads.forEach((thread, lane) => {
            const row = element("div", "lane");
            append(row, element("div", "lane-label", "thread " + thread));
            const marks = element("div", "lane-marks");
            const spans = element("div", "lane-spans" + (discoveryLanes.has(lane) ? "" : " empty"));
            append(row, append(element("div", "lane-track"), marks, spans));
            lanesBox.appendChild(row);
            rows.push(marks);
            spanRows.push(spans);
        });
        const pixelsPerUs = plotWidth() / (view.to - view.from);
        drawPoints(rows, "call", calls.start, calls.lane, (i) => calls.duration[i] * pixelsPerUs, callBar);
        drawPoints(rows, "callback", callbacks.time, callbacks.lane, null, callbackMark);
        drawDiscoveries(spanRows);
        drawBreaks(rows);
        drawAxis();
    }

    function show(from, to) {
        const span = Math.min(Math.max(to - from, 0.01), lengthUs * 4);
        view.from = Math.max(Math.min(from, lengthUs * 1.02 - span), -span * 0.5);
        view.to = view.from + span;
        draw();
    }

    function zoom(factor, at) {
        const span = view.to - view.from;
        const centre = view.from + span * at;
        show(centre - span * factor * at, centre + span * factor * (1 - at));
    }

    function goTo(seq) {
        const call = callBySeq.get(seq), callback = callbackBySeq.get(seq);
        if (call === undefined && callback === undefined) {
            // Said where the record would be: a jump that does nothing reads as a page that broke.
            details.textContent = "There is no call or callback " + seq + " in this trace.";
            delete details.dataset.seq;
            pinned = null;
            return;
        }
        const at = call !== undefined ? calls.start[call] : callbacks.time[callback];
        const span = Math.max(call !== undefined ? calls.duration[call] * 8 : 0, 20);
        show(at - span / 2, at + span / 2);
        showRecord(call !== undefined ? "call" : "callback", call !== undefined ? call : callback, true);
    }

    function showRecord(kind, index, pin) {
        details.textContent = recordText(kind, index);
        details.dataset.seq = kind === "call" ? calls.seq[index] : callbacks.seq[index];
        details.dataset.kind = kind;
        pinned = pin ? details.dataset.seq : pinned;
    }

    function describe(target, pin) {
        if (!pin && pinned !== null)
            return;
        if (target.classList.contains("call"))
            showRecord("call", Number(target.dataset.index), pin);
        else if (target.classList.contains("callback"))
            showRecord("callback", Number(target.dataset.index), pin);
        else if (target.classList.contains("break")) {
            const call = callBySeq.get(Number(target.dataset.seq)), callback = callbackBySeq.get(Number(target.dataset.seq));
            if (call !== undefined)
                showRecord("call", call, pin);
            else if (callback !== undefined)
                showRecord("callback", callback, pin);
            else
                details.textContent = "Contract: " + target.dataset.words;
        } else if (target.classList.contains("aggregate")) {
            details.textContent = target.dataset.count + " " + target.dataset.kind + "s between " +
                timeText(Number(target.dataset.from)) + " and " + timeText(Number(target.dataset.to)) +
                (pin ? "" : "; click to zoom in on them");
            if (pin)
                show(Number(target.dataset.from) - 1, Number(target.dataset.to) + 1);
        } else if (target.classList.contains("discovery")) {
            const discovery = data.discoveries.find((d) => d.seq === Number(target.dataset.seq));
            details.textContent = "discovery " + discovery.seq + ": " + discovery.devices + " device(s), " +
                (discovery.finished ? "final " + discovery.finalStatus + " after " + timeText(discovery.end - discovery.start)
                    : "no final callback") + (discovery.cancel !== null ? ", cancelled by call " + discovery.cancel : "");
        }
    }

    function markOf(target) {
        for (let at = target; at && at !== lanesBox; at = at.parentElement)
            if (at.classList && ["call", "callback", "break", "aggregate", "discovery"].some((c) => at.classList.contains(c)))
                return at;
        return null;
    }

    function listen() {
        let dragFrom = null, moved = false;
        track.addEventListener("wheel", (event) => {
            event.preventDefault();
            const box = track.getBoundingClientRect();
            const at = (event.clientX - box.left - laneLabelWidth) / plotWidth();
            zoom(event.deltaY < 0 ? 0.8 : 1.25, Math.min(Math.max(at, 0), 1));
        }, { passive: false });
        track.addEventListener("mousedown", (event) => {
            dragFrom = { x: event.clientX, from: view.from, to: view.to };
            moved = false;
        });
        window.addEventListener("mousemove", (event) => {
            if (!dragFrom)
                return;
            const dx = event.clientX - dragFrom.x;
            if (Math.abs(dx) < 3 && !moved)
                return;
            moved = true;
            const shift = dx / plotWidth() * (dragFrom.to - dragFrom.from);
            show(dragFrom.from - shift, dragFrom.to - shift);
        });
        window.addEventListener("mouseup", () => { dragFrom = null; });
        lanesBox.addEventListener("click", (event) => {
            if (moved)
                return;
            const mark = markOf(event.target);
            if (mark)
                describe(mark, true);
            else
                pinned = null;
        });
        lanesBox.addEventListener("mouseover", (event) => {
            const mark = markOf(event.target);
            if (mark)
                describe(mark, false);
        });
        window.addEventListener("keydown", (event) => {
            if (event.target.tagName === "INPUT")
                return;
            if (event.key === "+" || event.key === "=")
                zoom(0.5, 0.5);
            else if (event.key === "-")
                zoom(2, 0.5);
            else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
                const shift = (view.to - view.from) * 0.2 * (event.key === "ArrowLeft" ? -1 : 1);
                show(view.from + shift, view.to + shift);
            }
        });
        window.addEventListener("resize", draw);
    }

    const root = element("header");
    drawHeader(root);
    const main = element("main");
    drawControls(main);
    track = element("div", "timeline");
    track.style.setProperty("--label-width", laneLabelWidth + "px");
    range = element("div", "range");
    axis = element("div", "axis");
    lanesBox = element("div", "lanes");
    append(track, axis, lanesBox);
    details = element("pre", "record", "Click or hover over a mark for its record.");
    details.id = "record";
    append(main, range, track, element("h2", null, "Record"), details);
    append(document.body, root, main);
    draw();
    listen();
    markReady();
    return { show, goTo, view };
})();
