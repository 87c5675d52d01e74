#pragma once
// What the pictures of a trace (the profiler export, the timeline page) ask
// of it, each a small question of its own, so that they read the trace's
// records in one place whatever blocks a later format adds.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Trace.h"

namespace trace {

// How a call ended, as its bar shows it.
enum class Outcome { Ok, Error, NotServed };
// BT_ERROR_NOT_READY from anything but BT_Init: no backend was kept, or the
// one kept lacks the function. BT_Exit's count of users left is no error.
Outcome OutcomeOf(const Call& call);
const char* OutcomeName(Outcome outcome);  // "ok", "error", "not-served"

uint64_t EndOf(const Call& call);
// The last tick any record reaches: the session's length on its own clock.
uint64_t SessionEnd(const Trace& trace);

// Ticks as microseconds, exact to the clock: every digit the division
// has, up to picoseconds ("12.3", "0.000001").
std::string ExactMicroseconds(const Trace& trace, uint64_t ticks);

// The threads, in the order of their first record by sequence number.
std::vector<uint32_t> ThreadsOf(const Trace& trace);

// Callbacks by thread, to find the one a call was made inside. A thread
// runs one callback at a time, so a call made inside one began inside the
// latest that began before it: looked up, not walked, for a file may hold a
// million calls and callbacks.
class CallbacksOnThreads {
public:
    explicit CallbacksOnThreads(const std::vector<const Callback*>& callbacks);
    // The callback `call` was made inside, or nullptr.
    const Callback* Enclosing(const Call& call) const;

private:
    std::map<uint32_t, std::vector<const Callback*>> byThread;  // each by the time it began
};

// The backend the last probe kept, or nullptr.
const Probe* KeptBackend(const Trace& trace);

// A discovery: a BT_ListDevicesAsync that answered BT_OK, its callbacks in
// the order they began, the final one, and the cancel that ended it.
struct DiscoveryView {
    const Call* start = nullptr;
    std::vector<const Callback*> callbacks;
    const Callback* final = nullptr;
    const Call* cancel = nullptr;
};
std::vector<DiscoveryView> DiscoveryViews(const Trace& trace);

}  // namespace trace
