/*
 * Releases the held module, if any, and marks none held.
 */
#include "DllThunk.h"

void DllThunk::Unload()
{
    if (module) {
        FreeLibrary(module);
        module = nullptr;
    }
}
