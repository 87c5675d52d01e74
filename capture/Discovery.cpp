#include "Discovery.h"

#include <windows.h>

#include "BlockWriter.h"
#include "BuildingBlock.h"
#include "DiscoveryRing.h"
#include "HostCallback.h"
#include "Records.h"
#include "TraceFile.h"

namespace {

using Ring = DiscoveryRing<uint64_t>;  // each slot watches the seq of its BT_ListDevicesAsync
Ring ring;
SRWLOCK lock = SRWLOCK_INIT;

struct Passed {
    BT_DEVICE_CALLBACK callback;
    void* context;
    uint64_t discovery;  // 0 when the slot went to a later discovery
};

// The host's callback and context for one call of the backend's, with the
// slot freed by the final call.
Passed Find(void* context, bool final)
{
    AcquireSRWLockExclusive(&lock);
    Passed passed = {nullptr, nullptr, 0};
    if (Ring::Slot* slot = ring.Find(Ring::IdOf(context))) {
        passed = {slot->hostCallback, slot->hostContext, slot->watch};
        if (final)
            slot->running = false;
    }
    ReleaseSRWLockExclusive(&lock);
    return passed;
}

void __cdecl CapturedDeviceCallback(const BT_DEVICE_INFO* device, int status, void* context)
{
    const uint64_t seq = NextSeq();
    const uint64_t time = TraceClock();
    const Passed passed = Find(context, device == nullptr);
    uint16_t flags = 0;
    if (!passed.callback)
        flags |= trace::callbackDropped;
    // A __stdcall host callback leaves the stack whole here too.
    else if (CallHostCallback(passed.callback, device, status, passed.context) != 0)
        flags |= trace::callbackCalleeCleaned;
    const uint64_t duration = TraceClock() - time;

    BuildingBlock building;
    trace::BlockWriter block(building.bytes, building.capacity, trace::BlockKind::Callback);
    block.Flags(flags);
    block.U64(seq);
    block.U32(GetCurrentThreadId());
    block.U64(time);
    block.U64(duration);
    block.U64(passed.discovery);
    block.I32(status);
    block.U8(device != nullptr);
    if (device)
        PutDevice(block, *device);
    AppendBlock(building.bytes, block.Finish());
}

}  // namespace

InterposedCallback Interpose(BT_DEVICE_CALLBACK hostCallback, void* hostContext, uint64_t discovery)
{
    AcquireSRWLockExclusive(&lock);
    Ring::Slot* slot = ring.Take(hostCallback, hostContext);
    if (slot)
        slot->watch = discovery;
    const uint32_t id = slot ? slot->id : 0;
    ReleaseSRWLockExclusive(&lock);
    if (!slot)
        return {hostCallback, hostContext, false};
    return {CapturedDeviceCallback, Ring::ContextOf(id), true};
}

void DiscoveryStarted(const InterposedCallback& interposed, int result)
{
    if (!interposed.watched || result == BT_OK)
        return;
    AcquireSRWLockExclusive(&lock);
    ring.Free(Ring::IdOf(interposed.context));
    ReleaseSRWLockExclusive(&lock);
}
