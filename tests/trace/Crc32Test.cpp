// The trace's CRC-32, whichever way the processor lets it be taken, against
// the bitwise definition: every length a record has, from every alignment,
// and a running CRC carried from one piece to the next.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TraceFormat.h"

namespace {

uint32_t BitwiseCrc32(const uint8_t* bytes, size_t count, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(Crc32, IsTheStandardCheckValue)
{
    const char check[] = "123456789";
    EXPECT_EQ(trace::Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
}

TEST(Crc32, AgreesWithTheBitwiseDefinitionAtEveryLengthAndAlignment)
{
    std::vector<uint8_t> bytes(600);
    uint32_t state = 0x12345678;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 24);
    }
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t count = 0; count <= 520; ++count) {
            const uint8_t* at = bytes.data() + offset;
            ASSERT_EQ(trace::Crc32(at, count), BitwiseCrc32(at, count, 0)) << count << " bytes at " << offset;
            const uint32_t running = trace::Crc32(at + count, 48, trace::Crc32(at, count));
            ASSERT_EQ(running, BitwiseCrc32(at, count + 48, 0)) << count << " bytes, then 48, at " << offset;
        }
}

}  // namespace
