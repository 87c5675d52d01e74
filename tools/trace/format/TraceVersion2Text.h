#pragma once
// Text and JSON of what a version 2 trace holds beyond version 1: each
// backend a probe tried, the calls in progress when the host ended, and the
// stretch the ring dropped past the cap. Each is empty for a trace without it.
#include <string>

#include "Trace.h"

namespace trace {

std::string ProbeAttemptsText(const Trace& trace);  // "Probe    ..." lines
std::string ProbeAttemptsJson(const Trace& trace);  // a JSON array

std::string GapText(const Trace& trace);  // "Dropped  ..." line
std::string GapJson(const Trace& trace);  // an object, or null

// A section: "In progress when the host ended", a line a call.
std::string InProgressText(const Trace& trace);
std::string InProgressJson(const Trace& trace);  // a JSON array

}  // namespace trace
