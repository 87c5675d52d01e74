// CallCountingCleanup for x86 (see CallerCleanup.h): the stack pointer is
// kept in a callee-saved register across the call, so that what the callee
// did to it can be measured and undone.

#if defined(__i386__)

#define GLUE(prefix, name) prefix##name
#define PREFIXED(prefix, name) GLUE(prefix, name)
#define SYMBOL(name) PREFIXED(__USER_LABEL_PREFIX__, name)  // C's name as the linker sees it

    .intel_syntax noprefix

// Guard-aware, with no address-taken function of its own.
    .def  @feat.00
    .scl  3
    .type 0
    .endef
    .globl @feat.00
    .set  @feat.00, 0x800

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
2:  call  dword ptr [ebp + 8]               // the backend's function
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
