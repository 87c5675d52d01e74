// Export stubs. Each forwarder is one jump through its slot: the backend
// runs on the host's own argument frame and returns straight to the host.
// A slot is never empty: it holds the backend's export, or the library's own
// answer (see VornelThunk.h), so the stub tests nothing. Caller-cleans
// convention (and x64's one convention), so that answer needs no knowledge
// of the arguments. vornelSlots names theThunk's slots (see StaticObjects.cpp);
// vornelInitCount is the library's count of users (see BackendProbe.h).
// Every stub is a leaf that never touches the stack, so x64 needs no unwind
// data for it.
//
// Control Flow Guard: the stubs' own jumps into the backend stay unchecked.
// A check there would add a call to every forwarded call, where a forwarder
// is to cost one indirect jump. The stubs are, though, listed as valid
// targets in the image's guard table, as every export must be: a host that
// enforces the guard calls them through GetProcAddress pointers. The
// library's own answers are valid targets too, being compiled code whose
// address is taken.

#include "Assembly.h"
#include "JumpThrough.h"

#if defined(__i386__) || defined(__x86_64__)
    .intel_syntax noprefix
#endif

    GUARD_AWARE

// Lists `symbol` in the image's table of valid indirect-call targets.
.macro GUARD_TARGET symbol
    .section .gfids$y, "dr"
    .symidx \symbol
    .text
.endm

    .text

// Each stub under C's name for it, listed as a guard target.
#if defined(__i386__)
    .set  slotSize, 4
.macro EXPORT name
    .globl _\name
    GUARD_TARGET _\name
    .p2align 4
_\name:
.endm
#else
    .set  slotSize, 8
.macro EXPORT name
    .globl \name
    GUARD_TARGET \name
    .p2align 4
\name:
.endm
#endif

#define SLOT(offset) JUMP_THROUGH(SYMBOL(vornelSlots), offset)

.macro FORWARDER name, offset
    EXPORT \name
    SLOT(\offset)                                   // the backend's export, or the library's answer
.endm

#if defined(__x86_64__)
#define COUNT_DOWN   mov eax, -1 ; lock xadd dword ptr [rip + SYMBOL(vornelInitCount)], eax
#elif defined(__i386__)
#define COUNT_DOWN   mov eax, -1 ; lock xadd dword ptr [SYMBOL(vornelInitCount)], eax
#endif

#if defined(__i386__) || defined(__x86_64__)

.macro EXIT_STUB name, offset
    EXPORT \name
    COUNT_DOWN                                      // eax = users before, interlocked
    dec   eax                                       // eax = users left
    jnz   7f                                        // others remain, or unbalanced: answer the count
    SLOT(\offset)                                   // the last user left: the backend's BT_Exit, or 0
7:  ret
.endm

#elif defined(__aarch64__)

// The count moves through w9 and the store's status through w17, scratch
// registers that carry no argument, so that the last user's BT_Exit, too,
// reaches the backend with x0-x8 as the host left them; w0 takes the count
// only on the way back to the host.
.macro EXIT_STUB name, offset
    EXPORT \name
    adrp  x16, SYMBOL(vornelInitCount)
    add   x16, x16, :lo12:SYMBOL(vornelInitCount)   // the count of users
1:  ldaxr w9, [x16]                                 // users before
    sub   w9, w9, #1                                // users left
    stlxr w17, w9, [x16]                            // kept, unless another core wrote between
    cbnz  w17, 1b                                   // then again: ARMv8.0's atomic, on every core
    cbnz  w9, 7f                                    // others remain, or unbalanced: answer the count
    SLOT(\offset)                                   // the last user left: the backend's BT_Exit, or 0
7:  mov   w0, w9
    ret
.endm

#endif

// BT_Init is C++ (it probes); BT_Exit counts down first; the rest forward.
.macro STUB name
    .ifc \name, BT_Init
    .else
    .ifc \name, BT_Exit
    EXIT_STUB \name, slotOffset
    .else
    FORWARDER \name, slotOffset
    .endif
    .endif
    .set  slotOffset, slotOffset + slotSize
.endm

    .set  slotOffset, 0
#define VORNEL_FUNCTION(name, parameters, arguments, results) STUB name
#include "vornel_functions.h"
