// The eighteen exports of the capture build, one from each row of the table.
// Each is a real call into the backend, timed; once the backend returned,
// its record is built and goes to the trace before the call returns to the
// host. Arguments and results pass unchanged; a discovery's callbacks pass
// through a callback of the capture build's own.
#include <windows.h>

#include "Arguments.h"
#include "BackendProbe.h"
#include "BlockWriter.h"
#include "BuildingBlock.h"
#include "Discovery.h"
#include "EntryOf.h"
#include "InFlight.h"
#include "ProbeRecord.h"
#include "TraceFile.h"
#include "VornelThunk.h"

namespace {

// What a call's record holds besides its arguments and result.
struct CallHead {
    uint64_t seq;
    uint64_t start;
    uint64_t duration;
    uint16_t flags;
};

// What the host would get from the release build.
template <BtSlot slot, typename... Args>
int CallBackend(Slot<slot>, CallHead&, Args... args)
{
    return EntryOf<Args...>(slot)(args...);
}

int CallBackend(Slot<SLOT_BT_Init>, CallHead& head)
{
    // Only a BT_Init that finds no user probes, as the release build's does.
    const bool probes = vornelInitCount <= 0;
    const int result = CountUserIn();
    if (probes)
        RecordProbe(head.seq, result == BT_OK);
    return result;
}

int CallBackend(Slot<SLOT_BT_Exit>, CallHead&)
{
    const LONG left = InterlockedDecrement(&vornelInitCount);
    if (left != 0)
        return int(left);
    const int result = EntryOf<>(SLOT_BT_Exit)();
    AwaitCallbackRecords();
    return result;
}

int CallBackend(Slot<SLOT_BT_ListDevicesAsync>, CallHead& head, BT_DEVICE_CALLBACK callback, void* context)
{
    const auto entry = EntryOf<BT_DEVICE_CALLBACK, void*>(SLOT_BT_ListDevicesAsync);
    if (!callback || !Tracing())
        return entry(callback, context);  // the backend's to refuse, or nothing to record
    const InterposedCallback interposed = Interpose(callback, context, head.seq);
    if (!interposed.watched)
        head.flags |= trace::discoveryUnwatched;
    const int result = entry(interposed.callback, interposed.context);
    DiscoveryStarted(interposed, result);
    return result;
}

// The call's block, its arguments put by `put`, built in the one buffer
// under its lock. Kept out of the forwarded call's own frame.
template <typename PutArgs>
__attribute__((noinline)) void RecordCall(BtSlot slot, const CallHead& head, int result, uint16_t arguments,
                                          const PutArgs& put)
{
    BuildingBlock building;
    trace::BlockWriter block(building.bytes, building.capacity, trace::BlockKind::Call);
    block.Flags(head.flags);
    block.U64(head.seq);
    block.U32(GetCurrentThreadId());
    block.U64(head.start);
    block.U64(head.duration);
    block.U16(slot);
    block.U16(0);
    block.I32(result);
    block.U16(arguments);
    put(block);
    AppendBlock(building.bytes, block.Finish());
}

template <BtSlot slot, typename... Args>
void Record(Slot<slot>, const CallHead& head, int result, Args... args)
{
    RecordCall(slot, head, result, sizeof...(Args),
               [&](trace::BlockWriter& block) { PutArguments(block, Slot<slot>(), result, args...); });
}

// A push's file is asked for its size before the lock: every other
// thread's record would wait out a share that is slow to answer.
void Record(Slot<SLOT_BT_OPP_SendFile>, const CallHead& head, int result, BT_ADDR device, const wchar_t* path,
            unsigned* bytesSent)
{
    const uint64_t size = PushedFileSize(path, result);
    RecordCall(SLOT_BT_OPP_SendFile, head, result, 3,
               [&](trace::BlockWriter& block) { PutPush(block, result, device, path, bytesSent, size); });
}

template <BtSlot slot, typename... Args>
int Captured(Args... args)
{
    CallHead head = {0, 0, 0, 0};
    if (!Tracing())
        return CallBackend(Slot<slot>(), head, args...);
    head = {NextSeq(), TraceClock(), 0, 0};
    // Its slot is freed as Captured returns, once the call's record is in.
    const CallInFlight inFlight(head.seq, slot, head.start, args...);
    const int result = CallBackend(Slot<slot>(), head, args...);
    head.duration = TraceClock() - head.start;
    // The thread's last error is the backend's, as the release build's jump
    // leaves it; the record's file work (a new mapping every segment) must
    // not overwrite it.
    const DWORD lastError = GetLastError();
    Record(Slot<slot>(), head, result, args...);
    SetLastError(lastError);
    return result;
}

}  // namespace

#define VORNEL_FUNCTION(name, parameters, arguments, results) \
    extern "C" int __cdecl name parameters                    \
    {                                                         \
        return Captured<SLOT_##name> arguments;               \
    }
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
