#pragma once
// The host executable's full path: the log and the capture build's trace
// are written beside it.
#include <windows.h>

constexpr DWORD hostPathChars = MAX_PATH + 1;  // MAX_PATH characters and the terminator

// The path's length, or 0 where it cannot be had whole: a failure, or a path
// that filled the buffer and may have been cut. A file named after a cut
// path would land beside some other file, or in another folder.
inline DWORD HostPath(wchar_t (&path)[hostPathChars])
{
    const DWORD length = GetModuleFileNameW(nullptr, path, hostPathChars);
    return length < hostPathChars ? length : 0;
}
