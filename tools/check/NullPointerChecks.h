#pragma once
// Null pointers: each rejected with BT_ERROR_INVALID_ARGUMENT, nothing changed.
#include <vector>

#include "Checks.h"

// One check for each pointer argument of the eighteen functions, in the order
// they are run.
const std::vector<Check>& NullPointerChecks();
