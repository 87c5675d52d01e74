#include "ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// A pipe whose write end the child inherits and whose read end stays here.
struct InheritedPipe {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    bool Open()
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            return false;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        return true;
    }
};

// Reads `pipe` into `text` until every write end is closed; `heard`, where
// given, takes the tick count of the latest read.
std::thread Drain(HANDLE pipe, std::string& text, std::atomic<ULONGLONG>* heard = nullptr)
{
    return std::thread([pipe, &text, heard] {
        char chunk[4096];
        DWORD got;
        while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got) {
            text.append(chunk, got);
            if (heard)
                *heard = GetTickCount64();
        }
    });
}

// A child's own start, before it can report anything, is the platform's
// work, which a busy machine slows: it gets at least this long.
constexpr DWORD startLimitMs = 60000;

// Waits for `process` to end: up to `limitMs` in all, or, with a report
// channel, up to `limitMs` since the child last reported. Whether it ended.
bool AwaitEnd(HANDLE process, DWORD limitMs, const std::atomic<ULONGLONG>* heard)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const ULONGLONG last = heard ? heard->load() : 0;
        const ULONGLONG deadline = last ? last + limitMs : start + (heard ? std::max(limitMs, startLimitMs) : limitMs);
        if (now >= deadline)
            return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        if (WaitForSingleObject(process, DWORD(std::min<ULONGLONG>(deadline - now, 100))) == WAIT_OBJECT_0)
            return true;
    }
}

HANDLE channel = INVALID_HANDLE_VALUE;

}  // namespace

ChildOutcome RunChild(const std::wstring& commandLine, const std::wstring& directory, DWORD timeoutMs,
                      bool withErrors, bool reportChannel)
{
    ChildOutcome outcome;
    InheritedPipe output;
    InheritedPipe report;
    if (!output.Open())
        return outcome;
    if (reportChannel && !report.Open()) {
        CloseHandle(output.readEnd);
        CloseHandle(output.writeEnd);
        return outcome;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.writeEnd;
    startup.hStdError = withErrors ? output.writeEnd : nowhere;
    PROCESS_INFORMATION process = {};
    std::wstring command = commandLine;
    if (reportChannel)
        command += L" " + std::to_wstring(reinterpret_cast<uintptr_t>(report.writeEnd));
    // Under Wine 8's 64-bit loader with Linux's address randomization, about
    // one new process in ten thousand ends before any of its code has run
    // (Linux put the loader's heap where Windows' shared user data must go),
    // and the start fails with ERROR_INTERNAL_ERROR. A child that never ran
    // would be taken for one that failed (a tool's check, as the backend's
    // fault): only that failure is tried again, a bounded number of times.
    constexpr int starts = 3;
    for (int start = 1; start <= starts; ++start) {
        outcome.started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                         directory.empty() ? nullptr : directory.c_str(), &startup, &process);
        outcome.startError = outcome.started ? 0 : GetLastError();
        if (outcome.startError != ERROR_INTERNAL_ERROR)
            break;
    }
    CloseHandle(output.writeEnd);
    CloseHandle(nowhere);
    if (reportChannel)
        CloseHandle(report.writeEnd);
    if (!outcome.started) {
        CloseHandle(output.readEnd);
        if (reportChannel)
            CloseHandle(report.readEnd);
        return outcome;
    }
    // Read while it runs, so that a full pipe never holds it up.
    std::atomic<ULONGLONG> heard{0};
    std::thread printed = Drain(output.readEnd, outcome.output);
    std::thread reported = reportChannel ? Drain(report.readEnd, outcome.report, &heard) : std::thread();
    if (!AwaitEnd(process.hProcess, timeoutMs, reportChannel ? &heard : nullptr)) {
        outcome.timedOut = true;
        TerminateProcess(process.hProcess, ERROR_TIMEOUT);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The child held the pipes' only write ends: its end ends the reads.
    printed.join();
    CloseHandle(output.readEnd);
    if (reportChannel) {
        reported.join();
        CloseHandle(report.readEnd);
    }
    return outcome;
}

void OpenReportChannel(const wchar_t* handleText)
{
    channel = reinterpret_cast<HANDLE>(uintptr_t(wcstoull(handleText, nullptr, 10)));
    // No program this one starts gets it.
    SetHandleInformation(channel, HANDLE_FLAG_INHERIT, 0);
}

void Report(const std::string& line)
{
    // One write per line: a pipe keeps each write of this size whole.
    const std::string whole = line + "\n";
    DWORD written;
    WriteFile(channel, whole.data(), DWORD(whole.size()), &written, nullptr);
}
