// The kit's Windows tools, run under the tree's Wine as the suite runs
// every Windows program, and what the test was told on its command line.
"use strict";
const { spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");

// --name value pairs, and the row to run.
function options(argv = process.argv.slice(2)) {
    const given = {};
    for (let i = 0; i < argv.length; i += 2)
        given[argv[i].replace(/^--/, "")] = argv[i + 1];
    return given;
}

// A path as a Windows program under Wine names it.
function windowsPath(file) {
    return "Z:" + path.resolve(file).replace(/\//g, "\\");
}

// Runs `program` with `args` under the emulator (a |-separated command),
// within the test's own time limit.
function run(emulator, program, args) {
    const command = emulator ? emulator.split("|").filter(Boolean) : [];
    const argv = command.concat([program], args);
    const outcome = spawnSync(argv[0], argv.slice(1), { encoding: "utf8", maxBuffer: 1 << 30, timeout: 540000 });
    if (outcome.error)
        throw outcome.error;
    return { status: outcome.status, stdout: outcome.stdout.replace(/\r\n/g, "\n"), stderr: outcome.stderr };
}

// A fresh directory of the test's own under `work`.
function freshDirectory(work, name) {
    const directory = path.join(work, name);
    fs.rmSync(directory, { recursive: true, force: true });
    fs.mkdirSync(directory, { recursive: true });
    return directory;
}

// Ends the test as skipped (CTest's SKIP_REGULAR_EXPRESSION) when it cannot run here.
function skip(why) {
    console.log("not run: " + why);
    process.exit(0);
}

// Runs the row `name` of `rows`; any failed check ends the process with 1.
async function runRow(rows, name, body) {
    const row = rows.find((r) => r.name === name);
    if (!row) {
        console.error("no row " + name + "; rows: " + rows.map((r) => r.name).join(", "));
        process.exit(2);
    }
    try {
        await body(row);
    } catch (error) {
        console.error("FAIL " + name + ": " + (error && error.stack ? error.stack : error));
        process.exit(1);
    }
    console.log("PASS " + name);
}

module.exports = { options, windowsPath, run, freshDirectory, skip, runRow };
