#pragma once
// The verbs that need nothing but the trace: dump and diff. Each appends its
// output to `out`; text or JSON Lines (dump), text or one JSON document (diff).
#include <map>
#include <string>
#include <vector>

#include "Trace.h"

namespace trace {

// Calls and callbacks in the order they began, by sequence number.
struct TraceEvent {
    const Call* call = nullptr;
    const Callback* callback = nullptr;
    uint64_t Seq() const { return call ? call->seq : callback->seq; }
};
std::vector<TraceEvent> EventsInOrder(const Trace& trace);

// Each discovery's callbacks, by the seq of the call that started it.
using Discoveries = std::map<uint64_t, std::vector<const Callback*>>;
Discoveries DiscoveriesOf(const Trace& trace);

void Dump(const Trace& trace, bool json, std::string& out);

// True when the traces differ beyond what the contract allows.
bool Diff(const Trace& a, const Trace& b, bool json, std::string& out);

}  // namespace trace
