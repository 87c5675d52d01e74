#include "CallState.h"

#include "BtSlots.h"
#include "Report.h"

volatile LONG callsInside;
volatile LONG probingThread;
volatile LONG lifecycleThread;
volatile LONG initCalled;

namespace {

// This thread's calls inside the library, nested when a backend calls back
// in, and the innermost one's function.
thread_local int callDepth;
thread_local int innermostSlot;

// Calls inside on threads other than this one; this thread's own outer
// calls, when a backend called back in, are re-entry's to report.
LONG OtherCallsInside()
{
    return callsInside - callDepth;
}

}  // namespace

CallScope::CallScope(int slot) : outerSlot(innermostSlot)
{
    InterlockedIncrement(&callsInside);
    if (callDepth++ > 0)
        Report(Rule::ReEntry, slot,
               "the backend called Vornel.dll back from inside its own %s; a backend must not call the "
               "library", slotNames[outerSlot]);
    innermostSlot = slot;
}

CallScope::~CallScope()
{
    innermostSlot = outerSlot;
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

HostCallbackScope::HostCallbackScope() : savedDepth(callDepth), savedSlot(innermostSlot)
{
    callDepth = 0;
}

HostCallbackScope::~HostCallbackScope()
{
    callDepth = savedDepth;
    innermostSlot = savedSlot;
}

void WaitForOtherCallsToLeave()
{
    // Not for this thread's own calls: a backend that called BT_Init back
    // from one of them would wait for itself.
    while (OtherCallsInside() > 0)
        Sleep(1);
}
