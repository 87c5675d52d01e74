#pragma once
// Forced into the log sources of the unit-test build only: routes the clock,
// local-time conversion, the thread id and file writes through fakes a test
// can steer.
#include <windows.h>

#include <ctime>

struct tm* fakeLocaltime64(const __time64_t* now);
DWORD fakeThreadId();
void fakeSystemTimeAsFileTime(FILETIME* now);
BOOL WINAPI fakeWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);

#define _localtime64 fakeLocaltime64
#define GetCurrentThreadId fakeThreadId
#define GetSystemTimeAsFileTime fakeSystemTimeAsFileTime
#define WriteFile fakeWriteFile
