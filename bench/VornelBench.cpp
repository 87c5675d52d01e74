// The benchmark host: times the library's call path and its logging, each
// beside the cheapest way to do the same work, in one run. Runs from its own
// directory, which holds Vornel.dll; the trivial backend lies in backend\,
// out of the search path until the forwarding figures need it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "BackendNames.h"
#include "ChildProcess.h"
#include "FileLogger.h"
#include "LogMgr.h"
#include "Report.h"
#include "SharedAppend.h"
#include "vornel.h"

namespace {

constexpr int repetitions = 21;
constexpr double nanoseconds = 1e9;
constexpr double microseconds = 1e6;

std::string ProgramDirectory()
{
    char path[MAX_PATH];
    const std::string program(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    return program.substr(0, program.rfind('\\'));
}

using SendData = int(__cdecl*)(int, const void*, int, int*);

// The bench's own forwarder (Trampoline.S): one jump through its slot.
extern "C" SendData trampolineSlot;
extern "C" int __cdecl Trampoline(int, const void*, int, int*);

// The one call site that both the forwarded and the direct call go through.
__attribute__((noinline)) void CallRepeatedly(SendData target, int times)
{
    static const char byte = 0;
    int sent;
    for (int i = 0; i < times; ++i)
        target(i, &byte, 1, &sent);
}

// The same on one connection, as a host that keeps the rules calls.
__attribute__((noinline)) void SendRepeatedly(SendData target, int connection, int times)
{
    static const char byte = 0;
    int sent = 0;
    for (int i = 0; i < times; ++i)
        target(connection, &byte, 1, &sent);
}

// The cheapest correct append of a line to a log that other processes share:
// the appenders' lock, one write, the unlock.
void AppendLocked(HANDLE file, const std::string& line)
{
    const AppendLock lock(file);
    AppendBytes(file, line.data(), static_cast<DWORD>(line.size()));
}

// What a failed probe cannot do without: the three loads, and the three
// lines that report them appended to the log.
Comparison FailedProbe(HANDLE log, const std::vector<std::string>& probeLines)
{
    const Measure measure = {"BT_Init, none of the three backends present",
                             "three bare LoadLibraryW of the same names and three appends", "us/probe",
                             microseconds, 1.05, 0, 20};
    return Compare(
        measure, repetitions,
        [](int times) {
            for (int i = 0; i < times; ++i)
                BT_Init();
        },
        [log, &probeLines](int times) {
            for (int i = 0; i < times; ++i)
                for (size_t backend = 0; backend < probeLines.size(); ++backend) {
                    if (HMODULE module = LoadLibraryW(backendNames[backend]))
                        FreeLibrary(module);
                    AppendLocked(log, probeLines[backend]);
                }
        });
}

// A forwarder is one indirect jump, and none can do better than that on
// the core at hand: it is held to the bench's own one-jump trampoline into
// the same export, timed beside it. Against the export called directly, for
// information: that difference is the jump's own cost on this core.
void ForwardedCall(SendData direct, std::vector<Comparison>& figures)
{
    const char* const subject = "BT_SPP_SendData through Vornel.dll, trivial backend";
    const auto forwarded = [](int times) { CallRepeatedly(&BT_SPP_SendData, times); };
    trampolineSlot = direct;
    figures.push_back(Compare({subject, "a one-jump trampoline of the bench's own, same export",
                               "ns/call", nanoseconds, 1.02, 0.1, 2000000},
                              repetitions, forwarded, [](int times) { CallRepeatedly(&Trampoline, times); }));
    figures.push_back(Compare({subject, "the backend's own export, same call site", "ns/call", nanoseconds, 0, 0,
                               2000000},
                              repetitions, forwarded, [direct](int times) { CallRepeatedly(direct, times); }));
}

// What a host's threads pay for the library in the process: a thread's
// start and end, timed by a program of its own (ThreadStartAndEnd.cpp)
// from this directory, beside Vornel.dll.
bool ThreadStartAndEnd(const std::string& directory, std::vector<Comparison>& figures)
{
    const Measure measure = {"a host thread's start and end, Vornel.dll loaded", "the same without Vornel.dll",
                             "us/thread", microseconds, 1.02, 0, 200};
    const std::string program = "\"" + directory + "\\ThreadStartAndEnd.exe\" " +
                                std::to_string(measure.operations) + " " + std::to_string(repetitions);
    const ChildOutcome run = RunChild(std::wstring(program.begin(), program.end()), L"", 600000);
    double seconds[6];
    double noise;
    if (!run.started || run.timedOut || run.exitCode != 0 ||
        sscanf(run.output.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &seconds[0], &seconds[1], &seconds[2], &seconds[3],
               &seconds[4], &seconds[5], &noise) != 7)
        return false;
    for (double& value : seconds)
        value *= measure.unitsPerSecond;
    figures.push_back({measure, {seconds[0], seconds[1], seconds[2]}, {seconds[3], seconds[4], seconds[5]}, noise});
    return true;
}

struct SendWork {
    SendData target;
    int connection;
    int times;
    HANDLE go;
};

DWORD WINAPI SendWhenTold(void* parameter)
{
    const SendWork& work = *static_cast<SendWork*>(parameter);
    WaitForSingleObject(work.go, INFINITE);
    SendRepeatedly(work.target, work.connection, work.times);
    return 0;
}

// `threads` threads, started together, each sending `times / threads` times.
void SendFromThreads(SendData target, int connection, int times, int threads)
{
    SendWork work = {target, connection, times / threads, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::vector<HANDLE> handles;
    for (int i = 0; i < threads; ++i)
        handles.push_back(CreateThread(nullptr, 0, SendWhenTold, &work, 0, nullptr));
    SetEvent(work.go);
    WaitForMultipleObjects(DWORD(handles.size()), handles.data(), TRUE, INFINITE);
    for (HANDLE handle : handles)
        CloseHandle(handle);
    CloseHandle(work.go);
}

// A developer build (checked\, capture\), loaded beside the release one,
// started on the same trivial backend, and called on a connection it saw
// opened; timed against `baseline` on the same connection: the backend's
// own export, or the release build's.
bool DeveloperBuildCall(const std::string& directory, const char* folder, const Measure& measure, SendData baseline,
                        std::vector<Comparison>& figures, const Measure* fromThreads = nullptr)
{
    const HMODULE build = LoadLibraryA((directory + "\\" + folder + "\\Vornel.dll").c_str());
    if (!build)
        return false;
    const auto bound = [build](const char* name) { return GetProcAddress(build, name); };
    const auto init = reinterpret_cast<PFN_BT_Init>(reinterpret_cast<void (*)()>(bound("BT_Init")));
    const auto connect = reinterpret_cast<PFN_BT_SPP_Connect>(reinterpret_cast<void (*)()>(bound("BT_SPP_Connect")));
    const auto send = reinterpret_cast<SendData>(reinterpret_cast<void (*)()>(bound("BT_SPP_SendData")));
    const auto exit = reinterpret_cast<PFN_BT_Exit>(reinterpret_cast<void (*)()>(bound("BT_Exit")));
    int connection = 1;  // the trivial backend answers BT_OK and sets nothing
    const bool started = init() == BT_OK && connect(0x001A7D000001ull, 1, &connection) == BT_OK;
    if (started) {
        figures.push_back(Compare(
            measure, repetitions, [send, connection](int times) { SendRepeatedly(send, connection, times); },
            [baseline, connection](int times) { SendRepeatedly(baseline, connection, times); }));
        // Four threads' calls at once, each call's share of the time they
        // take together, against the same calls from one thread.
        if (fromThreads)
            figures.push_back(Compare(
                *fromThreads, repetitions,
                [send, connection](int times) { SendFromThreads(send, connection, times, 4); },
                [send, connection](int times) { SendRepeatedly(send, connection, times); }));
        exit();
    }
    FreeLibrary(build);
    return started;
}

// The developer builds' calls: the checked build's checks against the
// backend's own export, and the capture build's record of each call, copied
// into its trace before the call returns, against the release build's call.
bool DeveloperBuildCalls(const std::string& directory, SendData direct, std::vector<Comparison>& figures)
{
    const Measure checked = {"BT_SPP_SendData through the checked Vornel.dll, trivial backend",
                             "the backend's own export, same call site", "ns/call", nanoseconds, 0, 100, 2000000};
    const Measure capture = {"BT_SPP_SendData through the capture Vornel.dll, trivial backend",
                             "the release Vornel.dll, same call site", "ns/call", nanoseconds, 0, 500, 200000};
    const Measure fromThreads = {"the same through the capture Vornel.dll, 4 threads at once, per call",
                                 "the same from one thread", "ns/call", nanoseconds, 2.0, 0, 200000};
    if (!DeveloperBuildCall(directory, "checked", checked, direct, figures) ||
        !DeveloperBuildCall(directory, "capture", capture, &BT_SPP_SendData, figures, &fromThreads)) {
        fprintf(stderr, "A developer build in %s did not start on the trivial backend.\n", directory.c_str());
        return false;
    }
    // The bench's own trace, or traces: one a load of the capture build.
    char program[MAX_PATH];
    const std::string prefix(program, GetModuleFileNameA(nullptr, program, MAX_PATH));
    WIN32_FIND_DATAA entry;
    const std::string folder = prefix.substr(0, prefix.rfind('\\') + 1);
    const HANDLE find = FindFirstFileA((prefix + "-Vornel-*.vtrace").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do
            DeleteFileA((folder + entry.cFileName).c_str());
        while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    return true;
}

// The bytes the file sink writes for a message, for the plain append to
// write alike: the sink's own line, then CR LF. Its path is refused, so this
// sink formats and never opens anything.
std::string SinkLine(LogLevel level, const char* source, const std::string& message)
{
    static FileLogger formatter(nullptr);
    return formatter.Format(level, source, message.c_str()) + std::string("\r\n");
}

// The logging figures, through a manager of the bench's own with one file
// sink, as the library sets up its own; the baseline appends to `plain`.
// False when the sink's file could not be written, which would void them.
bool TimeLogging(const std::string& directory, HANDLE plain, std::vector<Comparison>& figures)
{
    const std::string sinkPath = directory + "\\bench-sink.log";
    DeleteFileA(sinkPath.c_str());
    {
        LogMgr manager;
        manager.AddLogger(new FileLogger(sinkPath.c_str()));
        const auto appendPlain = [plain](const std::string& line) {
            return [plain, line](int times) {
                for (int i = 0; i < times; ++i)
                    AppendLocked(plain, line);
            };
        };

        const char* message = "Load Dll QUENDA.DLL Succ";
        const std::string infoLine = SinkLine(LogLevel::INFO, "DllThunk", message);
        figures.push_back(Compare(
            {"one INFO line through the manager into the file sink",
             "locked append of the same bytes", "us/line", microseconds, 1.15, 0, 2000},
            repetitions,
            [&](int times) {
                for (int i = 0; i < times; ++i)
                    manager.Log(LogLevel::INFO, "DllThunk", message);
            },
            appendPlain(infoLine)));

        // What the sink adds inside the file's lock, where it takes each
        // line's time again so that a shared log is in time order: what
        // every other writer then waits for longer; no target.
        FileLogger stamper(nullptr);
        figures.push_back(Compare(
            {"a line's time, taken again inside the file's lock", "a reading of the system clock", "ns/line",
             nanoseconds, 0, 0, 100000},
            repetitions,
            [&stamper](int times) {
                char stamp[Logger::timestampSize];
                for (int i = 0; i < times; ++i)
                    stamper.MakeTimestamp(stamp);
            },
            [](int times) {
                FILETIME now;
                for (int i = 0; i < times; ++i)
                    GetSystemTimeAsFileTime(&now);
            }));

        // What the lock costs, and what correctness across processes costs
        // against the stream the sink wrote through before; no targets.
        const DWORD infoLength = static_cast<DWORD>(infoLine.size());
        figures.push_back(Compare(
            {"locked append of one INFO line", "the same append without the lock", "us/line", microseconds, 0, 0,
             2000},
            repetitions, appendPlain(infoLine), [plain, &infoLine, infoLength](int times) {
                for (int i = 0; i < times; ++i)
                    AppendBytes(plain, infoLine.data(), infoLength);
            }));
        FILE* stream = fopen((directory + "\\bench-stream.log").c_str(), "ab");
        if (!stream)
            return false;
        figures.push_back(Compare(
            {"locked append of one INFO line", "fwrite + fflush, the unlocked stream lines went through before",
             "us/line", microseconds, 0, 0, 2000},
            repetitions, appendPlain(infoLine), [stream, &infoLine](int times) {
                for (int i = 0; i < times; ++i) {
                    fwrite(infoLine.data(), 1, infoLine.size(), stream);
                    fflush(stream);
                }
            }));
        fclose(stream);
        DeleteFileA((directory + "\\bench-stream.log").c_str());

        Locker lock;
        figures.push_back(Compare(
            {"one TRACE message, skipped by the sink's minimum level",
             "an uncontended lock and unlock", "ns/message", nanoseconds, 0, 10, 1000000},
            repetitions,
            [&](int times) {
                for (int i = 0; i < times; ++i)
                    manager.Log(LogLevel::TRACE, "DllThunk", "Loading Dll QUENDA.DLL...");
            },
            [&](int times) {
                for (int i = 0; i < times; ++i) {
                    lock.Lock();
                    lock.Unlock();
                }
            }));

        // The longest message that passes whole, and one more, which is cut.
        for (int length : {LogMgr::messageLimit, LogMgr::messageLimit + 1}) {
            const std::string text(length, 'm');
            const std::string written = length > LogMgr::messageLimit
                                            ? text.substr(0, LogMgr::messageLimit) + "..."
                                            : text;
            figures.push_back(Compare(
                {"LogFormatted of " + std::to_string(length) + " characters into the file sink",
                 "locked append of the line it writes", "us/message", microseconds, 1.5, 0, 200},
                repetitions,
                [&](int times) {
                    for (int i = 0; i < times; ++i)
                        manager.LogFormatted(LogLevel::INFO, "bench", "%s", text.c_str());
                },
                appendPlain(SinkLine(LogLevel::INFO, "bench", written))));
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA sinkFile;
    const bool sinkWrote = GetFileAttributesExA(sinkPath.c_str(), GetFileExInfoStandard, &sinkFile) &&
                           (sinkFile.nFileSizeLow || sinkFile.nFileSizeHigh);
    DeleteFileA(sinkPath.c_str());
    return sinkWrote;
}

}  // namespace

int main()
{
    const std::string directory = ProgramDirectory();
    std::vector<Comparison> figures;

    if (BT_Init() != BT_ERROR_NO_BACKEND) {
        fprintf(stderr, "A backend is on the search path; the failed probe cannot be timed.\n");
        return 1;
    }
    const std::string plainPath = directory + "\\bench-plain.log";
    DeleteFileA(plainPath.c_str());
    const HANDLE plain = OpenSharedAppend(std::wstring(plainPath.begin(), plainPath.end()).c_str());
    if (!plain) {
        fprintf(stderr, "Could not open %s.\n", plainPath.c_str());
        return 1;
    }
    std::vector<std::string> probeLines;
    for (const wchar_t* name : backendNames) {
        const std::string narrow(name, name + wcslen(name));
        probeLines.push_back(SinkLine(LogLevel::WARN, "DllThunk", "Load Dll " + narrow + " Failed, Error = 0000007E"));
    }
    const Comparison probe = FailedProbe(plain, probeLines);

    SetDllDirectoryA((directory + "\\backend").c_str());
    if (BT_Init() != BT_OK) {
        fprintf(stderr, "The trivial backend in %s\\backend did not start.\n", directory.c_str());
        return 1;
    }
    const auto direct = reinterpret_cast<SendData>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"QUENDA.DLL"), "BT_SPP_SendData")));
    ForwardedCall(direct, figures);
    if (!DeveloperBuildCalls(directory, direct, figures))
        return 1;
    BT_Exit();

    if (!ThreadStartAndEnd(directory, figures)) {
        fprintf(stderr, "ThreadStartAndEnd.exe in %s did not time the host's threads.\n", directory.c_str());
        return 1;
    }
    const bool logged = TimeLogging(directory, plain, figures);
    CloseHandle(plain);
    DeleteFileA(plainPath.c_str());
    if (!logged) {
        fprintf(stderr, "Could not write the logging figures' files in %s.\n", directory.c_str());
        return 1;
    }
    figures.push_back(probe);

    const Machine machine = ThisMachine();
    PrintTable(machine, repetitions, figures);
    const std::string results = directory + "\\results-" + machine.edition + ".json";
    if (!WriteJson(results, machine, repetitions, figures)) {
        fprintf(stderr, "Could not write %s\n", results.c_str());
        return 1;
    }
    printf("\nWritten to %s\n", results.c_str());
    return 0;
}
