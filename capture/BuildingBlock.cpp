#include "BuildingBlock.h"

#include <windows.h>

#include "TraceFormat.h"

namespace {

// More than the threads that can build at once on most machines; a thread
// finds them all taken only when more than this many are preempted or
// ended in the middle of a record, and then waits its turn.
constexpr unsigned bufferCount = 16;

struct alignas(64) Buffer {
    volatile long taken;
    uint8_t bytes[trace::maxBlockSize];
};
Buffer buffers[bufferCount];

// The index of a buffer taken for this thread.
unsigned TakeBuffer()
{
    // Windows' thread ids are multiples of 4: a thread starts at a buffer
    // of its own, so that threads rarely try the same one.
    const unsigned first = unsigned(GetCurrentThreadId() / 4);
    for (;;) {
        for (unsigned i = 0; i < bufferCount; ++i) {
            const unsigned index = (first + i) % bufferCount;
            if (!buffers[index].taken && !InterlockedExchange(&buffers[index].taken, 1))
                return index;
        }
        SwitchToThread();
    }
}

}  // namespace

BuildingBlock::BuildingBlock() : BuildingBlock(TakeBuffer()) {}

BuildingBlock::BuildingBlock(unsigned index)
    : bytes(buffers[index].bytes), capacity(sizeof buffers[index].bytes), index(index)
{
}

BuildingBlock::~BuildingBlock()
{
    __atomic_store_n(&buffers[index].taken, 0, __ATOMIC_RELEASE);
}
