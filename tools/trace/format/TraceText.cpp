/*
 * Turns a decoded trace into readable lines and into JSON fragments, one text form and one JSON
 * form for each kind of record. CallText and CallJson walk a call's fields and name each one from
 * its function's schema. They pass each field to FieldText or FieldJson, which switch on the
 * field's tag; record fields go on to EntryText or EntryJson. Tick counts become microseconds by
 * the session's frequency. Every string taken from the trace passes through CleanUtf8 before it is
 * written, and JSON strings are also escaped by Json.
 */
#include "TraceText.h"

#include <cstdarg>
#include <cstdio>

#include "JsonString.h"
#include "TraceFunctions.h"
#include "TraceSchema.h"
#include "vornel.h"

namespace trace {

namespace {

// The printf attribute lets the compiler check each call's format string against its arguments.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up `args`, so a copy is kept for the second pass that writes the
    // text.
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A negative length, which signals an encoding error, leaves an empty string.
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    // The size of size()+1 lets vsnprintf write its terminator into the slot std::string keeps
    // after its last character, so all `length` characters fit.
    vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

// Quotes the cleaned name without JSON escaping, so it serves only the text forms.
std::string NameText(const std::string& name)
{
    return "\"" + CleanUtf8(name) + "\"";
}

// Tags whose field carries entries rather than one scalar; CallText shows these as "&name" and
// lists their entries below the call's line.
bool IsRecord(Tag tag)
{
    return tag == Tag::Radio || tag == Tag::Device || tag == Tag::Service || tag == Tag::Devices ||
           tag == Tag::Services;
}

// Maps an array tag to the tag of its elements, so each entry of a Devices field prints as a
// Device; any other tag passes through unchanged.
Tag EntryTag(Tag tag)
{
    return tag == Tag::Devices ? Tag::Device : tag == Tag::Services ? Tag::Service : tag;
}

}  // namespace

std::string EditionName(Edition edition)
{
    // Any edition that is neither X86 nor X64 prints as "arm64".
    return edition == Edition::X86 ? "x86" : edition == Edition::X64 ? "x64" : "arm64";
}

std::string ResultText(int32_t result)
{
    const std::string name = BT_ResultName(result);
    // A code that BT_ResultName reports as "unknown", such as 7777, prints as "7777 (not a result
    // code)".
    return std::to_string(result) + " " + (name == "unknown" ? "(not a result code)" : name);
}

std::string AnswerText(uint16_t function, int32_t result)
{
    // The last BT_Exit answers the backend's result; every earlier one the
    // count left, which reads like a result code and is not one.
    if (function != SLOT_BT_Exit || result == BT_OK)
        return ResultText(result);
    // For example, 2 gives "2 users left", while 1 or -1 gives "1 user left" or "-1 user left".
    return std::to_string(result) + (result == 1 || result == -1 ? " user left" : " users left");
}

double Microseconds(const Trace& trace, uint64_t ticks)
{
    // For example, 25,000 ticks at a frequency of 10,000,000 gives 2,500 us.
    return double(ticks) * 1e6 / double(trace.session.frequency);
}

std::string CleanUtf8(const std::string& text)
{
    // Keeps each whole UTF-8 sequence and turns each rejected byte into one '?', so malformed
    // input picks up again at the next byte; "A\x01B" becomes "A?B".
    std::string clean;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = text[i];
        const size_t length = Utf8SequenceLength(text, i);
        // A sequence length of zero, a control lead byte below 0x20, or DEL each count as
        // rejected; only the lead byte is checked.
        if (length && lead >= 0x20 && lead != 0x7F) {
            clean.append(text, i, length);
            i += length;
        } else {
            clean += '?';
            ++i;
        }
    }
    return clean;
}

std::string EntryText(const Entry& entry, Tag tag)
{
    switch (tag) {
    case Tag::Radio:
        // The class of device prints as six hex digits, and " discoverable" is added only when the
        // flag is set.
        return Format("%s  %s  class %06X  manufacturer %u  HCI %u%s", AddressText(entry.address).c_str(),
                      NameText(entry.name).c_str(), entry.classOfDevice, entry.manufacturer, entry.hciVersion,
                      entry.discoverable ? "  discoverable" : "");
    case Tag::Device:
        return Format("%s  %-16s class %06X%s", AddressText(entry.address).c_str(), NameText(entry.name).c_str(),
                      entry.classOfDevice, entry.paired ? "  paired" : "");
    default:
        // Service entries, and any tag other than Radio or Device, print as a four-digit hex uuid,
        // the channel and the name.
        return Format("%04X channel %-2u %s", entry.uuid, entry.channel, NameText(entry.name).c_str());
    }
}

std::string EntryJson(const Entry& entry, Tag tag)
{
    switch (tag) {
    case Tag::Radio:
        // Names are cleaned and then JSON-escaped; discoverable and paired come out as numbers,
        // not as JSON booleans.
        return Format("{\"address\": \"%s\", \"name\": %s, \"classOfDevice\": %u, \"manufacturer\": %u, "
                      "\"hciVersion\": %u, \"discoverable\": %u}",
                      AddressText(entry.address).c_str(), Json(CleanUtf8(entry.name)).c_str(), entry.classOfDevice,
                      entry.manufacturer, entry.hciVersion, entry.discoverable);
    case Tag::Device:
        return Format("{\"address\": \"%s\", \"name\": %s, \"classOfDevice\": %u, \"paired\": %d}",
                      AddressText(entry.address).c_str(), Json(CleanUtf8(entry.name)).c_str(), entry.classOfDevice,
                      entry.paired);
    default:
        return Format("{\"uuid\": %u, \"channel\": %u, \"name\": %s}", entry.uuid, entry.channel,
                      Json(CleanUtf8(entry.name)).c_str());
    }
}

namespace {

// What a cut field holds of what there was; "" when nothing was cut.
std::string CutText(const Field& field)
{
    // A negative `whole` marks a field that was not cut.
    if (field.whole < 0)
        return "";
    // The array form has no leading space because FieldText returns it alone; for example, 2
    // entries kept of 5 reads "2 of 5 recorded".
    if (field.tag == Tag::Devices || field.tag == Tag::Services)
        return Format("%u of %lld recorded", unsigned(field.entries.size()), (long long)field.whole);
    // This form has a leading space because it follows a quoted name, as in "\"abc\" (3 of 40
    // bytes)".
    return Format(" (%u of %lld bytes)", unsigned(field.text.size()), (long long)field.whole);
}

std::string CutJson(const Field& field, const std::string& recorded)
{
    if (field.whole < 0)
        return recorded;
    const char* whole = field.tag == Tag::Devices || field.tag == Tag::Services ? "filled" : "bytes";
    // A cut value becomes {"recorded": ..., "bytes": 40}, or "filled" for arrays, so a reader sees
    // either the plain value or this object.
    return Format("{\"recorded\": %s, \"%s\": %lld}", recorded.c_str(), whole, (long long)field.whole);
}

// The fields that later tags added.
std::string LaterFieldText(const Field& field)
{
    // Handles the tags FieldText does not list: Unread and Given get labels, and any other tag
    // prints "(record)".
    switch (field.tag) {
    case Tag::Unread: return "(not read)";
    case Tag::Given: return "(given)";
    default: return "(record)";
    }
}

std::string LaterFieldJson(const Field& field)
{
    switch (field.tag) {
    case Tag::Unread: return "\"not read\"";
    case Tag::Given: return "\"given\"";
    // The JSON form shows the field's first entry under its own tag, or null when the field has no
    // entries.
    default: return field.entries.empty() ? "null" : EntryJson(field.entries[0], field.tag);
    }
}

}  // namespace

std::string FieldText(const Field& field)
{
    switch (field.tag) {
    case Tag::Int32:
    case Tag::UInt32: return std::to_string(field.value);
    // Sixteen-bit values print as four hex digits, so 255 becomes 0x00FF; the JSON form prints
    // them as decimal.
    case Tag::UInt16: return Format("0x%04X", unsigned(field.value));
    case Tag::Address: return AddressText(uint64_t(field.value));
    // A zero pointer prints as NULL here, but the JSON form at 401 prints it as the string "0x0".
    case Tag::Pointer: return field.value ? Format("0x%llX", (unsigned long long)field.value) : "NULL";
    case Tag::Null: return "NULL";
    case Tag::NotFilled: return "(not filled)";
    case Tag::Text: return NameText(field.text) + CutText(field);
    // A Secret field holds only the PIN's length in `value`, never its characters.
    case Tag::Secret: return Format("PIN of %d characters", int(field.value));
    case Tag::Payload:
        return Format("%d bytes, digest %016llX", int(field.value), (unsigned long long)field.digest);
    case Tag::Devices:
    case Tag::Services:
        // An uncut array shows only its count; the entries themselves are listed by CallText.
        return field.whole < 0 ? Format("%u records", unsigned(field.entries.size())) : CutText(field);
    case Tag::File:
        // The size is `value`, unless it equals the unknownSize marker.
        return NameText(field.text) + CutText(field) +
               (field.value == int64_t(unknownSize) ? std::string(" (size unknown)")
                                                    : Format(" (%llu bytes)", (unsigned long long)field.value));
    default: return LaterFieldText(field);
    }
}

std::string FieldJson(const Field& field)
{
    switch (field.tag) {
    case Tag::Int32:
    case Tag::UInt16:
    case Tag::UInt32: return std::to_string(field.value);
    case Tag::Address: return "\"" + AddressText(uint64_t(field.value)) + "\"";
    case Tag::Pointer: return Format("\"0x%llX\"", (unsigned long long)field.value);
    case Tag::Null: return "null";
    case Tag::NotFilled: return "\"not filled\"";
    case Tag::Text: return CutJson(field, Json(CleanUtf8(field.text)));
    case Tag::Secret: return Format("{\"pinLength\": %d}", int(field.value));
    case Tag::Payload:
        return Format("{\"length\": %d, \"digest\": \"%016llX\"}", int(field.value), (unsigned long long)field.digest);
    case Tag::File:
        return "{\"name\": " + CutJson(field, Json(CleanUtf8(field.text))) + ", \"size\": " +
               (field.value == int64_t(unknownSize) ? std::string("null") : std::to_string(uint64_t(field.value))) +
               "}";
    case Tag::Devices:
    case Tag::Services: {
        std::string list = "[";
        for (const Entry& entry : field.entries)
            list += (list.size() > 1 ? ", " : "") + EntryJson(entry, EntryTag(field.tag));
        return CutJson(field, list + "]");
    }
    default: return LaterFieldJson(field);
    }
}

namespace {

std::string CallFlagsText(const Call& call)
{
    // This note starts on its own indented line below the call.
    return call.flags & discoveryUnwatched
               ? "\n        its callbacks went to the host's callback unrecorded: every slot held a running discovery"
               : "";
}

std::string CallFlagsJson(const Call& call)
{
    return call.flags & discoveryUnwatched ? ", \"callbacksUnrecorded\": true" : "";
}

std::string CallbackFlagsText(const Callback& callback)
{
    std::string text;
    // A callback can carry both flags, and both notes are then added in this order.
    if (callback.flags & callbackCalleeCleaned)
        text += "  (the host's callback is __stdcall: it removed its arguments)";
    if (callback.flags & callbackDropped)
        text += "  (dropped: its discovery's slot went to a later one)";
    return text;
}

std::string CallbackFlagsJson(const Callback& callback)
{
    return std::string(callback.flags & callbackCalleeCleaned ? ", \"stdcallHostCallback\": true" : "") +
           (callback.flags & callbackDropped ? ", \"dropped\": true" : "");
}

}  // namespace

std::string CallText(const Trace& trace, const Call& call)
{
    const FunctionSchema& schema = SchemaOf(call.function);
    std::string arguments;
    std::string records;
    for (size_t i = 0; i < call.fields.size(); ++i) {
        const Field& field = call.fields[i];
        // Fields past the schema's count are named "?" and shown as inputs.
        const std::string name = i < schema.count ? schema.parameters[i].name : "?";
        const bool output = i < schema.count && schema.parameters[i].direction == Direction::Out;
        if (!arguments.empty())
            arguments += ", ";
        if (IsRecord(field.tag)) {
            arguments += "&" + name;
            for (const Entry& entry : field.entries)
                records += "\n        " + EntryText(entry, EntryTag(field.tag));
        } else {
            // Output parameters show as "&name: value", and inputs show their value alone.
            arguments += output ? "&" + name + ": " + FieldText(field) : FieldText(field);
        }
    }
    const std::string line = std::string(functionNames[call.function]) + "(" + arguments + ")";
    // The sequence is padded to 4 columns, the call to 58 and the answer to 28. The start time is
    // in milliseconds with three decimals, and the duration is in microseconds.
    return Format("%4llu  %-58s = %-28s thread %-5u +%.3f ms  %.1f us", (unsigned long long)call.seq, line.c_str(),
                  AnswerText(call).c_str(), call.thread, Microseconds(trace, call.start) / 1000,
                  Microseconds(trace, call.duration)) +
           records + CallFlagsText(call);
}

std::string CallJson(const Trace& trace, const Call& call)
{
    const FunctionSchema& schema = SchemaOf(call.function);
    std::string arguments;
    for (size_t i = 0; i < call.fields.size(); ++i)
        arguments += (i ? ", " : "") + Json(i < schema.count ? schema.parameters[i].name : "?" + std::to_string(i)) +
                     ": " + FieldJson(call.fields[i]);
    // This matches AnswerText: a BT_Exit that does not return BT_OK reports a count of users, so
    // it gets a numeric "usersLeft" member instead of "resultName".
    const bool usersLeft = call.function == SLOT_BT_Exit && call.result != BT_OK;
    // The temporary strings whose c_str() is passed here live until the whole return expression
    // ends, so Format reads them intact.
    return Format("{\"record\": \"call\", \"seq\": %llu, \"thread\": %u, \"startUs\": %.1f, \"durationUs\": %.1f, "
                  "\"function\": \"%s\", \"result\": %d, \"%s\": %s, \"arguments\": {",
                  (unsigned long long)call.seq, call.thread, Microseconds(trace, call.start),
                  Microseconds(trace, call.duration), functionNames[call.function], call.result,
                  usersLeft ? "usersLeft" : "resultName",
                  usersLeft ? std::to_string(call.result).c_str()
                            : ("\"" + std::string(BT_ResultName(call.result)) + "\"").c_str()) +
           arguments + "}" + CallFlagsJson(call) + "}";
}

std::string CallbackText(const Trace& trace, const Callback& callback)
{
    // A callback either carries a device or is its discovery's final callback, and the final one
    // shows its status as a result.
    const std::string what = callback.hasDevice
                                 ? "device " + EntryText(callback.device, Tag::Device)
                                 : "final callback: " + ResultText(callback.status);
    return Format("%4llu        discovery %llu %-42s thread %-5u +%.3f ms  %.1f us", (unsigned long long)callback.seq,
                  (unsigned long long)callback.discovery, what.c_str(), callback.thread,
                  Microseconds(trace, callback.time) / 1000, Microseconds(trace, callback.duration)) +
           CallbackFlagsText(callback);
}

std::string CallbackJson(const Trace& trace, const Callback& callback)
{
    // The status and its name are written even when the callback carries a device.
    return Format("{\"record\": \"callback\", \"seq\": %llu, \"thread\": %u, \"timeUs\": %.1f, \"durationUs\": %.1f, "
                  "\"discovery\": %llu, \"device\": ",
                  (unsigned long long)callback.seq, callback.thread, Microseconds(trace, callback.time),
                  Microseconds(trace, callback.duration), (unsigned long long)callback.discovery) +
           (callback.hasDevice ? EntryJson(callback.device, Tag::Device) : std::string("null")) +
           Format(", \"status\": %d, \"statusName\": \"%s\"", callback.status, BT_ResultName(callback.status)) +
           CallbackFlagsJson(callback) + "}";
}

// Any 64-bit value a file holds makes a date: the years run to some 60,000
// and no further.
std::string StartedUtc(uint64_t fileTime, bool iso)
{
    // Dividing by 10,000 to reach milliseconds means the value counts 100-nanosecond units.
    const uint64_t milliseconds = fileTime / 10000;
    const uint64_t seconds = milliseconds / 1000;
    // Days from 1601-01-01 to the civil date, by eras of 400 years that
    // begin on March 1st, counted from 0000-03-01.
    const uint64_t days = seconds / 86400 + 584694;  // 1601-01-01 is day 584694 of that count
    // Each era is 146,097 days, the length of 400 Gregorian years.
    const uint64_t era = days / 146097, dayOfEra = days % 146097;
    // The subtractions remove the leap day of every fourth year, restore those of skipped century
    // years, and handle the last day of the era, which keeps yearOfEra between 0 and 399.
    const uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, so February and its leap day come last, and every five months
    // span 153 days. For example, dayOfYear 306 gives shiftedMonth 10, which is January, and day
    // 306 - 306 + 1 = 1.
    const uint64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = unsigned(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const unsigned month = unsigned(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February fall in the following civil year because the era's year begins in
    // March.
    const uint64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The time of day comes from the seconds alone; for example, 3,725 seconds into a day prints
    // as 01:02:05.
    return Format(iso ? "%04llu-%02u-%02uT%02u:%02u:%02u.%03uZ" : "%04llu-%02u-%02u %02u:%02u:%02u.%03u UTC",
                  (unsigned long long)year, month, day, unsigned(seconds / 3600 % 24), unsigned(seconds / 60 % 60),
                  unsigned(seconds % 60), unsigned(milliseconds % 1000));
}


std::string SessionText(const Trace& trace)
{
    const Session& session = trace.session;
    std::string text = "Host     " + CleanUtf8(session.hostPath) + "\n" +
                       "Started  " + StartedUtc(session.startFileTime, false) + " (the host's clock)\n" +
                       Format("Process  %u, %s edition, Vornel.dll %s (capture build), format version %u\n", session.pid,
                              EditionName(session.edition).c_str(), CleanUtf8(session.libraryVersion).c_str(),
                              trace.version);
    // Each probe gets its own line, and an accepted probe with an empty version shows "(none)".
    for (const Probe& probe : trace.probes)
        text += probe.accepted ? Format("Backend  %s, %s, version %s (probe of call %llu)\n",
                                        CleanUtf8(probe.backend).c_str(), CleanUtf8(probe.path).c_str(),
                                        probe.version.empty() ? "(none)" : CleanUtf8(probe.version).c_str(),
                                        (unsigned long long)probe.seq)
                               : Format("Backend  none accepted (probe of call %llu)\n", (unsigned long long)probe.seq);
    if (trace.probes.empty())
        text += "Backend  no probe recorded\n";
    return text;
}

std::string SessionJson(const Trace& trace)
{
    const Session& session = trace.session;
    std::string probes;
    // In JSON the version is written as it stands, even when it is empty.
    for (const Probe& probe : trace.probes)
        probes += (probes.empty() ? "" : ", ") +
                  Format("{\"seq\": %llu, \"accepted\": %s, \"backend\": ", (unsigned long long)probe.seq,
                         probe.accepted ? "true" : "false") +
                  Json(CleanUtf8(probe.backend)) + ", \"path\": " + Json(CleanUtf8(probe.path)) +
                  ", \"version\": " + Json(CleanUtf8(probe.version)) + "}";
    // The members come out without enclosing braces, so the caller can place them inside its own
    // object.
    return Format("\"formatVersion\": %u, \"pid\": %u, \"edition\": \"%s\", \"libraryVersion\": ", trace.version,
                  session.pid, EditionName(session.edition).c_str()) +
           Json(CleanUtf8(session.libraryVersion)) + ", \"host\": " + Json(CleanUtf8(session.hostPath)) +
           ", \"started\": \"" + StartedUtc(session.startFileTime, true) + "\", \"probes\": [" + probes + "]";
}

std::string ProblemText(const Trace& trace)
{
    if (trace.problem.empty())
        return "";
    // The reader's problem text is appended as it stands, after the count of good bytes and whole
    // blocks, as in "at byte 4096, after 12 whole blocks: ...".
    return Format("at byte %llu, after %llu whole blocks: ", (unsigned long long)trace.goodBytes, (unsigned long long)trace.blocks) +
           trace.problem;
}

std::string ProblemJson(const Trace& trace)
{
    // The JSON form escapes that same prefixed text, or gives null when nothing went wrong.
    return trace.problem.empty() ? "null" : Json(ProblemText(trace));
}

}  // namespace trace
