/*
 * Lays blocks into fixed-size segments handed out by a SegmentStore. Start writes the file header
 * in segment 0 and its first Segment block, Append places each block and counts it against the
 * current segment, and NextSegment moves on when a block would not fit, wrapping past the head
 * into a ring. When a ring segment is reused, its counts are added to dropped, which each new
 * Segment block records along with the ordinal and the next seq. Place publishes each block's
 * length last, with a release store.
 */
#include "SegmentWriter.h"

#include <cstring>

#include "BlockWriter.h"

namespace trace {

namespace {

void Store16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void Store32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Rounds up to blockAlignment, which the mask needs to be a power of two: were it 8, a 13-byte
// block would take 16.
size_t Aligned(size_t size)
{
    return (size + blockAlignment - 1) & ~(blockAlignment - 1);
}

// The Segment block's size: head, ordinal, seq, three counts, CRC.
constexpr size_t segmentBlockSize = blockHeadSize + 4 + 8 + 3 * 8 + blockTailSize;

}  // namespace

bool SegmentWriter::Start()
{
    // first and current both point at segment 0, and any failure here stops the writer for good.
    if (!Fits(geometry) || geometry.segmentCount > maxSegments || !(first = current = store.Open(0))) {
        stopped = true;
        return false;
    }
    uint8_t* head = first;
    memcpy(head, magic, sizeof magic);
    Store32(head + 8, formatVersion);
    Store32(head + 12, geometry.segmentSize);
    Store16(head + 16, geometry.headSegments);
    Store16(head + 18, geometry.segmentCount);
    Store16(head + 20, geometry.slotCount);
    Store16(head + 22, geometry.slotSize);
    Store32(head + 24, geometry.BlocksAt());
    Store32(head + 28, Crc32(head, 28));
    used = geometry.BlocksAt();
    WriteSegmentBlock(0);
    return true;
}

void SegmentWriter::WriteSegmentBlock(uint64_t nextSeq)
{
    uint8_t buffer[segmentBlockSize];
    BlockWriter block(buffer, sizeof buffer, BlockKind::Segment);
    block.U32(ordinal);
    block.U64(nextSeq);
    block.U64(dropped.calls);
    block.U64(dropped.callbacks);
    block.U64(dropped.bytes);
    Place(buffer, block.Finish());
}

void SegmentWriter::Place(const uint8_t* block, size_t size)
{
    uint8_t* at = current + used;
    // The length field is stored after the rest, with release order, so a nonzero length appears
    // only once the bytes it covers are in place.
    memcpy(at + 4, block + 4, size - 4);
    uint32_t length;
    memcpy(&length, block, 4);
    __atomic_store_n(reinterpret_cast<uint32_t*>(at), length, __ATOMIC_RELEASE);
    used += Aligned(size);
}

bool SegmentWriter::Append(const uint8_t* block, size_t size, uint64_t nextSeq)
{
    if (stopped || size < blockHeadSize + blockTailSize || size > maxBlockSize)
        return false;
    if (used + size > geometry.segmentSize && !NextSegment(nextSeq))
        return false;
    Place(block, size);
    SegmentCounts& segment = counts[position];
    const auto kind = BlockKind(uint16_t(block[4] | block[5] << 8));
    segment.calls += kind == BlockKind::Call;
    segment.callbacks += kind == BlockKind::Callback;
    segment.bytes += uint32_t(Aligned(size));
    return true;
}

bool SegmentWriter::NextSegment(uint64_t nextSeq)
{
    switching = true;
    // Past the last position the ring wraps to headSegments, so the head segments are never
    // reused: with 4 segments and 1 head, position 3 is followed by position 1.
    const uint32_t next = position + 1 == geometry.segmentCount ? geometry.headSegments : position + 1;
    // Every position has been written once: the next holds the oldest of the ring.
    const bool reused = ordinal + 1 >= geometry.segmentCount;
    // Segment 0 is not closed, because first and the slots in it stay in use.
    if (position != 0)
        store.Close(position);
    current = store.Open(next);
    if (!current) {
        stopped = true;
        switching = false;
        return false;
    }
    if (reused) {
        // Its first block's length goes first: a process killed while the
        // rest is cleared leaves a segment that reads as never written.
        __atomic_store_n(reinterpret_cast<uint32_t*>(current), 0u, __ATOMIC_RELEASE);
        memset(current + 4, 0, geometry.segmentSize - 4);
        dropped.calls += counts[next].calls;
        dropped.callbacks += counts[next].callbacks;
        dropped.bytes += counts[next].bytes;
    }
    counts[next] = {};
    position = next;
    ++ordinal;
    used = 0;
    WriteSegmentBlock(nextSeq);
    switching = false;
    return true;
}

uint64_t SegmentWriter::ContentEnd() const
{
    // Once any segment has been reused, the file fills its whole cap.
    if (ordinal >= geometry.segmentCount)
        return geometry.Cap();
    return uint64_t(position) * geometry.segmentSize + used;
}

}  // namespace trace
