/*
 * Checks that a text is exactly one strict JSON document by recursive descent, without building
 * any values. Reader moves one cursor, at, through the text: Value picks a routine from the next
 * byte, and Items, String, Number and CodePoint each consume their own part and recurse for nested
 * values. The first failure is stored in problem, and More then returns false, so every loop stops
 * and the caller gets that single message with its byte offset.
 */
#include "StrictJson.h"

#include <cctype>
#include <cstring>

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : text(text) {}

    std::string Document()
    {
        Value();
        Space();
        if (problem.empty() && at != text.size())
            Fail("text after the document");
        return problem;
    }

private:
    void Fail(const char* what)
    {
        // Only the first failure is kept; later calls made while unwinding cannot replace it, so
        // the message names the earliest fault, such as "',' missing at byte 5".
        if (problem.empty())
            problem = std::string(what) + " at byte " + std::to_string(at);
    }
    bool More() const { return problem.empty() && at < text.size(); }
    unsigned char Peek() const { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0; }
    void Space()
    {
        // The text[at] test is needed because strchr also matches the string's terminating NUL,
        // which would let a zero byte pass as whitespace.
        while (More() && strchr(" \t\r\n", text[at]) && text[at])
            ++at;
    }

    void Value()
    {
        Space();
        if (!More())
            return Fail("a value missing");
        switch (text[at]) {
        case '{': return Items('}', true);
        case '[': return Items(']', false);
        case '"': return String();
        }
        // The literals are matched as a prefix: in "trueX" the X is left for the caller, which
        // rejects it as text after the document or as a missing ','.
        for (const char* word : {"true", "false", "null"})
            if (text.compare(at, strlen(word), word) == 0) {
                at += strlen(word);
                return;
            }
        Number();
    }

    void Items(char close, bool named)
    {
        // Skips the opening bracket; an empty object or array is accepted straight away.
        ++at;
        Space();
        if (Peek() == close) {
            ++at;
            return;
        }
        // A trailing comma is rejected on the next pass: in "[1,]" Value reaches Number at ']' and
        // fails with "not a value", and in "{\"a\":1,}" the member-name check fails.
        while (More()) {
            if (named) {
                Space();
                if (Peek() != '"')
                    return Fail("a member's name missing");
                String();
                Space();
                if (Peek() != ':')
                    return Fail("':' missing");
                ++at;
            }
            Value();
            Space();
            if (Peek() == close) {
                ++at;
                return;
            }
            if (Peek() != ',')
                return Fail("',' missing");
            ++at;
        }
        // Reached only when the text runs out before the closing bracket, or after an earlier
        // failure, in which case this Fail does nothing.
        Fail("unclosed object or array");
    }

    void Number()
    {
        const size_t start = at;
        if (Peek() == '-')
            ++at;
        // A leading zero is consumed alone, so in "01" the '1' is left for the caller, which
        // rejects it; this is how leading zeros fail.
        if (Peek() == '0')
            ++at;
        else if (Peek() >= '1' && Peek() <= '9')
            while (isdigit(Peek()))
                ++at;
        else
            return Fail("not a value");
        if (Peek() == '.') {
            ++at;
            if (!isdigit(Peek()))
                return Fail("a fraction without digits");
            while (isdigit(Peek()))
                ++at;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at;
            if (Peek() == '+' || Peek() == '-')
                ++at;
            if (!isdigit(Peek()))
                return Fail("an exponent without digits");
            while (isdigit(Peek()))
                ++at;
        }
        if (at == start)
            Fail("not a value");
    }

    void String()
    {
        ++at;
        while (More()) {
            const unsigned char c = Peek();
            if (c == '"') {
                ++at;
                return;
            }
            // Characters below 0x20 must appear in JSON strings only as escapes.
            if (c < 0x20)
                return Fail("a control character in a string");
            if (c == '\\') {
                ++at;
                const unsigned char e = Peek();
                if (e == 'u') {
                    // at still points at the 'u', so the four hex digits are at at+1 to at+4, and
                    // adding 5 moves past all of them.
                    for (int k = 1; k <= 4; ++k)
                        if (!isxdigit(at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0))
                            return Fail("a \\u escape without four hex digits");
                    at += 5;
                } else if (e && strchr("\"\\/bfnrt", e)) {
                    ++at;
                } else {
                    return Fail("an unknown escape");
                }
                continue;
            }
            if (c < 0x80) {
                ++at;
                continue;
            }
            CodePoint();
        }
        Fail("an unclosed string");
    }

    // One UTF-8 sequence, decoded: its code point must need that length,
    // lie outside the surrogates and at most at U+10FFFF.
    void CodePoint()
    {
        const unsigned char lead = Peek();
        // Lead bytes 0xC0–0xDF start two bytes, 0xE0–0xEF three and 0xF0–0xF7 four; continuation
        // bytes 0x80–0xBF give 0 and are rejected here.
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (!length || lead >= 0xF8 || at + length > text.size())
            return Fail("a byte that starts no UTF-8 sequence");
        // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        unsigned long code = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80)
                return Fail("a UTF-8 sequence cut short");
            code = code << 6 | (next & 0x3F);
        }
        // Examples: C0 80 decodes to 0, below 0x80, so it is overlong; ED A0 80 decodes to 0xD800,
        // a surrogate; F4 90 80 80 decodes to 0x110000, past the limit.
        const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length])
            return Fail("an overlong UTF-8 form");
        if (code >= 0xD800 && code <= 0xDFFF)
            return Fail("an encoded surrogate");
        if (code > 0x10FFFF)
            return Fail("a code point past U+10FFFF");
        at += length;
    }

    // A reference to the caller's string, so the Reader must not outlive it; JsonProblem uses it
    // only as a temporary.
    const std::string& text;
    size_t at = 0;
    std::string problem;
};

}  // namespace

std::string JsonProblem(const std::string& text)
{
    return Reader(text).Document();
}
