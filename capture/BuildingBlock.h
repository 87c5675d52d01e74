#pragma once
// One of a few buffers that records are built in, held for as long as one
// block is built and appended. A record's 16 KiB are then no part of any
// frame on the host's thread, whose stack may be small: the capture build
// adds only a few small frames to a host's call, after the backend returned.
// Threads that record at once build in buffers of their own, so that only
// the append itself is serialised.
#include <cstddef>
#include <cstdint>

class BuildingBlock {
public:
    BuildingBlock();
    ~BuildingBlock();
    BuildingBlock(const BuildingBlock&) = delete;
    BuildingBlock& operator=(const BuildingBlock&) = delete;

    uint8_t* const bytes;
    const size_t capacity;

private:
    explicit BuildingBlock(unsigned index);

    const unsigned index;
};
