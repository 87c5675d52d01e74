#include "BackendProbe.h"

// The BT_Exit stub counts down inline, so that it stays a leaf; see BtStubs.S.
extern "C" int __cdecl BT_Init()
{
    if (InterlockedIncrement(&vornelInitCount) > 1)
        return 0;
    if (ProbeBackends())
        return 0;
    InterlockedDecrement(&vornelInitCount);
    return 1;
}
