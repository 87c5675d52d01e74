#pragma once
// What `VornelTrace info` tells of a trace: calls per function with their
// results and times, threads, discoveries, and what breaks the contract.
#include <string>

#include "Trace.h"

namespace trace {

struct InfoReport {
    std::string text;
    std::string json;  // one JSON document
    bool contractBroken = false;
};

InfoReport Info(const Trace& trace);

}  // namespace trace
