// The version 2 writer's layout, read back by the reader: segments in
// memory stand in for the mapped file, with a geometry small enough that a
// few thousand blocks reach the cap. The capture build's own cap is timed
// by a real host in TraceTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BlockWriter.h"
#include "SegmentWriter.h"
#include "Trace.h"
#include "TraceFunctions.h"

namespace {

// 2 head segments and 3 ring segments of 64 KiB: a 320 KiB cap.
constexpr trace::Geometry small = {65536, 2, 5, 4, 128};

class MemorySegments final : public trace::SegmentStore {
public:
    explicit MemorySegments(uint32_t failAt = UINT32_MAX) : failAt(failAt) {}

    uint8_t* Open(uint32_t position) override
    {
        if (position >= failAt)
            return nullptr;
        if (segments.size() <= position)
            segments.resize(position + 1, std::string(small.segmentSize, '\0'));
        return reinterpret_cast<uint8_t*>(&segments[position][0]);
    }
    void Close(uint32_t) override {}

    // The file as a killed host leaves it: every segment whole, zeros and all.
    std::string File() const
    {
        std::string file;
        for (const std::string& segment : segments)
            file += segment;
        return file;
    }

    std::vector<std::string> segments;

private:
    uint32_t failAt;
};

// A session of `calls` calls of BT_QueryRadio, each its own block.
struct RingSession {
    MemorySegments store;
    trace::SegmentWriter writer{small, store};
    uint64_t written = 0;

    explicit RingSession(uint32_t failAt = UINT32_MAX) : store(failAt) {}

    // The size a call's block takes in a segment, its padding included.
    size_t callBytes = 0;

    bool Write(trace::BlockKind kind, uint64_t seq)
    {
        uint8_t buffer[256];
        trace::BlockWriter block(buffer, sizeof buffer, kind);
        if (kind == trace::BlockKind::Session) {
            block.U32(1234);
            block.U8(uint8_t(trace::Edition::X86));
            block.U8(4);
            block.U16(0);
            block.U64(0x01DB000000000000ull);
            block.U64(10000000);
            block.String("1.0.0.1", SIZE_MAX);
            block.String("C:\\Tools\\host.exe", SIZE_MAX);
        } else if (kind == trace::BlockKind::End) {
            block.U64(seq);
        } else {
            BT_RADIO_INFO radio = {0x001A7DDA7101ull, "Radio", 0x1C010C, 15, 9, 1};
            block.U64(seq);
            block.U32(40);
            block.U64(seq * 10);
            block.U64(3);
            block.U16(SLOT_BT_QueryRadio);
            block.U16(0);
            block.I32(BT_OK);
            block.U16(1);
            block.Tagged(trace::Tag::Radio);
            block.Radio(radio);
        }
        const size_t size = block.Finish();
        if (kind == trace::BlockKind::Call)
            callBytes = (size + 3) / 4 * 4;
        return writer.Append(buffer, size, seq + 1);
    }

    void Run(uint64_t calls, bool end)
    {
        ASSERT_TRUE(writer.Start());
        Write(trace::BlockKind::Session, 0);
        for (uint64_t seq = 1; seq <= calls; ++seq)
            written += Write(trace::BlockKind::Call, seq);
        if (end)
            Write(trace::BlockKind::End, calls);
    }

    // The file as a clean close leaves it: cut to its content.
    std::string Closed() const { return store.File().substr(0, size_t(writer.ContentEnd())); }
};

trace::Trace Read(const std::string& bytes)
{
    return trace::ReadTrace(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// What a reader must find of a session of `calls` calls: the first of them
// and an unbroken run up to the last, the rest counted as dropped.
void ExpectStartAndLatestStretch(const trace::Trace& read, uint64_t calls)
{
    ASSERT_FALSE(read.calls.empty());
    EXPECT_EQ(read.calls.front().seq, 1u);
    EXPECT_EQ(read.calls.back().seq, calls);
    uint64_t breaks = 0;
    for (size_t i = 1; i < read.calls.size(); ++i)
        if (read.calls[i].seq != read.calls[i - 1].seq + 1) {
            ++breaks;
            EXPECT_EQ(read.gap.lastSeqBefore, read.calls[i - 1].seq);
            EXPECT_EQ(read.gap.firstSeqAfter, read.calls[i].seq);
            EXPECT_EQ(read.gap.calls, read.calls[i].seq - read.calls[i - 1].seq - 1);
        }
    EXPECT_EQ(breaks, read.hasGap ? 1u : 0u);
    EXPECT_EQ(read.calls.size() + read.gap.calls, calls);
}

struct RingCase {
    std::string name;
    uint64_t calls;
    bool end;        // closed cleanly, or killed
    bool dropsSome;  // past the cap
};

class SegmentRing : public testing::TestWithParam<RingCase> {};

TEST_P(SegmentRing, KeepsTheStartAndTheLatestStretchWithinTheCap)
{
    RingSession session;
    session.Run(GetParam().calls, GetParam().end);
    ASSERT_EQ(session.written, GetParam().calls);
    const std::string file = GetParam().end ? session.Closed() : session.store.File();
    EXPECT_LE(file.size(), small.Cap());
    const trace::Trace read = Read(file);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_EQ(read.ended, GetParam().end);
    EXPECT_EQ(read.hasGap, GetParam().dropsSome);
    ExpectStartAndLatestStretch(read, GetParam().calls);
    if (GetParam().dropsSome) {
        EXPECT_GE(read.gap.segments, 1u);
        EXPECT_EQ(read.gap.bytes, read.gap.calls * session.callBytes);
    }
}

// A QueryRadio block takes 76 bytes: about 860 to a 64 KiB segment, 4,300
// to the cap.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SegmentRing,
    testing::Values(RingCase{"OneSegment", 100, true, false}, RingCase{"IntoTheRing", 2000, true, false},
                    RingCase{"JustPastTheCap", 4600, true, true}, RingCase{"ManyLaps", 40000, true, true},
                    RingCase{"KilledInTheHead", 300, false, false}, RingCase{"KilledAfterLaps", 20000, false, true}),
    [](const testing::TestParamInfo<RingCase>& info) { return info.param.name; });

// A segment that cannot be had stops the trace at its last whole block.
TEST(SegmentRing, ASegmentThatCannotBeHadStopsTheTraceAtItsLastWholeBlock)
{
    RingSession session(3);
    session.Run(5000, true);
    EXPECT_TRUE(session.writer.Stopped());
    EXPECT_LT(session.written, 5000u);
    const trace::Trace read = Read(session.Closed());
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_FALSE(read.ended);
    ASSERT_EQ(read.calls.size(), session.written);
    EXPECT_EQ(read.calls.back().seq, session.written);
    EXPECT_GT(session.writer.ContentEnd(), 2ull * small.segmentSize);
}

// Where a block's bytes are in but its length is not (a host killed in the
// middle of the copy), its segment ends before it; so does a block whose
// length was never written at a reused segment's start.
TEST(SegmentRing, ABlockWithoutItsLengthEndsItsSegment)
{
    RingSession session;
    session.Run(500, false);
    std::string file = session.store.File();
    const trace::Trace whole = Read(file);
    const size_t end = size_t(session.writer.ContentEnd());
    memset(&file[end + 4], 0x5A, 60);  // a body, its length still 0
    const trace::Trace read = Read(file);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_EQ(read.calls.size(), whole.calls.size());
}

// A damaged byte in version 2 stops the reading at its block, as in
// version 1, and the slots are still read; a file cut inside its head or
// its first segment's block is no trace to read.
TEST(SegmentRing, ADamagedBlockStopsTheReadingThere)
{
    RingSession session;
    session.Run(20, true);
    std::string file = session.Closed();
    // After the segment block (48 bytes) and the session block (64).
    const size_t tenthCall = small.BlocksAt() + 48 + 64 + 9 * session.callBytes;
    const trace::Trace before = Read(file.substr(0, tenthCall));
    ASSERT_TRUE(before.problem.empty()) << before.problem;
    ASSERT_EQ(before.calls.size(), 9u);
    file[tenthCall + 20] ^= 1;
    const trace::Trace read = Read(file);
    EXPECT_EQ(read.problem, "a block whose checksum does not match its contents");
    EXPECT_EQ(read.calls.size(), 9u);
    EXPECT_EQ(read.goodBytes, tenthCall);
    for (const size_t cut : {size_t(20), size_t(31), size_t(small.BlocksAt() + 3)})
        EXPECT_FALSE(Read(session.Closed().substr(0, cut)).problem.empty()) << "cut at " << cut;
}

// The in-flight slots: a call whose slot holds it and that has no record of
// its return is in progress; a slot half written, or whose call returned,
// shows nothing.
TEST(SegmentRing, SlotsShowOnlyCallsThatHadNotReturned)
{
    RingSession session;
    session.Run(10, false);
    uint8_t* slots = session.writer.Slots();
    const auto fill = [&](int index, uint64_t marker, uint64_t seq) {
        uint8_t* slot = slots + index * small.slotSize;
        memcpy(slot, &marker, 8);
        trace::BlockWriter block(slot + trace::slotMarkerSize, small.slotSize - trace::slotMarkerSize,
                                 trace::BlockKind::InFlight);
        block.U64(seq);
        block.U32(77);
        block.U64(500);
        block.U16(SLOT_BT_SPP_SendData);
        block.U16(4);
        block.Tagged(trace::Tag::Int32);
        block.I32(3);
        block.Tagged(trace::Tag::Passed);
        block.Tagged(trace::Tag::Int32);
        block.I32(16);
        block.Tagged(trace::Tag::Null);
        return block.Finish();
    };
    fill(0, 12, 12);             // in progress
    fill(1, 5, 5);               // returned: call 5 has its record
    fill(2, 13, 11);             // the marker of another call than the block's
    const size_t size = fill(3, 14, 14);
    slots[3 * small.slotSize + trace::slotMarkerSize + size - 1] ^= 1;  // torn
    const trace::Trace read = Read(session.store.File());
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    ASSERT_EQ(read.inProgress.size(), 1u);
    const trace::Call& call = read.inProgress[0];
    EXPECT_EQ(call.seq, 12u);
    EXPECT_EQ(call.thread, 77u);
    EXPECT_EQ(call.start, 500u);
    EXPECT_EQ(call.function, SLOT_BT_SPP_SendData);
    ASSERT_EQ(call.fields.size(), 4u);
    EXPECT_EQ(call.fields[1].tag, trace::Tag::Passed);
    EXPECT_EQ(call.fields[2].value, 16);
    EXPECT_EQ(call.fields[3].tag, trace::Tag::Null);
}

}  // namespace
