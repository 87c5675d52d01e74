#include "Replay.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "Arguments.h"
#include "BlockWriter.h"
#include "ReplayInputs.h"
#include "Text.h"
#include "TraceCompare.h"
#include "TraceFunctions.h"
#include "TraceText.h"
#include "TraceVerbs.h"

// Replayed payloads are encoded as the capture build encodes them, with no
// digest; payloads compare by length.
uint64_t DigestOfPayload(const void*, size_t)
{
    return 0;
}

namespace {

// How long a replay waits for a discovery's callbacks that the recording had
// before a call, and for the whole replay beyond its recorded length.
constexpr DWORD callbackWaitMs = 10000;
constexpr DWORD replayLimitMs = 120000;

// One discovery the replay started; its callbacks, as the backend made them.
struct ReplayDiscovery {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    std::vector<trace::Callback> got;
    bool final = false;
};

// Discoveries outlive the replay: a backend may call back until it is released.
std::deque<ReplayDiscovery> discoveries;

// The call each thread has inside the library, for a crash's report.
thread_local const trace::Call* inside;
std::string* crashReport;

// A crash inside the library or a backend ends the replay as a divergence
// named by its call, rather than as this program's crash.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception)
{
    std::string& out = *crashReport;
    out += "The replay stopped: ";
    out += inside ? "call " + std::to_string(inside->seq) + " (" + trace::functionNames[inside->function] + ")"
                  : std::string("the library or a backend, outside any call,");
    out += " crashed with exception " + Hex(exception->ExceptionRecord->ExceptionCode) + "\n";
    fwrite(out.data(), 1, out.size(), stdout);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

void __cdecl OnReplayDevice(const BT_DEVICE_INFO* device, int status, void* context)
{
    auto* discovery = static_cast<ReplayDiscovery*>(context);
    trace::Callback callback;
    callback.status = status;
    callback.hasDevice = device != nullptr;
    if (device) {
        callback.device.address = device->address;
        callback.device.name.assign(device->name, strnlen(device->name, BT_NAME_SIZE));
        callback.device.classOfDevice = device->classOfDevice;
        callback.device.paired = device->paired;
    }
    AcquireSRWLockExclusive(&discovery->lock);
    discovery->got.push_back(callback);
    discovery->final = discovery->final || !device;
    ReleaseSRWLockExclusive(&discovery->lock);
    WakeAllConditionVariable(&discovery->changed);
}

// Waits until `discovery` has made `count` callbacks, or its final one.
void AwaitCallbacks(ReplayDiscovery& discovery, size_t count)
{
    const ULONGLONG deadline = GetTickCount64() + callbackWaitMs;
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

// The call made again: its arguments from the recording, its outputs encoded
// as the capture build encodes them, so that both compare field by field.
template <BtSlot slot, typename... Args, size_t... I>
trace::Call IssueWith(int(__cdecl* entry)(Args...), const trace::Call& recorded, ReplayContext& context,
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
    trace::Call replayed;
    replayed.function = slot;
    replayed.seq = recorded.seq;
    replayed.result = std::apply(entry, args);

    uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Call);
    std::apply([&](auto... values) { PutArguments(block, Slot<slot>(), replayed.result, values...); }, args);
    const size_t size = block.Finish();
    if (size > trace::blockHeadSize + trace::blockTailSize)
        trace::ReadFields(buffer + trace::blockHeadSize, size - trace::blockHeadSize - trace::blockTailSize,
                          uint16_t(sizeof...(Args)), replayed.fields);
    if constexpr (slot == SLOT_BT_SPP_Connect) {
        if (replayed.result == BT_OK && recorded.result == BT_OK && recorded.fields.size() == 3 &&
            recorded.fields[2].tag == trace::Tag::Int32)
            MapConnection(context, int(recorded.fields[2].value), *std::get<2>(args));
    }
    return replayed;
}

using Issuer = trace::Call (*)(FARPROC, const trace::Call&, ReplayContext&, ReplayDiscovery*);

template <BtSlot slot, typename Pointer>
trace::Call Issue(FARPROC entry, const trace::Call& recorded, ReplayContext& context, ReplayDiscovery* discovery)
{
    return IssueWith<slot>(reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(entry)), recorded, context, discovery,
                           std::make_index_sequence<Signature<Pointer>::arity>());
}

const Issuer issuers[SLOT_COUNT] = {
#define VORNEL_FUNCTION(name, parameters, arguments, results) &Issue<SLOT_##name, PFN_##name>,
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
};

// The whole replay: the calls in the order they began, each recorded thread
// on a thread of its own.
class Session {
public:
    Session(const trace::Trace& recorded, const ReplayOptions& options, HMODULE library)
        : recorded(recorded), recordedTiming(options.recordedTiming)
    {
        context.pin = options.pin;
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
    }

    // False when a call did not return within the limit.
    bool Run(const std::wstring& workDirectory)
    {
        context.workDirectory = workDirectory;
        std::map<uint32_t, std::vector<size_t>> threads;
        for (size_t i = 0; i < order.size(); ++i)
            threads[order[i]->thread].push_back(i);
        QueryPerformanceCounter(&start);
        std::vector<HANDLE> handles;
        std::deque<std::pair<Session*, std::vector<size_t>*>> jobs;
        for (auto& [thread, steps] : threads) {
            jobs.emplace_back(this, &steps);
            const HANDLE handle = CreateThread(nullptr, 0, ThreadMain, &jobs.back(), 0, nullptr);
            if (handle)
                handles.push_back(handle);
        }
        const DWORD span = recordedTiming && !order.empty()
                               ? DWORD(std::min(trace::Microseconds(recorded, order.back()->start - order.front()->start) /
                                                    1000,
                                                3600000.0))
                               : 0;
        bool finished = true;
        for (HANDLE handle : handles)
            finished = WaitForSingleObject(handle, replayLimitMs + span) == WAIT_OBJECT_0 && finished;
        for (const auto& [seq, discovery] : started)
            if (recordedCallbacks.count(seq))
                AwaitCallbacks(*discovery, SIZE_MAX);
        return finished;
    }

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
            std::string difference = replayed[i].fields.empty() && !call.fields.empty() && !issued(i)
                                         ? "not replayed: the replay stopped before it"
                                         : trace::CompareCalls(call, replayed[i], "recorded", "replayed");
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

    // Whether the recording holds a discovery to its end: a host killed, or
    // ended without unloading the library, stops the recording, not the
    // discovery, which the replay then has nothing to hold to.
    bool Whole(const std::vector<const trace::Callback*>& callbacks) const
    {
        return recorded.ended || std::any_of(callbacks.begin(), callbacks.end(),
                                             [](const trace::Callback* callback) { return !callback->hasDevice; });
    }

    size_t Calls() const { return order.size(); }
    size_t Discoveries() const { return started.size(); }
    const trace::Call* Stuck() const { return next < order.size() ? order[next] : nullptr; }

private:
    static DWORD WINAPI ThreadMain(void* parameter)
    {
        auto* job = static_cast<std::pair<Session*, std::vector<size_t>*>*>(parameter);
        for (size_t index : *job->second)
            job->first->Step(index);
        return 0;
    }

    bool issued(size_t index) const { return index < next; }

    // Whether every call that had returned when this one began, as recorded,
    // has returned in the replay too. Under turnLock.
    bool EarlierReturned(size_t index)
    {
        while (firstRunning < index && returned[firstRunning])
            ++firstRunning;
        const uint64_t begins = order[index]->start;
        for (size_t i = firstRunning; i < index; ++i)
            if (!returned[i] && order[i]->start + order[i]->duration <= begins)
                return false;
        return true;
    }

    void Step(size_t index)
    {
        AcquireSRWLockExclusive(&turnLock);
        while (next != index || !EarlierReturned(index))
            SleepConditionVariableSRW(&turn, &turnLock, INFINITE, 0);
        ReleaseSRWLockExclusive(&turnLock);

        const trace::Call& call = *order[index];
        AwaitEarlierCallbacks(call.seq);
        if (recordedTiming)
            AwaitRecordedTime(call.start - order.front()->start);
        ReplayDiscovery* discovery = call.function == SLOT_BT_ListDevicesAsync ? started[call.seq] : nullptr;
        const FARPROC entry = entries[call.function];

        // The next call may begin as this one does, as it could when recorded.
        AcquireSRWLockExclusive(&turnLock);
        ++next;
        ReleaseSRWLockExclusive(&turnLock);
        WakeAllConditionVariable(&turn);
        inside = &call;
        if (entry)
            replayed[index] = issuers[call.function](entry, call, context, discovery);
        else
            replayed[index].result = BT_ERROR_NOT_READY;  // this Vornel.dll lacks it; the difference says so
        inside = nullptr;
        replayed[index].function = call.function;
        AcquireSRWLockExclusive(&turnLock);
        returned[index] = 1;
        ReleaseSRWLockExclusive(&turnLock);
        WakeAllConditionVariable(&turn);
    }

    // The callbacks the recording had before this call, which the host may
    // have waited for.
    void AwaitEarlierCallbacks(uint64_t seq)
    {
        for (const auto& [discovery, callbacks] : recordedCallbacks) {
            if (discovery >= seq || !started.count(discovery))
                continue;
            const size_t before = size_t(std::lower_bound(callbacks.begin(), callbacks.end(), seq,
                                                          [](const trace::Callback* c, uint64_t s) { return c->seq < s; }) -
                                         callbacks.begin());
            if (before)
                AwaitCallbacks(*started[discovery], before);
        }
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
    ReplayContext context;
    FARPROC entries[SLOT_COUNT] = {};
    std::vector<const trace::Call*> order;
    std::vector<trace::Call> replayed;
    trace::Discoveries recordedCallbacks;
    std::map<uint64_t, ReplayDiscovery*> started;
    LARGE_INTEGER start = {};
    SRWLOCK turnLock = SRWLOCK_INIT;
    CONDITION_VARIABLE turn = CONDITION_VARIABLE_INIT;
    size_t next = 0;          // the call whose turn it is to begin
    std::vector<char> returned;  // by call
    size_t firstRunning = 0;  // every call before it has returned
};

std::wstring MakeWorkDirectory()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring directory = (length && length <= MAX_PATH ? std::wstring(temp, length) : L".\\") + L"VornelTrace-" +
                             std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(directory.c_str(), nullptr);
    return directory;
}

void RemoveWorkDirectory(const std::wstring& directory)
{
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do
            DeleteFileW((directory + L"\\" + entry.cFileName).c_str());
        while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(directory.c_str());
}

}  // namespace

int Replay(const trace::Trace& recorded, const ReplayOptions& options, bool json, std::string& out, std::string& why)
{
    std::wstring directory = options.directory;
    if (directory.empty()) {
        wchar_t current[MAX_PATH + 1];
        const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
        directory = length && length <= MAX_PATH ? std::wstring(current, length) : L".";
    }
    const std::wstring library = directory + L"\\Vornel.dll";
    // The backends are loaded by bare name: from DIRECTORY, as the current
    // directory and the DLL directory (after only this program's own).
    if (!SetCurrentDirectoryW(directory.c_str())) {
        why = "no such directory: " + Utf8(directory);
        return -1;
    }
    SetDllDirectoryW(directory.c_str());
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        const DWORD error = GetLastError();
        why = "cannot load " + Utf8(library) + " (error " + Hex(error) + ")" +
              (error == ERROR_BAD_EXE_FORMAT ? ": it is of another edition; run that edition's VornelTrace" : "");
        return -1;
    }

    crashReport = &out;
    SetUnhandledExceptionFilter(OnCrash);
    Session session(recorded, options, module);
    const std::wstring work = MakeWorkDirectory();
    const bool finished = session.Run(work);
    const auto divergences = session.Compare();
    RemoveWorkDirectory(work);

    const bool diverged = !divergences.empty() || !finished;
    std::string stuck;
    if (!finished && session.Stuck())
        stuck = "call " + std::to_string(session.Stuck()->seq) + " (" + trace::functionNames[session.Stuck()->function] +
                ") did not return within " + std::to_string(replayLimitMs / 1000) + " s";
    if (json) {
        out += "{\"library\": " + Json(library) + ", \"timing\": \"" + (options.recordedTiming ? "recorded" : "fast") +
               "\", \"calls\": " + std::to_string(session.Calls()) +
               ", \"discoveries\": " + std::to_string(session.Discoveries()) +
               ", \"diverged\": " + (diverged ? "true" : "false") +
               ", \"stopped\": " + (stuck.empty() ? "null" : Json(stuck)) + ", \"divergences\": [";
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
        out += "Replay of " + std::to_string(session.Calls()) + " calls through " + Utf8(library) + ", timing " +
               (options.recordedTiming ? "recorded" : "fast") + "\n";
        if (!stuck.empty())
            out += "The replay stopped: " + stuck + "\n";
        for (const auto& [function, divergence] : divergences)
            out += std::string(trace::functionNames[function]) + ": " + std::to_string(divergence.count) +
                   " call(s) diverged; the first, call " + std::to_string(divergence.first->seq) + " on thread " +
                   std::to_string(divergence.first->thread) + ": " + divergence.difference + "\n";
        if (!diverged)
            out += "No divergence: every result and output as recorded (" + std::to_string(session.Discoveries()) +
                   " discoveries).\n";
    }
    if (!finished) {
        // A call still inside the backend: the process ends here rather than
        // unloading the library under it.
        fwrite(out.data(), 1, out.size(), stdout);
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    return diverged ? 1 : 0;
}
