#include "TraceVerbs.h"

#include <algorithm>

#include "JsonString.h"
#include "TraceCompare.h"
#include "TraceFunctions.h"
#include "TraceText.h"
#include "TraceVersion2Text.h"

namespace trace {

std::vector<Step> StepsOf(const Trace& trace)
{
    std::vector<Step> steps;
    for (const Call& call : trace.calls)
        steps.push_back(Step{&call, nullptr});
    for (const Callback& callback : trace.callbacks)
        steps.push_back(Step{nullptr, &callback});
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return a.Seq() != b.Seq() ? a.Seq() < b.Seq() : a.call && !b.call;
    });
    return steps;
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
    for (const Step& step : StepsOf(trace)) {
        if (step.call)
            out += (json ? CallJson(trace, *step.call) : CallText(trace, *step.call)) + "\n";
        else
            out += (json ? CallbackJson(trace, *step.callback) : CallbackText(trace, *step.callback)) + "\n";
    }
    DumpVersion2(trace, json, out);
    if (!trace.problem.empty())
        out += json ? "{\"record\": \"problem\", \"problem\": " + Json(ProblemText(trace)) + "}\n"
                    : "The trace stops making sense " + ProblemText(trace) + "\n";
}

namespace {

std::vector<const Call*> CallsInOrder(const Trace& trace)
{
    std::vector<const Call*> calls;
    for (const Call& call : trace.calls)
        calls.push_back(&call);
    std::sort(calls.begin(), calls.end(), [](const Call* a, const Call* b) { return a->seq < b->seq; });
    return calls;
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
    const std::vector<const Call*> callsA = CallsInOrder(a), callsB = CallsInOrder(b);
    Discoveries discoveriesA = DiscoveriesOf(a), discoveriesB = DiscoveriesOf(b);
    std::string first;  // the first divergence
    size_t differing = 0;
    const size_t common = std::min(callsA.size(), callsB.size());
    for (size_t i = 0; i < common; ++i) {
        std::string difference = CompareCalls(*callsA[i], *callsB[i], "A", "B");
        if (difference.empty() && callsA[i]->function == SLOT_BT_ListDevicesAsync)
            difference = CompareDiscoveries(discoveriesA[callsA[i]->seq], discoveriesB[callsB[i]->seq], "A", "B");
        if (difference.empty())
            continue;
        if (first.empty())
            first = "call " + std::to_string(i + 1) + " (A " + std::to_string(callsA[i]->seq) + ", B " +
                    std::to_string(callsB[i]->seq) + "), " + functionNames[callsA[i]->function] + ": " + difference;
        ++differing;
    }
    if (first.empty() && callsA.size() != callsB.size())
        first = "A has " + std::to_string(callsA.size()) + " calls, B " + std::to_string(callsB.size());
    std::map<std::string, std::pair<size_t, size_t>> counts;
    for (const Call* call : callsA)
        ++counts[functionNames[call->function]].first;
    for (const Call* call : callsB)
        ++counts[functionNames[call->function]].second;
    const bool differs = !first.empty();
    if (json) {
        out += "{\"a\": {" + Side(a, true) + "}, \"b\": {" + Side(b, true) + "}, \"differs\": " +
               (differs ? "true" : "false") + ", \"firstDivergence\": " + (differs ? Json(first) : "null") +
               ", \"callsDiffering\": " + std::to_string(differing) + ", \"callsPerFunction\": {" +
               CountsText(counts, true) + "}}\n";
        return differs;
    }
    out += "A\n" + Side(a, false) + "B\n" + Side(b, false) + "\n";
    out += differs ? "First divergence: " + first + "\n" : "No divergence: the same calls with the same answers.\n";
    out += std::to_string(differing) + " of " + std::to_string(common) +
           " calls in the same place differ.\nCalls per function (A / B):\n" + CountsText(counts, false);
    return differs;
}

}  // namespace trace
