// `VornelTrace export --format chrome`, one row per trace: the Trace Event
// Format that profilers read, held against the trace file as this test
// reads it itself (TraceFile.js): every call, callback and discovery once,
// at its exact time on the trace's clock.
//   node ExportTest.js --row NAME --tool VornelTrace.exe --emulator CMD --source DIR --work DIR
"use strict";
const assert = require("assert");
const fs = require("fs");
const path = require("path");
const Traces = require("./Traces");
const { readTrace, exactMicroseconds } = require("./TraceFile");
const { options, windowsPath, run, freshDirectory, runRow } = require("./Tools");

const given = options();
const rows = [
    { name: "demo-x86", bytes: () => Traces.demo(given.source, "x86") },
    { name: "demo-x64", bytes: () => Traces.demo(given.source, "x64") },
    { name: "demo-arm64", bytes: () => Traces.demo(given.source, "arm64") },
    { name: "threads", bytes: Traces.threads },
    { name: "cut", bytes: () => Traces.cut(given.source), cutShort: true },
];

function discoveriesOf(trace) {
    return trace.calls.filter((call) => call.function === "BT_ListDevicesAsync" && call.result === 0).map((call) => {
        const finals = trace.callbacks.filter((cb) => cb.discovery === call.seq && !cb.hasDevice);
        finals.sort((a, b) => (a.time < b.time ? -1 : 1));
        return { call, final: finals[0] };
    });
}

runRow(rows, given.row, async (row) => {
    const directory = freshDirectory(given.work, "export-" + row.name);
    const tracePath = path.join(directory, row.name + ".vtrace");
    const bytes = row.bytes();
    fs.writeFileSync(tracePath, bytes);
    const outPath = path.join(directory, row.name + ".json");
    const outcome = run(given.emulator, given.tool, ["export", "--format", "chrome", windowsPath(tracePath), "-o",
        windowsPath(outPath)]);
    assert.strictEqual(outcome.status, row.cutShort ? 3 : 0, "exit status; stderr: " + outcome.stderr);
    const exported = JSON.parse(fs.readFileSync(outPath, "utf8"));
    const trace = readTrace(bytes);
    const us = (ticks) => Number(exactMicroseconds(ticks, trace.frequency));
    const events = exported.traceEvents;
    assert.ok(trace.calls.length > 0, "the trace holds calls");

    // One complete event per call, with its record, at its exact times.
    const completes = events.filter((e) => e.ph === "X");
    assert.strictEqual(completes.length, trace.calls.length, "complete events, one per call");
    const bySeq = new Map(completes.map((e) => [BigInt(e.args.seq), e]));
    for (const call of trace.calls) {
        const event = bySeq.get(call.seq);
        assert.ok(event, "an event for call " + call.seq);
        assert.strictEqual(event.name, call.function, "call " + call.seq + " name");
        assert.strictEqual(event.tid, call.thread, "call " + call.seq + " tid");
        assert.strictEqual(event.pid, trace.pid, "call " + call.seq + " pid");
        assert.strictEqual(event.ts, us(call.start), "call " + call.seq + " ts");
        assert.strictEqual(event.dur, us(call.duration), "call " + call.seq + " dur");
        assert.strictEqual(event.args.result, call.result, "call " + call.seq + " result");
    }

    // One instant per callback.
    const instants = events.filter((e) => e.ph === "i");
    assert.strictEqual(instants.length, trace.callbacks.length, "instant events, one per callback");
    const callbacks = new Map(instants.map((e) => [BigInt(e.args.seq), e]));
    for (const callback of trace.callbacks) {
        const event = callbacks.get(callback.seq);
        assert.ok(event, "an event for callback " + callback.seq);
        assert.strictEqual(event.tid, callback.thread, "callback " + callback.seq + " tid");
        assert.strictEqual(event.ts, us(callback.time), "callback " + callback.seq + " ts");
        assert.strictEqual(event.args.discovery, Number(callback.discovery), "callback " + callback.seq + " discovery");
    }

    // An async span per discovery, from its call to its final callback.
    const discoveries = discoveriesOf(trace);
    const begins = events.filter((e) => e.ph === "b"), ends = events.filter((e) => e.ph === "e");
    assert.strictEqual(begins.length, discoveries.length, "async begins, one per discovery");
    assert.strictEqual(ends.length, discoveries.length, "async ends, one per discovery");
    for (const { call, final } of discoveries) {
        const begin = begins.find((e) => BigInt(e.id) === call.seq), end = ends.find((e) => BigInt(e.id) === call.seq);
        assert.ok(begin && end, "a span for discovery " + call.seq);
        assert.strictEqual(begin.ts, us(call.start), "discovery " + call.seq + " begins at its call");
        if (final)
            assert.strictEqual(end.ts, us(final.time), "discovery " + call.seq + " ends at its final callback");
    }

    // Each thread named, and its events in rising time.
    const named = new Set(events.filter((e) => e.ph === "M" && e.name === "thread_name").map((e) => e.tid));
    const last = new Map();
    for (const event of events.filter((e) => e.ph !== "M")) {
        assert.ok(named.has(event.tid), "thread " + event.tid + " is named");
        assert.ok(!(event.ts < (last.get(event.tid) ?? -Infinity)), "ts rises on thread " + event.tid + " at " + event.ts);
        last.set(event.tid, event.ts);
    }
    assert.strictEqual(exported.otherData.clockTicksPerSecond, Number(trace.frequency), "the clock");
    if (row.cutShort)
        assert.match(exported.otherData.problem, /at byte \d+/, "the cut is told");
});
