#pragma once
#include <windows.h>

// Who is inside the library, for the host's threading rules.

// Calls inside the library or its backend, on every thread.
extern volatile LONG callsInside;
// The thread probing the backends in BT_Init, or 0.
extern volatile LONG probingThread;
// The thread inside BT_Init or BT_Exit, or 0.
extern volatile LONG lifecycleThread;
// Whether BT_Init has been called since the library was loaded.
extern volatile LONG initCalled;

// One call of an export, from entry to return: counted, and reported when
// the thread is already inside the library. A host callback runs outside
// any call (HostCallbackScope), so such a call is the backend's own.
class CallScope {
public:
    explicit CallScope(int slot);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    int outerSlot;
};

// True when another thread than this one is in `thread`'s role.
inline bool ByAnotherThread(volatile LONG& thread)
{
    const LONG holder = thread;
    return holder != 0 && DWORD(holder) != GetCurrentThreadId();
}

// BT_Init or BT_Exit from entry to return, reported when other calls are
// inside: they must not run alongside any other call.
class LifecycleScope {
public:
    explicit LifecycleScope(int slot);
    ~LifecycleScope();
    LifecycleScope(const LifecycleScope&) = delete;
    LifecycleScope& operator=(const LifecycleScope&) = delete;

private:
    LONG previous;
};

// A host callback runs on a backend thread as a call of its own, not as part
// of the library call that thread may be inside.
class HostCallbackScope {
public:
    HostCallbackScope();
    ~HostCallbackScope();
    HostCallbackScope(const HostCallbackScope&) = delete;
    HostCallbackScope& operator=(const HostCallbackScope&) = delete;

private:
    int savedDepth;
    int savedSlot;
};

// Holds the probe until every other thread's call has left the backend that
// the probe is about to release.
void WaitForOtherCallsToLeave();
