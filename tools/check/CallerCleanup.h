#pragma once
#include <cstdint>

// Calls `function` with `count` argument words, as a __cdecl caller pushes
// them, and answers how many bytes of them the callee removed from the stack:
// 0 for the __cdecl functions of vornel.h, all of them for a __stdcall one.
// The caller's stack is put back as it was either way. x86 alone has both
// conventions.
#if defined(__i386__)
extern "C" int __cdecl CallCountingCleanup(const void* function, const uint32_t* words, int count, int* result);
#endif
