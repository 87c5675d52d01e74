#pragma once
#include "VornelThunk.h"

// A slot's entry point with the parameter types of its row, for a front
// that makes a real call into the backend rather than a tail jump.
template <typename... Args>
using Entry = int(__cdecl*)(Args...);

template <typename... Args>
Entry<Args...> EntryOf(int slot)
{
    // Through void(*)(), the one function type that casts to any other quietly.
    return reinterpret_cast<Entry<Args...>>(reinterpret_cast<void (*)()>(theThunk.entryPoints[slot]));
}
