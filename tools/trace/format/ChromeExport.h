#pragma once
// A trace in the Trace Event Format, the JSON that profilers' timelines
// read: a complete event per call, an instant per callback, an async span
// per discovery, and the names of the process and its threads.
#include <string>

#include "Trace.h"

namespace trace {

std::string ChromeExport(const Trace& trace);

}  // namespace trace
