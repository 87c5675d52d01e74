// The image's load configuration, which MinGW-w64's runtime does not bring:
// where the loader finds the Control Flow Guard table that lld builds, and
// the two pointers through which compiled code checks an indirect call.
// Assembly, because on x64 and ARM64 the guard flags are the address of a
// symbol that lld defines, and only the assembler puts an address into a
// 32-bit field.
//
// Until the loader of a process that enforces the guard replaces them, the
// pointers lead to no-op functions, so the image runs unguarded anywhere
// else. The layout is Windows 10's, through the guard's fields; ARM64's is
// x64's.

#include "Assembly.h"

#if defined(__i386__) || defined(__x86_64__)
    .intel_syntax noprefix
#endif

#if defined(__x86_64__) || defined(__aarch64__)
#define POINTER .quad
#define WIDE_LAYOUT 1
#else
#define POINTER .long
#endif

    .section .rdata, "dr"
    .p2align 3
    .globl SYMBOL(_load_config_used)
SYMBOL(_load_config_used):
    .long loadConfigEnd - SYMBOL(_load_config_used)  // Size
    .long 0                                 // TimeDateStamp
    .short 0, 0                             // MajorVersion, MinorVersion
    .long 0, 0, 0                           // GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout
    POINTER 0, 0, 0, 0, 0                   // DeCommitFreeBlockThreshold to VirtualMemoryThreshold
#if defined(WIDE_LAYOUT)
    POINTER 0                               // ProcessAffinityMask
    .long 0                                 // ProcessHeapFlags
#else
    .long 0                                 // ProcessHeapFlags
    POINTER 0                               // ProcessAffinityMask
#endif
    .short 0, 0                             // CSDVersion, DependentLoadFlags
    POINTER 0                               // EditList
    POINTER 0                               // SecurityCookie: the stack guard is the runtime's own
    POINTER 0, 0                            // SEHandlerTable, SEHandlerCount: x86 images carry NO_SEH, others have none
    POINTER SYMBOL(__guard_check_icall_fptr)       // GuardCFCheckFunctionPointer
#if defined(__x86_64__)
    POINTER SYMBOL(__guard_dispatch_icall_fptr)    // GuardCFDispatchFunctionPointer
#else
    POINTER 0                               // GuardCFDispatchFunctionPointer: x64's alone
#endif
    POINTER SYMBOL(__guard_fids_table)      // GuardCFFunctionTable, built by lld
    POINTER SYMBOL(__guard_fids_count)      // GuardCFFunctionCount
    .long SYMBOL(__guard_flags)             // GuardFlags, set by lld
    .short 0, 0                             // CodeIntegrity: Flags, Catalog
    .long 0, 0                              //   CatalogOffset, Reserved
    POINTER SYMBOL(__guard_iat_table)       // GuardAddressTakenIatEntryTable
    POINTER SYMBOL(__guard_iat_count)       // GuardAddressTakenIatEntryCount
    POINTER SYMBOL(__guard_longjmp_table)   // GuardLongJumpTargetTable
    POINTER SYMBOL(__guard_longjmp_count)   // GuardLongJumpTargetCount
loadConfigEnd:

// The pointers compiled code calls through; the loader may rewrite them.
    .p2align 3
    .globl SYMBOL(__guard_check_icall_fptr)
SYMBOL(__guard_check_icall_fptr):
    POINTER guardCheckNothing
#if defined(__x86_64__)
    .globl SYMBOL(__guard_dispatch_icall_fptr)
SYMBOL(__guard_dispatch_icall_fptr):
    POINTER guardDispatchUnchecked
#endif

    .text
// Checks the target in ecx (x86), rcx (x64) or x15 (ARM64): here, nothing.
    .p2align 4
guardCheckNothing:
    ret
#if defined(__x86_64__)
// Calls through rax for code that dispatches instead of checking.
    .p2align 4
guardDispatchUnchecked:
    jmp   rax                               // the target, with the caller's arguments and frame
#endif
