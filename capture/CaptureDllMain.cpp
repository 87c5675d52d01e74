#include <windows.h>

#include "FileSink.h"
#include "ProbeRecord.h"
#include "TraceFile.h"

// The trace opens after the log, so that a trace that cannot be made is
// logged, and its end block is written before the backend is released by
// theThunk's destructor. At process end (a non-null `reserved`) every other
// thread is gone, perhaps in the middle of a call, so the trace takes no
// lock then.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        RegisterFileSink();
        OpenTrace();
        WatchProbes();
    } else if (reason == DLL_PROCESS_DETACH) {
        CloseTrace(reserved != nullptr);
    }
    return TRUE;
}
