// A forwarder's whole work, for assembly sources: one jump through the
// pointer at byte `offset` of `slots`, the caller's frame, return address
// and argument registers untouched. The benchmark's trampoline is made of
// the same, so that it times the forwarder against its own shape.
#pragma once

#if defined(__x86_64__)
// No register moves: rcx, rdx, r8, r9, xmm0-xmm3, rsp and the stack reach the
// target as the caller left them.
#define JUMP_THROUGH(slots, offset) jmp qword ptr [rip + slots + offset]
#elif defined(__i386__)
#define JUMP_THROUGH(slots, offset) jmp dword ptr [slots + offset]
#elif defined(__aarch64__)
// The slots' page, the slots, the pointer, the jump, all through x16, an
// intra-procedure-call scratch register: x0-x8, v0-v7, sp, lr and x18 (the
// TEB) reach the target as the caller left them.
#define JUMP_THROUGH(slots, offset) \
    adrp x16, slots ; add x16, x16, :lo12:slots ; ldr x16, [x16, offset] ; br x16
#endif
