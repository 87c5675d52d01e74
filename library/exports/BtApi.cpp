#include "BackendProbe.h"

// The BT_Exit stub counts down inline, so that it stays a leaf; see BtStubs.S.
extern "C" int __cdecl BT_Init()
{
    return CountUserIn();
}
