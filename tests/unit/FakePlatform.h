#pragma once
// Forced into the log sources of the unit-test build only: routes the clock,
// local-time conversion, the thread id, file writes and the appenders' lock
// through fakes a test can steer.
#include <windows.h>

BOOL WINAPI fakeFileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
DWORD fakeThreadId();
void fakeSystemTimeAsFileTime(FILETIME* now);
BOOL WINAPI fakeWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
BOOL WINAPI fakeLockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED range);
BOOL WINAPI fakeUnlockFileEx(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED range);

#define FileTimeToLocalFileTime fakeFileTimeToLocalFileTime
#define GetCurrentThreadId fakeThreadId
#define GetSystemTimeAsFileTime fakeSystemTimeAsFileTime
#define WriteFile fakeWriteFile
#define LockFileEx fakeLockFileEx
#define UnlockFileEx fakeUnlockFileEx
