/*
 * Renders backend call arguments and call counts as text for the runner's trace of each call.
 * Strings are quoted, null pointers show as NULL, uuids as four hex digits, and counts as ordinals
 * such as "its 2nd call".
 */
#include "Traced.h"

#include <cstdio>

#include "AddressText.h"

std::string Described(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : "NULL";
}

std::string Described(const wchar_t* text)
{
    return text ? "\"" + std::string(text, text + wcslen(text)) + "\"" : "NULL";
}

std::string Described(BT_ADDR address)
{
    return AddressText(address);
}

std::string Described(int value)
{
    return std::to_string(value);
}

std::string Described(unsigned short uuid)
{
    char text[8];
    snprintf(text, sizeof text, "0x%04X", uuid);
    return text;
}

std::string Described(const void* pointer)
{
    return pointer ? "a pointer" : "NULL";
}

std::string Ordinal(int call)
{
    static const char* const suffixes[] = {"th", "st", "nd", "rd"};
    const int last = call % 10;
    // teen catches 11 to 13 in every hundred, so 12 gives "its 12th call", while 22 gives "its
    // 22nd call".
    const bool teen = call % 100 / 10 == 1;
    return "its " + std::to_string(call) + (teen || last > 3 ? "th" : suffixes[last]) + " call";
}
