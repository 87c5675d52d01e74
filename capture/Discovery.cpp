#include "Discovery.h"

#include <windows.h>

#include "BlockWriter.h"
#include "HostCallback.h"
#include "TraceFile.h"

namespace {

// The host's side of one discovery; the backend's context names a record by
// its place in the ring, which keeps the most recent ones.
struct Record {
    uint64_t discovery;
    BT_DEVICE_CALLBACK hostCallback;
    void* hostContext;
};
constexpr unsigned ringSize = 64;
Record ring[ringSize];
unsigned lastPlace;
SRWLOCK lock = SRWLOCK_INIT;

void Write(uint64_t seq, uint64_t time, uint64_t discovery, const BT_DEVICE_INFO* device, int status)
{
    uint8_t buffer[256];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Callback);
    block.U64(seq);
    block.U32(GetCurrentThreadId());
    block.U64(time);
    block.U64(TraceClock() - time);
    block.U64(discovery);
    block.I32(status);
    block.U8(device != nullptr);
    if (device)
        block.Device(*device);
    AppendBlock(buffer, block.Finish());
}

void __cdecl CapturedDeviceCallback(const BT_DEVICE_INFO* device, int status, void* context)
{
    const uint64_t seq = NextSeq();
    const uint64_t time = TraceClock();
    AcquireSRWLockShared(&lock);
    const Record record = ring[unsigned(reinterpret_cast<uintptr_t>(context)) % ringSize];
    ReleaseSRWLockShared(&lock);
    // A __stdcall host callback leaves the stack whole here too.
    CallHostCallback(record.hostCallback, device, status, record.hostContext);
    Write(seq, time, record.discovery, device, status);
}

}  // namespace

InterposedCallback Interpose(BT_DEVICE_CALLBACK hostCallback, void* hostContext, uint64_t discovery)
{
    AcquireSRWLockExclusive(&lock);
    const unsigned place = ++lastPlace % ringSize;
    ring[place] = Record{discovery, hostCallback, hostContext};
    ReleaseSRWLockExclusive(&lock);
    return {CapturedDeviceCallback, reinterpret_cast<void*>(uintptr_t(place))};
}
