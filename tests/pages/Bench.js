// The timeline of a long session: a trace of 100,000 calls made into a page
// by VornelTrace under Wine, then opened from disk in Chromium three times.
// Reports the page's size and its time from navigation to ready (drawn and
// answering), the median of the three, with the browser's version; no
// target is held here (make bench prints, the reader judges).
//   node Bench.js --tool VornelTrace.exe --emulator CMD --work DIR [--calls N]
"use strict";
const fs = require("fs");
const path = require("path");
const Traces = require("./Traces");
const Browser = require("./Browser");
const { options, windowsPath, run, freshDirectory, skip } = require("./Tools");

(async () => {
    const given = options();
    const calls = Number(given.calls || 100000);
    if (Browser.missing())
        skip(Browser.missing());
    const directory = freshDirectory(given.work, "pages");
    const tracePath = path.join(directory, "long.vtrace");
    fs.writeFileSync(tracePath, Traces.longTrace(calls));
    const pagePath = path.join(directory, "long.html");
    const started = process.hrtime.bigint();
    const made = run(given.emulator, given.tool, ["timeline", windowsPath(tracePath), "-o", windowsPath(pagePath)]);
    const makeMs = Number(process.hrtime.bigint() - started) / 1e6;
    if (made.status !== 0)
        throw new Error("VornelTrace timeline: exit status " + made.status + ": " + made.stderr);
    const { browser, close } = await Browser.launch();
    const times = [];
    let version = "";
    try {
        version = await browser.version();
        for (let i = 0; i < 3; ++i) {
            const { page, seen, readyMs } = await Browser.open(browser, pagePath);
            const shown = await page.evaluate(() => document.querySelectorAll(".lanes .call").length +
                [...document.querySelectorAll(".lanes .call-aggregate")].reduce((n, a) => n + Number(a.dataset.count), 0));
            if (shown !== calls || seen.consoleErrors.length || seen.pageErrors.length)
                throw new Error("the page shows " + shown + " of " + calls + " calls; " + JSON.stringify(seen));
            times.push(readyMs);
            await page.close();
        }
    } finally {
        await close();
    }
    times.sort((a, b) => a - b);
    const result = { calls, traceBytes: fs.statSync(tracePath).size, pageBytes: fs.statSync(pagePath).size,
        makeMs: Math.round(makeMs), readyMs: Math.round(times[1]), readyMsEach: times.map(Math.round), browser: version };
    fs.writeFileSync(path.join(given.work, "pages.json"), JSON.stringify(result, null, 1) + "\n");
    console.log("timeline of " + calls + " calls: page " + (result.pageBytes / 1e6).toFixed(1) + " MB, made in " +
        result.makeMs + " ms (under Wine), ready in Chromium in " + result.readyMs + " ms (median of 3), " + version);
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
