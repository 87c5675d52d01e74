/*
 * Finds a backend: ProbeBackends loads each name in backendNames through theThunk, reports each
 * attempt to probeWatcher when one is set, and keeps the first module whose BT_Init answers 0.
 * CountUserIn counts users, and only the first one probes.
 */
#include "BackendProbe.h"

#include "BackendNames.h"
#include "VornelThunk.h"

ProbeWatcher probeWatcher;

extern "C" {
volatile LONG vornelInitCount = 0;
}

bool ProbeBackends()
{
    for (const wchar_t* name : backendNames) {
        theThunk.Load(name);
        if (!theThunk.module) {
            if (probeWatcher)
                probeWatcher({name, nullptr, theThunk.loadError, 0});
            continue;
        }
        // A backend without BT_Init answers BT_ERROR_NOT_READY through the
        // slot, so it counts as refusing.
        const int answer = theThunk.entryPoints[SLOT_BT_Init]();
        if (probeWatcher)
            probeWatcher({name, theThunk.module, 0, answer});
        if (answer == 0)
            return true;
        // Released before the next name is tried, so that a total refusal leaves no module held.
        theThunk.Unload();
    }
    return false;
}

int CountUserIn()
{
    if (InterlockedIncrement(&vornelInitCount) > 1)
        return 0;
    if (ProbeBackends())
        return 0;
    // The count is put back on failure, so the next caller counts as first and probes again.
    InterlockedDecrement(&vornelInitCount);
    return 1;
}
