/*
 * Reads the library's log and explains its latest probe line by line. LastProbe opens the log
 * sharing everything, and says why when it cannot: the log is absent, the folder is unwritable, or
 * another program holds it. It then parses each line of the fixed layout, walks back to the last
 * line that starts a probe, and keeps that thread's lines from there. Meaning has to know whether
 * a later load line follows, so the lines are explained from last to first. FoundPath and
 * LoadProblem add what the host's search finds today.
 */
#include "ProbeLog.h"

#include <windows.h>

#include <cstdlib>

#include "Text.h"

namespace {

// "YYYY-MM-DD hh:mm:ss.mmm-LEVEL-<thread>-<source in 20>-<message>"
struct LogLine {
    // The whole line as logged, kept for display beside its meaning.
    std::string text;
    // The thread field's text, used only to tell one thread's lines from another's.
    std::string thread;
    // Everything after the source field and its dash.
    std::string message;
};

bool Parse(const std::string& text, LogLine& line)
{
    // The timestamp "YYYY-MM-DD hh:mm:ss.mmm" is 23 characters, so a dash is at 23; the
    // five-character LEVEL ends with a dash at 29, and the thread starts at 30.
    constexpr size_t threadStart = 30;
    if (text.size() < threadStart + 4 || text[23] != '-' || text[29] != '-')
        return false;
    const size_t threadEnd = text.find('-', threadStart);
    // The source field is 20 right-aligned characters and a dash, 21 in all. Only DllThunk lines
    // pass. Example: a thread dash at 34 puts the source at 35 to 55 and the message at 56, which
    // is 34 + 22.
    if (threadEnd == std::string::npos || text.size() < threadEnd + 22 ||
        text.compare(threadEnd + 1, 21, "            DllThunk-") != 0)
        return false;
    line = {text, text.substr(threadStart, threadEnd - threadStart), text.substr(threadEnd + 22)};
    return true;
}

// The name after `prefix` in `message`, up to `end`; "" when it is not there.
std::string Between(const std::string& message, const std::string& prefix, const std::string& end)
{
    if (message.compare(0, prefix.size(), prefix) != 0)
        return "";
    // Example: "Load Dll A.DLL Failed, Error = 7E" with prefix "Load Dll " and end " Failed" gives
    // "A.DLL". A prefix without the end gives "".
    const size_t stop = message.find(end, prefix.size());
    return stop == std::string::npos ? "" : message.substr(prefix.size(), stop - prefix.size());
}

DWORD ErrorOf(const std::string& message)
{
    const size_t at = message.rfind("Error = ");
    // The last "Error = " in the message counts. Its hex digits start 8 characters after it, and a
    // message without it gives 0.
    return at == std::string::npos ? 0 : DWORD(strtoul(message.c_str() + at + 8, nullptr, 16));
}

bool IsLoad(const LogLine& line)
{
    return line.message.compare(0, 9, "Load Dll ") == 0;
}

// What one probe line means, knowing whether the probe loaded another name
// after it, and what the search finds for that name now.
std::string Meaning(const LogLine& line, bool anotherNameFollows, const std::vector<SearchPlace>& order)
{
    const std::string& message = line.message;
    // Failed is tried first; a load line whose name is not followed by " Failed" falls through to
    // the " Succ" form below.
    if (const std::string name = Between(message, "Load Dll ", " Failed"); !name.empty()) {
        const DWORD error = ErrorOf(message);
        std::string meaning = name + " did not load: error " + Hex(error) + " (" + PlatformMessage(error, name) + ").";
        // The log holds the name in the ANSI code page, so it is widened with FromAnsi before the
        // search.
        const std::wstring found = FoundPath(FromAnsi(name), order);
        // For a missing module, today's search tells whether the name is absent everywhere or
        // present, and LoadProblem then says what else is at fault.
        if (error == ERROR_MOD_NOT_FOUND)
            meaning += found.empty() ? " " + name + " is nowhere the host's loader looks."
                                     : " " + name + " is at " + Utf8(found) + " now, so " +
                                           LoadProblem(found, error, order) + ".";
        return meaning + " The probe went on to the next name.";
    }
    if (const std::string name = Between(message, "Load Dll ", " Succ"); !name.empty()) {
        std::string meaning = name + " loaded. \"Succ\" means loaded, not accepted: the log does not say what its "
                                     "BT_Init answered.";
        if (const std::wstring found = FoundPath(FromAnsi(name), order); !found.empty())
            meaning += " The host's loader finds it at " + Utf8(found) + " now.";
        if (anotherNameFollows)
            meaning += " The probe went on to another name, so its BT_Init refused.";
        else
            meaning += " It is the last name tried: the library kept it if its BT_Init accepted; "
                       "VornelInfo --init tells.";
        return meaning;
    }
    if (const std::string function = Between(message, "Binding Func ", " Failed"); !function.empty())
        return "the backend just loaded lacks " + function +
               (function == "BT_Init" ? ": the library counts it as refusing."
                                      : ": the library answers 3 (BT_ERROR_NOT_READY) for it.");
    return "not a line of the probe";
}

// Whether a file can be made in the folder of `path`, as the library makes
// its log there: a file of a name of its own, made and gone at once. False
// only where the folder refuses writing, GetLastError saying why.
bool CanWriteBeside(const std::wstring& path)
{
    // The trial name carries this process's id, so runs that overlap do not collide. Example:
    // C:\Host\app.exe gives C:\Host\VornelInfo-1234.tmp. DELETE_ON_CLOSE removes it at
    // CloseHandle.
    const std::wstring trial = path.substr(0, path.rfind(L'\\') + 1) + L"VornelInfo-" +
                               std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    const DWORD error = GetLastError();
    // Any error other than these refusals, for example the name already existing, counts as
    // writable.
    return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT && error != ERROR_NETWORK_ACCESS_DENIED;
}

}  // namespace

LogContents LastProbe(const std::wstring& logPath, const std::vector<SearchPlace>& order)
{
    LogContents contents;
    // As the library's own processes open it, sharing everything: only
    // another program's handle keeps it from being read.
    HANDLE file = CreateFileW(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing file alone is ambiguous; the write trial separates a folder the library cannot
        // log into from one it has simply not logged into yet.
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && !CanWriteBeside(logPath))
            contents.state = "no log, and none to come: the host's folder cannot be written (error " +
                             Hex(GetLastError()) + "), so the library writes no log there";
        else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            contents.state = "no log yet: the host has not written one there";
        else if (error == ERROR_SHARING_VIOLATION)
            contents.state = "the log is there, but another program holds it open without sharing it (error " +
                             Hex(error) + "), so it cannot be read now; the library's own processes share it";
        else
            contents.state = "the log is there, but cannot be read: error " + Hex(error) + " (" +
                             PlatformMessage(error, "") + ")";
        return contents;
    }
    std::string text;
    char chunk[65536];
    DWORD got;
    // Reads to the end in 64 KiB chunks; a failing read stops it, keeping what was read so far.
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got)
        text.append(chunk, got);
    CloseHandle(file);
    if (text.empty()) {
        contents.state = "the log is there, and empty";
        return contents;
    }
    std::vector<LogLine> lines;
    // Lines not in the library's layout, or not from DllThunk, are dropped here.
    for (const std::string& raw : Lines(text))
        if (LogLine line; Parse(raw, line))
            lines.push_back(line);
    // A probe starts with the first name of the order; another process of
    // the same host may have written between its lines.
    size_t start = lines.size();
    // Scans back to the last line that starts a probe; start then stands one past it, and stays 0
    // when there is none.
    while (start > 0 && lines[start - 1].message.compare(0, 20, "Load Dll QUENDA.DLL ") != 0)
        --start;
    if (start == 0) {
        contents.state = "the log is there, " + std::to_string(text.size()) + " bytes, but holds no probe line";
        return contents;
    }
    // start now indexes the probe's first line itself.
    --start;
    std::vector<const LogLine*> probe;
    for (size_t i = start; i < lines.size(); ++i)
        if (lines[i].thread == lines[start].thread)
            probe.push_back(&lines[i]);
    bool anotherNameFollows = false;
    // Going from last to first lets anotherNameFollows already know whether any later load line
    // exists. Each entry is inserted at the front, which restores log order.
    for (size_t i = probe.size(); i-- > 0;) {
        contents.lastProbe.insert(contents.lastProbe.begin(),
                                  {probe[i]->text, Meaning(*probe[i], anotherNameFollows, order)});
        anotherNameFollows |= IsLoad(*probe[i]);
    }
    contents.state = "the log is there; its last probe is explained below";
    return contents;
}
