/*
 * Carries call-by-call progress from a watched child to its runner. In the child, each Entered and
 * Left sends a numbered enter or leave line through Report, and the crash filter sends the
 * exception code before it ends the process. In the runner, RunWatched reads those lines back out
 * of the child's report and pairs enter with leave to find the call still open at the end.
 * Unfinished and LeftRunning then put the outcome into words. WatchThisProcess has to run in the
 * child before its first Entered, so that the channel and the crash filter are in place.
 */
#include "Watched.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <map>

#include "Text.h"

namespace {

// Shared by all threads of the child. Being atomic, concurrent Entered calls still get distinct
// numbers, the first being 1.
std::atomic<unsigned> lastCall{0};

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    Report("crash " + Hex(code));
    // The crash's code becomes the exit status, so IsExceptionCode still recognises the crash if
    // the report line never arrived.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// An exception code: a status of the error class, which no program passes
// to ExitProcess by chance. A crash that bypassed the filter (a fail-fast,
// a stack overflow) ends with one.
bool IsExceptionCode(DWORD code)
{
    return code >= 0xC0000000;
}

}  // namespace

void WatchThisProcess(const wchar_t* handleText)
{
    OpenReportChannel(handleText);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
}

unsigned Entered(const std::string& call)
{
    const unsigned number = ++lastCall;
    Report("enter " + std::to_string(number) + " " + call);
    return number;
}

void Left(unsigned call)
{
    Report("leave " + std::to_string(call));
}

ChildLimits WatchedLimits(unsigned long stepMs, unsigned long endGrace)
{
    ChildLimits limits;
    limits.stepMs = stepMs;
    // Example: stepMs 8000 gives 4 * 8000 + 60000 = 92000 ms for the whole run, however often the
    // child reports.
    limits.overallMs = 4 * stepMs + 60000;
    limits.endGraceMs = endGrace;
    // 64 << 10 is 65536 bytes.
    limits.keptBytes = 64 << 10;
    return limits;
}

WatchedRun RunWatched(const std::wstring& commandLine, const ChildLimits& limits)
{
    WatchedRun run;
    run.child = RunChild(commandLine, L"", limits, true, true);
    std::map<unsigned, std::string> open;
    size_t start = 0;
    const std::string& report = run.child.report;
    while (start < report.size()) {
        const size_t end = report.find('\n', start);
        if (end == std::string::npos)
            break;  // a line cut short by the process's end
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        char* rest = nullptr;
        if (line.compare(0, 6, "enter ") == 0) {
            const unsigned number = strtoul(line.c_str() + 6, &rest, 10);
            // The call's name is what follows the number, with one separating space skipped.
            // lastCall follows each enter line, even one that was later left.
            run.lastCall = open[number] = rest + (*rest == ' ');
        } else if (line.compare(0, 6, "leave ") == 0) {
            open.erase(strtoul(line.c_str() + 6, nullptr, 10));
        } else if (line.compare(0, 6, "crash ") == 0) {
            run.crash = line.substr(6);
        } else if (line != "last") {
            run.messages.push_back(line);
        }
    }
    // Numbers rise with each Entered, so the map's highest key is the most recently entered call
    // that was never left.
    if (!open.empty())
        run.openCall = open.rbegin()->second;
    return run;
}

bool Crashed(const WatchedRun& run)
{
    return !run.crash.empty() || IsExceptionCode(run.child.exitCode);
}

std::string Unfinished(const WatchedRun& run, const std::string& limit, const std::string& overall)
{
    // The open call takes precedence: "in X" when the child ended inside X, else "after X
    // returned", else no place at all.
    const std::string where = !run.openCall.empty()  ? " in " + run.openCall
                              : !run.lastCall.empty() ? " after " + run.lastCall + " returned"
                                                      : "";
    // Checked in this order: overrunning the whole run, then the step timeout, then a crash, and
    // only then a plain exit.
    if (run.child.overran)
        return "was still running after " + overall + ", though it went on reporting" + where;
    if (run.child.timedOut)
        return run.openCall.empty()
                   ? "did not finish within " + limit + where
                   : "did not return from " + run.openCall +
                         (run.openCall.find(',') != std::string::npos ? ", within " : " within ") + limit;
    if (Crashed(run))
        return "crashed (" + (run.crash.empty() ? Hex(run.child.exitCode) : run.crash) + ")" + where;
    return "ended the process with exit code " + std::to_string(run.child.exitCode) + where;
}

std::string LeftRunning(const WatchedRun& run)
{
    return run.child.leftRunning.empty() ? ""
                                         : "; the backend left " + run.child.leftRunning + " running, ended with it";
}
