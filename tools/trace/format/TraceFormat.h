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
inline constexpr uint32_t formatVersion = 1;
inline constexpr size_t preambleSize = sizeof magic + 4;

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

// CRC-32 (IEEE 802.3, reflected, as zip has it), continued from `crc`.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0);


}  // namespace trace
