#pragma once
// A call in progress, shown in an in-flight slot of the trace while the
// backend has it, so that a host killed inside a call that never returned
// leaves which call it was, with what and since when. Only the arguments'
// own values go in: nothing a host's pointer leads to is read before the
// backend has answered, so a pointer shows as passed or NULL.
#include <windows.h>

#include <cstdint>

#include "BlockWriter.h"
#include "vornel.h"

namespace inflight {

inline void Put(trace::BlockWriter& block, int value)
{
    block.Tagged(trace::Tag::Int32);
    block.I32(value);
}

inline void Put(trace::BlockWriter& block, unsigned short value)
{
    block.Tagged(trace::Tag::UInt16);
    block.U16(value);
}

inline void Put(trace::BlockWriter& block, BT_ADDR value)
{
    block.Tagged(trace::Tag::Address);
    block.U64(value);
}

template <typename T>
void Put(trace::BlockWriter& block, T* pointer)
{
    block.Tagged(pointer ? trace::Tag::Passed : trace::Tag::Null);
}

// A free slot, its marker holding `seq`; null when every slot is taken or
// there is no trace.
uint8_t* Claim(uint64_t seq);
void Release(uint8_t* slot);
size_t BlockRoom();

}  // namespace inflight

class CallInFlight {
public:
    template <typename... Args>
    CallInFlight(uint64_t seq, uint16_t function, uint64_t start, Args... args) : slot(inflight::Claim(seq))
    {
        if (!slot)
            return;
        trace::BlockWriter block(slot + trace::slotMarkerSize, inflight::BlockRoom(), trace::BlockKind::InFlight);
        block.U64(seq);
        block.U32(GetCurrentThreadId());
        block.U64(start);
        block.U16(function);
        block.U16(sizeof...(Args));
        (inflight::Put(block, args), ...);
        block.Finish();
    }
    ~CallInFlight()
    {
        if (slot)
            inflight::Release(slot);
    }

    CallInFlight(const CallInFlight&) = delete;
    CallInFlight& operator=(const CallInFlight&) = delete;

private:
    uint8_t* slot;
};
