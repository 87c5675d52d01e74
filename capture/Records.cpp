/*
 * Turns backend records and host text into trace fields. Each fixed-size ANSI name is cut at its
 * terminator, widened from the ANSI code page and re-encoded as UTF-8 before BlockWriter stores
 * it. Text and file-name fields are cut to the longest whole-character UTF-8 prefix that a trace
 * string holds. Where that cut loses anything, a Cut tag and the original length mark it.
 * Utf8Prefix measures the fit before any conversion, so WideCharToMultiByte only gets units that
 * fit the buffer.
 */
#include "Records.h"

#include <windows.h>

#include <cstring>

size_t NameUtf8(const char (&name)[BT_NAME_SIZE], char (&utf8)[trace::nameUtf8Bytes])
{
    const void* end = memchr(name, 0, BT_NAME_SIZE);
    const int count = end ? int(static_cast<const char*>(end) - name) : BT_NAME_SIZE;
    wchar_t wide[BT_NAME_SIZE];
    // An empty name skips both conversions. Either call returns 0 on failure, and that carries
    // through, so the name is then stored as an empty string.
    const int wideCount = count ? MultiByteToWideChar(CP_ACP, 0, name, count, wide, BT_NAME_SIZE) : 0;
    const int bytes =
        wideCount ? WideCharToMultiByte(CP_UTF8, 0, wide, wideCount, utf8, sizeof utf8, nullptr, nullptr) : 0;
    return size_t(bytes);
}

namespace {

void PutName(trace::BlockWriter& block, const char (&name)[BT_NAME_SIZE])
{
    char utf8[trace::nameUtf8Bytes];
    block.String(utf8, NameUtf8(name, utf8));
}

}  // namespace

void PutRadio(trace::BlockWriter& block, const BT_RADIO_INFO& radio)
{
    block.U64(radio.address);
    PutName(block, radio.name);
    block.U32(radio.classOfDevice);
    block.U16(radio.manufacturer);
    block.U8(radio.hciVersion);
    block.U8(radio.discoverable);
}

void PutDevice(trace::BlockWriter& block, const BT_DEVICE_INFO& device)
{
    block.U64(device.address);
    PutName(block, device.name);
    block.U32(device.classOfDevice);
    block.I32(device.paired);
}

void PutService(trace::BlockWriter& block, const BT_SERVICE_INFO& service)
{
    block.U16(service.uuid);
    block.U8(service.channel);
    PutName(block, service.name);
}

namespace {

// How many of `count` UTF-16 units go into at most `limit` bytes of UTF-8,
// a surrogate pair kept whole.
int Utf8Prefix(const wchar_t* wide, int count, size_t limit)
{
    size_t bytes = 0;
    int units = 0;
    while (units < count) {
        const wchar_t unit = wide[units];
        // A high surrogate with any unit after it is costed as a 4-byte pair; one at the very end
        // costs 3. Example with limit 5: 'a' costs 1, U+00E9 costs 2 (3 so far), U+20AC would make
        // 6, so 2 units are returned.
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && units + 1 < count;
        const size_t size = pair ? 4 : unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        // Stopping at the first unit that overflows keeps the prefix on a whole character, never
        // half of a pair.
        if (bytes + size > limit)
            break;
        bytes += size;
        units += pair ? 2 : 1;
    }
    return units;
}

// The UTF-8 of as much of `wide` as a string holds; its byte count.
int PutUtf8Prefix(const wchar_t* wide, int count, char (&utf8)[trace::maxStringBytes])
{
    // Counting units first means the conversion is only asked for a prefix that fits sizeof utf8;
    // no units gives 0 bytes.
    const int units = Utf8Prefix(wide, count, sizeof utf8);
    return units ? WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr) : 0;
}

}  // namespace

void PutTextField(trace::BlockWriter& block, const char* text, size_t count)
{
    // More ANSI bytes than a string's UTF-8 holds cannot fit whole.
    const int taken = int(count < trace::maxStringBytes ? count : trace::maxStringBytes);
    // ANSI text widens to at most one UTF-16 unit per byte, so maxStringBytes units hold all the
    // taken bytes.
    wchar_t wide[trace::maxStringBytes];
    const int wideCount = taken ? MultiByteToWideChar(CP_ACP, 0, text, taken, wide, trace::maxStringBytes) : 0;
    char utf8[trace::maxStringBytes];
    const int bytes = PutUtf8Prefix(wide, wideCount, utf8);
    // Whole only when every host byte was taken and all of its UTF-16 fits. Ten ASCII bytes give
    // Text; a count above maxStringBytes always gives TextCut, with the host's count written ahead
    // of the string.
    const bool whole = size_t(taken) == count && Utf8Prefix(wide, wideCount, sizeof utf8) == wideCount;
    block.Tagged(whole ? trace::Tag::Text : trace::Tag::TextCut);
    if (!whole)
        block.U32(uint32_t(count));
    block.String(utf8, size_t(bytes));
}

void PutFileField(trace::BlockWriter& block, const wchar_t* name, size_t count, uint64_t size)
{
    char utf8[trace::maxStringBytes];
    const int bytes = PutUtf8Prefix(name, int(count), utf8);
    // A null output buffer makes this measure the whole name's UTF-8. When that is more than
    // fitted, FileCut records the full length. A count of 0 makes both 0, so the tag is File.
    const int whole = count ? WideCharToMultiByte(CP_UTF8, 0, name, int(count), nullptr, 0, nullptr, nullptr) : 0;
    block.Tagged(whole == bytes ? trace::Tag::File : trace::Tag::FileCut);
    if (whole != bytes)
        block.U32(uint32_t(whole));
    block.String(utf8, size_t(bytes));
    block.U64(size);
}
