/*
 * Writes JSON strings from UTF-8 bytes. Json walks the text, copies each well-formed multi-byte
 * sequence that Utf8SequenceLength accepts as it stands, and escapes or replaces single bytes, so
 * its result is valid UTF-8 whatever its input.
 */
#include "JsonString.h"

#include <cstdio>

size_t Utf8SequenceLength(const std::string& text, size_t at)
{
    // Reads each byte as unsigned; every index past 0 is checked against the size before it is
    // read.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The second byte's range shuts out overlong forms (E0, F0), surrogates
    // (ED) and code points past U+10FFFF (F4); C0, C1 and F5 to FF lead nothing.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    // E0 80 80 fails because E0 needs a second byte of at least A0; the function returns 0, and
    // Json writes U+FFFD for E0 and looks again at the 80.
    if (!length || at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    return length;
}

std::string Json(const std::string& text)
{
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // A length of 1 is ASCII, which the escapes below handle; 0 is a byte that starts no
        // sequence.
        if (const size_t length = Utf8SequenceLength(text, i); length > 1) {
            quoted.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else if (c >= 0x80) {
            // Only a byte that starts no well-formed sequence reaches here, such as a lone C0 or
            // F5.
            quoted += "\\ufffd";
        } else {
            quoted += char(c);
        }
    }
    return quoted + "\"";
}
