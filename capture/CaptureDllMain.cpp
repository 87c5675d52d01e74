#include <windows.h>

#include "FileSink.h"
#include "TraceFile.h"

// The trace opens after the log, and its end block is written before the
// backend is released by theThunk's destructor.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        RegisterFileSink();
        OpenTrace();
    } else if (reason == DLL_PROCESS_DETACH) {
        CloseTrace();
    }
    return TRUE;
}
