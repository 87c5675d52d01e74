#pragma once
#include <windows.h>

#include <cstdint>

// Steers the fakes of FakePlatform.h; the defaults pass the real values on.
namespace fakePlatform {
extern bool localTimeFails;
extern DWORD threadId;  // 0: the real thread id
extern bool clockSet;   // false: the real clock
extern uint64_t fileTime;  // while clockSet: the system clock, in FILETIME's 100 ns units
// Bytes that still fit on the disk; a write beyond them is cut short there
// and fails as with a full disk. Negative: no limit.
extern long long writeRoom;
// The next `lockFailures` locks fail with `lockError`, as a busy or odd file
// system refuses them.
extern int lockFailures;
extern DWORD lockError;
// Writes made while no lock was held, and locks asked for.
extern int unlockedWrites;
extern int lockRequests;

// Restores the defaults when a test ends.
struct Scope {
    ~Scope()
    {
        localTimeFails = false;
        threadId = 0;
        clockSet = false;
        writeRoom = -1;
        lockFailures = 0;
        unlockedWrites = 0;
        lockRequests = 0;
    }
};
}  // namespace fakePlatform
