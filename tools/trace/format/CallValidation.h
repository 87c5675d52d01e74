#pragma once
// A call's record held against its function's schema: as many arguments as
// the function has, each with a tag its parameter may carry, and every
// length within what it measures. A record that passes can be replayed
// without any size in it reaching past the buffer it describes.
#include <string>

#include "Trace.h"

namespace trace {

// "" when `call` fits its function's schema; else why not.
std::string CheckCall(const Call& call);

}  // namespace trace
