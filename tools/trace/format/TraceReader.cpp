/*
 * Turns the bytes of a trace file into a Trace. Version 1 is read as one run of blocks; version 2
 * is read as a head, in-flight slots and numbered segments. Each block is framed by a length and a
 * CRC, and its payload is read through a Cursor into a staging copy. The copy is committed only
 * once every byte made sense, so the first bad block leaves the trace as it was and sets problem
 * and goodBytes. Version 2 segments are put in ordinal order before their blocks are read, gaps in
 * the ring are counted, and the slots add calls with no recorded return.
 */
#include <algorithm>
#include <cstring>
#include <unordered_set>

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

    // size - at cannot underflow, because at never passes size. Once the cursor has failed, every
    // read returns 0, so a parser can read on and check Failed once at the end. Bytes 34 12 read
    // as 2 bytes give 0x1234.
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

    // Reads a 16-bit length, then that many bytes taken as they are. A length over limit fails the
    // cursor even when the bytes are present.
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

// Each Read* fills only the Entry members its kind writes, in the file's order; the other members
// keep their default values.
Entry ReadRadio(Cursor& in)
{
    Entry radio;
    radio.address = in.U64();
    radio.name = in.String(nameUtf8Bytes);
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
    device.name = in.String(nameUtf8Bytes);
    device.classOfDevice = in.U32();
    device.paired = in.I32();
    return device;
}

Entry ReadService(Cursor& in)
{
    Entry service;
    service.uuid = in.U16();
    service.channel = in.U8();
    service.name = in.String(nameUtf8Bytes);
    return service;
}

// Reads a 16-bit count, failing the cursor if it is above maxArrayEntries, then that many entries.
// The loop stops at the first overrun, and the caller's Failed check rejects the whole block.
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

// A field of a later tag that cuts an earlier one, read as that one with
// what was cut.
bool ReadCutField(Cursor& in, Field& field)
{
    // A cut field gives its whole value first, then the same bytes as the uncut tag. The tag is
    // rewritten, so code past this point sees only Devices, Services, Text or File, with whole
    // set.
    switch (field.tag) {
    case Tag::DevicesCut:
    case Tag::ServicesCut:
        field.whole = in.I32();
        field.tag = field.tag == Tag::DevicesCut ? Tag::Devices : Tag::Services;
        ReadArray(in, field, field.tag == Tag::Devices ? ReadDevice : ReadService);
        return true;
    case Tag::TextCut:
        field.whole = in.U32();
        field.tag = Tag::Text;
        field.text = in.String();
        return true;
    case Tag::FileCut:
        field.whole = in.U32();
        field.tag = Tag::File;
        field.text = in.String();
        field.value = int64_t(in.U64());
        return true;
    // Any other tag is unknown. field.tag keeps the unknown value so the caller can name it.
    default: return false;
    }
}

// One field; false for a tag this version does not know.
bool ReadField(Cursor& in, Field& field)
{
    // The tag is one byte. Tags that carry no value read nothing more.
    field.tag = Tag(in.U8());
    switch (field.tag) {
    case Tag::Unread:
    case Tag::Given: break;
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
    default: return ReadCutField(in, field);
    }
    return true;
}

// Stops quietly on a cursor overrun and leaves the Failed check to the caller. For an unknown tag
// it returns at once with the tag number, since the length of what follows cannot be known.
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

// Blocks of these kinds go through ReadVersion2Payload rather than the staged path.
bool IsVersion2Kind(BlockKind kind)
{
    return kind == BlockKind::Segment || kind == BlockKind::InFlight || kind == BlockKind::ProbeAttempt;
}

std::string ReadProbeAttempt(Cursor& in, ProbeAttempt& attempt)
{
    attempt.seq = in.U64();
    const uint8_t outcome = in.U8();
    attempt.backend = in.String();
    attempt.loadError = in.U32();
    attempt.initResult = in.I32();
    attempt.path = in.String();
    attempt.version = in.String();
    // The outcome is checked only after the whole record is read. An overrun reads it as 0, and
    // the caller's Failed check catches that.
    if (outcome > uint8_t(ProbeOutcome::Kept))
        return "a probe attempt with an outcome this version does not know (" + std::to_string(outcome) + ")";
    attempt.outcome = ProbeOutcome(outcome);
    return "";
}

// The kinds only version 2 writes; a version 1 file that holds one is
// damaged. Taken into the trace only once the whole block made sense.
std::string ReadVersion2Payload(BlockKind kind, Cursor& in, Trace& trace)
{
    if (trace.version < 2)
        return "a block of a kind this version does not know (" + std::to_string(int(kind)) + ")";
    ProbeAttempt attempt;
    std::string why;
    switch (kind) {
    case BlockKind::ProbeAttempt: why = ReadProbeAttempt(in, attempt); break;
    // Segment blocks are read only by ReadSegmentHead, and in-flight blocks only by ReadSlot.
    // Meeting either among ordinary blocks rejects the block.
    case BlockKind::Segment: return "a segment block where no segment begins";
    default: return "an in-flight block outside the in-flight slots";
    }
    if (!why.empty())
        return why;
    if (in.Failed())
        return "a block whose contents run past its length";
    if (!in.AtEnd())
        return "a block with bytes left over after its contents";
    trace.probeAttempts.push_back(std::move(attempt));
    return "";
}

// One block's contents, read whole before any of it joins the trace.
struct Staged {
    Session session;
    Probe probe;
    Call call;
    Callback callback;
    // The End block's last sequence number.
    uint64_t lastSeq = 0;
};

// Reached only for kinds that ReadPayload accepted, so the default case is the End block.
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
std::string ReadPayload(BlockKind kind, uint16_t flags, Cursor in, Trace& trace)
{
    // A file must open with its session block; any other kind first is rejected.
    if (kind != BlockKind::Session && !trace.hasSession)
        return "the first block is not the session's";
    if (IsVersion2Kind(kind))
        return ReadVersion2Payload(kind, in, trace);
    Staged staged;
    switch (kind) {
    case BlockKind::Session: {
        if (trace.hasSession)
            return "a second session block";
        Session& session = staged.session;
        session.pid = in.U32();
        const uint8_t edition = in.U8();
        session.pointerSize = in.U8();
        // A 16-bit field that is read and not kept.
        in.U16();
        session.startFileTime = in.U64();
        session.frequency = in.U64();
        session.libraryVersion = in.String();
        session.hostPath = in.String();
        // On an overrun the edition reads 0 and passes this check, so the length problem below is
        // the one reported.
        if (edition > uint8_t(Edition::Arm64))
            return "an edition this version does not know (" + std::to_string(edition) + ")";
        session.edition = Edition(edition);
        // Checked only when the bytes were there, so a cut block reports its length rather than
        // the clock.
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
        // The flags come from the frame's head, not from the payload.
        call.flags = flags;
        in.U16();
        call.result = in.I32();
        const uint16_t fields = in.U16();
        // On an overrun the field count reads 0 and means nothing, so the checks below are skipped
        // and the length problem is reported at the end.
        if (in.Failed())
            break;
        // The function is checked against the slot table before its arguments are read.
        if (call.function >= functionCount)
            return "a call of function " + std::to_string(call.function) + ", which is not in the table";
        if (fields > maxFields)
            return "a call with " + std::to_string(fields) + " arguments";
        const std::string why = ReadFieldList(in, fields, call.fields);
        if (!why.empty())
            return why;
        if (in.Failed())
            break;
        // CheckCall judges the arguments against the function; its message, if any, becomes the
        // problem.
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
        callback.flags = flags;
        callback.hasDevice = in.U8() != 0;
        // A device follows only when the flag byte is nonzero.
        if (callback.hasDevice)
            callback.device = ReadDevice(in);
        break;
    }
    case BlockKind::End: staged.lastSeq = in.U64(); break;
    default:
        return "a block of a kind this version does not know (" + std::to_string(int(kind)) + ")";
    }
    // Every kind must use its payload exactly. A payload that is too short or too long rejects the
    // block before Commit.
    if (in.Failed())
        return "a block whose contents run past its length";
    if (!in.AtEnd())
        return "a block with bytes left over after its contents";
    Commit(kind, staged, trace);
    return "";
}

// Little-endian, like Cursor.
uint32_t Load32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace

// Reads fields stored apart from a block. True only when every field is of a known kind and the
// bytes are used up exactly.
bool ReadFields(const uint8_t* data, size_t size, uint16_t count, std::vector<Field>& fields)
{
    Cursor in(data, size);
    return ReadFieldList(in, count, fields).empty() && !in.Failed() && in.AtEnd();
}

namespace {

uint16_t Load16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

// The low word comes first.
uint64_t Load64(const uint8_t* at)
{
    return uint64_t(Load32(at)) | uint64_t(Load32(at + 4)) << 32;
}

// One block's frame at `at`, before `end`: its kind and body once its
// length and CRC hold; else why not.
struct Frame {
    BlockKind kind = BlockKind::Session;
    uint16_t flags = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
    size_t whole = 0;  // length field, body and CRC
};

// The body length counts the kind and flags, so the payload is body - 4 bytes. The CRC covers the
// length field and the body and is stored right after them. For a body of 20, the payload is 16
// bytes and the block takes 24 bytes plus the tail.
std::string ReadFrame(const uint8_t* data, size_t at, size_t end, Frame& frame)
{
    const size_t left = end - at;
    if (left < blockHeadSize)
        return "the file ends inside a block's head (a write cut short)";
    const uint32_t body = Load32(data + at);
    // The length is range-checked before it is used to find the CRC.
    if (body < minBodySize || body > maxBodySize)
        return "a block length of " + std::to_string(body) + " bytes, outside 4 to " + std::to_string(maxBodySize);
    frame.whole = 4 + size_t(body) + blockTailSize;
    if (left < frame.whole)
        return "the file ends inside a block (a write cut short)";
    if (Crc32(data + at, 4 + body) != Load32(data + at + 4 + body))
        return "a block whose checksum does not match its contents";
    frame.kind = BlockKind(Load16(data + at + 4));
    frame.flags = Load16(data + at + 6);
    frame.payload = data + at + blockHeadSize;
    frame.payloadSize = body - 4;
    return "";
}

// Rounds up to a multiple of blockAlignment; the mask needs that to be a power of two. With an
// alignment of 4, 13 becomes 16 and 16 stays 16.
size_t Aligned(size_t at)
{
    return (at + blockAlignment - 1) & ~(blockAlignment - 1);
}

// The blocks from `at` to `end` into `trace`. A version 1 file's run to its
// end; a version 2 segment's end at a length of 0 or at the segment's end,
// each block at a multiple of 4. False, with the problem set, where they
// stop making sense.
bool ReadBlocks(const uint8_t* data, size_t at, size_t end, Trace& trace, bool segment)
{
    while (at < end) {
        // In a segment, zeros where a length would be, or fewer than 4 bytes left, mark unused
        // space and end the segment cleanly. A version 1 file has no such padding and is read to
        // its last byte.
        if (segment && (end - at < 4 || Load32(data + at) == 0))
            return true;
        // goodBytes marks the start of the block being read, so on a failure it points at the
        // first bad block.
        trace.goodBytes = at;
        // Any block after the end block is an error, however well formed it is.
        if (trace.ended) {
            trace.problem = "bytes after the end block";
            return false;
        }
        Frame frame;
        std::string why = ReadFrame(data, at, end, frame);
        if (why.empty())
            why = ReadPayload(frame.kind, frame.flags, Cursor(frame.payload, frame.payloadSize), trace);
        if (!why.empty()) {
            trace.problem = why;
            return false;
        }
        at += frame.whole;
        // Segment blocks start on aligned offsets. The min keeps the last one from stepping past
        // the segment's end.
        if (segment)
            at = std::min(Aligned(at), end);
        trace.goodBytes = at;
        ++trace.blocks;
    }
    return true;
}

// A version 2 segment as found in the file.
struct SegmentSeen {
    uint32_t ordinal = 0;
    size_t begin = 0;  // its first block, the Segment block
    size_t blocks = 0; // the block after it
    size_t end = 0;
    // The drop counts from the Segment block; ReadSegmented uses only those of the newest segment.
    uint64_t droppedCalls = 0;
    uint64_t droppedCallbacks = 0;
    uint64_t droppedBytes = 0;
};

// The Segment block that begins a written segment; "" when it is one.
std::string ReadSegmentHead(const uint8_t* data, SegmentSeen& seen)
{
    Frame frame;
    const std::string why = ReadFrame(data, seen.begin, seen.end, frame);
    if (!why.empty())
        return why;
    if (frame.kind != BlockKind::Segment)
        return "a segment that does not begin with its segment block";
    Cursor in(frame.payload, frame.payloadSize);
    // The payload must hold exactly a 32-bit ordinal and four 64-bit values; any other length
    // fails.
    seen.ordinal = in.U32();
    in.U64();  // the next sequence number when it began
    seen.droppedCalls = in.U64();
    seen.droppedCallbacks = in.U64();
    seen.droppedBytes = in.U64();
    if (in.Failed() || !in.AtEnd())
        return "a segment block of the wrong length";
    // Blocks begin at the first aligned offset after the Segment block, capped at the segment's
    // end.
    seen.blocks = std::min(Aligned(seen.begin + frame.whole), seen.end);
    return "";
}

// 0 when the trace holds no call or callback yet.
uint64_t LastSeq(const Trace& trace)
{
    uint64_t last = 0;
    for (const Call& call : trace.calls)
        last = std::max(last, call.seq);
    for (const Callback& callback : trace.callbacks)
        last = std::max(last, callback.seq);
    return last;
}

// Looks only at records appended since the counts were taken, which are the ones the segment just
// added; 0 when it added none.
uint64_t FirstSeqFrom(const Trace& trace, size_t calls, size_t callbacks)
{
    uint64_t first = UINT64_MAX;
    for (size_t i = calls; i < trace.calls.size(); ++i)
        first = std::min(first, trace.calls[i].seq);
    for (size_t i = callbacks; i < trace.callbacks.size(); ++i)
        first = std::min(first, trace.callbacks[i].seq);
    return first == UINT64_MAX ? 0 : first;
}

// An in-flight block's arguments: only what a call's own arguments hold.
bool ReadPassedFields(Cursor& in, uint16_t count, std::vector<Field>& fields)
{
    for (uint16_t i = 0; i < count && !in.Failed(); ++i) {
        Field field;
        field.tag = Tag(in.U8());
        // Only tags that carry a value, plus Null and Passed, are allowed here; any other tag
        // rejects the slot.
        switch (field.tag) {
        case Tag::Int32: field.value = in.I32(); break;
        case Tag::UInt16: field.value = in.U16(); break;
        case Tag::UInt32: field.value = in.U32(); break;
        case Tag::Address: field.value = int64_t(in.U64()); break;
        case Tag::Null:
        case Tag::Passed: break;
        default: return false;
        }
        fields.push_back(std::move(field));
    }
    return !in.Failed() && in.AtEnd();
}

// A slot's call, when it holds a whole one.
bool ReadSlot(const uint8_t* slot, size_t size, Call& call)
{
    // Each slot begins with a 64-bit marker and holds one frame after it. A marker of 0 means an
    // empty slot.
    const uint64_t marker = Load64(slot);
    Frame frame;
    if (marker == 0 || !ReadFrame(slot, slotMarkerSize, size, frame).empty() || frame.kind != BlockKind::InFlight)
        return false;
    Cursor in(frame.payload, frame.payloadSize);
    call.seq = in.U64();
    call.thread = in.U32();
    call.start = in.U64();
    call.function = in.U16();
    const uint16_t count = in.U16();
    // The marker must equal the call's seq, so a slot whose marker and block disagree yields
    // nothing.
    return call.seq == marker && call.function < functionCount && count <= maxFields &&
           ReadPassedFields(in, count, call.fields);
}

// The calls the in-flight slots hold that have no record of their return:
// a slot may still hold a call that returned just before the host ended.
void ReadSlots(const uint8_t* data, const Geometry& geometry, Trace& trace)
{
    std::vector<Call> held;
    for (size_t i = 0; i < geometry.slotCount; ++i) {
        Call call;
        // Slots lie one after another right after the file's head, each slotSize bytes long.
        if (ReadSlot(data + Geometry::fileHeadSize + i * geometry.slotSize, geometry.slotSize, call))
            held.push_back(std::move(call));
    }
    if (held.empty())
        return;
    // A slot call whose seq also has a Call record did return, so only calls without one go into
    // inProgress, which ends up sorted by seq.
    std::unordered_set<uint64_t> returned;
    for (const Call& call : trace.calls)
        returned.insert(call.seq);
    for (Call& call : held)
        if (!returned.count(call.seq))
            trace.inProgress.push_back(std::move(call));
    std::sort(trace.inProgress.begin(), trace.inProgress.end(),
              [](const Call& a, const Call& b) { return a.seq < b.seq; });
}

// The written segments in the order they were begun: the head's, then the
// ring's by ordinal; "" when they make one sequence (with at most a gap
// after the head), else why not, with `at` where.
std::string OrderSegments(const uint8_t* data, size_t size, const Geometry& geometry,
                          std::vector<SegmentSeen>& segments, size_t& at)
{
    // The number of segment places the file reaches, rounding a partial last one up and never
    // going past segmentCount. A file 2.5 segments long reaches 3 places.
    const size_t count = std::min<size_t>((size + geometry.segmentSize - 1) / geometry.segmentSize,
                                          geometry.segmentCount);
    for (size_t position = 0; position < count; ++position) {
        SegmentSeen seen;
        // Position 0 starts at BlocksAt rather than at 0, and ends at the same boundary as a full
        // segment would.
        seen.begin = position == 0 ? geometry.BlocksAt() : position * size_t(geometry.segmentSize);
        seen.end = std::min(size, (position + 1) * size_t(geometry.segmentSize));
        // A place with no room for a length, or with a length of 0, holds no segment.
        if (seen.begin >= seen.end || seen.end - seen.begin < 4 || Load32(data + seen.begin) == 0) {
            if (position == 0) {
                // A file that ends before its first block's length was cut
                // short there, as a host killed that early leaves it.
                at = std::min(size, seen.begin);
                return seen.end < seen.begin + 4 ? "the file ends before its first segment block (a write cut short)"
                                                 : "the first segment holds no segment block";
            }
            continue;  // never written, or cleared for reuse
        }
        at = seen.begin;
        const std::string why = ReadSegmentHead(data, seen);
        if (!why.empty())
            return why;
        // A head segment must hold the ordinal of its own place. A ring segment may hold any
        // ordinal from headSegments up.
        const bool head = position < geometry.headSegments;
        if (head ? seen.ordinal != position : seen.ordinal < geometry.headSegments)
            return "segment " + std::to_string(seen.ordinal) + " in place " + std::to_string(position);
        segments.push_back(seen);
    }
    // Sorting by ordinal gives the order in which the segments were begun, whatever places they
    // sit in.
    std::sort(segments.begin(), segments.end(),
              [](const SegmentSeen& a, const SegmentSeen& b) { return a.ordinal < b.ordinal; });
    for (size_t i = 1; i < segments.size(); ++i) {
        at = segments[i].begin;
        if (segments[i].ordinal == segments[i - 1].ordinal)
            return "two segments numbered " + std::to_string(segments[i].ordinal);
        // Head ordinals must follow one another without a break. Between ring ordinals a jump is
        // allowed; ReadSegmented counts it as a gap.
        if (segments[i].ordinal < geometry.headSegments && segments[i].ordinal != segments[i - 1].ordinal + 1)
            return "segment " + std::to_string(segments[i - 1].ordinal + 1) + " of the head is missing";
    }
    return "";
}

void ReadSegmented(const uint8_t* data, size_t size, Trace& trace)
{
    // Until the head is read, only the magic and version are known good.
    trace.goodBytes = preambleSize;
    if (size < Geometry::fileHeadSize) {
        trace.problem = "the file ends inside its head (a write cut short)";
        return;
    }
    // The head's first 28 bytes are covered by the CRC stored right after them.
    if (Crc32(data, 28) != Load32(data + 28)) {
        trace.problem = "a head whose checksum does not match its contents";
        return;
    }
    const Geometry geometry = {Load32(data + 12), Load16(data + 16), Load16(data + 18), Load16(data + 20),
                               Load16(data + 22)};
    // Fits judges the geometry, and the blocks offset stored in the head must equal the one the
    // geometry gives.
    if (!Fits(geometry) || Load32(data + 24) != geometry.BlocksAt()) {
        trace.problem = "a head whose segments or slots the format does not allow";
        return;
    }
    std::vector<SegmentSeen> segments;
    size_t at = 0;
    const std::string why = OrderSegments(data, size, geometry, segments, at);
    if (!why.empty()) {
        trace.goodBytes = at;
        trace.problem = why;
        return;
    }
    // Ordinals are expected to run 0, 1, 2 and so on, and a jump marks a gap. With two head
    // segments 0 and 1 and ring segments 5 and 6 found, 5 against the expected 2 adds 3 segments
    // to the gap.
    uint32_t expected = 0;
    for (const SegmentSeen& segment : segments) {
        const size_t calls = trace.calls.size(), callbacks = trace.callbacks.size();
        const bool gap = segment.ordinal != expected;
        if (gap) {
            trace.hasGap = true;
            trace.gap.segments += segment.ordinal - expected;
            // Set once, at a gap, to the last seq read before it. If nothing was read yet it stays
            // 0, and a later gap sets it.
            if (trace.gap.lastSeqBefore == 0)
                trace.gap.lastSeqBefore = LastSeq(trace);
        }
        // Counts the Segment block itself, which ReadBlocks starts after.
        ++trace.blocks;
        const bool whole = ReadBlocks(data, segment.blocks, segment.end, trace, true);
        // The first seq that the segment after the gap added.
        if (gap && trace.gap.firstSeqAfter == 0)
            trace.gap.firstSeqAfter = FirstSeqFrom(trace, calls, callbacks);
        expected = segment.ordinal + 1;
        // A bad segment stops the reading, and later segments are not read.
        if (!whole)
            break;
    }
    // The newest segment's counts cover every segment the ring reused.
    if (trace.hasGap) {
        trace.gap.calls = segments.back().droppedCalls;
        trace.gap.callbacks = segments.back().droppedCallbacks;
        trace.gap.bytes = segments.back().droppedBytes;
    }
    // A damaged trace shows its hung calls too: the slots stand apart.
    ReadSlots(data, geometry, trace);
    // Checked only when there is no other problem, so the earlier cause is the one kept.
    if (trace.problem.empty() && size > geometry.Cap()) {
        trace.goodBytes = size_t(geometry.Cap());
        trace.problem = "bytes past the trace's cap";
    }
}

}  // namespace

Trace ReadTrace(const uint8_t* data, size_t size)
{
    Trace trace;
    if (size == 0) {
        trace.problem = "the file is empty";
        return trace;
    }
    // Only as much of the magic as the file holds is compared, so a file cut inside a true magic
    // is told apart from one with no magic at all.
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
    // Version 1's blocks start right after the preamble. ReadBlocks' result is not needed here,
    // since it sets problem itself.
    if (trace.version == firstFormatVersion) {
        trace.goodBytes = preambleSize;
        ReadBlocks(data, preambleSize, size, trace, false);
    } else if (trace.version == formatVersion) {
        ReadSegmented(data, size, trace);
    } else {
        trace.problem = "format version " + std::to_string(trace.version) + ", where this reader knows " +
                        std::to_string(firstFormatVersion) + " to " + std::to_string(formatVersion);
    }
    return trace;
}

}  // namespace trace
