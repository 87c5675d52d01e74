#pragma once
// A Bluetooth address as people read and type it: "00:1A:7D:00:00:01", the
// low 48 bits, most significant byte first. A value with bits above those 48
// is no address, and is shown whole, so that a report never passes off a
// backend's or a trace's garbage as a device:
// "0x0001001A7D000001 (not an address)". Portable: the trace reader, built
// natively for the fuzzer, writes addresses so too.
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string AddressText(uint64_t address)
{
    char text[40];
    if (address >> 48)
        snprintf(text, sizeof text, "0x%016llX (not an address)", static_cast<unsigned long long>(address));
    else
        snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(address >> 40 & 0xFF),
                 unsigned(address >> 32 & 0xFF), unsigned(address >> 24 & 0xFF), unsigned(address >> 16 & 0xFF),
                 unsigned(address >> 8 & 0xFF), unsigned(address & 0xFF));
    return text;
}
