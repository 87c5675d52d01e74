// The capture build and VornelTrace, run as support runs them: a host in a
// directory of its own beside the capture build and a backend, its trace
// read back, dumped, replayed and compared.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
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
    // Runs once before the suite's first case, so every case reads the one trace; a failure here
    // shows up in the cases' own assertions on demo and traces.
    static void SetUpTestSuite()
    {
        // The demo host is copied into a directory of its own with the capture build beside it,
        // and its trace is written beside the host, so the directory holds only this run's trace.
        directory = CaptureDirectory("demo", demoHost);
        demo = RunProgram(Quoted(directory + L"\\VornelDemo.exe"), directory);
        // Every trace the run left; the first case expects exactly one.
        traces = TracesIn(directory);
    }

    // Answers an empty path when no trace was found, so a case that goes on past a failed
    // assertion hands the tool an empty name instead of indexing past the vector's end.
    static std::wstring Trace() { return traces.empty() ? L"" : traces[0]; }

    // Shared by every case of the suite and filled in SetUpTestSuite; the cases only read them.
    static std::wstring directory;
    static ChildOutcome demo;
    static std::vector<std::wstring> traces;
};
// Static data members declared in the class need these definitions outside it.
std::wstring CaptureDemo::directory;
ChildOutcome CaptureDemo::demo;
std::vector<std::wstring> CaptureDemo::traces;

TEST_F(CaptureDemo, DumpListsTheDemosCallsWithTheResultsItPrinted)
{
    // The demo must have run cleanly before its printed lines are worth comparing; its output is
    // shown on failure.
    ASSERT_EQ(demo.exitCode, 0u) << demo.output;
    ASSERT_EQ(traces.size(), 1u);
    const ChildOutcome dump = Tool(L"dump " + Quoted(Trace()));
    EXPECT_EQ(dump.exitCode, 0u) << dump.output;
    // CallLines picks out the call lines of an output, so the demo's printing and dump's listing
    // compare as two vectors.
    const auto printed = CallLines(demo.output);
    // The demo prints 20 calls; the JSON case below counts the same 20 call records.
    ASSERT_EQ(printed.size(), 20u) << demo.output;
    EXPECT_EQ(CallLines(dump.output), printed) << dump.output;
    // The PIN appears only as its length, here 4 characters, and the final callback's status 9
    // appears under its name.
    EXPECT_NE(dump.output.find("PIN of 4 characters"), std::string::npos) << dump.output;
    EXPECT_NE(dump.output.find("final callback: 9 BT_ERROR_CANCELLED"), std::string::npos) << dump.output;
}

TEST_F(CaptureDemo, DumpWritesJsonLines)
{
    // With --json, dump writes one JSON object per line, a record each.
    const ChildOutcome dump = Tool(L"dump --json " + Quoted(Trace()));
    EXPECT_EQ(dump.exitCode, 0u) << dump.output;
    int calls = 0, callbacks = 0;
    std::istringstream lines(dump.output);
    // Every line is checked, so a blank or wrapped line fails the brace test.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
        // A bool added to an int counts 1 for each line that holds the record's tag.
        calls += line.find("\"record\": \"call\"") != std::string::npos;
        callbacks += line.find("\"record\": \"callback\"") != std::string::npos;
    }
    // The same 20 calls that the text dump lists.
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(callbacks, 6);  // four devices and two final calls
}

TEST_F(CaptureDemo, TheHeaderNamesTheHostTheEditionAndTheBackend)
{
    // Read parses the trace in this process, without the tool; problem holds the reader's
    // complaint and is empty when the file read whole.
    const trace::Trace read = Read(Trace());
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    // A host that exits normally leaves its end block; the killed cases below expect ended to be
    // false.
    EXPECT_TRUE(read.ended);
    // Only the file name is compared; with no backslash, rfind answers npos, npos + 1 wraps to 0,
    // and the whole path would be compared.
    EXPECT_EQ(read.session.hostPath.substr(read.session.hostPath.rfind('\\') + 1), "VornelDemo.exe");
    // The name is the host's file name, "-Vornel-", the process id and ".vtrace", in the host's
    // directory: with pid 4120, ...\VornelDemo.exe-Vornel-4120.vtrace.
    EXPECT_EQ(Trace(), directory + L"\\VornelDemo.exe-Vornel-" + std::to_wstring(read.session.pid) + L".vtrace");
    // One backend was tried and kept, and the probe records its name, its full path in the capture
    // directory and its version.
    ASSERT_EQ(read.probes.size(), 1u);
    EXPECT_TRUE(read.probes[0].accepted);
    EXPECT_EQ(read.probes[0].backend, "QUENDA.DLL");
    EXPECT_EQ(read.probes[0].path, Utf8(directory) + "\\QUENDA.DLL");
    EXPECT_EQ(read.probes[0].version, "1.0.0.1");
    // The edition info reports must be this build's own, and an empty contract array says info
    // found no breach.
    const ChildOutcome info = Tool(L"info --json " + Quoted(Trace()));
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find("\"edition\": \"" + ownEdition + "\""), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"contract\": []"), std::string::npos) << info.output;
}

TEST_F(CaptureDemo, ReplayThroughTheSimulatedBackendFindsNoDivergence)
{
    // Each literal is copied into a std::wstring so it can be joined with +; both timings must
    // find no divergence.
    for (const std::wstring timing : {L"fast", L"recorded"}) {
        // The trace keeps only the PIN's length (see APinAndAPayloadNeverReachTheTrace), so replay
        // is handed a PIN to pass in its place; --dir names the lab the replay runs in.
        const ChildOutcome replay = Tool(L"replay --timing " + timing + L" --pin 0000 --dir " +
                                         Quoted(Lab("replay-sim")) + L" " + Quoted(Trace()));
        EXPECT_EQ(replay.exitCode, 0u) << replay.output;
        EXPECT_NE(replay.output.find("No divergence"), std::string::npos) << replay.output;
    }
}

TEST_F(CaptureDemo, ReplayNamesTheOneCallADefectiveBackendAnswersDifferently)
{
    // The lab uses the defective backend, which answers BT_QueryService with channel 2 where the
    // trace recorded channel 1.
    const std::wstring lab = Lab("replay-defect", Bin() + L"\\DefectiveWrongChannel.dll");
    const ChildOutcome replay = Tool(L"replay --pin 0000 --dir " + Quoted(lab) + L" " + Quoted(Trace()));
    // Exit code 1 is the tool's answer for a divergence; the simulated backend's replays above
    // answered 0.
    EXPECT_EQ(replay.exitCode, 1u) << replay.output;
    // Groups: 1 the function, 2 how many of its calls diverged, 3 the number of the first, 4 what
    // differed; the newlines on both sides pin the match to a whole line.
    const std::regex divergence(R"(\n(BT_\w+): (\d+) call\(s\) diverged; the first, call (\d+) on thread \d+: (.*)\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(replay.output, match, divergence)) << replay.output;
    EXPECT_EQ(match[1], "BT_QueryService");
    EXPECT_EQ(match[2], "1");
    // The recorded and replayed answers are printed side by side, and only the channel differs, 1
    // against 2.
    EXPECT_EQ(match[4], "service: recorded 1101 channel 1  \"Serial Port\", replayed 1101 channel 2  \"Serial Port\"");
    // suffix() is the text after the match; no further "diverged" there means no other function's
    // calls diverged.
    EXPECT_EQ(match.suffix().str().find("diverged"), std::string::npos) << "only that call: " << replay.output;
    // The demo's one BT_QueryService, which the dump numbers by its sequence.
    const ChildOutcome dump = Tool(L"dump " + Quoted(Trace()));
    // The call number replay named must be the one dump prints before BT_QueryService, indented
    // two spaces with two more after the number.
    EXPECT_NE(dump.output.find("\n  " + match[3].str() + "  BT_QueryService("), std::string::npos) << dump.output;
}

TEST_F(CaptureDemo, DiffOfTheSameHostOnTwoStacksNamesTheFirstDivergence)
{
    // The same demo, captured again beside the defective backend in a directory of its own.
    const std::wstring other = CaptureDirectory("demo-defect", demoHost, Bin() + L"\\DefectiveWrongChannel.dll");
    // Its exit code is not checked; only its trace is compared.
    RunProgram(Quoted(other + L"\\VornelDemo.exe"), other);
    // Exit code 1 from diff says the two traces differ.
    const ChildOutcome diff = Tool(L"diff " + Quoted(Trace()) + L" " + Quoted(OnlyTraceIn(other)));
    EXPECT_EQ(diff.exitCode, 1u) << diff.output;
    // Calls 1 to 8 agree and call 9 is the first that does not; A stands for the first trace
    // given.
    EXPECT_NE(diff.output.find("First divergence: call 9 "), std::string::npos) << diff.output;
    EXPECT_NE(diff.output.find("BT_QueryService: service: A 1101 channel 1"), std::string::npos) << diff.output;
    // A trace diffed against itself must not differ: exit code 0 and "differs": false.
    const ChildOutcome same = Tool(L"diff --json " + Quoted(Trace()) + L" " + Quoted(Trace()));
    EXPECT_EQ(same.exitCode, 0u) << same.output;
    EXPECT_NE(same.output.find("\"differs\": false"), std::string::npos) << same.output;
    // The defective stack's trace alone says it: its query contradicts its
    // listing. The simulated stack's does not.
    const ChildOutcome info = Tool(L"info " + Quoted(OnlyTraceIn(other)));
    // info exits 1 where a trace breaks the contract; a query answering channel 2 for a device
    // whose listing, call 14, does not hold that is such a break.
    EXPECT_EQ(info.exitCode, 1u) << info.output;
    EXPECT_NE(info.output.find(": BT_QueryService of device 00:1A:7D:00:00:01 answered 1101 channel 2  \"Serial Port\", "
                               "which its listing (call 14) does not hold"),
              std::string::npos)
        << info.output;
    // The simulated stack's trace must not raise the same complaint.
    const ChildOutcome sound = Tool(L"info " + Quoted(Trace()));
    EXPECT_EQ(sound.output.find("does not hold"), std::string::npos) << sound.output;
}

// ---- Hosts of the tests' own ----

TEST(Capture, ThreadsAndACancelledDiscoveryAreCountedAndReplayed)
{
    SKIP_IF_THREADS_UNRELIABLE();
    const std::wstring directory = CaptureDirectory("threads", traceHost);
    // The arguments 3 and 20 give 3 x 20 = 60 calls of each of BT_QueryRadio and BT_ListDevices,
    // as expected below.
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" threads 3 20", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    const std::map<std::string, int> expected = {{"BT_Init", 1}, {"BT_QueryRadio", 60}, {"BT_ListDevices", 60},
                                                 {"BT_ListDevicesAsync", 2}, {"BT_CancelListDevicesAsync", 1},
                                                 {"BT_Exit", 1}};
    // Init, 60 and 60, two discoveries, one cancel and Exit: 125 calls, the count replay reports
    // at the end.
    EXPECT_EQ(CallsPerFunction(read), expected);
    // Each thread's calls began in the order of their sequence numbers.
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> last;  // seq and start
    for (const trace::Call& call : read.calls) {
        // operator[] makes a zero pair for a thread seen first, so its first call is compared
        // against a start of 0 and passes.
        auto& [seq, start] = last[call.thread];
        // Only a rise in seq is checked; the reference moves on to each call either way.
        if (call.seq > seq)
            EXPECT_GE(call.start, start) << "call " << call.seq;
        std::tie(seq, start) = std::make_pair(call.seq, call.start);
    }
    const ChildOutcome info = Tool(L"info --json " + Quoted(path));
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find("{\"function\": \"BT_QueryRadio\", \"calls\": 60,"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("{\"function\": \"BT_ListDevices\", \"calls\": 60,"), std::string::npos) << info.output;
    // The first discovery ran to its end with 4 devices and final status 0; the second's final
    // status is 9, which the demo's dump names BT_ERROR_CANCELLED.
    EXPECT_NE(info.output.find("\"devices\": 4, \"finalStatus\": 0,"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"finalStatus\": 9, \"durationUs\": "), std::string::npos) << info.output;
    // The discoveries list ends with the second one; a null cancelledBy there would say nothing
    // cancelled it.
    EXPECT_EQ(info.output.find("\"cancelledBy\": null}]"), std::string::npos) << "the second was cancelled";
    // Replay counts the same 125 calls and both discoveries, with no divergence.
    const ChildOutcome replay = Tool(L"replay --json --dir " + Quoted(Lab("threads-lab")) + L" " + Quoted(path));
    EXPECT_EQ(replay.exitCode, 0u) << replay.output;
    EXPECT_NE(replay.output.find("\"calls\": 125, \"discoveries\": 2, \"diverged\": false"), std::string::npos)
        << replay.output;
}

// More threads recording at once than the build has buffers to build
// records in: each record is built whole in a buffer of its own, and none
// is lost or mixed with another thread's.
TEST(Capture, MoreThreadsThanBuildingBuffersLoseNoRecord)
{
    SKIP_IF_THREADS_UNRELIABLE();
    const std::wstring directory = CaptureDirectory("many-threads", traceHost);
    // 24 threads and 150 give 24 x 150 = 3600 calls of each of the two functions.
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" threads 24 150", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const trace::Trace read = Read(OnlyTraceIn(directory));
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    const std::map<std::string, int> expected = {{"BT_Init", 1}, {"BT_QueryRadio", 3600}, {"BT_ListDevices", 3600},
                                                 {"BT_ListDevicesAsync", 2}, {"BT_CancelListDevicesAsync", 1},
                                                 {"BT_Exit", 1}};
    EXPECT_EQ(CallsPerFunction(read), expected);
    // insert's second is false for a seq already seen, which would be one call recorded twice.
    std::set<uint64_t> seqs;
    for (const trace::Call& call : read.calls)
        EXPECT_TRUE(seqs.insert(call.seq).second) << "call " << call.seq << " recorded twice";
}

namespace {

// Runs TraceHost in `mode` with a counter it shares under a name of this
// process's, kills it once the counter reaches `target` (or after a
// minute), and answers the count it had then; -1 where it could not start.
LONG KillTraceHostAt(const std::wstring& directory, const wchar_t* mode, LONG target)
{
    // Named after this test process's id, so test processes running at once each get a mapping of
    // their own; TraceHost is handed the name on its command line.
    const std::wstring mapping = L"VornelTraceCounter-" + std::to_wstring(GetCurrentProcessId());
    // A page-file backed mapping of one LONG the host counts into; where it cannot be mapped,
    // counter stays null, the host is not started and -1 is answered.
    const HANDLE shared =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), mapping.c_str());
    // volatile makes each test of the loop read the count anew, as the host changes it from
    // another process.
    auto* counter = static_cast<volatile LONG*>(MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG)));
    LONG reached = -1;
    // An empty PROCESS_INFORMATION has a null hProcess, which skips the wait and kill below.
    const PROCESS_INFORMATION process =
        counter ? Start(Quoted(directory + L"\\TraceHost.exe") + L" " + mode + L" " + mapping, directory)
                : PROCESS_INFORMATION{};
    if (process.hProcess) {
        // Polls every 100 ms at most 600 times, about a minute, then kills the host wherever it
        // stands.
        for (int waited = 0; *counter < target && waited < 600; ++waited)
            Sleep(100);
        // The killed host exits with code 9; the wait makes sure it has stopped, so the count read
        // next can no longer move.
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

// ---- The version 2 file: kept whole, bounded, and showing hung calls ----

std::vector<std::string> LinesWith(const std::string& text, const std::string& fragment)
{
    // Answers every line of the text that holds the fragment, in order and without its newline.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(fragment) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// What a killed host's trace must hold, given the count the host had reached.
struct KilledCase {
    // Names the test instance after its case.
    std::string name;
    // TraceHost's mode for this case.
    std::wstring mode;
    // The count at which the host is killed.
    LONG target;
    // Checks what the trace holds, given the count reached and the trace's path for running the
    // tool on it.
    std::function<void(const trace::Trace&, LONG reached, const std::wstring& path)> check;
};

class KilledHost : public testing::TestWithParam<KilledCase> {};

// Killed at any point, the trace reads to its last block with nothing cut:
// a block's length goes in last, and the segment's unwritten rest, which
// the file holds already, reads as nothing.
TEST_P(KilledHost, LeavesATraceThatReadsWholeToItsLastBlock)
{
    // Each case has its own directory, so their traces stay apart.
    const std::wstring directory = CaptureDirectory("killed-" + GetParam().name, traceHost);
    const LONG reached = KillTraceHostAt(directory, GetParam().mode.c_str(), GetParam().target);
    // reached is -1 where the host never started, and below target where the minute ran out first.
    ASSERT_GE(reached, GetParam().target) << "the host never got there";
    const std::wstring path = OnlyTraceIn(directory);
    const std::string bytes = ReadWhole(path);
    // A killed host leaves its file at a whole number of segments; a host that ends normally cuts
    // it to its content (see the exit-mid-call case).
    EXPECT_EQ(bytes.size() % trace::captureGeometry.segmentSize, 0u) << "a killed host's segment is whole";
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    // No end block: the host was killed before it could write one.
    EXPECT_FALSE(read.ended);
    GetParam().check(read, reached, path);
}

// Each case names the mode TraceHost runs in, the count it is killed at and what its trace must
// then hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, KilledHost,
    testing::Values(
        KilledCase{"Calling", L"endless", 2000,
                   [](const trace::Trace& read, LONG reached, const std::wstring&) {
                       // The host counts a query after it has returned, and each returned one is
                       // recorded already; one more may be recorded and not yet counted, so 2000
                       // reached allows 2000 or 2001 recorded.
                       const int recorded = CallsPerFunction(read)["BT_QueryRadio"];
                       EXPECT_GE(recorded, reached);
                       EXPECT_LE(recorded, reached + 1);
                   }},
        // The backend's thread is held in the second device call: the
        // first returned and is in the trace, the second never did.
        KilledCase{"MidDiscovery", L"discovering", 3,
                   [](const trace::Trace& read, LONG, const std::wstring&) {
                       // Exactly one discovery started, with some queries before it.
                       EXPECT_EQ(CallsPerFunction(read)["BT_ListDevicesAsync"], 1);
                       EXPECT_GT(CallsPerFunction(read)["BT_QueryRadio"], 0);
                       // Only the first device callback is in the trace; the held second never
                       // returned.
                       ASSERT_EQ(read.callbacks.size(), 1u);
                       EXPECT_TRUE(read.callbacks[0].hasDevice);
                       // The trace lists no call as still in progress.
                       EXPECT_TRUE(read.inProgress.empty());
                   }},
        KilledCase{"InAHungCall", L"hung", 1,
                   [](const trace::Trace& read, LONG, const std::wstring& path) {
                       // The host is held inside BT_OPP_SendFile, so that is the one call listed
                       // in progress.
                       ASSERT_EQ(read.inProgress.size(), 1u);
                       const trace::Call& hung = read.inProgress[0];
                       EXPECT_EQ(hung.function, SLOT_BT_OPP_SendFile);
                       // Three fields: the device address, then the path and the count, each
                       // tagged Passed; info prints them as 00:1A:7D:00:00:01, &path and
                       // &bytesSent.
                       ASSERT_EQ(hung.fields.size(), 3u);
                       EXPECT_EQ(hung.fields[0].value, 0x001A7D000001ll);
                       EXPECT_EQ(hung.fields[1].tag, trace::Tag::Passed);
                       EXPECT_EQ(hung.fields[2].tag, trace::Tag::Passed);
                       ASSERT_FALSE(read.calls.empty());
                       // The hung call began after the last call that returned: a higher seq and a
                       // start no earlier.
                       EXPECT_GT(hung.seq, read.calls.back().seq);
                       EXPECT_GE(hung.start, read.calls.back().start);
                       // info, dump and dump --json each show the hung call under its thread and
                       // seq; info gives its arguments in full and its start as an offset.
                       const ChildOutcome info = Tool(L"info " + Quoted(path));
                       EXPECT_NE(info.output.find("In progress when the host ended\n  thread " +
                                                  std::to_string(hung.thread) + ": call " +
                                                  std::to_string(hung.seq) +
                                                  " BT_OPP_SendFile(00:1A:7D:00:00:01, &path, &bytesSent), started at +"),
                                 std::string::npos)
                           << info.output;
                       const ChildOutcome dump = Tool(L"dump " + Quoted(path));
                       EXPECT_NE(dump.output.find("In progress when the host ended\n  thread " +
                                                  std::to_string(hung.thread) + ": call " +
                                                  std::to_string(hung.seq) + " BT_OPP_SendFile("),
                                 std::string::npos)
                           << dump.output;
                       const ChildOutcome json = Tool(L"dump --json " + Quoted(path));
                       EXPECT_NE(json.output.find("{\"record\": \"inProgress\", \"calls\": [{\"seq\": " +
                                                  std::to_string(hung.seq)),
                                 std::string::npos)
                           << json.output;
                   }}),
    [](const testing::TestParamInfo<KilledCase>& info) { return info.param.name; });

// At process end every other thread is gone, whatever it held; the trace
// ends whole, cut to its content, and shows the call that thread was in.
TEST(Capture, AHostThatExitsWhileAThreadIsMidCallEndsWithItsTraceWhole)
{
    // In exitmidcall, a thread of the host is inside BT_OPP_SendFile when the host exits.
    const std::wstring directory = CaptureDirectory("exit-mid-call", traceHost);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" exitmidcall", directory);
    // The host must not hang at exit waiting for that thread.
    ASSERT_FALSE(host.timedOut);
    EXPECT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_TRUE(read.ended);
    // Unlike a killed host's file, this one is cut to its content, so its size is not a multiple
    // of the segment.
    EXPECT_NE(ReadWhole(path).size() % trace::captureGeometry.segmentSize, 0u) << "cut to its content";
    ASSERT_EQ(read.inProgress.size(), 1u);
    EXPECT_EQ(read.inProgress[0].function, SLOT_BT_OPP_SendFile);
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    EXPECT_NE(info.output.find("In progress when the host ended"), std::string::npos) << info.output;
}

// A second load in one process, and a reload, each get a trace of their
// own: no trace is created over another.
TEST(Capture, ALibraryLoadedTwiceInOneProcessKeepsEachSession)
{
    const std::wstring directory = CaptureDirectory("twice", traceHost);
    // A copy of the capture build under another name, loaded by TraceHost's twice mode beside the
    // Vornel.dll it links.
    ASSERT_TRUE(CopyFileW(captureDll.c_str(), (directory + L"\\VornelAgain.dll").c_str(), FALSE));
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" twice", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    // Each trace's name past the host's stem, mapped to its count of calls.
    std::map<std::wstring, size_t> calls;  // by the name's end
    for (const std::wstring& path : TracesIn(directory)) {
        const trace::Trace read = Read(path);
        EXPECT_TRUE(read.problem.empty() && read.ended) << Utf8(path) << ": " << read.problem;
        const std::wstring stem = L"TraceHost.exe-Vornel-" + std::to_wstring(read.session.pid);
        // With pid 4120, ...\TraceHost.exe-Vornel-4120-2.vtrace gives the key "-2.vtrace": the
        // directory, its backslash and the stem are cut off.
        calls[path.substr(directory.size() + 1 + stem.size())] = read.calls.size();
    }
    // The library linked in; the copy's first load; its second.
    const std::map<std::wstring, size_t> expected = {{L".vtrace", 0}, {L"-2.vtrace", 7}, {L"-3.vtrace", 5}};
    EXPECT_EQ(calls, expected);
}

// Every name the trace could take is taken (by a folder): the host works as
// ever, and the log says once why there is no trace.
TEST(Capture, AHostThatCannotCreateItsTraceSaysSoOnceInTheLog)
{
    const std::wstring directory = CaptureDirectory("cannot-create", traceHost);
    // Started suspended, so its process id, and from it every name its trace could take, is known
    // before any of the host's code runs.
    PROCESS_INFORMATION process =
        Start(Quoted(directory + L"\\TraceHost.exe") + L" calls 3", directory, CREATE_SUSPENDED);
    ASSERT_TRUE(process.hProcess);
    const std::wstring stem = directory + L"\\TraceHost.exe-Vornel-" + std::to_wstring(process.dwProcessId);
    // Sixteen names, the plain one and -2 to -16, are each made a directory, so no trace file can
    // be created under any of them.
    for (int taken = 1; taken <= 16; ++taken)
        EXPECT_TRUE(CreateDirectoryW(
            (stem + (taken == 1 ? L"" : L"-" + std::to_wstring(taken)) + L".vtrace").c_str(), nullptr));
    // Only now does the host run, and it finds every name taken.
    ResumeThread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Every path TracesIn finds must be one of the directories made above, not a trace.
    for (const std::wstring& path : TracesIn(directory))
        EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) << Utf8(path);
    const std::string log = ReadWhole(directory + L"\\TraceHost.exe-Vornel.log");
    // The warning must come once, not once per call: exactly one line.
    const std::vector<std::string> lines = LinesWith(log, "Cannot create trace");
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_NE(lines[0].find("-WARN "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Cannot create trace " + Utf8(stem)), std::string::npos) << lines[0];
    // The error code follows, printed with leading zeros.
    EXPECT_NE(lines[0].find(", Error = 0000"), std::string::npos) << lines[0];
}

// Past the cap, the session's start and its most recent stretch stay, and
// the trace says what was dropped between them.
TEST(Capture, ATracePastItsCapKeepsTheStartAndTheEndOfTheSession)
{
    const std::wstring directory = CaptureDirectory("cap", traceHost);
    const int queries = 1000000;  // about 92 MB of records
    const ChildOutcome host =
        RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" calls " + std::to_wstring(queries), directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    // The file ends exactly at the cap.
    EXPECT_EQ(ReadWhole(path).size(), trace::captureGeometry.Cap());
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty()) << read.problem;
    EXPECT_TRUE(read.ended);
    // hasGap says records were dropped between the kept start and the kept end.
    ASSERT_TRUE(read.hasGap);
    ASSERT_GT(read.calls.size(), 2u);
    // BT_Init is kept at the start and BT_Exit at the end.
    EXPECT_EQ(read.calls.front().function, SLOT_BT_Init);
    EXPECT_EQ(read.calls.back().function, SLOT_BT_Exit);
    // 1,000,000 queries plus Init and Exit make 1,000,002 calls, each either kept or counted in
    // the gap.
    EXPECT_EQ(read.calls.size() + read.gap.calls, size_t(queries) + 2);
    // The dropped calls' seqs run without a break: with 100 the last before the gap and 151 the
    // first after it, 151 - 100 - 1 = 50 calls were dropped.
    EXPECT_EQ(read.gap.firstSeqAfter - read.gap.lastSeqBefore - 1, read.gap.calls);
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    // info reports the drop with its count, two spaces after "Dropped"; only the first 2000
    // characters are shown on failure.
    EXPECT_NE(info.output.find("Dropped  " + std::to_string(read.gap.calls) + " calls and 0 callbacks"),
              std::string::npos)
        << info.output.substr(0, 2000);
}

// Each backend the probe tried is in the trace, as the log has it.
TEST(Capture, TheTraceHoldsEveryProbeAttempt)
{
    // QUENDA.DLL is left out, MIRTEL.DLL is a backend whose BT_Init refuses, and Sorvik.DLL and
    // VornelSim.dll are both the simulated backend.
    const std::wstring directory =
        LayOut("probe-attempts", {{L"TraceHost.exe", traceHost}, {L"Vornel.dll", captureDll},
                                  {L"MIRTEL.DLL", Bin() + L"\\DefectiveRefusesInit.dll"},
                                  {L"Sorvik.DLL", simulated}, {L"VornelSim.dll", simulated}});
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" calls 1", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    // Three attempts, in the order tried: not loaded, refused, kept.
    ASSERT_EQ(read.probeAttempts.size(), 3u);
    const trace::ProbeAttempt& missing = read.probeAttempts[0];
    EXPECT_EQ(missing.backend, "QUENDA.DLL");
    EXPECT_EQ(missing.outcome, trace::ProbeOutcome::NotLoaded);
    // ERROR_MOD_NOT_FOUND, which info prints below in hex as 0000007E.
    EXPECT_EQ(missing.loadError, uint32_t(ERROR_MOD_NOT_FOUND));
    const trace::ProbeAttempt& refusing = read.probeAttempts[1];
    EXPECT_EQ(refusing.backend, "MIRTEL.DLL");
    EXPECT_EQ(refusing.outcome, trace::ProbeOutcome::Refused);
    EXPECT_NE(refusing.initResult, 0);
    EXPECT_EQ(refusing.path, Utf8(directory) + "\\MIRTEL.DLL");
    const trace::ProbeAttempt& kept = read.probeAttempts[2];
    EXPECT_EQ(kept.outcome, trace::ProbeOutcome::Kept);
    EXPECT_EQ(kept.path, Utf8(directory) + "\\Sorvik.DLL");
    for (const trace::ProbeAttempt& attempt : read.probeAttempts)
        EXPECT_EQ(attempt.seq, read.calls.at(0).seq);
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    EXPECT_NE(info.output.find("Probe    QUENDA.DLL: not loaded, error 0000007E (call 1)\n"
                               "Probe    MIRTEL.DLL: loaded from " + Utf8(directory) +
                               "\\MIRTEL.DLL, refused: BT_Init answered " + std::to_string(refusing.initResult) +
                               " (call 1)\nProbe    Sorvik.DLL: loaded from " + Utf8(directory) +
                               "\\Sorvik.DLL, kept (call 1)\n"),
              std::string::npos)
        << info.output;
}

// A host whose path leaves no room for the trace's usual name gets the
// shorter one in its folder; the library works the same.
class LongHostPath : public testing::TestWithParam<size_t> {};

TEST_P(LongHostPath, StillGetsATraceInItsFolder)
{
    // The length of the host's full path, the case's parameter.
    const size_t hostLength = GetParam();
    const std::wstring base = Widen(FreshDirectory("trace-long-" + std::to_string(hostLength)));
    const std::wstring hostName = L"\\TraceHost.exe";
    // The base must leave room for at least one padding character between it and the host's name.
    ASSERT_LT(base.size() + 1 + hostName.size(), hostLength);
    // Padding of 'd's makes the host's path exactly hostLength long: with a base of 60 and
    // hostLength 242, 242 - 14 - 60 - 1 = 167 characters.
    const std::wstring directory = base + L"\\" + std::wstring(hostLength - hostName.size() - base.size() - 1, L'd');
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
    for (const auto& [target, source] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"TraceHost.exe", traceHost}, {L"Vornel.dll", captureDll}, {L"QUENDA.DLL", simulated}})
        ASSERT_TRUE(CopyFileW(source.c_str(), (directory + L"\\" + target).c_str(), FALSE));
    const std::wstring host = directory + hostName;
    ASSERT_EQ(host.size(), hostLength);
    const ChildOutcome run = RunProgram(Quoted(host) + L" calls 1", directory);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty() && read.ended) << read.problem;
    // calls 1 gives Init, the one query and Exit.
    EXPECT_EQ(read.calls.size(), 3u);
    // beside is hostLength + 8 + the pid's digits + 7 long; for 242 and a three-digit pid that is
    // 260, which MAX_PATH still allows, while a four-digit pid gives 261 and the short name in the
    // folder. For 250, even a one-digit pid gives 266.
    const std::wstring beside = host + L"-Vornel-" + std::to_wstring(read.session.pid) + L".vtrace";
    const std::wstring inFolder = directory + L"\\Vornel-" + std::to_wstring(read.session.pid) + L".vtrace";
    EXPECT_EQ(path, beside.size() <= MAX_PATH ? beside : inFolder);
}

// 242 to 244 characters left hosts without a trace; 250 needs the short name
// whatever the process id.
INSTANTIATE_TEST_SUITE_P(Lengths, LongHostPath, testing::Values(size_t(242), size_t(244), size_t(246), size_t(250)));

TEST(Capture, AKilledHostLeavesEveryCallThatReturned)
{
    const std::wstring directory = CaptureDirectory("killed", traceHost);
    // The host counts each returned BT_QueryRadio into the shared counter and is killed at 2000.
    const LONG before = KillTraceHostAt(directory, L"endless", 2000);
    ASSERT_GE(before, 2000) << "the host made too few calls to judge";

    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_FALSE(read.ended);
    // The kill can land while a record is being written; the reader may then report that cut, and
    // nothing else.
    EXPECT_TRUE(read.problem.empty() || read.problem.find("(a write cut short)") != std::string::npos) << read.problem;
    // Every call that returned was recorded before it did; one more may have
    // been recorded and not yet counted.
    const int recorded = CallsPerFunction(read)["BT_QueryRadio"];
    EXPECT_GE(recorded, before);
    EXPECT_LE(recorded, before + 1);
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    // info may answer 0 or 3 for such a trace, and must name its missing end block either way.
    EXPECT_TRUE(info.exitCode == 0 || info.exitCode == 3) << info.output;
    EXPECT_NE(info.output.find("no end block"), std::string::npos) << info.output;
}

// A host killed in the middle of a discovery: the trace stops, not the
// discovery, so its replay holds the calls to what they answered and has
// no final call to hold the discovery to.
TEST(Capture, AKilledHostsDiscoveryIsReplayedAsFarAsItWasRecorded)
{
    const std::wstring directory = CaptureDirectory("killed-discovering", traceHost);
    // The host holds its discovery at a count of 3 and counts no further, so exactly 3 is
    // expected.
    ASSERT_EQ(KillTraceHostAt(directory, L"discovering", 3), 3) << "the host never held its discovery";

    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_FALSE(read.ended);
    ASSERT_EQ(CallsPerFunction(read)["BT_ListDevicesAsync"], 1);
    // Replay with recorded timing over a discovery that has no final call in the trace must still
    // find no divergence.
    const ChildOutcome replay =
        Tool(L"replay --timing recorded --dir " + Quoted(Lab("killed-discovering-lab")) + L" " + Quoted(path));
    EXPECT_EQ(replay.exitCode, 0u) << replay.output;
    EXPECT_NE(replay.output.find("No divergence"), std::string::npos) << replay.output;
}

TEST(Capture, TwoProcessesOfOneHostWriteTwoTraces)
{
    const std::wstring directory = CaptureDirectory("two", traceHost);
    // Both hosts start before either is waited on, so they run at the same time in one directory.
    PROCESS_INFORMATION processes[2];
    for (PROCESS_INFORMATION& process : processes)
        process = Start(Quoted(directory + L"\\TraceHost.exe") + L" calls 200", directory);
    for (PROCESS_INFORMATION& process : processes) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u);
        // Each trace is found by its own process's id.
        const trace::Trace read =
            Read(directory + L"\\TraceHost.exe-Vornel-" + std::to_wstring(process.dwProcessId) + L".vtrace");
        EXPECT_TRUE(read.problem.empty() && read.ended) << read.problem;
        EXPECT_EQ(read.session.pid, process.dwProcessId);
        // calls 200 gives 200 calls plus Init and Exit.
        EXPECT_EQ(read.calls.size(), 202u);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Two traces, one per process, and no more.
    EXPECT_EQ(TracesIn(directory).size(), 2u);
}

TEST(Capture, APinAndAPayloadNeverReachTheTrace)
{
    const std::wstring directory = CaptureDirectory("privacy", traceHost);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" privacy", directory);
    ASSERT_EQ(host.exitCode, 0u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    const std::string bytes = ReadWhole(path);
    // The PIN and the payload TraceHost's privacy mode uses must appear nowhere in the file's
    // bytes.
    EXPECT_EQ(bytes.find("7391"), std::string::npos);
    EXPECT_EQ(bytes.find("SECRET-PAYLOAD"), std::string::npos);
    // What stands in for them is there.
    const trace::Trace read = Read(path);
    bool pinLength = false, payloadLength = false;
    for (const trace::Call& call : read.calls)
        for (const trace::Field& field : call.fields) {
            // The PIN stands as a Secret field holding its length, 4 for "7391"; the payload as a
            // Payload field holding its length, 14 for "SECRET-PAYLOAD".
            pinLength = pinLength || (field.tag == trace::Tag::Secret && field.value == 4);
            payloadLength = payloadLength || (field.tag == trace::Tag::Payload && field.value == 14);
        }
    EXPECT_TRUE(pinLength && payloadLength);
}

// ---- The capture build changes nothing for the host but the time ----

// A host that runs under the capture build as it runs under the release
// build, its trace whole; where the mode is the host's own risk, a row runs
// it under the release build too, and where the checked build shares the
// capture build's code, under that one.
enum class Build { Release, Capture, Checked };

struct FidelityCase {
    std::string name;
    std::wstring mode;     // TraceHost's
    std::wstring backend;  // in the build's bin
    Build build;           // only the capture build writes a trace
    size_t calls;          // in the trace
    std::wstring verb;     // VornelTrace's, whose text matches `pattern`
    std::string pattern;
    int matches = 1;       // that many times
};

class CaptureFidelity : public testing::TestWithParam<FidelityCase> {};

TEST_P(CaptureFidelity, TheHostRunsAsUnderTheReleaseBuild)
{
    const FidelityCase& row = GetParam();
#if !defined(__i386__)
    if (row.mode == L"stdcall")
        GTEST_SKIP() << "__stdcall is x86's alone";
#endif
    const std::wstring backend = Bin() + L"\\" + row.backend;
    // The row's build picks the library laid out as Vornel.dll: the capture build, the checked
    // build from the bin's checked folder, or the release build.
    const std::wstring library = row.build == Build::Capture   ? captureDll
                                 : row.build == Build::Checked ? Bin() + L"\\checked\\Vornel.dll"
                                                               : releaseDll;
    const std::wstring directory =
        LayOut("fidelity-" + row.name, {{L"TraceHost.exe", traceHost}, {L"Vornel.dll", library},
                                        {L"QUENDA.DLL", backend}, {L"VornelSim.dll", simulated}});
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" " + row.mode, directory);
    EXPECT_EQ(host.exitCode, 0u) << host.output;
    // Only the capture build writes a trace; rows for the other builds are judged by the host's
    // exit code alone.
    if (row.build != Build::Capture)
        return;
    const std::wstring path = OnlyTraceIn(directory);
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty() && read.ended) << read.problem;
    EXPECT_EQ(read.calls.size(), row.calls);
    // Rows with no verb check the count of calls and no more.
    if (!row.verb.empty()) {
        const ChildOutcome tool = Tool(row.verb + L" " + Quoted(path));
        const std::regex pattern(row.pattern);
        // Counts every match of the row's pattern in the tool's output, not just whether there is
        // one.
        EXPECT_EQ(std::distance(std::sregex_iterator(tool.output.begin(), tool.output.end(), pattern),
                                std::sregex_iterator()),
                  row.matches)
            << tool.output;
    }
}

// The call counts follow from the modes: refused 70 gives 1 + 1 + 70 + 1 = 73; unended 70 gives 70
// discoveries plus Init and Exit, 72, with 70 - 64 = 6 unrecorded; last-error 20000 gives 20002.
// Rows named Release or Checked run the same mode for the exit code alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureFidelity,
    testing::Values(
        // Init, the discovery, 70 refused, Exit; its callbacks all its own.
        // The final call's record is written once the host's callback has
        // returned; the host's last BT_Exit waits for it.
        FidelityCase{"RefusedDiscoveries", L"refused 70", L"VornelSim.dll", Build::Capture, 73, L"info",
                     R"(discovery 2 \(thread \d+\): 4 device\(s\), final 0 BT_OK)"},
        // 64 discoveries watched; the other 6 pass the host's callback through.
        FidelityCase{"FullRing", L"unended 70", L"DefectiveEndlessDiscoveries.dll", Build::Capture, 72, L"dump",
                     R"(BT_ListDevicesAsync\(\(given\), \(given\)\)[^\n]*\n\s+its callbacks went to the host's )"
                     R"(callback unrecorded)", 6},
        // A backend that hands the callback a context of its own: the one
        // discovery running is the one the calls are for.
        FidelityCase{"OtherContextRelease", L"other-context", L"DefectiveOtherContext.dll", Build::Release, 0, L"",
                     ""},
        FidelityCase{"OtherContext", L"other-context", L"DefectiveOtherContext.dll", Build::Capture, 3, L"info",
                     R"(discovery 2 \(thread \d+\): 4 device\(s\), final 0 BT_OK)"},
        FidelityCase{"RefusedDiscoveriesChecked", L"refused 70", L"VornelSim.dll", Build::Checked, 0, L"", ""},
        FidelityCase{"WrongLengthRefused", L"wrong-length", L"VornelSim.dll", Build::Capture, 3, L"dump",
                     R"(BT_SPP_SendData\(4242, \(not read\), 100000000, &sent: \(not filled\)\))"},
        FidelityCase{"NegativeCapacity", L"negative-capacity", L"DefectiveNegativeCapacityOk.dll", Build::Capture, 4, L"dump",
                     R"(BT_ListDevices\(&devices, -1, &count: 4\))"},
        // 20,000 records cross several of the trace's segments, each a new
        // file mapping.
        FidelityCase{"LastErrorRelease", L"last-error 20000", L"VornelSim.dll", Build::Release, 0, L"", ""},
        FidelityCase{"LastError", L"last-error 20000", L"VornelSim.dll", Build::Capture, 20002, L"", ""},
        FidelityCase{"StaleInputsBeforeInitRelease", L"stale-before-init", L"VornelSim.dll", Build::Release, 0, L"", ""},
        FidelityCase{"StaleInputsBeforeInit", L"stale-before-init", L"VornelSim.dll", Build::Capture, 5, L"dump",
                     R"(BT_(Pair|DUN_Dialup|OPP_SendFile)\(00:1A:7D:00:00:01, \(not read\))", 3},
        FidelityCase{"SmallStackRelease", L"small-stack", L"VornelSim.dll", Build::Release, 0, L"", ""},
        FidelityCase{"SmallStack", L"small-stack", L"VornelSim.dll", Build::Capture, 5, L"", ""},
        FidelityCase{"StdcallCallback", L"stdcall", L"VornelSim.dll", Build::Capture, 3, L"info",
                     "the host's discovery callback removed its arguments from the stack: it is __stdcall"}),
    [](const testing::TestParamInfo<FidelityCase>& info) { return info.param.name; });

// ---- Private by construction ----

// TraceHost's `pointers` run: its trace, and the pointers it printed.
struct PointersRun {
    // The trace as read.
    trace::Trace read;
    // The file's raw bytes, searched for the host's pointers.
    std::string bytes;
    // The four pointers the host printed, in its order: callback, context, payload, stack address.
    std::vector<uint64_t> pointers;
};

PointersRun RunPointers(const std::string& name)
{
    const std::wstring directory = CaptureDirectory(name, traceHost);
    const ChildOutcome host = RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" pointers", directory);
    EXPECT_EQ(host.exitCode, 0u) << host.output;
    PointersRun run;
    std::smatch match;
    // The host prints its four pointers as hex words after "pointers", each parsed base 16; with
    // no such line, pointers stays empty and the check below fails.
    if (std::regex_search(host.output, match, std::regex(R"(pointers (\w+) (\w+) (\w+) (\w+))")))
        for (size_t i = 1; i < match.size(); ++i)
            run.pointers.push_back(std::stoull(match[i].str(), nullptr, 16));
    EXPECT_EQ(run.pointers.size(), 4u) << host.output;
    const std::wstring path = OnlyTraceIn(directory);
    run.bytes = ReadWhole(path);
    run.read = Read(path);
    EXPECT_TRUE(run.read.problem.empty()) << run.read.problem;
    return run;
}

// Every payload field's digest, in the order of the calls and of their fields.
std::vector<uint64_t> PayloadDigests(const trace::Trace& read)
{
    std::vector<uint64_t> digests;
    for (const trace::Call& call : read.calls)
        for (const trace::Field& field : call.fields)
            if (field.tag == trace::Tag::Payload)
                digests.push_back(field.digest);
    return digests;
}

TEST(CapturePrivacy, TheTraceHoldsNoPointerOfTheHost)
{
    const PointersRun run = RunPointers("pointers");
    // Names for the four pointers, in the order the host prints them.
    const char* names[] = {"the callback", "the context", "the payload", "a stack address"};
    for (size_t i = 0; i < run.pointers.size(); ++i) {
        // A zero pointer's bytes are all zero, which any trace may hold, so the search below would
        // tell nothing.
        ASSERT_NE(run.pointers[i], 0u);
        // The first sizeof(void*) bytes of the 64-bit value as this process stores it: the bytes a
        // trace would hold had the pointer been written.
        const std::string pattern(reinterpret_cast<const char*>(&run.pointers[i]), sizeof(void*));
        EXPECT_EQ(run.bytes.find(pattern), std::string::npos) << names[i];
    }
    int given = 0;
    for (const trace::Call& call : run.read.calls)
        if (trace::functionNames[call.function] == std::string("BT_ListDevicesAsync"))
            for (const trace::Field& field : call.fields)
                given += field.tag == trace::Tag::Given;
    // The two pointer arguments of BT_ListDevicesAsync are marked Given, not written.
    EXPECT_EQ(given, 2) << "the callback and context, as given";
}

TEST(CapturePrivacy, DigestsOfOnePayloadCompareWithinARunAndDifferAcrossRuns)
{
    // Two separate host runs, each in a directory of its own.
    const std::vector<uint64_t> first = PayloadDigests(RunPointers("digests-1").read);
    const std::vector<uint64_t> second = PayloadDigests(RunPointers("digests-2").read);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // A zero digest would say none was made.
    EXPECT_NE(first[0], 0u) << "no digest made";
    // Within one run the two digests of the payload are equal; across the two runs they differ.
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(second[0], second[1]);
    EXPECT_NE(first[0], second[0]);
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
    // The directory's backend is the case's own, so the breach can come from the backend or from
    // the host's mode.
    const std::wstring directory = CaptureDirectory("contract-" + GetParam().name, traceHost,
                                                    Bin() + L"\\" + GetParam().backend);
    // The host's exit is not judged; a breach can make it fail.
    RunProgram(Quoted(directory + L"\\TraceHost.exe") + L" " + GetParam().mode, directory);
    const ChildOutcome info = Tool(L"info " + Quoted(OnlyTraceIn(directory)));
    // info exits 1 where it finds a breach.
    EXPECT_EQ(info.exitCode, 1u) << info.output;
    EXPECT_NE(info.output.find(GetParam().breach), std::string::npos) << info.output;
}

// The misuse mode holds three breaches at once: a call before Init (call 1), a call after Exit
// (call 4) and an Init left without its Exit; each of its rows looks for one.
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
    // 0xFFFF001A7D000001 has bits set above those of the address 00:1A:7D:00:00:01, so dump prints
    // it whole and says it is not an address.
    EXPECT_NE(dump.output.find("BT_UnPair(0xFFFF001A7D000001 (not an address))"), std::string::npos) << dump.output;
    // BT_Exit's result of 1 reads as a count of users left, not as a status.
    EXPECT_NE(dump.output.find("= 1 user left"), std::string::npos) << dump.output;
    // No status name may be printed for that 1.
    EXPECT_EQ(dump.output.find("BT_ERROR_NO_BACKEND"), std::string::npos) << dump.output;
    const ChildOutcome json = Tool(L"dump --json " + Quoted(path));
    // In JSON the raw result and the users it stands for appear side by side.
    EXPECT_NE(json.output.find("\"function\": \"BT_Exit\", \"result\": 1, \"usersLeft\": 1,"), std::string::npos)
        << json.output;
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    // info tallies BT_Exit's answers: one BT_Exit answered 1 user left.
    EXPECT_NE(info.output.find("1 user left x1"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("BT_ERROR_NO_BACKEND"), std::string::npos) << info.output;
}

// ---- Every edition's traces, read on this one ----

class EditionTrace : public testing::TestWithParam<std::pair<std::string, trace::Edition>> {};

// The demo's trace as each edition's capture build wrote it.
TEST_P(EditionTrace, ReadsTheSameOnEveryEdition)
{
    // Each edition's stored demo trace is demo-<edition>.vtrace under TRACE_DATA.
    const std::wstring path = Widen(TRACE_DATA "\\demo-" + GetParam().first + ".vtrace");
    const trace::Trace read = Read(path);
    EXPECT_TRUE(read.problem.empty() && read.ended) << read.problem;
    EXPECT_EQ(read.session.edition, GetParam().second);
    // x86 wrote 4-byte pointers; x64 and arm64 wrote 8.
    EXPECT_EQ(read.session.pointerSize, GetParam().first == "x86" ? 4 : 8);
    // The same counts as the demo traced live: 20 calls and 6 callbacks.
    EXPECT_EQ(read.calls.size(), 20u);
    EXPECT_EQ(read.callbacks.size(), 6u);
    const ChildOutcome dump = Tool(L"dump " + Quoted(path));
    EXPECT_EQ(dump.exitCode, 0u) << dump.output;
    EXPECT_EQ(CallLines(dump.output).size(), 20u) << dump.output;
    const ChildOutcome info = Tool(L"info " + Quoted(path));
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find(GetParam().first + " edition"), std::string::npos) << info.output;
}

// Each instance is named after its edition.
INSTANTIATE_TEST_SUITE_P(Editions, EditionTrace,
                         testing::Values(std::make_pair("x86", trace::Edition::X86),
                                         std::make_pair("x64", trace::Edition::X64),
                                         std::make_pair("arm64", trace::Edition::Arm64)),
                         [](const testing::TestParamInfo<EditionTrace::ParamType>& info) { return info.param.first; });

// The demo's trace in version 2, as the x86 capture build wrote it: the
// reader of every later build must still read it.
TEST(Version2Trace, TheDemosTraceReadsWhole)
{
    const trace::Trace read = Read(Widen(TRACE_DATA "\\demo-x86-version2.vtrace"));
    EXPECT_TRUE(read.problem.empty() && read.ended) << read.problem;
    // The stored file is version 2, and it must read with no in-progress calls, no gap, and its
    // probe attempts in the order tried.
    EXPECT_EQ(read.version, 2u);
    EXPECT_EQ(read.calls.size(), 20u);
    EXPECT_EQ(read.callbacks.size(), 6u);
    EXPECT_TRUE(read.inProgress.empty());
    EXPECT_FALSE(read.hasGap);
    // Backend name and outcome, in the recorded order.
    std::vector<std::pair<std::string, trace::ProbeOutcome>> attempts;
    for (const trace::ProbeAttempt& attempt : read.probeAttempts)
        attempts.emplace_back(attempt.backend, attempt.outcome);
    const std::vector<std::pair<std::string, trace::ProbeOutcome>> expected = {
        {"QUENDA.DLL", trace::ProbeOutcome::NotLoaded},
        {"MIRTEL.DLL", trace::ProbeOutcome::NotLoaded},
        {"Sorvik.DLL", trace::ProbeOutcome::Kept}};
    EXPECT_EQ(attempts, expected);
}

// ---- What VornelTrace takes ----

struct CommandCase {
    // The tool's command line.
    std::wstring arguments;
    // 2 for a command line the tool refuses, 0 for help and version.
    DWORD exitCode;
    std::string fragment;  // of what it prints
};

class TraceCommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(TraceCommandLine, AnswersAsTheOtherToolsDo)
{
    // The tool is run with no trace made by this case; each row's file names are only text for the
    // command line.
    const ChildOutcome outcome = Tool(GetParam().arguments);
    EXPECT_EQ(outcome.exitCode, GetParam().exitCode) << outcome.output;
    EXPECT_NE(outcome.output.find(GetParam().fragment), std::string::npos) << outcome.output;
}

// In JSON mode an error comes as a JSON object; no-such.vtrace is a name no file is given, so
// opening it fails.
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
