// The limit a forwarder is measured against: one jump through a slot, made
// of the library's own forwarder body (JumpThrough.h), so that it differs
// from a forwarder in nothing but the image it lies in.

#include "Assembly.h"
#include "JumpThrough.h"

#if defined(__i386__) || defined(__x86_64__)
    .intel_syntax noprefix
#endif

// Where the trampoline jumps; the benchmark host sets it.
    .data
    .p2align 3
    .globl SYMBOL(trampolineSlot)
SYMBOL(trampolineSlot):
#if defined(__i386__)
    .long 0
#else
    .quad 0
#endif

// Aligned as the library's stubs are.
    .text
    .globl SYMBOL(Trampoline)
    .p2align 4
SYMBOL(Trampoline):
    JUMP_THROUGH(SYMBOL(trampolineSlot), 0)
