#include "CallValidation.h"

#include <algorithm>

#include "TraceSchema.h"
#include "vornel.h"

namespace trace {

namespace {

// Whether `tag` is one that `parameter` may be recorded with.
bool TagFits(const Parameter& parameter, Tag tag)
{
    if (tag == parameter.tag)
        return true;
    if (parameter.pointer && tag == Tag::Null)
        return true;
    // A callback or context is recorded only as given; older traces hold
    // its value.
    if (parameter.tag == Tag::Pointer && tag == Tag::Given)
        return true;
    // A buffer whose bytes the answer says the backend did not take; a
    // PIN, number or path that the library's own BT_ERROR_NOT_READY left
    // unread.
    if ((parameter.role == Role::Payload || parameter.role == Role::Pin || parameter.role == Role::Text ||
         parameter.role == Role::File) &&
        tag == Tag::Unread)
        return true;
    return parameter.pointer && parameter.direction == Direction::Out && tag == Tag::NotFilled;
}

std::string TagName(Tag tag)
{
    switch (tag) {
    case Tag::Int32: return "a 32-bit integer";
    case Tag::UInt16: return "a 16-bit value";
    case Tag::UInt32: return "a 32-bit count";
    case Tag::Address: return "a device address";
    case Tag::Pointer: return "a pointer";
    case Tag::Null: return "NULL";
    case Tag::NotFilled: return "an output left unfilled";
    case Tag::Text: return "a text";
    case Tag::Secret: return "a PIN";
    case Tag::Payload: return "a payload";
    case Tag::Radio: return "a radio record";
    case Tag::Device: return "a device record";
    case Tag::Service: return "a service record";
    case Tag::Devices: return "a device array";
    case Tag::Services: return "a service array";
    case Tag::File: return "a file";
    case Tag::Unread: return "a buffer not read";
    case Tag::Given: return "a pointer given";
    default: return "a field of tag " + std::to_string(int(tag));
    }
}

// The Int32 value of the field with `role`, or false where it has none.
bool IntOf(const Call& call, Role role, int64_t& value)
{
    const int index = IndexOf(call.function, role);
    if (index < 0 || call.fields[size_t(index)].tag != Tag::Int32)
        return false;
    value = call.fields[size_t(index)].value;
    return true;
}

int64_t AtLeastZero(int64_t value)
{
    return value < 0 ? 0 : value;
}

// A payload's, an array's or a buffer's length against the sizes beside it.
std::string CheckLengths(const Call& call)
{
    const FunctionSchema& schema = SchemaOf(call.function);
    for (size_t i = 0; i < schema.count; ++i) {
        const Parameter& parameter = schema.parameters[i];
        const Field& field = call.fields[i];
        const std::string what = std::string(parameter.name) + " of " + schema.name;
        int64_t capacity = 0, length = 0, count = 0;
        const bool hasCapacity = IntOf(call, Role::Capacity, capacity);
        const bool hasLength = IntOf(call, Role::Length, length);
        const bool hasCount = IntOf(call, Role::Count, count);
        if (field.tag == Tag::Payload) {
            // A payload sent is recorded with the length passed, even one
            // below 0, which holds no bytes; any other is past its bytes.
            const bool passedAsRecorded = parameter.direction == Direction::In && hasLength && field.value == length;
            if (field.value < 0 && !passedAsRecorded)
                return "the " + what + " has a length of " + std::to_string(field.value) + " bytes";
            if (field.value < 0)
                continue;
            // Bytes sent are never more than the length passed; bytes
            // received never more than the capacity, and as many as taken.
            const int64_t bound = parameter.direction == Direction::In ? (hasLength ? AtLeastZero(length) : 0)
                                                                       : (hasCapacity ? AtLeastZero(capacity) : 0);
            if (field.value > bound)
                return "the " + what + " holds " + std::to_string(field.value) + " bytes, more than its " +
                       (parameter.direction == Direction::In ? "length" : "capacity") + " of " +
                       std::to_string(parameter.direction == Direction::In ? length : capacity);
            if (parameter.direction == Direction::Out && hasCount &&
                field.value != std::min(AtLeastZero(count), AtLeastZero(capacity)))
                return "the " + what + " holds " + std::to_string(field.value) + " bytes, where " +
                       std::to_string(count) + " were received";
        }
        if (field.tag == Tag::Devices || field.tag == Tag::Services) {
            const int64_t entries = int64_t(field.entries.size());
            if (hasCapacity && entries > AtLeastZero(capacity))
                return "the " + what + " holds " + std::to_string(entries) + " records, more than its capacity of " +
                       std::to_string(capacity);
            if (hasCount && entries > AtLeastZero(count))
                return "the " + what + " holds " + std::to_string(entries) + " records, more than its count of " +
                       std::to_string(count);
        }
    }
    return "";
}

}  // namespace

std::string CheckCall(const Call& call)
{
    const FunctionSchema& schema = SchemaOf(call.function);
    if (call.fields.size() != schema.count)
        return "a call of " + std::string(schema.name) + " with " + std::to_string(call.fields.size()) +
               " arguments, where it has " + std::to_string(schema.count);
    for (size_t i = 0; i < schema.count; ++i)
        if (!TagFits(schema.parameters[i], call.fields[i].tag))
            return "a call of " + std::string(schema.name) + " whose " + schema.parameters[i].name + " is " +
                   TagName(call.fields[i].tag) + ", where it takes " + TagName(schema.parameters[i].tag);
    return CheckLengths(call);
}

}  // namespace trace
