#pragma once

// Index of each exported function's entry-point slot.
enum BtSlot : int {
#define VORNEL_FUNCTION(name, parameters, arguments, results) SLOT_##name,
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
    SLOT_COUNT
};

// Export names by slot, as GetProcAddress wants them.
inline constexpr const char* slotNames[SLOT_COUNT] = {
#define VORNEL_FUNCTION(name, parameters, arguments, results) #name,
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
};

// One type per slot, for overloads that a function's row picks.
template <BtSlot slot>
struct Slot {};
