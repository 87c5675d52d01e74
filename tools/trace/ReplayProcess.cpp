#include "ReplayProcess.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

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

// The checked build's reports in the log the library wrote beside the
// copy, said on standard error before the directory goes: a checked
// Vornel.dll in DIRECTORY is there for them. The first 1 MiB of the log.
void TellCheckedReports(const std::wstring& work)
{
    const HANDLE file = CreateFileW((work + L"\\VornelTrace.exe-Vornel.log").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string log(1 << 20, '\0');
    DWORD read = 0;
    if (!ReadFile(file, &log[0], DWORD(log.size()), &read, nullptr))
        read = 0;
    CloseHandle(file);
    log.resize(read);
    std::string reports;
    for (size_t at = 0; at < log.size();) {
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        if (line.find(" Checked-") != std::string::npos)
            reports += "  " + trace::CleanUtf8(line.substr(0, line.find_last_not_of('\r') + 1)) + "\n";
        at = end + 1;
    }
    if (!reports.empty())
        fprintf(stderr, "VornelTrace: the checked build reported, during the replay:\n%s", reports.c_str());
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
    if (!json)
        TellCheckedReports(work);
    RemoveWorkDirectory(work);
    return int(status);
}
