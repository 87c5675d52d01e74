#pragma once
// Forced into the log sources of the unit-test build only: routes the clock,
// local-time conversion, the thread id and file writes through fakes a test
// can steer.
#include <windows.h>

BOOL WINAPI fakeFileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
DWORD fakeThreadId();
void fakeSystemTimeAsFileTime(FILETIME* now);
BOOL WINAPI fakeWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);

#define FileTimeToLocalFileTime fakeFileTimeToLocalFileTime
#define GetCurrentThreadId fakeThreadId
#define GetSystemTimeAsFileTime fakeSystemTimeAsFileTime
#define WriteFile fakeWriteFile
