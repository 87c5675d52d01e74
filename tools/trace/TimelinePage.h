#pragma once
// `VornelTrace timeline`: a trace as one self-contained HTML page, a lane
// per thread on one time axis, every call, callback and discovery on it.
#include <string>

#include "Trace.h"

namespace trace {

std::string TimelinePage(const Trace& trace);

}  // namespace trace
