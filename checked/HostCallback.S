// CallHostCallback for x86 (see HostCallback.h): the stack pointer is kept
// in a callee-saved register across the call, so that what the callee did
// to it can be measured and undone.

#if defined(__i386__)

#include "Assembly.h"

    .intel_syntax noprefix

    GUARD_AWARE

    .text
    .globl SYMBOL(CallHostCallback)
    .p2align 4
// int __cdecl CallHostCallback(callback, device, status, context)
SYMBOL(CallHostCallback):
    push  ebp
    mov   ebp, esp                          // our arguments, whatever the callee does to esp
    push  esi
    mov   esi, esp                          // esp before the callee's arguments
    mov   ecx, dword ptr [ebp + 8]          // the callback, for Control Flow Guard
    call  dword ptr [SYMBOL(__guard_check_icall_fptr)]
    push  dword ptr [ebp + 20]              // context
    push  dword ptr [ebp + 16]              // status
    push  dword ptr [ebp + 12]              // device
    call  dword ptr [ebp + 8]               // the host's callback
    mov   eax, esp
    sub   eax, esi
    add   eax, 12                           // bytes the callee removed: 0 for __cdecl
    mov   esp, esi                          // the stack as before the call, either way
    pop   esi
    pop   ebp
    ret

#endif
