#pragma once
#include <windows.h>

// Converts a wide text to the calling thread's ANSI code page, terminator
// included, with the platform's default rules for characters the code page
// lacks. For log text only: a best-fit character is good enough to read.
// False, with `narrow` left empty, when it does not fit `size` bytes.
inline bool ToNarrow(const wchar_t* wide, char* narrow, int size)
{
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, narrow, size, nullptr, nullptr) > 0)
        return true;
    // A failed conversion may leave a partial, unterminated text behind.
    narrow[0] = '\0';
    return false;
}

// The byte count, terminator included, of the exact form of a wide text in
// the process's ANSI code page; 0, with `narrow` left empty, when a
// character has no exact form there or the text does not fit `size` bytes.
// For file names: a best-fit or default character would name another file,
// and a thread's code page differs from the one its file names round-trip by.
inline int ToExactNarrow(const wchar_t* wide, char* narrow, int size)
{
    BOOL usedDefault = FALSE;
    // UTF-8 has every character, and takes neither of the other checks.
    const bool utf8 = GetACP() == CP_UTF8;
    const int length = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide, -1,
                                           narrow, size, nullptr, utf8 ? nullptr : &usedDefault);
    if (length > 0 && !usedDefault)
        return length;
    narrow[0] = '\0';
    return 0;
}

// The wide form of a text that ToExactNarrow made, or false when `narrow` is
// not such a text or does not fit `size` characters.
inline bool FromExactNarrow(const char* narrow, wchar_t* wide, int size)
{
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow, -1, wide, size) > 0;
}
