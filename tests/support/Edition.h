#pragma once
// This test program's edition, for the tests that are tied to an
// architecture, and the other two whose files they lay beside it: the
// other edition (x64 for the 32-bit edition and for ARM64, x86 for x64) and
// the third.
#include <windows.h>

#include <string>

#if defined(__aarch64__)
constexpr WORD ownMachine = IMAGE_FILE_MACHINE_ARM64;
const std::string ownEdition = "arm64", otherEdition = "x64", thirdEdition = "x86";
#elif defined(_WIN64)
constexpr WORD ownMachine = IMAGE_FILE_MACHINE_AMD64;
const std::string ownEdition = "x64", otherEdition = "x86", thirdEdition = "arm64";
#else
constexpr WORD ownMachine = IMAGE_FILE_MACHINE_I386;
const std::string ownEdition = "x86", otherEdition = "x64", thirdEdition = "arm64";
#endif

// Whether this edition can start the other edition's programs: a 32-bit
// prefix runs no x64 program, and an ARM64 Wine no x86 or x64 one.
#if defined(_WIN64) && !defined(__aarch64__)
constexpr bool runsOtherEdition = true;
#else
constexpr bool runsOtherEdition = false;
#endif
