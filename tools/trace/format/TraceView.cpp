/*
 * Answers the questions the trace pictures ask: how a call ended, when a call or the session ends,
 * exact tick conversions, the order threads appear, which callback a call ran inside, the kept
 * backend, and each discovery with its callbacks. ThreadsOf and DiscoveryViews walk EventsInOrder,
 * where a call sorts before a callback with the same seq. CallbacksOnThreads sorts each thread's
 * callbacks once, and Enclosing then answers each lookup by binary search.
 */
#include "TraceView.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "TraceFunctions.h"
#include "TraceVerbs.h"
#include "vornel.h"

namespace trace {

Outcome OutcomeOf(const Call& call)
{
    // For BT_Exit any non-negative result is a count of users left, so it counts as Ok.
    if (call.function == SLOT_BT_Exit)
        return call.result >= 0 ? Outcome::Ok : Outcome::Error;
    if (call.result == BT_OK)
        return Outcome::Ok;
    // BT_ERROR_NOT_READY from BT_Init is an Error; from any other function it means NotServed.
    if (call.result == BT_ERROR_NOT_READY && call.function != SLOT_BT_Init)
        return Outcome::NotServed;
    return Outcome::Error;
}

const char* OutcomeName(Outcome outcome)
{
    return outcome == Outcome::Ok ? "ok" : outcome == Outcome::Error ? "error" : "not-served";
}

uint64_t EndOf(const Call& call)
{
    return call.start + call.duration;
}

uint64_t SessionEnd(const Trace& trace)
{
    // An empty trace ends at 0.
    uint64_t end = 0;
    for (const Call& call : trace.calls)
        end = std::max(end, EndOf(call));
    for (const Callback& callback : trace.callbacks)
        end = std::max(end, callback.time + callback.duration);
    return end;
}

std::string ExactMicroseconds(const Trace& trace, uint64_t ticks)
{
    // A zero frequency is treated as 1 so the divisions below never divide by zero.
    const uint64_t frequency = trace.session.frequency ? trace.session.frequency : 1;
    constexpr uint64_t perSecond = 1000000;
    // rem * 10^6 and each digit's rem * 10 stay within 64 bits below this.
    if (frequency > (~uint64_t(0)) / perSecond) {
        char text[40];
        snprintf(text, sizeof text, "%.6f", double(ticks) * 1e6 / double(frequency));
        return text;
    }
    // Whole seconds and the remainder are scaled separately so ticks times 10^6 never overflows.
    // For frequency 3 and 7 ticks: 2 * 10^6 + 333333 = "2333333", with rest 1.
    const uint64_t remainder = ticks % frequency;
    std::string text = std::to_string(ticks / frequency * perSecond + remainder * perSecond / frequency);
    uint64_t rest = remainder * perSecond % frequency;
    if (rest)
        text += '.';
    // Each digit is one long-division step, stopping at six digits or when exact. The frequency-3
    // example gives ".333333"; frequency 4 and 1 tick leaves rest 0, giving "250000" with no
    // point.
    for (int digit = 0; rest && digit < 6; ++digit) {
        rest *= 10;
        text += char('0' + rest / frequency);
        rest %= frequency;
    }
    return text;
}

std::vector<uint32_t> ThreadsOf(const Trace& trace)
{
    // A set beside the list: a file may name a new thread in every record.
    std::vector<uint32_t> threads;
    std::unordered_set<uint32_t> seen;
    for (const TraceEvent& event : EventsInOrder(trace)) {
        const uint32_t thread = event.call ? event.call->thread : event.callback->thread;
        // insert reports true only the first time a thread appears, so each thread is listed once,
        // at its first record.
        if (seen.insert(thread).second)
            threads.push_back(thread);
    }
    return threads;
}

CallbacksOnThreads::CallbacksOnThreads(const std::vector<const Callback*>& callbacks)
{
    for (const Callback* callback : callbacks)
        byThread[callback->thread].push_back(callback);
    for (auto& [thread, list] : byThread)
        std::sort(list.begin(), list.end(), [](const Callback* a, const Callback* b) {
            return a->time != b->time ? a->time < b->time : a->seq < b->seq;
        });
}

const Callback* CallbacksOnThreads::Enclosing(const Call& call) const
{
    const auto found = byThread.find(call.thread);
    if (found == byThread.end())
        return nullptr;
    const std::vector<const Callback*>& list = found->second;
    // This finds the first callback that began after the call; the one before it is the latest
    // that began at or before the call.
    const auto after = std::upper_bound(list.begin(), list.end(), call.start,
                                        [](uint64_t start, const Callback* c) { return start < c->time; });
    if (after == list.begin())
        return nullptr;
    const Callback* callback = *(after - 1);
    // The call must follow the callback in seq and start within its duration. callback->time is at
    // most call.start here, so the subtraction does not wrap.
    return call.seq > callback->seq && call.start - callback->time <= callback->duration ? callback : nullptr;
}

const Probe* KeptBackend(const Trace& trace)
{
    // The walk goes from the back, so the last accepted probe wins.
    for (auto probe = trace.probes.rbegin(); probe != trace.probes.rend(); ++probe)
        if (probe->accepted)
            return &*probe;
    return nullptr;
}

std::vector<DiscoveryView> DiscoveryViews(const Trace& trace)
{
    std::vector<DiscoveryView> views;
    std::map<uint64_t, size_t> bySeq;
    // A successful cancel is charged to the latest successful BT_ListDevicesAsync, and only the
    // first such cancel is kept.
    const Call* running = nullptr;
    for (const TraceEvent& event : EventsInOrder(trace)) {
        if (const Call* call = event.call) {
            // A start that failed gets no view, so its callbacks find no entry in bySeq and are
            // skipped below.
            if (call->function == SLOT_BT_ListDevicesAsync && call->result == BT_OK) {
                bySeq[call->seq] = views.size();
                views.push_back({call, {}, nullptr, nullptr});
                running = call;
            } else if (call->function == SLOT_BT_CancelListDevicesAsync && call->result == BT_OK && running) {
                DiscoveryView& view = views[bySeq[running->seq]];
                if (!view.cancel)
                    view.cancel = call;
            }
            continue;
        }
        const auto found = bySeq.find(event.callback->discovery);
        if (found == bySeq.end())
            continue;
        DiscoveryView& view = views[found->second];
        view.callbacks.push_back(event.callback);
        // The final callback is the one without a device; if several exist, the earliest by time
        // is kept.
        if (!event.callback->hasDevice && (!view.final || event.callback->time < view.final->time))
            view.final = event.callback;
    }
    return views;
}

}  // namespace trace
