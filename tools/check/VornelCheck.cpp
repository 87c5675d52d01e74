// VornelCheck: holds one backend DLL to the backend contract of vornel.h.
//   VornelCheck [--timeout SECONDS] [--discovery-timeout SECONDS] [--pin PIN [--device ADDRESS]]
//               [--json] [--html FILE] BACKEND.DLL
// Loads the backend directly, not through Vornel.dll. Every check runs in a
// child process of its own under a time limit, so that a backend that
// crashes or hangs fails that check and takes nothing else with it; one whose
// loading or BT_Init hangs or crashes fails once, and the checks that need it
// are skipped. Prints a row per check, PASS, FAIL or SKIP with what it found.
// Exit status: 0 when nothing failed, 1 when a check failed, 2 when nothing
// could be checked (the command line, a missing file, a file that is no DLL
// or is a program, a DLL of the other edition), 3 when the backend refused
// BT_Init, so that only its exports and refusal were checked. With --json
// every outcome is a JSON document.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "CheckPage.h"
#include "Checks.h"
#include "Dependencies.h"
#include "PeImage.h"
#include "Text.h"
#include "ToolPreamble.h"
#include "Watched.h"

namespace {

// A standard inquiry lasts 10.24 s (8 units of 1.28 s), and a radio's may
// take 30 s. A check may run two discoveries and a listing, each as long;
// the defaults leave room for those, with margin.
constexpr DWORD defaultTimeoutSeconds = 150;
constexpr DWORD defaultDiscoveryTimeoutSeconds = 60;
const char* const statusNames[] = {"PASS", "FAIL", "SKIP", "NOTE"};
// The row after every check's: whether their processes ended.
const char* const processEndCheck = "process-end";
constexpr int statusCount = 4;
// Before the detail of a check that makes a call vornel.h forbids hosts.
const char* const forbiddenCallNote = "vornel.h forbids hosts this call, so what follows is no failure: ";
const char* const usage =
    "usage: VornelCheck [--timeout SECONDS] [--discovery-timeout SECONDS] [--pin PIN [--device ADDRESS]]\n"
    "                   [--json] [--html FILE] BACKEND.DLL\n"
    "       VornelCheck --help | --version\n"
    "  --timeout SECONDS            the longest one step of a check may take: loading the backend, one\n"
    "                               call of it, one wait; each check runs in a process of its own (150)\n"
    "  --discovery-timeout SECONDS  how long a check waits for a discovery's final call (60, and at most\n"
    "                               half of --timeout); a standard inquiry takes 10.24 s\n"
    "  --pin PIN                    pairs a device with this PIN for the checks that need a paired one\n"
    "  --device ADDRESS             the device to pair, as 00:1A:7D:00:00:01 (else the first that takes the PIN)\n"
    "  --json                       the report, or what went wrong, as one JSON document\n"
    "  --html FILE                  the report also as one self-contained page, written to FILE\n";

enum ExitStatus { nothingFailed = 0, checkFailed = 1, cannotCheck = 2, backendRefused = 3 };

struct Options {
    DWORD timeoutSeconds = defaultTimeoutSeconds;
    DWORD discoveryTimeoutSeconds = 0;  // 0: the default, within half the time limit
    std::wstring pin;  // as given, for the checks' processes
    CheckSettings settings;
    bool json = false;
    std::wstring html;  // the page's file, or ""
    std::wstring backend;
    // The devices a listing found, told by the check that listed them, for
    // every later check: one that needs a device must not wait for a
    // discovery of its own.
    bool devicesKnown = false;
    std::vector<BT_ADDR> devices;
    // The first check whose process did not end after its last report, or
    // "": every later check's process is ended once it has reported, rather
    // than each waiting out the same hang.
    std::string hungAtEnd;
    int endsSeen = 0;  // the checks' processes that ended after their last report
};

// In the child: runs one check and reports its verdict over the channel,
// "verdict <status> <detail>", or "unloadable <why>" where the backend does
// not load.
void RunOne(const std::string& name, const std::wstring& path)
{
    Backend backend(path);
    if (!backend.module) {
        const std::string file = Utf8(path.substr(path.rfind(L'\\') + 1));
        std::string why = "error " + Hex(backend.loadError) + " (" + PlatformMessage(backend.loadError, file) + ")";
        if (const std::string problem = DependencyProblem(path, SearchOrder(path.substr(0, path.rfind(L'\\'))));
            !problem.empty())
            why += ": " + problem;
        Report("unloadable " + why);
        ReportLast();
        ExitProcess(0);
    }
    for (const Check& check : AllChecks()) {
        if (check.name == name) {
            const Verdict verdict = check.run(backend);
            Report("verdict " + std::string(statusNames[int(verdict.status)]) + " " + verdict.detail);
            ReportLast();
            // Whatever the backend left running ends with the process.
            ExitProcess(0);
        }
    }
    Report("verdict FAIL no check of that name");
}

// How a check's process ended: with a verdict, or without one.
enum class Ending { Verdict, Unloadable, TimedOut, Crashed, EndedProcess };

struct Outcome {
    Verdict verdict;
    Ending ending;
    std::string call = "";           // the call it ended in, without a verdict
    std::string backendOutput = "";  // what the backend printed
    bool listed = false;                // a listing in it found `devices`, as told
    std::vector<BT_ADDR> devices = {};
    bool hungAtEnd = false;  // its process did not end after its last report
    bool ended = false;      // its process ended on its own after its last report
};

std::string TimeLimit(const Options& options)
{
    return std::to_string(options.timeoutSeconds) + " s (--timeout)";
}

std::string OverallLimit(const ChildLimits& limits)
{
    return std::to_string(limits.overallMs / 1000) + " s in all (four times --timeout, and a minute)";
}

// What a command line may hold, with the report channel's handle the
// runner appends.
constexpr size_t commandLineRoom = 32767 - 32;

// In the runner: one check in a child process, its outcome read back.
Outcome RunInChild(const Check& check, const Options& options)
{
    const std::wstring name(check.name.begin(), check.name.end());
    std::wstring devices = L"-";
    if (options.devicesKnown) {
        devices = L"=";
        for (BT_ADDR device : options.devices)
            devices += std::to_wstring(device) + L",";
    }

    const ChildLimits limits = WatchedLimits(options.timeoutSeconds * 1000, options.hungAtEnd.empty() ? endGraceMs : 0);
    const std::wstring command = L"\"" + OwnPath() + L"\" --run " + name + L" \"" + options.backend + L"\" " +
                                 std::to_wstring(options.settings.discoveryLimitMs) + L" \"" + options.pin + L"\" " +
                                 std::to_wstring(options.settings.device) + L" ";
    // More devices than the command line has room for: each check lists
    // them for itself.
    const WatchedRun run = RunWatched(command + (command.size() + devices.size() < commandLineRoom ? devices : L"-"), limits);
    Outcome outcome{{Status::Fail, "VornelCheck could not start the check's process (error " +
                                       std::to_string(run.child.startError) + "): the backend was not called"},
                    Ending::Verdict};
    outcome.backendOutput = run.child.output;
    if (!run.child.started)
        return outcome;
    outcome.hungAtEnd = run.child.hungAtEnd;
    outcome.ended = run.child.reportedLast && !run.child.hungAtEnd;
    for (const std::string& message : run.messages) {
        if (message.compare(0, 7, "device ") == 0)
            outcome.devices.push_back(strtoull(message.c_str() + 7, nullptr, 10));
        outcome.listed |= message == "listed";
        for (int status = 0; status < statusCount; ++status) {
            const std::string prefix = "verdict " + std::string(statusNames[status]) + " ";
            if (message.compare(0, prefix.size(), prefix) == 0) {
                outcome.verdict = {Status(status), message.substr(prefix.size()) + LeftRunning(run)};
                return outcome;
            }
        }
        if (message.compare(0, 11, "unloadable ") == 0) {
            outcome.verdict.detail = "the backend does not load: " + message.substr(11);
            outcome.ending = Ending::Unloadable;
            return outcome;
        }
    }
    outcome.ending = run.child.timedOut ? Ending::TimedOut : Crashed(run) ? Ending::Crashed : Ending::EndedProcess;
    outcome.call = run.openCall;
    outcome.verdict.detail = "the backend " + Unfinished(run, TimeLimit(options), OverallLimit(limits));
    if (outcome.ending == Ending::TimedOut)
        outcome.verdict.detail += run.child.overran ? ": it keeps the check from its end"
                                                    : ": it hangs there, or needs a longer --timeout";
    outcome.verdict.detail += LeftRunning(run);
    return outcome;
}

// Whether each check's process ended after its last report: a hang there,
// reported once, is one at every host's exit.
Verdict ProcessEnd(const Options& options)
{
    if (!options.hungAtEnd.empty())
        return {Status::Fail, std::string(hangAtEnd) + " (first after the check " + options.hungAtEnd +
                                  ", ended " + std::to_string(endGraceMs / 1000) +
                                  " s after its last report; the later checks' processes were ended once they had "
                                  "reported)"};
    if (!options.endsSeen)
        return {Status::Skip, "no check's process came to its end"};
    return {Status::Pass, "each check's process ended after its last report"};
}

// Where the backend does not load, or loading it or its BT_Init hangs,
// crashes or ends the process, every later check would meet the same: that
// check's verdict names the cause, and the reason to skip the rest is
// returned; "" where they can run.
std::string Blocking(const Check& check, const Outcome& outcome)
{
    const std::string see = " (see " + check.name + ")";
    if (outcome.ending == Ending::Unloadable)
        return "the backend does not load" + see;
    const char* const what[] = {"", "", "hangs", "crashes", "ends the process"};
    if (outcome.ending != Ending::Verdict && outcome.call.rfind(loadingCall, 0) == 0)
        return std::string("loading the backend ") + what[int(outcome.ending)] + see;
    if (outcome.ending != Ending::Verdict && outcome.call.rfind("BT_Init(), its 1st call", 0) == 0)
        return std::string("BT_Init ") + what[int(outcome.ending)] + see;
    if (check.name == callingConventionCheck && outcome.ending == Ending::Verdict &&
        outcome.verdict.status == Status::Fail)
        return "the backend's functions remove their own arguments" + see;
    if (outcome.ending == Ending::Verdict && outcome.verdict.status == Status::Fail &&
        outcome.verdict.detail.find(decoratedDetail) != std::string::npos)
        return "the backend's functions are __stdcall, their names decorated" + see;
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

// Reads the command line; "" when it is one to check with, else what to
// print before the usage.
std::string Parse(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == L"--json") {
            options.json = true;
        } else if (argument == L"--html") {
            if (!hasValue)
                return "--html takes a file";
            options.html = FullPath(argv[++i]);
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
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "no such file: " + Utf8(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Utf8(path) + " is a directory, not a DLL";
    const PeFacts pe = ReadPe(path);
    if (pe.empty)
        return Utf8(path) + " is an empty file (0 bytes), not a DLL: a copy or download that did not finish "
                            "leaves one";
    if (!pe.readable)
        return Utf8(path) + " is not a DLL";
    // A program's exports are no backend's, whatever it is named: judged as
    // one, it would fail checks it was never meant to pass.
    if (!pe.dll)
        return Utf8(path) + " is not a DLL but a program";
    if (pe.machine != ownMachine)
        return Utf8(path) + " is a backend for the " + MachineName(pe.machine) + " edition; this is the " +
               MachineName(ownMachine) + " VornelCheck: run bin\\" + MachineName(pe.machine) +
               "\\VornelCheck.exe";
    return "";
}

// What the backend printed while a check ran: its own output, and no fault.
void PrintBackendOutput(const std::string& output)
{
    for (const std::string& line : Lines(output))
        printf("      the backend printed: %s\n", line.c_str());
}

// One check's row, counted and added to the JSON rows (which the page is
// also made from), and printed unless the run prints JSON.
void PrintRow(const std::string& name, const Verdict& verdict, const std::string& backendOutput, bool json,
              int (&counts)[statusCount], std::string& rows)
{
    ++counts[int(verdict.status)];
    rows += std::string(rows.empty() ? "" : ",\n") + "  {\"name\": " + Json(name) + ", \"status\": " +
            Json(statusNames[int(verdict.status)]) + ", \"detail\": " + Json(verdict.detail) +
            ", \"backendOutput\": " + (backendOutput.empty() ? "null" : Json(backendOutput)) + "}";
    if (!json) {
        printf("%s  %-36s %s\n", statusNames[int(verdict.status)], name.c_str(), verdict.detail.c_str());
        PrintBackendOutput(backendOutput);
        fflush(stdout);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc == 9 && std::wstring(argv[1]) == L"--run") {
        WatchThisProcess(argv[8]);
        CheckSettings settings;
        settings.discoveryLimitMs = wcstoul(argv[4], nullptr, 10);
        settings.pin = Utf8(argv[5]);
        settings.device = wcstoull(argv[6], nullptr, 10);
        settings.devicesKnown = argv[7][0] == L'=';
        for (const wchar_t* at = argv[7] + 1; settings.devicesKnown && *at;) {
            wchar_t* end = nullptr;
            settings.devices.push_back(wcstoull(at, &end, 10));
            at = *end ? end + 1 : end;
        }
        UseSettings(settings);
        RunOne(Utf8(argv[2]), argv[3]);
        return 0;
    }

    if (AnsweredPreamble({"VornelCheck", "holds a backend DLL to the contract of vornel.h.", usage}, argc, argv))
        return nothingFailed;
    Options options;
    if (const std::string problem = Parse(argc, argv, options); !problem.empty())
        return AnswerUnusable("VornelCheck", problem, usage, cannotCheck, HasArgument(argc, argv, L"--json"));
    if (const std::string why = Uncheckable(options.backend); !why.empty())
        return AnswerUnusable("VornelCheck", why, nullptr, cannotCheck, options.json);

    int counts[statusCount] = {};
    bool refused = false;
    bool unloadable = false;
    std::string rows;
    std::string skipReason;  // why the checks still to come cannot run, or ""
    if (!options.json)
        printf("VornelCheck: %s\n", Utf8(options.backend).c_str());
    for (const Check& check : AllChecks()) {
        Outcome outcome{{Status::Skip, "skipped: " + skipReason}, Ending::Verdict};
        if (skipReason.empty()) {
            outcome = RunInChild(check, options);
            skipReason = Blocking(check, outcome);
            if (outcome.hungAtEnd && options.hungAtEnd.empty())
                options.hungAtEnd = check.name;
            options.endsSeen += outcome.ended;
        }
        unloadable |= outcome.ending == Ending::Unloadable;
        if (!options.devicesKnown && outcome.listed) {
            options.devices = outcome.devices;
            options.devicesKnown = true;
        }
        Verdict& verdict = outcome.verdict;
        // What a backend does with a call that vornel.h forbids hosts is its
        // own affair: told, and no failure.
        if (check.forbiddenCall && verdict.status == Status::Fail) {
            verdict.status = Status::Note;
            verdict.detail = std::string(forbiddenCallNote) + verdict.detail;
        }
        refused |= check.name == "init" && verdict.detail.rfind(refusalDetail, 0) == 0;
        PrintRow(check.name, verdict, outcome.backendOutput, options.json, counts, rows);
    }
    PrintRow(processEndCheck, ProcessEnd(options), "", options.json, counts, rows);
    const ExitStatus status = unloadable                  ? cannotCheck
                              : counts[int(Status::Fail)] ? checkFailed
                              : refused                   ? backendRefused
                                                          : nothingFailed;
    char totals[160];
    snprintf(totals, sizeof totals,
             "\n ],\n \"pass\": %d, \"fail\": %d, \"skip\": %d, \"note\": %d, \"refusedInit\": %s, \"loads\": %s, "
             "\"exitStatus\": %d}",
             counts[0], counts[1], counts[2], counts[3], refused ? "true" : "false", unloadable ? "false" : "true",
             int(status));
    const std::string report = "{\"backend\": " + Json(options.backend) + ", \"checks\": [\n" + rows + totals;
    if (const std::string why = options.html.empty() ? "" : WriteCheckPage(options.html, report, {options.backend,
            options.timeoutSeconds, options.settings.discoveryLimitMs, options.settings.pin.size(),
            options.settings.device}); !why.empty())
        return AnswerUnusable("VornelCheck", why, nullptr, cannotCheck, options.json);
    if (options.json) {
        printf("%s\n", report.c_str());
        return status;
    }
    printf("Checks: %d PASS, %d FAIL, %d SKIP", counts[0], counts[1], counts[2]);
    printf(counts[int(Status::Note)] ? ", %d NOTE\n" : "\n", counts[int(Status::Note)]);
    if (unloadable)
        printf("The backend does not load: nothing could be checked.\n");
    if (refused)
        printf("The backend refused BT_Init: nothing beyond its exports and its refusal could be checked.\n");
    return status;
}
