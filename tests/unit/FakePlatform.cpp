#include "FakePlatformControl.h"

#include <windows.h>

namespace fakePlatform {
bool localTimeFails = false;
DWORD threadId = 0;
bool clockSet = false;
uint64_t fileTime = 0;
long long writeRoom = -1;
}  // namespace fakePlatform

BOOL WINAPI fakeFileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local)
{
    return fakePlatform::localTimeFails ? FALSE : FileTimeToLocalFileTime(utc, local);
}

DWORD fakeThreadId()
{
    return fakePlatform::threadId ? fakePlatform::threadId : GetCurrentThreadId();
}

void fakeSystemTimeAsFileTime(FILETIME* now)
{
    if (!fakePlatform::clockSet)
        return GetSystemTimeAsFileTime(now);
    now->dwLowDateTime = DWORD(fakePlatform::fileTime);
    now->dwHighDateTime = DWORD(fakePlatform::fileTime >> 32);
}

BOOL WINAPI fakeWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (fakePlatform::writeRoom < 0)
        return WriteFile(file, bytes, count, written, overlapped);
    if (fakePlatform::writeRoom >= count) {
        fakePlatform::writeRoom -= count;
        return WriteFile(file, bytes, count, written, overlapped);
    }
    const DWORD fits = DWORD(fakePlatform::writeRoom);
    fakePlatform::writeRoom = 0;
    *written = 0;
    if (fits)
        WriteFile(file, bytes, fits, written, overlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
