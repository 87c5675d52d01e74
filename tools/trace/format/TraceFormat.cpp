#include "TraceFormat.h"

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

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc)
{
    const auto& t = crcTables.at;
    crc = ~crc;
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
