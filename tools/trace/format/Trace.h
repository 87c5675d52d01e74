#pragma once
// A trace as read back: every whole block, and where the file stopped
// making sense, if it did before its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TraceFormat.h"

namespace trace {

// A radio, device or service record; the fields its kind has.
struct Entry {
    uint64_t address = 0;
    std::string name;
    uint32_t classOfDevice = 0;
    uint16_t manufacturer = 0;
    uint8_t hciVersion = 0;
    uint8_t discoverable = 0;
    int32_t paired = 0;
    uint16_t uuid = 0;
    uint8_t channel = 0;
};

struct Field {
    Tag tag = Tag::Null;
    int64_t value = 0;   // Int32, UInt16, UInt32, Address, Pointer, Secret's and Payload's length, File's size
    uint64_t digest = 0; // Payload
    std::string text;    // Text; File's name
    std::vector<Entry> entries;  // Radio, Device, Service: one; Devices, Services: the array
    // Where the record was cut (read from a cut tag, as the tag it cuts):
    // Devices, Services: the records filled; Text: the host's length in
    // bytes; File: the whole name's UTF-8 length. -1 when nothing was cut.
    int64_t whole = -1;
};

struct Session {
    uint32_t pid = 0;
    Edition edition = Edition::X86;
    uint8_t pointerSize = 0;
    uint64_t startFileTime = 0;  // UTC, 100 ns units since 1601
    uint64_t frequency = 1;      // clock ticks per second, above 0
    std::string libraryVersion;
    std::string hostPath;
};

struct Probe {
    uint64_t seq = 0;  // the BT_Init's
    bool accepted = false;
    std::string backend;
    std::string path;
    std::string version;
};

// One backend a probe tried (version 2).
struct ProbeAttempt {
    uint64_t seq = 0;  // the BT_Init's
    ProbeOutcome outcome = ProbeOutcome::NotLoaded;
    std::string backend;     // the name tried
    uint32_t loadError = 0;  // NotLoaded: the system's error
    int32_t initResult = 0;  // Refused and Kept: its BT_Init's answer
    std::string path;        // where it loaded from
    std::string version;
};

// What the ring reused (version 2): the middle of a session past the cap.
struct Gap {
    uint32_t segments = 0;     // segments missing between the head and the ring
    uint64_t calls = 0;        // what they held, as the writer counted it
    uint64_t callbacks = 0;
    uint64_t bytes = 0;
    uint64_t lastSeqBefore = 0;  // the last record read before the gap
    uint64_t firstSeqAfter = 0;  // the first read after it
};

struct Call {
    uint64_t seq = 0;
    uint32_t thread = 0;
    uint64_t start = 0;     // clock ticks since the session began
    uint64_t duration = 0;  // clock ticks
    uint16_t function = 0;  // its row in the function table, below functionCount
    uint16_t flags = 0;     // discoveryUnwatched
    int32_t result = 0;
    std::vector<Field> fields;
};

struct Callback {
    uint64_t seq = 0;
    uint32_t thread = 0;
    uint64_t time = 0;
    uint64_t duration = 0;   // in the host's callback
    uint64_t discovery = 0;  // the seq of the BT_ListDevicesAsync that started it
    int32_t status = 0;
    uint16_t flags = 0;  // callbackCalleeCleaned, callbackDropped
    bool hasDevice = false;
    Entry device;
};

struct Trace {
    uint32_t version = 0;
    bool hasSession = false;
    Session session;
    std::vector<Probe> probes;
    std::vector<Call> calls;
    std::vector<Callback> callbacks;
    std::vector<ProbeAttempt> probeAttempts;
    // Calls that had not returned when the host ended (version 2's
    // in-flight slots): no result, no duration; pointers as Passed or Null.
    std::vector<Call> inProgress;
    bool hasGap = false;
    Gap gap;
    bool ended = false;    // an End block: the library was unloaded
    uint64_t lastSeq = 0;  // the End block's: the last sequence number given
    uint64_t blocks = 0;
    size_t goodBytes = 0;  // the bytes that read whole, from the start
    std::string problem;   // "" when the file read to its end; else what is wrong at goodBytes
};

// Reads `size` bytes; never reads outside them, and takes time and memory
// in proportion to them.
Trace ReadTrace(const uint8_t* data, size_t size);

// `count` argument fields alone, as a call's block holds them after its
// field count; false unless they fill the bytes exactly.
bool ReadFields(const uint8_t* data, size_t size, uint16_t count, std::vector<Field>& fields);

}  // namespace trace
