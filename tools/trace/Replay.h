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

// Why `recorded` cannot be replayed with `options`, or "".
std::string ReplayRefusal(const trace::Trace& recorded, const ReplayOptions& options);

// A directory of replay's own under the temporary directory, made anew; ""
// where none could be made.
std::wstring MakeWorkDirectory();
void RemoveWorkDirectory(const std::wstring& directory);

// The replay run by a copy of this program in `options.workDirectory`, so
// that what the library writes beside its host (its log) lands there and
// goes with it. 1 when a call or discovery diverged or a call did not return, 0 when none
// did; -1 when the replay could not start or failed in itself, with `why`.
// The report goes to `out`.
int Replay(const trace::Trace& recorded, const ReplayOptions& options, bool json, std::string& out, std::string& why);
