#pragma once
#include "vornel.h"

// Calls the host's discovery callback and answers how many bytes of
// arguments it removed from the stack: 0 for the __cdecl callee that
// BT_DEVICE_CALLBACK declares. On x86 a __stdcall callee removes its own,
// and the stack is put back as it was; elsewhere there is one convention.
#if defined(__i386__)
#include <cstdint>

#include "CallerCleanup.h"

inline int CallHostCallback(BT_DEVICE_CALLBACK callback, const BT_DEVICE_INFO* device, int status, void* context)
{
    const uint32_t words[] = {uint32_t(reinterpret_cast<uintptr_t>(device)), uint32_t(status),
                              uint32_t(reinterpret_cast<uintptr_t>(context))};
    int ignored;  // the callback answers nothing
    return CallCountingCleanup(reinterpret_cast<const void*>(callback), words, 3, &ignored);
}
#else
inline int CallHostCallback(BT_DEVICE_CALLBACK callback, const BT_DEVICE_INFO* device, int status, void* context)
{
    callback(device, status, context);
    return 0;
}
#endif
