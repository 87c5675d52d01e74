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

}  // namespace trace
