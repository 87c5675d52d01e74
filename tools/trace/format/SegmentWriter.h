#pragma once
// A version 2 trace as its writer lays it out: segments of one size, the
// first few (the head) kept for the whole session, the others a ring reused
// in order once the file has reached its cap. Each segment begins with a
// Segment block, and no block crosses a segment's end. Where segments live
// is the store's business (the mapped file in the capture build, memory in
// a test); this class decides what goes where, allocates nothing and takes
// no lock: its caller serialises.
#include <cstddef>
#include <cstdint>

#include "TraceFormat.h"

namespace trace {

class SegmentStore {
public:
    // Segment `position`, `segmentSize` writable bytes that read as zeros
    // where nothing was written yet; null when it cannot be had.
    virtual uint8_t* Open(uint32_t position) = 0;
    // Segment `position` is written no more.
    virtual void Close(uint32_t position) = 0;

protected:
    ~SegmentStore() = default;
};

// What the ring has dropped: the blocks of the segments it reused.
struct Dropped {
    uint64_t calls = 0;
    uint64_t callbacks = 0;
    uint64_t bytes = 0;
};

class SegmentWriter {
public:
    static constexpr uint16_t maxSegments = 256;

    SegmentWriter(const Geometry& geometry, SegmentStore& store) : geometry(geometry), store(store) {}

    // Writes the file's head and the first segment's block; false when the
    // first segment cannot be had, or the geometry does not fit the format
    // or more than maxSegments.
    bool Start();
    // Appends one whole block as BlockWriter::Finish made it, `nextSeq`
    // being the sequence number the next call or callback would take (for a
    // Segment block that a new segment begins with). The block's length goes
    // in last, so a process killed in the middle leaves a segment that ends
    // before it. False when the block was not written: the trace has
    // stopped (a segment could not be had; all before it stays whole), or
    // the block is larger than a segment holds.
    bool Append(const uint8_t* block, size_t size, uint64_t nextSeq);

    bool Stopped() const { return stopped; }
    // Moving to another segment: the store is changing hands.
    bool Switching() const { return switching; }
    // The in-flight slots, in the first segment; null before Start.
    uint8_t* Slots() const { return first ? first + Geometry::fileHeadSize : nullptr; }
    // The file's size once closed: the end of the last block, or the whole
    // cap once the ring has been reused.
    uint64_t ContentEnd() const;
    // Where the next segment would be needed: the file's size so far.
    uint64_t Reserved() const { return (uint64_t(position) + 1) * geometry.segmentSize; }
    const Dropped& DroppedSoFar() const { return dropped; }

private:
    struct SegmentCounts {
        uint32_t calls;
        uint32_t callbacks;
        uint32_t bytes;
    };

    bool NextSegment(uint64_t nextSeq);
    void WriteSegmentBlock(uint64_t nextSeq);
    // The block at `current + used`, length last.
    void Place(const uint8_t* block, size_t size);

    const Geometry geometry;
    SegmentStore& store;
    uint8_t* first = nullptr;    // segment 0, which holds the slots
    uint8_t* current = nullptr;  // the segment being written
    uint32_t position = 0;       // its place in the file
    uint32_t ordinal = 0;        // segments begun before it
    size_t used = 0;             // bytes of it written, from its start
    bool stopped = false;
    bool switching = false;
    Dropped dropped;
    SegmentCounts counts[maxSegments] = {};
};

}  // namespace trace
