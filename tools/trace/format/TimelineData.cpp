/*
 * Builds the timeline page's JSON from a Trace. Calls and callbacks are sorted by time, then by
 * sequence number, and written column-wise: one array per property, where index i in each array is
 * the same record. Threads become lane indices in ThreadsOf's order. Each call's dump text is
 * split so its repeated middle part is stored once in bodies and referenced by index. Discoveries
 * and contract breaks are written as one object each, and Header adds a summary.
 */
#include "TimelineData.h"

#include <algorithm>
#include <map>

#include "JsonString.h"
#include "TraceFunctions.h"
#include "TraceInfo.h"
#include "TraceText.h"
#include "TraceView.h"

namespace trace {

namespace {

// A call's text as dump prints it, in three parts that the page joins
// again: its sequence number, the body (the call, its result and the
// records it filled; shared by every call that reads alike, which keeps a
// long session's page small), and the rest of its first line (thread and
// times). The rest starts at the last " thread " of the first line, which
// comes after every argument.
struct CallTextParts {
    std::string lineStart;  // "BT_QueryRadio(&radio) ... = 0 BT_OK ..."
    std::string lineEnd;    // "thread 40    +1.234 ms  2.0 us"
    std::string records;    // "\n        00:1A:..." or ""
};

// Skips the leading spaces, the run of digits and the spaces after it to find the body. So "  12
// BT_X() = 0 thread 4 ..." gives lineStart "BT_X() = 0 " and lineEnd "thread 4 ...". With no
// newline, records is empty.
CallTextParts SplitCallText(const std::string& text)
{
    // find gives npos when there is no newline, and min turns that into the end of the text.
    const size_t lineEnd = std::min(text.find('\n'), text.size());
    const std::string first = text.substr(0, lineEnd);
    size_t body = first.find_first_not_of(' ');
    body = first.find_first_not_of("0123456789", body == std::string::npos ? 0 : body);
    // When a search finds nothing, the next one starts at the end, so a line of only digits leaves
    // an empty body.
    body = first.find_first_not_of(' ', body == std::string::npos ? first.size() : body);
    body = body == std::string::npos ? first.size() : body;
    size_t thread = first.rfind(" thread ");
    // rfind takes the last " thread " on the line, the one that begins thread and times. When
    // there is none, or it lies before the body, lineEnd is empty and lineStart runs to the line's
    // end. The +1 leaves the space before it at the end of lineStart.
    thread = thread == std::string::npos || thread < body ? first.size() : thread + 1;
    return {first.substr(body, thread - body), first.substr(thread), text.substr(lineEnd)};
}

// The values are already JSON text, so they are joined as they are, with no quoting.
template <typename T> std::string Array(const std::vector<T>& values)
{
    std::string json = "[";
    for (size_t i = 0; i < values.size(); ++i)
        json += (i ? "," : "") + values[i];
    return json + "]";
}

// The value is not used when absent, so callers pass an empty string there.
std::string NullOr(bool present, const std::string& value)
{
    return present ? value : "null";
}

std::string Header(const Trace& trace, const std::vector<const Call*>& calls)
{
    const Session& session = trace.session;
    const Probe* kept = KeptBackend(trace);
    // Keyed by name, so callsPerFunction lists only functions that were called, in name order,
    // each with its count.
    std::map<std::string, size_t> perFunction;
    for (const Call* call : calls)
        ++perFunction[functionNames[call->function]];
    std::string functions;
    for (const auto& [name, count] : perFunction)
        functions += (functions.empty() ? "[" : ",") + std::string("[") + Json(name) + "," + std::to_string(count) + "]";
    return "{\"host\":" + Json(CleanUtf8(session.hostPath)) + ",\"pid\":" + std::to_string(session.pid) +
           ",\"edition\":" + Json(EditionName(session.edition)) +
           ",\"libraryVersion\":" + Json(CleanUtf8(session.libraryVersion)) +
           ",\"formatVersion\":" + std::to_string(trace.version) +
           ",\"started\":" + Json(StartedUtc(session.startFileTime, false)) + ",\"backend\":" +
           NullOr(kept != nullptr, kept ? "{\"name\":" + Json(CleanUtf8(kept->backend)) +
                                              ",\"path\":" + Json(CleanUtf8(kept->path)) +
                                              ",\"version\":" + Json(CleanUtf8(kept->version)) + "}"
                                        : "") +
           ",\"probes\":" + std::to_string(trace.probes.size()) +
           ",\"lengthUs\":" + ExactMicroseconds(trace, SessionEnd(trace)) +
           ",\"ended\":" + (trace.ended ? "true" : "false") + ",\"problem\":" + ProblemJson(trace) +
           ",\"callsPerFunction\":" + (functions.empty() ? "[]" : functions + "]") +
           ",\"calls\":" + std::to_string(calls.size()) + ",\"callbacks\":" + std::to_string(trace.callbacks.size()) + "}";
}

}  // namespace

std::string TimelineJson(const Trace& trace)
{
    const std::vector<uint32_t> threads = ThreadsOf(trace);
    // Maps each thread id to its lane, which is its position in ThreadsOf's list and its index in
    // the threads array.
    std::map<uint32_t, size_t> lanes;
    std::vector<std::string> threadIds;
    for (uint32_t thread : threads) {
        lanes[thread] = threadIds.size();
        threadIds.push_back(std::to_string(thread));
    }
    std::vector<const Call*> calls;
    for (const Call& call : trace.calls)
        calls.push_back(&call);
    // Ties in start time fall back to sequence number, so equal starts keep sequence order.
    std::sort(calls.begin(), calls.end(),
              [](const Call* a, const Call* b) { return a->start != b->start ? a->start < b->start : a->seq < b->seq; });

    std::vector<std::string> seq, lane, start, duration, function, outcome, result, body, rest, bodies;
    std::map<std::string, size_t> bodyIndex;
    for (const Call* call : calls) {
        const CallTextParts parts = SplitCallText(CallText(trace, *call));
        // Two calls with the same lineStart and records share one bodies entry, whatever their
        // seq, thread and times.
        const std::string shared = Json(parts.lineStart) + "," + Json(parts.records);
        // emplace leaves an existing key alone and returns its index; a new key gets the size of
        // bodies before the push below. For shared texts repeating A, B, A, body gets 0, 1, 0 and
        // bodies holds two entries.
        const auto found = bodyIndex.emplace(shared, bodies.size());
        if (found.second)
            bodies.push_back("[" + shared + "]");
        seq.push_back(std::to_string(call->seq));
        lane.push_back(std::to_string(lanes[call->thread]));
        start.push_back(ExactMicroseconds(trace, call->start));
        duration.push_back(ExactMicroseconds(trace, call->duration));
        function.push_back(std::to_string(call->function));
        outcome.push_back(std::to_string(int(OutcomeOf(*call))));
        result.push_back(std::to_string(call->result));
        body.push_back(std::to_string(found.first->second));
        rest.push_back(Json(parts.lineEnd));
    }
    std::vector<const Callback*> callbacks;
    for (const Callback& callback : trace.callbacks)
        callbacks.push_back(&callback);
    std::sort(callbacks.begin(), callbacks.end(), [](const Callback* a, const Callback* b) {
        return a->time != b->time ? a->time < b->time : a->seq < b->seq;
    });
    std::vector<std::string> cbSeq, cbLane, cbTime, cbDiscovery, cbDevice, cbText;
    for (const Callback* callback : callbacks) {
        cbSeq.push_back(std::to_string(callback->seq));
        cbLane.push_back(std::to_string(lanes[callback->thread]));
        cbTime.push_back(ExactMicroseconds(trace, callback->time));
        cbDiscovery.push_back(std::to_string(callback->discovery));
        cbDevice.push_back(callback->hasDevice ? "1" : "0");
        cbText.push_back(Json(CallbackText(trace, *callback)));
    }
    // A discovery with no final callback is drawn up to the session's end.
    const uint64_t end = SessionEnd(trace);
    std::vector<std::string> discoveries;
    for (const DiscoveryView& discovery : DiscoveryViews(trace))
        discoveries.push_back(
            "{\"seq\":" + std::to_string(discovery.start->seq) + ",\"lane\":" +
            std::to_string(lanes[discovery.start->thread]) + ",\"start\":" +
            ExactMicroseconds(trace, discovery.start->start) + ",\"end\":" +
            ExactMicroseconds(trace, discovery.final ? discovery.final->time : end) +
            ",\"finished\":" + (discovery.final ? "true" : "false") + ",\"finalStatus\":" +
            NullOr(discovery.final != nullptr, discovery.final ? Json(ResultText(discovery.final->status)) : "") +
            ",\"devices\":" + std::to_string(discovery.callbacks.size() - (discovery.final ? 1 : 0)) +
            ",\"cancel\":" + NullOr(discovery.cancel != nullptr, discovery.cancel ? std::to_string(discovery.cancel->seq) : "") +
            ",\"cancelAt\":" +
            NullOr(discovery.cancel != nullptr, discovery.cancel ? ExactMicroseconds(trace, discovery.cancel->start) : "") +
            "}");
    std::vector<std::string> breaks;
    for (const ContractBreak& problem : Info(trace).breaks)
        breaks.push_back("{\"seq\":" + std::to_string(problem.seq) + ",\"words\":" + Json(problem.words) + "}");
    std::vector<std::string> names;
    // Every row of the function table is written, so each value in the calls' function column
    // indexes this array.
    for (size_t i = 0; i < functionCount; ++i)
        names.push_back(Json(functionNames[i]));

    // Each top-level key after the first starts a new line, as does each column array inside calls
    // and callbacks.
    return "{\"header\":" + Header(trace, calls) + ",\n\"functions\":" + Array(names) +
           ",\n\"threads\":" + Array(threadIds) + ",\n\"bodies\":" + Array(bodies) +
           ",\n\"calls\":{\"seq\":" + Array(seq) + ",\n\"lane\":" + Array(lane) + ",\n\"start\":" + Array(start) +
           ",\n\"duration\":" + Array(duration) + ",\n\"function\":" + Array(function) +
           ",\n\"outcome\":" + Array(outcome) + ",\n\"result\":" + Array(result) + ",\n\"body\":" + Array(body) +
           ",\n\"rest\":" + Array(rest) + "},\n\"callbacks\":{\"seq\":" + Array(cbSeq) + ",\n\"lane\":" +
           Array(cbLane) + ",\n\"time\":" + Array(cbTime) + ",\n\"discovery\":" + Array(cbDiscovery) +
           ",\n\"device\":" + Array(cbDevice) + ",\n\"text\":" + Array(cbText) +
           "},\n\"discoveries\":" + Array(discoveries) + ",\n\"breaks\":" + Array(breaks) + "}";
}

}  // namespace trace
