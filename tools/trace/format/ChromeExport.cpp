/*
 * Turns a parsed trace into one Trace Event Format document. Each call, callback and discovery
 * becomes a JSON event string tagged with its tick, the events are sorted by tick, and they follow
 * a header of session data and the process and thread name records. Common builds the fields that
 * every timed event shares, with times converted by ExactMicroseconds from the trace's clock
 * ticks. Metadata builds the name records, which carry no time.
 */
#include "ChromeExport.h"

#include <algorithm>

#include "JsonString.h"
#include "TraceFunctions.h"
#include "TraceText.h"
#include "TraceView.h"

namespace trace {

namespace {

struct Event {
    uint64_t ticks = 0;
    size_t order = 0;  // among events of the same tick, the order made
    std::string json;
};

std::string Common(const Trace& trace, const char* phase, const std::string& name, uint32_t thread, uint64_t ticks)
{
    return "{\"ph\": \"" + std::string(phase) + "\", \"name\": " + Json(name) +
           ", \"pid\": " + std::to_string(trace.session.pid) + ", \"tid\": " + std::to_string(thread) +
           ", \"ts\": " + ExactMicroseconds(trace, ticks);
}

std::string Metadata(const Trace& trace, const char* what, uint32_t thread, const std::string& name)
{
    return "{\"ph\": \"M\", \"name\": \"" + std::string(what) + "\", \"pid\": " + std::to_string(trace.session.pid) +
           ", \"tid\": " + std::to_string(thread) + ", \"args\": {\"name\": " + Json(name) + "}}";
}

// The last component of the host's path, split at either a slash or a backslash; the whole path
// when it has neither, and "" when the path ends in a separator.
std::string HostName(const Trace& trace)
{
    const std::string& path = trace.session.hostPath;
    const size_t slash = path.find_last_of("\\/");
    return CleanUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::string ChromeExport(const Trace& trace)
{
    std::vector<Event> events;
    for (const Call& call : trace.calls)
        events.push_back({call.start, 0, Common(trace, "X", functionNames[call.function], call.thread, call.start) +
                                          ", \"dur\": " + ExactMicroseconds(trace, call.duration) +
                                          ", \"cat\": \"call," + OutcomeName(OutcomeOf(call)) +
                                          "\", \"args\": " + CallJson(trace, call) + "}"});
    // Callbacks are instants ("i") with thread scope ("s": "t"), named by whether they carry a
    // device.
    for (const Callback& callback : trace.callbacks)
        events.push_back({callback.time, 0, Common(trace, "i", callback.hasDevice ? "device callback" : "final callback",
                                                callback.thread, callback.time) +
                                             ", \"s\": \"t\", \"cat\": \"callback\", \"args\": " +
                                             CallbackJson(trace, callback) + "}"});
    // A discovery that never made its final callback lasts to the trace's end.
    const uint64_t end = SessionEnd(trace);
    for (const DiscoveryView& discovery : DiscoveryViews(trace)) {
        const std::string name = "discovery " + std::to_string(discovery.start->seq);
        // The begin and end events share the starting call's seq as their id, which pairs them
        // into one async span.
        const std::string id = ", \"cat\": \"discovery\", \"id\": " + std::to_string(discovery.start->seq);
        const uint64_t until = discovery.final ? discovery.final->time : end;
        events.push_back({discovery.start->start, 0,
                          Common(trace, "b", name, discovery.start->thread, discovery.start->start) + id +
                              ", \"args\": {\"started by call\": " + std::to_string(discovery.start->seq) + "}}"});
        // The final callback is among discovery.callbacks, so it is taken off the device count.
        // With no final callback, the status is null and the span ends at SessionEnd.
        events.push_back({until, 0, Common(trace, "e", name, discovery.start->thread, until) + id +
                                     ", \"args\": {\"devices\": " +
                                     std::to_string(discovery.callbacks.size() - (discovery.final ? 1 : 0)) +
                                     ", \"final status\": " +
                                     (discovery.final ? Json(ResultText(discovery.final->status)) : "null") +
                                     ", \"cancelled by call\": " +
                                     (discovery.cancel ? std::to_string(discovery.cancel->seq) : "null") + "}}"});
    }
    // In time order, so that each thread's events rise as a viewer expects.
    for (size_t i = 0; i < events.size(); ++i)
        events[i].order = i;
    // order is each event's index at push time, so events of one tick keep that order: calls, then
    // callbacks, then discovery begins and ends. std::sort alone would not keep it.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.ticks != b.ticks ? a.ticks < b.ticks : a.order < b.order;
    });

    std::string json = "{\"displayTimeUnit\": \"ms\", \"otherData\": {" + SessionJson(trace) +
                       ", \"clockTicksPerSecond\": " + std::to_string(trace.session.frequency) +
                       ", \"problem\": " + ProblemJson(trace) + "},\n\"traceEvents\": [\n";
    // The process name is a metadata record on tid 0, placed before every thread name and event.
    json += Metadata(trace, "process_name", 0, HostName(trace) + " (Vornel " + EditionName(trace.session.edition) + ")");
    for (uint32_t thread : ThreadsOf(trace))
        json += ",\n" + Metadata(trace, "thread_name", thread, "thread " + std::to_string(thread));
    for (const Event& event : events)
        json += ",\n" + event.json;
    // Each record after the process name is led by a comma, so the array never ends with one.
    return json + "\n]}\n";
}

}  // namespace trace
