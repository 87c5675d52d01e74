// Replay as a lab runs it on a customer's trace: it hands the backend only
// what it owns, passes what was recorded, blames the backend for nothing of
// its own, and ends whatever the backend does.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "BlockWriter.h"
#include "Edition.h"
#include "TraceLab.h"

namespace {

using Bytes = std::string;

// A replay of `trace` in `lab`, with `options` before the trace.
ChildOutcome ReplayIn(const std::wstring& lab, const std::wstring& trace, const std::wstring& options = L"")
{
    return Tool(L"replay " + options + L" --dir " + Quoted(lab) + L" " + Quoted(trace));
}

// A host's session under the capture build, and its one trace.
std::wstring Record(const std::string& name, const std::wstring& mode)
{
    const std::wstring directory = CaptureDirectory(name, traceHost);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" " + mode, directory);
    EXPECT_EQ(host.exitCode, 0u) << host.output;
    return OnlyTraceIn(directory);
}

// ---- Hostile traces, against a backend that touches every byte it is told it has ----

// A trace written block by block as a capture build of this edition writes
// one: its session first, each call and callback with the next sequence
// number.
class TraceWriter {
public:
    TraceWriter() : file(reinterpret_cast<const char*>(trace::magic), sizeof trace::magic)
    {
        file += std::string("\1\0\0\0", 4);
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Session);
        block.U32(1234);
        block.U8(uint8_t(sizeof(void*) == 4 ? trace::Edition::X86 : trace::Edition::X64));
        block.U8(uint8_t(sizeof(void*)));
        block.U16(0);
        block.U64(0x01DB000000000000ull);
        block.U64(10000000);
        block.String("1.0.0.1", SIZE_MAX);
        block.String("C:\\Tools\\host.exe", SIZE_MAX);
        Append(block);
    }

    // The call's sequence number.
    uint64_t Call(uint16_t slot, int32_t result, uint16_t fields,
                  const std::function<void(trace::BlockWriter&)>& write = [](trace::BlockWriter&) {},
                  uint32_t thread = 40)
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
        block.U64(++seq);
        block.U32(thread);
        block.U64(seq * 1000);
        block.U64(10);
        block.U16(slot);
        block.U16(0);
        block.I32(result);
        block.U16(fields);
        write(block);
        Append(block);
        return seq;
    }

    void Callback(uint64_t discovery, const BT_DEVICE_INFO* device, int32_t status)
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Callback);
        block.U64(++seq);
        block.U32(44);
        block.U64(seq * 1000);
        block.U64(10);
        block.U64(discovery);
        block.I32(status);
        block.U8(device != nullptr);
        if (device)
            block.Device(*device);
        Append(block);
    }

    Bytes End()
    {
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::End);
        block.U64(seq);
        Append(block);
        return file;
    }

private:
    void Append(trace::BlockWriter& block)
    {
        const size_t size = block.Finish();
        file.append(reinterpret_cast<const char*>(buffer), size);
    }

    Bytes file;
    uint8_t buffer[trace::maxBlockSize];
    uint64_t seq = 0;
};

// A session that connects and then makes one call whose fields `arguments`
// writes.
Bytes HostileTrace(uint16_t function, int32_t result, uint16_t count,
                   const std::function<void(trace::BlockWriter&)>& arguments)
{
    TraceWriter writer;
    writer.Call(SLOT_BT_Init, BT_OK, 0);
    writer.Call(SLOT_BT_Pair, BT_OK, 2, [](trace::BlockWriter& block) {
        block.Tagged(trace::Tag::Address);
        block.U64(0x001A7D000001ull);
        block.Tagged(trace::Tag::Secret);
        block.U16(4);
    });
    writer.Call(SLOT_BT_SPP_Connect, BT_OK, 3, [](trace::BlockWriter& block) {
        block.Tagged(trace::Tag::Address);
        block.U64(0x001A7D000001ull);
        block.Tagged(trace::Tag::Int32);
        block.I32(1);
        block.Tagged(trace::Tag::Int32);
        block.I32(1);
    });
    writer.Call(function, result, count, arguments);
    writer.Call(SLOT_BT_Exit, BT_OK, 0);
    return writer.End();
}

void Tagged32(trace::BlockWriter& block, int32_t value)
{
    block.Tagged(trace::Tag::Int32);
    block.I32(value);
}

void PayloadOf(trace::BlockWriter& block, int32_t length)
{
    block.Tagged(trace::Tag::Payload);
    block.I32(length);
    block.U64(0x1234);
}

struct HostileCase {
    std::string name;
    uint16_t function;
    int32_t result;
    uint16_t count;
    std::function<void(trace::BlockWriter&)> arguments;
    DWORD exitCode;        // 3 where the reader stops before the call
    std::string fragment;  // of replay's output
};

class HostileReplay : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileReplay, HandsTheBackendNothingPastABufferOfItsOwn)
{
    const HostileCase& row = GetParam();
    const std::wstring directory = Widen(FreshDirectory("replay-hostile-" + row.name));
    const std::wstring path = directory + L"\\hostile.vtrace";
    WriteWhole(path, HostileTrace(row.function, row.result, row.count, row.arguments));
    const std::wstring lab = Lab("replay-hostile-lab-" + row.name, Bin() + L"\\DefectiveTouchesBuffers.dll");
    for (const std::wstring json : {L"", L"--json"}) {
        const ChildOutcome replay = ReplayIn(lab, path, json);
        EXPECT_FALSE(replay.timedOut);
        EXPECT_EQ(replay.exitCode, row.exitCode) << replay.output;
        EXPECT_EQ(replay.output.find("crashed"), std::string::npos) << replay.output;
        EXPECT_NE(replay.output.find(row.fragment), std::string::npos) << replay.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileReplay,
    testing::Values(
        HostileCase{"LengthPastThePayload", SLOT_BT_SPP_SendData, BT_OK, 4,
                    [](trace::BlockWriter& block) {
                        Tagged32(block, 1);
                        PayloadOf(block, 16);
                        Tagged32(block, 8);
                        Tagged32(block, 8);
                    },
                    3, "holds 16 bytes, more than its length of 8"},
        HostileCase{"LengthPastWhatReplayOwns", SLOT_BT_SPP_SendData, BT_OK, 4,
                    [](trace::BlockWriter& block) {
                        Tagged32(block, 1);
                        PayloadOf(block, 16);
                        Tagged32(block, 100000000);
                        Tagged32(block, 16);
                    },
                    0, "length 100000000 passed as 16777216, the most replay owns"},
        HostileCase{"CapacityPastWhatReplayOwns", SLOT_BT_SPP_RecvData, BT_OK, 4,
                    [](trace::BlockWriter& block) {
                        Tagged32(block, 1);
                        PayloadOf(block, 0);
                        Tagged32(block, 2000000000);
                        Tagged32(block, 0);
                    },
                    0, "capacity 2000000000 passed as 16777216"},
        HostileCase{"ReceivedPastCapacity", SLOT_BT_SPP_RecvData, BT_OK, 4,
                    [](trace::BlockWriter& block) {
                        Tagged32(block, 1);
                        PayloadOf(block, 64);
                        Tagged32(block, 16);
                        Tagged32(block, 64);
                    },
                    3, "holds 64 bytes, more than its capacity of 16"},
        HostileCase{"ArrayPastWhatReplayOwns", SLOT_BT_ListDevices, BT_OK, 3,
                    [](trace::BlockWriter& block) {
                        block.Tagged(trace::Tag::Devices);
                        block.U16(0);
                        Tagged32(block, 2147483647);
                        Tagged32(block, 0);
                    },
                    0, "capacity 2147483647 passed as 65536"},
        HostileCase{"PinOfAnotherTag", SLOT_BT_Pair, BT_OK, 2,
                    [](trace::BlockWriter& block) {
                        block.Tagged(trace::Tag::Address);
                        block.U64(0x001A7D000001ull);
                        Tagged32(block, 4);
                    },
                    3, "whose pin is a 32-bit integer, where it takes a PIN"},
        HostileCase{"ArgumentMissing", SLOT_BT_SPP_SendData, BT_OK, 2,
                    [](trace::BlockWriter& block) {
                        Tagged32(block, 1);
                        PayloadOf(block, 16);
                    },
                    3, "a call of BT_SPP_SendData with 2 arguments, where it has 4"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// ---- What the backend that recorded a trace answers again ----

struct FaithfulCase {
    std::string name;
    std::wstring mode;     // TraceHost's
    std::wstring options;  // replay's
};

class FaithfulReplay : public testing::TestWithParam<FaithfulCase> {};

TEST_P(FaithfulReplay, FindsNoDivergenceAgainstTheBackendThatRecorded)
{
    const std::wstring trace = Record("faithful-" + GetParam().name, GetParam().mode);
    for (const std::wstring timing : {L"fast", L"recorded"}) {
        const ChildOutcome replay = ReplayIn(Lab("faithful-lab-" + GetParam().name), trace,
                                             GetParam().options + L" --timing " + timing);
        EXPECT_EQ(replay.exitCode, 0u) << Utf8(timing) << ": " << replay.output;
        EXPECT_NE(replay.output.find("No divergence"), std::string::npos) << replay.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, FaithfulReplay,
    testing::Values(FaithfulCase{"InvalidSizesAndPins", L"invalid", L""},
                    FaithfulCase{"TwoDevicesTwoPins", L"twopins",
                                 L"--pin 00:1A:7D:00:00:01=0000 --pin 00:1A:7D:00:00:02=1234"},
                    FaithfulCase{"CallsFromACallback", L"incallback", L""},
                    FaithfulCase{"InputsNotReadBeforeInit", L"stale-before-init", L""}),
    [](const testing::TestParamInfo<FaithfulCase>& info) { return info.param.name; });

// Device names in the backend's code page come back as they were recorded:
// no divergence against the backend that recorded them.
TEST(Replay, NamesInTheBackendsCodePageAreNoDivergence)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the backend writes code page 1252, this system's is " << GetACP();
    const std::wstring backend = Bin() + L"\\DefectiveAnsiNames.dll";
    const std::wstring directory = CaptureDirectory("ansi-names", traceHost, backend);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" incallback", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring trace = OnlyTraceIn(directory);
    EXPECT_NE(Tool(L"dump " + Quoted(trace)).output.find("\"Caf\xC3\xA9 Orla Phone\""), std::string::npos);
    const ChildOutcome replay = ReplayIn(Lab("ansi-names-lab", backend), trace);
    EXPECT_EQ(replay.exitCode, 0u) << replay.output;
    EXPECT_NE(replay.output.find("No divergence"), std::string::npos) << replay.output;
}

// A checked Vornel.dll in the lab reports the host's misuse as it is
// replayed: its reports reach the engineer before replay's directory goes.
TEST(Replay, ThroughTheCheckedBuildTellsItsReports)
{
    const std::wstring trace = Record("checked-reports", L"misuse");
    const std::wstring lab = LayOut("checked-reports-lab", {{L"Vornel.dll", Bin() + L"\\checked\\Vornel.dll"},
                                                            {L"QUENDA.DLL", simulated},
                                                            {L"VornelSim.dll", simulated}});
    const ChildOutcome replay = ReplayIn(lab, trace);
    EXPECT_NE(replay.output.find("VornelTrace: the checked build reported, during the replay:\n"), std::string::npos)
        << replay.output;
    EXPECT_NE(replay.output.find(" Checked-"), std::string::npos) << replay.output;
    // The release build reports nothing, and replay says nothing of it.
    const ChildOutcome release = ReplayIn(Lab("checked-reports-release-lab"), trace);
    EXPECT_EQ(release.output.find("the checked build reported"), std::string::npos) << release.output;
}

// A trace cut short is replayed as far as it holds whole; the answer says
// so, and does not call the session replayed as recorded.
TEST(Replay, OfATraceCutShortSaysHowFarItWent)
{
    // Cut before its first block, it is refused as cut short, not as no
    // trace at all.
    const std::wstring early = Record("cut-early", L"invalid");
    WriteWhole(early, ReadWhole(early).substr(0, 8224));
    const ChildOutcome refused = ReplayIn(Lab("cut-early-lab"), early);
    EXPECT_EQ(refused.exitCode, 3u) << refused.output;
    EXPECT_NE(refused.output.find("the file ends before its first segment block (a write cut short)"),
              std::string::npos)
        << refused.output;

    const std::wstring trace = Record("cut-short", L"invalid");
    const std::string whole = ReadWhole(trace);
    WriteWhole(trace, whole.substr(0, whole.size() - 3));  // inside its end block
    const ChildOutcome replay = ReplayIn(Lab("cut-short-lab"), trace);
    EXPECT_EQ(replay.exitCode, 3u) << replay.output;
    EXPECT_NE(replay.output.find(" calls the trace holds whole; it stops early"), std::string::npos)
        << replay.output;
    EXPECT_EQ(replay.output.find("every result and output as recorded"), std::string::npos) << replay.output;
}

// Two runs of one multi-threaded host against one backend: each thread's
// calls in its own order answer the same, whatever the scheduler did.
TEST(Diff, TwoRunsOfAFiveThreadHostShowNoDifference)
{
    SKIP_IF_THREADS_UNRELIABLE();
    const std::wstring first = Record("five-threads-1", L"threads 5 40");
    const std::wstring second = Record("five-threads-2", L"threads 5 40");
    const ChildOutcome diff = Tool(L"diff " + Quoted(first) + L" " + Quoted(second));
    EXPECT_EQ(diff.exitCode, 0u) << diff.output;
    EXPECT_NE(diff.output.find("No divergence"), std::string::npos) << diff.output;
}

// A cancel that ended a running discovery when recorded, which the replay
// can make only after that discovery has ended (here the recording had a
// fifth device the simulated world has not): replay says the timing was
// not kept, and does not judge the backend by what follows from it.
TEST(ReplayLimits, ACancelAfterItsDiscoveryEndedIsNotTheBackends)
{
    TraceWriter writer;
    writer.Call(SLOT_BT_Init, BT_OK, 0);
    const uint64_t discovery = writer.Call(SLOT_BT_ListDevicesAsync, BT_OK, 2, [](trace::BlockWriter& block) {
        block.Tagged(trace::Tag::Pointer);
        block.U64(0x401000);
        block.Tagged(trace::Tag::Pointer);
        block.U64(0x22FF00);
    });
    const BT_DEVICE_INFO device = {0x001A7D000001ull, "Orla Phone", 0x5A020C, 0};
    for (int i = 0; i < 5; ++i)
        writer.Callback(discovery, &device, BT_OK);
    writer.Call(SLOT_BT_CancelListDevicesAsync, BT_OK, 0);
    writer.Callback(discovery, nullptr, BT_ERROR_CANCELLED);
    writer.Call(SLOT_BT_Exit, BT_OK, 0);
    const std::wstring directory = Widen(FreshDirectory("replay-order"));
    const std::wstring path = directory + L"\\order.vtrace";
    WriteWhole(path, writer.End());
    for (const std::wstring options : {L"--timing fast", L"--timing recorded --json"}) {
        const ChildOutcome replay = ReplayIn(Lab("replay-order-lab"), path, options);
        EXPECT_EQ(replay.exitCode, 2u) << replay.output;
        EXPECT_NE(replay.output.find("the timing was not kept: call 8 (BT_CancelListDevicesAsync) came after its "
                                     "discovery (call 2) had ended"),
                  std::string::npos)
            << replay.output;
        EXPECT_EQ(replay.output.find("diverged"), std::string::npos) << replay.output;
    }
}

// ---- Replay's own limits ----

TEST(ReplayLimits, AHangingBackendEndsTheReplayAtItsTimeoutNamingTheCall)
{
    const std::wstring trace = Record("hang", L"calls 3");
    const std::wstring lab = Lab("hang-lab", Bin() + L"\\DefectiveHangInRadio.dll");
    for (const std::wstring json : {L"", L"--json"}) {
        const ChildOutcome replay = ReplayIn(lab, trace, L"--timeout 3 " + std::wstring(json));
        EXPECT_FALSE(replay.timedOut);
        EXPECT_EQ(replay.exitCode, 1u) << replay.output;
        EXPECT_NE(replay.output.find("call 2 (BT_QueryRadio) on thread"), std::string::npos) << replay.output;
        EXPECT_NE(replay.output.find("did not return within"), std::string::npos) << replay.output;
        if (!json.empty())
            EXPECT_EQ(replay.output.find("{\"diverged\": true, \"stopped\": "), 0u) << replay.output;
    }
}

// Each recorded thread is a thread of replay's: a trace of more than it
// runs is refused before anything is loaded.
TEST(ReplayLimits, RefusesMoreThreadsThanItRuns)
{
    TraceWriter writer;
    writer.Call(SLOT_BT_Init, BT_OK, 0);
    for (uint32_t thread = 0; thread < 65; ++thread)
        writer.Call(SLOT_BT_QueryRadio, BT_OK, 1, [](trace::BlockWriter& block) { block.Tagged(trace::Tag::NotFilled); },
                    1000 + thread);
    const std::wstring path = Widen(FreshDirectory("replay-threads")) + L"\\threads.vtrace";
    WriteWhole(path, writer.End());
    const ChildOutcome replay = ReplayIn(Lab("replay-threads-lab"), path);
    EXPECT_EQ(replay.exitCode, 2u) << replay.output;
    EXPECT_NE(replay.output.find("the trace's calls come from 66 threads; replay runs at most 64"), std::string::npos)
        << replay.output;
}

// A pushed file's recorded name and size, made safe to create: a device
// name the platform keeps is renamed, and the files together are held to
// replay's cap; each is said once, and neither counts against the backend.
struct PushCase {
    std::string name;
    std::string file;
    uint64_t size;
    std::string fragment;
};

class PushedFile : public testing::TestWithParam<PushCase> {};

TEST_P(PushedFile, IsMadeSafelyAndSaidOnce)
{
    TraceWriter writer;
    writer.Call(SLOT_BT_Init, BT_OK, 0);
    writer.Call(SLOT_BT_Pair, BT_OK, 2, [](trace::BlockWriter& block) {
        block.Tagged(trace::Tag::Address);
        block.U64(0x001A7D000001ull);
        block.Tagged(trace::Tag::Secret);
        block.U16(4);
    });
    const std::string file = GetParam().file;
    const uint64_t size = GetParam().size;
    writer.Call(SLOT_BT_OPP_SendFile, BT_OK, 3, [&](trace::BlockWriter& block) {
        block.Tagged(trace::Tag::Address);
        block.U64(0x001A7D000001ull);
        block.Tagged(trace::Tag::File);
        block.String(file.c_str(), file.size());
        block.U64(size);
        block.Tagged(trace::Tag::UInt32);
        block.U32(uint32_t(size));
    });
    writer.Call(SLOT_BT_Exit, BT_OK, 0);
    const std::wstring path = Widen(FreshDirectory("replay-push-" + GetParam().name)) + L"\\push.vtrace";
    WriteWhole(path, writer.End());
    const ChildOutcome replay = ReplayIn(Lab("replay-push-lab-" + GetParam().name), path);
    EXPECT_EQ(replay.exitCode, 0u) << replay.output;
    EXPECT_NE(replay.output.find(GetParam().fragment), std::string::npos) << replay.output;
    EXPECT_NE(replay.output.find("No divergence"), std::string::npos) << replay.output;
    // Whatever its name, the file's contents are replay's own, said once.
    EXPECT_NE(replay.output.find("Replay's own: pushed files are replay's own, made at their recorded size"),
              std::string::npos)
        << replay.output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PushedFile,
    testing::Values(PushCase{"Console", "CON", 100, "the file name \"CON\" pushed as \"_CON\""},
                    PushCase{"SerialPort", "com5.txt", 100, "the file name \"com5.txt\" pushed as \"_com5.txt\""},
                    PushCase{"Empty", "", 100, "the file name \"\" pushed as \"pushed-file\""},
                    PushCase{"PastTheCap", "large.bin", 100ull << 20,
                             "a file of 104857600 bytes, past the 64 MiB replay pushes in all"}),
    [](const testing::TestParamInfo<PushCase>& info) { return info.param.name; });

// The library writes its log beside its host's program: under replay, in
// replay's own directory, which goes when replay ends, and never beside
// VornelTrace.
TEST(ReplayLimits, LeavesNothingBesideTheTool)
{
    const std::wstring tool = LayOut("replay-tool", {{L"VornelTrace.exe", traceTool}});
    const std::wstring trace = Widen(TRACE_DATA "\\demo-" + ownEdition + ".vtrace");
    const ChildOutcome replay = RunProgram(Quoted(tool + L"\\VornelTrace.exe") + L" replay --pin 0000 --dir " +
                                           Quoted(Lab("replay-tool-lab")) + L" " + Quoted(trace));
    EXPECT_EQ(replay.exitCode, 0u) << replay.output;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((tool + L"\\*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do
        if (entry.cFileName[0] != L'.')
            names.push_back(Utf8(entry.cFileName));
    while (FindNextFileW(find, &entry));
    FindClose(find);
    EXPECT_EQ(names, std::vector<std::string>{"VornelTrace.exe"});
}

struct RefusalCase {
    std::string name;
    std::function<std::wstring()> arguments;  // before the trace
    std::string fragment;
};

class ReplayRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(ReplayRefuses, SaysWhyAndExits2)
{
    const std::wstring trace = Widen(TRACE_DATA "\\demo-" + ownEdition + ".vtrace");
    for (const std::wstring json : {L"", L"--json "}) {
        const ChildOutcome replay = Tool(L"replay " + json + GetParam().arguments() + L" " + Quoted(trace));
        EXPECT_EQ(replay.exitCode, 2u) << replay.output;
        EXPECT_NE(replay.output.find(GetParam().fragment), std::string::npos) << replay.output;
        if (!json.empty())
            EXPECT_EQ(replay.output.find("{\"error\": "), 0u) << replay.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayRefuses,
    testing::Values(RefusalCase{"WithoutADirectory", [] { return std::wstring(); },
                                "only from the directory --dir names"},
                    RefusalCase{"ACaptureBuildInTheDirectory",
                                [] {
                                    return L"--dir " + Quoted(LayOut("replay-capture-lab",
                                                                     {{L"Vornel.dll", captureDll},
                                                                      {L"QUENDA.DLL", simulated}}));
                                },
                                "is the capture build"},
                    RefusalCase{"TwoPinsForOneDevice",
                                [] { return std::wstring(L"--pin 00:1A:7D:00:00:01=1 --pin 00:1A:7D:00:00:01=2"); },
                                "two PINs"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
