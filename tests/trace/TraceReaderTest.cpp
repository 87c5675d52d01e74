// The trace reader against whole, cut and damaged files: every whole block
// before the damage reads back, and the message says where the file stops
// making sense; VornelTrace answers every verb on such a file without
// crashing or hanging.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "BlockWriter.h"
#include "ChildProcess.h"
#include "StrictJson.h"
#include "TestFiles.h"
#include "Trace.h"
#include "TraceFunctions.h"
#include "TraceText.h"

namespace {

using Bytes = std::string;

// A call's fixed fields, up to its count of arguments.
void CallHead(trace::BlockWriter& block, uint64_t seq, uint64_t start, uint16_t function, uint16_t arguments,
              uint32_t thread = 40)
{
    block.U64(seq);
    block.U32(thread);
    block.U64(start);
    block.U64(7);
    block.U16(function);
    block.U16(0);
    block.I32(BT_OK);
    block.U16(arguments);
}

void Append(Bytes& file, trace::BlockWriter& block, const uint8_t* buffer)
{
    const size_t size = block.Finish();
    ASSERT_GT(size, 0u);
    file.append(reinterpret_cast<const char*>(buffer), size);
}

// A session block of a host of `edition`, whose pointers are `pointerSize`
// bytes.
void SessionBlock(trace::BlockWriter& block, trace::Edition edition, uint8_t pointerSize)
{
    block.U32(1234);
    block.U8(uint8_t(edition));
    block.U8(pointerSize);
    block.U16(0);
    block.U64(0x01DB000000000000ull);
    block.U64(10000000);
    block.String("1.0.0.1", SIZE_MAX);
    block.String("C:\\Tools\\host.exe", SIZE_MAX);
}

// A small trace with a block of each kind and an argument of each tag, and
// where each block ends.
Bytes SampleTrace(std::vector<size_t>* ends = nullptr)
{
    Bytes file(reinterpret_cast<const char*>(trace::magic), sizeof trace::magic);
    file += std::string("\1\0\0\0", 4);
    uint8_t buffer[trace::maxBlockSize];
    const auto note = [&] {
        if (ends)
            ends->push_back(file.size());
    };
    note();
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Session);
        SessionBlock(block, trace::Edition::X64, 8);
        Append(file, block, buffer);
        note();
    }
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Probe);
        block.U64(1);
        block.U8(1);
        block.String("QUENDA.DLL", SIZE_MAX);
        block.String("C:\\Tools\\QUENDA.DLL", SIZE_MAX);
        block.String("2.1.0.0", SIZE_MAX);
        Append(file, block, buffer);
        note();
    }
    {
        // The BT_Init the probe belongs to: without it every later call would
        // break the contract, and a cut file would say more than its cut.
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
        CallHead(block, 1, 50, SLOT_BT_Init, 0);
        Append(file, block, buffer);
        note();
    }
    {
        BT_DEVICE_INFO device = {0x001A7D000001ull, "Orla Phone", 0x5A020C, 1};
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
        CallHead(block, 2, 100, SLOT_BT_ListDevices, 3);
        block.Tagged(trace::Tag::Devices);
        block.U16(1);
        block.Device(device);
        block.Tagged(trace::Tag::Int32);
        block.I32(8);
        block.Tagged(trace::Tag::Int32);
        block.I32(1);
        Append(file, block, buffer);
        note();
    }
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
        CallHead(block, 3, 150, SLOT_BT_ListDevicesAsync, 2);
        block.Tagged(trace::Tag::Pointer);
        block.U64(0x401000);
        block.Tagged(trace::Tag::Pointer);
        block.U64(0x22FF00);
        Append(file, block, buffer);
        note();
    }
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Callback);
        block.U64(4);
        block.U32(52);
        block.U64(200);
        block.U64(3);
        block.U64(3);
        block.I32(BT_OK);
        block.U8(0);
        Append(file, block, buffer);
        note();
    }
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::End);
        block.U64(4);
        Append(file, block, buffer);
        note();
    }
    return file;
}

trace::Trace ReadBytes(const Bytes& bytes)
{
    return trace::ReadTrace(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(TraceReader, ReadsEveryBlockOfAWholeFile)
{
    const trace::Trace read = ReadBytes(SampleTrace());
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_EQ(read.session.hostPath, "C:\\Tools\\host.exe");
    EXPECT_EQ(read.session.edition, trace::Edition::X64);
    ASSERT_EQ(read.calls.size(), 3u);
    ASSERT_EQ(read.calls[1].fields.size(), 3u);
    ASSERT_EQ(read.calls[1].fields[0].entries.size(), 1u);
    EXPECT_EQ(read.calls[1].fields[0].entries[0].name, "Orla Phone");
    EXPECT_EQ(read.callbacks.size(), 1u);
    EXPECT_TRUE(read.ended);
}

// A host killed at any byte leaves the blocks before it whole.
// The session's start, as the host's clock had it, in UTC: support asks a
// customer "when?" first. Any value a file holds makes a date.
TEST(TraceText, TellsWhenTheSessionStarted)
{
    const struct {
        uint64_t fileTime;
        const char* text;
        const char* json;
    } rows[] = {
        {0x01DB000000000000ull, "Started  2024-09-06 01:56:33.756 UTC", "\"started\": \"2024-09-06T01:56:33.756Z\""},
        {0, "Started  1601-01-01 00:00:00.000 UTC", "\"started\": \"1601-01-01T00:00:00.000Z\""},
        {125963423990000000ull, "Started  2000-02-29 23:59:59.000 UTC", "\"started\": \"2000-02-29T23:59:59.000Z\""},
        {~0ull, "Started  60056-05-28 05:36:10.955 UTC", "\"started\": \"60056-05-28T05:36:10.955Z\""},
    };
    for (const auto& row : rows) {
        trace::Trace read = ReadBytes(SampleTrace());
        read.session.startFileTime = row.fileTime;
        EXPECT_NE(trace::SessionText(read).find(row.text), std::string::npos) << trace::SessionText(read);
        EXPECT_NE(trace::SessionJson(read).find(row.json), std::string::npos) << trace::SessionJson(read);
    }
}

TEST(TraceReader, AFileCutAnywhereKeepsEveryWholeBlockBeforeTheCut)
{
    std::vector<size_t> ends;
    const Bytes whole = SampleTrace(&ends);
    for (size_t cut = trace::preambleSize; cut < whole.size(); ++cut) {
        const trace::Trace read = ReadBytes(whole.substr(0, cut));
        const size_t wholeBlocks = std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin() - 1;
        EXPECT_EQ(read.blocks, wholeBlocks) << "cut at " << cut;
        EXPECT_EQ(read.goodBytes, ends[wholeBlocks]) << "cut at " << cut;
        const bool atBoundary = cut == ends[wholeBlocks];
        EXPECT_EQ(read.problem.find("a write cut short") != std::string::npos, !atBoundary)
            << "cut at " << cut << ": " << read.problem;
    }
}

// A damaged byte is caught by its block's checksum, and nothing of that block
// or after it is taken.
TEST(TraceReader, ADamagedByteStopsTheReadingAtItsBlock)
{
    std::vector<size_t> ends;
    const Bytes whole = SampleTrace(&ends);
    for (size_t at = trace::preambleSize; at < whole.size(); ++at) {
        Bytes damaged = whole;
        damaged[at] ^= 0x20;
        const trace::Trace read = ReadBytes(damaged);
        const size_t block = std::upper_bound(ends.begin(), ends.end(), at) - ends.begin() - 1;
        EXPECT_FALSE(read.problem.empty()) << "byte " << at;
        EXPECT_EQ(read.goodBytes, ends[block]) << "byte " << at << ": " << read.problem;
    }
}

// ---- Calls held against their function's schema ----

// One argument as a record writes it: its tag, then what follows the tag.
struct Argument {
    trace::Tag tag;
    std::function<void(trace::BlockWriter&)> value;
};

Argument Int(int32_t value)
{
    return {trace::Tag::Int32, [value](trace::BlockWriter& block) { block.I32(value); }};
}

Argument Address(uint64_t value)
{
    return {trace::Tag::Address, [value](trace::BlockWriter& block) { block.U64(value); }};
}

Argument Payload(int32_t length)
{
    return {trace::Tag::Payload, [length](trace::BlockWriter& block) {
                block.I32(length);
                block.U64(0x1234);
            }};
}

Argument Secret(uint16_t length)
{
    return {trace::Tag::Secret, [length](trace::BlockWriter& block) { block.U16(length); }};
}

Argument Devices(uint16_t count)
{
    return {trace::Tag::Devices, [count](trace::BlockWriter& block) {
                block.U16(count);
                const BT_DEVICE_INFO device = {0x001A7D000001ull, "Orla Phone", 0x5A020C, 1};
                for (uint16_t i = 0; i < count; ++i)
                    block.Device(device);
            }};
}

Argument Bare(trace::Tag tag)
{
    return {tag, [](trace::BlockWriter&) {}};
}

// SampleTrace with one more call before its End block, which holds `arguments`.
Bytes WithCall(uint16_t function, int32_t result, const std::vector<Argument>& arguments)
{
    std::vector<size_t> ends;
    const Bytes sample = SampleTrace(&ends);
    Bytes file = sample.substr(0, ends[ends.size() - 2]);
    uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
    block.U64(5);
    block.U32(40);
    block.U64(300);
    block.U64(7);
    block.U16(function);
    block.U16(0);
    block.I32(result);
    block.U16(uint16_t(arguments.size()));
    for (const Argument& argument : arguments) {
        block.Tagged(argument.tag);
        argument.value(block);
    }
    const size_t size = block.Finish();
    file.append(reinterpret_cast<const char*>(buffer), size);
    return file + sample.substr(ends[ends.size() - 2]);
}

struct CallCase {
    std::string name;
    uint16_t function;
    int32_t result;
    std::vector<Argument> arguments;
    std::string problem;  // "" for a call that fits
};

class CallAgainstSchema : public testing::TestWithParam<CallCase> {};

TEST_P(CallAgainstSchema, StopsTheFileWhereACallDoesNotFit)
{
    const trace::Trace read = ReadBytes(WithCall(GetParam().function, GetParam().result, GetParam().arguments));
    if (GetParam().problem.empty()) {
        EXPECT_TRUE(read.problem.empty()) << read.problem;
        EXPECT_EQ(read.calls.size(), 4u);
        return;
    }
    EXPECT_NE(read.problem.find(GetParam().problem), std::string::npos) << read.problem;
    EXPECT_EQ(read.calls.size(), 3u) << "the call that does not fit is not taken";
    EXPECT_FALSE(read.ended);
}

using trace::Tag;
INSTANTIATE_TEST_SUITE_P(
    Calls, CallAgainstSchema,
    testing::Values(
        CallCase{"SendDataAsRecorded", SLOT_BT_SPP_SendData, BT_OK, {Int(1), Payload(16), Int(16), Int(16)}, ""},
        CallCase{"PinOfAnInvalidLength", SLOT_BT_Pair, BT_ERROR_INVALID_ARGUMENT, {Address(1), Secret(299)}, ""},
        CallCase{"NegativeCapacity", SLOT_BT_ListDevices, BT_ERROR_INVALID_ARGUMENT,
                 {Bare(Tag::NotFilled), Int(-5), Bare(Tag::NotFilled)}, ""},
        CallCase{"TooFewArguments", SLOT_BT_SPP_SendData, BT_OK, {Int(1), Payload(16), Int(16)},
                 "a call of BT_SPP_SendData with 3 arguments, where it has 4"},
        CallCase{"TooManyArguments", SLOT_BT_UnPair, BT_OK, {Address(1), Address(2)},
                 "a call of BT_UnPair with 2 arguments, where it has 1"},
        CallCase{"PinOfAnotherTag", SLOT_BT_Pair, BT_OK, {Address(1), Int(4)},
                 "whose pin is a 32-bit integer, where it takes a PIN"},
        CallCase{"UnfilledInput", SLOT_BT_ListDevices, BT_OK, {Devices(1), Bare(Tag::NotFilled), Int(1)},
                 "whose capacity is an output left unfilled, where it takes a 32-bit integer"},
        CallCase{"LengthPastItsPayload", SLOT_BT_SPP_SendData, BT_OK, {Int(1), Payload(16), Int(8), Int(8)},
                 "the data of BT_SPP_SendData holds 16 bytes, more than its length of 8"},
        CallCase{"NegativeLengthAsPassed", SLOT_BT_SPP_SendData, BT_ERROR_INVALID_ARGUMENT,
                 {Int(1), Payload(-1), Int(-1), Bare(Tag::NotFilled)}, ""},
        CallCase{"NegativePayload", SLOT_BT_SPP_SendData, BT_OK, {Int(1), Payload(-1), Int(8), Int(8)},
                 "has a length of -1 bytes"},
        CallCase{"ReceivedPastCapacity", SLOT_BT_SPP_RecvData, BT_OK, {Int(1), Payload(64), Int(16), Int(64)},
                 "the buffer of BT_SPP_RecvData holds 64 bytes, more than its capacity of 16"},
        CallCase{"ReceivedOtherThanTaken", SLOT_BT_SPP_RecvData, BT_OK, {Int(1), Payload(8), Int(16), Int(4)},
                 "holds 8 bytes, where 4 were received"},
        CallCase{"ArrayPastCapacity", SLOT_BT_ListDevices, BT_OK, {Devices(3), Int(2), Int(3)},
                 "holds 3 records, more than its capacity of 2"},
        CallCase{"ArrayPastCount", SLOT_BT_ListDevices, BT_OK, {Devices(3), Int(8), Int(1)},
                 "holds 3 records, more than its count of 1"}),
    [](const testing::TestParamInfo<CallCase>& info) { return info.param.name; });

// A block whose contents run past its length leaves nothing of itself
// behind, whatever its kind read before it failed.
TEST(TraceReader, TakesNothingOfABlockThatIsNotWhole)
{
    std::vector<size_t> ends;
    const Bytes sample = SampleTrace(&ends);
    Bytes file = sample.substr(0, ends[1]);
    uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Probe);
    block.U64(1);
    block.U8(1);
    block.String("QUENDA.DLL", SIZE_MAX);
    block.U16(200);  // a path said to be 200 bytes long, and none follow
    const size_t size = block.Finish();
    file.append(reinterpret_cast<const char*>(buffer), size);
    const trace::Trace read = ReadBytes(file);
    EXPECT_NE(read.problem.find("contents run past its length"), std::string::npos) << read.problem;
    EXPECT_TRUE(read.probes.empty());
}

// ---- VornelTrace on files that are not whole traces ----

struct BadFile {
    std::string name;
    std::function<Bytes(const Bytes&)> make;
    DWORD exitCode;
    std::string message;
    bool hasSession = true;  // so that a diff beside a whole copy reads each side
};

std::vector<BadFile> BadFiles()
{
    return {
        {"Empty", [](const Bytes&) { return Bytes(); }, 2, "the file is empty"},
        {"Text", [](const Bytes&) { return Bytes("hello, world\r\n"); }, 2, "not a Vornel trace"},
        {"CutInItsSession", [](const Bytes& b) { return b.substr(0, 30); }, 3,
         "is cut short inside its session block, at byte 12, after 0 whole blocks", false},
        {"CutInItsLastBlock", [](const Bytes& b) { return b.substr(0, b.size() - 3); }, 3, "a write cut short"},
        {"LaterVersion", [](const Bytes& b) { Bytes v = b; v[8] = 3; return v; }, 2, "format version 3"},
        {"HugeLength",
         [](const Bytes& b) {
             Bytes v = b;
             memset(&v[trace::preambleSize], 0xFF, 4);
             return v;
         },
         2, "a block length of 4294967295 bytes"},
        {"DamagedBlock",
         [](const Bytes& b) {
             Bytes v = b;
             v[v.size() - 60] ^= 1;
             return v;
         },
         3, "checksum does not match"},
    };
}

class TraceToolOnBadFile : public testing::TestWithParam<BadFile> {};

// dump --json's output: at least one line, each one JSON document.
void ExpectJsonLines(const std::string& output, const std::string& label)
{
    EXPECT_FALSE(output.empty()) << label;
    size_t start = 0;
    for (int number = 1; start < output.size(); ++number) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_EQ(JsonProblem(line), "") << label << ", line " << number << ": " << line;
        start = end == std::string::npos ? output.size() : end + 1;
    }
}

TEST_P(TraceToolOnBadFile, SaysWhereItStopsMakingSense)
{
    const std::wstring directory = Widen(FreshDirectory("trace-bad-" + GetParam().name));
    const std::wstring path = directory + L"\\bad.vtrace";
    WriteWhole(path, GetParam().make(SampleTrace()));
    const std::wstring tool = L"\"" + ProgramDirectory() + L"\\VornelTrace.exe\" ";
    // A replay starts from a trace with its session, here in a directory
    // without a library; only a file that is no trace at all is refused first.
    std::vector<std::wstring> verbs = {L"info", L"dump", L"dump --json", L"diff bad.vtrace"};
    if (GetParam().exitCode == 2)
        verbs.push_back(L"replay --dir .");
    for (const std::wstring& verb : verbs) {
        const ChildOutcome outcome = RunChild(tool + verb + L" bad.vtrace", directory, 60000, true);
        const std::string label = std::string(verb.begin(), verb.end());
        EXPECT_FALSE(outcome.timedOut) << label;
        EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << label << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << label << ": " << outcome.output;
        if (verb == L"dump --json")
            ExpectJsonLines(outcome.output, label);
    }
    if (GetParam().exitCode != 3 || !GetParam().hasSession)
        return;
    // Beside a whole copy, the JSON itself says which side stops where:
    // under --json nothing goes to stderr.
    WriteWhole(directory + L"\\whole.vtrace", SampleTrace());
    const ChildOutcome diff = RunChild(tool + L"diff --json whole.vtrace bad.vtrace", directory, 60000, false);
    EXPECT_EQ(JsonProblem(diff.output), "") << diff.output;
    EXPECT_NE(diff.output.find("\"problem\": null}, \"b\": {"), std::string::npos) << diff.output;
    EXPECT_NE(diff.output.find("\"problem\": \"at byte "), std::string::npos) << diff.output;
    EXPECT_NE(diff.output.find(GetParam().message), std::string::npos) << diff.output;
    // Nor does the text call the two the same, where one stops early.
    const ChildOutcome told = RunChild(tool + L"diff whole.vtrace bad.vtrace", directory, 60000, false);
    EXPECT_EQ(told.output.find("No divergence: the same calls"), std::string::npos) << told.output;
    EXPECT_NE(told.output.find("ivergence"), std::string::npos) << told.output;
}

// A session of two threads that do different work: the one that cancels
// twice, or the one that makes a BT_Exit, makes the first call, on thread
// `firstThread`; the other is on the next thread id.
Bytes TwoThreads(bool cancellerFirst, uint32_t firstThread)
{
    Bytes file(reinterpret_cast<const char*>(trace::magic), sizeof trace::magic);
    file += std::string("\1\0\0\0", 4);
    uint8_t buffer[trace::maxBlockSize];
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Session);
        SessionBlock(block, trace::Edition::X86, 4);
        Append(file, block, buffer);
    }
    // The canceller cancels twice; the other thread makes one BT_Exit.
    const uint32_t canceller = cancellerFirst ? firstThread : firstThread + 1;
    const uint32_t exiter = cancellerFirst ? firstThread + 1 : firstThread;
    const std::vector<std::pair<uint32_t, uint16_t>> calls =
        cancellerFirst ? std::vector<std::pair<uint32_t, uint16_t>>{{canceller, SLOT_BT_CancelListDevicesAsync},
                                                                    {exiter, SLOT_BT_Exit},
                                                                    {canceller, SLOT_BT_CancelListDevicesAsync}}
                       : std::vector<std::pair<uint32_t, uint16_t>>{{exiter, SLOT_BT_Exit},
                                                                    {canceller, SLOT_BT_CancelListDevicesAsync},
                                                                    {canceller, SLOT_BT_CancelListDevicesAsync}};
    uint64_t seq = 0;
    for (const auto& [thread, function] : calls) {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
        ++seq;
        CallHead(block, seq, seq * 100, function, 0, thread);
        Append(file, block, buffer);
    }
    return file;
}

// Two runs of one host whose threads started in the other order, under other
// thread ids, are the same run: each thread pairs with the one that did its
// work, not with the one that happened to call first.
TEST(TraceDiff, PairsThreadsByTheirWorkWhateverOrderTheyStartedIn)
{
    const std::wstring directory = Widen(FreshDirectory("trace-diff-threads"));
    WriteWhole(directory + L"\\a.vtrace", TwoThreads(true, 40));
    WriteWhole(directory + L"\\b.vtrace", TwoThreads(false, 80));
    const std::wstring tool = L"\"" + ProgramDirectory() + L"\\VornelTrace.exe\" ";
    const ChildOutcome diff = RunChild(tool + L"diff a.vtrace b.vtrace", directory, 60000, false);
    EXPECT_EQ(diff.exitCode, 0u) << diff.output;
    EXPECT_NE(diff.output.find("No divergence: the same calls with the same answers."), std::string::npos)
        << diff.output;
    EXPECT_NE(diff.output.find("0 of 3 calls paired by thread differ."), std::string::npos) << diff.output;
}

INSTANTIATE_TEST_SUITE_P(Files, TraceToolOnBadFile, testing::ValuesIn(BadFiles()),
                         [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

}  // namespace
