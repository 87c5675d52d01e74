#pragma once
// SipHash-2-4: a keyed 64-bit digest that, without its 128-bit key, gives
// nothing of its input back, nor a way to test a guess at it.
#include <cstddef>
#include <cstdint>

namespace trace {

struct SipKey {
    uint64_t k0;
    uint64_t k1;
};

uint64_t SipHash24(const SipKey& key, const void* bytes, size_t count);

}  // namespace trace
