// VornelTrace: reads the traces the capture build of Vornel.dll writes.
//   VornelTrace info [--json] TRACE
//   VornelTrace dump [--json] TRACE
//   VornelTrace replay [--dir DIRECTORY] [--timing recorded|fast] [--pin PIN] [--json] TRACE
//   VornelTrace diff [--json] A B
//   VornelTrace export --format chrome TRACE [-o FILE.json]
//   VornelTrace timeline TRACE [-o FILE.html]
// Exit status 0 when the trace reads whole and, for info, breaks no rule of
// the contract, for replay, nothing diverged, for diff, the two agree; 1 when
// something broke, diverged or differs; 2 for a command line it does not
// take, or a file that cannot be read or is not a trace; 3 when the trace
// stops making sense before its end (a host killed mid-write, a damaged
// copy) and nothing else was found, its whole blocks having been used.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ChromeExport.h"
#include "OutputFile.h"
#include "Replay.h"
#include "Text.h"
#include "TimelinePage.h"
#include "Trace.h"
#include "TraceInfo.h"
#include "TraceText.h"
#include "TraceVerbs.h"
#include "vornel.h"

namespace {

enum Status { agreed = 0, found = 1, unusable = 2, cutShort = 3 };

const char* const usage =
    "usage: VornelTrace info [--json] TRACE\n"
    "       VornelTrace dump [--json] TRACE\n"
    "       VornelTrace replay [--dir DIRECTORY] [--timing recorded|fast] [--pin PIN] [--json] TRACE\n"
    "       VornelTrace diff [--json] A B\n"
    "       VornelTrace export --format chrome TRACE [-o FILE.json]\n"
    "       VornelTrace timeline TRACE [-o FILE.html]\n"
    "       VornelTrace --help | --version\n";

// More than any session writes; a larger file is not read at all.
constexpr ULONGLONG largestTrace = 1ull << 30;

struct Options {
    std::wstring verb;
    std::vector<std::wstring> traces;
    bool json = false;
    ReplayOptions replay;
    std::wstring format;  // export's
    std::wstring output;  // -o: export's and timeline's file; else standard output
};

bool Writes(const std::wstring& verb)
{
    return verb == L"export" || verb == L"timeline";
}

// "" when the command line is one to run; else what to print before the
// usage ("help" and "version" for those requests).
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
        } else if (argument == L"--dir" && options.verb == L"replay") {
            if (!hasValue)
                return "--dir takes a directory";
            options.replay.directory = FullPath(argv[++i]);
        } else if (argument == L"--timing" && options.verb == L"replay") {
            const std::wstring timing = hasValue ? argv[++i] : L"";
            if (timing != L"recorded" && timing != L"fast")
                return "--timing takes recorded or fast";
            options.replay.recordedTiming = timing == L"recorded";
        } else if (argument == L"--pin" && options.verb == L"replay") {
            const std::wstring pin = hasValue ? argv[++i] : L"";
            if (pin.empty() || pin.size() > 16)
                return "--pin takes a PIN of 1 to 16 characters";
            options.replay.pin = Utf8(pin);
        } else if (argument == L"--format" && options.verb == L"export") {
            options.format = hasValue ? argv[++i] : L"";
            if (options.format != L"chrome")
                return "--format takes chrome";
        } else if (argument == L"-o" && Writes(options.verb)) {
            if (!hasValue)
                return "-o takes a file";
            options.output = FullPath(argv[++i]);
        } else if (argument.size() > 1 && argument[0] == L'-') {
            return "unknown option " + Utf8(argument) + (options.verb.empty() ? "" : " for " + Utf8(options.verb));
        } else if (options.verb.empty()) {
            options.verb = argument;
            if (argument != L"info" && argument != L"dump" && argument != L"replay" && argument != L"diff" &&
                !Writes(argument))
                return "unknown verb " + Utf8(argument);
        } else {
            options.traces.push_back(argument);
        }
    }
    if (options.verb.empty())
        return "which verb? info, dump, replay, diff, export or timeline";
    if (options.verb == L"export" && options.format.empty())
        return "export takes --format chrome";
    const size_t wanted = options.verb == L"diff" ? 2 : 1;
    if (options.traces.size() != wanted)
        return Utf8(options.verb) + (wanted == 2 ? " takes two traces" : " takes one trace");
    return "";
}

// Help, the version, or why nothing could be done, as asked.
int Answer(const std::string& problem, const std::string& why, bool json)
{
    if (problem == "help" || problem == "version") {
        const std::string version = std::to_string(VORNEL_VERSION_MAJOR) + "." + std::to_string(VORNEL_VERSION_MINOR) +
                                    "." + std::to_string(VORNEL_VERSION_PATCH) + "." +
                                    std::to_string(VORNEL_VERSION_BUILD);
        const std::string text = problem == "help" ? std::string(usage) : "VornelTrace " + version + "\n";
        if (json)
            printf("{\"%s\": %s}\n", problem == "help" ? "usage" : "version",
                   Json(problem == "help" ? usage : version).c_str());
        else
            printf("%s%s", problem == "help" ? "VornelTrace: reads, replays and compares Vornel traces.\n" : "",
                   text.c_str());
        return agreed;
    }
    return AnswerUnusable("VornelTrace", why, problem.empty() ? nullptr : usage, unusable, json);
}

// The file's bytes; "" in `why` when it was read.
std::vector<uint8_t> ReadFileBytes(const std::wstring& path, std::string& why)
{
    std::vector<uint8_t> bytes;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = "cannot open " + Utf8(path) + " (error " + Hex(GetLastError()) + ")";
        return bytes;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || ULONGLONG(size.QuadPart) > largestTrace) {
        why = Utf8(path) + " is larger than any trace (over 1 GiB)";
    } else {
        bytes.resize(size_t(size.QuadPart));
        DWORD read = 0;
        if (!bytes.empty() && (!ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr) || read != bytes.size()))
            why = "cannot read " + Utf8(path);
    }
    CloseHandle(file);
    return bytes;
}

// A trace with at least its session; else why it cannot be used.
trace::Trace Load(const std::wstring& path, std::string& why)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path, why);
    if (!why.empty())
        return {};
    trace::Trace read = trace::ReadTrace(bytes.data(), bytes.size());
    if (!read.hasSession)
        why = Utf8(path) + " is not a usable trace: " + (read.problem.empty() ? "it holds no session" : trace::ProblemText(read));
    return read;
}

void Print(const std::string& text)
{
    fwrite(text.data(), 1, text.size(), stdout);
}

// What the text output says on stderr of a trace that stops early.
int CutShortUnless(int status, const trace::Trace& read, const std::wstring& path, bool json)
{
    if (read.problem.empty())
        return status;
    if (!json)
        fprintf(stderr, "VornelTrace: %s stops making sense %s\n", Utf8(path).c_str(),
                trace::ProblemText(read).c_str());
    return status == agreed ? cutShort : status;
}

int Run(const Options& options)
{
    std::vector<trace::Trace> traces;
    for (const std::wstring& path : options.traces) {
        std::string why;
        traces.push_back(Load(path, why));
        if (!why.empty())
            return Answer("", why, options.json);
    }
    const trace::Trace& first = traces[0];
    int status = agreed;
    std::string out;
    if (options.verb == L"info") {
        const trace::InfoReport report = trace::Info(first);
        out = options.json ? report.json + "\n" : report.text;
        status = report.contractBroken ? found : agreed;
    } else if (options.verb == L"dump") {
        trace::Dump(first, options.json, out);
    } else if (Writes(options.verb)) {
        out = options.verb == L"export" ? trace::ChromeExport(first) : trace::TimelinePage(first);
        if (!options.output.empty()) {
            if (const std::string why = WriteOutputFile(options.output, out); !why.empty())
                return Answer("", why, options.json);
            out.clear();
        } else {
            // The page and the JSON byte for byte, not with line ends rewritten.
            _setmode(_fileno(stdout), _O_BINARY);
        }
    } else if (options.verb == L"diff") {
        status = trace::Diff(first, traces[1], options.json, out) ? found : agreed;
        Print(out);
        return CutShortUnless(CutShortUnless(status, first, options.traces[0], options.json), traces[1],
                              options.traces[1], options.json);
    } else {
        std::string why;
        const int diverged = Replay(first, options.replay, options.json, out, why);
        if (diverged < 0)
            return Answer("", why, options.json);
        status = diverged ? found : agreed;
    }
    Print(out);
    return CutShortUnless(status, first, options.traces[0], options.json);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    Options options;
    const std::string problem = Parse(argc, argv, options);
    if (!problem.empty())
        return Answer(problem, problem, HasArgument(argc, argv, L"--json"));
    return Run(options);
}
