#include "TraceVerbs.h"

#include <algorithm>
#include <deque>
#include <map>

#include "JsonString.h"
#include "TraceCompare.h"
#include "TraceFunctions.h"
#include "TraceText.h"
#include "TraceVersion2Text.h"

namespace trace {

std::vector<TraceEvent> EventsInOrder(const Trace& trace)
{
    std::vector<TraceEvent> events;
    for (const Call& call : trace.calls)
        events.push_back(TraceEvent{&call, nullptr});
    for (const Callback& callback : trace.callbacks)
        events.push_back(TraceEvent{nullptr, &callback});
    std::sort(events.begin(), events.end(), [](const TraceEvent& a, const TraceEvent& b) {
        return a.Seq() != b.Seq() ? a.Seq() < b.Seq() : a.call && !b.call;
    });
    return events;
}

Discoveries DiscoveriesOf(const Trace& trace)
{
    Discoveries discoveries;
    for (const Callback& callback : trace.callbacks)
        discoveries[callback.discovery].push_back(&callback);
    return discoveries;
}

namespace {

// What the ring dropped, and the calls in progress when the host ended,
// after the records.
void DumpVersion2(const Trace& trace, bool json, std::string& out)
{
    if (!json) {
        out += GapText(trace) + InProgressText(trace);
        return;
    }
    if (trace.hasGap)
        out += "{\"record\": \"dropped\", \"dropped\": " + GapJson(trace) + "}\n";
    if (!trace.inProgress.empty())
        out += "{\"record\": \"inProgress\", \"calls\": " + InProgressJson(trace) + "}\n";
}

}  // namespace

void Dump(const Trace& trace, bool json, std::string& out)
{
    if (json)
        out += "{\"record\": \"session\", " + SessionJson(trace) + "}\n";
    else
        out += SessionText(trace) + "\n";
    for (const TraceEvent& event : EventsInOrder(trace)) {
        if (event.call)
            out += (json ? CallJson(trace, *event.call) : CallText(trace, *event.call)) + "\n";
        else
            out += (json ? CallbackJson(trace, *event.callback) : CallbackText(trace, *event.callback)) + "\n";
    }
    DumpVersion2(trace, json, out);
    if (!trace.problem.empty())
        out += json ? "{\"record\": \"problem\", \"problem\": " + Json(ProblemText(trace)) + "}\n"
                    : "The trace stops making sense " + ProblemText(trace) + "\n";
}

namespace {

// Each thread's calls in the order that thread made them: the order a
// replay keeps, and the one two runs of a host share whatever the
// scheduler did between threads.
std::map<uint32_t, std::vector<const Call*>> CallsByThread(const Trace& trace)
{
    std::map<uint32_t, std::vector<const Call*>> threads;
    for (const Call& call : trace.calls)
        threads[call.thread].push_back(&call);
    for (auto& [thread, calls] : threads)
        std::sort(calls.begin(), calls.end(), [](const Call* a, const Call* b) { return a->seq < b->seq; });
    return threads;
}

// The threads of a trace in the order of their first call.
std::vector<std::vector<const Call*>> ThreadsInOrder(const Trace& trace)
{
    std::vector<std::vector<const Call*>> threads;
    for (auto& [thread, calls] : CallsByThread(trace))
        threads.push_back(std::move(calls));
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a[0]->seq < b[0]->seq; });
    return threads;
}

// A thread's functions, in the order of its calls.
std::vector<uint16_t> FunctionsOf(const std::vector<const Call*>& calls)
{
    std::vector<uint16_t> functions;
    functions.reserve(calls.size());
    for (const Call* call : calls)
        functions.push_back(call->function);
    return functions;
}

// Which thread of B each thread of A pairs with, SIZE_MAX for none. Thread
// ids differ between runs, and threads that start together start in either
// order: a thread pairs first with the earliest of the other run's that made
// the same functions' calls in the same order, and only the threads left
// over pair in the order of their first calls.
std::vector<size_t> PairThreads(const std::vector<std::vector<const Call*>>& a,
                                const std::vector<std::vector<const Call*>>& b)
{
    std::map<std::vector<uint16_t>, std::deque<size_t>> alike;  // B's threads by their functions, earliest first
    for (size_t j = 0; j < b.size(); ++j)
        alike[FunctionsOf(b[j])].push_back(j);
    std::vector<size_t> pairs(a.size(), SIZE_MAX);
    std::vector<bool> taken(b.size(), false);
    for (size_t i = 0; i < a.size(); ++i) {
        const auto found = alike.find(FunctionsOf(a[i]));
        if (found == alike.end() || found->second.empty())
            continue;
        pairs[i] = found->second.front();
        taken[pairs[i]] = true;
        found->second.pop_front();
    }
    size_t next = 0;
    for (size_t& pair : pairs) {
        while (pair == SIZE_MAX && next < b.size() && taken[next])
            ++next;
        if (pair == SIZE_MAX && next < b.size()) {
            pair = next;
            taken[next] = true;
        }
    }
    return pairs;
}

std::string CountsText(const std::map<std::string, std::pair<size_t, size_t>>& counts, bool json)
{
    std::string text;
    for (const auto& [function, pair] : counts) {
        if (json)
            text += (text.empty() ? "" : ", ") + Json(function) + ": [" + std::to_string(pair.first) + ", " +
                    std::to_string(pair.second) + "]";
        else
            text += "  " + function + std::string(function.size() < 28 ? 28 - function.size() : 1, ' ') +
                    std::to_string(pair.first) + " / " + std::to_string(pair.second) +
                    (pair.first == pair.second ? "" : "   differs") + "\n";
    }
    return text;
}

// One side of a diff as its session, and where it stops making sense: a
// cut or damaged side differs for that alone, and the reader must see why,
// in the JSON too, where nothing goes to stderr.
std::string Side(const Trace& trace, bool json)
{
    if (json)
        return SessionJson(trace) + ", \"problem\": " + ProblemJson(trace);
    return SessionText(trace) + (trace.problem.empty() ? "" : "Trace    cut short " + ProblemText(trace) + "\n");
}

}  // namespace

bool Diff(const Trace& a, const Trace& b, bool json, std::string& out)
{
    const auto threadsA = ThreadsInOrder(a), threadsB = ThreadsInOrder(b);
    const std::vector<size_t> pairs = PairThreads(threadsA, threadsB);
    Discoveries discoveriesA = DiscoveriesOf(a), discoveriesB = DiscoveriesOf(b);
    std::string first;  // the first divergence
    uint64_t firstSeq = UINT64_MAX;
    size_t differing = 0, common = 0;
    for (size_t t = 0; t < threadsA.size(); ++t) {
        if (pairs[t] == SIZE_MAX)
            continue;
        const std::vector<const Call*>& callsA = threadsA[t];
        const std::vector<const Call*>& callsB = threadsB[pairs[t]];
        const size_t paired = std::min(callsA.size(), callsB.size());
        common += paired;
        for (size_t i = 0; i < paired; ++i) {
            std::string difference = CompareCalls(*callsA[i], *callsB[i], "A", "B");
            if (difference.empty() && callsA[i]->function == SLOT_BT_ListDevicesAsync)
                difference =
                    CompareDiscoveries(discoveriesA[callsA[i]->seq], discoveriesB[callsB[i]->seq], "A", "B");
            if (difference.empty())
                continue;
            ++differing;
            if (callsA[i]->seq < firstSeq) {
                firstSeq = callsA[i]->seq;
                first = "call " + std::to_string(i + 1) + " of thread " + std::to_string(t + 1) + " (A " +
                        std::to_string(callsA[i]->seq) + ", B " + std::to_string(callsB[i]->seq) + "), " +
                        functionNames[callsA[i]->function] + ": " + difference;
            }
        }
        if (first.empty() && callsA.size() != callsB.size())
            first = "thread " + std::to_string(t + 1) + ": A has " + std::to_string(callsA.size()) + " calls, B " +
                    std::to_string(callsB.size());
    }
    if (first.empty() && threadsA.size() != threadsB.size())
        first = "A has " + std::to_string(threadsA.size()) + " threads, B " + std::to_string(threadsB.size());
    std::map<std::string, std::pair<size_t, size_t>> counts;
    for (const Call& call : a.calls)
        ++counts[functionNames[call.function]].first;
    for (const Call& call : b.calls)
        ++counts[functionNames[call.function]].second;
    const bool differs = !first.empty();
    if (json) {
        out += "{\"a\": {" + Side(a, true) + "}, \"b\": {" + Side(b, true) + "}, \"differs\": " +
               (differs ? "true" : "false") + ", \"firstDivergence\": " + (differs ? Json(first) : "null") +
               ", \"callsDiffering\": " + std::to_string(differing) + ", \"callsPerFunction\": {" +
               CountsText(counts, true) + "}}\n";
        return differs;
    }
    out += "A\n" + Side(a, false) + "B\n" + Side(b, false) + "\n";
    out += differs                                    ? "First divergence: " + first + "\n"
           : a.problem.empty() && b.problem.empty() ? "No divergence: the same calls with the same answers.\n"
                                                    : "No divergence in the calls both traces hold whole; one stops "
                                                      "early, and the rest of its session is not compared.\n";
    out += std::to_string(differing) + " of " + std::to_string(common) +
           " calls paired by thread differ.\nCalls per function (A / B):\n" + CountsText(counts, false);
    return differs;
}

}  // namespace trace
