#pragma once
// The checks of a backend being loaded and started: its exports, BT_Init, its
// calling convention, and BT_Init again after BT_Exit.
#include "Checks.h"

Verdict Exports(Backend& backend);
Verdict Init(Backend& backend);
Verdict CallingConvention(Backend& backend);
Verdict InitAgain(Backend& backend);
