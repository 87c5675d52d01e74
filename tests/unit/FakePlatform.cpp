/*
 * Holds the switches the test fakes read, and the fakes themselves; each fake passes straight to
 * the real Windows call while its switch keeps its default. The lock fakes count requests and
 * track whether a lock is held, so the write fake can count writes made without one. The write
 * fake also spends a byte budget and fails as a full disk once it runs out. The #undef lines make
 * LockFileEx and UnlockFileEx below name the real functions, not a macro.
 */
#include "FakePlatformControl.h"

#include <windows.h>

namespace fakePlatform {
bool localTimeFails = false;
DWORD threadId = 0;
bool clockSet = false;
uint64_t fileTime = 0;
long long writeRoom = -1;
int lockFailures = 0;
DWORD lockError = 0;
int unlockedWrites = 0;
int lockRequests = 0;
bool lockHeld = false;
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
    // The 64-bit tick count is split into FILETIME's two 32-bit halves, low half first.
    now->dwHighDateTime = DWORD(fakePlatform::fileTime >> 32);
}

#undef LockFileEx
#undef UnlockFileEx

BOOL WINAPI fakeLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED range)
{
    ++fakePlatform::lockRequests;
    // A forced failure leaves lockHeld as it was and makes no real call, so GetLastError reports
    // exactly lockError.
    if (fakePlatform::lockFailures > 0) {
        --fakePlatform::lockFailures;
        SetLastError(fakePlatform::lockError);
        return FALSE;
    }
    const BOOL locked = LockFileEx(file, flags, reserved, low, high, range);
    // A real lock that fails clears lockHeld, so the writes that follow count as unlocked.
    fakePlatform::lockHeld = locked;
    return locked;
}

BOOL WINAPI fakeUnlockFileEx(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED range)
{
    fakePlatform::lockHeld = false;
    return UnlockFileEx(file, reserved, low, high, range);
}

BOOL WINAPI fakeWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    // Every write is counted here, even one that then fails for lack of room.
    fakePlatform::unlockedWrites += !fakePlatform::lockHeld;
    if (fakePlatform::writeRoom < 0)
        return WriteFile(file, bytes, count, written, overlapped);
    // With writeRoom 10 and count 30, only 10 bytes reach the file, written reports 10, and the
    // call fails with the room now 0. A write of exactly the remaining room succeeds and leaves 0,
    // so the next non-empty write fails.
    if (fakePlatform::writeRoom >= count) {
        fakePlatform::writeRoom -= count;
        return WriteFile(file, bytes, count, written, overlapped);
    }
    const DWORD fits = DWORD(fakePlatform::writeRoom);
    fakePlatform::writeRoom = 0;
    *written = 0;
    if (fits)
        WriteFile(file, bytes, fits, written, overlapped);
    // Set after the partial WriteFile, so that call cannot overwrite the disk-full error.
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
