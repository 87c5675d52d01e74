#pragma once
#include <windows.h>

// Users of the library; changed only by interlocked operations.
extern "C" volatile LONG vornelInitCount;

// Loads the backends in their fixed order and keeps the first whose own
// BT_Init accepts; false when none did, with none held.
bool ProbeBackends();
