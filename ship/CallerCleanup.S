// CallCountingCleanup for x86 (see CallerCleanup.h): the stack pointer is
// kept in a callee-saved register across the call, so that what the callee
// did to it can be measured and undone.

#if defined(__i386__)

#include "Assembly.h"

    .intel_syntax noprefix

    GUARD_AWARE

    .text
    .globl SYMBOL(CallCountingCleanup)
    .p2align 4
// int __cdecl CallCountingCleanup(function, words, count, result)
SYMBOL(CallCountingCleanup):
    push  ebp
    mov   ebp, esp                          // our arguments, whatever the callee does to esp
    push  esi
    push  edi
    mov   ecx, dword ptr [ebp + 8]          // the function, for Control Flow Guard
    call  dword ptr [SYMBOL(__guard_check_icall_fptr)]
    mov   esi, esp                          // esp before the callee's arguments
    mov   edi, dword ptr [ebp + 12]         // the words
    mov   ecx, dword ptr [ebp + 16]         // their count
1:  test  ecx, ecx
    jz    2f
    push  dword ptr [edi + ecx * 4 - 4]     // the last word first, as a caller pushes
    dec   ecx
    jmp   1b
2:  call  dword ptr [ebp + 8]               // the function
    mov   ecx, dword ptr [ebp + 20]
    mov   dword ptr [ecx], eax              // its result
    mov   eax, esp
    sub   eax, esi
    mov   ecx, dword ptr [ebp + 16]
    lea   eax, [eax + ecx * 4]              // bytes the callee removed: 0 for __cdecl
    mov   esp, esi                          // the stack as before the call, either way
    pop   edi
    pop   esi
    pop   ebp
    ret

#endif
