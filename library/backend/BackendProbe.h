#pragma once
#include <windows.h>

// Users of the library; changed only by interlocked operations.
extern "C" volatile LONG vornelInitCount;

// One backend the probe tried, as the log tells it: loaded or not (why not),
// and what its BT_Init answered.
struct ProbeAttemptSeen {
    const wchar_t* name;
    HMODULE module;     // null when it did not load; still held while watched
    DWORD loadError;    // when it did not load
    int initResult;     // when it loaded
};
// Told of each attempt, before a refused backend is released; null (the
// release and checked builds) for none.
using ProbeWatcher = void (*)(const ProbeAttemptSeen& attempt);
extern ProbeWatcher probeWatcher;

// Loads the backends in their fixed order and keeps the first whose own
// BT_Init accepts; false when none did, with none held.
bool ProbeBackends();

// BT_Init's count and probe: one more user, and the first one probes.
// BT_OK (0), or BT_ERROR_NO_BACKEND (1) with the count put back.
int CountUserIn();
