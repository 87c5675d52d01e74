#pragma once
// A Bluetooth address as people read and type it: "00:1A:7D:00:00:01", the
// low 48 bits, most significant byte first. Portable: the trace reader,
// built natively for the fuzzer, writes addresses so too.
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string AddressText(uint64_t address)
{
    char text[18];
    snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(address >> 40 & 0xFF),
             unsigned(address >> 32 & 0xFF), unsigned(address >> 24 & 0xFF), unsigned(address >> 16 & 0xFF),
             unsigned(address >> 8 & 0xFF), unsigned(address & 0xFF));
    return text;
}
