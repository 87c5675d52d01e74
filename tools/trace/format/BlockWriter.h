#pragma once
// Builds one block of the trace in memory the caller owns: nothing is
// allocated, and what does not fit marks the block overflowed, never
// written past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TraceFormat.h"
#include "vornel.h"

namespace trace {

class BlockWriter {
public:
    BlockWriter(uint8_t* buffer, size_t capacity, BlockKind kind);

    // The block's flags, in place of the 0 it starts with.
    void Flags(uint16_t flags);

    // Inline: a call's record is some twenty of these, on every call the
    // capture build forwards.
    void U8(uint8_t value) { Bytes(&value, 1); }
    void U16(uint16_t value)
    {
        const uint8_t bytes[] = {uint8_t(value), uint8_t(value >> 8)};
        Bytes(bytes, sizeof bytes);
    }
    void U32(uint32_t value)
    {
        const uint8_t bytes[] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        Bytes(bytes, sizeof bytes);
    }
    void U64(uint64_t value)
    {
        U32(uint32_t(value));
        U32(uint32_t(value >> 32));
    }
    void I32(int32_t value) { U32(uint32_t(value)); }
    // At most maxStringBytes of `text`; `count` bytes, or up to its
    // terminator when `count` is unknown.
    void String(const char* text, size_t count);

    void Tagged(Tag tag) { U8(uint8_t(tag)); }
    void Radio(const BT_RADIO_INFO& radio);
    void Device(const BT_DEVICE_INFO& device);
    void Service(const BT_SERVICE_INFO& service);

    bool Overflowed() const { return overflowed; }

    // Writes the length and the CRC; the block's size in bytes, 0 when it
    // did not fit.
    size_t Finish();

private:
    void Bytes(const void* bytes, size_t count)
    {
        if (overflowed || count > capacity - used || used + count > maxBodySize + 4) {
            overflowed = true;
            return;
        }
        memcpy(buffer + used, bytes, count);
        used += count;
    }
    void Name(const char (&name)[BT_NAME_SIZE]);

    uint8_t* buffer;
    size_t capacity;
    size_t used = 0;
    bool overflowed = false;
};

}  // namespace trace
