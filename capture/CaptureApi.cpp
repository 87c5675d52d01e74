// The eighteen exports of the capture build, one from each row of the table.
// Each is a real call into the backend, timed, whose record goes to the
// trace before it returns. Arguments and results pass unchanged; a
// discovery's callbacks pass through a callback of the capture build's own.
#include <windows.h>

#include "Arguments.h"
#include "BackendProbe.h"
#include "BlockWriter.h"
#include "Discovery.h"
#include "EntryOf.h"
#include "InFlight.h"
#include "ProbeRecord.h"
#include "TraceFile.h"
#include "VornelThunk.h"

namespace {

// What the host would get from the release build.
template <BtSlot slot, typename... Args>
int CallBackend(Slot<slot>, uint64_t, Args... args)
{
    return EntryOf<Args...>(slot)(args...);
}

int CallBackend(Slot<SLOT_BT_Init>, uint64_t seq)
{
    // Only a BT_Init that finds no user probes, as the release build's does.
    const bool probes = vornelInitCount <= 0;
    const int result = CountUserIn();
    if (probes)
        RecordProbe(seq, result == BT_OK);
    return result;
}

int CallBackend(Slot<SLOT_BT_Exit>, uint64_t)
{
    const LONG left = InterlockedDecrement(&vornelInitCount);
    return left != 0 ? int(left) : EntryOf<>(SLOT_BT_Exit)();
}

int CallBackend(Slot<SLOT_BT_ListDevicesAsync>, uint64_t seq, BT_DEVICE_CALLBACK callback, void* context)
{
    const auto entry = EntryOf<BT_DEVICE_CALLBACK, void*>(SLOT_BT_ListDevicesAsync);
    if (!callback || !Tracing())
        return entry(callback, context);  // the backend's to refuse, or nothing to record
    const InterposedCallback interposed = Interpose(callback, context, seq);
    return entry(interposed.callback, interposed.context);
}

template <BtSlot slot, typename... Args>
int Captured(Args... args)
{
    if (!Tracing())
        return CallBackend(Slot<slot>(), 0, args...);
    const uint64_t seq = NextSeq();
    const uint64_t start = TraceClock();
    const CallInFlight inFlight(seq, slot, start, args...);
    const int result = CallBackend(Slot<slot>(), seq, args...);
    const uint64_t duration = TraceClock() - start;

    uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
    block.U64(seq);
    block.U32(GetCurrentThreadId());
    block.U64(start);
    block.U64(duration);
    block.U16(slot);
    block.U16(0);
    block.I32(result);
    block.U16(sizeof...(Args));
    PutArguments(block, Slot<slot>(), result, args...);
    AppendBlock(buffer, block.Finish());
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
