// The checked build against hosts and backends that break vornel.h's rules,
// one rule each: it reports exactly that rule. The same host with the release
// build gets the same answers and no report, but where the release build
// would crash.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Scenario.h"
#include "vornel.h"

namespace {

constexpr BT_ADDR phone = 0x001A7D000001ull;  // of the simulated world: PIN 0000, SPP 1, DUN 2

// Vornel.dll's functions with vornel.h's types, bound from a loaded host.
struct Api {
#define VORNEL_FUNCTION(name, parameters, arguments, results) PFN_##name name;
#include "vornel_functions.h"
#undef VORNEL_FUNCTION

    explicit Api(const Host& host)
    {
#define VORNEL_FUNCTION(name, parameters, arguments, results) name = ExportOf<PFN_##name>(host.Module(), #name);
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
    }
};

// A host with a started backend, ended as the rules want unless a body
// breaks them on purpose.
struct Started {
    Host host;
    Api api{host};
    Started() { EXPECT_EQ(api.BT_Init(), BT_OK); }
    void Exit() { EXPECT_EQ(api.BT_Exit(), BT_OK); }
};

// Runs `call` on a thread of its own; Join gives its result.
class Thread {
public:
    template <typename Call>
    explicit Thread(Call call) : call(call)
    {
        handle = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    int Join()
    {
        EXPECT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
        CloseHandle(handle);
        return result;
    }
    bool Done() const { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Run(void* self)
    {
        auto* thread = static_cast<Thread*>(self);
        thread->result = thread->call();
        return 0;
    }
    std::function<int()> call;
    HANDLE handle;
    int result = -1;
};

// A defective backend's signal, or the one that lets it go on: named
// events of this process.
HANDLE BackendSignal(const std::wstring& what)
{
    const std::wstring name = L"VornelTest " + what + L" " + std::to_wstring(GetCurrentProcessId());
    return CreateEventW(nullptr, TRUE, FALSE, name.c_str());
}

// Waits until a defective backend signals that it is inside `what`; it then
// waits there until LetTheBackendGoOn.
void WaitForBackendIn(const wchar_t* what)
{
    HANDLE signal = BackendSignal(std::wstring(L"in ") + what);
    ASSERT_EQ(WaitForSingleObject(signal, 10000), WAIT_OBJECT_0) << "the backend never got there";
    CloseHandle(signal);
}

void LetTheBackendGoOn()
{
    HANDLE goOn = BackendSignal(L"go");
    SetEvent(goOn);
    CloseHandle(goOn);
}

// Whether `value` reaches `target` within ten seconds.
bool Reaches(const volatile LONG& value, LONG target)
{
    for (int waited = 0; value < target && waited < 10000; waited += 10)
        Sleep(10);
    return value >= target;
}

int QueryRadio(Api& api)
{
    BT_RADIO_INFO radio;
    return api.BT_QueryRadio(&radio);
}

// A BT_QueryRadio on a thread of its own, once it is inside the backend.
std::unique_ptr<Thread> QueryRadioInsideTheBackend(Api& api)
{
    auto query = std::make_unique<Thread>([&api] { return QueryRadio(api); });
    WaitForBackendIn(L"BT_QueryRadio");
    return query;
}

// ---- The host's rules ----

void CallBeforeInit()
{
    Host host;
    Api api(host);
    EXPECT_EQ(QueryRadio(api), BT_ERROR_NOT_READY);
    EXPECT_EQ(api.BT_Init(), BT_OK);
    EXPECT_EQ(api.BT_Exit(), BT_OK);
}

void ForwarderDuringProbe()
{
    Host host;
    Api api(host);
    Thread probe([&] { return api.BT_Init(); });
    WaitForBackendIn(L"BT_Init");
    BT_RADIO_INFO radio;
    // The first backend refuses once let go, and is released.
    EXPECT_EQ(api.BT_QueryRadio(&radio), BT_ERROR_NOT_READY);
    LetTheBackendGoOn();
    while (!probe.Done())
        api.BT_QueryRadio(&radio);
    EXPECT_EQ(probe.Join(), BT_OK);
    EXPECT_EQ(api.BT_Exit(), BT_OK);
}

void InitDuringProbe()
{
    Host host;
    Api api(host);
    Thread probe([&] { return api.BT_Init(); });
    WaitForBackendIn(L"BT_Init");
    EXPECT_EQ(api.BT_Init(), BT_OK) << "answers at once, before any backend accepted";
    LetTheBackendGoOn();
    EXPECT_EQ(probe.Join(), BT_OK);
    EXPECT_EQ(api.BT_Exit(), 1);
    EXPECT_EQ(api.BT_Exit(), BT_OK);
}

void InitAlongsideACall()
{
    Started started;
    Api& api = started.api;
    const std::unique_ptr<Thread> query = QueryRadioInsideTheBackend(api);
    EXPECT_EQ(api.BT_Init(), BT_OK);
    LetTheBackendGoOn();
    EXPECT_EQ(query->Join(), BT_OK);
    EXPECT_EQ(api.BT_Exit(), 1);
    started.Exit();
}

// Host threads keep calling while the host ends and starts the library over
// and over, each start a new probe that releases the backend and loads it
// again: none may enter a backend that is being released.
void ThreadsCallWhileTheHostReprobes()
{
    Host host;
    Api api(host);
    volatile LONG stop = 0;
    volatile LONG wrong = 0;
    // First started before any caller: a call before the first BT_Init is a misuse of its own.
    EXPECT_EQ(api.BT_Init(), BT_OK);
    std::vector<std::unique_ptr<Thread>> callers;
    for (int i = 0; i < 3; ++i)
        callers.push_back(std::make_unique<Thread>([&] {
            while (!stop) {
                const int result = QueryRadio(api);
                if (result != BT_OK && result != BT_ERROR_NOT_READY)
                    InterlockedIncrement(&wrong);
            }
            return 0;
        }));
    for (int cycle = 0; cycle < 30; ++cycle) {
        EXPECT_EQ(api.BT_Exit(), BT_OK);
        EXPECT_EQ(api.BT_Init(), BT_OK);
    }
    stop = 1;
    for (const auto& caller : callers)
        caller->Join();
    EXPECT_EQ(api.BT_Exit(), BT_OK);
    EXPECT_EQ(wrong, 0);
}

void ExitMoreThanInit()
{
    Started started;
    started.Exit();
    EXPECT_EQ(started.api.BT_Exit(), -1);
}

// The host makes up for its extra BT_Exit with a BT_Init: the call after it
// meets the count the extra exit left, and is told so, not told to call
// BT_Init, which it just did.
void CallAfterAnUnbalancedExitAndInit()
{
    Started started;
    started.Exit();
    EXPECT_EQ(started.api.BT_Exit(), -1);
    started.api.BT_Init();
    BT_RADIO_INFO radio;
    started.api.BT_QueryRadio(&radio);
}

void CallAfterTheLastExit()
{
    Started started;
    started.Exit();
    BT_RADIO_INFO radio;
    EXPECT_EQ(started.api.BT_QueryRadio(&radio), BT_ERROR_NOT_READY) << "the simulated backend has ended";
}

void UnloadWithUsersLeft()
{
    Started started;
    started.host.Unload();
}

// The call never returns, so that nothing runs in the released library;
// the process's end takes the thread with it. Wine may run the thread a
// little as the process ends, so the backend's image, where the thread
// waits, is kept, and the backend ends the thread there (it never returns).
void UnloadDuringACall()
{
    Started started;
    QueryRadioInsideTheBackend(started.api).release();
    HMODULE backend;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"QUENDA.DLL", &backend));
    started.host.Unload();
}

void BackendCallsBackIn()
{
    Started started;
    EXPECT_EQ(started.api.BT_Pair(phone, "0000"), BT_OK);
    started.Exit();
}

// The backend's BT_Init called BT_Init back, which counted a user, then
// refused; the next backend accepted. That user stays counted.
void BackendInitCallsInitBackIn()
{
    Host host;
    Api api(host);
    EXPECT_EQ(api.BT_Init(), BT_OK);
    EXPECT_EQ(api.BT_Exit(), 1) << "the user counted by the backend's call";
    EXPECT_EQ(api.BT_Exit(), BT_OK);
}

// ---- Arguments ----

// A body per bad argument: started, one call and its answer, ended.
template <int (*call)(Api&), int expected>
void BadArgument()
{
    Started started;
    EXPECT_EQ(call(started.api), expected);
    started.Exit();
}

BT_DEVICE_INFO devices[4];
BT_SERVICE_INFO service;
int count;
int connection;
int sent;

int NullRadio(Api& api) { return api.BT_QueryRadio(nullptr); }
int NegativeCapacity(Api& api) { return api.BT_ListDevices(devices, -1, &count); }
int NullDevices(Api& api) { return api.BT_ListDevices(nullptr, 4, &count); }
int EmptyPin(Api& api) { return api.BT_Pair(phone, ""); }
int LettersDialled(Api& api)
{
    EXPECT_EQ(api.BT_Pair(phone, "0000"), BT_OK);
    return api.BT_DUN_Dialup(phone, "12ab");
}
int AddressOver48Bits(Api& api) { return api.BT_UnPair(1ull << 48); }
int UnknownServiceClass(Api& api) { return api.BT_QueryService(phone, 0x1234, &service); }
int ChannelZero(Api& api)
{
    EXPECT_EQ(api.BT_Pair(phone, "0000"), BT_OK);
    return api.BT_SPP_Connect(phone, 0, &connection);
}
int SendOnADisconnectedHandle(Api& api)
{
    EXPECT_EQ(api.BT_Pair(phone, "0000"), BT_OK);
    EXPECT_EQ(api.BT_SPP_Connect(phone, 1, &connection), BT_OK);
    EXPECT_EQ(api.BT_SPP_Disconnect(connection), BT_OK);
    return api.BT_SPP_SendData(connection, "x", 1, &sent);
}

// ---- The backend's answers ----

template <int (*call)(Api&), int expected>
void BackendAnswer()
{
    BadArgument<call, expected>();
}

int ListTwoOfFour(Api& api) { return api.BT_ListDevices(devices, 2, &count); }

// The backend writes all four devices into room for two: the host's
// records behind the capacity stay as they were.
void WrittenPastCapacity()
{
    Started started;
    BT_DEVICE_INFO four[4] = {};
    EXPECT_EQ(started.api.BT_ListDevices(four, 2, &count), BT_ERROR_MORE_DATA);
    EXPECT_EQ(count, 4);
    EXPECT_NE(four[1].address, 0u) << "the records within the capacity are filled";
    EXPECT_EQ(four[2].address, 0u) << "the checked build kept the records past the capacity off the host's array";
    EXPECT_EQ(four[3].address, 0u);
    started.Exit();
}

// What one discovery delivered.
struct Discovery {
    volatile LONG deviceCalls = 0;
    volatile LONG finalCalls = 0;
    int finalStatus = -1;

    static void __cdecl OnDevice(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto* self = static_cast<Discovery*>(context);
        if (device) {
            InterlockedIncrement(&self->deviceCalls);
            return;
        }
        self->finalStatus = status;
        InterlockedIncrement(&self->finalCalls);
    }
};

void DeviceCallAfterCancel()
{
    Started started;
    Discovery discovery;
    ASSERT_EQ(started.api.BT_ListDevicesAsync(Discovery::OnDevice, &discovery), BT_OK);
    ASSERT_EQ(started.api.BT_CancelListDevicesAsync(), BT_OK);
    const LONG before = discovery.deviceCalls;
    EXPECT_TRUE(Reaches(discovery.deviceCalls, before + 1)) << "the late call is passed on to the host";
    started.Exit();
}

// A discovery run to its end, with every final call the backend makes.
void DiscoveryToItsEnd(int expectedFinalCalls, int expectedStatus)
{
    Started started;
    Discovery discovery;
    ASSERT_EQ(started.api.BT_ListDevicesAsync(Discovery::OnDevice, &discovery), BT_OK);
    EXPECT_TRUE(Reaches(discovery.finalCalls, expectedFinalCalls));
    EXPECT_EQ(discovery.finalCalls, expectedFinalCalls);
    EXPECT_EQ(discovery.finalStatus, expectedStatus);
    started.Exit();
}

void TwoFinalCalls() { DiscoveryToItsEnd(2, BT_OK); }
void FinalStatusNotListed() { DiscoveryToItsEnd(1, BT_ERROR_FILE); }

// A cancel that answers BT_OK ended the discovery, whose final call came
// with BT_OK all the same.
void CancelledDiscoveryEndsOk()
{
    Started started;
    Discovery discovery;
    ASSERT_EQ(started.api.BT_ListDevicesAsync(Discovery::OnDevice, &discovery), BT_OK);
    EXPECT_EQ(started.api.BT_CancelListDevicesAsync(), BT_OK);
    EXPECT_EQ(discovery.finalCalls, 1) << "made before the cancel returned";
    EXPECT_EQ(discovery.finalStatus, BT_OK) << "as the backend gives it";
    started.Exit();
}

// The host ends the library from a callback of a discovery it started, once
// it has found what it looked for: from its first device call, where the
// discovery must end with no device call after BT_Exit returned and a
// cancelled final call; or from its final call, where the discovery has
// ended and the backend's BT_Exit has none to wait for.
struct ExitingDiscovery {
    Api* api;
    bool fromFinalCall;
    volatile LONG exited = 0;
    int exitResult = -1;
    volatile LONG deviceCallsAfterExit = 0;
    volatile LONG finalCalls = 0;
    int finalStatus = -1;

    static void __cdecl OnDevice(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto* self = static_cast<ExitingDiscovery*>(context);
        if (!device) {
            self->finalStatus = status;
            if (self->fromFinalCall)
                self->exitResult = self->api->BT_Exit();
            InterlockedIncrement(&self->finalCalls);
        } else if (self->exited) {
            InterlockedIncrement(&self->deviceCallsAfterExit);
        } else if (!self->fromFinalCall) {
            self->exitResult = self->api->BT_Exit();
            self->exited = 1;
        }
    }
};

void ExitFromACallback(bool fromFinalCall, int expectedFinalStatus)
{
    Host host;
    Api api(host);
    ASSERT_EQ(api.BT_Init(), BT_OK);
    ExitingDiscovery discovery{&api, fromFinalCall};
    ASSERT_EQ(api.BT_ListDevicesAsync(ExitingDiscovery::OnDevice, &discovery), BT_OK);
    EXPECT_TRUE(Reaches(discovery.finalCalls, 1));
    Sleep(500);  // room for any late call, as many as the whole discovery's devices take
    EXPECT_EQ(discovery.exitResult, BT_OK);
    EXPECT_EQ(discovery.deviceCallsAfterExit, 0);
    EXPECT_EQ(discovery.finalCalls, 1);
    EXPECT_EQ(discovery.finalStatus, expectedFinalStatus);
}

void ExitFromADeviceCall() { ExitFromACallback(false, BT_ERROR_CANCELLED); }
void ExitFromTheFinalCall() { ExitFromACallback(true, BT_OK); }

#if defined(__i386__)
// A WINAPI function where BT_DEVICE_CALLBACK wants __cdecl: it removes its
// own arguments, and the caller's stack is off by 12 bytes after each call.
void __stdcall OnDeviceStdcall(const BT_DEVICE_INFO* device, int status, void* context)
{
    Discovery::OnDevice(device, status, context);
}
#endif

void StdcallDiscoveryCallback()
{
#if defined(__i386__)
    Started started;
    Discovery discovery;
    ASSERT_EQ(started.api.BT_ListDevicesAsync(reinterpret_cast<BT_DEVICE_CALLBACK>(OnDeviceStdcall), &discovery),
              BT_OK);
    EXPECT_TRUE(Reaches(discovery.finalCalls, 1));
    EXPECT_EQ(discovery.finalStatus, BT_OK);
    EXPECT_EQ(discovery.deviceCalls, 4) << "every device of the simulated world, the host's stack kept whole";
    started.Exit();
#else
    printf("not run: this edition has one calling convention\n");
#endif
}

#if defined(__i386__)
const std::vector<std::string> stdcallReports = {"callback-convention in BT_ListDevicesAsync"};
#else
const std::vector<std::string> stdcallReports = {};
#endif

// ---- The table ----

struct Row {
    std::string name;
    const wchar_t* backend;  // as QUENDA.DLL; MIRTEL.DLL is the simulated backend
    void (*body)();
    std::vector<std::string> reports;  // of the checked build
    bool releaseToo = true;            // false where the release build may crash
    bool underADebugger = false;
    bool reportsVary = false;
    std::string reportSays = "";
};

const wchar_t* const sim = L"VornelSim.dll";

std::vector<Scenario> CheckedScenarios()
{
    const Row rows[] = {
        {"CallBeforeInit", sim, CallBeforeInit, {"call-before-init in BT_QueryRadio"}},
        {"ForwarderDuringProbe", L"DefectiveSlowRefusal.dll", ForwarderDuringProbe,
         {"call-during-probe in BT_QueryRadio"}, false},
        {"InitDuringProbe", L"DefectiveSlowRefusal.dll", InitDuringProbe, {"call-during-probe in BT_Init"}},
        {"InitAlongsideACall", L"DefectiveSlowRadio.dll", InitAlongsideACall,
         {"init-exit-alongside-call in BT_Init"}},
        {"ThreadsCallWhileTheHostReprobes", sim, ThreadsCallWhileTheHostReprobes,
         {"call-during-probe in BT_QueryRadio", "call-after-last-exit in BT_QueryRadio",
          "init-exit-alongside-call in BT_Init", "init-exit-alongside-call in BT_Exit",
          "init-exit-alongside-call in BT_QueryRadio"},
         false, false, true},
        {"ExitMoreThanInit", sim, ExitMoreThanInit, {"unbalanced-exit in BT_Exit"}},
        {"CallAfterTheLastExit", sim, CallAfterTheLastExit, {"call-after-last-exit in BT_QueryRadio"}},
        {"CallAfterAnUnbalancedExitAndInit", sim, CallAfterAnUnbalancedExitAndInit,
         {"unbalanced-exit in BT_Exit", "unbalanced-exit in BT_QueryRadio"}, true, false, false,
         "a BT_Exit was called more often than BT_Init answered BT_OK"},
        {"UnloadWithUsersLeft", sim, UnloadWithUsersLeft, {"users-left-at-unload in unload"}},
        {"UnloadDuringACall", L"DefectiveHangInRadio.dll", UnloadDuringACall,
         {"unload-during-call in unload", "users-left-at-unload in unload"}, false},
        {"BackendCallsBackIn", L"DefectiveReenters.dll", BackendCallsBackIn, {"re-entry in BT_QueryRadio"}, true,
         false, false, "the backend called Vornel.dll back from inside its own BT_Pair"},
        {"BackendInitCallsInitBackIn", L"DefectiveReentersInit.dll", BackendInitCallsInitBackIn,
         {"re-entry in BT_Init"}},
        {"ExitFromADeviceCall", sim, ExitFromADeviceCall, {"exit-in-callback in BT_Exit"}},
        {"ExitFromTheFinalCall", sim, ExitFromTheFinalCall, {}},
        {"StdcallDiscoveryCallback", sim, StdcallDiscoveryCallback, stdcallReports, false},
        {"NullRecord", sim, BadArgument<NullRadio, BT_ERROR_INVALID_ARGUMENT>, {"null-pointer in BT_QueryRadio"}},
        {"ReportsReachADebugger", sim, BadArgument<NullRadio, BT_ERROR_INVALID_ARGUMENT>,
         {"null-pointer in BT_QueryRadio"}, false, true},
        {"NegativeCapacity", sim, BadArgument<NegativeCapacity, BT_ERROR_INVALID_ARGUMENT>,
         {"negative-size in BT_ListDevices"}},
        {"NullArrayWithCapacity", sim, BadArgument<NullDevices, BT_ERROR_INVALID_ARGUMENT>,
         {"null-array in BT_ListDevices"}},
        {"EmptyPin", sim, BadArgument<EmptyPin, BT_ERROR_INVALID_ARGUMENT>, {"pin-length in BT_Pair"}},
        {"LettersDialled", sim, BadArgument<LettersDialled, BT_ERROR_INVALID_ARGUMENT>,
         {"dial-string in BT_DUN_Dialup"}},
        {"AddressOver48Bits", sim, BadArgument<AddressOver48Bits, BT_ERROR_INVALID_ARGUMENT>,
         {"address in BT_UnPair"}},
        {"UnknownServiceClass", sim, BadArgument<UnknownServiceClass, BT_ERROR_NOT_FOUND>,
         {"service-class in BT_QueryService"}},
        {"ChannelZero", sim, BadArgument<ChannelZero, BT_ERROR_INVALID_ARGUMENT>, {"channel in BT_SPP_Connect"}},
        {"SendOnADisconnectedHandle", sim, BadArgument<SendOnADisconnectedHandle, BT_ERROR_NOT_FOUND>,
         {"connection-handle in BT_SPP_SendData"}},
        {"UnlistedResult", L"DefectiveUnlistedResult.dll", BackendAnswer<QueryRadio, BT_ERROR_AUTH_FAILED>,
         {"unlisted-result in BT_QueryRadio"}},
        {"CountOverCapacity", L"DefectiveCountOverCapacity.dll", BackendAnswer<ListTwoOfFour, BT_OK>,
         {"count-over-capacity in BT_ListDevices"}},
        {"UnterminatedName", L"DefectiveUnterminatedName.dll", BackendAnswer<QueryRadio, BT_OK>,
         {"unterminated-name in BT_QueryRadio"}},
        {"DeviceCallAfterCancel", L"DefectiveCallbackAfterCancel.dll", DeviceCallAfterCancel,
         {"callback-after-cancel in BT_ListDevicesAsync"}},
        {"TwoFinalCalls", L"DefectiveTwoFinalCalls.dll", TwoFinalCalls, {"final-callback in BT_ListDevicesAsync"}},
        {"FinalStatusNotListed", L"DefectiveBadFinalStatus.dll", FinalStatusNotListed,
         {"final-callback in BT_ListDevicesAsync"}},
        {"CancelledDiscoveryEndsOk", L"DefectiveCancelEndsOk.dll", CancelledDiscoveryEndsOk,
         {"final-callback in BT_CancelListDevicesAsync"}},
        {"WrittenPastCapacity", L"DefectivePastCapacity.dll", WrittenPastCapacity,
         {"past-capacity in BT_ListDevices"}, false},
    };
    std::vector<Scenario> table;
    for (const Row& row : rows) {
        Scenario checked{row.name + "Checked", {row.backend, sim}, row.body};
        checked.library = checkedLibrary;
        checked.beside = {sim};
        checked.reports = row.reports;
        checked.underADebugger = row.underADebugger;
        checked.reportsVary = row.reportsVary;
        checked.reportSays = row.reportSays;
        table.push_back(checked);
        if (row.releaseToo) {
            Scenario release{row.name + "Release", {row.backend, sim}, row.body};
            release.beside = {sim};
            table.push_back(release);
        }
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Rules, E2E, testing::ValuesIn(CheckedScenarios()), ScenarioName);

}  // namespace
