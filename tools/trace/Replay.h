#pragma once
// `VornelTrace replay`: a trace's calls issued again through the Vornel.dll
// and backends of one directory, and each answer compared with the recorded one.
#include <windows.h>

#include <map>
#include <string>

#include "Trace.h"
#include "vornel.h"

struct ReplayOptions {
    std::wstring directory;                // where Vornel.dll and the backends are; required
    bool recordedTiming = false;           // each call at its recorded time, else as soon as its turn comes
    std::string pin;                       // --pin PIN: for every device; "" for as many '0' as recorded
    std::map<BT_ADDR, std::string> pins;   // --pin ADDRESS=PIN
    DWORD callTimeoutSeconds = 30;         // the longest one call, or one wait for callbacks, may take
    std::wstring workDirectory;            // replay's own, made by the process that started this one
};

// The most recorded threads a replay runs, one thread of its own each.
inline constexpr size_t maxReplayThreads = 64;

// How long the whole replay may take: the session's recorded length (at
// most an hour, whatever a file claims) and two minutes, under either
// timing: the backend's own waits, a radio's discoveries among them, are
// part of that length and come back under fast timing too.
ULONGLONG ReplayDeadlineMs(const trace::Trace& recorded);

// Why `recorded` cannot be replayed with `options`, or "".
std::string ReplayRefusal(const trace::Trace& recorded, const ReplayOptions& options);

// A directory of replay's own under the temporary directory, made anew; ""
// where none could be made.
std::wstring MakeWorkDirectory();
void RemoveWorkDirectory(const std::wstring& directory);

// The replay itself, as the copy of this program in
// `options.workDirectory` runs it. 0 when nothing diverged, 1 when a call or
// discovery did; -1 when it could not start, failed in itself, or could
// not keep the order the contract depends on, with `why`. The report goes
// to `out`; a crash or a call that does not return ends the process after
// saying so.
int Replay(const trace::Trace& recorded, const ReplayOptions& options, bool json, std::string& out, std::string& why);
