#pragma once
// The capture build's trace file, as both its writer (the capture build of
// Vornel.dll) and its readers (VornelTrace, the fuzzer) know it. Portable:
// no platform header, every field little-endian whatever the machine, so a
// trace from any edition reads the same on every edition. docs/trace-format.md
// is this file in prose.
#include <cstddef>
#include <cstdint>

namespace trace {

// The file: the magic, the format's version (a 32-bit field), then blocks.
// The magic's CR LF and ^Z show a transfer that rewrote line ends or cut at
// an end-of-file byte.
inline constexpr uint8_t magic[8] = {'V', 'N', 'T', 'R', 'A', 'C', 'E', 0x1A};
inline constexpr uint32_t formatVersion = 2;
// Version 1: blocks one after another from the preamble to the file's end.
inline constexpr uint32_t firstFormatVersion = 1;
inline constexpr size_t preambleSize = sizeof magic + 4;

// Version 2 cuts the file into segments of one size (SegmentWriter.h): the
// first `headSegments` hold the session's start for good, the others are a
// ring that is reused in order once the file has reached its cap. Its head,
// after the preamble: u32 segment size, u16 head segments, u16 segment
// count, u16 in-flight slots, u16 slot size, u32 offset of the first block,
// CRC-32 of the 28 bytes before it; then the in-flight slots.
struct Geometry {
    uint32_t segmentSize;
    uint16_t headSegments;
    uint16_t segmentCount;
    uint16_t slotCount;
    uint16_t slotSize;

    constexpr uint32_t BlocksAt() const { return uint32_t(fileHeadSize + size_t(slotCount) * slotSize); }
    constexpr uint64_t Cap() const { return uint64_t(segmentSize) * segmentCount; }

    static constexpr size_t fileHeadSize = 32;
};
// The capture build's: 64 MiB at most, of which the first 4 MiB hold the
// session's start and the last 60 MiB its most recent stretch; one slot for
// each of up to 64 calls in progress at once.
inline constexpr Geometry captureGeometry = {1u << 20, 4, 64, 64, 128};
// Whether a geometry is one the format allows: segments a multiple of
// 64 KiB (the granularity of a mapped window) up to 64 MiB, room in each for
// the largest block, at least one head and one ring segment.
bool Fits(const Geometry& geometry);
// In version 2 every block starts at a multiple of 4 bytes from the file's
// start (0 to 3 zero bytes follow a block), and a length of 0 where a block
// would start ends its segment: the rest of it was never written.
inline constexpr size_t blockAlignment = 4;
// An in-flight slot: u64 the sequence number of the call in it, 0 while it
// is free, written after the InFlight block that follows it.
inline constexpr size_t slotMarkerSize = 8;

// A block: u32 length of its body, the body (u16 kind, u16 flags, the
// kind's payload), then a CRC-32 of the length and the body. A block is
// written whole by one append, so a file cut anywhere holds every block
// before the cut whole.
inline constexpr size_t blockHeadSize = 8;  // length, kind, flags
inline constexpr size_t blockTailSize = 4;  // CRC-32
inline constexpr uint32_t minBodySize = 4;
inline constexpr uint32_t maxBodySize = 16384;
inline constexpr size_t maxBlockSize = 4 + maxBodySize + blockTailSize;

enum class BlockKind : uint16_t {
    Session = 1,   // who wrote the file: process, host, edition, clock
    Probe = 2,     // a BT_Init's probe: the backend kept, its path and version
    Call = 3,      // one call of an export, after it returned
    Callback = 4,  // one discovery callback, after the host's callback returned
    End = 5,       // the library was unloaded: nothing more follows
    // Version 2:
    Segment = 6,       // first in each segment: its ordinal, and what the ring has dropped
    InFlight = 7,      // in a slot: a call that has not returned, its arguments as passed
    ProbeAttempt = 8,  // one backend a probe tried, and what came of it
};

// What came of one backend a probe tried.
enum class ProbeOutcome : uint8_t {
    NotLoaded = 0,  // the module did not load: the error says why
    Refused = 1,    // it loaded, and its BT_Init answered other than 0
    Kept = 2,       // its BT_Init answered 0: the library uses it
};

enum class Edition : uint8_t { X86 = 0, X64 = 1, Arm64 = 2 };

// A call's arguments, each one field, in the order of its parameters: a tag
// byte, then the tag's value.
enum class Tag : uint8_t {
    Int32 = 1,      // i32
    UInt16 = 2,     // u16
    UInt32 = 3,     // u32
    Address = 4,    // u64, a BT_ADDR
    Pointer = 5,    // u64, a callback or context as passed; 0 for NULL (older traces: now Given)
    Null = 6,       // a pointer argument passed as NULL; no value
    NotFilled = 7,  // an output the result says the backend did not fill; no value
    Text = 8,       // string: a number dialled
    Secret = 9,     // u16, a PIN's length in characters; the PIN itself never
    Payload = 10,   // i32 bytes the backend took, u64 keyed digest of them (0: none); the bytes never
    Radio = 11,     // radio record
    Device = 12,    // device record
    Service = 13,   // service record
    Devices = 14,   // u16 count n, n device records: an array up to the count returned
    Services = 15,  // u16 count n, n service records
    File = 16,      // string file name (no directory), u64 size or all ones when unknown
    // Later tags: each a field that an earlier tag stood for.
    Unread = 17,       // a buffer the result says the backend took nothing from; no value
    DevicesCut = 18,   // i32 records filled, u16 count n (the most kept), n device records
    ServicesCut = 19,  // i32 records filled, u16 count n, n service records
    TextCut = 20,      // u32 the host's length in bytes, string: the first of them
    FileCut = 21,      // u32 the whole name's UTF-8 length, string: its start, u64 size
    Given = 22,        // a callback or context passed, not NULL; its value never recorded
    // Only in an InFlight block, where nothing a pointer leads to is read
    // before the backend answers: a pointer passed, not NULL; no value.
    Passed = 64,
};

// A call block's flags.
inline constexpr uint16_t discoveryUnwatched = 0x0001;  // no slot free: its callbacks go unrecorded
// A callback block's flags.
inline constexpr uint16_t callbackCalleeCleaned = 0x0001;  // the host's callback removed its arguments
inline constexpr uint16_t callbackDropped = 0x0002;        // its discovery no longer known: not passed on

// A string: u16 byte count, then UTF-8 bytes, no terminator.
inline constexpr size_t maxStringBytes = 1024;
// Record names hold up to BT_NAME_SIZE bytes: up to the terminator, or all
// of them when there is none.
inline constexpr size_t nameBytes = 64;
// Such a name in UTF-8, from an ANSI code page: up to three bytes a byte.
inline constexpr size_t nameUtf8Bytes = 3 * nameBytes;
// The entries of an array a call's record keeps; the count returned says how
// many there were.
inline constexpr uint16_t maxArrayEntries = 64;
inline constexpr uint16_t maxFields = 8;
inline constexpr uint64_t unknownSize = ~uint64_t(0);

// CRC-32 (IEEE 802.3, reflected, as zip has it), continued from `crc`;
// eight bytes a step from tables made at compile time.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0);


}  // namespace trace
