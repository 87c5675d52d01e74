#pragma once
#include <windows.h>

// Users of the library; changed only by interlocked operations.
extern "C" volatile LONG vornelInitCount;

// Loads the backends in their fixed order and keeps the first whose own
// BT_Init accepts; false when none did, with none held.
bool ProbeBackends();

// BT_Init's count and probe: one more user, and the first one probes.
// BT_OK (0), or BT_ERROR_NO_BACKEND (1) with the count put back.
int CountUserIn();
