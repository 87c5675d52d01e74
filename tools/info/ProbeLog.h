#pragma once
// The last backend probe that a host's log records, each line with what it
// means: a support engineer's first evidence, read for them.
#include <string>
#include <vector>

#include "Probe.h"

struct ExplainedLine {
    std::string line;     // as the log holds it
    std::string meaning;  // in words
};

struct LogContents {
    std::string state;  // what is seen there: no log yet, one held by another program, empty, without a probe
    std::vector<ExplainedLine> lastProbe;
};

// The log at `logPath` and its last probe: the lines from the last load of
// the first backend name on, from the thread that logged it. Where a line
// needs it, the meaning says what the host's search, `order`, finds for
// that name today.
LogContents LastProbe(const std::wstring& logPath, const std::vector<SearchPlace>& order);
