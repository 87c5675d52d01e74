// The tools' JSON strings: whatever bytes a backend or a file gives them,
// what they print is valid UTF-8 that the strict validator accepts, and
// well-formed text passes unchanged.
#include <gtest/gtest.h>

#include <string>

#include "JsonString.h"
#include "StrictJson.h"

namespace {

// Each row gives raw bytes and the exact text the writer must put between the quotes; both checks
// run on every row, so a row that escapes correctly but leaves bytes the validator rejects still
// fails.
TEST(JsonText, IsValidUtf8WhateverTheBytes)
{
    // Every byte the writer cannot keep as UTF-8 becomes this escape, once per byte: the two-byte
    // overlong row gives two, a three-byte surrogate gives three, and a lone continuation byte
    // gives one before the following z is kept.
    const std::string replaced = "\\ufffd";
    const struct {
        const char* what;
        std::string bytes;
        std::string json;  // between the quotes
    } rows[] = {
        {"plain text", "Orla Phone", "Orla Phone"},
        {"quotes, backslashes and controls", "a\"b\\c\n\x01", "a\\\"b\\\\c\\u000a\\u0001"},
        {"two-byte form", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"three-byte form", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four-byte form, U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"Latin-1 byte, as a code page writes it", "caf\xE9", "caf" + replaced},
        {"overlong slash", "\xC0\xAF", replaced + replaced},
        {"overlong three-byte form", "\xE0\x80\xAF", replaced + replaced + replaced},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", replaced + replaced + replaced + replaced},
        {"encoded surrogate", "\xED\xA0\x80", replaced + replaced + replaced},
        {"past U+10FFFF", "\xF4\x90\x80\x80", replaced + replaced + replaced + replaced},
        {"lead byte F5", "\xF5\x80\x80\x80", replaced + replaced + replaced + replaced},
        {"lead byte FF", "\xFF", replaced},
        {"sequence cut short at the end", "ab\xE2\x82", "ab" + replaced + replaced},
        {"continuation byte alone", "\x80z", replaced + "z"},
    };
    for (const auto& row : rows) {
        // Json must quote the whole value itself; the expectation wraps the row's text in quotes
        // to compare.
        const std::string json = Json(row.bytes);
        EXPECT_EQ(json, "\"" + row.json + "\"") << row.what;
        // JsonProblem answers an empty string for text it accepts, so any message at all fails the
        // row.
        EXPECT_EQ(JsonProblem(json), "") << row.what;
    }
}

// The validator itself refuses what the writer must never print.
TEST(JsonText, TheValidatorRefusesWhatIsNotStrictJson)
{
    const struct {
        const char* what;
        std::string text;
    } rows[] = {
        {"a raw Latin-1 byte", "\"caf\xE9\""},
        {"an overlong form", "\"\xC0\xAF\""},
        {"an encoded surrogate", "\"\xED\xA0\x80\""},
        {"past U+10FFFF", "\"\xF4\x90\x80\x80\""},
        {"lead byte F5", "\"\xF5\x80\x80\x80\""},
        {"a raw control character", "\"a\nb\""},
        {"an unknown escape", "\"\\x41\""},
        {"a short \\u escape", "\"\\u12\""},
        {"a trailing comma", "[1, 2,]"},
        {"a second document", "{} {}"},
        {"a number with a leading zero", "[01]"},
        {"a bare word", "[nul]"},
    };
    // Each row must draw some message; which one is not compared.
    for (const auto& row : rows)
        EXPECT_NE(JsonProblem(row.text), "") << row.what;
    EXPECT_EQ(JsonProblem("{\"a\": [1, -2.5e3, true, null, \"\\u00e9\xC3\xA9\"]}\n"), "");
}

}  // namespace
