#include "TracePath.h"

#include <windows.h>

#include <cwchar>

bool MakeTracePath(const wchar_t* hostPath, size_t hostLength, unsigned long pid, wchar_t* path, size_t capacity)
{
    wchar_t suffix[40];
    const int suffixLength = swprintf(suffix, sizeof suffix / sizeof suffix[0], L"-Vornel-%lu.vtrace", pid);
    if (suffixLength < 0 || hostLength + suffixLength > MAX_PATH || hostLength + suffixLength >= capacity)
        return false;
    wmemcpy(path, hostPath, hostLength);
    wcscpy(path + hostLength, suffix);
    return true;
}
