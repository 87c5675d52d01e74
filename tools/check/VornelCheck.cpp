// VornelCheck: holds one backend DLL to the backend contract of vornel.h.
//   VornelCheck [--timeout SECONDS] [--discovery-timeout SECONDS] [--pin PIN [--device ADDRESS]]
//               [--json] BACKEND.DLL
// Loads the backend directly, not through Vornel.dll. Every check runs in a
// child process of its own under a time limit, so that a backend that
// crashes or hangs fails that check and takes nothing else with it; one whose
// loading or BT_Init hangs or crashes fails once, and the checks that need it
// are skipped. Prints a row per check, PASS, FAIL or SKIP with what it found.
// Exit status: 0 when nothing failed, 1 when a check failed, 2 when nothing
// could be checked (the command line, a missing file, a DLL of the other
// edition), 3 when the backend refused BT_Init, so that only its exports and
// refusal were checked. With --json every outcome is a JSON document.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ChildProcess.h"
#include "Checks.h"
#include "PeImage.h"
#include "Text.h"

namespace {

// A standard inquiry lasts 10.24 s (8 units of 1.28 s). A check may run two
// discoveries and a blocking listing, each as long; the defaults leave room
// for those on a real radio, with margin.
constexpr DWORD defaultTimeoutSeconds = 60;
constexpr DWORD defaultDiscoveryTimeoutSeconds = 30;
const char* const statusNames[] = {"PASS", "FAIL", "SKIP"};
const char* const usage =
    "usage: VornelCheck [--timeout SECONDS] [--discovery-timeout SECONDS] [--pin PIN [--device ADDRESS]]\n"
    "                   [--json] BACKEND.DLL\n"
    "       VornelCheck --help | --version\n"
    "  --timeout SECONDS            the time limit of each check, which runs in a process of its own (60)\n"
    "  --discovery-timeout SECONDS  how long a check waits for a discovery's final call (30, and at most\n"
    "                               half of --timeout); a standard inquiry takes 10.24 s\n"
    "  --pin PIN                    pairs a device with this PIN for the checks that need a paired one\n"
    "  --device ADDRESS             the device to pair, as 00:1A:7D:00:00:01 (else the first that takes the PIN)\n"
    "  --json                       the report, or what went wrong, as one JSON document\n";

enum ExitStatus { nothingFailed = 0, checkFailed = 1, cannotCheck = 2, backendRefused = 3 };

struct Options {
    DWORD timeoutSeconds = defaultTimeoutSeconds;
    DWORD discoveryTimeoutSeconds = 0;  // 0: the default, within half the time limit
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

// How a check's process ended: with a verdict, or without one.
enum class Ending { Verdict, TimedOut, Crashed };

struct Outcome {
    Verdict verdict;
    Ending ending;
    std::string exitCode = "";  // of a crash, as "C0000005"
};

// In the runner: one check in a child process, its outcome read back.
Outcome RunInChild(const Check& check, const Options& options)
{
    const std::wstring name(check.name.begin(), check.name.end());
    const ChildOutcome child =
        RunChild(L"\"" + OwnPath() + L"\" --run " + name + L" \"" + options.backend + L"\" " +
                     std::to_wstring(options.settings.discoveryLimitMs) + L" \"" + options.pin + L"\" " +
                     std::to_wstring(options.settings.device),
                 L"", options.timeoutSeconds * 1000);
    if (!child.started)
        return {{Status::Fail, "could not start the check's process"}, Ending::Verdict};
    if (child.timedOut)
        return {{Status::Fail, "did not finish within " + std::to_string(options.timeoutSeconds) +
                                   " s (--timeout): the backend hangs, or needs a longer --timeout"},
                Ending::TimedOut};
    for (int status = 0; status < 3; ++status) {
        const std::string prefix = std::string(statusNames[status]) + " ";
        if (child.output.compare(0, prefix.size(), prefix) == 0) {
            std::string detail = child.output.substr(prefix.size());
            detail.erase(detail.find_last_not_of("\r\n") + 1);
            return {{Status(status), detail}, Ending::Verdict};
        }
    }
    const std::string code = Hex(child.exitCode);
    return {{Status::Fail, "the backend crashed (exit code " + code + ")"}, Ending::Crashed, code};
}

// Where loading the backend or its BT_Init hangs or crashes, every later
// check would meet the same: that check's verdict names the cause, and the
// reason to skip the rest is returned; "" where they can run.
std::string Blocking(const Check& check, Outcome& outcome, const Options& options)
{
    const bool hung = outcome.ending == Ending::TimedOut;
    const std::string limit = std::to_string(options.timeoutSeconds) + " s (--timeout)";
    if (check.name == "exports" && outcome.ending != Ending::Verdict) {
        outcome.verdict.detail = hung ? "loading the backend did not finish within " + limit +
                                            ": its DllMain, or that of a DLL it needs, hangs"
                                      : "loading the backend crashed (exit code " + outcome.exitCode +
                                            "): in its DllMain, or that of a DLL it needs";
        return std::string("loading the backend ") + (hung ? "hangs" : "crashes") + " (see exports)";
    }
    if (check.name == "init" && outcome.ending != Ending::Verdict) {
        outcome.verdict.detail = hung ? "BT_Init did not return within " + limit
                                      : "BT_Init crashed (exit code " + outcome.exitCode + ")";
        return std::string("BT_Init ") + (hung ? "hangs" : "crashes") + " (see init)";
    }
    if (check.name == callingConventionCheck && outcome.ending == Ending::Verdict &&
        outcome.verdict.status == Status::Fail)
        return "the backend's functions remove their own arguments (see " + std::string(callingConventionCheck) + ")";
    return "";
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

// A number of seconds above 0 from `text`; 0 for anything else.
DWORD Seconds(const wchar_t* text)
{
    wchar_t* end = nullptr;
    const unsigned long seconds = wcstoul(text, &end, 10);
    return *text && !*end && seconds < 86400 ? DWORD(seconds) : 0;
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
            options.timeoutSeconds = hasValue ? Seconds(argv[++i]) : 0;
            if (options.timeoutSeconds == 0)
                return "--timeout takes a number of seconds above 0";
        } else if (argument == L"--discovery-timeout") {
            options.discoveryTimeoutSeconds = hasValue ? Seconds(argv[++i]) : 0;
            if (options.discoveryTimeoutSeconds == 0)
                return "--discovery-timeout takes a number of seconds above 0";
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
    // A check must be able to wait out a discovery and still report a
    // missing final call as that, not as a hang.
    const DWORD half = options.timeoutSeconds / 2;
    if (options.discoveryTimeoutSeconds > half)
        return "--discovery-timeout may be at most half of --timeout (" + std::to_string(half) + " s)";
    const DWORD discovery = options.discoveryTimeoutSeconds ? options.discoveryTimeoutSeconds
                                                            : std::min(defaultDiscoveryTimeoutSeconds, half);
    options.settings.discoveryLimitMs = discovery ? discovery * 1000 : options.timeoutSeconds * 500;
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

// Help, the version, or why nothing could be checked, as the run was asked
// to print them.
int Answer(const std::string& problem, const std::string& why, bool json)
{
    const std::string version = std::to_string(VORNEL_VERSION_MAJOR) + "." + std::to_string(VORNEL_VERSION_MINOR) +
                                "." + std::to_string(VORNEL_VERSION_PATCH) + "." +
                                std::to_string(VORNEL_VERSION_BUILD);
    if (problem == "help") {
        if (json)
            printf("{\"usage\": %s}\n", Json(usage).c_str());
        else
            printf("VornelCheck: holds a backend DLL to the contract of vornel.h.\n%s", usage);
        return nothingFailed;
    }
    if (problem == "version") {
        if (json)
            printf("{\"version\": %s, \"edition\": %s}\n", Json(version).c_str(), Json(MachineName(ownMachine)).c_str());
        else
            printf("VornelCheck %s, %s edition\n", version.c_str(), MachineName(ownMachine).c_str());
        return nothingFailed;
    }
    return AnswerUnusable("VornelCheck", why, problem.empty() ? nullptr : usage, cannotCheck, json);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc == 7 && std::wstring(argv[1]) == L"--run") {
        CheckSettings settings;
        settings.discoveryLimitMs = wcstoul(argv[4], nullptr, 10);
        settings.pin = Utf8(argv[5]);
        settings.device = wcstoull(argv[6], nullptr, 10);
        UseSettings(settings);
        return RunOne(Utf8(argv[2]), argv[3]);
    }

    Options options;
    const std::string problem = Parse(argc, argv, options);
    if (!problem.empty())
        return Answer(problem, problem, WantsJson(argc, argv));
    if (const std::string why = Uncheckable(options.backend); !why.empty())
        return Answer("", why, options.json);

    int counts[3] = {};
    bool refused = false;
    std::string rows;
    std::string skipReason;  // why the checks still to come cannot run, or ""
    if (!options.json)
        printf("VornelCheck: %s\n", Utf8(options.backend).c_str());
    for (const Check& check : AllChecks()) {
        Outcome outcome{{Status::Skip, "skipped: " + skipReason}, Ending::Verdict};
        if (skipReason.empty()) {
            outcome = RunInChild(check, options);
            skipReason = Blocking(check, outcome, options);
        }
        const Verdict& verdict = outcome.verdict;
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
               "\"refusedInit\": %s, \"exitStatus\": %d}\n",
               Json(options.backend).c_str(), rows.c_str(), counts[0], counts[1], counts[2], refused ? "true" : "false",
               int(status));
        return status;
    }
    printf("Checks: %d PASS, %d FAIL, %d SKIP\n", counts[0], counts[1], counts[2]);
    if (refused)
        printf("The backend refused BT_Init: nothing beyond its exports and its refusal could be checked.\n");
    return status;
}
