// The canary that the compiler's stack protection checks on return, and what
// happens when it finds it changed. GCC's own support library would import
// ADVAPI32.dll for its randomness; this one takes what KERNEL32.dll gives.
// Compiled without stack protection: it sets the canary that protection reads.
#include <windows.h>

#include <stdint.h>

// Never zero; a value of its own until the image starts, so that a frame
// entered before then still returns with the one it saved.
#define STARTING_GUARD ((uintptr_t)0x2B992DDFA232ull)
uintptr_t __stack_chk_guard = STARTING_GUARD;

// Runs first among the image's constructors, before any protected function
// can have a frame open. Mixes what differs between processes and runs, as
// the Microsoft runtime does for its cookie; ASLR puts the stack's address
// among them.
__attribute__((constructor(101))) static void SetStackGuard(void)
{
    FILETIME now;
    LARGE_INTEGER counter;
    GetSystemTimeAsFileTime(&now);
    QueryPerformanceCounter(&counter);
    uintptr_t guard = (uintptr_t)now.dwHighDateTime << 16 ^ now.dwLowDateTime;
    guard ^= (uintptr_t)GetCurrentProcessId() << 8 ^ GetCurrentThreadId();
    guard ^= (uintptr_t)counter.QuadPart ^ (uintptr_t)(counter.QuadPart >> 32) << 16;
    guard ^= (uintptr_t)&guard ^ GetTickCount();
    __stack_chk_guard = guard ? guard : STARTING_GUARD;
}

// A smashed stack: end the process at once, without unwinding or running
// anything more of it.
__attribute__((noreturn)) void __stack_chk_fail(void)
{
#if defined(__aarch64__)
    // ARM64's fast-fail break, with the reason in x0: no handler runs.
    register uintptr_t reason __asm__("x0") = FAST_FAIL_STACK_COOKIE_CHECK_FAILURE;
    __asm__ volatile("brk #0xF003" : : "r"(reason));
#else
    // The fast-fail interrupt, with the reason in ecx: no handler runs.
    __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE));
#endif
    __builtin_unreachable();
}
