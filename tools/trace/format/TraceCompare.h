#pragma once
// Two records of the same call compared as the contract allows them to
// differ: not in times, handle values, callback and context pointers, or
// the order of devices and services in an array or a discovery. Payload
// bytes are never in a trace, so payloads compare by length alone.
#include <string>
#include <vector>

#include "Trace.h"

namespace trace {

// "" when `a` and `b` agree; else the first difference, both values named
// by `aName` and `bName` ("recorded", "replayed").
std::string CompareCalls(const Call& a, const Call& b, const char* aName, const char* bName);

// One discovery's callbacks in two runs: the devices as a set, the final
// status. A cancelled discovery's devices depend on timing, so only its
// final status compares.
std::string CompareDiscoveries(const std::vector<const Callback*>& a, const std::vector<const Callback*>& b,
                               const char* aName, const char* bName);

}  // namespace trace
