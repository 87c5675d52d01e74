#include "InFlight.h"

#include <windows.h>

#include "TraceFile.h"

namespace inflight {

namespace {

constexpr trace::Geometry geometry = trace::captureGeometry;

// The marker is the slot's first 8 bytes, aligned with the mapped window.
volatile LONG64* Marker(uint8_t* slot)
{
    return reinterpret_cast<volatile LONG64*>(slot);
}

}  // namespace

// The marker is claimed with the call's seq before the block is written;
// a reader takes the block only where its own seq matches the marker and
// its CRC holds, so a slot killed half-written shows nothing. Threads start
// at slots of their own, so that four threads rarely share one.
uint8_t* Claim(uint64_t seq)
{
    uint8_t* const slots = InFlightSlots();
    if (!slots)
        return nullptr;
    const unsigned start = unsigned(GetCurrentThreadId() / 4);
    for (unsigned i = 0; i < geometry.slotCount; ++i) {
        uint8_t* slot = slots + size_t((start + i) % geometry.slotCount) * geometry.slotSize;
        if (*Marker(slot) == 0 && InterlockedCompareExchange64(Marker(slot), LONG64(seq), 0) == 0)
            return slot;
    }
    return nullptr;
}

void Release(uint8_t* slot)
{
    __atomic_store_n(Marker(slot), LONG64(0), __ATOMIC_RELEASE);
}

size_t BlockRoom()
{
    return geometry.slotSize - trace::slotMarkerSize;
}

}  // namespace inflight
