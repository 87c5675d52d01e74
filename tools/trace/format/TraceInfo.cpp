/*
 * Builds the report that info gives of a trace already read whole. One Analysis walks the calls in
 * seq order, then the callbacks in seq order, tallying results, durations and counts per function,
 * thread and discovery. Each rule it sees broken becomes a ContractBreak. Calls go first because
 * each callback is judged against the discoveries, cancels and listings the calls left behind.
 * After both walks it checks exits made inside device callbacks, lifecycle calls that overlapped
 * another thread's call, and the totals that only the end of the trace can show. Text and Json
 * then render the same tallies and breaks.
 */
#include "TraceInfo.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "JsonString.h"
#include "TraceFunctions.h"
#include "TraceText.h"
#include "TraceVersion2Text.h"
#include "TraceView.h"
#include "vornel.h"

namespace trace {

namespace {

// What one function's calls came to: a count per result code, and every duration in the trace's
// own units, which Microseconds converts. The durations are sorted once every call is taken, so
// Quantile can index them by rank.
struct FunctionFacts {
    std::map<int32_t, uint64_t> results;
    std::vector<uint64_t> durations;
};

// Records per thread id: TakeCall adds to calls and TakeCallback adds to callbacks.
struct ThreadFacts {
    uint64_t calls = 0;
    uint64_t callbacks = 0;
};

// One discovery, keyed in Analysis by the seq of the BT_ListDevicesAsync that answered BT_OK.
// devices counts its device callbacks, and final is the earliest callback that carried no device.
struct DiscoveryFacts {
    const Call* start = nullptr;
    uint64_t devices = 0;
    const Callback* final = nullptr;
    const Call* cancel = nullptr;  // the cancel that ended it, if one did
    bool unrecorded = false;       // its callbacks went to the host unrecorded
};

// The value at fraction `at` of sorted `values`, nearest rank.
double Quantile(const Trace& trace, const std::vector<uint64_t>& values, double at)
{
    // Empty input gives 0 rather than indexing into nothing.
    if (values.empty())
        return 0;
    // Adding just under 1 and truncating rounds at*n up, and the clamp keeps the rank in 1..n.
    // With 10 values the median takes rank 5, p99 takes rank 10 (9.9 rounds up), and 1.0 takes
    // rank 10, the maximum. A single value gives rank 1 for every fraction, and at 0 the clamp
    // lifts rank 0 to 1.
    size_t rank = size_t(at * double(values.size()) + 0.999999);
    rank = std::min(std::max<size_t>(rank, 1), values.size());
    return Microseconds(trace, values[rank - 1]);
}

std::string Number(double value)
{
    char text[32];
    // Always one decimal, in both the table and the JSON: 12.345 prints as 12.3.
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

class Analysis {
public:
    explicit Analysis(const Trace& trace) : trace(trace)
    {
        std::vector<const Call*> calls;
        for (const Call& call : trace.calls)
            calls.push_back(&call);
        // Records may sit in the trace in any order. Sorting pointers by seq lets the
        // BT_Init/BT_Exit count, the running discovery and each device's latest service listing
        // follow the order the calls were numbered in.
        std::sort(calls.begin(), calls.end(), [](const Call* a, const Call* b) { return a->seq < b->seq; });
        for (const Call* call : calls)
            TakeCall(*call);
        // Sorted here, once, because Quantile reads by rank.
        for (auto& [function, facts] : functions)
            std::sort(facts.durations.begin(), facts.durations.end());
        std::vector<const Callback*> callbacks;
        for (const Callback& callback : trace.callbacks)
            callbacks.push_back(&callback);
        std::sort(callbacks.begin(), callbacks.end(),
                  [](const Callback* a, const Callback* b) { return a->seq < b->seq; });
        // Callbacks are taken only after every call, so each lookup sees every discovery and
        // cancel the calls recorded.
        for (const Callback* callback : callbacks)
            TakeCallback(*callback);
        // Both checks need the walks done first. lastExits is filled by TakeCall, and the overlap
        // check orders calls by start time rather than by seq.
        CheckExitsInDeviceCalls(callbacks);
        CheckLifecycleAlongside(calls);
        // Only a library unloaded says no BT_Exit could still come.
        if (users > 0 && trace.ended)
            Break(lastInit, "unbalanced BT_Init/BT_Exit: " + std::to_string(users) +
                  " user(s) left without their BT_Exit when the trace ends");
        // Reported once, at the first such callback, with the count of all of them as
        // TakeCallbackFlags tallied it.
        if (stdcallCallbacks)
            Break(firstStdcallCallback, std::to_string(stdcallCallbacks) + " discovery callback(s), the first: callback " +
                  std::to_string(firstStdcallCallback) +
                  ": the host's discovery callback removed its arguments from the stack: it is __stdcall "
                  "(WINAPI, CALLBACK or /Gz) cast to BT_DEVICE_CALLBACK, which is __cdecl. Declare it __cdecl; "
                  "the capture build restored the stack, the release build cannot");
        // A discovery whose callbacks were never recorded cannot show its final one, so it is left
        // out. So is every discovery of a trace with no end block, where the final may simply not
        // have come yet.
        for (const auto& [seq, discovery] : discoveries)
            if (!discovery.final && !discovery.unrecorded && trace.ended)
                Break(seq, "discovery " + std::to_string(seq) + " made no final callback before the library was unloaded");
        // Counted in TakeCall: calls other than BT_Init and BT_Exit made while exited is set and
        // no user is left.
        if (afterExit)
            Break(firstAfterExit, std::to_string(afterExit) + " call(s) after the last BT_Exit, the first: call " +
                  std::to_string(firstAfterExit));
        // Counted in TakeCall: calls made before any BT_Init was seen, whether or not that BT_Init
        // succeeded.
        if (beforeInit)
            Break(firstBeforeInit, std::to_string(beforeInit) + " call(s) before the first BT_Init, the first: call " +
                  std::to_string(firstBeforeInit));
    }

    std::string Text() const
    {
        std::string text = SessionText(trace) + ProbeAttemptsText(trace);
        // The trace's state is chosen in order of precedence: a problem from the reader first,
        // then an end block, else neither.
        text += "Trace    " + std::to_string(trace.calls.size()) + " calls, " +
                std::to_string(trace.callbacks.size()) + " callbacks, " +
                (!trace.problem.empty() ? "cut short " + ProblemText(trace)
                 : trace.ended          ? "complete (the library was unloaded)"
                                        : "no end block (the host ended without unloading the library or was killed, "
                                          "or the trace could not grow, as the host's log then says)") +
                "\n" + GapText(trace) + "\nFunction                        calls   median us      p99 us      max us  results\n";
        for (const auto& [function, facts] : functions) {
            char line[160];
            // The name is padded to 30 columns and each time to 11, so the rows line up under the
            // heading. The three times are Quantile at 0.5, 0.99 and 1.0, the last being the
            // maximum.
            snprintf(line, sizeof line, "%-30s %6u %11s %11s %11s  ", functionNames[function],
                     unsigned(facts.durations.size()), Number(Quantile(trace, facts.durations, 0.5)).c_str(),
                     Number(Quantile(trace, facts.durations, 0.99)).c_str(),
                     Number(Quantile(trace, facts.durations, 1.0)).c_str());
            text += line;
            bool first = true;
            for (const auto& [result, count] : facts.results) {
                // Each result is named by AnswerText for its function and followed by how many
                // calls gave it, such as x3 for three.
                text += (first ? "" : ", ") + AnswerText(function, result) + " x" + std::to_string(count);
                first = false;
            }
            text += "\n";
        }
        text += "\nThreads\n";
        for (const auto& [thread, facts] : threads)
            text += "  thread " + std::to_string(thread) + ": " + std::to_string(facts.calls) + " calls, " +
                    std::to_string(facts.callbacks) + " callbacks\n";
        text += "\nDiscoveries\n";
        if (discoveries.empty())
            text += "  none\n";
        for (const auto& [seq, discovery] : discoveries)
            text += "  discovery " + std::to_string(seq) + DiscoveryText(discovery) + "\n";
        text += InProgressText(trace);
        text += "\nContract\n";
        if (breaks.empty())
            text += "  nothing seen that breaks it\n";
        for (const ContractBreak& problem : breaks)
            text += "  " + problem.words + "\n";
        return text;
    }

    // Gives the same facts as Text in one JSON object. complete is true only for a trace with an
    // end block and no problem. results are keyed by the raw result code. finalStatus and
    // durationUs are null for a discovery with no final callback.
    std::string Json() const
    {
        std::string json = "{" + SessionJson(trace) + ", \"calls\": " + std::to_string(trace.calls.size()) +
                           ", \"callbacks\": " + std::to_string(trace.callbacks.size()) +
                           ", \"complete\": " + (trace.ended && trace.problem.empty() ? "true" : "false") +
                           ", \"problem\": " + ProblemJson(trace) + ", \"probeAttempts\": " +
                           ProbeAttemptsJson(trace) + ", \"dropped\": " + GapJson(trace) +
                           ", \"inProgress\": " + InProgressJson(trace) +
                           ", \"functions\": [";
        bool first = true;
        for (const auto& [function, facts] : functions) {
            json += std::string(first ? "" : ", ") + "{\"function\": \"" + functionNames[function] +
                    "\", \"calls\": " + std::to_string(facts.durations.size()) +
                    ", \"medianUs\": " + Number(Quantile(trace, facts.durations, 0.5)) +
                    ", \"p99Us\": " + Number(Quantile(trace, facts.durations, 0.99)) +
                    ", \"maxUs\": " + Number(Quantile(trace, facts.durations, 1.0)) + ", \"results\": {";
            bool firstResult = true;
            for (const auto& [result, count] : facts.results) {
                json += std::string(firstResult ? "" : ", ") + "\"" + std::to_string(result) +
                        "\": " + std::to_string(count);
                firstResult = false;
            }
            json += "}}";
            first = false;
        }
        json += "], \"threads\": [";
        first = true;
        for (const auto& [thread, facts] : threads) {
            json += std::string(first ? "" : ", ") + "{\"thread\": " + std::to_string(thread) +
                    ", \"calls\": " + std::to_string(facts.calls) + ", \"callbacks\": " + std::to_string(facts.callbacks) +
                    "}";
            first = false;
        }
        json += "], \"discoveries\": [";
        first = true;
        for (const auto& [seq, discovery] : discoveries) {
            json += std::string(first ? "" : ", ") + "{\"seq\": " + std::to_string(seq) +
                    ", \"devices\": " + std::to_string(discovery.devices) + ", \"finalStatus\": " +
                    (discovery.final ? std::to_string(discovery.final->status) : "null") + ", \"durationUs\": " +
                    (discovery.final ? Number(Microseconds(trace, discovery.final->time - discovery.start->start))
                                     : "null") +
                    ", \"cancelledBy\": " + (discovery.cancel ? std::to_string(discovery.cancel->seq) : "null") + "}";
            first = false;
        }
        json += "], \"contract\": [";
        first = true;
        for (const ContractBreak& problem : breaks) {
            // Qualified because inside this class the member Json would be found first, hiding the
            // free function that quotes a string for JSON.
            json += (first ? "" : ", ") + ::Json(problem.words);
            first = false;
        }
        return json + "]}";
    }

    const std::vector<ContractBreak>& Breaks() const { return breaks; }

private:
    // Breaks keep the order in which they were found; nothing sorts them by seq.
    void Break(uint64_t seq, const std::string& what) { breaks.push_back({seq, what}); }

    // The last BT_Exit made from inside a discovery's device call, on its
    // thread, while the host's callback ran: the backend cannot wait there
    // for the discovery it is running.
    void CheckExitsInDeviceCalls(const std::vector<const Callback*>& callbacks)
    {
        // Only callbacks that carried a device are kept, so only a device callback can be found
        // around an exit.
        std::vector<const Callback*> deviceCalls;
        for (const Callback* callback : callbacks)
            if (callback->hasDevice)
                deviceCalls.push_back(callback);
        const CallbacksOnThreads onThreads(deviceCalls);
        // Only the exits that brought the user count to exactly 0 are checked.
        for (const Call* exit : lastExits)
            if (const Callback* callback = onThreads.Enclosing(*exit))
                Break(exit->seq, "call " + std::to_string(exit->seq) + ": the last BT_Exit was made from device callback " +
                      std::to_string(callback->seq) + " of discovery " + std::to_string(callback->discovery) +
                      ", where the backend cannot wait for that discovery to end");
    }

    // A BT_Init or BT_Exit that ran while another thread's call was inside
    // the library, as the recorded times show: by the start of each call and
    // the latest end of any other thread's call begun before it.
    void CheckLifecycleAlongside(const std::vector<const Call*>& calls)
    {
        // Ties in start time fall back to seq, so the order is fixed.
        std::vector<const Call*> byStart = calls;
        std::sort(byStart.begin(), byStart.end(), [](const Call* a, const Call* b) {
            return a->start != b->start ? a->start < b->start : a->seq < b->seq;
        });
        // The two latest ends so far, of different threads.
        struct End {
            uint64_t at = 0;
            uint32_t thread = 0;
            const Call* call = nullptr;
        } latest, second;
        std::map<uint64_t, std::pair<const Call*, const Call*>> reported;  // seq -> the lifecycle call, the other
        // emplace keeps the first pairing found for each lifecycle call, so a call that overlapped
        // several others reports only one of them.
        const auto note = [&](const Call* lifecycle, const Call* other) {
            reported.emplace(lifecycle->seq, std::make_pair(lifecycle, other));
        };
        for (size_t i = 0; i < byStart.size(); ++i) {
            const Call* call = byStart[i];
            const bool lifecycle = call->function == SLOT_BT_Init || call->function == SLOT_BT_Exit;
            // Another thread's call still inside as this one begins.
            const End& before = latest.thread != call->thread ? latest : second;
            // An end later than this call's start means the other call was still inside the
            // library. For example, thread 1's call runs from 100 to 150 and is latest when thread
            // 2's BT_Exit starts at 120; since 150 > 120, the exit is paired with it. When this
            // call is an ordinary one and the call still inside is BT_Init or BT_Exit, that
            // lifecycle call is the one reported.
            if (before.call && before.at > call->start) {
                if (lifecycle)
                    note(call, before.call);
                else if (before.call->function == SLOT_BT_Init || before.call->function == SLOT_BT_Exit)
                    note(before.call, call);
            }
            // Two ends are enough. For any thread, the greatest end among other threads is latest
            // when latest belongs to another thread, and second otherwise. A call on latest's
            // thread only moves latest. A new overall latest from another thread pushes the old
            // latest down to second.
            const uint64_t end = call->start + call->duration;
            if (call->thread == latest.thread) {
                if (end > latest.at)
                    latest = End{end, call->thread, call};
            } else if (end > latest.at) {
                second = latest;
                latest = End{end, call->thread, call};
            } else if (end > second.at) {
                second = End{end, call->thread, call};
            }
        }
        // Reported in seq order of the lifecycle calls, since reported is a map keyed by seq.
        for (const auto& [seq, pair] : reported) {
            const Call& lifecycle = *pair.first;
            const Call* other = pair.second;
            Break(seq, "call " + std::to_string(seq) + ": " + functionNames[lifecycle.function] + " ran alongside call " +
                  std::to_string(other->seq) + " (" + functionNames[other->function] + ") of thread " +
                  std::to_string(other->thread) + "; BT_Init and BT_Exit must not run alongside any other call");
        }
    }

    // The duration runs from the start of the BT_ListDevicesAsync to the final callback's time,
    // shown in milliseconds by dividing the microseconds by 1000. Unrecorded discoveries and those
    // with no final stop after the device count.
    std::string DiscoveryText(const DiscoveryFacts& discovery) const
    {
        std::string text = " (thread " + std::to_string(discovery.start->thread) + "): " +
                           std::to_string(discovery.devices) + " device(s), ";
        if (discovery.unrecorded)
            return text + "callbacks unrecorded (every slot of the capture build held a running discovery)";
        if (!discovery.final)
            return text + "no final callback";
        text += "final " + ResultText(discovery.final->status) + " after " +
                Number(Microseconds(trace, discovery.final->time - discovery.start->start) / 1000) + " ms";
        if (discovery.cancel)
            text += ", cancelled by call " + std::to_string(discovery.cancel->seq);
        return text;
    }

    void TakeCall(const Call& call)
    {
        // functions and threads are maps, so the first call of a slot or a thread creates its
        // entry.
        FunctionFacts& facts = functions[call.function];
        ++facts.results[call.result];
        facts.durations.push_back(call.duration);
        ++threads[call.thread].calls;
        // A BT_Init that failed still sets initSeen, but it adds no user and leaves lastInit where
        // it was.
        if (call.function == SLOT_BT_Init) {
            initSeen = true;
            lastInit = call.result == BT_OK ? call.seq : lastInit;
            users += call.result == BT_OK;
        } else if (call.function == SLOT_BT_Exit) {
            // Every BT_Exit takes away a user, whatever it answered. Once the count is below zero,
            // each further exit reports again until enough BT_Init calls bring the count back up.
            if (--users < 0)
                Break(call.seq, "call " + std::to_string(call.seq) + ": BT_Exit without a BT_Init to end (unbalanced)");
            // Only the exit that brings the count to exactly 0 sets exited and is kept for
            // CheckExitsInDeviceCalls.
            if (users == 0) {
                exited = true;
                lastExits.push_back(&call);
            }
        } else if (exited && users <= 0) {
            // The post-increment reads the old count, so only the first such call (count 0) stores
            // its seq. Calls 40, 41 and 45 after the last exit leave afterExit at 3 and
            // firstAfterExit at 40.
            firstAfterExit = afterExit++ ? firstAfterExit : call.seq;
        } else if (!initSeen) {
            // The same first-only pattern applies here; a failed BT_Init already ends this count,
            // because it sets initSeen.
            firstBeforeInit = beforeInit++ ? firstBeforeInit : call.seq;
        }
        // Only a discovery that BT_ListDevicesAsync started with BT_OK is known. running becomes
        // the newest of them, and a later cancel attaches to it.
        if (call.function == SLOT_BT_ListDevicesAsync && call.result == BT_OK) {
            discoveries[call.seq].start = &call;
            discoveries[call.seq].unrecorded = (call.flags & discoveryUnwatched) != 0;
            running = call.seq;
        }
        // A cancel goes to the newest started discovery, and only the first cancel for it is kept.
        // Before any discovery starts, running is 0 and the cancel is ignored.
        if (call.function == SLOT_BT_CancelListDevicesAsync && call.result == BT_OK && running &&
            !discoveries[running].cancel)
            discoveries[running].cancel = &call;
        // Only calls that answered BT_OK feed the service check, so a failed listing never
        // replaces the device's last good one.
        if (call.result == BT_OK)
            TakeServices(call);
    }

    // A queried service is one the device's latest whole listing holds: a
    // host connects on the channel it queried, and one no listed service
    // has reaches another service, or none.
    void TakeServices(const Call& call)
    {
        // The listing is keyed by device address and replaced by each newer listing. The stored
        // pointers point into the Trace that this Analysis refers to.
        if (call.function == SLOT_BT_ListServices && call.fields.size() == 4 && call.fields[0].tag == Tag::Address &&
            call.fields[1].tag == Tag::Services)
            listedServices[uint64_t(call.fields[0].value)] = {&call, &call.fields[1].entries};
        // Only a BT_QueryService made of three fields, with an address first and a single service
        // third, is checked. Any other is skipped without a word.
        if (call.function != SLOT_BT_QueryService || call.fields.size() != 3 || call.fields[0].tag != Tag::Address ||
            call.fields[2].tag != Tag::Service || call.fields[2].entries.size() != 1)
            return;
        const auto listing = listedServices.find(uint64_t(call.fields[0].value));
        // With no earlier listing for that device there is nothing to compare, so nothing is
        // reported.
        if (listing == listedServices.end())
            return;
        const Entry& queried = call.fields[2].entries[0];
        const std::vector<Entry>& listed = *listing->second.second;
        // A match needs uuid, channel and name all equal. The same uuid on another channel still
        // counts as not listed.
        const auto same = [&](const Entry& entry) {
            return entry.uuid == queried.uuid && entry.channel == queried.channel && entry.name == queried.name;
        };
        if (std::any_of(listed.begin(), listed.end(), same))
            return;
        Break(call.seq, "call " + std::to_string(call.seq) + ": BT_QueryService of device " +
                            AddressText(uint64_t(call.fields[0].value)) + " answered " +
                            EntryText(queried, Tag::Service) + ", which its listing (call " +
                            std::to_string(listing->second.first->seq) +
                            ") does not hold: a host connecting on that channel reaches another service");
    }

    // What the capture build marked on a callback; false when it was not
    // passed on, and so tells nothing of its discovery.
    bool TakeCallbackFlags(const Callback& callback)
    {
        // As in TakeCall, the post-increment stores only the first flagged callback's seq.
        if (callback.flags & callbackCalleeCleaned)
            firstStdcallCallback = stdcallCallbacks++ ? firstStdcallCallback : callback.seq;
        if (callback.flags & callbackDropped)
            Break(callback.seq, "callback " + std::to_string(callback.seq) + " came for a discovery whose slot a later one had "
                  "taken: the backend called back long after that discovery's final call; it was not passed on");
        return !(callback.flags & callbackDropped);
    }

    void TakeCallback(const Callback& callback)
    {
        ++threads[callback.thread].callbacks;
        // Threads count every callback, dropped ones included, before the flags decide whether its
        // discovery hears of it.
        if (!TakeCallbackFlags(callback))
            return;
        // callback.discovery is looked up as the seq of the call that started the discovery.
        const auto found = discoveries.find(callback.discovery);
        if (found == discoveries.end()) {
            Break(callback.seq, "callback " + std::to_string(callback.seq) + " for discovery " + std::to_string(callback.discovery) +
                  ", which no BT_ListDevicesAsync that answered BT_OK started");
            return;
        }
        DiscoveryFacts& discovery = found->second;
        const std::string which = "callback " + std::to_string(callback.seq) + " of discovery " +
                                  std::to_string(callback.discovery);
        // A callback later than the cancel's return time, its start plus its duration, breaks the
        // rule. One that comes while the cancel is still running is allowed.
        if (discovery.cancel && callback.time > discovery.cancel->start + discovery.cancel->duration)
            Break(callback.seq, which + " came after BT_CancelListDevicesAsync (call " + std::to_string(discovery.cancel->seq) +
                  ") returned");
        // Reported for each callback that follows a final one in seq order, whether it carries a
        // device or not.
        if (discovery.final)
            Break(callback.seq, which + " came after its final callback");
        // A device callback is counted and goes no further, so it is never taken as a final.
        if (callback.hasDevice) {
            ++discovery.devices;
            return;
        }
        // Any callback without a device counts as a final. If two come, the earlier in time is
        // kept, and the later one in seq order was already reported above.
        if (!discovery.final || callback.time < discovery.final->time)
            discovery.final = &callback;
        if (callback.status != BT_OK && callback.status != BT_ERROR_CANCELLED)
            Break(callback.seq, which + ": final status " + ResultText(callback.status) + ", where only BT_OK or " +
                  "BT_ERROR_CANCELLED may end a discovery");
    }

    const Trace& trace;
    // Keyed by slot number, so both reports list functions in table order.
    std::map<uint16_t, FunctionFacts> functions;
    std::map<uint32_t, ThreadFacts> threads;
    std::map<uint64_t, DiscoveryFacts> discoveries;
    // Each device's latest whole BT_ListServices: the call, and what it listed.
    std::map<uint64_t, std::pair<const Call*, const std::vector<Entry>*>> listedServices;
    std::vector<ContractBreak> breaks;
    std::vector<const Call*> lastExits;  // each BT_Exit that left no user
    // Signed, so an extra BT_Exit shows up as a negative count.
    int64_t users = 0;
    // Set by the first exit that leaves no user and never cleared. A BT_Init after it stops the
    // after-exit count only while users stays above 0.
    bool exited = false;
    // The seq of the newest discovery started, 0 before any has started.
    uint64_t running = 0;
    uint64_t afterExit = 0;
    uint64_t firstAfterExit = 0;
    bool initSeen = false;
    uint64_t lastInit = 0;  // the last BT_Init that answered BT_OK
    uint64_t beforeInit = 0;
    uint64_t firstBeforeInit = 0;
    // Callbacks whose flags show that the callee cleaned the stack, and the seq of the first of
    // them.
    uint64_t stdcallCallbacks = 0;
    uint64_t firstStdcallCallback = 0;
};

}  // namespace

InfoReport Info(const Trace& trace)
{
    // Analysis does all its work in its constructor; Text and Json only read what it gathered.
    const Analysis analysis(trace);
    // contractBroken is true exactly when at least one break was found.
    return {analysis.Text(), analysis.Json(), !analysis.Breaks().empty(), analysis.Breaks()};
}

}  // namespace trace
