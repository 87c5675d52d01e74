#include "Replay.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "Arguments.h"
#include "BlockWriter.h"
#include "Records.h"
#include "ReplayInputs.h"
#include "Text.h"
#include "TraceCompare.h"
#include "TraceFunctions.h"
#include "TraceText.h"
#include "TraceVerbs.h"
#include "TraceView.h"

// Replayed payloads are encoded as the capture build encodes them, with no
// digest; payloads compare by length.
uint64_t DigestOfPayload(const void*, size_t)
{
    return 0;
}

namespace {

// One discovery the replay started; its callbacks, as the backend made them.
struct ReplayDiscovery {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    std::vector<trace::Callback> got;
    bool final = false;  // its final callback came, or the backend refused to start it
    // The calls the host made inside each of its recorded callbacks, made
    // again inside the replayed callback of the same place, on its thread.
    void (*replayNested)(void* run, uint64_t discovery, size_t callback) = nullptr;
    void* run = nullptr;
    uint64_t seq = 0;
};

// Discoveries outlive the replay: a backend may call back until it is released.
std::deque<ReplayDiscovery> discoveries;

// The call each thread has inside the library, for a crash's report.
thread_local const trace::Call* inside;

// The seq below which each thread's calls have awaited every callback.
thread_local uint64_t awaitedBelow;

// What a replay that ends at once (a crash, a call that never returns)
// needs to say so; the process that started it removes its files.
struct Ending {
    bool json = false;
};
Ending ending;

// Ends the process with `status` after printing `what`, as text or as the
// one JSON document.
[[noreturn]] void EndNow(const std::string& what, bool backend, int status)
{
    const std::string text = ending.json ? "{\"diverged\": " + std::string(backend ? "true" : "false") +
                                               ", \"stopped\": " + Json(what) + ", \"divergences\": []}\n"
                                         : "The replay stopped: " + what + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), UINT(status));
    for (;;)
        Sleep(INFINITE);
}

// Why a replay stopped before its end: `backends` where a call of the
// library's did not return in time, else replay's own limit.
struct Stop {
    std::string what;
    bool backends = false;
};

std::string CallName(const trace::Call& call)
{
    return "call " + std::to_string(call.seq) + " (" + trace::functionNames[call.function] + ")";
}

// A crash inside the library or a backend ends the replay as a divergence
// named by its call; one outside any call is replay's own, and says so.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception)
{
    const std::string code = Hex(exception->ExceptionRecord->ExceptionCode);
    if (inside)
        EndNow(CallName(*inside) + " crashed with exception " + code, true, 1);
    EndNow("replay itself failed with exception " + code + ", outside any call of the library", false, 2);
}

void __cdecl OnReplayDevice(const BT_DEVICE_INFO* device, int status, void* context)
{
    auto* discovery = static_cast<ReplayDiscovery*>(context);
    trace::Callback callback;
    callback.status = status;
    callback.hasDevice = device != nullptr;
    if (device) {
        callback.device.address = device->address;
        // In UTF-8, as the capture build recorded it from the backend's code page.
        char name[trace::nameUtf8Bytes];
        callback.device.name.assign(name, NameUtf8(device->name, name));
        callback.device.classOfDevice = device->classOfDevice;
        callback.device.paired = device->paired;
    }
    AcquireSRWLockExclusive(&discovery->lock);
    const size_t place = discovery->got.size();
    discovery->got.push_back(callback);
    discovery->final = discovery->final || !device;
    ReleaseSRWLockExclusive(&discovery->lock);
    WakeAllConditionVariable(&discovery->changed);
    if (discovery->replayNested)
        discovery->replayNested(discovery->run, discovery->seq, place);
}

// Waits until `discovery` has made `count` callbacks, or its final one, or
// was refused, or `deadline` (GetTickCount64) has come.
void AwaitCallbacks(ReplayDiscovery& discovery, size_t count, ULONGLONG deadline)
{
    AcquireSRWLockExclusive(&discovery.lock);
    while (discovery.got.size() < count && !discovery.final) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline || !SleepConditionVariableSRW(&discovery.changed, &discovery.lock, DWORD(deadline - now), 0))
            break;
    }
    ReleaseSRWLockExclusive(&discovery.lock);
}

template <typename F>
struct Signature;
template <typename... Args>
struct Signature<int(__cdecl*)(Args...)> {
    static constexpr size_t arity = sizeof...(Args);
};

// A call as replay made it: the backend's answer, and what of it replay
// supplied itself.
struct ReplayedCall {
    trace::Call call;
    bool issued = false;
    bool comparable = true;   // false where a stand-in decides its answer
    std::string standInNote;  // the first stand-in it was given, or ""
};

// The call made again: its arguments from the recording, its outputs encoded
// as the capture build encodes them, so that both compare field by field.
template <BtSlot slot, typename... Args, size_t... I>
ReplayedCall IssueWith(int(__cdecl* entry)(Args...), const trace::Call& recorded, ReplayContext& context,
                       ReplayDiscovery* discovery, std::index_sequence<I...>)
{
    CallStorage storage;
    Inputs inputs(recorded, context, storage);
    std::tuple<Args...> args{inputs.Get(I, static_cast<Args*>(nullptr))...};
    if constexpr (slot == SLOT_BT_ListDevicesAsync) {
        const bool withCallback =
            !recorded.fields.empty() && (recorded.fields[0].tag == trace::Tag::Given ||
                                         (recorded.fields[0].tag == trace::Tag::Pointer && recorded.fields[0].value != 0));
        args = std::make_tuple(withCallback ? OnReplayDevice : nullptr, static_cast<void*>(discovery));
    }
    ReplayedCall made;
    trace::Call& replayed = made.call;
    replayed.function = slot;
    replayed.seq = recorded.seq;
    replayed.thread = recorded.thread;
    replayed.result = std::apply(entry, args);
    made.issued = true;

    uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
    std::apply([&](auto... values) { PutArguments(block, Slot<slot>(), replayed.result, values...); }, args);
    const size_t size = block.Finish();
    if (size > trace::blockHeadSize + trace::blockTailSize)
        trace::ReadFields(buffer + trace::blockHeadSize, size - trace::blockHeadSize - trace::blockTailSize,
                          uint16_t(sizeof...(Args)), replayed.fields);
    if constexpr (slot == SLOT_BT_ListDevicesAsync) {
        // A discovery the backend did not start makes no callbacks to wait for.
        if (replayed.result != BT_OK && discovery) {
            AcquireSRWLockExclusive(&discovery->lock);
            discovery->final = true;
            ReleaseSRWLockExclusive(&discovery->lock);
            WakeAllConditionVariable(&discovery->changed);
        }
    }
    // What replay passed of its own compares as recorded: the backend is
    // not answerable for it.
    for (size_t index : storage.standIns)
        if (index < replayed.fields.size() && index < recorded.fields.size())
            replayed.fields[index] = recorded.fields[index];
    made.standInNote = storage.standInNote;
    made.comparable = storage.standIns.count(SIZE_MAX) == 0;
    if constexpr (slot == SLOT_BT_SPP_Connect) {
        if (replayed.result == BT_OK && recorded.result == BT_OK && recorded.fields.size() == 3 &&
            recorded.fields[2].tag == trace::Tag::Int32)
            MapConnection(context, int(recorded.fields[2].value), *std::get<2>(args));
    }
    return made;
}

using Issuer = ReplayedCall (*)(FARPROC, const trace::Call&, ReplayContext&, ReplayDiscovery*);

template <BtSlot slot, typename Pointer>
ReplayedCall Issue(FARPROC entry, const trace::Call& recorded, ReplayContext& context, ReplayDiscovery* discovery)
{
    return IssueWith<slot>(reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(entry)), recorded, context, discovery,
                           std::make_index_sequence<Signature<Pointer>::arity>());
}

const Issuer issuers[SLOT_COUNT] = {
#define VORNEL_FUNCTION(name, parameters, arguments, results) &Issue<SLOT_##name, PFN_##name>,
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
};

// The call each replay thread has inside the library, and since when.
struct InFlight {
    volatile LONG index = -1;  // into the calls in order; -1 for none
    volatile LONGLONG since = 0;
};

// The whole replay: the calls in the order they began, each recorded thread
// on a thread of its own, under one deadline.
class ReplayRun {
public:
    ReplayRun(const trace::Trace& recorded, const ReplayOptions& options, HMODULE library)
        : recorded(recorded), recordedTiming(options.recordedTiming),
          callLimitMs(ULONGLONG(options.callTimeoutSeconds) * 1000)
    {
        context.pinForEveryDevice = options.pin;
        context.pins = options.pins;
        for (int slot = 0; slot < SLOT_COUNT; ++slot)
            entries[slot] = GetProcAddress(library, slotNames[slot]);
        for (const trace::Call& call : recorded.calls)
            order.push_back(&call);
        std::sort(order.begin(), order.end(), [](const trace::Call* a, const trace::Call* b) { return a->seq < b->seq; });
        replayed.resize(order.size());
        returned.resize(order.size());
        recordedCallbacks = trace::DiscoveriesOf(recorded);
        for (const trace::Call* call : order)
            if (call->function == SLOT_BT_ListDevicesAsync)
                started[call->seq] = &discoveries.emplace_back();
        for (auto& [seq, callbacks] : recordedCallbacks)
            std::sort(callbacks.begin(), callbacks.end(),
                      [](const trace::Callback* a, const trace::Callback* b) { return a->seq < b->seq; });
        inCallback = FindNestedCalls();
        FindCancelledDiscoveries();
        for (const auto& [discovery, callbacks] : recordedCallbacks)
            if (started.count(discovery))
                for (const trace::Callback* callback : callbacks)
                    callbackSeqs.emplace_back(callback->seq, discovery);
        std::sort(callbackSeqs.begin(), callbackSeqs.end());
        for (size_t i = 0; i < order.size(); ++i)
            if (!inCallback[i]) {
                threads[order[i]->thread].push_back(i);
                turns.push_back(i);
            }
    }

    size_t Threads() const { return threads.size(); }

    // Nothing when every call returned in time; else why the replay stopped.
    Stop Run(const std::wstring& workDirectory)
    {
        context.workDirectory = workDirectory;
        QueryPerformanceCounter(&start);
        deadline = GetTickCount64() + ReplayDeadlineMs(recorded);
        inFlight = std::vector<InFlight>(threads.size() + 1);  // the last for calls made in callbacks
        std::vector<HANDLE> handles;
        jobs.reserve(threads.size());
        for (auto& [thread, steps] : threads) {
            jobs.push_back(Job{this, &steps, &inFlight[jobs.size()]});
            const HANDLE handle = CreateThread(nullptr, 0, ThreadMain, &jobs.back(), 0, nullptr);
            if (!handle)
                throw std::runtime_error("cannot start a replay thread (error " + Hex(GetLastError()) + ")");
            handles.push_back(handle);
        }
        // One watch over every thread: a call past --timeout or the whole
        // replay past its deadline ends it, naming the call.
        while (!handles.empty()) {
            const DWORD waited = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), TRUE, 100);
            if (waited != WAIT_TIMEOUT)
                break;
            const Stop stop = Stuck();
            if (!stop.what.empty())
                return stop;
        }
        for (HANDLE handle : handles)
            CloseHandle(handle);
        for (const auto& [seq, discovery] : started)
            if (recordedCallbacks.count(seq))
                AwaitCallbacks(*discovery, SIZE_MAX, std::min(deadline, GetTickCount64() + callLimitMs));
        return {};
    }

    // Replay's own fault on one of its threads, or "".
    std::string Fault() const { return fault; }

    // Where replay could not keep an order the contract depends on, or "".
    std::string OrderLost() const { return orderLost; }

    // Each function's first divergence, and how many of its calls diverged.
    struct Divergence {
        size_t count = 0;
        const trace::Call* first = nullptr;
        std::string difference;
    };
    std::map<uint16_t, Divergence> Compare()
    {
        std::map<uint16_t, Divergence> divergences;
        for (size_t i = 0; i < order.size(); ++i) {
            const trace::Call& call = *order[i];
            if (replayed[i].issued && !replayed[i].comparable)
                continue;
            std::string difference = !replayed[i].issued
                                         ? inCallback[i] ? "not replayed: the callback it was made in did not come"
                                                         : "not replayed: the replay stopped before it"
                                         : trace::CompareCalls(call, replayed[i].call, "recorded", "replayed");
            if (difference.empty() && call.function == SLOT_BT_ListDevicesAsync && call.result == BT_OK &&
                Whole(recordedCallbacks[call.seq])) {
                ReplayDiscovery& discovery = *started[call.seq];
                AcquireSRWLockShared(&discovery.lock);
                std::vector<const trace::Callback*> got;
                for (const trace::Callback& callback : discovery.got)
                    got.push_back(&callback);
                difference = trace::CompareDiscoveries(recordedCallbacks[call.seq], got, "recorded", "replayed");
                ReleaseSRWLockShared(&discovery.lock);
                if (!difference.empty())
                    difference = "its discovery: " + difference;
            }
            if (difference.empty())
                continue;
            Divergence& divergence = divergences[call.function];
            if (!divergence.count++) {
                divergence.first = &call;
                divergence.difference = difference;
            }
        }
        return divergences;
    }

    // What replay passed of its own in place of what was recorded, once per
    // kind, and the calls whose answer that decided.
    std::vector<std::string> StandIns() const
    {
        std::vector<std::string> notes;
        bool payloads = false, files = false;
        for (size_t i = 0; i < order.size(); ++i) {
            for (const trace::Field& field : order[i]->fields) {
                payloads = payloads || field.tag == trace::Tag::Payload;
                files = files || ((field.tag == trace::Tag::File || field.tag == trace::Tag::FileCut) &&
                                  uint64_t(field.value) != trace::unknownSize);
            }
            const ReplayedCall& made = replayed[i];
            if (made.standInNote.empty())
                continue;
            const std::string note = CallName(*order[i]) + ": " + made.standInNote +
                                     (made.comparable ? "; left out of the comparison"
                                                      : "; the call's answer is left out of the comparison");
            if (std::none_of(notes.begin(), notes.end(), [&](const std::string& seen) {
                    return seen.substr(seen.find(": ")) == note.substr(note.find(": "));
                }))
                notes.push_back(note);
        }
        if (files)
            notes.insert(notes.begin(), "pushed files are replay's own, made at their recorded size in replay's "
                                        "directory (a trace holds no file's contents)");
        if (payloads)
            notes.insert(notes.begin(), "payload bytes are replay's own (a trace holds none): payloads compare by length");
        return notes;
    }

    // Whether the recording holds a discovery to its end, its final
    // callback: a host killed, or one that ends while the backend's thread
    // is still on its way out of that callback (whose record is written as
    // it returns), stops the recording, not the discovery, which the replay
    // then has nothing to hold to.
    static bool Whole(const std::vector<const trace::Callback*>& callbacks)
    {
        return std::any_of(callbacks.begin(), callbacks.end(),
                           [](const trace::Callback* callback) { return !callback->hasDevice; });
    }

    size_t Calls() const { return order.size(); }
    size_t Discoveries() const { return started.size(); }

private:
    // Which calls the host made inside a discovery's callback: on the
    // callback's thread, after it began and before it returned. Each is
    // noted under its callback, in order, and left out of the threads' own.
    std::vector<bool> FindNestedCalls()
    {
        std::vector<const trace::Callback*> replayable;
        for (const auto& [discovery, callbacks] : recordedCallbacks) {
            if (!started.count(discovery))
                continue;
            nested[discovery].resize(callbacks.size());
            replayable.insert(replayable.end(), callbacks.begin(), callbacks.end());
            ReplayDiscovery& replayed = *started[discovery];
            replayed.replayNested = ReplayNested;
            replayed.run = this;
            replayed.seq = discovery;
        }
        const trace::CallbacksOnThreads onThreads(replayable);
        std::vector<bool> nestedCall(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const trace::Callback* callback = onThreads.Enclosing(*order[i]);
            if (!callback)
                continue;
            // Its place among its discovery's callbacks, which are by seq.
            const std::vector<const trace::Callback*>& callbacks = recordedCallbacks[callback->discovery];
            const size_t place = size_t(std::lower_bound(callbacks.begin(), callbacks.end(), callback->seq,
                                                         [](const trace::Callback* c, uint64_t s) { return c->seq < s; }) -
                                        callbacks.begin());
            nested[callback->discovery][place].push_back(i);
            nestedCall[i] = true;
        }
        return nestedCall;
    }

    // For each cancel that ended a running discovery when recorded, that
    // discovery: the order the contract depends on, which replay must keep.
    void FindCancelledDiscoveries()
    {
        // Each started discovery with callbacks, and the latest cancelled
        // final call among them (0 for none): a cancel ends the latest one
        // begun before it, found at once, however many there are.
        std::map<uint64_t, uint64_t> cancelledFinal;
        for (const auto& [discovery, callbacks] : recordedCallbacks) {
            if (!started.count(discovery))
                continue;
            uint64_t latest = 0;
            for (const trace::Callback* callback : callbacks)
                if (!callback->hasDevice && callback->status == BT_ERROR_CANCELLED)
                    latest = std::max(latest, callback->seq);
            cancelledFinal[discovery] = latest;
        }
        for (size_t i = 0; i < order.size(); ++i) {
            const trace::Call& call = *order[i];
            if (call.function != SLOT_BT_CancelListDevicesAsync || call.result != BT_OK)
                continue;
            const auto after = cancelledFinal.lower_bound(call.seq);
            if (after == cancelledFinal.begin())
                continue;
            const auto found = std::prev(after);
            if (found->second > call.seq)
                cancelled[i] = found->first;
        }
    }

    // Notes a cancel that comes after its discovery has ended in the
    // replay, where it came before when recorded.
    void CheckOrderKept(size_t index)
    {
        const auto target = cancelled.find(index);
        if (target == cancelled.end())
            return;
        ReplayDiscovery& discovery = *started[target->second];
        AcquireSRWLockShared(&discovery.lock);
        const bool ended = discovery.final;
        ReleaseSRWLockShared(&discovery.lock);
        if (!ended)
            return;
        AcquireSRWLockExclusive(&turnLock);
        if (orderLost.empty())
            orderLost = CallName(*order[index]) + " came after its discovery (call " + std::to_string(target->second) +
                        ") had ended, where it came before that end when recorded";
        ReleaseSRWLockExclusive(&turnLock);
    }

    static void ReplayNested(void* self, uint64_t discovery, size_t place)
    {
        auto* run = static_cast<ReplayRun*>(self);
        const auto found = run->nested.find(discovery);
        if (found == run->nested.end() || place >= found->second.size())
            return;
        try {
            for (size_t index : found->second[place])
                if (!run->RunCall(index, run->inFlight.back(), true))
                    break;
        } catch (const std::exception& failure) {
            run->Abandon(std::string("replay failed in itself: ") + failure.what());
        } catch (...) {
            run->Abandon("replay failed in itself");
        }
    }

    struct Job {
        ReplayRun* run;
        const std::vector<size_t>* steps;
        InFlight* inFlight;
    };

    static DWORD WINAPI ThreadMain(void* parameter)
    {
        const Job& job = *static_cast<Job*>(parameter);
        // Replay's own failure is never the backend's: it stops the replay
        // and is said as replay's.
        try {
            for (size_t index : *job.steps)
                if (!job.run->RunCall(index, *job.inFlight, false))
                    break;
        } catch (const std::exception& failure) {
            job.run->Abandon(std::string("replay failed in itself: ") + failure.what());
        } catch (...) {
            job.run->Abandon("replay failed in itself");
        }
        return 0;
    }

    void Abandon(const std::string& why)
    {
        AcquireSRWLockExclusive(&turnLock);
        if (fault.empty())
            fault = why;
        ReleaseSRWLockExclusive(&turnLock);
        WakeAllConditionVariable(&turn);
    }

    // The call that has been inside the library past --timeout: the
    // backend's to answer for. Else, at the deadline, replay's own limit,
    // with the calls still inside named: a backend as slow as the session
    // was in the field is no divergence. Nothing while neither.
    Stop Stuck() const
    {
        const ULONGLONG now = GetTickCount64();
        std::string inside;
        for (const InFlight& flight : inFlight) {
            const LONG index = flight.index;
            if (index < 0)
                continue;
            // The call's start is stored before its index (RunCall), and read
            // after it here; a call that began after `now` was read is not late.
            MemoryBarrier();
            const ULONGLONG since = ULONGLONG(flight.since);
            const ULONGLONG taken = now > since ? now - since : 0;
            const std::string call =
                CallName(*order[size_t(index)]) + " on thread " + std::to_string(order[size_t(index)]->thread);
            if (taken >= callLimitMs)
                return {call + " did not return within " + std::to_string(taken / 1000) + " s (--timeout " +
                            std::to_string(callLimitMs / 1000) + " s)",
                        true};
            inside += (inside.empty() ? "; inside the library then: " : ", ") + call;
        }
        if (now >= deadline)
            return {"the replay did not end within its limit of " + std::to_string(ReplayDeadlineMs(recorded) / 1000) +
                        " s (the session's recorded length and 120 s)" + inside +
                        "; the backend is not judged on this replay",
                    false};
        return {};
    }

    // Whether every call that had returned when this one began, as recorded,
    // has returned in the replay too: but those made in callbacks, which
    // come when the backend calls back, if it does. Under turnLock.
    bool EarlierReturned(size_t index)
    {
        while (firstRunning < index && (returned[firstRunning] || inCallback[firstRunning]))
            ++firstRunning;
        const uint64_t begins = order[index]->start;
        for (size_t i = firstRunning; i < index; ++i)
            if (!returned[i] && !inCallback[i] && order[i]->start + order[i]->duration <= begins)
                return false;
        return true;
    }

    // Makes the call at `index` again: one of a thread's in its turn, one
    // made in a callback at once, where the callback is. False when the
    // replay was abandoned before its turn.
    bool RunCall(size_t index, InFlight& flight, bool fromCallback)
    {
        AcquireSRWLockExclusive(&turnLock);
        while (!fromCallback && fault.empty() && (turns[next] != index || !EarlierReturned(index)))
            SleepConditionVariableSRW(&turn, &turnLock, INFINITE, 0);
        const bool abandoned = !fault.empty();
        ReleaseSRWLockExclusive(&turnLock);
        if (abandoned)
            return false;

        const trace::Call& call = *order[index];
        AwaitEarlierCallbacks(call.seq);
        if (recordedTiming)
            AwaitRecordedTime(call.start - order.front()->start);
        ReplayDiscovery* discovery = call.function == SLOT_BT_ListDevicesAsync ? started[call.seq] : nullptr;
        const FARPROC entry = entries[call.function];
        CheckOrderKept(index);

        // The next call may begin as this one does, as it could when recorded.
        if (!fromCallback) {
            AcquireSRWLockExclusive(&turnLock);
            ++next;
            ReleaseSRWLockExclusive(&turnLock);
            WakeAllConditionVariable(&turn);
        }
        flight.since = LONGLONG(GetTickCount64());
        MemoryBarrier();  // the start before the index that Stuck reads first
        flight.index = LONG(index);
        inside = &call;
        if (entry) {
            replayed[index] = issuers[call.function](entry, call, context, discovery);
        } else {
            replayed[index].issued = true;  // this Vornel.dll lacks it; the difference says so
            replayed[index].call.function = call.function;
            replayed[index].call.result = BT_ERROR_NOT_READY;
        }
        inside = nullptr;
        flight.index = -1;
        AcquireSRWLockExclusive(&turnLock);
        returned[index] = 1;
        ReleaseSRWLockExclusive(&turnLock);
        WakeAllConditionVariable(&turn);
        return true;
    }

    // The callbacks the recording had before this call, which the host may
    // have waited for: each wait within --timeout and the deadline.
    void AwaitEarlierCallbacks(uint64_t seq)
    {
        // Only the callbacks since this thread's last call: those before it
        // were awaited then. A file may hold a million discoveries.
        const uint64_t from = awaitedBelow <= seq ? awaitedBelow : 0;
        const auto bySeq = [](const std::pair<uint64_t, uint64_t>& entry, uint64_t s) { return entry.first < s; };
        std::set<uint64_t> waitedFor;
        for (auto entry = std::lower_bound(callbackSeqs.begin(), callbackSeqs.end(), from, bySeq);
             entry != callbackSeqs.end() && entry->first < seq; ++entry) {
            const uint64_t discovery = entry->second;
            if (discovery >= seq || !waitedFor.insert(discovery).second)
                continue;
            const std::vector<const trace::Callback*>& callbacks = recordedCallbacks.find(discovery)->second;
            const size_t before = size_t(std::lower_bound(callbacks.begin(), callbacks.end(), seq,
                                                          [](const trace::Callback* c, uint64_t s) { return c->seq < s; }) -
                                         callbacks.begin());
            AwaitCallbacks(*started[discovery], before, std::min(deadline, GetTickCount64() + callLimitMs));
        }
        awaitedBelow = seq;
    }

    void AwaitRecordedTime(uint64_t offsetTicks)
    {
        const double dueMs = trace::Microseconds(recorded, offsetTicks) / 1000;
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        const double elapsedMs = double(now.QuadPart - start.QuadPart) * 1000 / double(frequency.QuadPart);
        if (dueMs > elapsedMs)
            Sleep(DWORD(std::min(dueMs - elapsedMs, 60000.0)));
    }

    const trace::Trace& recorded;
    const bool recordedTiming;
    const ULONGLONG callLimitMs;
    ULONGLONG deadline = 0;
    ReplayContext context;
    FARPROC entries[SLOT_COUNT] = {};
    std::vector<const trace::Call*> order;
    std::map<uint32_t, std::vector<size_t>> threads;  // each recorded thread's calls, in order
    std::vector<Job> jobs;
    std::vector<InFlight> inFlight;  // by job
    std::vector<ReplayedCall> replayed;
    trace::Discoveries recordedCallbacks;
    std::map<uint64_t, ReplayDiscovery*> started;
    // Every recorded callback of a discovery the replay starts, as (its
    // seq, its discovery's), by seq.
    std::vector<std::pair<uint64_t, uint64_t>> callbackSeqs;
    // By discovery, the calls made inside each of its callbacks.
    std::map<uint64_t, std::vector<std::vector<size_t>>> nested;
    LARGE_INTEGER start = {};
    SRWLOCK turnLock = SRWLOCK_INIT;
    CONDITION_VARIABLE turn = CONDITION_VARIABLE_INIT;
    std::vector<size_t> turns;   // the calls the threads make, in the order they began
    std::vector<bool> inCallback;  // by call: made inside a callback
    size_t next = 0;             // into `turns`: the call whose turn it is to begin
    std::vector<char> returned;  // by call
    size_t firstRunning = 0;     // every call before it has returned
    std::string fault;           // replay's own, under turnLock
    std::map<size_t, uint64_t> cancelled;  // by cancel: the discovery it ended when recorded
    std::string orderLost;       // under turnLock
};

}  // namespace

std::wstring MakeWorkDirectory()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (!length || length > MAX_PATH)
        return L"";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring directory = std::wstring(temp, length) + L"VornelTrace-replay-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
        if (CreateDirectoryW(directory.c_str(), nullptr))
            return directory;
    }
    return L"";
}

void RemoveWorkDirectory(const std::wstring& directory)
{
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = directory + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveWorkDirectory(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(directory.c_str());
}

namespace {

// Whether the DLL at `path` is a capture build, by its version resource.
bool IsCaptureBuild(const std::wstring& path)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (!size)
        return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        !(fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_SPECIALBUILD))
        return false;
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length))
        return false;
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\StringFileInfo\\%04x%04x\\SpecialBuild", translations[i].language,
                 translations[i].codePage);
        wchar_t* text = nullptr;
        UINT textLength = 0;
        if (VerQueryValueW(block.data(), name, reinterpret_cast<void**>(&text), &textLength) && text &&
            wcsncmp(text, L"Capture", 7) == 0)
            return true;
    }
    return false;
}

}  // namespace

ULONGLONG ReplayDeadlineMs(const trace::Trace& recorded)
{
    uint64_t first = UINT64_MAX, last = 0;
    for (const trace::Call& call : recorded.calls) {
        first = std::min(first, call.start);
        last = std::max(last, call.start);
    }
    const double spanMs = first <= last ? trace::Microseconds(recorded, last - first) / 1000 : 0;
    return ULONGLONG(spanMs < 3600000.0 ? spanMs : 3600000.0) + 120000;  // NaN included
}

std::string ReplayRefusal(const trace::Trace& recorded, const ReplayOptions& options)
{
    const std::wstring& directory = options.directory;
    const std::wstring library = directory + L"\\Vornel.dll";
    if (directory.empty())
        return "replay loads Vornel.dll and the backends only from the directory --dir names; give it";
    const DWORD attributes = GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "no such directory: " + Utf8(directory);
    if (IsCaptureBuild(library))
        return Utf8(library) + " is the capture build, which would trace the replay itself; put the release or "
                               "checked build there";
    std::set<uint32_t> threads;
    for (const trace::Call& call : recorded.calls)
        threads.insert(call.thread);
    if (threads.size() > maxReplayThreads)
        return "the trace's calls come from " + std::to_string(threads.size()) + " threads; replay runs at most " +
               std::to_string(maxReplayThreads);
    return "";
}


int Replay(const trace::Trace& recorded, const ReplayOptions& options, bool json, std::string& out, std::string& why)
{
    const std::wstring& directory = options.directory;
    const std::wstring library = directory + L"\\Vornel.dll";
    why = ReplayRefusal(recorded, options);
    if (!why.empty())
        return -1;
    // Libraries from DIRECTORY and the system's alone: not from this
    // program's directory, nor from the current one.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32);
    AddDllDirectory(directory.c_str());
    SetCurrentDirectoryW(directory.c_str());
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        const DWORD error = GetLastError();
        why = "cannot load " + Utf8(library) + " (error " + Hex(error) + ")" +
              (error == ERROR_BAD_EXE_FORMAT ? ": it is of another edition; run that edition's VornelTrace" : "");
        return -1;
    }

    ending.json = json;
    const std::wstring& work = options.workDirectory;
    SetUnhandledExceptionFilter(OnCrash);
    // Never destroyed: a backend's thread may call into it, through a
    // discovery's callback, until the process ends, which it does as soon
    // as replay has answered (every path of the copy ends in ExitProcess).
    ReplayRun& run = *new ReplayRun(recorded, options, module);
    const Stop stop = run.Run(work);
    if (!stop.what.empty())
        // A call still inside the backend: the process ends here rather than
        // unloading the library under it.
        EndNow(stop.what, stop.backends, stop.backends ? 1 : 2);
    if (!run.Fault().empty()) {
        why = run.Fault();
        return -1;
    }
    if (!run.OrderLost().empty()) {
        // Every answer after it follows from an order the host did not
        // make: none of them is the backend's to answer for.
        why = "the timing was not kept: " + run.OrderLost() + "; the backend is not judged on this replay";
        return -1;
    }
    const auto divergences = run.Compare();
    const std::vector<std::string> standIns = run.StandIns();

    const bool diverged = !divergences.empty();
    if (json) {
        out += "{\"library\": " + Json(library) + ", \"timing\": \"" + (options.recordedTiming ? "recorded" : "fast") +
               "\", \"calls\": " + std::to_string(run.Calls()) +
               ", \"discoveries\": " + std::to_string(run.Discoveries()) +
               ", \"diverged\": " + (diverged ? "true" : "false") + ", \"stopped\": null" +
               ", \"problem\": " + trace::ProblemJson(recorded) + ", \"standIns\": [";
        for (size_t i = 0; i < standIns.size(); ++i)
            out += (i ? ", " : "") + Json(standIns[i]);
        out += "], \"divergences\": [";
        bool first = true;
        for (const auto& [function, divergence] : divergences) {
            out += std::string(first ? "" : ", ") + "{\"function\": \"" + trace::functionNames[function] +
                   "\", \"count\": " + std::to_string(divergence.count) +
                   ", \"firstSeq\": " + std::to_string(divergence.first->seq) +
                   ", \"thread\": " + std::to_string(divergence.first->thread) +
                   ", \"difference\": " + Json(divergence.difference) + "}";
            first = false;
        }
        out += "]}\n";
    } else {
        out += "Replay of " + std::to_string(run.Calls()) + " calls through " + Utf8(library) + ", timing " +
               (options.recordedTiming ? "recorded" : "fast") + "\n";
        for (const std::string& note : standIns)
            out += "Replay's own: " + note + "\n";
        for (const auto& [function, divergence] : divergences)
            out += std::string(trace::functionNames[function]) + ": " + std::to_string(divergence.count) +
                   " call(s) diverged; the first, call " + std::to_string(divergence.first->seq) + " on thread " +
                   std::to_string(divergence.first->thread) + ": " + divergence.difference + "\n";
        // A trace that stops early held only part of the session: what was
        // replayed agreed, and no more is known.
        if (!diverged && recorded.problem.empty())
            out += "No divergence: every result and output as recorded (" + std::to_string(run.Discoveries()) +
                   " discoveries).\n";
        else if (!diverged)
            out += "No divergence in the " + std::to_string(run.Calls()) +
                   " calls the trace holds whole; it stops early, and the rest of the session was not replayed.\n";
    }
    return diverged ? 1 : 0;
}
