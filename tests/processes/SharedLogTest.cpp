// Several processes of one host write one log at once: every line reaches it
// whole, exactly once, in its process's order, whatever the others write or
// empty meanwhile. Each writer is a LogWriter process in a directory that
// holds only it and Vornel.dll.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ProcessLines.h"
#include "TestFiles.h"

namespace {

constexpr DWORD writerTimeoutMs = 100000;
// Eight writers of 30,000 lines each, under Wine on a loaded two-core machine.
constexpr DWORD soakTimeoutMs = 900000;

struct Writers {
    explicit Writers(const std::string& name) : directory(Widen(FreshDirectory(name)))
    {
        for (const wchar_t* file : {L"LogWriter.exe", L"Vornel.dll"})
            EXPECT_TRUE(CopyFileW((ProgramDirectory() + L"\\" + file).c_str(), (directory + L"\\" + file).c_str(),
                                  FALSE));
    }
    ~Writers()
    {
        for (const PROCESS_INFORMATION& process : started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }

    void Start(const std::wstring& arguments)
    {
        std::wstring command = L"\"" + directory + L"\\LogWriter.exe\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                                   &startup, &process))
            << GetLastError();
        started.push_back(process);
    }

    // Waits for every writer; fails the test for one that did not end well.
    void Finish(DWORD timeoutMs = writerTimeoutMs)
    {
        for (const PROCESS_INFORMATION& process : started) {
            if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
                TerminateProcess(process.hProcess, 99);
                ADD_FAILURE() << "writer " << process.dwProcessId << " did not end in time";
            }
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            EXPECT_EQ(exitCode, 0u) << "writer " << process.dwProcessId;
        }
    }

    std::wstring LogPath() const { return directory + L"\\LogWriter.exe-Vornel.log"; }

    std::wstring directory;
    std::vector<PROCESS_INFORMATION> started;
};

// A log line's thread, source and message, or false when the line is not
// of the log's shape: "YYYY-MM-DD hh:mm:ss.mmm-LEVEL-<thread>-<source in 20>-<message>".
struct LineFields {
    DWORD thread;
    std::string source;
    std::string message;
};

bool ParseLine(const std::string& line, LineFields& fields)
{
    constexpr size_t threadStart = 23 + 1 + 5 + 1;
    if (line.size() < threadStart + 4 + 1 + 20 + 1 || line[23] != '-' || line[29] != '-')
        return false;
    const size_t threadEnd = line.find('-', threadStart);
    if (threadEnd == std::string::npos || line.size() < threadEnd + 22 || line[threadEnd + 21] != '-')
        return false;
    fields.thread = std::stoul(line.substr(threadStart, threadEnd - threadStart));
    fields.source = line.substr(threadEnd + 1, 20);
    fields.source.erase(0, fields.source.find_first_not_of(' '));
    fields.message = line.substr(threadEnd + 22);
    return true;
}

const std::string failedLoads[] = {
    "Load Dll QUENDA.DLL Failed, Error = 0000007E",
    "Load Dll MIRTEL.DLL Failed, Error = 0000007E",
    "Load Dll Sorvik.DLL Failed, Error = 0000007E",
};

}  // namespace

// Every line whole and once, each process's in its order, and the file as
// a whole in time order: no line is stamped earlier than the one above it.
TEST(SharedLog, KeepsEveryLineOfEveryProcessWholeOnceAndInOrder)
{
    constexpr int processes = 4;
    constexpr int linesEach = 5000;
    Writers writers("shared-log-lines");
    for (int i = 0; i < processes; ++i)
        writers.Start(L"lines " + std::to_wstring(linesEach));
    writers.Finish();
    if (HasFailure())
        return;

    const std::string content = ReadWhole(writers.LogPath());
    EXPECT_EQ(content.find('\0'), std::string::npos);
    // What each writer, known by its one thread, is to write next: its next
    // numbered line, or the rest of the probe its last line was followed by.
    struct Progress {
        DWORD process;
        int sequence = 0;
        int probeLinesDue = 0;
    };
    std::map<DWORD, Progress> writerOn;
    for (const PROCESS_INFORMATION& process : writers.started)
        writerOn[process.dwThreadId].process = process.dwProcessId;
    int lineIndex = 0;
    std::string previousStamp;
    int earlierThanTheLineAbove = 0;
    for (const std::string& line : SplitLines(content)) {
        const std::string where = "line " + std::to_string(++lineIndex) + ": " + line.substr(0, 100);
        LineFields fields;
        ASSERT_TRUE(ParseLine(line, fields)) << where;
        const std::string stamp = line.substr(0, 23);  // "YYYY-MM-DD hh:mm:ss.mmm" sorts as it reads
        if (stamp < previousStamp && earlierThanTheLineAbove++ == 0)
            ADD_FAILURE() << "stamped earlier than the line above (" << previousStamp << "): " << where;
        previousStamp = stamp;
        ASSERT_EQ(writerOn.count(fields.thread), 1u) << where;
        Progress& writer = writerOn[fields.thread];
        if (writer.probeLinesDue > 0) {
            ASSERT_EQ(fields.source, "DllThunk") << where;
            ASSERT_EQ(fields.message, failedLoads[3 - writer.probeLinesDue--]) << where;
            continue;
        }
        ASSERT_EQ(fields.source, writerSource) << where;
        ASSERT_EQ(fields.message, WriterMessage(writer.process, writer.sequence)) << where;
        if (writer.sequence++ % 50 == 49)
            writer.probeLinesDue = 3;
    }
    EXPECT_EQ(earlierThanTheLineAbove, 0) << "lines stamped earlier than the line above them";
    for (const auto& [thread, writer] : writerOn) {
        EXPECT_EQ(writer.sequence, linesEach) << "numbered lines of process " << writer.process;
        EXPECT_EQ(writer.probeLinesDue, 0) << "probe lines of process " << writer.process;
    }
}

// The soak: eight processes of a host that finds no backend, each probing
// ten thousand times, on a machine that runs the rest of the suite beside
// them. Every probe's three lines reach the log once each, in order, none
// lost to a lock that failed for a moment.
TEST(SharedLog, KeepsEveryProbeLineOfEightProcessesExactlyOnce)
{
    constexpr int processes = 8;
#if defined(__aarch64__)
    // ARM64's Wine runs under an emulator here, some six times slower than
    // the native editions: its soak is shorter, alike in all else.
    constexpr int probesEach = 2000;
#else
    constexpr int probesEach = 10000;
#endif
    Writers writers("shared-log-soak");
    for (int i = 0; i < processes; ++i)
        writers.Start(L"probes " + std::to_wstring(probesEach));
    writers.Finish(soakTimeoutMs);
    if (HasFailure())
        return;
    std::map<DWORD, int> linesOf;  // by thread, each writer's one
    for (const PROCESS_INFORMATION& process : writers.started)
        linesOf[process.dwThreadId] = 0;
    int lineIndex = 0;
    for (const std::string& line : SplitLines(ReadWhole(writers.LogPath()))) {
        const std::string where = "line " + std::to_string(++lineIndex) + ": " + line.substr(0, 100);
        LineFields fields;
        ASSERT_TRUE(ParseLine(line, fields)) << where;
        ASSERT_EQ(linesOf.count(fields.thread), 1u) << where;
        int& seen = linesOf[fields.thread];
        ASSERT_EQ(fields.message, failedLoads[seen++ % 3]) << where;
    }
    for (const auto& [thread, seen] : linesOf)
        EXPECT_EQ(seen, 3 * probesEach) << "lines of the writer on thread " << thread;
}

// Another process empties the log just after this one restarted it: this
// one goes on at the file's new end, with nothing in front of its lines.
TEST(SharedLog, AppendsAtTheEndAfterARestartWhileAnotherProcessEmptiesTheFile)
{
    Writers writers("shared-log-restart");
    const std::wstring unique = std::to_wstring(GetCurrentProcessId());
    const std::wstring readyName = L"vornel-restart-ready-" + unique, goName = L"vornel-restart-go-" + unique;
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, goName.c_str());
    writers.Start(L"restart " + readyName + L" " + goName);
    const bool restarted = WaitForSingleObject(ready, writerTimeoutMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(restarted) << "the writer did not restart its log";
    if (restarted) {
        EXPECT_EQ(SplitLines(ReadWhole(writers.LogPath())).size(), 5u);
        const HANDLE emptier = CreateFileW(writers.LogPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, TRUNCATE_EXISTING, 0, nullptr);
        EXPECT_NE(emptier, INVALID_HANDLE_VALUE);
        CloseHandle(emptier);
    }
    SetEvent(go);
    writers.Finish();
    CloseHandle(ready);
    CloseHandle(go);

    const std::string content = ReadWhole(writers.LogPath());
    EXPECT_EQ(content.find('\0'), std::string::npos);
    std::vector<std::string> messages;
    for (const std::string& line : SplitLines(content)) {
        LineFields fields;
        ASSERT_TRUE(ParseLine(line, fields)) << line;
        messages.push_back(fields.message);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"}));
}
