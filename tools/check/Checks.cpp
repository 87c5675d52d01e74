#include "Checks.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "CallerCleanup.h"

namespace {

Verdict Pass(const std::string& detail) { return {Status::Pass, detail}; }
Verdict Fail(const std::string& detail) { return {Status::Fail, detail}; }
Verdict Skip(const std::string& detail) { return {Status::Skip, detail}; }

// A result as the header names it: "BT_ERROR_MORE_DATA (8)".
std::string Result(int code) { return std::string(BT_ResultName(code)) + " (" + std::to_string(code) + ")"; }

// A check that needs these exports is skipped where one is missing; the
// `exports` check has already failed for it.
#define NEEDS(...)                                                         \
    do {                                                                   \
        for (const auto& [present, name] : std::initializer_list<std::pair<bool, const char*>>{__VA_ARGS__}) \
            if (!present)                                                  \
                return Skip(std::string("the backend lacks ") + name);    \
    } while (0)
#define FN(name) std::pair<bool, const char*>{bool(backend.name), #name}

// Starts the backend; a refusal skips the check (the `init` check reports it).
#define START()                                                                         \
    do {                                                                                \
        NEEDS(FN(BT_Init));                                                             \
        if (const int started = backend.BT_Init(); started != BT_OK)                    \
            return Skip("the backend refuses BT_Init (" + Result(started) + ")");       \
    } while (0)

template <size_t N>
bool Terminated(const char (&text)[N])
{
    return memchr(text, '\0', N) != nullptr;
}

template <typename T>
T Canary()
{
    T value;
    memset(&value, 0xA5, sizeof value);
    return value;
}

template <typename T>
bool Same(const T& a, const T& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

int ThreadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return threads;
}

constexpr int manyDevices = 64;

CheckSettings settings;

// Tells the runner what a listing found, so that later checks need not
// discover again: each device, then the listing's end, even where it found none.
void TellListed(const BT_DEVICE_INFO* devices, int count)
{
    for (int i = 0; i < count; ++i)
        Report("device " + std::to_string(devices[i].address));
    Report("listed");
}

// Every device the backend reports, by a blocking discovery with room to
// spare.
std::vector<BT_DEVICE_INFO> Devices(Backend& backend, int& result)
{
    std::vector<BT_DEVICE_INFO> devices(manyDevices);
    int count = 0;
    result = backend.BT_ListDevices(devices.data(), manyDevices, &count);
    devices.resize(result == BT_OK ? std::clamp(count, 0, manyDevices) : 0);
    if (result == BT_OK)
        TellListed(devices.data(), int(devices.size()));
    return devices;
}

// The addresses of every device the backend reports: those an earlier
// check's listing found, else by a listing of this check's own.
std::vector<BT_ADDR> DeviceAddresses(Backend& backend)
{
    if (settings.devicesKnown)
        return settings.devices;
    int result;
    std::vector<BT_ADDR> addresses;
    for (const BT_DEVICE_INFO& device : Devices(backend, result))
        addresses.push_back(device.address);
    return addresses;
}

// What one asynchronous discovery delivered, as it arrives.
struct Discovery {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<Discovery*>(context);
        bool restart = false;
        {
            std::lock_guard<std::mutex> hold(self.lock);
            if (self.finals > 0)
                ++self.callsAfterFinal;
            else if (device)
                self.addresses.push_back(device->address);
            if (!device) {
                ++self.finals;
                self.finalStatus = status;
                restart = self.next && self.finals == 1;
            }
        }
        if (restart) {
            // From its final call, a new discovery may start.
            const int result = self.restartFrom->BT_ListDevicesAsync(Callback, self.next);
            std::lock_guard<std::mutex> hold(self.lock);
            self.restartResult = result;
        }
        self.changed.notify_all();
    }

    // Waits up to `ms` for the final call; true when it came.
    bool Finished(DWORD ms)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return finals > 0; });
    }
    int Finals()
    {
        std::lock_guard<std::mutex> hold(lock);
        return finals;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<BT_ADDR> addresses;
    int finals = 0;
    int finalStatus = -1;
    int callsAfterFinal = 0;
    // Set both to start a new discovery, reporting to `next`, from the final call.
    Backend* restartFrom = nullptr;
    Discovery* next = nullptr;
    int restartResult = -1;
};

constexpr DWORD quietAfterFinalMs = 300;

// The discovery wait that ran out, and the option that raises it.
std::string DiscoveryLimit()
{
    return std::to_string(settings.discoveryLimitMs / 1000) + " s (--discovery-timeout)";
}

std::string NoFinalCall()
{
    return "no final call within " + DiscoveryLimit();
}

// ---- The checks ----

// The names a loaded module exports, from its export directory.
std::vector<std::string> ExportNames(HMODULE module)
{
    const auto base = reinterpret_cast<const BYTE*>(module);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (!directory.Size)
        return names;
    const auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    return names;
}

// `name` as an x86 __stdcall export is decorated: "BT_Pair@12", or "_BT_Pair@12".
bool Decorates(const std::string& exported, const std::string& name)
{
    const std::string bare = exported.rfind('_', 0) == 0 && exported.compare(1, name.size(), name) == 0
                                 ? exported.substr(1)
                                 : exported;
    return bare.size() > name.size() + 1 && bare.compare(0, name.size(), name) == 0 && bare[name.size()] == '@';
}

Verdict Exports(Backend& backend)
{
    const std::vector<std::string> missing = backend.Missing();
    if (missing.empty())
        return Pass("all eighteen exported");
    std::string names;
    std::string decorated;
    const std::vector<std::string> exported = ExportNames(backend.module);
    for (const std::string& name : missing) {
        names += (names.empty() ? "" : ", ") + name;
        for (const std::string& candidate : exported)
            if (Decorates(candidate, name))
                decorated += (decorated.empty() ? "" : ", ") + candidate;
    }
    if (!decorated.empty())
        return Fail("expected all eighteen exports under their plain names; " + std::string(decoratedDetail) + " (" +
                    decorated + "): its functions are __stdcall, where vornel.h declares them __cdecl. Build "
                    "against vornel.h with VORNEL_BACKEND defined, without /Gz, and export the plain names");
    return Fail("expected all eighteen exports; lacks " + names);
}

Verdict Init(Backend& backend)
{
    NEEDS(FN(BT_Init));
    const int threadsBefore = ThreadsOfThisProcess();
    const int result = backend.BT_Init();
    if (result == BT_OK)
        return Pass("accepts (BT_Init answered 0)");
    Sleep(quietAfterFinalMs);  // a thread on its way out may take a moment
    const int left = ThreadsOfThisProcess() - threadsBefore;
    if (left > 0)
        return Fail("refused (" + Result(result) + ") but left " + std::to_string(left) + " thread(s) running");
    return Pass(std::string(refusalDetail) + " (BT_Init answered " + Result(result) + "), nothing left running");
}

// vornel.h declares every function __cdecl: the caller removes the
// arguments. A backend built with __stdcall (/Gz, or WINAPI in its own
// declarations) removes them itself, and every call through Vornel.dll then
// leaves the host's stack off by their size.
Verdict CallingConvention(Backend& backend)
{
#if defined(__i386__)
    NEEDS(FN(BT_QueryDevice));
    START();
    // A device no backend knows: a query that changes nothing. The address
    // takes two words, low first.
    const BT_ADDR nobody = 0;
    BT_DEVICE_INFO info;
    const uint32_t words[] = {uint32_t(nobody), uint32_t(nobody >> 32), uint32_t(reinterpret_cast<uintptr_t>(&info))};
    int result = 0;
    const int removed = CallCountingCleanup(reinterpret_cast<const void*>(backend.BT_QueryDevice.function), words, 3, &result);
    if (removed)
        return Fail("BT_QueryDevice removed " + std::to_string(removed) + " bytes of its arguments from the stack: "
                    "the backend's functions are __stdcall, where vornel.h declares them __cdecl and the caller "
                    "removes the arguments. Build against vornel.h with VORNEL_BACKEND defined, or declare "
                    "each function __cdecl, and without /Gz; checks that pass arguments are skipped");
    return Pass("__cdecl: the caller removes the arguments");
#else
    (void)backend;
    return Pass("this edition has one calling convention");
#endif
}

Verdict Radio(Backend& backend)
{
    NEEDS(FN(BT_QueryRadio));
    START();
    BT_RADIO_INFO radio = Canary<BT_RADIO_INFO>();
    const int result = backend.BT_QueryRadio(&radio);
    if (result != BT_OK)
        return Fail("expected BT_OK from BT_QueryRadio, got " + Result(result));
    if (!Terminated(radio.name))
        return Fail("the radio's name is not terminated within " + std::to_string(BT_NAME_SIZE) + " bytes");
    if (Same(radio, Canary<BT_RADIO_INFO>()) || radio.address >> 48)
        return Fail("the radio record was not filled with a valid address");
    // Hosts ask again and again: the next call must answer alike.
    BT_RADIO_INFO again = Canary<BT_RADIO_INFO>();
    const int second = backend.BT_QueryRadio(&again);
    if (second != BT_OK || !Same(radio, again))
        return Fail("a second BT_QueryRadio answered " + Result(second) + (second == BT_OK ? " with a different record" : "") +
                    "; every call must answer as the first did");
    return Pass(std::string("radio \"") + radio.name + "\", the same on a second call");
}

Verdict DeviceRecords(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_QueryDevice));
    START();
    std::vector<BT_DEVICE_INFO> devices(manyDevices, Canary<BT_DEVICE_INFO>());
    int count = -1;
    const int result = backend.BT_ListDevices(devices.data(), manyDevices, &count);
    if (result != BT_OK)
        return Fail("expected BT_OK from BT_ListDevices with room for " + std::to_string(manyDevices) + ", got " +
                    Result(result));
    if (count < 0 || count > manyDevices)
        return Fail("count " + std::to_string(count) + " is out of range");
    TellListed(devices.data(), count);
    for (int i = 0; i < count; ++i) {
        if (!Terminated(devices[i].name) || devices[i].address >> 48)
            return Fail("device " + std::to_string(i) + ": name not terminated or address invalid");
        BT_DEVICE_INFO queried = Canary<BT_DEVICE_INFO>();
        const int query = backend.BT_QueryDevice(devices[i].address, &queried);
        if (query != BT_OK || queried.address != devices[i].address || !Terminated(queried.name))
            return Fail("BT_QueryDevice of listed device " + std::to_string(i) + " answered " + Result(query) +
                        " or a different record");
        // Hosts ask again: the next call must answer alike.
        BT_DEVICE_INFO again = Canary<BT_DEVICE_INFO>();
        const int second = backend.BT_QueryDevice(devices[i].address, &again);
        if (second != BT_OK || !Same(queried, again))
            return Fail("a second BT_QueryDevice of listed device " + std::to_string(i) + " answered " +
                        Result(second) + (second == BT_OK ? " with a different record" : "") +
                        "; every call must answer as the first did");
    }
    if (count < manyDevices && !Same(devices[count], Canary<BT_DEVICE_INFO>()))
        return Fail("a record past the count was written");
    return Pass(std::to_string(count) + " device(s), each filled, terminated and queryable, twice alike");
}

Verdict ArrayRule(Backend& backend)
{
    NEEDS(FN(BT_ListDevices));
    START();
    const std::vector<BT_ADDR> all = DeviceAddresses(backend);
    const int total = int(all.size());
    int count = -1;
    const int empty = backend.BT_ListDevices(nullptr, 0, &count);
    const int expected = total ? BT_ERROR_MORE_DATA : BT_OK;
    if (empty != expected || count != total)
        return Fail("capacity 0: expected " + Result(expected) + " and count " + std::to_string(total) + ", got " +
                    Result(empty) + " and count " + std::to_string(count));
    if (total < 2)
        return Pass("capacity 0 answers the full count; a short array needs two devices, found " +
                    std::to_string(total));
    std::vector<BT_DEVICE_INFO> shortArray(total, Canary<BT_DEVICE_INFO>());
    count = -1;
    const int partial = backend.BT_ListDevices(shortArray.data(), total - 1, &count);
    if (partial != BT_ERROR_MORE_DATA || count != total)
        return Fail("capacity " + std::to_string(total - 1) + ": expected BT_ERROR_MORE_DATA and count " +
                    std::to_string(total) + ", got " + Result(partial) + " and count " + std::to_string(count));
    for (int i = 0; i + 1 < total; ++i)
        if (shortArray[i].address != all[i])
            return Fail("capacity " + std::to_string(total - 1) + ": record " + std::to_string(i) + " not filled");
    if (!Same(shortArray[total - 1], Canary<BT_DEVICE_INFO>()))
        return Fail("capacity " + std::to_string(total - 1) + ": written past the capacity");
    return Pass("capacity 0 and a short array both answer BT_ERROR_MORE_DATA with the full count");
}

Verdict Services(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_ListServices), FN(BT_QueryService));
    START();
    int checked = 0;
    for (const BT_ADDR device : DeviceAddresses(backend)) {
        int total = -1;
        const int empty = backend.BT_ListServices(device, nullptr, 0, &total);
        if (empty != BT_OK && empty != BT_ERROR_MORE_DATA)
            continue;  // a device whose services cannot be listed now
        if ((empty == BT_OK) != (total == 0))
            return Fail("capacity 0 answered " + Result(empty) + " with count " + std::to_string(total));
        std::vector<BT_SERVICE_INFO> services(total + 1, Canary<BT_SERVICE_INFO>());
        int count = -1;
        const int listed = backend.BT_ListServices(device, services.data(), total, &count);
        if (listed != BT_OK || count != total || !Same(services[total], Canary<BT_SERVICE_INFO>()))
            return Fail("full listing answered " + Result(listed) + " with count " + std::to_string(count));
        for (int i = 0; i < total; ++i) {
            BT_SERVICE_INFO service = Canary<BT_SERVICE_INFO>();
            const int query = backend.BT_QueryService(device, services[i].uuid, &service);
            if (!Terminated(services[i].name) || query != BT_OK || service.uuid != services[i].uuid ||
                !Terminated(service.name))
                return Fail("service " + std::to_string(i) + " of a device: not terminated, or BT_QueryService "
                            "answered " + Result(query));
            // Hosts ask again: the next call must answer alike.
            BT_SERVICE_INFO again = Canary<BT_SERVICE_INFO>();
            const int second = backend.BT_QueryService(device, services[i].uuid, &again);
            if (second != BT_OK || !Same(service, again))
                return Fail("a second BT_QueryService of service " + std::to_string(i) + " of a device answered " +
                            Result(second) + (second == BT_OK ? " with a different record" : "") +
                            "; every call must answer as the first did");
        }
        checked += total;
    }
    if (!checked)
        return Skip("no device reports a service");
    return Pass(std::to_string(checked) + " service(s) listed by the array rule and queryable, twice alike");
}

// A discovery started, and what it delivered once finished.
Verdict DiscoveryDelivers(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_ListDevicesAsync));
    START();
    std::vector<BT_ADDR> expected = DeviceAddresses(backend);
    Discovery discovery;
    const int started = backend.BT_ListDevicesAsync(&Discovery::Callback, &discovery);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (!discovery.Finished(settings.discoveryLimitMs))
        return Fail(NoFinalCall());
    Sleep(quietAfterFinalMs);
    std::lock_guard<std::mutex> hold(discovery.lock);
    std::vector<BT_ADDR> found = discovery.addresses;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    if (discovery.finals != 1 || discovery.callsAfterFinal)
        return Fail("expected exactly one final call and nothing after it, got " + std::to_string(discovery.finals) +
                    " final and " + std::to_string(discovery.callsAfterFinal) + " later call(s)");
    if (discovery.finalStatus != BT_OK)
        return Fail("the final call's status is " + Result(discovery.finalStatus) + ", expected BT_OK");
    if (found != expected)
        return Fail("delivered " + std::to_string(found.size()) + " device(s), the blocking discovery lists " +
                    std::to_string(expected.size()));
    return Pass("each of " + std::to_string(found.size()) + " device(s), then exactly one final call");
}

// vornel.h promises a cancel that returns once the final call has returned,
// and a final call that says BT_ERROR_CANCELLED; it sets no time, so none is
// held against the backend: how long the cancel took is told.
Verdict CancelWaitsForTheFinalCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevicesAsync), FN(BT_CancelListDevicesAsync));
    START();
    Discovery discovery;
    const ULONGLONG start = GetTickCount64();
    const int started = backend.BT_ListDevicesAsync(&Discovery::Callback, &discovery);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    const int cancelled = backend.BT_CancelListDevicesAsync();
    const ULONGLONG cancelMs = GetTickCount64() - start;
    int finalsAtReturn;
    int finalStatus;
    {
        std::lock_guard<std::mutex> hold(discovery.lock);
        finalsAtReturn = discovery.finals;
        finalStatus = discovery.finalStatus;
    }
    // Answering BT_ERROR_NOT_FOUND is right where the discovery had already ended.
    if (cancelled != BT_OK && cancelled != BT_ERROR_NOT_FOUND)
        return Fail("expected BT_OK from BT_CancelListDevicesAsync, got " + Result(cancelled));
    if (finalsAtReturn != 1)
        return Fail("BT_CancelListDevicesAsync returned before the final call (final calls made: " +
                    std::to_string(finalsAtReturn) + ")");
    if (cancelled == BT_ERROR_NOT_FOUND)
        return Pass("the discovery had ended before the cancel (" + Result(cancelled) + ")");
    if (finalStatus != BT_ERROR_CANCELLED)
        return Fail("the cancel answered BT_OK, but the final call's status is " + Result(finalStatus) +
                    "; a discovery a cancel ends must end with BT_ERROR_CANCELLED");
    return Pass("returned after the final call, status " + Result(finalStatus) + ", in " + std::to_string(cancelMs) +
                " ms");
}

// A cancel from a device call must answer BT_ERROR_BUSY at once: waiting
// there for the final call, which that very thread is to make, deadlocks,
// and a host's BT_Exit then hangs. A deadlock ends the check's time limit.
struct CancelFromCallback {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<CancelFromCallback*>(context);
        if (device && !self.tried.exchange(true))
            self.answer = self.backend->BT_CancelListDevicesAsync();
        Discovery::Callback(device, status, &self.discovery);
    }
    Backend* backend = nullptr;
    std::atomic<bool> tried{false};
    std::atomic<int> answer{notAnswered};
    static constexpr int notAnswered = -1;
    Discovery discovery;
};

Verdict CancelFromADeviceCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_ListDevicesAsync), FN(BT_CancelListDevicesAsync));
    START();
    if (DeviceAddresses(backend).empty())
        return Skip("no device to be called back for");
    CancelFromCallback cancel;
    cancel.backend = &backend;
    const int started = backend.BT_ListDevicesAsync(&CancelFromCallback::Callback, &cancel);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (!cancel.discovery.Finished(settings.discoveryLimitMs)) {
        if (cancel.tried && cancel.answer == CancelFromCallback::notAnswered)
            return Fail("a cancel from a device call has not returned after " + DiscoveryLimit() +
                        ": it waits for the final call that its own thread is to make, and a host's BT_Exit "
                        "would hang on it");
        return Fail(NoFinalCall());
    }
    if (cancel.answer != BT_ERROR_BUSY)
        return Fail("a cancel from a device call answered " + Result(cancel.answer) + ", expected " +
                    Result(BT_ERROR_BUSY));
    return Pass("a cancel from a device call answers " + Result(BT_ERROR_BUSY) + " at once");
}

Verdict RestartFromTheFinalCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevicesAsync));
    START();
    Discovery second;
    Discovery first;
    first.restartFrom = &backend;
    first.next = &second;
    const int started = backend.BT_ListDevicesAsync(&Discovery::Callback, &first);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (!first.Finished(settings.discoveryLimitMs))
        return Fail(NoFinalCall());
    std::unique_lock<std::mutex> hold(first.lock);
    first.changed.wait_for(hold, std::chrono::milliseconds(settings.discoveryLimitMs), [&] { return first.restartResult != -1; });
    if (first.restartResult != BT_OK)
        return Fail("a discovery started from the final call answered " + Result(first.restartResult) +
                    ", expected BT_OK");
    hold.unlock();
    if (!second.Finished(settings.discoveryLimitMs))
        return Fail("the discovery started from the final call made no final call of its own");
    return Pass("a discovery started from the final call runs to its own end");
}

// A discovery held in a device call until BT_Exit is under way, so that
// BT_Exit surely meets it running.
struct HeldDiscovery {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<HeldDiscovery*>(context);
        if (device && !self.held.exchange(true)) {
            SetEvent(self.inDeviceCall);
            WaitForSingleObject(self.release, INFINITE);
        }
        Discovery::Callback(device, status, &self.discovery);
    }
    ~HeldDiscovery()
    {
        CloseHandle(inDeviceCall);
        CloseHandle(release);
    }
    std::atomic<bool> held{false};
    HANDLE inDeviceCall = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Discovery discovery;
};

// How long a held device call waits once BT_Exit is being called: time for
// BT_Exit to reach the backend, which then waits for that call.
constexpr DWORD exitUnderWayMs = 500;

// vornel.h: when BT_Exit ends a running discovery, the final call's status
// is BT_ERROR_CANCELLED, and BT_Exit returns after it.
Verdict ExitEndsDiscovery(Backend& backend)
{
    NEEDS(FN(BT_ListDevicesAsync), FN(BT_Exit));
    START();
    const bool listsDevices = backend.BT_ListDevices && !DeviceAddresses(backend).empty();
    HeldDiscovery running;
    const int started = backend.BT_ListDevicesAsync(&HeldDiscovery::Callback, &running);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (listsDevices && WaitForSingleObject(running.inDeviceCall, settings.discoveryLimitMs) != WAIT_OBJECT_0)
        return Fail("no device call within " + DiscoveryLimit() + ", where a listing finds devices");
    // A backend of no devices may end its discovery before BT_Exit comes.
    const bool endedBefore = running.discovery.Finals() > 0;
    std::thread releaser([&running] {
        Sleep(exitUnderWayMs);
        SetEvent(running.release);
    });
    const int exited = backend.BT_Exit();
    const int finals = running.discovery.Finals();
    releaser.join();
    if (finals != 1)
        return Fail("BT_Exit (" + Result(exited) + ") returned before the discovery's final call");
    if (endedBefore)
        return Pass("the discovery had ended before BT_Exit, which returned after its final call");
    const int status = running.discovery.finalStatus;
    if (status != BT_ERROR_CANCELLED)
        return Fail("the discovery that BT_Exit ended made its final call with " + Result(status) +
                    "; vornel.h: when BT_Exit ends a running discovery, the final call's status is " +
                    Result(BT_ERROR_CANCELLED));
    return Pass("BT_Exit returned after the running discovery's final call, " + Result(BT_ERROR_CANCELLED));
}

// A host that ends the backend from a device call, as one may that has
// found what it looked for: the backend cannot wait there for its own
// thread, but must make no device call after BT_Exit returned, and end the
// discovery with a cancelled final call.
struct ExitFromCallback {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<ExitFromCallback*>(context);
        if (device && !self.tried.exchange(true)) {
            self.exitResult = self.backend->BT_Exit();
            self.exited = true;
        } else if (device && self.exited) {
            ++self.deviceCallsAfterExit;
        }
        Discovery::Callback(device, status, &self.discovery);
    }
    Backend* backend = nullptr;
    std::atomic<bool> tried{false};
    std::atomic<bool> exited{false};
    std::atomic<int> exitResult{-1};
    std::atomic<int> deviceCallsAfterExit{0};
    Discovery discovery;
};

Verdict ExitFromADeviceCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_ListDevicesAsync), FN(BT_Exit));
    START();
    if (DeviceAddresses(backend).empty())
        return Skip("no device to be called back for");
    ExitFromCallback exit;
    exit.backend = &backend;
    const int started = backend.BT_ListDevicesAsync(&ExitFromCallback::Callback, &exit);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    const bool finished = exit.discovery.Finished(settings.discoveryLimitMs);
    if (exit.tried && !exit.exited)
        // vornel.h asks hosts not to: a backend may wait there, and fails nothing.
        return Skip("BT_Exit from a device call has not returned after " + DiscoveryLimit() +
                    "; hosts must not make that call, so this is no failure");
    if (!finished)
        return Fail("after BT_Exit from a device call, " + NoFinalCall());
    Sleep(quietAfterFinalMs);
    std::lock_guard<std::mutex> hold(exit.discovery.lock);
    if (exit.deviceCallsAfterExit)
        return Fail(std::to_string(exit.deviceCallsAfterExit) + " device call(s) came after BT_Exit, called from a "
                    "device call, returned; once it returned only the final call may follow");
    if (exit.discovery.finals != 1 || exit.discovery.finalStatus != BT_ERROR_CANCELLED)
        return Fail("after BT_Exit from a device call, expected one final call with BT_ERROR_CANCELLED, got " +
                    std::to_string(exit.discovery.finals) + " final call(s), the first with " +
                    Result(exit.discovery.finalStatus));
    return Pass("BT_Exit from a device call ended the discovery: no device call after it, then "
                "BT_ERROR_CANCELLED");
}

// A paired device with a serial service: "" when found, else why there is
// none. With a PIN given, one that is not paired yet is paired first: the
// one named, or the first that takes the PIN.
std::string PairedSerialDevice(Backend& backend, BT_ADDR& device, int& channel)
{
    const std::vector<BT_ADDR> devices = DeviceAddresses(backend);
    for (const BT_ADDR address : devices) {
        if (settings.device && address != settings.device)
            continue;
        BT_DEVICE_INFO candidate;
        if (backend.BT_QueryDevice(address, &candidate) != BT_OK)
            continue;
        const std::string named = "the device given with --device, " + AddressText(candidate.address) + ",";
        BT_SERVICE_INFO service;
        const int query = backend.BT_QueryService(candidate.address, BT_SERVICE_SPP, &service);
        if (query != BT_OK) {
            if (settings.device)
                return named + " offers no serial port (BT_QueryService answered " + Result(query) + ")";
            continue;
        }
        // --device comes with --pin: a device named is paired with it if it is not yet.
        const int paired = candidate.paired       ? BT_OK
                           : settings.pin.empty() ? BT_ERROR_NOT_PAIRED
                                                  : backend.BT_Pair(candidate.address, settings.pin.c_str());
        if (paired != BT_OK) {
            if (settings.device)
                return named + " does not take the PIN given (BT_Pair answered " + Result(paired) + ")";
            continue;
        }
        device = candidate.address;
        channel = service.channel;
        return "";
    }
    if (settings.device)
        return "the device given with --device, " + AddressText(settings.device) + ", is not among the " +
               std::to_string(devices.size()) + " device(s) the backend lists";
    return settings.pin.empty() ? "no paired device offers a serial port (give its PIN with --pin)"
                                : "no device that offers a serial port takes the PIN given";
}

Verdict ExitEndsLinks(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_QueryDevice), FN(BT_QueryService), FN(BT_Pair), FN(BT_SPP_Connect),
          FN(BT_SPP_SendData), FN(BT_Exit));
    START();
    BT_ADDR device;
    int channel;
    if (const std::string none = PairedSerialDevice(backend, device, channel); !none.empty())
        return Skip(none);
    int connection = 0;
    const int connected = backend.BT_SPP_Connect(device, channel, &connection);
    if (connected != BT_OK)
        return Fail("expected BT_OK from BT_SPP_Connect to a paired device, got " + Result(connected));
    backend.BT_Exit();
    if (const int again = backend.BT_Init(); again != BT_OK)
        return Fail("BT_Init after BT_Exit answered " + Result(again));
    int sent = 0;
    const int send = backend.BT_SPP_SendData(connection, "x", 1, &sent);
    if (send == BT_OK)
        return Fail("a connection made before BT_Exit still takes data after it");
    return Pass("a connection made before BT_Exit is gone after it (" + Result(send) + ")");
}

Verdict CallsAfterExit(Backend& backend)
{
    const std::vector<std::string> missing = backend.Missing();
    if (!missing.empty())
        return Skip("the backend lacks " + missing.front());
    START();
    const std::vector<BT_ADDR> devices = DeviceAddresses(backend);
    const BT_ADDR device = devices.empty() ? 1 : devices.front();
    backend.BT_Exit();
    // Each with valid arguments: only surviving the call counts.
    BT_RADIO_INFO radio;
    BT_DEVICE_INFO records[4];
    BT_SERVICE_INFO services[4];
    int count;
    char buffer[16];
    unsigned bytes;
    backend.BT_Pair(device, "0000");
    backend.BT_UnPair(device);
    backend.BT_QueryRadio(&radio);
    backend.BT_ListDevices(records, 4, &count);
    backend.BT_CancelListDevicesAsync();
    backend.BT_QueryDevice(device, records);
    backend.BT_ListServices(device, services, 4, &count);
    backend.BT_QueryService(device, BT_SERVICE_SPP, services);
    backend.BT_SPP_Connect(device, 1, &count);
    backend.BT_SPP_SendData(1, "x", 1, &count);
    backend.BT_SPP_RecvData(1, buffer, sizeof buffer, &count);
    backend.BT_SPP_Disconnect(1);
    backend.BT_DUN_Dialup(device, "*99#");
    backend.BT_DUN_Hangup(device);
    backend.BT_OPP_SendFile(device, L"VornelCheck-no-such-file", &bytes);
    // A discovery it starts now is cancelled, not waited out: a cancel
    // returns after the final call.
    Discovery discovery;
    if (backend.BT_ListDevicesAsync(&Discovery::Callback, &discovery) == BT_OK &&
        (backend.BT_CancelListDevicesAsync(), !discovery.Finished(settings.discoveryLimitMs)))
        return Fail("a discovery started and cancelled after BT_Exit made no final call");
    return Pass("every function answers after BT_Exit, as the library may still call it");
}

Verdict InitAgain(Backend& backend)
{
    NEEDS(FN(BT_QueryRadio), FN(BT_Exit));
    START();
    backend.BT_Exit();
    const int again = backend.BT_Init();
    if (again != BT_OK)
        return Fail("expected BT_OK from a second BT_Init after BT_Exit, got " + Result(again));
    BT_RADIO_INFO radio;
    const int query = backend.BT_QueryRadio(&radio);
    if (query != BT_OK)
        return Fail("after the second BT_Init, BT_QueryRadio answered " + Result(query));
    return Pass("a second BT_Init after BT_Exit starts it again");
}

// ---- Null pointers: each rejected with BT_ERROR_INVALID_ARGUMENT, nothing changed ----

// The first device the backend reports, so that only the null pointer is wrong.
BT_ADDR SomeDevice(Backend& backend)
{
    const std::vector<BT_ADDR> devices = backend.BT_ListDevices ? DeviceAddresses(backend) : std::vector<BT_ADDR>();
    return devices.empty() ? 1 : devices.front();
}

// Calls `call` once the backend is started; it answers the result and
// whether it saw anything written that should not have been.
template <typename Call>
Verdict NullRejected(Backend& backend, bool present, const char* function, Call call)
{
    NEEDS(std::pair<bool, const char*>{present, function});
    START();
    bool changed = false;
    const int result = call(SomeDevice(backend), changed);
    if (result != BT_ERROR_INVALID_ARGUMENT)
        return Fail("expected BT_ERROR_INVALID_ARGUMENT (2), got " + Result(result));
    if (changed)
        return Fail("answered BT_ERROR_INVALID_ARGUMENT but wrote to another argument");
    return Pass("BT_ERROR_INVALID_ARGUMENT, nothing written");
}

// One null-pointer row: the check's name and its call.
#define NULL_ROW(function, argument, ...)                                              \
    Check{"null-" #function "-" #argument, [](Backend& backend) {                      \
              return NullRejected(backend, bool(backend.function), #function,          \
                                  [&](BT_ADDR device, bool& changed) -> int {          \
                                      (void)device, (void)changed;                     \
                                      __VA_ARGS__                                      \
                                  });                                                  \
          }}

}  // namespace

void UseSettings(const CheckSettings& given)
{
    settings = given;
}

const std::vector<Check>& AllChecks()
{
    static const std::vector<Check> checks = {
        {"exports", Exports},
        {"init", Init},
        {callingConventionCheck, CallingConvention},
        {"radio", Radio},
        {"device-records", DeviceRecords},
        {"array-rule", ArrayRule},
        {"services", Services},
        {"discovery", DiscoveryDelivers},
        {"discovery-cancel", CancelWaitsForTheFinalCall},
        {"discovery-cancel-from-callback", CancelFromADeviceCall},
        {"discovery-restart", RestartFromTheFinalCall},
        {"exit-ends-discovery", ExitEndsDiscovery},
        {"exit-from-callback", ExitFromADeviceCall, true},
        {"exit-ends-links", ExitEndsLinks},
        {"calls-after-exit", CallsAfterExit},
        {"init-again", InitAgain},
        NULL_ROW(BT_Pair, pin, return backend.BT_Pair(device, nullptr);),
        NULL_ROW(BT_QueryRadio, radio, return backend.BT_QueryRadio(nullptr);),
        NULL_ROW(BT_ListDevices, devices, int count = -7; const int r = backend.BT_ListDevices(nullptr, 4, &count);
                 changed = count != -7; return r;),
        NULL_ROW(BT_ListDevices, count, BT_DEVICE_INFO records[4]; memset(records, 0xA5, sizeof records);
                 const int r = backend.BT_ListDevices(records, 4, nullptr);
                 changed = records[0].address != Canary<BT_DEVICE_INFO>().address; return r;),
        NULL_ROW(BT_ListDevicesAsync, callback, return backend.BT_ListDevicesAsync(nullptr, nullptr);),
        NULL_ROW(BT_QueryDevice, info, return backend.BT_QueryDevice(device, nullptr);),
        NULL_ROW(BT_ListServices, services, int count = -7;
                 const int r = backend.BT_ListServices(device, nullptr, 4, &count); changed = count != -7; return r;),
        NULL_ROW(BT_ListServices, count, BT_SERVICE_INFO records[4]; memset(records, 0xA5, sizeof records);
                 const int r = backend.BT_ListServices(device, records, 4, nullptr);
                 changed = records[0].uuid != Canary<BT_SERVICE_INFO>().uuid; return r;),
        NULL_ROW(BT_QueryService, service, return backend.BT_QueryService(device, BT_SERVICE_SPP, nullptr);),
        NULL_ROW(BT_SPP_Connect, connection, return backend.BT_SPP_Connect(device, 1, nullptr);),
        NULL_ROW(BT_SPP_SendData, data, int sent = -7; const int r = backend.BT_SPP_SendData(1, nullptr, 4, &sent);
                 changed = sent != -7; return r;),
        NULL_ROW(BT_SPP_SendData, sent, return backend.BT_SPP_SendData(1, "data", 4, nullptr);),
        NULL_ROW(BT_SPP_RecvData, buffer, int received = -7;
                 const int r = backend.BT_SPP_RecvData(1, nullptr, 4, &received); changed = received != -7; return r;),
        NULL_ROW(BT_SPP_RecvData, received, char buffer[4] = {'\x5A', '\x5A', '\x5A', '\x5A'};
                 const int r = backend.BT_SPP_RecvData(1, buffer, 4, nullptr); changed = buffer[0] != '\x5A';
                 return r;),
        NULL_ROW(BT_DUN_Dialup, number, return backend.BT_DUN_Dialup(device, nullptr);),
        NULL_ROW(BT_OPP_SendFile, path, unsigned bytes = 7; const int r = backend.BT_OPP_SendFile(device, nullptr, &bytes);
                 changed = bytes != 7; return r;),
        NULL_ROW(BT_OPP_SendFile, bytesSent, return backend.BT_OPP_SendFile(device, L"VornelCheck-no-such-file", nullptr);),
    };
    return checks;
}
