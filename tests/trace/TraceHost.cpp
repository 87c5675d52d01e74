// A host for the capture build's scenarios, linked to Vornel.dll as any
// host is; each mode makes one session the tests then read from its trace.
//   TraceHost privacy           pairs with PIN 7391, then sends SECRET-PAYLOAD
//   TraceHost threads N M       N threads of M calls each, and two discoveries,
//                               the second cancelled
//   TraceHost calls N           N calls of BT_QueryRadio, between BT_Init and BT_Exit
//   TraceHost endless MAPPING   BT_QueryRadio until killed, counting each call
//                               returned in the shared memory named MAPPING
//   TraceHost misuse            a call before the first BT_Init, a call after
//                               the last BT_Exit, and a BT_Init left without
//                               its BT_Exit
//   TraceHost discovering MAPPING  a discovery held in its second device call,
//                               then a second of queries, counted in the shared
//                               memory named MAPPING, until killed: the
//                               discovery never ends in the trace
//   TraceHost refused N         a discovery held in its first device call while
//                               N more are asked for, with another callback and
//                               context, and refused as busy; every call of the
//                               first reaches its own callback and context
//   TraceHost unended N         N discoveries that the backend accepts and never ends
//   TraceHost wrong-length      BT_SPP_SendData on no connection, with a length
//                               far past the 16 bytes that end where the
//                               host's memory ends
//   TraceHost negative-capacity BT_ListDevices with capacity -1, then a query
//   TraceHost small-stack       calls from a thread with a 64 KiB stack, little
//                               of it left
//   TraceHost stdcall           a discovery with a __stdcall callback (x86)
//   TraceHost pointers          a discovery with a context on the stack, and
//                               one payload sent twice; prints the callback,
//                               context, payload and a stack address
//   TraceHost twice             loads VornelAgain.dll (a copy of the library)
//                               twice, making 5 calls and then 3 between
//                               BT_Init and BT_Exit, and frees it each time
//   TraceHost hung MAPPING      a second thread pushes a file that never ends
//                               (a pipe no one writes), counted in the shared
//                               memory named MAPPING once the backend reads
//                               it, until killed
//   TraceHost exitmidcall       the same push, then the host returns from
//                               wmain while that thread is inside the call
//   TraceHost invalid           capacities, lengths, PINs and a path that are
//                               invalid or NULL, each answered as the backend will
//   TraceHost twopins           pairs the phone with 0000 and the laptop with 1234
//   TraceHost incallback        a discovery whose device calls query their device
//                               and try to cancel it (refused from a device call)
//   TraceHost shown             two users, one left by the first BT_Exit, and an
//                               address with bits above its 48
//   TraceHost exitincallback    the last BT_Exit made from a discovery's device call
//   TraceHost alongside         a second BT_Init and its BT_Exit while another
//                               thread's BT_QueryRadio is held inside the backend
//                               (DEFECT_SLOW_RADIO's)
// Exit status 0 when every call answered as the simulated backend does.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "vornel.h"

namespace {

const BT_ADDR phone = 0x001A7D000001ull;
int unexpected;

void Expect(int result, int expected, const char* call)
{
    if (result != expected) {
        printf("%s answered %d, expected %d\n", call, result, expected);
        ++unexpected;
    }
}

void Privacy()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    Expect(BT_Pair(phone, "7391"), BT_ERROR_AUTH_FAILED, "BT_Pair 7391");
    Expect(BT_Pair(phone, "0000"), BT_OK, "BT_Pair 0000");
    int connection = 0, sent = 0, received = 0;
    Expect(BT_SPP_Connect(phone, 1, &connection), BT_OK, "BT_SPP_Connect");
    static const char secret[] = "SECRET-PAYLOAD";
    Expect(BT_SPP_SendData(connection, secret, int(strlen(secret)), &sent), BT_OK, "BT_SPP_SendData");
    char echo[64];
    Expect(BT_SPP_RecvData(connection, echo, sizeof echo, &received), BT_OK, "BT_SPP_RecvData");
    Expect(received == int(strlen(secret)) && memcmp(echo, secret, received) == 0, 1, "the echo");
    Expect(BT_SPP_Disconnect(connection), BT_OK, "BT_SPP_Disconnect");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

struct Discovery {
    HANDLE finished;
    int devices;
};

void __cdecl OnDevice(const BT_DEVICE_INFO* device, int, void* context)
{
    auto* discovery = static_cast<Discovery*>(context);
    if (device)
        ++discovery->devices;
    else
        SetEvent(discovery->finished);
}

DWORD WINAPI Worker(void* parameter)
{
    const int calls = *static_cast<int*>(parameter);
    for (int i = 0; i < calls; ++i) {
        BT_RADIO_INFO radio;
        BT_DEVICE_INFO devices[2];
        int count = 0;
        Expect(BT_QueryRadio(&radio), BT_OK, "BT_QueryRadio");
        Expect(BT_ListDevices(devices, 2, &count), BT_ERROR_MORE_DATA, "BT_ListDevices");
    }
    return 0;
}

void Threads(int threads, int calls)
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    std::vector<HANDLE> handles;
    for (int i = 0; i < threads; ++i)
        handles.push_back(CreateThread(nullptr, 0, Worker, &calls, 0, nullptr));
    for (const bool cancel : {false, true}) {
        Discovery discovery = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
        Expect(BT_ListDevicesAsync(OnDevice, &discovery), BT_OK, "BT_ListDevicesAsync");
        if (cancel)
            Expect(BT_CancelListDevicesAsync(), BT_OK, "BT_CancelListDevicesAsync");
        Expect(WaitForSingleObject(discovery.finished, 10000), WAIT_OBJECT_0, "the final callback");
        CloseHandle(discovery.finished);
    }
    WaitForMultipleObjects(DWORD(handles.size()), handles.data(), TRUE, INFINITE);
    for (HANDLE handle : handles)
        CloseHandle(handle);
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void Calls(int calls)
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    BT_RADIO_INFO radio;
    for (int i = 0; i < calls; ++i)
        Expect(BT_QueryRadio(&radio), BT_OK, "BT_QueryRadio");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void Misuse()
{
    BT_RADIO_INFO early;
    Expect(BT_QueryRadio(&early), BT_ERROR_NOT_READY, "BT_QueryRadio before BT_Init");
    Expect(BT_Init(), BT_OK, "BT_Init");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
    BT_RADIO_INFO radio;
    BT_QueryRadio(&radio);  // the backend is ended; its answer is its own
    Expect(BT_Init(), BT_OK, "BT_Init");
}

// Inputs the host has already freed, before BT_Init: the library answers
// BT_ERROR_NOT_READY without reading them, and so must every build.
void StaleBeforeInit()
{
    void* stale = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    VirtualFree(stale, 0, MEM_RELEASE);
    unsigned bytes = 0;
    Expect(BT_Pair(phone, static_cast<const char*>(stale)), BT_ERROR_NOT_READY, "BT_Pair before BT_Init");
    Expect(BT_DUN_Dialup(phone, static_cast<const char*>(stale)), BT_ERROR_NOT_READY, "BT_DUN_Dialup before BT_Init");
    Expect(BT_OPP_SendFile(phone, static_cast<const wchar_t*>(stale), &bytes), BT_ERROR_NOT_READY,
           "BT_OPP_SendFile before BT_Init");
    Expect(BT_Init(), BT_OK, "BT_Init");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void Invalid()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    BT_DEVICE_INFO devices[8];
    int count = 0;
    Expect(BT_ListDevices(devices, -1, &count), BT_ERROR_INVALID_ARGUMENT, "BT_ListDevices at -1");
    Expect(BT_ListDevices(devices, 2147483647, &count), BT_OK, "BT_ListDevices at 2147483647");
    Expect(BT_ListDevices(nullptr, 4, &count), BT_ERROR_INVALID_ARGUMENT, "BT_ListDevices into NULL");
    static char longPin[300];
    memset(longPin, '7', 299);
    Expect(BT_Pair(phone, ""), BT_ERROR_INVALID_ARGUMENT, "BT_Pair with an empty PIN");
    Expect(BT_Pair(phone, longPin), BT_ERROR_INVALID_ARGUMENT, "BT_Pair with a PIN of 299");
    Expect(BT_Pair(phone, "0000"), BT_OK, "BT_Pair 0000");
    int connection = 0, sent = 0, received = 0;
    Expect(BT_SPP_Connect(phone, 1, &connection), BT_OK, "BT_SPP_Connect");
    Expect(BT_SPP_SendData(connection, nullptr, 5, &sent), BT_ERROR_INVALID_ARGUMENT, "BT_SPP_SendData of NULL");
    Expect(BT_SPP_SendData(connection, "abc", -1, &sent), BT_ERROR_INVALID_ARGUMENT, "BT_SPP_SendData of -1");
    char buffer[16];
    Expect(BT_SPP_RecvData(connection, buffer, -1, &received), BT_ERROR_INVALID_ARGUMENT, "BT_SPP_RecvData at -1");
    unsigned int bytesSent = 0;
    Expect(BT_OPP_SendFile(phone, L"", &bytesSent), BT_ERROR_FILE, "BT_OPP_SendFile of an empty path");
    Expect(BT_SPP_Disconnect(connection), BT_OK, "BT_SPP_Disconnect");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void TwoPins()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    Expect(BT_Pair(phone, "0000"), BT_OK, "BT_Pair phone");
    Expect(BT_Pair(0x001A7D000002ull, "1234"), BT_OK, "BT_Pair laptop");
    Expect(BT_Pair(0x001A7D000002ull, "0000"), BT_ERROR_AUTH_FAILED, "BT_Pair laptop, wrong");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

// Each device call queries its device and tries to cancel the discovery,
// which a device call may not.
void __cdecl QueryFromTheCallback(const BT_DEVICE_INFO* device, int, void* context)
{
    auto* discovery = static_cast<Discovery*>(context);
    if (!device) {
        SetEvent(discovery->finished);
        return;
    }
    ++discovery->devices;
    BT_DEVICE_INFO info;
    Expect(BT_QueryDevice(device->address, &info), BT_OK, "BT_QueryDevice from a device call");
    Expect(BT_CancelListDevicesAsync(), BT_ERROR_BUSY, "BT_CancelListDevicesAsync from a device call");
}

void InCallback()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    Discovery discovery = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
    Expect(BT_ListDevicesAsync(QueryFromTheCallback, &discovery), BT_OK, "BT_ListDevicesAsync");
    Expect(WaitForSingleObject(discovery.finished, 10000), WAIT_OBJECT_0, "the final callback");
    CloseHandle(discovery.finished);
    Expect(discovery.devices, 4, "the devices found");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void Shown()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    Expect(BT_Init(), BT_OK, "the second BT_Init");
    Expect(BT_UnPair(0xFFFF001A7D000001ull), BT_ERROR_INVALID_ARGUMENT, "BT_UnPair of no address");
    Expect(BT_Exit(), 1, "the first BT_Exit");
    Expect(BT_Exit(), BT_OK, "the last BT_Exit");
}

void __cdecl ExitFromTheDeviceCall(const BT_DEVICE_INFO* device, int, void* context)
{
    if (device && InterlockedIncrement(static_cast<volatile LONG*>(context)) == 1)
        BT_Exit();  // the last: what vornel.h forbids a device call
}

void ExitInCallback()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    volatile LONG devices = 0;
    Expect(BT_ListDevicesAsync(ExitFromTheDeviceCall, const_cast<LONG*>(&devices)), BT_OK, "BT_ListDevicesAsync");
    for (int waited = 0; devices == 0 && waited < 200; ++waited)
        Sleep(50);
    Sleep(500);  // whatever the backend still calls back
}

DWORD WINAPI QueryOnce(void*)
{
    BT_RADIO_INFO radio;
    Expect(BT_QueryRadio(&radio), BT_OK, "BT_QueryRadio");
    return 0;
}

// A named event of this process's, as a test backend names its signals.
HANDLE Signal(const wchar_t* what)
{
    wchar_t name[64];
    wsprintfW(name, L"VornelTest %s %lu", what, GetCurrentProcessId());
    return CreateEventW(nullptr, TRUE, FALSE, name);
}

// Under a backend that holds BT_QueryRadio until told to go on: a BT_Init
// and a BT_Exit while another thread's call is inside it.
void Alongside()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    const HANDLE inside = Signal(L"in BT_QueryRadio");
    const HANDLE goOn = Signal(L"go");
    const HANDLE worker = CreateThread(nullptr, 0, QueryOnce, nullptr, 0, nullptr);
    Expect(WaitForSingleObject(inside, 10000), WAIT_OBJECT_0, "the call held inside the backend");
    Expect(BT_Init(), BT_OK, "BT_Init alongside");
    Expect(BT_Exit(), 1, "BT_Exit alongside");
    SetEvent(goOn);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    CloseHandle(goOn);
    CloseHandle(inside);
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void Endless(const wchar_t* mapping)
{
    const HANDLE shared = OpenFileMappingW(FILE_MAP_WRITE, FALSE, mapping);
    auto* returned = static_cast<volatile LONG*>(MapViewOfFile(shared, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    if (!returned) {
        ++unexpected;
        return;
    }
    Expect(BT_Init(), BT_OK, "BT_Init");
    for (;;) {
        BT_RADIO_INFO radio;
        BT_QueryRadio(&radio);
        InterlockedIncrement(returned);
    }
}

// The backend's thread stays in the second device call, so that no other
// device and no final call can follow before the host is killed.
void __cdecl HoldTheSecondDevice(const BT_DEVICE_INFO*, int, void* delivered)
{
    if (InterlockedIncrement(static_cast<volatile LONG*>(delivered)) == 2)
        Sleep(INFINITE);
}

void Discovering(const wchar_t* mapping)
{
    const HANDLE shared = OpenFileMappingW(FILE_MAP_WRITE, FALSE, mapping);
    void* delivered = MapViewOfFile(shared, FILE_MAP_WRITE, 0, 0, sizeof(LONG));
    if (!delivered) {
        ++unexpected;
        return;
    }
    Expect(BT_Init(), BT_OK, "BT_Init");
    auto* devices = static_cast<volatile LONG*>(delivered);
    Expect(BT_ListDevicesAsync(HoldTheSecondDevice, delivered), BT_OK, "BT_ListDevicesAsync");
    while (*devices < 2)
        Sleep(10);
    // Long enough for a replay at the recorded pace to see its discovery end.
    for (const ULONGLONG until = GetTickCount64() + 1000; GetTickCount64() < until; Sleep(50)) {
        BT_RADIO_INFO radio;
        Expect(BT_QueryRadio(&radio), BT_OK, "BT_QueryRadio");
    }
    InterlockedIncrement(devices);
    Sleep(INFINITE);
}

struct HeldDiscovery {
    HANDLE firstDevice;
    HANDLE release;
    HANDLE finished;
    volatile LONG devices;
};
volatile LONG strays;

void __cdecl OnHeldDiscovery(const BT_DEVICE_INFO* device, int, void* context)
{
    auto* held = static_cast<HeldDiscovery*>(context);
    if (!device) {
        SetEvent(held->finished);
    } else if (InterlockedIncrement(&held->devices) == 1) {
        SetEvent(held->firstDevice);
        WaitForSingleObject(held->release, 10000);
    }
}

void __cdecl OnStray(const BT_DEVICE_INFO*, int, void*)
{
    InterlockedIncrement(&strays);
}

void Refused(int refusals)
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    HeldDiscovery held = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                          CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
    Expect(BT_ListDevicesAsync(OnHeldDiscovery, &held), BT_OK, "BT_ListDevicesAsync");
    Expect(WaitForSingleObject(held.firstDevice, 10000), WAIT_OBJECT_0, "the first device call");
    int strayContext = 0;
    for (int i = 0; i < refusals; ++i)
        Expect(BT_ListDevicesAsync(OnStray, &strayContext), BT_ERROR_BUSY, "a BT_ListDevicesAsync meanwhile");
    SetEvent(held.release);
    Expect(WaitForSingleObject(held.finished, 10000), WAIT_OBJECT_0, "the final callback");
    Expect(held.devices, 4, "the devices the held discovery's own callback saw");
    Expect(strays, 0, "the calls that reached the refused callers' callback");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

// What a callback that holds to no context saw: the contexts it was given.
HANDLE anyContextFinished;
volatile LONG anyContextDevices;
void* volatile lastContext;

void __cdecl OnAnyContext(const BT_DEVICE_INFO* device, int, void* context)
{
    lastContext = context;
    if (device)
        InterlockedIncrement(&anyContextDevices);
    else
        SetEvent(anyContextFinished);
}

// Against a backend that hands the callback a context of its own: the
// host's callback still gets each call, with that context, as the backend
// gave it.
void OtherContext()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    anyContextFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int context = 0;
    Expect(BT_ListDevicesAsync(OnAnyContext, &context), BT_OK, "BT_ListDevicesAsync");
    Expect(WaitForSingleObject(anyContextFinished, 10000), WAIT_OBJECT_0, "the final callback");
    Expect(anyContextDevices, 4, "the devices the callback saw");
    Expect(lastContext == &context, 0, "the callback getting the host's own context");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void Unended(int discoveries)
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    int context = 0;
    for (int i = 0; i < discoveries; ++i)
        Expect(BT_ListDevicesAsync(OnStray, &context), BT_OK, "BT_ListDevicesAsync");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void WrongLength()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    // Two pages, the second inaccessible: the 16 bytes end at the first's end.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    auto* pages = static_cast<char*>(
        VirtualAlloc(nullptr, 2 * system.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    Expect(VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old), TRUE, "VirtualProtect");
    char* sixteen = pages + system.dwPageSize - 16;
    memcpy(sixteen, "SIXTEEN-BYTES-OK", 16);
    int sent = -1;
    Expect(BT_SPP_SendData(4242, sixteen, 100000000, &sent), BT_ERROR_NOT_FOUND, "BT_SPP_SendData");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

void NegativeCapacity()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    BT_DEVICE_INFO devices[1];
    int count = 0;
    // What a backend answers here is its own; the defective one says BT_OK.
    Expect(BT_ListDevices(devices, -1, &count), BT_OK, "BT_ListDevices");
    BT_RADIO_INFO radio;
    Expect(BT_QueryRadio(&radio), BT_OK, "BT_QueryRadio");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

// The thread's last error is the backend's to leave, as the release
// build's jump leaves it: a host that reads it after a call reads what the
// backend set, however many calls the trace has taken before, and whatever
// files the capture build opened or mapped for them.
void LastError(int calls)
{
    constexpr DWORD hostsOwn = 0xE0001234;
    Expect(BT_Init(), BT_OK, "BT_Init");
    BT_RADIO_INFO radio;
    for (int i = 0; i < calls; ++i) {
        SetLastError(hostsOwn);
        Expect(BT_QueryRadio(&radio), BT_OK, "BT_QueryRadio");
        if (GetLastError() != hostsOwn) {
            printf("the last error after call %d is %08lX\n", i + 2, GetLastError());
            ++unexpected;
            break;
        }
    }
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

__attribute__((noinline)) void CallsOnLittleStack()
{
    BT_RADIO_INFO radio;
    BT_DEVICE_INFO devices[2];
    int count = 0;
    Expect(BT_QueryRadio(&radio), BT_OK, "BT_QueryRadio");
    Expect(BT_ListDevices(devices, 2, &count), BT_ERROR_MORE_DATA, "BT_ListDevices");
    Expect(BT_QueryDevice(phone, devices), BT_OK, "BT_QueryDevice");
}

// Leaves the calls 20 KiB above the bottom of the stack, of which the
// guard pages take the first few.
DWORD WINAPI OnASmallStack(void*)
{
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    char here;
    const size_t left = size_t(reinterpret_cast<ULONG_PTR>(&here) - low);
    constexpr size_t kept = 20 * 1024;
    volatile char* taken = static_cast<char*>(__builtin_alloca(left > kept ? left - kept : 1));
    taken[0] = 0;
    CallsOnLittleStack();
    return 0;
}

void SmallStack()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    const HANDLE thread =
        CreateThread(nullptr, 64 * 1024, OnASmallStack, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    Expect(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0, "the thread");
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    Expect(int(code), 0, "the thread's exit code");
    CloseHandle(thread);
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}

#if defined(__i386__)
void __stdcall OnDeviceStdcall(const BT_DEVICE_INFO* device, int, void* context)
{
    auto* discovery = static_cast<Discovery*>(context);
    if (device)
        ++discovery->devices;
    else
        SetEvent(discovery->finished);
}

void Stdcall()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    Discovery discovery = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
    Expect(BT_ListDevicesAsync(reinterpret_cast<BT_DEVICE_CALLBACK>(OnDeviceStdcall), &discovery), BT_OK,
           "BT_ListDevicesAsync");
    Expect(WaitForSingleObject(discovery.finished, 10000), WAIT_OBJECT_0, "the final callback");
    Expect(discovery.devices, 4, "the devices");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
}
#endif

void Pointers()
{
    Expect(BT_Init(), BT_OK, "BT_Init");
    Discovery discovery = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
    Expect(BT_ListDevicesAsync(OnDevice, &discovery), BT_OK, "BT_ListDevicesAsync");
    Expect(WaitForSingleObject(discovery.finished, 10000), WAIT_OBJECT_0, "the final callback");
    int connection = 0, sent = 0;
    Expect(BT_Pair(phone, "0000"), BT_OK, "BT_Pair");
    Expect(BT_SPP_Connect(phone, 1, &connection), BT_OK, "BT_SPP_Connect");
    static const char payload[] = "ONE-PAYLOAD";
    for (int i = 0; i < 2; ++i)
        Expect(BT_SPP_SendData(connection, payload, int(sizeof payload), &sent), BT_OK, "BT_SPP_SendData");
    Expect(BT_SPP_Disconnect(connection), BT_OK, "BT_SPP_Disconnect");
    Expect(BT_Exit(), BT_OK, "BT_Exit");
    printf("pointers %p %p %p %p\n", reinterpret_cast<void*>(OnDevice), static_cast<void*>(&discovery),
           static_cast<const void*>(payload), static_cast<void*>(&connection));
}

void Twice()
{
    for (const int queries : {5, 3}) {
        const HMODULE library = LoadLibraryW(L"VornelAgain.dll");
        const auto bound = [library](const char* name) {
            return reinterpret_cast<void (*)()>(GetProcAddress(library, name));
        };
        const auto init = reinterpret_cast<PFN_BT_Init>(bound("BT_Init"));
        const auto query = reinterpret_cast<PFN_BT_QueryRadio>(bound("BT_QueryRadio"));
        const auto exit = reinterpret_cast<PFN_BT_Exit>(bound("BT_Exit"));
        if (!init || !query || !exit) {
            ++unexpected;
            return;
        }
        Expect(init(), BT_OK, "BT_Init");
        for (int i = 0; i < queries; ++i) {
            BT_RADIO_INFO radio;
            Expect(query(&radio), BT_OK, "BT_QueryRadio");
        }
        Expect(exit(), BT_OK, "BT_Exit");
        FreeLibrary(library);
    }
}

std::wstring PipeName()
{
    return L"\\\\.\\pipe\\VornelNeverEnds-" + std::to_wstring(GetCurrentProcessId());
}

// The push's own thread: the backend reads the pipe, which never ends.
DWORD WINAPI PushForever(void*)
{
    unsigned int bytes = 0;
    BT_OPP_SendFile(phone, PipeName().c_str(), &bytes);
    return 0;
}

// Returns once the second thread is inside BT_OPP_SendFile, the backend
// reading the pipe; false when it could not be set up.
bool StartAPushThatNeverEnds()
{
    const HANDLE pipe =
        CreateNamedPipeW(PipeName().c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return false;
    Expect(BT_Init(), BT_OK, "BT_Init");
    Expect(BT_Pair(phone, "0000"), BT_OK, "BT_Pair");
    if (!CreateThread(nullptr, 0, PushForever, nullptr, 0, nullptr))
        return false;
    return ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
}

void Hung(const wchar_t* mapping)
{
    const HANDLE shared = OpenFileMappingW(FILE_MAP_WRITE, FALSE, mapping);
    auto* inside = static_cast<volatile LONG*>(MapViewOfFile(shared, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    if (!inside || !StartAPushThatNeverEnds()) {
        ++unexpected;
        return;
    }
    InterlockedIncrement(inside);
    Sleep(INFINITE);
}

void ExitMidCall()
{
    if (!StartAPushThatNeverEnds())
        ++unexpected;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"privacy")
        Privacy();
    else if (mode == L"threads" && argc == 4)
        Threads(_wtoi(argv[2]), _wtoi(argv[3]));
    else if (mode == L"calls" && argc == 3)
        Calls(_wtoi(argv[2]));
    else if (mode == L"misuse")
        Misuse();
    else if (mode == L"stale-before-init")
        StaleBeforeInit();
    else if (mode == L"invalid")
        Invalid();
    else if (mode == L"twopins")
        TwoPins();
    else if (mode == L"incallback")
        InCallback();
    else if (mode == L"shown")
        Shown();
    else if (mode == L"exitincallback")
        ExitInCallback();
    else if (mode == L"alongside")
        Alongside();
    else if (mode == L"endless" && argc == 3)
        Endless(argv[2]);
    else if (mode == L"discovering" && argc == 3)
        Discovering(argv[2]);
    else if (mode == L"refused" && argc == 3)
        Refused(_wtoi(argv[2]));
    else if (mode == L"other-context")
        OtherContext();
    else if (mode == L"unended" && argc == 3)
        Unended(_wtoi(argv[2]));
    else if (mode == L"wrong-length")
        WrongLength();
    else if (mode == L"negative-capacity")
        NegativeCapacity();
    else if (mode == L"last-error" && argc == 3)
        LastError(_wtoi(argv[2]));
    else if (mode == L"small-stack")
        SmallStack();
#if defined(__i386__)
    else if (mode == L"stdcall")
        Stdcall();
#endif
    else if (mode == L"pointers")
        Pointers();
    else if (mode == L"twice")
        Twice();
    else if (mode == L"hung" && argc == 3)
        Hung(argv[2]);
    else if (mode == L"exitmidcall")
        ExitMidCall();
    else
        return 2;
    return unexpected ? 1 : 0;
}
