// The capture build and VornelTrace, run as support runs them: a host in a
// directory of its own beside the capture build and a backend, its trace
// read back, dumped, replayed and compared.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Edition.h"
#include "TestFiles.h"
#include "Text.h"
#include "Trace.h"
#include "TraceFunctions.h"
#include "TraceLab.h"

namespace {

// The demo, run once under the capture build; its trace serves every case below.
class CaptureDemo : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = CaptureDirectory("demo", demoHost);
        demo = RunProgram(Quoted(directory + L"\\VornelDemo.exe"), directory);
        traces = TracesIn(directory);
    }

    static std::wstring Trace() { return traces.empty() ? L"" : traces[0]; }

    static std::wstring directory;
    static ChildOutcome demo;
    static std::vector<std::wstring> traces;
};
std::wstring CaptureDemo::directory;
ChildOutcome CaptureDemo::demo;
std::vector<std::wstring> CaptureDemo::traces;

TEST_F(CaptureDemo, DumpListsTheDemosCallsWithTheResultsItPrinted)
{
    ASSERT_EQ(demo.exitCode, 0u) << demo.output;
    ASSERT_EQ(traces.size(), 1u);
    const ChildOutcome dump = Tool(L"dump " + Quoted(Trace()));
    EXPECT_EQ(dump.exitCode, 0u) << dump.output;
    const auto printed = CallLines(demo.output);
    ASSERT_EQ(printed.size(), 20u) << demo.output;
    EXPECT_EQ(CallLines(dump.output), printed) << dump.output;
    EXPECT_NE(dump.output.find("PIN of 4 characters"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("final callback: 9 BT_ERROR_CANCELLED"), std::string::npos) << dump.output;
}

TEST_F(CaptureDemo, DumpWritesJsonLines)
{
    const ChildOutcome dump = Tool(L"dump --json " + Quoted(Trace()));
    EXPECT_EQ(dump.exitCode, 0u) << dump.output;
    int calls = 0, callbacks = 0;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
        calls += line.find("\"record\": \"call\"") != std::string::npos;
        callbacks += line.find("\"record\": \"callback\"") != std::string::npos;
    }
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(callbacks, 6);  // four devices and two final calls
}

TEST_F(CaptureDemo, TheHeaderNamesTheHostTheEditionAndTheBackend)
{
    const trace::Trace read = Read(Trace());
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_TRUE(read.ended);
    EXPECT_EQ(read.session.hostPath.substr(read.session.hostPath.rfind('\\') + 1), "VornelDemo.exe");
    EXPECT_EQ(Trace(), directory + L"\\VornelDemo.exe-Vornel-" + std::to_wstring(read.session.pid) + L".vtrace");
    ASSERT_EQ(read.probes.size(), 1u);
    EXPECT_TRUE(read.probes[0].accepted);
    EXPECT_EQ(read.probes[0].backend, "QUENDA.DLL");
    EXPECT_EQ(read.probes[0].path, Utf8(directory) + "\\QUENDA.DLL");
    EXPECT_EQ(read.probes[0].version, "1.0.0.1");
    const ChildOutcome info = Tool(L"info --json " + Quoted(Trace()));
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find("\"edition\": \"" + ownEdition + "\""), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"contract\": []"), std::string::npos) << info.output;
}

TEST_F(CaptureDemo, ReplayThroughTheSimulatedBackendFindsNoDivergence)
{
    for (const std::wstring timing : {L"fast", L"recorded"}) {
        const ChildOutcome replay = Tool(L"replay --timing " + timing + L" --pin 0000 --dir " +
                                         Quoted(Lab("replay-sim")) + L" " + Quoted(Trace()));
        EXPECT_EQ(replay.exitCode, 0u) << replay.output;
        EXPECT_NE(replay.output.find("No divergence"), std::string::npos) << replay.output;
    }
}

TEST_F(CaptureDemo, ReplayNamesTheOneCallADefectiveBackendAnswersDifferently)
{
    const std::wstring lab = Lab("replay-defect", Bin() + L"\\DefectiveWrongChannel.dll");
    const ChildOutcome replay = Tool(L"replay --pin 0000 --dir " + Quoted(lab) + L" " + Quoted(Trace()));
    EXPECT_EQ(replay.exitCode, 1u) << replay.output;
    const std::regex divergence(R"(\n(BT_\w+): (\d+) call\(s\) diverged; the first, call (\d+) on thread \d+: (.*)\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(replay.output, match, divergence)) << replay.output;
    EXPECT_EQ(match[1], "BT_QueryService");
    EXPECT_EQ(match[2], "1");
    EXPECT_EQ(match[4], "service: recorded 1101 channel 1  \"Serial Port\", replayed 1101 channel 2  \"Serial Port\"");
    EXPECT_EQ(match.suffix().str().find("diverged"), std::string::npos) << "only that call: " << replay.output;
    // The demo's one BT_QueryService, which the dump numbers by its sequence.
    const ChildOutcome dump = Tool(L"dump " + Quoted(Trace()));
    EXPECT_NE(dump.output.find("\n  " + match[3].str() + "  BT_QueryService("), std::string::npos) << dump.output;
}

TEST_F(CaptureDemo, DiffOfTheSameHostOnTwoStacksNamesTheFirstDivergence)
{
    const std::wstring other = CaptureDirectory("demo-defect", demoHost, Bin() + L"\\DefectiveWrongChannel.dll");
    RunProgram(Quoted(other + L"\\VornelDemo.exe"), other);
    const ChildOutcome diff = Tool(L"diff " + Quoted(Trace()) + L" " + Quoted(OnlyTraceIn(other)));
    EXPECT_EQ(diff.exitCode, 1u) << diff.output;
    EXPECT_NE(diff.output.find("First divergence: call 9 "), std::string::npos) << diff.output;
    EXPECT_NE(diff.output.find("BT_QueryService: service: A 1101 channel 1"), std::string::npos) << diff.output;
    const ChildOutcome same = Tool(L"diff --json " + Quoted(Trace()) + L" " + Quoted(Trace()));
    EXPECT_EQ(same.exitCode, 0u) << same.output;
    EXPECT_NE(same.output.find("\"differs\": false"), std::string::npos) << same.output;
}

// ---- Hosts of the tests' own ----

TEST(Capture, ThreadsAndACancelledDiscoveryAreCountedAndReplayed)
{
    SKIP_IF_THREADS_UNRELIABLE();
    const std::wstring directory = CaptureDirectory("threads", traceHost);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" threads 3 20", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    const std::map<std::string, int> expected = {{"BT_Init", 1}, {"BT_QueryRadio", 60}, {"BT_ListDevices", 60},
                                                 {"BT_ListDevicesAsync", 2}, {"BT_CancelListDevicesAsync", 1},
                                                 {"BT_Exit", 1}};
    EXPECT_EQ(CallsPerFunction(read), expected);
    // Each thread's calls began in the order of their sequence numbers.
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> last;  // seq and start
    for (const trace::Call& call : read.calls) {
        auto& [seq, start] = last[call.thread];
        if (call.seq > seq)
            EXPECT_GE(call.start, start) << "call " << call.seq;
        std::tie(seq, start) = std::make_pair(call.seq, call.start);
    }
    const ChildOutcome info = Tool(L"info --json " + Quoted(path));
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find("{\"function\": \"BT_QueryRadio\", \"calls\": 60,"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("{\"function\": \"BT_ListDevices\", \"calls\": 60,"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"devices\": 4, \"finalStatus\": 0,"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"finalStatus\": 9, \"durationUs\": "), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("\"cancelledBy\": null}]"), std::string::npos) << "the second was cancelled";
    const ChildOutcome replay = Tool(L"replay --json --dir " + Quoted(Lab("threads-lab")) + L" " + Quoted(path));
    EXPECT_EQ(replay.exitCode, 0u) << replay.output;
    EXPECT_NE(replay.output.find("\"calls\": 125, \"discoveries\": 2, \"diverged\": false"), std::string::npos)
        << replay.output;
}

namespace {

// Runs TraceHost in `mode` with a counter it shares under a name of this
// process's, kills it once the counter reaches `target` (or after a
// minute), and answers the count it had then; -1 where it could not start.
LONG KillTraceHostAt(const std::wstring& directory, const wchar_t* mode, LONG target)
{
    const std::wstring mapping = L"VornelTraceCounter-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE shared =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), mapping.c_str());
    auto* counter = static_cast<volatile LONG*>(MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG)));
    LONG reached = -1;
    const PROCESS_INFORMATION process =
        counter ? Start(Quoted(directory + L"\\TraceHost.exe") + L" " + mode + L" " + mapping, directory)
                : PROCESS_INFORMATION{};
    if (process.hProcess) {
        for (int waited = 0; *counter < target && waited < 600; ++waited)
            Sleep(100);
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, INFINITE);
        reached = *counter;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (counter)
        UnmapViewOfFile(const_cast<LONG*>(counter));
    CloseHandle(shared);
    return reached;
}

}  // namespace

TEST(Capture, AKilledHostLeavesEveryCallThatReturned)
{
    const std::wstring directory = CaptureDirectory("killed", traceHost);
    const LONG before = KillTraceHostAt(directory, L"endless", 2000);
    ASSERT_GE(before, 2000) << "the host made too few calls to judge";

    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_FALSE(read.ended);
    EXPECT_TRUE(read.problem.empty() || read.problem.find("(a write cut short)") != std::string::npos) << read.problem;
    // Every call that returned was recorded before it did; one more may have
    // been recorded and not yet counted.
    const int recorded = CallsPerFunction(read)["BT_QueryRadio"];
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, before + 1);
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    EXPECT_TRUE(info.exitCode == 0 || info.exitCode == 3) << info.output;
    EXPECT_NE(info.output.find("no end block"), std::string::npos) << info.output;
}

// A host killed in the middle of a discovery: the trace stops, not the
// discovery, so its replay holds the calls to what they answered and has
// no final call to hold the discovery to.
TEST(Capture, AKilledHostsDiscoveryIsReplayedAsFarAsItWasRecorded)
{
    const std::wstring directory = CaptureDirectory("killed-discovering", traceHost);
    ASSERT_EQ(KillTraceHostAt(directory, L"discovering", 3), 3) << "the host never held its discovery";

    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_FALSE(read.ended);
    ASSERT_EQ(CallsPerFunction(read)["BT_ListDevicesAsync"], 1);
    const ChildOutcome replay =
        Tool(L"replay --timing recorded --dir " + Quoted(Lab("killed-discovering-lab")) + L" " + Quoted(path));
    EXPECT_EQ(replay.exitCode, 0u) << replay.output;
    EXPECT_NE(replay.output.find("No divergence"), std::string::npos) << replay.output;
}

TEST(Capture, TwoProcessesOfOneHostWriteTwoTraces)
{
    const std::wstring directory = CaptureDirectory("two", traceHost);
    PROCESS_INFORMATION processes[2];
    for (PROCESS_INFORMATION& process : processes)
        process = Start(Quoted(directory + L"\\TraceHost.exe") + L" calls 200", directory);
    for (PROCESS_INFORMATION& process : processes) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u);
        const trace::Trace read =
            Read(directory + L"\\TraceHost.exe-Vornel-" + std::to_wstring(process.dwProcessId) + L".vtrace");
        EXPECT_TRUE(read.problem.empty() && read.ended) << read.problem;
        EXPECT_EQ(read.session.pid, process.dwProcessId);
        EXPECT_EQ(read.calls.size(), 202u);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    EXPECT_EQ(TracesIn(directory).size(), 2u);
}

TEST(Capture, APinAndAPayloadNeverReachTheTrace)
{
    const std::wstring directory = CaptureDirectory("privacy", traceHost);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" privacy", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    const std::string bytes = ReadWhole(path);
    EXPECT_EQ(bytes.find("7391"), std::string::npos);
    EXPECT_EQ(bytes.find("SECRET-PAYLOAD"), std::string::npos);
    // What stands in for them is there.
    const trace::Trace read = Read(path);
    bool pinLength = false, payloadLength = false;
    for (const trace::Call& call : read.calls)
        for (const trace::Field& field : call.fields) {
            pinLength = pinLength || (field.tag == trace::Tag::Secret && field.value == 4);
            payloadLength = payloadLength || (field.tag == trace::Tag::Payload && field.value == 14);
        }
    EXPECT_TRUE(pinLength && payloadLength);
}

// What info names as a break of the contract, by the host or by its backend.
struct ContractCase {
    std::string name;
    std::wstring backend;  // in the build's bin
    std::wstring mode;     // TraceHost's
    std::string breach;    // in info's report
};

class InfoContract : public testing::TestWithParam<ContractCase> {};

TEST_P(InfoContract, NamesWhatBreaksIt)
{
    const std::wstring directory = CaptureDirectory("contract-" + GetParam().name, traceHost,
                                                    Bin() + L"\\" + GetParam().backend);
    RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" " + GetParam().mode, directory);
    const ChildOutcome info = Tool(L"info " + Quoted(OnlyTraceIn(directory)));
    EXPECT_EQ(info.exitCode, 1u) << info.output;
    EXPECT_NE(info.output.find(GetParam().breach), std::string::npos) << info.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfoContract,
    testing::Values(ContractCase{"BadFinalStatus", L"DefectiveBadFinalStatus.dll", L"threads 1 1",
                                 ": final status 11 BT_ERROR_FILE, where only BT_OK or BT_ERROR_CANCELLED"},
                    ContractCase{"TwoFinalCalls", L"DefectiveTwoFinalCalls.dll", L"threads 1 1",
                                 "came after its final callback"},
                    ContractCase{"CallBeforeInit", L"VornelSim.dll", L"misuse",
                                 "1 call(s) before the first BT_Init, the first: call 1"},
                    ContractCase{"CallAfterExit", L"VornelSim.dll", L"misuse",
                                 "1 call(s) after the last BT_Exit, the first: call 4"},
                    ContractCase{"InitWithoutExit", L"VornelSim.dll", L"misuse",
                                 "unbalanced BT_Init/BT_Exit: 1 user(s) left without their BT_Exit"},
                    ContractCase{"LastExitInADeviceCall", L"VornelSim.dll", L"exitincallback",
                                 ": the last BT_Exit was made from device callback "},
                    ContractCase{"ExitAlongsideAnotherThread", L"DefectiveSlowRadio.dll", L"alongside",
                                 ": BT_Exit ran alongside call "}),
    [](const testing::TestParamInfo<ContractCase>& info) { return info.param.name; });

// What a trace holds, said as exactly as it holds it: an address whole, and
// BT_Exit's count of users as a count, in dump and in info.
TEST(Capture, DumpAndInfoShowAddressesWholeAndUsersLeftAsACount)
{
    const std::wstring directory = CaptureDirectory("shown", traceHost);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" shown", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    const ChildOutcome dump = Tool(L"dump " + Quoted(path));
    EXPECT_NE(dump.output.find("BT_UnPair(0xFFFF001A7D000001 (not an address))"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("= 1 user left"), std::string::npos) << dump.output;
    EXPECT_EQ(dump.output.find("BT_ERROR_NO_BACKEND"), std::string::npos) << dump.output;
    const ChildOutcome json = Tool(L"dump --json " + Quoted(path));
    EXPECT_NE(json.output.find("\"function\": \"BT_Exit\", \"result\": 1, \"usersLeft\": 1,"), std::string::npos)
        << json.output;
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    EXPECT_NE(info.output.find("1 user left x1"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("BT_ERROR_NO_BACKEND"), std::string::npos) << info.output;
}

// ---- Every edition's traces, read on this one ----

class EditionTrace : public testing::TestWithParam<std::pair<std::string, trace::Edition>> {};

// The demo's trace as each edition's capture build wrote it.
TEST_P(EditionTrace, ReadsTheSameOnEveryEdition)
{
    const std::wstring path = Widen(TRACE_DATA "\\demo-" + GetParam().first + ".vtrace");
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty() && read.ended) << read.problem;
    EXPECT_EQ(read.session.edition, GetParam().second);
    EXPECT_EQ(read.session.pointerSize, GetParam().first == "x86" ? 4 : 8);
    EXPECT_EQ(read.calls.size(), 20u);
    EXPECT_EQ(read.callbacks.size(), 6u);
    const ChildOutcome dump = Tool(L"dump " + Quoted(path));
    EXPECT_EQ(dump.exitCode, 0u) << dump.output;
    EXPECT_EQ(CallLines(dump.output).size(), 20u) << dump.output;
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find(GetParam().first + " edition"), std::string::npos) << info.output;
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionTrace,
                         testing::Values(std::make_pair("x86", trace::Edition::X86),
                                         std::make_pair("x64", trace::Edition::X64),
                                         std::make_pair("arm64", trace::Edition::Arm64)),
                         [](const testing::TestParamInfo<EditionTrace::ParamType>& info) { return info.param.first; });

// ---- What VornelTrace takes ----

struct CommandCase {
    std::wstring arguments;
    DWORD exitCode;
    std::string fragment;  // of what it prints
};

class TraceCommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(TraceCommandLine, AnswersAsTheOtherToolsDo)
{
    const ChildOutcome outcome = Tool(GetParam().arguments);
    EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(GetParam().fragment), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceCommandLine,
    testing::Values(CommandCase{L"", 2, "which verb?"},
                    CommandCase{L"frobnicate x.vtrace", 2, "unknown verb frobnicate"},
                    CommandCase{L"dump", 2, "dump takes one trace"},
                    CommandCase{L"diff a.vtrace", 2, "diff takes two traces"},
                    CommandCase{L"replay --timing slow t.vtrace", 2, "--timing takes recorded or fast"},
                    CommandCase{L"dump --dir x t.vtrace", 2, "unknown option --dir for dump"},
                    CommandCase{L"--help", 0, "usage: VornelTrace info"},
                    CommandCase{L"--version --json", 0, "{\"version\": "},
                    CommandCase{L"info --json no-such.vtrace", 2, "{\"error\": \"cannot open no-such.vtrace"}));

}  // namespace
