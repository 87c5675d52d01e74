// VornelInfo: what the library's backend probe would do in a host's
// directory, and why; which Vornel.dll the host would load and whether it
// fits; where that host's log is, and what its last probe says.
//   VornelInfo [--dir DIRECTORY] [--host PROGRAM] [--init] [--json] [--html FILE]
// Every backend is loaded and called in a watched child process under a
// time limit, which reports over a channel of its own: what a backend
// prints is shown as its output, and a backend that crashes, hangs or ends
// the process is named with the call it did so in.
// Exit status 0 when a backend would be kept (with --init) or loads
// (without) and, for a host, a Vornel.dll of its edition is found; 1 when
// not, or when the library and the backends are of different editions; 2
// for a command line it does not take, or a host or directory that is not
// there; 3 when this is the other edition's VornelInfo for that host or
// directory; 4 when a backend crashed, hung or ended the process as it was
// loaded or called, as it would in a host.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "BackendNames.h"
#include "InfoPage.h"
#include "LogPath.h"
#include "PeImage.h"
#include "Probe.h"
#include "ProbeLog.h"
#include "Text.h"
#include "ToolPreamble.h"
#include "Watched.h"

namespace {

const char* const usage =
    "usage: VornelInfo [--dir DIRECTORY] [--host PROGRAM] [--init] [--timeout SECONDS] [--json] [--html FILE]\n"
    "       VornelInfo --help | --version\n"
    "  --dir DIRECTORY    the host's directory, where the search starts (else the host's, or this one)\n"
    "  --host PROGRAM     the host: whether it starts with the Vornel.dll found, and its log\n"
    "  --init             calls each backend's BT_Init, as the library would, to name the one it keeps\n"
    "  --timeout SECONDS  how long loading a backend, or one call of it, may take (30)\n"
    "  --json             the report, or what went wrong, as one JSON document\n"
    "  --html FILE        the report also as one self-contained page, written to FILE\n";

enum ExitStatus { backendFound = 0, noBackend = 1, commandLine = 2, otherEditionsTool = 3, backendFailed = 4 };

struct Options {
    std::wstring directory;  // the host's, where the search starts
    std::wstring host;       // a host program, for its log path; "" for none
    bool init = false;
    bool json = false;
    std::wstring html;  // the page's file, or ""
    unsigned long timeoutSeconds = 30;
};

struct LogFacts {
    std::wstring host;
    std::wstring path;  // "" when the library would write no log
    std::string why;    // why it would write none
    LogContents contents;  // of the log there
};

struct JudgedHost {
    std::wstring path;
    WORD machine = 0;      // 0 where it cannot be read
    bool imports = false;  // it imports Vornel.dll, rather than loading it at run time
    std::string problem;   // why it would not start, or not load Vornel.dll; "" if it would
};

// The hosts, and the Vornel.dll their loader would take.
struct HostFacts {
    std::vector<JudgedHost> hosts;  // the host given, or every program in the directory that imports Vornel.dll
    WORD hostMachine = 0;   // the hosts' one edition; 0 without a host, or where they are of several
    std::wstring hostPath;  // the one host, given or found alone; "" for none or several
    LibraryFacts library;
    std::string problem;    // every host's problem, each after its name where there are several; "" for none
};

bool ImportsVornel(const PeFacts& pe)
{
    for (const std::string& import : pe.imports)
        if (_stricmp(import.c_str(), "Vornel.dll") == 0)
            return true;
    return false;
}

// Every program in `directory` that imports Vornel.dll: the hosts there.
std::vector<std::wstring> HostsIn(const std::wstring& directory)
{
    std::vector<std::wstring> hosts;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((directory + L"\\*.exe").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return hosts;
    do {
        const std::wstring path = directory + L"\\" + entry.cFileName;
        if (ImportsVornel(ReadPe(path)))
            hosts.push_back(path);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return hosts;
}

// Where the library and the backends found are of different editions, what
// that means for the host; "" where they agree.
std::string EditionMismatch(const HostFacts& host, const std::vector<BackendFacts>& backends)
{
    const LibraryFacts& library = host.library;
    std::string others;
    for (const BackendFacts& b : backends)
        if (b.found && b.machine && library.found && library.machine && b.machine != library.machine)
            others += (others.empty() ? "" : ", ") + Utf8(b.name) + " is " + MachineName(b.machine);
    if (others.empty())
        return "";
    const std::string mixed = "Vornel.dll is " + MachineName(library.machine) + ", and " + others;
    if (!host.hostMachine)
        return mixed + ": a host of either edition finds one of them unusable. Ship the library and the "
                       "backends of the host's edition together";
    const std::string hostIs = "the host is " + MachineName(host.hostMachine);
    if (library.machine != host.hostMachine)
        return mixed + "; " + hostIs + ", so Vornel.dll is the wrong one: ship the " +
               MachineName(host.hostMachine) + " edition's Vornel.dll beside it";
    return mixed + "; " + hostIs + ", so those backends are the wrong ones: ship their " +
           MachineName(host.hostMachine) + " builds";
}

// A host that imports Vornel.dll does not start without one of its edition;
// one that loads it at run time starts, and its LoadLibrary fails.
std::string StartProblem(const JudgedHost& host, const LibraryFacts& library)
{
    const bool otherEdition = library.found && host.machine && library.machine != host.machine;
    const std::string editions = "the host is " + MachineName(host.machine) + " and Vornel.dll is " +
                                 MachineName(library.machine);
    const std::string ship = "; ship the " + MachineName(host.machine) + " edition's Vornel.dll beside it";
    if (host.imports && !library.found)
        return "Vornel.dll is nowhere the host's loader looks, and the host imports it: it will not start "
               "(error C0000135)";
    if (host.imports && otherEdition)
        return editions + ": the host will not start (error C000007B)" + ship;
    const std::string runTime = "the host does not import Vornel.dll, so it starts, and loads it at run time: ";
    if (!library.found)
        return runTime + "its LoadLibrary of Vornel.dll fails with error 0000007E (126), as Vornel.dll is nowhere "
                         "the loader looks";
    if (otherEdition)
        return runTime + "its LoadLibrary of Vornel.dll fails with error 000000C1 (193), as " + editions + ship;
    return "";
}

void JudgeHosts(HostFacts& facts, const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths) {
        JudgedHost host;
        host.path = path;
        const PeFacts pe = ReadPe(path);
        host.machine = pe.machine;
        host.imports = ImportsVornel(pe);
        host.problem = StartProblem(host, facts.library);
        facts.hosts.push_back(host);
        if (!host.problem.empty()) {
            const std::wstring name = path.substr(path.rfind(L'\\') + 1);
            facts.problem += (facts.problem.empty() ? "" : "; ") +
                             (paths.size() > 1 ? Utf8(name) + ": " : std::string()) + host.problem;
        }
    }
    if (facts.hosts.empty())
        return;
    if (facts.hosts.size() == 1)
        facts.hostPath = facts.hosts.front().path;
    // One edition for the directory, where every host agrees.
    facts.hostMachine = facts.hosts.front().machine;
    for (const JudgedHost& host : facts.hosts)
        facts.hostMachine = host.machine == facts.hostMachine ? facts.hostMachine : 0;
}

// The edition the directory is for: its host's, else its Vornel.dll's where
// the backends found agree with it; 0 where they do not, and no one edition is.
WORD DirectoryMachine(const HostFacts& facts, const std::vector<SearchPlace>& order)
{
    if (facts.hostMachine)
        return facts.hostMachine;
    if (!facts.library.found)
        return ownMachine;
    for (const wchar_t* name : backendNames) {
        const std::wstring path = FoundPath(name, order);
        const WORD machine = path.empty() ? 0 : ReadPe(path).machine;
        if (machine && machine != facts.library.machine)
            return 0;
    }
    return facts.library.machine;
}

// A full path's attributes, read through its long form: a host whose path
// is over the ordinary limit is still there, and gets no log.
DWORD Attributes(const std::wstring& path)
{
    const bool drivePath = path.size() > 2 && path[1] == L':';
    return GetFileAttributesW(((drivePath ? L"\\\\?\\" : L"") + path).c_str());
}

// Reads the command line; "" when it is one to report on, else what is
// wrong, in words.
std::string Parse(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if ((argument == L"--dir" || argument == L"--host") && i + 1 < argc)
            (argument == L"--dir" ? options.directory : options.host) = FullPath(argv[++i]);
        else if (argument == L"--init")
            options.init = true;
        else if (argument == L"--json")
            options.json = true;
        else if (argument == L"--html" && i + 1 < argc)
            options.html = FullPath(argv[++i]);
        else if (argument == L"--timeout") {
            if (i + 1 == argc || (options.timeoutSeconds = Seconds(argv[++i])) == 0)
                return "--timeout takes a number of seconds above 0";
        } else if (argument == L"--dir" || argument == L"--host")
            return Utf8(argument) + " takes a " + (argument == L"--dir" ? "directory" : "program");
        else if (argument == L"--html")
            return "--html takes a file";
        else
            return "unknown option " + Utf8(argument);
    }
    // A name mistyped must not read as a clean report on another place.
    const DWORD directory = options.directory.empty() ? 0 : Attributes(options.directory);
    if (directory == INVALID_FILE_ATTRIBUTES || (directory && !(directory & FILE_ATTRIBUTE_DIRECTORY)))
        return "no such directory: " + Utf8(options.directory);
    const DWORD host = options.host.empty() ? 0 : Attributes(options.host);
    if (host == INVALID_FILE_ATTRIBUTES || (host & FILE_ATTRIBUTE_DIRECTORY))
        return "no such host program: " + Utf8(options.host);
    if (options.directory.empty())
        options.directory = options.host.empty() ? FullPath(L".") : options.host.substr(0, options.host.rfind(L'\\'));
    return "";
}

LogFacts InspectLog(const std::wstring& host, const std::vector<SearchPlace>& order)
{
    LogFacts facts{host, L"", "", {}};
    char narrow[FileLogger::pathCapacity];
    switch (MakeLogPath(host.c_str(), host.size(), narrow)) {
    case LogPathOutcome::PathTooLong:
        facts.why = "no log: the log path would be " + std::to_string(host.size() + wcslen(logPathSuffix)) +
                    " UTF-16 units, over the " + std::to_string(MAX_PATH) + " the library allows";
        return facts;
    case LogPathOutcome::OutsideCodePage:
        facts.why = "no log: the log path has characters with no exact form in the ANSI code page (" +
                    std::to_string(GetACP()) + ")";
        return facts;
    case LogPathOutcome::NarrowTooLong:
        facts.why = "no log: the log path in the ANSI code page needs more than " +
                    std::to_string(FileLogger::pathCapacity - 1) + " bytes";
        return facts;
    case LogPathOutcome::Made:
        break;
    }
    facts.path = host + logPathSuffix;
    facts.contents = LastProbe(facts.path, order);
    return facts;
}

template <typename T>
std::string JsonOrNull(bool present, const T& value) { return present ? Json(value) : "null"; }

// The backend the library would keep (with --init) or load first; null
// where none, or where one before it crashes, hangs or ends the process,
// which ends a host's probe there too.
const BackendFacts* Kept(const std::vector<BackendFacts>& backends, bool init)
{
    for (const BackendFacts& backend : backends) {
        if (!backend.failure.empty())
            return nullptr;
        if (backend.loads && (!init || backend.initResult == 0))
            return &backend;
    }
    return nullptr;
}

const BackendFacts* Failed(const std::vector<BackendFacts>& backends)
{
    for (const BackendFacts& backend : backends)
        if (!backend.failure.empty())
            return &backend;
    return nullptr;
}

ExitStatus Verdict(const HostFacts& host, const std::vector<BackendFacts>& backends, const std::string& mismatch,
                   bool init)
{
    if (Failed(backends))
        return backendFailed;
    return host.problem.empty() && mismatch.empty() && Kept(backends, init) ? backendFound : noBackend;
}

void PrintJson(const Options& options, const HostFacts& host, const std::vector<BackendFacts>& backends,
               const std::string& mismatch, const LogFacts* log)
{
    const LibraryFacts& library = host.library;
    std::string hosts;
    for (const JudgedHost& judged : host.hosts)
        hosts += std::string(hosts.empty() ? "" : ",\n") + "   {\"path\": " + Json(judged.path) +
                 ", \"edition\": " + Json(MachineName(judged.machine)) + ", \"importsVornel\": " +
                 (judged.imports ? "true" : "false") + ", \"problem\": " +
                 JsonOrNull(!judged.problem.empty(), judged.problem) + "}";
    printf("{\"edition\": %s, \"applicationDirectory\": %s, \"init\": %s, \"exitStatus\": %d,\n"
           " \"host\": %s, \"hostEdition\": %s, \"hosts\": [%s%s],\n"
           " \"library\": {\"found\": %s, \"foundIn\": %s, \"path\": %s, \"edition\": %s, \"version\": %s, "
           "\"checked\": %s, \"build\": %s, \"problem\": %s},\n \"editionMismatch\": %s,\n \"backends\": [\n",
           Json(MachineName(ownMachine)).c_str(), Json(options.directory).c_str(), options.init ? "true" : "false",
           int(Verdict(host, backends, mismatch, options.init)),
           JsonOrNull(!host.hostPath.empty(), host.hostPath).c_str(),
           JsonOrNull(host.hostMachine != 0, MachineName(host.hostMachine)).c_str(), hosts.empty() ? "" : "\n",
           hosts.c_str(),
           library.found ? "true" : "false", JsonOrNull(library.found, library.foundIn).c_str(),
           JsonOrNull(library.found, library.path).c_str(),
           JsonOrNull(library.found, MachineName(library.machine)).c_str(),
           JsonOrNull(!library.version.empty(), library.version).c_str(),
           library.build == "checked" ? "true" : "false", JsonOrNull(library.found, library.build).c_str(),
           JsonOrNull(!host.problem.empty(), host.problem).c_str(), JsonOrNull(!mismatch.empty(), mismatch).c_str());
    for (size_t i = 0; i < backends.size(); ++i) {
        const BackendFacts& b = backends[i];
        std::string missing;
        for (const std::string& name : b.missingExports)
            missing += (missing.empty() ? "" : ", ") + Json(name);
        printf("  {\"name\": %s, \"found\": %s, \"foundIn\": %s, \"path\": %s, \"fromCurrentDirectory\": %s,\n"
               "   \"loads\": %s, \"loadError\": %s, \"loadErrorText\": %s, \"diagnosis\": %s,\n"
               "   \"version\": %s, \"missingExports\": [%s], \"initResult\": %s, \"exitResult\": %s,\n"
               "   \"failure\": %s, \"output\": %s, \"leftRunning\": %s}%s\n",
               Json(b.name).c_str(), b.found ? "true" : "false", JsonOrNull(b.found, b.foundIn).c_str(),
               JsonOrNull(b.found, b.path).c_str(), b.foundIn == "current directory" ? "true" : "false",
               b.loads ? "true" : "false", JsonOrNull(!b.loads && b.failure.empty(), Hex(b.loadError)).c_str(),
               JsonOrNull(!b.loads && b.failure.empty(), b.loadErrorText).c_str(),
               JsonOrNull(!b.diagnosis.empty(), b.diagnosis).c_str(),
               JsonOrNull(!b.version.empty(), b.version).c_str(), missing.c_str(),
               b.initResult ? std::to_string(*b.initResult).c_str() : "null",
               b.exitResult ? std::to_string(*b.exitResult).c_str() : "null",
               JsonOrNull(!b.failure.empty(), b.failure).c_str(), JsonOrNull(!b.output.empty(), b.output).c_str(),
               JsonOrNull(!b.leftRunning.empty(), b.leftRunning).c_str(), i + 1 < backends.size() ? "," : "");
    }
    const BackendFacts* kept = Kept(backends, options.init);
    printf(" ],\n \"%s\": %s", options.init ? "kept" : "firstLoading", JsonOrNull(kept, kept ? kept->name : L"").c_str());
    if (log) {
        std::string probe;
        for (const ExplainedLine& line : log->contents.lastProbe)
            probe += std::string(probe.empty() ? "" : ",\n") + "   {\"line\": " + Json(line.line) +
                     ", \"meaning\": " + Json(line.meaning) + "}";
        printf(",\n \"log\": {\"host\": %s, \"path\": %s, \"note\": %s, \"state\": %s,\n  \"lastProbe\": [%s%s]}",
               Json(log->host).c_str(), JsonOrNull(!log->path.empty(), log->path).c_str(),
               JsonOrNull(!log->why.empty(), log->why).c_str(),
               JsonOrNull(!log->contents.state.empty(), log->contents.state).c_str(), probe.empty() ? "" : "\n",
               probe.c_str());
    }
    printf("\n}\n");
}

std::string Capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// What a backend printed as it was loaded and called: its own output, no fault.
void PrintOutput(const std::string& output)
{
    for (const std::string& line : Lines(output))
        printf("   printed     %s\n", line.c_str());
}

void PrintText(const Options& options, const HostFacts& host, const std::vector<BackendFacts>& backends,
               const std::string& mismatch, const LogFacts* log)
{
    printf("Vornel backend probe for %s (%s edition)\n", Utf8(options.directory).c_str(),
           MachineName(ownMachine).c_str());
    const LibraryFacts& library = host.library;
    if (!host.hosts.empty())
        printf("\n%s\n", host.hosts.size() > 1 ? "Hosts" : "Host");
    for (const JudgedHost& judged : host.hosts) {
        printf("   %s%s, %s, %s\n", options.host.empty() ? "found       " : "given       ", Utf8(judged.path).c_str(),
               MachineName(judged.machine).c_str(),
               judged.imports ? "imports Vornel.dll" : "does not import Vornel.dll");
        if (!judged.problem.empty())
            printf("   PROBLEM     %s\n", judged.problem.c_str());
    }
    if (host.hosts.size() > 1)
        printf("   NOTE        %zu programs here import Vornel.dll: give one with --host for its log\n",
               host.hosts.size());
    printf("\nVornel.dll\n");
    if (library.found)
        printf("   found       in the %s: %s\n   edition     %s\n   version     %s\n   build       %s\n",
               library.foundIn.c_str(), Utf8(library.path).c_str(), MachineName(library.machine).c_str(),
               library.version.empty() ? "(no version resource)" : library.version.c_str(),
               library.build == "checked"   ? "checked: every call checked, each misuse reported in the host's log"
               : library.build == "capture" ? "capture: every call recorded in a trace beside the host "
                                              "(<host path>-Vornel-<pid>.vtrace), no misuse reported"
                                            : "release");
    else
        printf("   found       no, in none of the searched directories\n");
    if (!mismatch.empty())
        printf("   PROBLEM     %s\n", mismatch.c_str());
    int number = 0;
    for (const BackendFacts& b : backends) {
        printf("\n%d. %s\n", ++number, Utf8(b.name).c_str());
        if (!b.found) {
            printf("   found       no, in none of the searched directories\n");
        } else {
            printf("   found       in the %s: %s\n", b.foundIn.c_str(), Utf8(b.path).c_str());
            if (b.foundIn == "current directory")
                printf("   WARNING     it comes from the current directory: a DLL of this name planted in\n"
                       "               a document folder would be loaded instead; ship backends in the\n"
                       "               application's directory or a system directory\n");
            printf("   version     %s\n", b.version.empty() ? "(no version resource)" : b.version.c_str());
        }
        PrintOutput(b.output);
        if (!b.leftRunning.empty())
            printf("   left        %s running, ended with the inspection\n", b.leftRunning.c_str());
        if (!b.loads && b.failure.empty()) {
            printf("   loads       no: error %s, %s\n", Hex(b.loadError).c_str(), b.loadErrorText.c_str());
            if (!b.diagnosis.empty())
                printf("               %s\n", b.diagnosis.c_str());
            continue;
        }
        if (!b.failure.empty())
            printf("   FAILED      it %s\n", b.failure.c_str());
        if (!b.loads)
            continue;
        printf("   loads       yes\n");
        if (b.missingExports.empty())
            printf("   exports     all 18\n");
        for (const std::string& name : b.missingExports)
            printf("   lacks       %s%s\n", name.c_str(),
                   name == "BT_Init" ? " (the library counts it as refusing)" : " (the library answers 3 for it)");
        if (options.init && b.initResult)
            printf("   BT_Init     %d, %s\n", *b.initResult, *b.initResult == 0 ? "accepted" : "refused");
        if (b.exitResult)
            printf("   BT_Exit     %d\n", *b.exitResult);
    }
    const BackendFacts* kept = Kept(backends, options.init);
    printf("\n");
    if (const BackendFacts* failed = Failed(backends))
        printf("%s %s: a host's probe would meet the same.\n", Utf8(failed->name).c_str(), failed->failure.c_str());
    else if (!host.problem.empty())
        // Several hosts' problems start with their names, as they are spelt.
        printf("%s.\n", host.hosts.size() > 1 ? host.problem.c_str() : Capitalised(host.problem).c_str());
    else if (!mismatch.empty())
        printf("The library and the backends are of different editions: %s.\n", mismatch.c_str());
    else if (!kept)
        printf("No backend %s: BT_Init would answer 1 (BT_ERROR_NO_BACKEND).\n",
               options.init ? "accepts" : "loads");
    else if (options.init)
        printf("The library would keep %s.\n", Utf8(kept->name).c_str());
    else
        printf("%s loads first; --init tells whether it accepts.\n", Utf8(kept->name).c_str());
    if (log) {
        printf("\nLog of %s:\n  %s\n", Utf8(log->host).c_str(),
               log->path.empty() ? log->why.c_str() : Utf8(log->path).c_str());
        if (!log->path.empty())
            printf("  %s\n", log->contents.state.c_str());
        if (!log->contents.lastProbe.empty())
            printf("\nIts last probe, line by line:\n");
        for (const ExplainedLine& line : log->contents.lastProbe)
            printf("  %s\n    %s\n", line.line.c_str(), line.meaning.c_str());
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 5 && std::wstring(argv[1]) == L"--inspect") {
        WatchThisProcess(argv[4]);
        InspectInThisProcess(argv[2], std::wstring(argv[3]) == L"1");
        return 0;
    }
    if (AnsweredPreamble({"VornelInfo", "what Vornel.dll's backend probe would meet here, and why.", usage}, argc, argv))
        return backendFound;
    Options options;
    if (const std::string problem = Parse(argc, argv, options); !problem.empty())
        return AnswerUnusable("VornelInfo", problem, usage, commandLine, HasArgument(argc, argv, L"--json"));
    // A missing DLL is reported here, not by a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const std::vector<SearchPlace> order = SearchOrder(options.directory);
    HostFacts host;
    host.library = FindLibrary(order);
    JudgeHosts(host, options.host.empty() ? HostsIn(options.directory) : std::vector<std::wstring>{options.host});
    // A probe by this edition would load nothing of another edition's
    // directory: say which VornelInfo to run instead.
    if (const WORD machine = DirectoryMachine(host, order); machine && machine != ownMachine) {
        const std::string whose = host.hostMachine ? "the host" : "the Vornel.dll there";
        const std::string message = "This is the " + MachineName(ownMachine) + " VornelInfo, and " + whose + " is " +
                                    MachineName(machine) + ": run bin\\" + MachineName(machine) +
                                    "\\VornelInfo.exe for its probe.";
        if (options.json)
            printf("{\"edition\": %s, \"exitStatus\": %d, \"wrongEdition\": %s}\n",
                   Json(MachineName(ownMachine)).c_str(), int(otherEditionsTool), Json(message).c_str());
        else
            printf("%s\n", message.c_str());
        return otherEditionsTool;
    }
    std::vector<BackendFacts> backends;
    for (const wchar_t* name : backendNames)
        backends.push_back(InspectBackend(name, order, options.init, options.timeoutSeconds));
    const std::string mismatch = EditionMismatch(host, backends);
    LogFacts log;
    if (!options.host.empty())
        log = InspectLog(options.host, order);
    (options.json ? PrintJson : PrintText)(options, host, backends, mismatch, options.host.empty() ? nullptr : &log);
    if (const std::string why = options.html.empty() ? "" : WriteInfoPage(options.html, [&] {
            PrintJson(options, host, backends, mismatch, options.host.empty() ? nullptr : &log);
        }); !why.empty())
        return AnswerUnusable("VornelInfo", why, nullptr, commandLine, options.json);
    return Verdict(host, backends, mismatch, options.init);
}
