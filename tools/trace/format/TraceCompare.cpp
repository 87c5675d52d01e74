/*
 * Compares two records of one call, or two runs of one discovery, and returns the first difference
 * as one line, or an empty string. CompareCalls checks function, then result, then each argument
 * through CompareFields. CompareFields first lets through pairs that differ only by trace version,
 * then compares by tag. Device and service arrays, and a discovery's devices, go through
 * CompareArrays, which sorts both sides so that order does not count.
 */
#include "TraceCompare.h"

#include <algorithm>

#include "TraceFunctions.h"
#include "TraceSchema.h"
#include "TraceText.h"
#include "vornel.h"

namespace trace {

namespace {

// With what "result", names "recorded" and "replayed", and values X and Y, this gives "result:
// recorded X, replayed Y".
std::string Differs(const std::string& what, const std::string& a, const std::string& b, const char* aName,
                    const char* bName)
{
    return what + ": " + aName + " " + a + ", " + bName + " " + b;
}

bool SameEntry(const Entry& a, const Entry& b)
{
    return a.address == b.address && a.name == b.name && a.classOfDevice == b.classOfDevice &&
           a.manufacturer == b.manufacturer && a.hciVersion == b.hciVersion && a.discoverable == b.discoverable &&
           a.paired == b.paired && a.uuid == b.uuid && a.channel == b.channel;
}

// Orders on address, then uuid, then name only, while SameEntry compares every field.
bool EntryBefore(const Entry& a, const Entry& b)
{
    if (a.address != b.address)
        return a.address < b.address;
    if (a.uuid != b.uuid)
        return a.uuid < b.uuid;
    return a.name < b.name;
}

std::vector<Entry> Sorted(std::vector<Entry> entries)
{
    std::sort(entries.begin(), entries.end(), EntryBefore);
    return entries;
}

// The first of `a` not in `b`, as text, or "".
std::string Missing(const std::vector<Entry>& a, const std::vector<Entry>& b, Tag tag)
{
    for (const Entry& entry : a)
        if (std::none_of(b.begin(), b.end(), [&](const Entry& other) { return SameEntry(entry, other); }))
            return EntryText(entry, tag);
    return "";
}

std::string CompareArrays(const std::string& what, const Field& a, const Field& b, const char* aName,
                          const char* bName)
{
    // Array fields hold Device or Service records, the tag EntryText needs for each one.
    const Tag tag = a.tag == Tag::Devices ? Tag::Device : Tag::Service;
    const std::vector<Entry> sortedA = Sorted(a.entries), sortedB = Sorted(b.entries);
    // Same size and equal after sorting means the two arrays hold the same records in any order.
    if (sortedA.size() == sortedB.size() &&
        std::equal(sortedA.begin(), sortedA.end(), sortedB.begin(), SameEntry))
        return "";
    // Each side's message gives its count and the first record the other side lacks, if any. Both
    // can be empty when the arrays differ only in how often a record repeats.
    const std::string onlyA = Missing(sortedA, sortedB, tag), onlyB = Missing(sortedB, sortedA, tag);
    return Differs(what, std::to_string(a.entries.size()) + " records" + (onlyA.empty() ? "" : ", with " + onlyA),
                   std::to_string(b.entries.size()) + " records" + (onlyB.empty() ? "" : ", with " + onlyB), aName,
                   bName);
}

// The same field as an older trace and a later one record it: a callback
// or context given (older traces hold its value), or a buffer the backend
// did not take (older traces hold a payload of the length passed, where the
// results, already equal, say it was not taken).
bool SameInAnyVersion(const Field& a, const Field& b)
{
    // Matches a Given field with a nonzero Pointer in either order, and also two nonzero Pointers
    // whatever their values.
    const auto given = [](const Field& field) {
        return field.tag == Tag::Given || (field.tag == Tag::Pointer && field.value != 0);
    };
    const auto unread = [](const Field& field) { return field.tag == Tag::Unread; };
    const auto payload = [](const Field& field) { return field.tag == Tag::Payload; };
    return (given(a) && given(b)) || (unread(a) && payload(b)) || (payload(a) && unread(b));
}

std::string CompareFields(const std::string& what, const Field& a, const Field& b, const char* aName,
                          const char* bName)
{
    // Runs before the tag test, so these cross-version pairs pass even though their tags differ.
    if (SameInAnyVersion(a, b))
        return "";
    if (a.tag != b.tag)
        return Differs(what, FieldText(a), FieldText(b), aName, bName);
    switch (a.tag) {
    // Pointer values are not compared; the pairs where both are nonzero already returned above.
    case Tag::Pointer: return "";
    // Only the length is compared; the digest is not looked at.
    case Tag::Payload:
        return a.value == b.value ? "" : Differs(what + " length", std::to_string(a.value), std::to_string(b.value),
                                                 aName, bName);
    case Tag::Devices:
    case Tag::Services: return CompareArrays(what, a, b, aName, bName);
    case Tag::Radio:
    case Tag::Device:
    case Tag::Service:
        return a.entries.size() == b.entries.size() &&
                       std::equal(a.entries.begin(), a.entries.end(), b.entries.begin(), SameEntry)
                   ? ""
                   : Differs(what, a.entries.empty() ? "" : EntryText(a.entries[0], a.tag),
                             b.entries.empty() ? "" : EntryText(b.entries[0], b.tag), aName, bName);
    default:
        // Other tags compare value and text, which covers numbers, strings, secrets' lengths, and
        // files' names and sizes.
        return a.value == b.value && a.text == b.text ? "" : Differs(what, FieldText(a), FieldText(b), aName, bName);
    }
}

}  // namespace

std::string CompareCalls(const Call& a, const Call& b, const char* aName, const char* bName)
{
    if (a.function != b.function)
        return Differs("function", functionNames[a.function], functionNames[b.function], aName, bName);
    if (a.result != b.result)
        return Differs("result", ResultText(a.result), ResultText(b.result), aName, bName);
    const FunctionSchema& schema = SchemaOf(a.function);
    // Fields are compared up to the shorter list first, so a differing argument is reported ahead
    // of a differing count.
    const size_t count = std::min(a.fields.size(), b.fields.size());
    for (size_t i = 0; i < count; ++i) {
        // Positions past the schema's parameters are named by their 1-based number, such as
        // "argument 3".
        const std::string name = i < schema.count ? schema.parameters[i].name : "argument " + std::to_string(i + 1);
        // Handles are the backend's to choose; a replay maps them.
        if (i < schema.count && schema.parameters[i].role == Role::Connection && a.fields[i].tag == b.fields[i].tag)
            continue;
        const std::string difference = CompareFields(name, a.fields[i], b.fields[i], aName, bName);
        if (!difference.empty())
            return difference;
    }
    if (a.fields.size() != b.fields.size())
        return Differs("arguments", std::to_string(a.fields.size()), std::to_string(b.fields.size()), aName, bName);
    return "";
}

std::string CompareDiscoveries(const std::vector<const Callback*>& a, const std::vector<const Callback*>& b,
                               const char* aName, const char* bName)
{
    Field devicesA, devicesB;
    devicesA.tag = devicesB.tag = Tag::Devices;
    const Callback* finalA = nullptr;
    const Callback* finalB = nullptr;
    // Callbacks carrying a device become entries; of those without one, only the first is kept as
    // the final callback.
    for (const Callback* callback : a)
        callback->hasDevice ? devicesA.entries.push_back(callback->device) : void(finalA = finalA ? finalA : callback);
    for (const Callback* callback : b)
        callback->hasDevice ? devicesB.entries.push_back(callback->device) : void(finalB = finalB ? finalB : callback);
    const auto status = [](const Callback* final) { return final ? ResultText(final->status) : "none"; };
    // Different when exactly one run has a final callback, or when both have one with different
    // statuses.
    if (!finalA != !finalB || (finalA && finalA->status != finalB->status))
        return Differs("final callback", status(finalA), status(finalB), aName, bName);
    // Statuses are equal here, so both runs were cancelled, and their devices are not compared.
    if (finalA && finalA->status == BT_ERROR_CANCELLED)
        return "";
    return CompareArrays("devices", devicesA, devicesB, aName, bName);
}

}  // namespace trace
