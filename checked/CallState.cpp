#include "CallState.h"

#include "BtSlots.h"
#include "Report.h"

volatile LONG callsInside;
volatile LONG probingThread;
volatile LONG lifecycleThread;

namespace {

// This thread's calls inside the library, nested when a backend calls back in.
thread_local int callDepth;

// Calls inside on threads other than this one; this thread's own outer
// calls, when a backend called back in, are re-entry's to report.
LONG OtherCallsInside()
{
    return callsInside - callDepth;
}

}  // namespace

CallScope::CallScope(int slot)
{
    InterlockedIncrement(&callsInside);
    if (callDepth++ > 0)
        Report(Rule::ReEntry, slot,
               "called while this thread is inside another call of Vornel.dll; a backend, or a host "
               "callback run inside a call, must not call the library back");
}

CallScope::~CallScope()
{
    --callDepth;
    InterlockedDecrement(&callsInside);
}

LifecycleScope::LifecycleScope(int slot)
    : previous(InterlockedExchange(&lifecycleThread, LONG(GetCurrentThreadId())))
{
    // A call made during another thread's probe is reported as that alone.
    const LONG others = OtherCallsInside();
    if (others > 0 && !ByAnotherThread(probingThread))
        Report(Rule::InitExitAlongside, slot,
               "%ld other call(s) inside the library or its backend; BT_Init and BT_Exit must not run "
               "alongside any other call", others);
}

LifecycleScope::~LifecycleScope()
{
    InterlockedExchange(&lifecycleThread, previous);
}

HostCallbackScope::HostCallbackScope() : savedDepth(callDepth)
{
    callDepth = 0;
}

HostCallbackScope::~HostCallbackScope()
{
    callDepth = savedDepth;
}

void WaitForOtherCallsToLeave()
{
    // Not for this thread's own calls: a backend that called BT_Init back
    // from one of them would wait for itself.
    while (OtherCallsInside() > 0)
        Sleep(1);
}
