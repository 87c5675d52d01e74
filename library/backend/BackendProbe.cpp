#include "BackendProbe.h"

#include "BackendNames.h"
#include "VornelThunk.h"

extern "C" {
volatile LONG vornelInitCount = 0;
}

bool ProbeBackends()
{
    for (const wchar_t* name : backendNames) {
        theThunk.Load(name);
        if (!theThunk.module)
            continue;
        // A backend without BT_Init answers BT_ERROR_NOT_READY through the
        // slot, so it counts as refusing.
        if (theThunk.entryPoints[SLOT_BT_Init]() == 0)
            return true;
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
    InterlockedDecrement(&vornelInitCount);
    return 1;
}
