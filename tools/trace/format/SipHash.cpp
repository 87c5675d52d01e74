/*
 * Computes SipHash-2-4 of a byte buffer. The two key words, each mixed with fixed constants, seed
 * a four-word State. Every whole 8-byte little-endian word passes through Absorb's two rounds, and
 * a last word carries the tail and the length. Four more rounds finish, and the four words are
 * folded by XOR.
 */
#include "SipHash.h"

namespace trace {

namespace {

uint64_t Rotate(uint64_t value, int bits)
{
    // Each call here passes 13, 16, 17, 21 or 32, so neither shift reaches 64.
    return value << bits | value >> (64 - bits);
}

struct State {
    uint64_t v0, v1, v2, v3;

    void Round()
    {
        v0 += v1;
        v1 = Rotate(v1, 13) ^ v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16) ^ v2;
        v0 += v3;
        v3 = Rotate(v3, 21) ^ v0;
        v2 += v1;
        v1 = Rotate(v1, 17) ^ v2;
        v2 = Rotate(v2, 32);
    }

    void Absorb(uint64_t word)
    {
        v3 ^= word;
        Round();
        Round();
        v0 ^= word;
    }
};

uint64_t Load64(const uint8_t* at, size_t count)
{
    uint64_t word = 0;
    for (size_t i = 0; i < count; ++i)
        word |= uint64_t(at[i]) << (8 * i);
    return word;
}

}  // namespace

uint64_t SipHash24(const SipKey& key, const void* bytes, size_t count)
{
    State state = {key.k0 ^ 0x736F6D6570736575ull, key.k1 ^ 0x646F72616E646F6Dull,
                   key.k0 ^ 0x6C7967656E657261ull, key.k1 ^ 0x7465646279746573ull};
    const auto* data = static_cast<const uint8_t*>(bytes);
    const size_t whole = count - count % 8;
    for (size_t at = 0; at < whole; at += 8)
        state.Absorb(Load64(data + at, 8));
    // For 11 bytes, one word is absorbed above; this one holds bytes 8 to 10 in its low end and
    // 0x0B in its top byte.
    state.Absorb(uint64_t(count) << 56 | Load64(data + whole, count % 8));
    state.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        state.Round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace trace
