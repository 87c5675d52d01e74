#include <windows.h>

#include "FileSink.h"

// Detach does nothing here: the destructors of theThunk and then theLogMgr,
// which run after it, release the backend and close the log.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        RegisterFileSink();
    return TRUE;
}
