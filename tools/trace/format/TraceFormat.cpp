#include "TraceFormat.h"

namespace trace {

uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc)
{
    // Bitwise: a table would be 1 KiB of data for a few hundred bytes a call.
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint64_t PayloadDigest(uint64_t key, const void* bytes, size_t count)
{
    constexpr uint64_t prime = 0x100000001B3ull;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < 8; ++i)
        hash = (hash ^ ((key >> (8 * i)) & 0xFF)) * prime;
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ data[i]) * prime;
    return hash;
}

}  // namespace trace
