#pragma once
// `VornelTrace replay`: a trace's calls issued again through the Vornel.dll
// and backends of a directory, and each answer compared with the recorded one.
#include <string>

#include "Trace.h"

struct ReplayOptions {
    std::wstring directory;       // where Vornel.dll and the backends are; "" for the current one
    bool recordedTiming = false;  // each call at its recorded time, else as soon as its turn comes
    std::string pin;              // for a pairing that succeeded; "" for as many '0' as it had
};

// 1 when a call or discovery diverged, 0 when none did; -1 when the replay
// could not start, with `why`. The report goes to `out`.
int Replay(const trace::Trace& recorded, const ReplayOptions& options, bool json, std::string& out, std::string& why);
