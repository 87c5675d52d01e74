/*
 * Encodes one block into the caller's buffer, little-endian throughout: a 4-byte length, a 2-byte
 * kind and 2-byte flags, then the body that the typed writers append. Finish seals the block with
 * the length and a CRC after it. Every write goes through the header's bounds check against limit,
 * so a write that does not fit only sets the overflow flag, and Finish then returns 0.
 */
#include "BlockWriter.h"

#include <cstring>

namespace trace {

namespace {

void Store32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

// limit caps the length field plus the body at maxBodySize + 4 bytes, while the CRC after it is
// checked against capacity alone in Finish.
BlockWriter::BlockWriter(uint8_t* buffer, size_t capacity, BlockKind kind)
    : buffer(buffer), capacity(capacity), limit(capacity < maxBodySize + 4 ? capacity : maxBodySize + 4)
{
    U32(0);  // the length, once known
    U16(uint16_t(kind));
    U16(0);
}

void BlockWriter::Flags(uint16_t flags)
{
    if (used >= blockHeadSize) {
        buffer[6] = uint8_t(flags);
        buffer[7] = uint8_t(flags >> 8);
    }
}

void BlockWriter::String(const char* text, size_t count)
{
    if (count == SIZE_MAX)
        count = strlen(text);
    if (count > maxStringBytes)
        count = maxStringBytes;
    U16(uint16_t(count));
    Bytes(text, count);
}

void BlockWriter::Name(const char (&name)[BT_NAME_SIZE])
{
    const void* end = memchr(name, 0, BT_NAME_SIZE);
    // A name that fills all BT_NAME_SIZE bytes with no terminator is written whole.
    String(name, end ? static_cast<const char*>(end) - name : BT_NAME_SIZE);
}

void BlockWriter::Radio(const BT_RADIO_INFO& radio)
{
    U64(radio.address);
    Name(radio.name);
    U32(radio.classOfDevice);
    U16(radio.manufacturer);
    U8(radio.hciVersion);
    U8(radio.discoverable);
}

void BlockWriter::Device(const BT_DEVICE_INFO& device)
{
    U64(device.address);
    Name(device.name);
    U32(device.classOfDevice);
    I32(device.paired);
}

void BlockWriter::Service(const BT_SERVICE_INFO& service)
{
    U16(service.uuid);
    U8(service.channel);
    Name(service.name);
}

size_t BlockWriter::Finish()
{
    if (overflowed || capacity - used < blockTailSize)
        return 0;
    Store32(buffer, uint32_t(used - 4));
    Store32(buffer + used, Crc32(buffer, used));
    return used + blockTailSize;
}

}  // namespace trace
