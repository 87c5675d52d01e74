#pragma once
#include <cstdlib>
#include <cstring>

#include "Report.h"
#include "vornel.h"

// The backend fills a copy of the host's array with room behind it, so that
// records it writes past the capacity land there and are reported, instead
// of overwriting whatever the host keeps after its array. The host's array
// gets back exactly the records within the capacity, written or not.

namespace guarded {

constexpr int roomRecords = 64;        // records written past the capacity that are caught
constexpr int largestCapacity = 65536;  // above it, the host's array goes to the backend as it is
constexpr unsigned char untouched = 0xA5;

// How many records of the room behind the capacity the backend wrote.
template <typename Record>
int WrittenInRoom(const Record* room)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(room);
    for (size_t byte = sizeof(Record) * roomRecords; byte > 0; --byte)
        if (bytes[byte - 1] != untouched)
            return int((byte - 1) / sizeof(Record)) + 1;
    return 0;
}

}  // namespace guarded

// Calls `call` with the array the backend is to fill, and answers its result.
template <typename Record, typename Call>
int IntoGuardedArray(int slot, Record* records, int capacity, Call call)
{
    using namespace guarded;
    if (!records || capacity < 0 || capacity > largestCapacity)
        return call(records);  // refused by the backend, or reported as a bad argument, or too large to copy
    Record* copy = static_cast<Record*>(malloc(sizeof(Record) * (size_t(capacity) + roomRecords)));
    if (!copy)
        return call(records);
    memcpy(copy, records, sizeof(Record) * capacity);
    memset(copy + capacity, untouched, sizeof(Record) * roomRecords);
    const int result = call(copy);
    memcpy(records, copy, sizeof(Record) * capacity);
    if (const int past = WrittenInRoom(copy + capacity))
        Report(Rule::PastCapacity, slot,
               "the backend wrote %s%d record(s) past capacity %d and answered %d (%s); it must write at most "
               "capacity records. The checked build kept them off the host's memory, the release build cannot",
               past == roomRecords ? "at least " : "", past, capacity, result, BT_ResultName(result));
    free(copy);
    return result;
}
