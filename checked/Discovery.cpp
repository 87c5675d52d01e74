#include "Discovery.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "BtSlots.h"
#include "CallState.h"
#include "DiscoveryRing.h"
#include "HostCallback.h"
#include "Report.h"

namespace {

// What the checks keep of one discovery, beside the host's callback and
// context in its slot.
struct Watch {
    int finalCalls;
    const char* endedBy;         // the call whose return ended it, or null
    const char* devicesEndedBy;  // the call whose return ended its device calls, or null
    bool cancelling;             // a BT_CancelListDevicesAsync runs for it
    int statusWhileCancelling;   // of a final call made meanwhile, or noStatus
};
constexpr int noStatus = -1;
using Ring = DiscoveryRing<Watch>;
Ring ring;
int currentId;  // the discovery last started and watched, 0 before any
SRWLOCK lock = SRWLOCK_INIT;
thread_local int deviceCallOf;  // the discovery whose device call runs on this thread

const int where = SLOT_BT_ListDevicesAsync;

int IdOf(void* context)
{
    return int(Ring::IdOf(context));
}

Watch* Find(int id)
{
    Ring::Slot* slot = ring.Find(uint32_t(id));
    return slot ? &slot->watch : nullptr;
}

// What the call is, checked against its discovery under the lock; false when
// the discovery is too old to be found, and the call cannot be passed on.
bool Check(int id, const BT_DEVICE_INFO* device, int status, BT_DEVICE_CALLBACK* callback, void** context)
{
    AcquireSRWLockExclusive(&lock);
    Ring::Slot* slot = ring.Find(uint32_t(id));
    Watch* record = slot ? &slot->watch : nullptr;
    if (record) {
        *callback = slot->hostCallback;
        *context = slot->hostContext;
        if (record->endedBy)
            Report(Rule::CallbackAfterCancel, where,
                   "the backend made a discovery callback after %s returned; it must make none after "
                   "that", record->endedBy);
        else if (device && record->devicesEndedBy)
            Report(Rule::CallbackAfterCancel, where,
                   "the backend made a device callback after %s, called from that discovery's own "
                   "callback, returned; only the final call may follow it", record->devicesEndedBy);
        else if (record->finalCalls > 0)
            Report(Rule::FinalCallback, where,
                   "the backend made a discovery callback after that discovery's final call (device "
                   "NULL); the final call must be the last");
        if (!device) {
            if (record->cancelling && record->finalCalls == 0)
                record->statusWhileCancelling = status;
            ++record->finalCalls;
            slot->running = false;
            if (status != BT_OK && status != BT_ERROR_CANCELLED)
                Report(Rule::FinalCallback, where,
                       "the final discovery callback came with status %d (%s); it must be BT_OK or "
                       "BT_ERROR_CANCELLED", status, BT_ResultName(status));
        }
    }
    ReleaseSRWLockExclusive(&lock);
    if (!record)
        Report(Rule::CallbackAfterCancel, where,
               "the backend made a callback for a discovery that ended before %u later ones; the host's "
               "callback is no longer known, and the call is dropped", Ring::slotCount);
    return record != nullptr;
}

void __cdecl CheckedDeviceCallback(const BT_DEVICE_INFO* device, int status, void* context)
{
    BT_DEVICE_CALLBACK callback;
    void* hostContext;
    if (!Check(IdOf(context), device, status, &callback, &hostContext))
        return;
    if (device && !memchr(device->name, 0, BT_NAME_SIZE))
        Report(Rule::UnterminatedName, where,
               "the backend's discovery callback gave a device name with no terminator within "
               "BT_NAME_SIZE bytes");
    HostCallbackScope scope;
    const int outer = deviceCallOf;
    deviceCallOf = device ? IdOf(context) : 0;
    const int removed = CallHostCallback(callback, device, status, hostContext);
    deviceCallOf = outer;
    if (removed)
        Report(Rule::CallbackConvention, where,
               "the host's discovery callback removed %d bytes of arguments from the stack: it is __stdcall "
               "(WINAPI, CALLBACK or /Gz) cast to BT_DEVICE_CALLBACK, which is __cdecl. Declare it __cdecl; "
               "the checked build restored the stack, the release build cannot", removed);
}

}  // namespace

InterposedCallback Interpose(BT_DEVICE_CALLBACK hostCallback, void* hostContext)
{
    AcquireSRWLockExclusive(&lock);
    Ring::Slot* slot = ring.Take(hostCallback, hostContext);
    if (slot)
        slot->watch = Watch{0, nullptr, nullptr, false, noStatus};
    ReleaseSRWLockExclusive(&lock);
    // With every slot running, the discovery goes unwatched rather than
    // taking another's slot.
    if (!slot)
        return {hostCallback, hostContext};
    return {CheckedDeviceCallback, Ring::ContextOf(slot->id)};
}

void DiscoveryStarted(const InterposedCallback& interposed, int result)
{
    if (interposed.callback != CheckedDeviceCallback)
        return;
    AcquireSRWLockExclusive(&lock);
    if (result == BT_OK)
        currentId = IdOf(interposed.context);
    else
        ring.Free(Ring::IdOf(interposed.context));
    ReleaseSRWLockExclusive(&lock);
}

int CancelStarting()
{
    AcquireSRWLockExclusive(&lock);
    const int id = currentId;
    if (Watch* record = Find(id))
        record->cancelling = true;
    ReleaseSRWLockExclusive(&lock);
    return id;
}

void CancelReturned(int discovery, int result)
{
    AcquireSRWLockExclusive(&lock);
    int finalStatus = noStatus;
    if (Watch* record = Find(discovery)) {
        if (result == BT_OK) {
            record->endedBy = "BT_CancelListDevicesAsync";
            finalStatus = record->statusWhileCancelling;
        }
        record->cancelling = false;
        record->statusWhileCancelling = noStatus;
    }
    ReleaseSRWLockExclusive(&lock);
    // A final call that came before the cancel began completed the
    // discovery; one during it came from the cancel, if the cancel says so.
    if (finalStatus == BT_OK)
        Report(Rule::FinalCallback, SLOT_BT_CancelListDevicesAsync,
               "it answered BT_OK, so it ended the running discovery, but that discovery's final call came "
               "with status 0 (BT_OK); a discovery a cancel ends has the final status BT_ERROR_CANCELLED");
}

int DeviceCallRunning()
{
    return deviceCallOf;
}

void ExitReturned(int fromDeviceCallOf)
{
    AcquireSRWLockExclusive(&lock);
    for (Ring::Slot& slot : ring) {
        if (!slot.id || slot.watch.endedBy)
            continue;
        if (int(slot.id) == fromDeviceCallOf)
            slot.watch.devicesEndedBy = "the last BT_Exit";
        else
            slot.watch.endedBy = "the last BT_Exit";
    }
    ReleaseSRWLockExclusive(&lock);
}
