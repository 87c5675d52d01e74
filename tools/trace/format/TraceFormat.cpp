#include "TraceFormat.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace trace {

namespace {

// tables[0] is the byte-at-a-time table; tables[k][b] is the CRC of byte b
// followed by k zero bytes, so that eight bytes fold in at once. 8 KiB of
// read-only data, against the bitwise loop's eight steps a byte on every
// record the capture build writes.
struct CrcTables {
    uint32_t at[8][256];
};

constexpr CrcTables MakeTables()
{
    CrcTables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        tables.at[0][byte] = crc;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t byte = 0; byte < 256; ++byte) {
            const uint32_t previous = tables.at[k - 1][byte];
            tables.at[k][byte] = (previous >> 8) ^ tables.at[0][previous & 0xFF];
        }
    return tables;
}

constexpr CrcTables crcTables = MakeTables();

uint32_t Load32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

#if defined(__i386__) || defined(__x86_64__)
bool CanMultiplyCarryLess()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (d & bit_SSE2);
}

const bool carryLess = CanMultiplyCarryLess();

// The CRC of `count` bytes, a multiple of 16 from 16 up, by carry-less
// multiplication: each 16 bytes fold into the next with x^(128+32) and
// x^(128-32) mod P, and the last 128 bits reduce to 32 by a Barrett
// reduction, where the tables take a step for each 8 bytes. `crc` and the
// result are the register, not its complement.
__attribute__((target("pclmul,sse2"))) uint32_t FoldedCrc(const uint8_t* bytes, size_t count, uint32_t crc)
{
    const __m128i folds = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // x^(128-32), x^(128+32) mod P, bit-reflected
    const __m128i fold32 = _mm_set_epi64x(0, 0x0163cd6124);            // x^64 mod P
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);  // x^64 / P, and P
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), _mm_cvtsi32_si128(int(crc)));
    for (bytes += 16, count -= 16; count >= 16; bytes += 16, count -= 16)
        x = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, folds, 0x00), _mm_clmulepi64_si128(x, folds, 0x11)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    // 128 bits to 96 (64 bits and 32 zero bits appended), then to 64.
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(folds, x, 0x01));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), fold32, 0x00), _mm_srli_si128(x, 4));
    // 64 bits to the 32 of the remainder.
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, quotient), 4)));
}
#endif

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc)
{
    const auto& t = crcTables.at;
    crc = ~crc;
#if defined(__i386__) || defined(__x86_64__)
    if (count >= 32 && carryLess) {
        const size_t folded = count & ~size_t(15);
        crc = FoldedCrc(bytes, folded, crc);
        bytes += folded;
        count -= folded;
    }
#endif
    for (; count >= 8; bytes += 8, count -= 8) {
        const uint32_t low = Load32(bytes) ^ crc, high = Load32(bytes + 4);
        crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
    }
    for (; count > 0; ++bytes, --count)
        crc = (crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFF];
    return ~crc;
}

bool Fits(const Geometry& geometry)
{
    // The Segment block: head, ordinal, seq, three counts, CRC.
    constexpr size_t segmentBlockSize = blockHeadSize + 4 + 8 + 3 * 8 + blockTailSize;
    return geometry.segmentSize % 65536 == 0 && geometry.segmentSize != 0 && geometry.segmentSize <= (64u << 20) &&
           geometry.headSegments >= 1 && geometry.segmentCount > geometry.headSegments &&
           geometry.slotSize % 8 == 0 && geometry.slotSize >= slotMarkerSize + blockHeadSize + blockTailSize &&
           geometry.BlocksAt() + segmentBlockSize + maxBlockSize <= geometry.segmentSize;
}

}  // namespace trace
