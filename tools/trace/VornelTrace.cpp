// VornelTrace: reads the traces the capture build of Vornel.dll writes.
//   VornelTrace info [--json] TRACE
//   VornelTrace dump [--json] TRACE
//   VornelTrace replay --dir DIRECTORY [--timing recorded|fast] [--pin [ADDRESS=]PIN]... [--timeout SECONDS] [--json] TRACE
//   VornelTrace diff [--json] A B
//   VornelTrace export --format chrome TRACE [-o FILE.json]
//   VornelTrace timeline TRACE [-o FILE.html]
// One exit status for every verb, the first of these that holds:
//   4  memory ran out;
//   2  a command line it does not take, a file that cannot be read or is
//      not a trace, or a replay that could not run or failed in itself;
//   3  a trace (either, for diff) stops making sense before its end, or was
//      cut inside its session block: whatever else was found is said too,
//      but of the part that reads;
//   1  info found a break of the contract, replay a divergence or a call
//      that did not return, diff a difference;
//   0  none of these.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChromeExport.h"
#include "OutputFile.h"
#include "Replay.h"
#include "ReplayProcess.h"
#include "Text.h"
#include "TimelinePage.h"
#include "ToolPreamble.h"
#include "Trace.h"
#include "TraceInfo.h"
#include "TraceText.h"
#include "TraceVerbs.h"
#include "vornel.h"

namespace {

enum Status { agreed = 0, found = 1, unusable = 2, cutShort = 3, outOfMemory = 4 };

const char* const usage =
    "usage: VornelTrace info [--json] TRACE\n"
    "       VornelTrace dump [--json] TRACE\n"
    "       VornelTrace replay --dir DIRECTORY [--timing recorded|fast] [--pin [ADDRESS=]PIN]... [--timeout SECONDS]\n"
    "                          [--json] TRACE\n"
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

// "00:1A:7D:00:00:01" as a BT_ADDR; false for anything else.
bool ParseAddress(const std::wstring& text, BT_ADDR& address)
{
    if (text.size() != 17)
        return false;
    address = 0;
    for (size_t i = 0; i < 17; ++i) {
        const wchar_t c = text[i];
        if (i % 3 == 2) {
            if (c != L':')
                return false;
            continue;
        }
        const int digit = iswdigit(c) ? c - L'0' : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                               : (c >= L'a' && c <= L'f') ? c - L'a' + 10 : -1;
        if (digit < 0)
            return false;
        address = address << 4 | BT_ADDR(digit);
    }
    return true;
}

// --pin PIN for every device, or --pin ADDRESS=PIN for one; "" when taken.
std::string ParsePin(const std::wstring& value, ReplayOptions& replay)
{
    const size_t equals = value.find(L'=');
    BT_ADDR address = 0;
    const bool forOne = equals != std::wstring::npos && ParseAddress(value.substr(0, equals), address);
    if (equals != std::wstring::npos && !forOne)
        return "--pin takes PIN or ADDRESS=PIN, the address as 00:1A:7D:00:00:01";
    const std::wstring pin = forOne ? value.substr(equals + 1) : value;
    if (pin.empty() || pin.size() > 16)
        return "--pin takes a PIN of 1 to 16 characters";
    if (forOne && !replay.pins.emplace(address, Utf8(pin)).second)
        return "--pin gives device " + Utf8(value.substr(0, equals)) + " two PINs";
    if (!forOne && !replay.pin.empty())
        return "--pin gives every device two PINs";
    (forOne ? replay.pins[address] : replay.pin) = Utf8(pin);
    return "";
}

// "" when the command line is one to run; else what to print before the
// usage.
std::string Parse(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const bool hasValue = i + 1 < argc;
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
            const std::string why = ParsePin(hasValue ? argv[++i] : L"", options.replay);
            if (!why.empty())
                return why;
        } else if (argument == L"--work-directory" && options.verb == L"replay" && hasValue) {
            // Given by replay to the copy of itself it runs there; not for users.
            options.replay.workDirectory = argv[++i];
        } else if (argument == L"--timeout" && options.verb == L"replay") {
            options.replay.callTimeoutSeconds = hasValue ? Seconds(argv[++i]) : 0;
            if (options.replay.callTimeoutSeconds == 0)
                return "--timeout takes a number of seconds above 0";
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

// Ends replay's copy once it has answered, however it answered. The
// backend's threads may still be inside replay's callbacks, which returning
// from wmain would tear down under them first: ending the process here stops
// those threads before anything of replay's goes.
[[noreturn]] void EndTheCopy(int status)
{
    fflush(stdout);
    fflush(stderr);
    ExitProcess(UINT(status));
}

// A file that begins as a trace and ends inside its session block: cut
// short, as any later cut is, though there is nothing to read.
bool CutInItsSession(const trace::Trace& read)
{
    return !read.hasSession && read.version >= trace::firstFormatVersion &&
           read.version <= trace::formatVersion && read.blocks == 0 &&
           read.problem.find("(a write cut short)") != std::string::npos;
}

// A trace with at least its session; else why it cannot be used.
trace::Trace Load(const std::wstring& path, std::string& why)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path, why);
    if (!why.empty())
        return {};
    trace::Trace read = trace::ReadTrace(bytes.data(), bytes.size());
    if (CutInItsSession(read))
        why = Utf8(path) + " is cut short inside its session block, " + trace::ProblemText(read);
    else if (!read.hasSession)
        why = Utf8(path) + " is not a usable trace: " + (read.problem.empty() ? "it holds no session" : trace::ProblemText(read));
    return read;
}

void Print(const std::string& text)
{
    fwrite(text.data(), 1, text.size(), stdout);
}

// A trace that stops early: said on stderr by the text output, and its
// status wins over any finding (see the rule above).
int DamageWins(int status, const trace::Trace& read, const std::wstring& path, bool json)
{
    if (read.problem.empty())
        return status;
    if (!json)
        fprintf(stderr, "VornelTrace: %s stops making sense %s\n", Utf8(path).c_str(),
                trace::ProblemText(read).c_str());
    return cutShort;
}

int Run(const Options& options)
{
    std::vector<trace::Trace> traces;
    std::string cutWhy;  // a trace cut inside its session, said unless another cannot be read at all
    for (const std::wstring& path : options.traces) {
        std::string why;
        traces.push_back(Load(path, why));
        if (!why.empty() && !CutInItsSession(traces.back()))
            return AnswerUnusable("VornelTrace", why, nullptr, unusable, options.json);
        if (cutWhy.empty())
            cutWhy = why;
    }
    if (!cutWhy.empty())
        return AnswerUnusable("VornelTrace", cutWhy, nullptr, cutShort, options.json);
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
                return AnswerUnusable("VornelTrace", why, nullptr, unusable, options.json);
            out.clear();
        } else {
            // The page and the JSON byte for byte, not with line ends rewritten.
            _setmode(_fileno(stdout), _O_BINARY);
        }
    } else if (options.verb == L"diff") {
        status = trace::Diff(first, traces[1], options.json, out) ? found : agreed;
        Print(out);
        return DamageWins(DamageWins(status, first, options.traces[0], options.json), traces[1],
                              options.traces[1], options.json);
    } else if (options.replay.workDirectory.empty()) {
        // The copy in replay's own directory reads the trace again and
        // answers everything, its exit status included.
        std::string why;
        const int copied = ReplayInOwnDirectory(first, options.replay, options.json, why);
        if (copied < 0)
            return AnswerUnusable("VornelTrace", why, nullptr, unusable, options.json);
        return copied;
    } else {
        std::string why;
        const int diverged = Replay(first, options.replay, options.json, out, why);
        if (diverged < 0)
            EndTheCopy(AnswerUnusable("VornelTrace", why, nullptr, unusable, options.json));
        status = diverged ? found : agreed;
    }
    Print(out);
    const int ending = DamageWins(status, first, options.traces[0], options.json);
    if (!options.replay.workDirectory.empty())
        EndTheCopy(ending);
    return ending;
}

// Everything, with replay's and the reader's own failures said as theirs:
// never as a backend's, and never with the status of a damaged trace.
int RunSaying(const Options& options)
{
    int status;
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        status = AnswerUnusable("VornelTrace", "out of memory", nullptr, outOfMemory, options.json);
    } catch (const std::exception& failure) {
        status = AnswerUnusable("VornelTrace", std::string("failed in itself: ") + failure.what(), nullptr, unusable,
                                options.json);
    }
    // Replay's copy ends as it does on every other path: its threads and the
    // backend's may still be running.
    if (!options.replay.workDirectory.empty())
        EndTheCopy(status);
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (AnsweredPreamble({"VornelTrace", "reads, replays and compares Vornel traces.", usage}, argc, argv))
        return agreed;
    Options options;
    if (const std::string problem = Parse(argc, argv, options); !problem.empty())
        return AnswerUnusable("VornelTrace", problem, usage, unusable, HasArgument(argc, argv, L"--json"));
    return RunSaying(options);
}
