/*
 * Checks a backend's answer after each call: the result against the codes that the function's
 * entry in vornel_functions.h lists, and what the call filled in for the host. Each check only
 * calls Report with a rule and a slot; no answer is changed. The array checks read the counts that
 * the backend wrote through the host's pointers and compare them with the capacities the host
 * passed.
 */
#include "Answers.h"

#include <cstring>
#include <initializer_list>

#include "Report.h"

namespace {

// A set of result codes, one bit each; codes outside 0 to 31 are in no set.
struct Results {
    constexpr Results(std::initializer_list<int> codes)
    {
        // Each listed code sets its own bit: {0, 3} gives 0b1001.
        for (int code : codes)
            bits |= 1u << code;
    }
    bool Has(int code) const { return code >= 0 && code < 32 && (bits >> code & 1); }
    unsigned bits = 0;
};

#define LISTED(...) Results({__VA_ARGS__})
// Row i is built from the results list of the i-th entry of vornel_functions.h, and rows are
// looked up by slot number.
const Results listed[SLOT_COUNT] = {
#define VORNEL_FUNCTION(name, parameters, arguments, results) LISTED results,
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
};
#undef LISTED

template <typename Record>
void Terminated(int slot, const Record* records, int count, const char* what)
{
    for (int i = 0; i < count; ++i) {
        // Reporting stops at the first unterminated record, so one bad array gives one report.
        if (!memchr(records[i].name, 0, BT_NAME_SIZE)) {
            Report(Rule::UnterminatedName, slot,
                   "a %s filled by the backend has a name with no terminator within BT_NAME_SIZE bytes",
                   what);
            return;
        }
    }
}

// On BT_OK the count is within capacity; the records it covers are filled.
template <typename Record>
void FilledArray(int slot, int result, const Record* records, int capacity, const int* count, const char* what)
{
    // Only BT_OK and BT_ERROR_MORE_DATA carry a count worth checking. A null count or a negative
    // capacity is already reported by the argument checks.
    if (!count || capacity < 0 || (result != BT_OK && result != BT_ERROR_MORE_DATA))
        return;
    // BT_ERROR_MORE_DATA may give a count above capacity; only BT_OK must not.
    if (result == BT_OK && *count > capacity)
        Report(Rule::CountOverCapacity, slot,
               "the backend answered BT_OK with count %d over capacity %d; it must answer BT_ERROR_MORE_DATA",
               *count, capacity);
    if (records)
        Terminated(slot, records, *count < capacity ? *count : capacity, what);
}

void Taken(int slot, int result, const int* taken, int capacity, const char* takenName, const char* capacityName)
{
    // Sent or received above the length or capacity is reported only on BT_OK.
    if (result == BT_OK && taken && capacity >= 0 && *taken > capacity)
        Report(Rule::CountOverCapacity, slot, "the backend answered BT_OK with %s %d over %s %d", takenName,
               *taken, capacityName, capacity);
}

}  // namespace

void CheckListed(int slot, int result)
{
    // Has is false for any code outside 0 to 31, so such a result is always reported.
    if (!listed[slot].Has(result))
        Report(Rule::UnlistedResult, slot,
               "the backend answered %d, which vornel.h does not list for this function", result);
}

void CheckFilled(Slot<SLOT_BT_QueryRadio>, int result, BT_RADIO_INFO* radio)
{
    if (result == BT_OK && radio)
        Terminated(SLOT_BT_QueryRadio, radio, 1, "radio record");
}

void CheckFilled(Slot<SLOT_BT_ListDevices>, int result, BT_DEVICE_INFO* devices, int capacity, int* count)
{
    FilledArray(SLOT_BT_ListDevices, result, devices, capacity, count, "device record");
}

void CheckFilled(Slot<SLOT_BT_QueryDevice>, int result, BT_ADDR, BT_DEVICE_INFO* info)
{
    if (result == BT_OK && info)
        Terminated(SLOT_BT_QueryDevice, info, 1, "device record");
}

void CheckFilled(Slot<SLOT_BT_ListServices>, int result, BT_ADDR, BT_SERVICE_INFO* services, int capacity,
                 int* count)
{
    FilledArray(SLOT_BT_ListServices, result, services, capacity, count, "service record");
}

void CheckFilled(Slot<SLOT_BT_QueryService>, int result, BT_ADDR, unsigned short, BT_SERVICE_INFO* service)
{
    if (result == BT_OK && service)
        Terminated(SLOT_BT_QueryService, service, 1, "service record");
}

void CheckFilled(Slot<SLOT_BT_SPP_SendData>, int result, int, const void*, int length, int* sent)
{
    Taken(SLOT_BT_SPP_SendData, result, sent, length, "sent", "length");
}

void CheckFilled(Slot<SLOT_BT_SPP_RecvData>, int result, int, void*, int capacity, int* received)
{
    Taken(SLOT_BT_SPP_RecvData, result, received, capacity, "received", "capacity");
}
