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
// The threads inside a callback of the capture build's, host's call or
// record; a thread found in none is not waited for.
DWORD recordingThreads[64];

struct Passed {
    BT_DEVICE_CALLBACK callback;
    void* context;
    uint64_t discovery;  // 0 when the slot went to a later discovery
};

bool IssuedByRing(void* context)
{
    return uintptr_t(context) == Ring::IdOf(context) && ring.Issued(Ring::IdOf(context));
}

// The one running discovery, if only one runs.
Ring::Slot* OnlyRunning()
{
    Ring::Slot* found = nullptr;
    for (Ring::Slot& slot : ring) {
        if (slot.running && found)
            return nullptr;
        if (slot.running)
            found = &slot;
    }
    return found;
}

// The host's callback and context for one call of the backend's, with the
// slot freed by the final call. A backend that hands back a context it was
// never given would call the host's callback with it under the release
// build: where one discovery runs, it is that discovery's callback that
// gets the call, with the backend's context. A context the ring handed out
// is never taken for that: its slot went to a later discovery, and the call
// is an earlier discovery's, whose host callback is no longer known.
Passed Find(void* context, bool final)
{
    AcquireSRWLockExclusive(&lock);
    Passed passed = {nullptr, nullptr, 0};
    if (Ring::Slot* slot = ring.Find(Ring::IdOf(context))) {
        passed = {slot->hostCallback, slot->hostContext, slot->watch};
        if (final)
            slot->running = false;
    } else if (Ring::Slot* only = !IssuedByRing(context) ? OnlyRunning() : nullptr) {
        passed = {only->hostCallback, context, only->watch};
        if (final)
            only->running = false;
    }
    ReleaseSRWLockExclusive(&lock);
    return passed;
}

// Marks the calling thread as recording a callback until it leaves scope.
class Recording {
public:
    Recording() { slot = Mark(0, GetCurrentThreadId()); }
    ~Recording()
    {
        if (slot)
            Mark(GetCurrentThreadId(), 0);
    }

private:
    static bool Mark(DWORD from, DWORD to)
    {
        for (DWORD& thread : recordingThreads)
            if (InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(&thread), LONG(to), LONG(from)) ==
                LONG(from))
                return true;
        return false;
    }
    bool slot;
};

bool OthersRecording()
{
    const DWORD self = GetCurrentThreadId();
    for (const DWORD& thread : recordingThreads) {
        const DWORD seen = DWORD(InterlockedCompareExchange(
            reinterpret_cast<volatile LONG*>(const_cast<DWORD*>(&thread)), 0, 0));
        if (seen != 0 && seen != self)
            return true;
    }
    return false;
}

void __cdecl CapturedDeviceCallback(const BT_DEVICE_INFO* device, int status, void* context)
{
    const Recording recording;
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
    // What the host's callback left in the last error goes back to the
    // backend's thread as it would from the host alone.
    const DWORD lastError = GetLastError();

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
    SetLastError(lastError);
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

void AwaitCallbackRecords()
{
    // Bounded, so that a backend thread stuck in a host's callback delays the
    // host's exit by no more than this; a record takes microseconds.
    constexpr DWORD limitMs = 2000;
    const DWORD start = GetTickCount();
    while (OthersRecording() && GetTickCount() - start < limitMs)
        Sleep(1);
}
