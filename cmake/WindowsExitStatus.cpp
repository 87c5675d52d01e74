// Runs the command line that follows its own name as a Windows process, and
// ends with that process's exit status as Windows reports it.
//
// Under Wine, the Linux process of a Windows program that ended through
// ExitProcess goes on through glibc's exit path, which can abort there
// ("Inconsistency detected by ld.so: dl-fini.c") after the program's own
// status is final and its process handle signalled. What CTest judges is
// then not the program but that path. The status read here is the one a
// parent on Windows reads, and this launcher ends through TerminateProcess,
// which Wine ends with _exit, so its own end never enters that path.
#include <windows.h>

#include <cstdio>

namespace {

// The command line after the launcher's own name, with its quoting kept.
wchar_t* CommandAfterOwnName(wchar_t* line)
{
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
        if (*line == L'"')
            quoted = !quoted;
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

[[noreturn]] void EndWith(DWORD status)
{
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), status);
    for (;;)
        Sleep(INFINITE);
}

}  // namespace

int main()
{
    wchar_t* command = CommandAfterOwnName(GetCommandLineW());
    // A program that CTest gives up on, by ending this launcher at its time
    // limit, goes with it, and so does anything the program left running.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    // A start that fails fails the test: under Wine 8 the known cause of
    // lost starts is taken away where Wine is started (cmake/wine-run.sh).
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "windows_exit_status: cannot start %ls (error %lu)\n", command, GetLastError());
        EndWith(127);
    }
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    EndWith(status);
}
