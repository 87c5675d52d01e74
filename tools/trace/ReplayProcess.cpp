#include "ReplayProcess.h"

#include <windows.h>

#include <cstdio>

#include "Text.h"
#include "TraceText.h"

namespace {

// How long past its own limits a copy may take before it is ended: the
// copy ends itself at those, so only one that cannot (a backend that never
// returns from loading) meets this.
constexpr ULONGLONG copyMarginMs = 60000;

// The copy's limit: every call's timeout cannot add up past the replay's
// own deadline.
ULONGLONG CopyLimitMs(const trace::Trace& recorded, const ReplayOptions& options)
{
    return ReplayDeadlineMs(recorded) + ULONGLONG(options.callTimeoutSeconds) * 1000 + copyMarginMs;
}

}  // namespace

int ReplayInOwnDirectory(const trace::Trace& recorded, const ReplayOptions& options, bool json, std::string& why)
{
    why = ReplayRefusal(recorded, options);
    if (!why.empty())
        return -1;
    const std::wstring work = MakeWorkDirectory();
    if (work.empty()) {
        why = "cannot make a directory of replay's own under the temporary directory";
        return -1;
    }
    const std::wstring copy = work + L"\\VornelTrace.exe";
    if (!CopyFileW(OwnPath().c_str(), copy.c_str(), TRUE)) {
        why = "cannot copy VornelTrace into " + Utf8(work) + " (error " + Hex(GetLastError()) + ")";
        RemoveWorkDirectory(work);
        return -1;
    }
    std::wstring commandLine = GetCommandLineW();
    commandLine += L" --work-directory \"" + work + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(copy.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        why = "cannot start the replay (error " + Hex(GetLastError()) + ")";
        RemoveWorkDirectory(work);
        return -1;
    }
    CloseHandle(process.hThread);
    const ULONGLONG limit = CopyLimitMs(recorded, options);
    DWORD status = 1;
    if (WaitForSingleObject(process.hProcess, DWORD(limit < 0xFFFFFFF0ull ? limit : 0xFFFFFFF0ull)) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
        const std::string stopped = "the replay did not end within " + std::to_string(limit / 1000) +
                                    " s: the library or a backend did not return from loading";
        const std::string text = json ? "{\"diverged\": true, \"stopped\": " + Json(stopped) + ", \"divergences\": []}\n"
                                      : "The replay stopped: " + stopped + "\n";
        fwrite(text.data(), 1, text.size(), stdout);
        status = 1;
    }
    CloseHandle(process.hProcess);
    RemoveWorkDirectory(work);
    return int(status);
}
