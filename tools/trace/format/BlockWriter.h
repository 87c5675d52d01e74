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

    // Inline, each a bounds check and a store: a call's record is some
    // twenty of these, on every call the capture build forwards.
    void U8(uint8_t value) { Fixed<1>(value); }
    void U16(uint16_t value) { Fixed<2>(value); }
    void U32(uint32_t value) { Fixed<4>(value); }
    void U64(uint64_t value) { Fixed<8>(value); }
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
    // An overflow takes all the room, so that each later write fails by the
    // one comparison too.
    void Bytes(const void* bytes, size_t count)
    {
        if (count > limit - used) {
            Overflow();
            return;
        }
        memcpy(buffer + used, bytes, count);
        used += count;
    }
    // `size` bytes of `value`, least significant first.
    template <size_t size>
    __attribute__((always_inline)) void Fixed(uint64_t value)
    {
        if (size > limit - used) {
            Overflow();
            return;
        }
        for (size_t i = 0; i < size; ++i)
            buffer[used + i] = uint8_t(value >> (8 * i));
        used += size;
    }
    void Overflow()
    {
        overflowed = true;
        used = limit;
    }
    void Name(const char (&name)[BT_NAME_SIZE]);

    uint8_t* buffer;
    size_t capacity;
    // The least of the capacity and the largest block's length and body.
    size_t limit;
    size_t used = 0;
    bool overflowed = false;
};

}  // namespace trace
