// VornelCheck: holds one backend DLL to the backend contract of vornel.h.
//   VornelCheck [--timeout SECONDS] [--pin PIN [--device ADDRESS]] [--json] BACKEND.DLL
// Loads the backend directly, not through Vornel.dll. Every check runs in a
// child process of its own under a time limit, so that a backend that
// crashes or hangs fails that check and takes nothing else with it. Prints a
// row per check, PASS, FAIL or SKIP with what it found. Exit status: 0 when
// nothing failed, 1 when a check failed, 2 when nothing could be checked
// (the command line, a missing file, a DLL of the other edition), 3 when the
// backend refused BT_Init, so that only its exports and refusal were checked.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ChildProcess.h"
#include "Checks.h"
#include "PeImage.h"
#include "Text.h"

namespace {

constexpr DWORD defaultTimeoutSeconds = 20;
const char* const statusNames[] = {"PASS", "FAIL", "SKIP"};
const char* const usage =
    "usage: VornelCheck [--timeout SECONDS] [--pin PIN [--device ADDRESS]] [--json] BACKEND.DLL\n"
    "       VornelCheck --help | --version\n"
    "  --timeout SECONDS  the time limit of each check (20)\n"
    "  --pin PIN          pairs a device with this PIN for the checks that need a paired one\n"
    "  --device ADDRESS   the device to pair, as 00:1A:7D:00:00:01 (else the first that takes the PIN)\n"
    "  --json             the rows as JSON\n";

enum ExitStatus { nothingFailed = 0, checkFailed = 1, cannotCheck = 2, backendRefused = 3 };

struct Options {
    DWORD timeoutSeconds = defaultTimeoutSeconds;
    std::wstring pin;  // as given, for the checks' processes
    CheckSettings settings;
    bool json = false;
    std::wstring backend;
};

// A backend's crash ends the check's process at once, with the exception's
// code as its exit code: no debugger, no error-report dialog, no detach
// code of a backend in an unknown state.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// In the child: runs one check and prints its verdict as "<status> <detail>".
int RunOne(const std::string& name, const std::wstring& path)
{
    SetUnhandledExceptionFilter(EndOnCrash);
    Backend backend(path);
    if (!backend.module) {
        printf("FAIL the backend does not load (error %08lX)\n", backend.loadError);
        return 0;
    }
    for (const Check& check : AllChecks()) {
        if (check.name == name) {
            const Verdict verdict = check.run(backend);
            printf("%s %s\n", statusNames[int(verdict.status)], verdict.detail.c_str());
            fflush(stdout);
            // Whatever the backend left running ends with the process.
            ExitProcess(0);
        }
    }
    printf("FAIL no check of that name\n");
    return 0;
}

// In the runner: one check in a child process, its outcome read back.
Verdict RunInChild(const Check& check, const std::wstring& path, DWORD timeoutSeconds, const std::wstring& pin,
                   unsigned long long device)
{
    const std::wstring name(check.name.begin(), check.name.end());
    const ChildOutcome child = RunChild(L"\"" + OwnPath() + L"\" --run " + name + L" \"" + path + L"\" " +
                                            std::to_wstring(timeoutSeconds) + L" \"" + pin + L"\" " +
                                            std::to_wstring(device),
                                        L"", timeoutSeconds * 1000);
    if (!child.started)
        return {Status::Fail, "could not start the check's process"};
    if (child.timedOut)
        return {Status::Fail, "did not finish within " + std::to_string(timeoutSeconds) + " s: the backend hangs"};
    for (int status = 0; status < 3; ++status) {
        const std::string prefix = std::string(statusNames[status]) + " ";
        if (child.output.compare(0, prefix.size(), prefix) == 0) {
            std::string detail = child.output.substr(prefix.size());
            detail.erase(detail.find_last_not_of("\r\n") + 1);
            return {Status(status), detail};
        }
    }
    char code[16];
    snprintf(code, sizeof code, "%08lX", child.exitCode);
    return {Status::Fail, std::string("the backend crashed (exit code ") + code + ")"};
}

// "00:1A:7D:00:00:01" as an address; false for anything else.
bool ParseAddress(const std::wstring& text, unsigned long long& address)
{
    unsigned parts[6];
    wchar_t end;
    if (swscanf(text.c_str(), L"%2x:%2x:%2x:%2x:%2x:%2x%lc", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                &parts[5], &end) != 6)
        return false;
    address = 0;
    for (unsigned part : parts)
        address = address << 8 | part;
    return true;
}

// Reads the command line; "" when it is one to check with, else what to
// print before the usage (or "help" and "version" for those requests).
std::string Parse(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == L"--help" || argument == L"-h" || argument == L"/?")
            return "help";
        if (argument == L"--version")
            return "version";
        if (argument == L"--json") {
            options.json = true;
        } else if (argument == L"--timeout") {
            options.timeoutSeconds = hasValue ? wcstoul(argv[++i], nullptr, 10) : 0;
            if (options.timeoutSeconds == 0)
                return "--timeout takes a number of seconds above 0";
        } else if (argument == L"--pin") {
            options.pin = hasValue ? argv[++i] : L"";
            if (options.pin.empty() || options.pin.size() > 16)
                return "--pin takes a PIN of 1 to 16 characters";
            options.settings.pin = Utf8(options.pin);
        } else if (argument == L"--device") {
            if (!hasValue || !ParseAddress(argv[++i], options.settings.device))
                return "--device takes an address such as 00:1A:7D:00:00:01";
        } else if (argument.size() > 1 && argument[0] == L'-') {
            return "unknown option " + Utf8(argument);
        } else if (!options.backend.empty()) {
            return "one backend at a time";
        } else {
            options.backend = FullPath(argument);
        }
    }
    if (options.backend.empty())
        return "which backend? name its DLL";
    if (options.settings.device && options.settings.pin.empty())
        return "--device needs --pin, to pair it";
    return "";
}

// Why this backend cannot be checked here, or "".
std::string Uncheckable(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "no such file: " + Utf8(path);
    const PeFacts pe = ReadPe(path);
    if (!pe.readable)
        return Utf8(path) + " is not a DLL";
    if (pe.machine != ownMachine)
        return Utf8(path) + " is a backend for the " + MachineName(pe.machine) + " edition; this is the " +
               MachineName(ownMachine) + " VornelCheck: run bin\\" + MachineName(pe.machine) +
               "\\VornelCheck.exe";
    return "";
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc == 7 && std::wstring(argv[1]) == L"--run") {
        CheckSettings settings;
        settings.discoveryLimitMs = wcstoul(argv[4], nullptr, 10) * 1000 / 2;
        settings.pin = Utf8(argv[5]);
        settings.device = wcstoull(argv[6], nullptr, 10);
        UseSettings(settings);
        return RunOne(Utf8(argv[2]), argv[3]);
    }

    Options options;
    const std::string problem = Parse(argc, argv, options);
    if (problem == "help") {
        printf("VornelCheck: holds a backend DLL to the contract of vornel.h.\n%s", usage);
        return nothingFailed;
    }
    if (problem == "version") {
        printf("VornelCheck %d.%d.%d.%d, %s edition\n", VORNEL_VERSION_MAJOR, VORNEL_VERSION_MINOR,
               VORNEL_VERSION_PATCH, VORNEL_VERSION_BUILD, MachineName(ownMachine).c_str());
        return nothingFailed;
    }
    if (!problem.empty()) {
        fprintf(stderr, "VornelCheck: %s\n%s", problem.c_str(), usage);
        return cannotCheck;
    }
    if (const std::string why = Uncheckable(options.backend); !why.empty()) {
        fprintf(stderr, "VornelCheck: %s\n", why.c_str());
        return cannotCheck;
    }

    int counts[3] = {};
    bool refused = false;
    std::string rows;
    if (!options.json)
        printf("VornelCheck: %s\n", Utf8(options.backend).c_str());
    for (const Check& check : AllChecks()) {
        const Verdict verdict =
            RunInChild(check, options.backend, options.timeoutSeconds, options.pin, options.settings.device);
        ++counts[int(verdict.status)];
        refused |= check.name == "init" && verdict.detail.rfind(refusalDetail, 0) == 0;
        if (options.json) {
            rows += std::string(rows.empty() ? "" : ",\n") + "  {\"name\": " + Json(check.name) + ", \"status\": " +
                    Json(statusNames[int(verdict.status)]) + ", \"detail\": " + Json(verdict.detail) + "}";
        } else {
            printf("%s  %-36s %s\n", statusNames[int(verdict.status)], check.name.c_str(), verdict.detail.c_str());
            fflush(stdout);
        }
    }
    const ExitStatus status = counts[int(Status::Fail)] ? checkFailed : refused ? backendRefused : nothingFailed;
    if (options.json) {
        printf("{\"backend\": %s, \"checks\": [\n%s\n ],\n \"pass\": %d, \"fail\": %d, \"skip\": %d, "
               "\"refusedInit\": %s}\n",
               Json(options.backend).c_str(), rows.c_str(), counts[0], counts[1], counts[2], refused ? "true" : "false");
        return status;
    }
    printf("Checks: %d PASS, %d FAIL, %d SKIP\n", counts[0], counts[1], counts[2]);
    if (refused)
        printf("The backend refused BT_Init: nothing beyond its exports and its refusal could be checked.\n");
    return status;
}
