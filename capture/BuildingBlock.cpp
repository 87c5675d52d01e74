#include "BuildingBlock.h"

#include <windows.h>

#include "TraceFormat.h"

namespace {

SRWLOCK building = SRWLOCK_INIT;
uint8_t buffer[trace::maxBlockSize];

}  // namespace

BuildingBlock::BuildingBlock() : bytes(buffer), capacity(sizeof buffer)
{
    AcquireSRWLockExclusive(&building);
}

BuildingBlock::~BuildingBlock()
{
    ReleaseSRWLockExclusive(&building);
}
