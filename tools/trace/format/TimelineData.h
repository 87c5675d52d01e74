#pragma once
// The timeline page's data: one JSON document of the session's header, its
// threads, and every call, callback, discovery and contract break, with
// each record's text as `dump` prints it. Portable, like the reader: the
// fuzzer drives it.
#include <string>

#include "Trace.h"

namespace trace {

std::string TimelineJson(const Trace& trace);

}  // namespace trace
