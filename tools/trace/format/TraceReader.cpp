#include <cstring>

#include "CallValidation.h"
#include "Trace.h"
#include "TraceFunctions.h"

namespace trace {

namespace {

// The bytes of one block's payload, read front to back; any read past the
// end marks it failed and yields zeros.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool Failed() const { return failed; }
    void Fail() { failed = true; }
    bool AtEnd() const { return at == size; }

    uint64_t Unsigned(int bytes)
    {
        if (failed || size - at < size_t(bytes)) {
            failed = true;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t(data[at + i]) << (8 * i);
        at += bytes;
        return value;
    }
    uint8_t U8() { return uint8_t(Unsigned(1)); }
    uint16_t U16() { return uint16_t(Unsigned(2)); }
    uint32_t U32() { return uint32_t(Unsigned(4)); }
    uint64_t U64() { return Unsigned(8); }
    int32_t I32() { return int32_t(U32()); }

    std::string String(size_t limit = maxStringBytes)
    {
        const size_t count = U16();
        if (failed || count > limit || size - at < count) {
            failed = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(data + at), count);
        at += count;
        return text;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool failed = false;
};

Entry ReadRadio(Cursor& in)
{
    Entry radio;
    radio.address = in.U64();
    radio.name = in.String(nameBytes);
    radio.classOfDevice = in.U32();
    radio.manufacturer = in.U16();
    radio.hciVersion = in.U8();
    radio.discoverable = in.U8();
    return radio;
}

Entry ReadDevice(Cursor& in)
{
    Entry device;
    device.address = in.U64();
    device.name = in.String(nameBytes);
    device.classOfDevice = in.U32();
    device.paired = in.I32();
    return device;
}

Entry ReadService(Cursor& in)
{
    Entry service;
    service.uuid = in.U16();
    service.channel = in.U8();
    service.name = in.String(nameBytes);
    return service;
}

void ReadArray(Cursor& in, Field& field, Entry (*read)(Cursor&))
{
    const uint16_t count = in.U16();
    if (count > maxArrayEntries) {
        in.Fail();
        return;
    }
    for (uint16_t i = 0; i < count && !in.Failed(); ++i)
        field.entries.push_back(read(in));
}

// One field; false for a tag this version does not know.
bool ReadField(Cursor& in, Field& field)
{
    field.tag = Tag(in.U8());
    switch (field.tag) {
    case Tag::Int32: field.value = in.I32(); break;
    case Tag::UInt16: field.value = in.U16(); break;
    case Tag::UInt32: field.value = in.U32(); break;
    case Tag::Address:
    case Tag::Pointer: field.value = int64_t(in.U64()); break;
    case Tag::Null:
    case Tag::NotFilled: break;
    case Tag::Text: field.text = in.String(); break;
    case Tag::Secret: field.value = in.U16(); break;
    case Tag::Payload:
        field.value = in.I32();
        field.digest = in.U64();
        break;
    case Tag::Radio: field.entries.push_back(ReadRadio(in)); break;
    case Tag::Device: field.entries.push_back(ReadDevice(in)); break;
    case Tag::Service: field.entries.push_back(ReadService(in)); break;
    case Tag::Devices: ReadArray(in, field, ReadDevice); break;
    case Tag::Services: ReadArray(in, field, ReadService); break;
    case Tag::File:
        field.text = in.String();
        field.value = int64_t(in.U64());
        break;
    default: return false;
    }
    return true;
}

std::string ReadFieldList(Cursor& in, uint16_t count, std::vector<Field>& fields)
{
    for (uint16_t i = 0; i < count && !in.Failed(); ++i) {
        Field field;
        if (!ReadField(in, field))
            return "an argument of a kind this version does not know (" + std::to_string(int(field.tag)) + ")";
        fields.push_back(std::move(field));
    }
    return "";
}

// One block's contents, read whole before any of it joins the trace.
struct Staged {
    Session session;
    Probe probe;
    Call call;
    Callback callback;
    uint64_t lastSeq = 0;
};

void Commit(BlockKind kind, Staged& staged, Trace& trace)
{
    switch (kind) {
    case BlockKind::Session:
        trace.session = std::move(staged.session);
        trace.hasSession = true;
        break;
    case BlockKind::Probe: trace.probes.push_back(std::move(staged.probe)); break;
    case BlockKind::Call: trace.calls.push_back(std::move(staged.call)); break;
    case BlockKind::Callback: trace.callbacks.push_back(std::move(staged.callback)); break;
    default:
        trace.lastSeq = staged.lastSeq;
        trace.ended = true;
        break;
    }
}

// The payload of one block into `trace`, only once all of it made sense;
// "" when it did, else why not.
std::string ReadPayload(BlockKind kind, Cursor in, Trace& trace)
{
    if (kind != BlockKind::Session && !trace.hasSession)
        return "the first block is not the session's";
    Staged staged;
    switch (kind) {
    case BlockKind::Session: {
        if (trace.hasSession)
            return "a second session block";
        Session& session = staged.session;
        session.pid = in.U32();
        const uint8_t edition = in.U8();
        session.pointerSize = in.U8();
        in.U16();
        session.startFileTime = in.U64();
        session.frequency = in.U64();
        session.libraryVersion = in.String();
        session.hostPath = in.String();
        if (edition > uint8_t(Edition::Arm64))
            return "an edition this version does not know (" + std::to_string(edition) + ")";
        session.edition = Edition(edition);
        if (!in.Failed() && session.frequency == 0)
            return "a clock of 0 ticks a second";
        break;
    }
    case BlockKind::Probe: {
        Probe& probe = staged.probe;
        probe.seq = in.U64();
        probe.accepted = in.U8() != 0;
        probe.backend = in.String();
        probe.path = in.String();
        probe.version = in.String();
        break;
    }
    case BlockKind::Call: {
        Call& call = staged.call;
        call.seq = in.U64();
        call.thread = in.U32();
        call.start = in.U64();
        call.duration = in.U64();
        call.function = in.U16();
        in.U16();
        call.result = in.I32();
        const uint16_t fields = in.U16();
        if (in.Failed())
            break;
        if (call.function >= functionCount)
            return "a call of function " + std::to_string(call.function) + ", which is not in the table";
        if (fields > maxFields)
            return "a call with " + std::to_string(fields) + " arguments";
        const std::string why = ReadFieldList(in, fields, call.fields);
        if (!why.empty())
            return why;
        if (in.Failed())
            break;
        const std::string misfit = CheckCall(call);
        if (!misfit.empty())
            return misfit;
        break;
    }
    case BlockKind::Callback: {
        Callback& callback = staged.callback;
        callback.seq = in.U64();
        callback.thread = in.U32();
        callback.time = in.U64();
        callback.duration = in.U64();
        callback.discovery = in.U64();
        callback.status = in.I32();
        callback.hasDevice = in.U8() != 0;
        if (callback.hasDevice)
            callback.device = ReadDevice(in);
        break;
    }
    case BlockKind::End: staged.lastSeq = in.U64(); break;
    default:
        return "a block of a kind this version does not know (" + std::to_string(int(kind)) + ")";
    }
    if (in.Failed())
        return "a block whose contents run past its length";
    if (!in.AtEnd())
        return "a block with bytes left over after its contents";
    Commit(kind, staged, trace);
    return "";
}

uint32_t Load32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

bool ReadFields(const uint8_t* data, size_t size, uint16_t count, std::vector<Field>& fields)
{
    Cursor in(data, size);
    return ReadFieldList(in, count, fields).empty() && !in.Failed() && in.AtEnd();
}

Trace ReadTrace(const uint8_t* data, size_t size)
{
    Trace trace;
    if (size == 0) {
        trace.problem = "the file is empty";
        return trace;
    }
    const size_t magicSeen = size < sizeof magic ? size : sizeof magic;
    if (memcmp(data, magic, magicSeen) != 0) {
        trace.problem = "not a Vornel trace (no magic)";
        return trace;
    }
    if (size < preambleSize) {
        trace.problem = "the file ends inside its magic and version";
        return trace;
    }
    trace.version = Load32(data + sizeof magic);
    if (trace.version != formatVersion) {
        trace.problem = "format version " + std::to_string(trace.version) + ", where this reader knows " +
                        std::to_string(formatVersion);
        return trace;
    }
    size_t at = preambleSize;
    trace.goodBytes = at;
    while (at < size) {
        if (trace.ended) {
            trace.problem = "bytes after the end block";
            return trace;
        }
        const size_t left = size - at;
        if (left < blockHeadSize) {
            trace.problem = "the file ends inside a block's head (a write cut short)";
            return trace;
        }
        const uint32_t body = Load32(data + at);
        if (body < minBodySize || body > maxBodySize) {
            trace.problem = "a block length of " + std::to_string(body) + " bytes, outside 4 to " +
                            std::to_string(maxBodySize);
            return trace;
        }
        const size_t whole = 4 + size_t(body) + blockTailSize;
        if (left < whole) {
            trace.problem = "the file ends inside a block (a write cut short)";
            return trace;
        }
        if (Crc32(data + at, 4 + body) != Load32(data + at + 4 + body)) {
            trace.problem = "a block whose checksum does not match its contents";
            return trace;
        }
        const auto kind = BlockKind(uint16_t(data[at + 4] | data[at + 5] << 8));
        const std::string why = ReadPayload(kind, Cursor(data + at + blockHeadSize, body - 4), trace);
        if (!why.empty()) {
            trace.problem = why;
            return trace;
        }
        at += whole;
        trace.goodBytes = at;
        ++trace.blocks;
    }
    return trace;
}

}  // namespace trace
