#pragma once
// What `VornelTrace info` tells of a trace: calls per function with their
// results and times, threads, discoveries, and what breaks the contract.
#include <string>
#include <vector>

#include "Trace.h"

namespace trace {

// A break of the contract, in info's words, at the record (call or
// callback, by sequence number) where it shows.
struct ContractBreak {
    uint64_t seq = 0;
    std::string words;
};

struct InfoReport {
    std::string text;
    std::string json;  // one JSON document
    bool contractBroken = false;
    std::vector<ContractBreak> breaks;
};

InfoReport Info(const Trace& trace);

}  // namespace trace
