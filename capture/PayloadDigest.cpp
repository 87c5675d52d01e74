#include "PayloadDigest.h"

#include <windows.h>

#include "SipHash.h"

namespace {

INIT_ONCE keyMade = INIT_ONCE_STATIC_INIT;
trace::SipKey key;
bool keyed;

// msvcrt's rand_s draws on the system's random source. Looked up rather
// than imported: a msvcrt.dll without it still loads the library.
BOOL CALLBACK MakeKey(INIT_ONCE*, void*, void**)
{
    using RandS = int(__cdecl*)(unsigned int*);
    const HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    const FARPROC found = runtime ? GetProcAddress(runtime, "rand_s") : nullptr;
    const auto randS = reinterpret_cast<RandS>(reinterpret_cast<void*>(found));
    unsigned int words[4];
    bool drawn = randS != nullptr;
    for (unsigned int& word : words)
        drawn = drawn && randS(&word) == 0;
    if (drawn) {
        key = {uint64_t(words[0]) << 32 | words[1], uint64_t(words[2]) << 32 | words[3]};
        keyed = true;
    }
    SecureZeroMemory(words, sizeof words);
    return TRUE;
}

}  // namespace

uint64_t DigestOfPayload(const void* bytes, size_t count)
{
    InitOnceExecuteOnce(&keyMade, MakeKey, nullptr, nullptr);
    return keyed ? trace::SipHash24(key, bytes, count) : 0;
}
