#pragma once
// The one buffer that every record is built in, held under its lock for as
// long as one block is built and appended. A record's 16 KiB are then no
// part of any frame on the host's thread, whose stack may be small: the
// capture build adds only a few small frames to a host's call, after the
// backend returned.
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
};
