// VornelInfo --html and VornelCheck --html, one row per tool and backend:
// the page written in the same run as the --json report, opened from disk
// in Chromium. It loads with no console error and no request to any
// network, and says what the JSON says: the verdict at the top, a row per
// check with its status, name and detail, a section per backend with its
// verdict and dependency chain, the log's last probe line by line with its
// level, each problem found. A screenshot of each is kept beside its page.
//   node ReportTest.js --row NAME --tool VornelCheck.exe --emulator CMD --source DIR --work DIR
"use strict";
const assert = require("assert");
const fs = require("fs");
const path = require("path");
const Browser = require("./Browser");
const { options, windowsPath, run, freshDirectory, skip, runRow } = require("./Tools");

const given = options();
const bin = path.dirname(given.tool);
const demo = path.join(bin, "..", "demo", "VornelDemo.exe");
const simulated = path.join(bin, "VornelSim.dll");
const rows = [
    { name: "check-good", tool: "VornelCheck", backend: simulated, status: 0 },
    { name: "check-defective", tool: "VornelCheck", backend: path.join(bin, "DefectiveBadFinalStatus.dll"), status: 1 },
    { name: "info-good", tool: "VornelInfo", backend: simulated, status: 0 },
    // Its dependency left behind: the probe fails down the chain of imports.
    { name: "info-defective", tool: "VornelInfo", backend: path.join(bin, "DefectiveNeedsDependency.dll"), status: 1 },
];

// A host's directory: the demo, the library and `backend` as QUENDA.DLL,
// with the log of one run of the demo there.
function hostDirectory(directory, backend) {
    for (const [name, source] of [["VornelDemo.exe", demo], ["Vornel.dll", path.join(bin, "Vornel.dll")],
        ["QUENDA.DLL", backend]])
        fs.copyFileSync(source, path.join(directory, name));
    run(given.emulator, path.join(directory, "VornelDemo.exe"), []);
    return path.join(directory, "VornelDemo.exe");
}

async function checkPage(page, report) {
    const shown = await page.$$eval(".checks .check-row", (found) => found.map((row) => ({
        status: row.cells[0].textContent, name: row.cells[1].textContent,
        detail: row.cells[2].firstChild ? row.cells[2].firstChild.textContent : "" })));
    assert.deepStrictEqual(shown, report.checks.map((c) => ({ status: c.status, name: c.name, detail: c.detail })),
        "a row per check, with its status, name and detail");
    const verdict = await page.$eval("header .verdict", (v) => ({ good: v.classList.contains("good"), words: v.textContent }));
    assert.strictEqual(verdict.good, report.exitStatus === 0, "the verdict at the top: " + verdict.words);
    assert.ok(verdict.words.includes(report.pass + " PASS, " + report.fail + " FAIL, " + report.skip + " SKIP"),
        "the counts in the verdict: " + verdict.words);
    const backend = await page.$eval("dl.facts", (list) => list.textContent);
    assert.ok(backend.includes(report.backend), "the backend's path: " + backend);
    assert.match(backend, /Edition(x86|x64|arm64)/, "the backend's edition");
}

async function infoPage(page, report) {
    const verdict = await page.$eval("header .verdict", (v) => ({ good: v.classList.contains("good"), words: v.textContent }));
    assert.strictEqual(verdict.good, report.exitStatus === 0, "the verdict at the top: " + verdict.words);
    const backends = await page.$$eval("section.backend", (found) => found.map((s) => ({
        name: s.querySelector("h3").textContent, chain: [...s.querySelectorAll("dt")].find((dt) =>
            dt.textContent === "Dependency chain")?.nextSibling.textContent ?? null })));
    assert.deepStrictEqual(backends, report.backends.map((b, i) => ({ name: (i + 1) + ". " + b.name, chain: b.diagnosis })),
        "a section per backend with its dependency chain");
    const lines = await page.$$eval(".log-line", (found) => found.map((l) => ({ line: l.querySelector("pre").textContent,
        level: [...l.classList].find((c) => c.startsWith("level-")) })));
    assert.deepStrictEqual(lines.map((l) => l.line), report.log.lastProbe.map((l) => l.line), "the log's last probe");
    assert.ok(lines.length > 0, "the demo's run left a probe in its log");
    for (const line of lines)
        assert.strictEqual(line.level, "level-" + /-(INFO|WARN|ERROR)\s*-/.exec(line.line)[1], "the level of " + line.line);
    const problems = await page.$$eval(".found-problem .what", (found) => found.map((p) => p.textContent));
    for (const backend of report.backends.filter((b) => b.diagnosis))
        assert.ok(problems.some((p) => p.includes(backend.diagnosis)), "the problem of " + backend.name + " told");
    if (report.exitStatus === 0)
        assert.deepStrictEqual(problems, [], "no problem where the probe is sound");
    else
        assert.ok(problems.length > 0, "a problem where the probe fails");
}

runRow(rows, given.row, async (row) => {
    const directory = freshDirectory(given.work, "report-" + row.name);
    const pagePath = path.join(directory, row.name + ".html");
    const tool = path.join(bin, row.tool + ".exe");
    const args = row.tool === "VornelCheck" ? ["--timeout", "60", "--json", "--html", windowsPath(pagePath), windowsPath(row.backend)]
        : ["--host", windowsPath(hostDirectory(directory, row.backend)), "--init", "--json", "--html", windowsPath(pagePath)];
    const outcome = run(given.emulator, tool, args);
    assert.strictEqual(outcome.status, row.status, "exit status; stderr: " + outcome.stderr);
    const report = JSON.parse(outcome.stdout);

    if (Browser.missing())
        skip(Browser.missing());
    const { browser, close } = await Browser.launch();
    try {
        const { page, seen } = await Browser.open(browser, pagePath);
        await page.screenshot({ path: path.join(directory, row.name + ".png"), fullPage: true });
        assert.deepStrictEqual(JSON.parse(await page.$eval("details.raw pre", (pre) => pre.textContent)), report,
            "the page holds the report --json printed, whole");
        await (row.tool === "VornelCheck" ? checkPage(page, report) : infoPage(page, report));
        assert.deepStrictEqual(seen.dialogs, [], "no dialog opened");
        assert.deepStrictEqual(seen.requests, [], "no request left the file");
        assert.deepStrictEqual(seen.consoleErrors, [], "no console error");
        assert.deepStrictEqual(seen.pageErrors, [], "no page error");
    } finally {
        await close();
    }
});
