// The eighteen exports of the checked build, one from each row of the table.
// Each is a real call: the host's rules and arguments are checked before the
// backend is entered, its answers after it returns. Arguments and results
// pass unchanged, but for calls made while another thread probes.
#include <windows.h>

#include "Answers.h"
#include "Arguments.h"
#include "BackendProbe.h"
#include "CallState.h"
#include "Connections.h"
#include "Discovery.h"
#include "EntryOf.h"
#include "GuardedArray.h"
#include "Report.h"
#include "VornelThunk.h"

namespace {

// Set by a BT_Exit that took the count below 0, and cleared once BT_Init
// calls bring it above 0 again: until then a call finds the count at 0 or
// below because of that exit, not because the host forgot a BT_Init.
volatile LONG unbalancedExit;

// The call into the backend. Where the checks need to see what it did, an
// overload notes it: the connections it opened and closed, the discoveries it
// started and ended.
template <BtSlot slot, typename... Args>
int CallBackend(Slot<slot>, Entry<Args...> entry, Args... args)
{
    return entry(args...);
}

int CallBackend(Slot<SLOT_BT_ListDevicesAsync>, Entry<BT_DEVICE_CALLBACK, void*> entry, BT_DEVICE_CALLBACK callback,
                void* context)
{
    if (!callback)
        return entry(callback, context);  // the backend's to refuse
    const InterposedCallback interposed = Interpose(callback, context);
    const int result = entry(interposed.callback, interposed.context);
    DiscoveryStarted(interposed, result);
    return result;
}

int CallBackend(Slot<SLOT_BT_CancelListDevicesAsync>, Entry<> entry)
{
    const int discovery = CancelStarting();
    const int result = entry();
    CancelReturned(discovery, result);
    return result;
}

int CallBackend(Slot<SLOT_BT_ListDevices>, Entry<BT_DEVICE_INFO*, int, int*> entry, BT_DEVICE_INFO* devices,
                int capacity, int* count)
{
    return IntoGuardedArray(SLOT_BT_ListDevices, devices, capacity,
                            [&](BT_DEVICE_INFO* array) { return entry(array, capacity, count); });
}

int CallBackend(Slot<SLOT_BT_ListServices>, Entry<BT_ADDR, BT_SERVICE_INFO*, int, int*> entry, BT_ADDR device,
                BT_SERVICE_INFO* services, int capacity, int* count)
{
    return IntoGuardedArray(SLOT_BT_ListServices, services, capacity,
                            [&](BT_SERVICE_INFO* array) { return entry(device, array, capacity, count); });
}

int CallBackend(Slot<SLOT_BT_SPP_Connect>, Entry<BT_ADDR, int, int*> entry, BT_ADDR device, int channel,
                int* connection)
{
    const int result = entry(device, channel, connection);
    if (result == BT_OK && connection)
        Opened(*connection);
    return result;
}

int CallBackend(Slot<SLOT_BT_SPP_Disconnect>, Entry<int> entry, int connection)
{
    const int result = entry(connection);
    if (result == BT_OK)
        Closed(connection);
    return result;
}

template <BtSlot slot, typename... Args>
int Forward(Args... args)
{
    CallScope call(slot);
    if (ByAnotherThread(probingThread)) {
        Report(Rule::CallDuringProbe, slot,
               "BT_Init is probing the backends on thread %ld; this call answers BT_ERROR_NOT_READY instead "
               "of entering a backend the probe may release. Let the first BT_Init return before any other "
               "call", probingThread);
        return BT_ERROR_NOT_READY;
    }
    if (ByAnotherThread(lifecycleThread))
        Report(Rule::InitExitAlongside, slot,
               "BT_Init or BT_Exit is running on thread %ld; they must not run alongside any other call",
               lifecycleThread);
    if (!initCalled)
        Report(Rule::CallBeforeInit, slot,
               "called before the first BT_Init; it answers BT_ERROR_NOT_READY and does nothing. Call BT_Init "
               "first, and make other calls once it answered BT_OK");
    if (!theThunk.module)
        return BT_ERROR_NOT_READY;
    if (const LONG count = vornelInitCount; count <= 0 && unbalancedExit)
        Report(Rule::UnbalancedExit, slot,
               "called while the count of BT_Init over BT_Exit is %ld: a BT_Exit was called more often than "
               "BT_Init answered BT_OK, so the BT_Init calls since brought the count back only to %ld, and the "
               "last BT_Exit will not reach the backend. Call BT_Exit once for each BT_Init that answered BT_OK",
               count, count);
    else if (count <= 0)
        Report(Rule::CallAfterExit, slot,
               "called after the last BT_Exit, which ended the backend; call BT_Init again first");
    if (!theThunk.Binds(slot))
        return BT_ERROR_NOT_READY;
    const auto entry = EntryOf<Args...>(slot);
    CheckArguments(Slot<slot>(), args...);
    const int result = CallBackend(Slot<slot>(), entry, args...);
    CheckListed(slot, result);
    CheckFilled(Slot<slot>(), result, args...);
    return result;
}

int Init()
{
    CallScope call(SLOT_BT_Init);
    LifecycleScope lifecycle(SLOT_BT_Init);
    InterlockedExchange(&initCalled, 1);
    if (ByAnotherThread(probingThread))
        Report(Rule::CallDuringProbe, SLOT_BT_Init,
               "BT_Init is already probing on thread %ld; this one answers BT_OK before any backend has "
               "accepted, and counts a user even if that probe fails. Let the first BT_Init return first",
               probingThread);
    const LONG users = InterlockedIncrement(&vornelInitCount);
    if (users > 0)
        InterlockedExchange(&unbalancedExit, 0);
    if (users > 1)
        return BT_OK;
    InterlockedExchange(&probingThread, LONG(GetCurrentThreadId()));
    WaitForOtherCallsToLeave();
    // A backend released by the probe takes its links with it.
    AllClosed();
    const bool accepted = ProbeBackends();
    InterlockedExchange(&probingThread, 0);
    if (accepted)
        return BT_OK;
    InterlockedDecrement(&vornelInitCount);
    return BT_ERROR_NO_BACKEND;
}

int Exit()
{
    CallScope call(SLOT_BT_Exit);
    LifecycleScope lifecycle(SLOT_BT_Exit);
    const bool probing = ByAnotherThread(probingThread);
    if (probing)
        Report(Rule::CallDuringProbe, SLOT_BT_Exit,
               "BT_Init is probing the backends on thread %ld; this BT_Exit counts down but enters no "
               "backend. Let the first BT_Init return before any other call", probingThread);
    const LONG left = InterlockedDecrement(&vornelInitCount);
    if (left < 0)
        InterlockedExchange(&unbalancedExit, 1);
    if (left < 0)
        Report(Rule::UnbalancedExit, SLOT_BT_Exit,
               "called %ld time(s) more than BT_Init answered BT_OK; the count is %ld, and stays off until "
               "as many BT_Init calls bring it back", -left, left);
    if (left != 0)
        return left;
    if (probing || !theThunk.module)
        return 0;
    // From a final call it is the host's to make: that discovery has ended.
    const int discoveryCallingBack = DeviceCallRunning();
    if (discoveryCallingBack)
        Report(Rule::ExitInCallback, SLOT_BT_Exit,
               "the last BT_Exit was called from a discovery's device call, where the backend cannot wait "
               "for that discovery to end, so its final call comes after BT_Exit returned. Return from the "
               "device call first, and call BT_Exit from a thread of the host's own or from the final call");
    if (!theThunk.Binds(SLOT_BT_Exit))
        return BT_ERROR_NOT_READY;
    const int result = EntryOf<>(SLOT_BT_Exit)();
    CheckListed(SLOT_BT_Exit, result);
    AllClosed();
    ExitReturned(discoveryCallingBack);
    return result;
}

template <BtSlot slot, typename... Args>
int Checked(Args... args)
{
    if constexpr (slot == SLOT_BT_Init)
        return Init();
    else if constexpr (slot == SLOT_BT_Exit)
        return Exit();
    else
        return Forward<slot>(args...);
}

}  // namespace

#define VORNEL_FUNCTION(name, parameters, arguments, results) \
    extern "C" int __cdecl name parameters                    \
    {                                                         \
        return Checked<SLOT_##name> arguments;                \
    }
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
