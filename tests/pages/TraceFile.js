// The capture build's trace file, as the tests need it apart from the kit's
// own reader: its calls and callbacks read back with their exact clock
// ticks (the export's oracle), and traces written to order (the hostile
// one, one with threads and a cancelled discovery, a long one).
"use strict";

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
        c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(bytes) {
    let crc = 0xFFFFFFFF;
    for (const b of bytes)
        crc = crcTable[(crc ^ b) & 0xFF] ^ (crc >>> 8);
    return (crc ^ 0xFFFFFFFF) >>> 0;
}

const magic = Buffer.from([0x56, 0x4E, 0x54, 0x52, 0x41, 0x43, 0x45, 0x1A]);
const kinds = { session: 1, probe: 2, call: 3, callback: 4, end: 5 };
// Rows of vornel_functions.h, by name.
const functions = ["BT_Init", "BT_Pair", "BT_UnPair", "BT_QueryRadio", "BT_ListDevices", "BT_ListDevicesAsync",
    "BT_CancelListDevicesAsync", "BT_QueryDevice", "BT_ListServices", "BT_QueryService", "BT_SPP_Connect",
    "BT_SPP_SendData", "BT_SPP_RecvData", "BT_SPP_Disconnect", "BT_DUN_Dialup", "BT_DUN_Hangup", "BT_OPP_SendFile",
    "BT_Exit"];

// Reads the blocks that read whole: calls and callbacks with their ticks as BigInt.
function readTrace(bytes) {
    const trace = { calls: [], callbacks: [], frequency: 0n, pid: 0 };
    let at = magic.length + 4;
    while (at + 8 <= bytes.length) {
        const length = bytes.readUInt32LE(at);
        if (at + 4 + length + 4 > bytes.length)
            break;
        const body = bytes.subarray(at + 4, at + 4 + length);
        if (crc32(bytes.subarray(at, at + 4 + length)) !== bytes.readUInt32LE(at + 4 + length))
            break;
        const kind = body.readUInt16LE(0);
        const p = body.subarray(4);
        if (kind === kinds.session) {
            trace.pid = p.readUInt32LE(0);
            trace.frequency = p.readBigUInt64LE(16);
        } else if (kind === kinds.call) {
            trace.calls.push({ seq: p.readBigUInt64LE(0), thread: p.readUInt32LE(8), start: p.readBigUInt64LE(12),
                duration: p.readBigUInt64LE(20), function: functions[p.readUInt16LE(28)], result: p.readInt32LE(32) });
        } else if (kind === kinds.callback) {
            trace.callbacks.push({ seq: p.readBigUInt64LE(0), thread: p.readUInt32LE(8), time: p.readBigUInt64LE(12),
                discovery: p.readBigUInt64LE(28), status: p.readInt32LE(36), hasDevice: p[40] !== 0 });
        }
        at += 4 + length + 4;
    }
    return trace;
}

// Ticks as microseconds, every digit of the division up to picoseconds.
function exactMicroseconds(ticks, frequency) {
    const us = ticks * 1000000n;
    let text = String(us / frequency);
    let rest = us % frequency;
    if (rest)
        text += ".";
    for (let digit = 0; rest && digit < 6; ++digit) {
        rest *= 10n;
        text += String(rest / frequency);
        rest %= frequency;
    }
    return text;
}

class Writer {
    constructor() {
        this.parts = [];
    }
    u8(v) { this.parts.push(Buffer.from([v])); return this; }
    u16(v) { const b = Buffer.alloc(2); b.writeUInt16LE(v); this.parts.push(b); return this; }
    u32(v) { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); this.parts.push(b); return this; }
    i32(v) { const b = Buffer.alloc(4); b.writeInt32LE(v); this.parts.push(b); return this; }
    u64(v) { const b = Buffer.alloc(8); b.writeBigUInt64LE(BigInt(v)); this.parts.push(b); return this; }
    string(text, limit = 1024) {
        const bytes = Buffer.from(text, "utf8").subarray(0, limit);
        this.u16(bytes.length);
        this.parts.push(bytes);
        return this;
    }
    device(d) { return this.u64(d.address).string(d.name, 64).u32(d.classOfDevice || 0).i32(d.paired || 0); }
    radio(r) { return this.u64(r.address).string(r.name, 64).u32(r.classOfDevice || 0).u16(0).u8(4).u8(1); }
    bytes() { return Buffer.concat(this.parts); }
}

function block(kind, payload) {
    const body = Buffer.concat([Buffer.from([kind & 0xFF, kind >> 8, 0, 0]), payload]);
    const length = Buffer.alloc(4);
    length.writeUInt32LE(body.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32LE(crc32(Buffer.concat([length, body])));
    return Buffer.concat([length, body, crc]);
}

// A session to order: `records` in the order written, each
// { call: name, seq, thread, start, duration, result, fields: writer => ... }
// or { callback: true, seq, thread, time, discovery, status, device }.
function writeTrace({ host, frequency = 10000000, backend, records, ended = true }) {
    const blocks = [Buffer.concat([magic, Buffer.from([1, 0, 0, 0])])];
    blocks.push(block(kinds.session, new Writer().u32(4242).u8(0).u8(4).u16(0).u64(134100000000000000n)
        .u64(frequency).string("1.0.0.1").string(host).bytes()));
    let lastSeq = 0;
    for (const r of records) {
        lastSeq = Math.max(lastSeq, r.seq);
        if (r.callback) {
            const w = new Writer().u64(r.seq).u32(r.thread).u64(r.time).u64(r.duration || 10).u64(r.discovery)
                .i32(r.status || 0).u8(r.device ? 1 : 0);
            if (r.device)
                w.device(r.device);
            blocks.push(block(kinds.callback, w.bytes()));
            continue;
        }
        const w = new Writer().u64(r.seq).u32(r.thread).u64(r.start).u64(r.duration).u16(functions.indexOf(r.call))
            .u16(0).i32(r.result || 0);
        const fields = new Writer();
        const count = r.fields ? r.fields(fields) : 0;
        w.u16(count);
        blocks.push(block(kinds.call, Buffer.concat([w.bytes(), fields.bytes()])));
        if (r.call === "BT_Init" && backend)
            blocks.push(block(kinds.probe, new Writer().u64(r.seq).u8(1).string(backend.name).string(backend.path)
                .string(backend.version).bytes()));
    }
    if (ended)
        blocks.push(block(kinds.end, new Writer().u64(lastSeq).bytes()));
    return Buffer.concat(blocks);
}

// Field writers: each returns the count of fields it wrote.
const fields = {
    none: () => 0,
    radio: (radio) => (w) => { w.u8(11).radio(radio); return 1; },
    pointers: (w) => { w.u8(5).u64(0x401000).u8(5).u64(0x12ff00); return 2; },
    devices: (devices, capacity) => (w) => {
        w.u8(14).u16(devices.length);
        for (const d of devices)
            w.device(d);
        w.u8(1).i32(capacity).u8(1).i32(devices.length);
        return 3;
    },
    dial: (address, number) => (w) => { w.u8(4).u64(address).u8(8).string(number); return 2; },
};

module.exports = { readTrace, writeTrace, exactMicroseconds, fields, functions };
