#pragma once
// The discoveries a build with a callback of its own is watching, for the
// checked and capture builds alike. The backend is given an id as its
// context: the slot in its low bits, the slot's generation above them, and
// never 0. A slot is taken when a discovery starts and freed when its final
// call comes or its start is refused; a freed slot keeps its record until a
// later discovery takes it, so that a late call still finds its own host
// callback, and a call whose slot went to another discovery finds none
// rather than someone else's. When every slot holds a running discovery,
// none is taken, and the host's own callback goes to the backend unwatched.
// Not locked: each build keeps its own lock around it.
#include <cstdint>

#include "vornel.h"

template <typename Watch>
class DiscoveryRing {
public:
    static constexpr uint32_t slotCount = 64;

    struct Slot {
        uint32_t id = 0;  // 0 until first taken
        bool running = false;
        BT_DEVICE_CALLBACK hostCallback = nullptr;
        void* hostContext = nullptr;
        Watch watch{};  // what the build keeps of the discovery
    };

    // A free slot, the one freed longest ago, for a discovery about to start;
    // null when every slot holds a running discovery.
    Slot* Take(BT_DEVICE_CALLBACK hostCallback, void* hostContext)
    {
        for (uint32_t step = 1; step <= slotCount; ++step) {
            const uint32_t place = (lastPlace + step) % slotCount;
            Slot& slot = slots[place];
            if (slot.running)
                continue;
            lastPlace = place;
            slot = Slot{NextGeneration() * slotCount + place, true, hostCallback, hostContext, Watch{}};
            return &slot;
        }
        return nullptr;
    }

    // The slot `id` names, running or freed, while no later discovery took it.
    Slot* Find(uint32_t id)
    {
        Slot& slot = slots[id % slotCount];
        return id != 0 && slot.id == id ? &slot : nullptr;
    }

    // Whether `id` is one the ring has handed out, its slot taken since or
    // not.
    bool Issued(uint32_t id) const
    {
        const uint32_t issuedGeneration = id / slotCount;
        return issuedGeneration >= 1 && issuedGeneration <= generation;
    }
    void Free(uint32_t id)
    {
        if (Slot* slot = Find(id))
            slot->running = false;
    }

    Slot* begin() { return slots; }
    Slot* end() { return slots + slotCount; }

    static void* ContextOf(uint32_t id) { return reinterpret_cast<void*>(uintptr_t(id)); }
    static uint32_t IdOf(void* context) { return uint32_t(reinterpret_cast<uintptr_t>(context)); }

private:
    // From 1, and below 2^25 so that an id is a positive int as well.
    uint32_t NextGeneration()
    {
        generation = generation + 1 < (1u << 25) ? generation + 1 : 1;
        return generation;
    }

    Slot slots[slotCount];
    uint32_t lastPlace = slotCount - 1;
    uint32_t generation = 0;
};
