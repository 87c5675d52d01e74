#pragma once
// `replay` as two processes: this one checks what it can before loading
// anything, then runs a copy of itself from a directory of replay's own,
// which it removes whatever way the copy ended. What the library writes
// beside its host, its log, so lands there and never beside VornelTrace.
#include <string>

#include "Replay.h"

// The copy's exit status, its report having gone to this process's
// standard output (as one JSON document under `json`); -1 with `why` where
// no copy could run.
int ReplayInOwnDirectory(const trace::Trace& recorded, const ReplayOptions& options, bool json, std::string& why);
