#include "ChildProcess.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ChildPipe.h"
#include "ProcessJob.h"

namespace {

// A child's own start, before it can report anything, is the platform's
// work, which a busy machine slows: it gets at least this long.
constexpr DWORD startLimitMs = 60000;

// What a reading of the child's output may still bring once the child and
// its job have ended: only what a process outside the job still holds.
constexpr DWORD drainAfterEndMs = 2000;

// The line a child writes last.
const char* const lastReportLine = "last\n";

// How the report is kept: its lines whole, as many of them as a check
// makes with ten thousand devices.
constexpr size_t keptReportBytes = 4 << 20;

HANDLE channel = INVALID_HANDLE_VALUE;

constexpr ULONGLONG never = ~0ULL;

// The attribute list that passes the child exactly `handles`.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> given) : handles(std::move(given))
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        block.reset(new char[size]);
        list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(block.get());
        ready = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                          handles.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    ~InheritedHandles()
    {
        if (ready)
            DeleteProcThreadAttributeList(list);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return ready ? list : nullptr; }

private:
    std::vector<HANDLE> handles;
    std::unique_ptr<char[]> block;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
    bool ready = false;
};

// A start that fails with ERROR_INTERNAL_ERROR failed in the platform
// before any of the child's code ran: a check that never ran would be taken
// for one the backend failed, so only that failure is tried again, a
// bounded number of times.
bool Start(std::wstring command, const std::wstring& directory, STARTUPINFOEXW& startup, PROCESS_INFORMATION& process,
           DWORD& error)
{
    constexpr int starts = 3;
    const DWORD flags = CREATE_SUSPENDED | (startup.lpAttributeList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    for (int start = 1; start <= starts; ++start) {
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, flags, nullptr,
                           directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo, &process)) {
            error = 0;
            return true;
        }
        error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            break;
    }
    return false;
}

// The reads under way on `pipes`: the event of each, and its pipe.
void PendingReads(const std::vector<ChildPipe*>& pipes, std::vector<HANDLE>& waits, std::vector<ChildPipe*>& readers)
{
    for (ChildPipe* pipe : pipes)
        if (HANDLE pending = pipe->Pending()) {
            waits.push_back(pending);
            readers.push_back(pipe);
        }
}

}  // namespace

ChildOutcome RunChild(const std::wstring& commandLine, const std::wstring& directory, DWORD timeoutMs,
                      bool withErrors, bool reportChannel)
{
    ChildLimits limits;
    limits.stepMs = timeoutMs;
    return RunChild(commandLine, directory, limits, withErrors, reportChannel);
}

ChildOutcome RunChild(const std::wstring& commandLine, const std::wstring& directory, const ChildLimits& limits,
                      bool withErrors, bool reportChannel)
{
    ChildOutcome outcome;
    ChildPipe output(limits.keptBytes);
    ChildPipe report(keptReportBytes);
    if (!output.Open() || (reportChannel && !report.Open()))
        return outcome;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    std::vector<HANDLE> handles = {output.WriteEnd()};
    if (nothing != INVALID_HANDLE_VALUE)
        handles.push_back(nothing);
    if (reportChannel)
        handles.push_back(report.WriteEnd());
    const InheritedHandles inherited(handles);
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing;
    startup.StartupInfo.hStdOutput = output.WriteEnd();
    startup.StartupInfo.hStdError = withErrors ? output.WriteEnd() : nothing;
    startup.lpAttributeList = inherited.List();
    std::wstring command = commandLine;
    if (reportChannel)
        command += L" " + std::to_wstring(reinterpret_cast<uintptr_t>(report.WriteEnd()));
    PROCESS_INFORMATION process = {};
    outcome.started = Start(command, directory, startup, process, outcome.startError);
    output.CloseWriteEnd();
    report.CloseWriteEnd();
    if (nothing != INVALID_HANDLE_VALUE)
        CloseHandle(nothing);
    if (!outcome.started)
        return outcome;
    // In the job before any of its code runs, so that nothing it starts
    // escapes it.
    ProcessJob job;
    job.Hold(process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    std::vector<ChildPipe*> pipes = {&output};
    if (reportChannel)
        pipes.push_back(&report);
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG overall = limits.overallMs ? start + limits.overallMs : never;
    ULONGLONG heard = 0;     // the latest report
    ULONGLONG lastCame = 0;  // the last report
    bool ended = false;
    for (;;) {
        std::vector<HANDLE> waits;
        std::vector<ChildPipe*> readers;
        PendingReads(pipes, waits, readers);
        waits.push_back(process.hProcess);
        ULONGLONG deadline = !reportChannel ? start + limits.stepMs
                             : heard        ? heard + limits.stepMs
                                            : start + std::max(limits.stepMs, startLimitMs);
        if (lastCame && limits.endGraceMs != INFINITE)
            deadline = lastCame + limits.endGraceMs;
        deadline = std::min(deadline, overall);
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = DWORD(std::min<ULONGLONG>(deadline > now ? deadline - now : 0, INFINITE - 1));
        const DWORD woken = WaitForMultipleObjects(DWORD(waits.size()), waits.data(), FALSE, wait);
        if (woken >= WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + readers.size()) {
            ChildPipe* pipe = readers[woken - WAIT_OBJECT_0];
            if (pipe->Collect() && pipe == &report) {
                heard = GetTickCount64();
                if (!lastCame && report.text.EndsWith(lastReportLine))
                    lastCame = heard;
            }
            continue;
        }
        if (woken == WAIT_OBJECT_0 + readers.size()) {
            ended = true;
            break;
        }
        if (woken != WAIT_TIMEOUT || GetTickCount64() >= deadline)
            break;
    }
    outcome.reportedLast = lastCame != 0;
    if (!ended) {
        if (lastCame && limits.endGraceMs != INFINITE)
            outcome.hungAtEnd = true;
        else
            outcome.timedOut = true;
        outcome.overran = outcome.timedOut && GetTickCount64() >= overall;
    }
    // What it started and left behind ends with it, named first.
    outcome.leftRunning = job.OthersRunning(process.dwProcessId);
    job.EndAll(ERROR_TIMEOUT);
    if (!ended)
        TerminateProcess(process.hProcess, ERROR_TIMEOUT);
    WaitForSingleObject(process.hProcess, startLimitMs);
    GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    CloseHandle(process.hProcess);
    // What it wrote before its end is still to read; a pipe that a process
    // outside the job still holds is read no longer than that.
    const ULONGLONG drained = GetTickCount64() + drainAfterEndMs;
    for (;;) {
        std::vector<HANDLE> waits;
        std::vector<ChildPipe*> readers;
        PendingReads(pipes, waits, readers);
        const ULONGLONG now = GetTickCount64();
        if (waits.empty() || now >= drained)
            break;
        const DWORD woken = WaitForMultipleObjects(DWORD(waits.size()), waits.data(), FALSE, DWORD(drained - now));
        if (woken >= WAIT_OBJECT_0 + waits.size())
            break;
        readers[woken - WAIT_OBJECT_0]->Collect();
    }
    output.Stop();
    report.Stop();
    // Its last report may have been read only now, after its end.
    outcome.reportedLast |= reportChannel && report.text.EndsWith(lastReportLine);
    outcome.output = output.text.Text();
    outcome.outputLeftOut = output.text.LeftOut();
    outcome.report = report.text.Text();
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

void ReportLast()
{
    DWORD written;
    WriteFile(channel, lastReportLine, DWORD(strlen(lastReportLine)), &written, nullptr);
}
