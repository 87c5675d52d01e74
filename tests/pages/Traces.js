// The traces the page tests read: the demo's as recorded, one cut short,
// and traces written to order that no backend of the suite would make.
"use strict";
const fs = require("fs");
const path = require("path");
const { writeTrace, fields } = require("./TraceFile");

const radio = { address: 0x001A7DDA7101, name: "Vornel Simulated Radio", classOfDevice: 0x1C010C };
const phone = { address: 0x001A7D000001, name: "Orla Phone", classOfDevice: 0x5A020C };
const laptop = { address: 0x001A7D000002, name: "Brae Laptop", classOfDevice: 0x3A010C };
const printer = { address: 0x001A7D000004, name: "Kell Printer", classOfDevice: 0x040680 };

// Three threads of a host and the backend's callback thread; a discovery
// cancelled from one thread while another lists, whose backend calls back
// after the cancel returned and after its final call (two contract breaks),
// a busy second discovery, a call a backend lacks.
function threads() {
    return writeTrace({
        host: "C:\\Lab\\Threads\\host.exe",
        backend: { name: "QUENDA.DLL", path: "C:\\Lab\\Threads\\QUENDA.DLL", version: "2.1.0.0" },
        records: [
            { call: "BT_Init", seq: 1, thread: 100, start: 1000, duration: 50000 },
            { call: "BT_QueryRadio", seq: 2, thread: 100, start: 60000, duration: 40, fields: fields.radio(radio) },
            { call: "BT_ListDevices", seq: 3, thread: 200, start: 61000, duration: 30, result: 8,
                fields: fields.devices([phone, laptop], 2) },
            { call: "BT_ListDevicesAsync", seq: 4, thread: 100, start: 70000, duration: 25, fields: fields.pointers },
            { callback: true, seq: 5, thread: 300, time: 80000, discovery: 4, device: phone },
            { call: "BT_ListDevicesAsync", seq: 6, thread: 200, start: 82000, duration: 20, result: 6,
                fields: fields.pointers },
            { callback: true, seq: 7, thread: 300, time: 90000, discovery: 4, device: laptop },
            { call: "BT_CancelListDevicesAsync", seq: 8, thread: 400, start: 95000, duration: 3000 },
            { callback: true, seq: 9, thread: 300, time: 96000, discovery: 4, status: 9 },
            { callback: true, seq: 10, thread: 300, time: 99000, discovery: 4, device: printer },
            { call: "BT_DUN_Dialup", seq: 11, thread: 200, start: 100000, duration: 12, result: 3,
                fields: fields.dial(phone.address, "*99#") },
            { call: "BT_QueryRadio", seq: 12, thread: 400, start: 100500, duration: 35, fields: fields.radio(radio) },
            { call: "BT_Exit", seq: 13, thread: 100, start: 110000, duration: 500 },
        ],
    });
}

// Twenty queries a microsecond apart in a 10 ms session, the eleventh
// refused: at the whole session's scale one aggregate mark, which must
// show the failure among them.
function crowded() {
    const records = [{ call: "BT_Init", seq: 1, thread: 100, start: 1000, duration: 5000 }];
    for (let i = 0; i < 20; ++i)
        records.push({ call: "BT_QueryRadio", seq: 2 + i, thread: 100, start: 50000 + 10 * i, duration: 5,
            result: i === 10 ? 6 : 0, fields: fields.radio(radio) });
    records.push({ call: "BT_Exit", seq: 22, thread: 100, start: 100000, duration: 500 });
    return writeTrace({ host: "C:\\Lab\\Crowded\\host.exe",
        backend: { name: "QUENDA.DLL", path: "C:\\Lab\\Crowded\\QUENDA.DLL", version: "2.1.0.0" }, records });
}

// Names a backend chose: script and markup, and the characters that would
// end a script element or a JavaScript string.
const hostile = {
    radio: "<script>window.__pwned=1;alert('radio')</script>",
    devices: ["<img src=x onerror=\"window.__pwned=2;alert(1)\">", "</script><script>window.__pwned=3</script>",
        "<!--<script>x\u2028y\u2029z&amp;\"'\\", "<svg onload=alert(4)>"],
    host: "C:\\<b onmouseover=alert(5)>\\</title><script>alert(6)</script>.exe",
    backend: "<iframe src=\"http://x\">",
    number: "<script>alert(7)</script>",
};

function hostileTrace() {
    const devices = hostile.devices.map((name, i) => ({ address: 0x001A7D000010 + i, name, classOfDevice: 0x5A020C }));
    const records = [
        { call: "BT_Init", seq: 1, thread: 7, start: 1000, duration: 9000 },
        { call: "BT_QueryRadio", seq: 2, thread: 7, start: 11000, duration: 40,
            fields: fields.radio({ address: 0x001A7DDA7101, name: hostile.radio }) },
        { call: "BT_ListDevices", seq: 3, thread: 7, start: 12000, duration: 60, fields: fields.devices(devices, 8) },
        { call: "BT_ListDevicesAsync", seq: 4, thread: 7, start: 13000, duration: 30, fields: fields.pointers },
    ];
    devices.forEach((device, i) => records.push({ callback: true, seq: 5 + i, thread: 9, time: 20000 + i * 5000,
        discovery: 4, device }));
    records.push({ callback: true, seq: 9, thread: 9, time: 45000, discovery: 4, status: 0 },
        { call: "BT_DUN_Dialup", seq: 10, thread: 7, start: 46000, duration: 20, result: 2,
            fields: fields.dial(0x001A7D000010, hostile.number) },
        { call: "BT_Exit", seq: 11, thread: 7, start: 50000, duration: 300 });
    return writeTrace({ host: hostile.host, backend: { name: hostile.backend, path: "C:\\" + hostile.backend,
        version: "<i>1</i>" }, records });
}

// A long session: `count` calls in all, on four threads between BT_Init and
// BT_Exit, queries and listings at a few microseconds each, and a discovery.
function longTrace(count) {
    const records = [{ call: "BT_Init", seq: 1, thread: 10, start: 1000, duration: 80000 }];
    let seq = 2;
    let tick = 100000;
    for (let i = 0; i < count - 3; ++i, ++seq) {
        const thread = 10 + (i % 4);
        tick += 37 + (i % 11);
        if (i === 1000)
            records.push({ call: "BT_ListDevicesAsync", seq: seq++, thread, start: tick, duration: 30,
                fields: fields.pointers });
        if (i > 1000 && i <= 1004)
            records.push({ callback: true, seq: seq++, thread: 99, time: tick, discovery: 1002 + 0,
                device: [phone, laptop, printer, radio][i - 1001], status: 0 });
        if (i === 1005)
            records.push({ callback: true, seq: seq++, thread: 99, time: tick, discovery: 1002, status: 0 });
        records.push(i % 2 ? { call: "BT_QueryRadio", seq, thread, start: tick, duration: 25 + (i % 7),
            fields: fields.radio(radio) }
            : { call: "BT_ListDevices", seq, thread, start: tick, duration: 30 + (i % 5), result: 8,
                fields: fields.devices([phone, laptop], 2) });
    }
    records.push({ call: "BT_Exit", seq, thread: 10, start: tick + 1000, duration: 400 });
    return writeTrace({ host: "C:\\Lab\\Long\\host.exe",
        backend: { name: "QUENDA.DLL", path: "C:\\Lab\\Long\\QUENDA.DLL", version: "2.1.0.0" }, records });
}

// The demo's trace as one edition's capture build recorded it.
function demo(source, edition) {
    return fs.readFileSync(path.join(source, "tests", "trace", "data", "demo-" + edition + ".vtrace"));
}

// The demo's trace cut inside its last blocks, as a host killed mid-write leaves it.
function cut(source) {
    const whole = demo(source, "x86");
    return whole.subarray(0, whole.length - 150);
}

module.exports = { threads, crowded, hostileTrace, hostile, longTrace, demo, cut };
