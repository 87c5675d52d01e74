#pragma once
#include <cstdint>

// Calls `function` with `count` argument words, as a __cdecl caller pushes
// them, and answers how many bytes of them the callee removed from the stack:
// 0 for a __cdecl function, as vornel.h declares every function and
// callback, all of them for a __stdcall one. The caller's stack is put back
// as it was either way, so a callee of the wrong convention is found, not
// crashed into. x86 alone has both conventions; VornelCheck and the checked
// build both ask.
#if defined(__i386__)
extern "C" int __cdecl CallCountingCleanup(const void* function, const uint32_t* words, int count, int* result);
#endif
