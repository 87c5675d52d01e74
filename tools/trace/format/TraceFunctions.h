#pragma once
// The eighteen functions by their row in vornel_functions.h, the number a
// call's record names its function by (the library's slot).
#include <cstddef>

#include "BtSlots.h"

namespace trace {

inline constexpr size_t functionCount = SLOT_COUNT;
inline constexpr const char* const* functionNames = slotNames;

}  // namespace trace
