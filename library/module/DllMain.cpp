#include <windows.h>

#include "FileSink.h"

// The library keeps nothing per thread, so the host's threads have no
// business with it: without the call below, every thread the host starts
// or ends would enter this image under the loader's lock, for nothing.
// The loader grants that only to an image without thread-local storage,
// and MinGW's start-up code brings some through this hook, for thread-local
// variables' initialisers; the library has none, so it gives the runtime a
// null hook, and the runtime's thread-local support, its storage and its
// two callbacks stay out of the image. A thread-local variable anywhere in
// the library would bring that support back, and the link would then
// refuse this second definition.
extern "C" const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;

// Detach does nothing here: the destructors of theThunk and then theLogMgr,
// which run after it, release the backend and close the log.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        RegisterFileSink();
    }
    return TRUE;
}
