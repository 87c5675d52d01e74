#pragma once
// The checks of a backend at the end of its use: BT_Exit ends its links, and
// every function still answers after it.
#include "Checks.h"

Verdict ExitEndsLinks(Backend& backend);
Verdict CallsAfterExit(Backend& backend);
