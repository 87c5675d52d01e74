/*
 * Builds the trace's file name from the host's path, the pid and the try number. It tries the long
 * form beside the host first, then a shorter form in the host's folder.
 */
#include "TracePath.h"

#include <windows.h>

#include <cwchar>

namespace {

// `head` (of `headLength` characters) followed by `tail`, when the whole is
// at most MAX_PATH characters and fits `capacity` with its terminator.
bool Join(const wchar_t* head, size_t headLength, const wchar_t* tail, wchar_t* path, size_t capacity)
{
    const size_t tailLength = wcslen(tail);
    if (headLength + tailLength > MAX_PATH || headLength + tailLength >= capacity)
        return false;
    wmemcpy(path, head, headLength);
    wcscpy(path + headLength, tail);
    return true;
}

}  // namespace

bool MakeTracePath(const wchar_t* hostPath, size_t hostLength, unsigned long pid, unsigned attempt, wchar_t* path,
                   size_t capacity)
{
    wchar_t number[16] = L"";
    if (attempt > 0)
        swprintf(number, sizeof number / sizeof number[0], L"-%u", attempt + 1);
    wchar_t beside[48];
    swprintf(beside, sizeof beside / sizeof beside[0], L"-Vornel-%lu%ls.vtrace", pid, number);
    if (Join(hostPath, hostLength, beside, path, capacity))
        return true;
    size_t folder = hostLength;
    while (folder > 0 && hostPath[folder - 1] != L'\\' && hostPath[folder - 1] != L'/')
        --folder;
    // folder ends just after the last separator, and beside + 1 drops the leading '-'. A host path
    // with no separator gives no name.
    return folder > 0 && Join(hostPath, folder, beside + 1, path, capacity);
}
