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

std::vector<std::string> ParameterNames(const char* parameters)
{
    std::vector<std::string> names;
    std::string name;
    for (const char* at = parameters; *at; ++at) {
        const char c = *at;
        if (c == ',' || c == ')') {
            if (!name.empty() && name != "void")
                names.push_back(name);
            name.clear();
        } else if (isalnum(static_cast<unsigned char>(c)) || c == '_') {
            name += c;
        } else if (c != '(') {
            name.clear();  // a type's part: the name is the last word
        }
    }
    return names;
}

std::string Ordinal(int call)
{
    static const char* const suffixes[] = {"th", "st", "nd", "rd"};
    const int last = call % 10;
    const bool teen = call % 100 / 10 == 1;
    return "its " + std::to_string(call) + (teen || last > 3 ? "th" : suffixes[last]) + " call";
}
