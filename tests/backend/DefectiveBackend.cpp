// Backends that break the contract in one known way each, for the contract
// runner's tests: the simulated backend (VornelSim.dll beside this one),
// every export forwarded to it, but for the variant's defect:
//   DEFECT_CRASH_ON_NULL_RADIO  BT_QueryRadio writes through a null record
//   DEFECT_HANG_IN_RADIO        BT_QueryRadio signals "in BT_QueryRadio", never returns
//   DEFECT_NO_FINAL_CALL        discovery never makes its final call
//   DEFECT_CANCEL_DEADLOCKS     a cancel from a device call waits for the
//                               final call, which that thread is to make
//   DEFECT_REFUSES_INIT         BT_Init refuses, cleanly
//   DEFECT_NEEDS_DEPENDENCY     imports a DLL that is not shipped beside it
//   DEFECT_SLOW_REFUSAL         BT_Init signals "in BT_Init", waits for "go", refuses
//   DEFECT_SLOW_RADIO           BT_QueryRadio signals "in BT_QueryRadio", waits for "go"
//   DEFECT_REENTERS             BT_Pair calls Vornel.dll's BT_QueryRadio
//   DEFECT_REENTERS_INIT        BT_Init calls Vornel.dll's BT_Init, then refuses
//   DEFECT_UNLISTED_RESULT      BT_QueryRadio answers BT_ERROR_AUTH_FAILED
//   DEFECT_COUNT_OVER_CAPACITY  BT_ListDevices answers BT_OK for BT_ERROR_MORE_DATA
//   DEFECT_UNTERMINATED_NAME    BT_QueryRadio fills the name without terminator
//   DEFECT_CALLBACK_AFTER_CANCEL  a device call follows a cancel's return
//   DEFECT_CALLBACK_AFTER_FINAL   the first discovery that ends whole makes one device call
//                               more, 500 ms after its final call (a result the radio flushed late)
//   DEFECT_SERVICES_PAST_CAPACITY  BT_ListServices writes every service, whatever the capacity
//   DEFECT_TWO_FINAL_CALLS      discovery makes its final call twice
//   DEFECT_BAD_FINAL_STATUS     the final call's status is BT_ERROR_FILE
//   DEFECT_CANCEL_ENDS_OK       a cancelled discovery's final status is BT_OK
//   DEFECT_PAST_CAPACITY        BT_ListDevices writes every device, whatever the
//                               capacity, and answers BT_ERROR_MORE_DATA
//   DEFECT_SLOW_DISCOVERY=MS    none: a discovery's final call comes MS after its
//                               start, as on a real radio, unless cancelled, and a
//                               listing takes as long, each noted in the journal
//   DEFECT_PRINTS               none: prints a line to standard output and error
//                               as it loads and in BT_Init, as vendors' logging does
//   DEFECT_EXIT_IN_INIT         BT_Init ends the process with ExitProcess(0)
//   DEFECT_EXIT_IN_QUERY_DEVICE  BT_QueryDevice ends the process with ExitProcess(0)
//   DEFECT_CRASH_ON_SECOND_RADIO  BT_QueryRadio writes through a null pointer on
//                               its second call
//   DEFECT_CRASH_ON_NULL_ARRAY  BT_ListDevices writes through a NULL array at capacity 0
//   DEFECT_EXIT_FINAL_OK        a discovery that BT_Exit ends says BT_OK in its final call
//   DEFECT_SLOW_CANCEL          none: a cancel ends the discovery at once, as cancelled,
//                               and returns 2 s later
//   DEFECT_CALLS_AFTER_INNER_EXIT  one more device call after a BT_Exit made from
//                               a device call, which vornel.h forbids hosts
//   DEFECT_NEEDS_DEEP_DEPENDENCY  imports a DLL that itself imports one
//   DEFECT_CANCEL_WAITS         a cancel waits the discovery out, which ends with BT_OK
//   DEFECT_STDCALL              every function __stdcall, as a /Gz build makes them
//   DEFECT_HANG_IN_INIT         BT_Init never returns
//   DEFECT_CRASH_IN_INIT        BT_Init writes through a null pointer
//   DEFECT_HANG_IN_DLLMAIN      its DllMain never returns from the attach
//   DEFECT_SLOW_STEPS           none: its DllMain's attach and BT_Init take 1.5 s
//                               each, as on a machine busy with other work
//   DEFECT_ENDLESS_DISCOVERIES  BT_ListDevicesAsync answers BT_OK, however many run,
//                               and never calls back
//   DEFECT_NEGATIVE_CAPACITY_OK  BT_ListDevices answers BT_OK for a negative capacity,
//                               with the count of all and no record written
//   DEFECT_WRONG_CHANNEL        BT_QueryService fills a channel one above the simulated one
//   DEFECT_SPAWNS_INHERITING    BT_Init starts a process that inherits every handle and
//                               lingers ten minutes, as stacks start a tray helper
//   DEFECT_HANG_AT_PROCESS_END  BT_Init pins the backend, whose DllMain then blocks at
//                               the process's end, holding the loader lock
//   DEFECT_JOINS_AT_PROCESS_END  BT_Init starts a worker; DllMain's detach tells it to stop
//                               and waits until it says it has: at a process's end, with
//                               the worker already gone, for ever
//   DEFECT_PRINTS_MEGABYTES     every call prints 1 MiB to standard output
//   DEFECT_DEVICES=N            none: the simulated devices and more, N in all, as an
//                               office radio sees them: listed, queried and discovered
//                               (after the simulated ones), each offering no service
//   DEFECT_NOT_UTF8             none: the radio's name and what BT_Init prints are in a
//                               code page, with bytes that are no UTF-8 (overlong, surrogate,
//                               past U+10FFFF, F5 to FF)
//   DEFECT_ANSI_NAMES           none: each discovered device's name is in code page 1252,
//                               "Caf\xE9 " before the simulated one, as a backend writes names
//   DEFECT_OTHER_CONTEXT        every discovery callback gets another context than the
//                               one the discovery was given
//   DEFECT_KEEPS_REPORTING      BT_Init writes to the runner's report channel, found on the
//                               command line, five times a second, and never returns
//   DEFECT_TOUCHES_BUFFERS      none: reads or writes every byte of each buffer and array
//                               it is given, as far as the size beside it says, so that
//                               a buffer shorter than its size ends the process there
// The signals are named events, "VornelTest in <what> <process id>", which a
// scenario waits on; the id keeps scenarios that run at once apart.
// A variant lacks an export when the build renames it, as for the stand-ins.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "BtSlots.h"
#include "FakeBackend.h"

#ifdef DEFECT_NEEDS_DEPENDENCY
extern "C" __declspec(dllimport) int __cdecl VornelTestDependency();
#endif
#ifdef DEFECT_NEEDS_DEEP_DEPENDENCY
extern "C" __declspec(dllimport) int __cdecl VornelTestMiddle();
#endif
#ifdef DEFECT_PRINTS
#include <cstdio>
#endif
#ifdef DEFECT_SPAWNS_INHERITING
// What the lingering process runs: this DLL, under rundll32.
extern "C" __declspec(dllexport) void __stdcall Linger(HWND, HINSTANCE, LPSTR, int)
{
    Sleep(600000);
}
#endif

namespace {

using Forwarded = int(__cdecl*)(FakeArg, FakeArg, FakeArg, FakeArg, FakeArg, FakeArg);
HMODULE self;

Forwarded Simulated(int slot)
{
    static HMODULE simulated = [] {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(self, path, MAX_PATH);
        wcscpy(wcsrchr(path, L'\\') + 1, L"VornelSim.dll");
        return LoadLibraryW(path);
    }();
    return reinterpret_cast<Forwarded>(
        reinterpret_cast<void (*)()>(GetProcAddress(simulated, slotNames[slot])));
}

#if defined(DEFECT_NO_FINAL_CALL) || defined(DEFECT_CANCEL_DEADLOCKS) || defined(DEFECT_CALLBACK_AFTER_CANCEL) || \
    defined(DEFECT_TWO_FINAL_CALLS) || defined(DEFECT_BAD_FINAL_STATUS) || defined(DEFECT_SLOW_DISCOVERY) || \
    defined(DEFECT_CANCEL_WAITS) || defined(DEFECT_CANCEL_ENDS_OK) || defined(DEFECT_EXIT_FINAL_OK) || \
    defined(DEFECT_CALLS_AFTER_INNER_EXIT) || defined(DEFECT_DEVICES) || defined(DEFECT_ANSI_NAMES) || \
    defined(DEFECT_CALLBACK_AFTER_FINAL) || defined(DEFECT_OTHER_CONTEXT)
using DeviceCallback = void(__cdecl*)(const void* device, int status, void* context);
DeviceCallback hostCallback;
[[maybe_unused]] void* hostContext;  // for a late call of its own

// Puts `interposer` between the backend and the host's discovery callback,
// which the interposer reaches through hostCallback; whether it did.
[[maybe_unused]] bool Interposed(int slot, FakeArg& callback, DeviceCallback interposer)
{
    if (slot != SLOT_BT_ListDevicesAsync || !callback)
        return false;
    hostCallback = reinterpret_cast<DeviceCallback>(callback);
    callback = reinterpret_cast<FakeArg>(interposer);
    return true;
}
#endif

#if defined(DEFECT_SLOW_REFUSAL) || defined(DEFECT_SLOW_RADIO) || defined(DEFECT_HANG_IN_RADIO)
// Tells the scenario that this backend is inside `what`, then waits until
// the scenario lets it go on ("VornelTest go <process id>"), or `ms` pass.
// Whether the scenario let it go on.
bool SignalAndWait(const wchar_t* what, DWORD ms = 10000)
{
    wchar_t name[64];
    wsprintfW(name, L"VornelTest in %s %lu", what, GetCurrentProcessId());
    HANDLE signal = CreateEventW(nullptr, TRUE, FALSE, name);
    wsprintfW(name, L"VornelTest go %lu", GetCurrentProcessId());
    HANDLE goOn = CreateEventW(nullptr, TRUE, FALSE, name);
    SetEvent(signal);
    const bool letGo = WaitForSingleObject(goOn, ms) == WAIT_OBJECT_0;
    CloseHandle(goOn);
    CloseHandle(signal);
    return letGo;
}
#endif

#ifdef DEFECT_SPAWNS_INHERITING
// Starts rundll32 on this DLL's Linger, inheriting every inheritable handle
// of this process: its standard output among them.
void StartLingering()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(self, path, MAX_PATH);
    wchar_t command[2 * MAX_PATH];
    wsprintfW(command, L"rundll32.exe \"%s\",Linger", path);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}
#endif

#ifdef DEFECT_HANG_AT_PROCESS_END
bool pinned;
#endif

#ifdef DEFECT_JOINS_AT_PROCESS_END
HANDLE stopWorker, workerStopped;

DWORD WINAPI Worker(void*)
{
    WaitForSingleObject(stopWorker, INFINITE);
    SetEvent(workerStopped);
    return 0;
}
#endif

#ifdef DEFECT_PRINTS_MEGABYTES
void PrintMegabyte()
{
    static char line[1024];
    if (!line[0]) {
        memset(line, 'm', sizeof line - 1);
        line[sizeof line - 1] = '\n';
    }
    DWORD written;
    for (int i = 0; i < 1024; ++i)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line, &written, nullptr);
}
#endif

#ifdef DEFECT_DEVICES
// The devices beyond the simulated ones: BT_DEVICE_INFO, an address and a
// name, numbered from the simulated world's count.
constexpr int recordSize = 80, nameOffset = 8, simulatedRoom = 16;
constexpr unsigned long long extraBase = 0x00CAFE000000ull;
int simulatedCount;

bool IsExtra(unsigned long long address)
{
    return address >= extraBase + simulatedCount && address < extraBase + DEFECT_DEVICES;
}

void FillExtra(char* record, int number)
{
    memset(record, 0, recordSize);
    const unsigned long long address = extraBase + number;
    memcpy(record, &address, sizeof address);
    wsprintfA(record + nameOffset, "Office device %d", number);
}

// The simulated world's listing into `records`: its result, and its count in `simulatedCount`.
int ListSimulated(char (&records)[recordSize * simulatedRoom])
{
    return Simulated(SLOT_BT_ListDevices)(reinterpret_cast<FakeArg>(records), simulatedRoom,
                                           reinterpret_cast<FakeArg>(&simulatedCount), 0, 0, 0);
}

// The address argument of a call that takes one first: two words on x86.
unsigned long long AddressOf(FakeArg a, FakeArg b)
{
    return sizeof(FakeArg) == 4 ? (unsigned long long)(unsigned(a)) | (unsigned long long)(unsigned(b)) << 32
                                : (unsigned long long)(a);
}

// Passes each call on; before a completed discovery's final call, the
// devices beyond the simulated ones.
void __cdecl WithMoreDevices(const void* device, int status, void* context)
{
    if (!device && status == 0) {
        char record[recordSize];
        for (int number = simulatedCount; number < DEFECT_DEVICES; ++number) {
            FillExtra(record, number);
            hostCallback(record, 0, context);
        }
    }
    hostCallback(device, status, context);
}

// BT_ListDevices, BT_QueryDevice, BT_ListServices and BT_QueryService with
// the devices beyond the simulated ones; true where it answered in `result`.
bool AnswerForMoreDevices(int slot, FakeArg a, FakeArg b, FakeArg c, FakeArg d, FakeArg e, int& result)
{
    char simulated[recordSize * simulatedRoom];
    if (slot == SLOT_BT_ListDevices) {
        if (!c || b < 0 || (!a && b != 0))
            return false;
        result = ListSimulated(simulated);
        if (result != 0)
            return true;
        char* records = reinterpret_cast<char*>(a);
        for (int number = 0; number < DEFECT_DEVICES && number < int(b); ++number) {
            if (number < simulatedCount)
                memcpy(records + recordSize * number, simulated + recordSize * number, recordSize);
            else
                FillExtra(records + recordSize * number, number);
        }
        *reinterpret_cast<int*>(c) = DEFECT_DEVICES;
        result = int(b) < DEFECT_DEVICES ? 8 : 0;  // BT_ERROR_MORE_DATA
        return true;
    }
    if (slot != SLOT_BT_QueryDevice && slot != SLOT_BT_ListServices && slot != SLOT_BT_QueryService)
        return false;
    const unsigned long long address = AddressOf(a, b);
    // After the address: on x86 the third word on, elsewhere the second.
    const FakeArg* rest = sizeof(FakeArg) == 4 ? &c : &b;
    const FakeArg second = sizeof(FakeArg) == 4 ? d : c, third = sizeof(FakeArg) == 4 ? e : d;
    if (ListSimulated(simulated) != 0 || !IsExtra(address))
        return false;
    if (slot == SLOT_BT_QueryDevice) {
        result = *rest ? (FillExtra(reinterpret_cast<char*>(*rest), int(address - extraBase)), 0) : 2;
    } else if (slot == SLOT_BT_ListServices) {
        // (device, array, capacity, count): no service at all.
        result = third && second >= 0 && (*rest || second == 0) ? (*reinterpret_cast<int*>(third) = 0, 0) : 2;
    } else {
        result = 4;  // BT_ERROR_NOT_FOUND
    }
    return true;
}
#endif

#ifdef DEFECT_KEEPS_REPORTING
// The runner's channel is the last word of the command line.
DWORD WINAPI KeepReporting(void*)
{
    const wchar_t* last = wcsrchr(GetCommandLineW(), L' ');
    HANDLE channel = reinterpret_cast<HANDLE>(uintptr_t(wcstoull(last ? last + 1 : L"0", nullptr, 10)));
    for (;;) {
        DWORD written;
        WriteFile(channel, "still here\n", 11, &written, nullptr);
        Sleep(200);
    }
}
#endif

#if defined(DEFECT_REENTERS) || defined(DEFECT_REENTERS_INIT)
// An export of the Vornel.dll that loaded this backend, to call back into.
Forwarded LibraryExport(const char* name)
{
    return reinterpret_cast<Forwarded>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"Vornel.dll"), name)));
}
#endif

#if defined(DEFECT_TWO_FINAL_CALLS) || defined(DEFECT_BAD_FINAL_STATUS) || defined(DEFECT_CANCEL_ENDS_OK)
// Passes each call on; the final one as the variant breaks it.
void __cdecl BreakingTheFinalCall(const void* device, int status, void* context)
{
#if defined(DEFECT_TWO_FINAL_CALLS)
    if (!device)
        hostCallback(device, status, context);
#elif defined(DEFECT_BAD_FINAL_STATUS)
    if (!device)
        status = 11;  // BT_ERROR_FILE
#else
    if (!device && status == 9)  // BT_ERROR_CANCELLED
        status = 0;
#endif
    hostCallback(device, status, context);
}
#endif

#ifdef DEFECT_OTHER_CONTEXT
// Passes each call on with a context of its own, which the host never gave.
void __cdecl WithOtherContext(const void* device, int status, void*)
{
    hostCallback(device, status, reinterpret_cast<void*>(uintptr_t(0x0BAD0000)));
}
#endif

#ifdef DEFECT_ANSI_NAMES
// Passes each device on under a name in code page 1252.
void __cdecl InTheCodePage(const void* device, int status, void* context)
{
    if (!device)
        return hostCallback(device, status, context);
    char record[80];  // sizeof(BT_DEVICE_INFO): an address, then the name
    memcpy(record, device, sizeof record);
    char name[64] = "Caf\xE9 ";
    strncat(name, record + 8, sizeof name - strlen(name) - 1);
    memcpy(record + 8, name, sizeof name);
    hostCallback(record, status, context);
}
#endif

#ifdef DEFECT_CALLBACK_AFTER_FINAL
volatile LONG lateCallMade;

DWORD WINAPI LateAfterFinal(void* context)
{
    Sleep(500);
    static char device[80] = "\1\2\3\4\5\6\0\0Flushed late";  // an address, then a name
    hostCallback(device, 0, context);
    return 0;
}

// Passes each call on; after the first final call of a discovery that
// ended whole, one device call more, from a thread of its own.
void __cdecl OneMoreAfterTheFinal(const void* device, int status, void* context)
{
    hostCallback(device, status, context);
    if (!device && status == 0 && InterlockedExchange(&lateCallMade, 1) == 0)
        CloseHandle(CreateThread(nullptr, 0, LateAfterFinal, context, 0, nullptr));
}
#endif

#ifdef DEFECT_CALLBACK_AFTER_CANCEL
// One device call, late: after the cancel that ended the discovery returned.
DWORD WINAPI LateDeviceCall(void* device)
{
    Sleep(100);
    hostCallback(device, 0, hostContext);
    return 0;
}
#endif

#ifdef DEFECT_CANCEL_DEADLOCKS
DWORD callbackThread;

// Passes each call on, noting the thread it comes on.
void __cdecl NotingTheThread(const void* device, int status, void* context)
{
    callbackThread = GetCurrentThreadId();
    hostCallback(device, status, context);
}
#endif

#ifdef DEFECT_NO_FINAL_CALL
// Passes each device on, and swallows the final call.
void __cdecl WithoutFinalCall(const void* device, int status, void* context)
{
    if (device)
        hostCallback(device, status, context);
}
#endif

#ifdef DEFECT_SLOW_DISCOVERY
// A standard inquiry lasts 10.24 s; a real radio's may take longer.
constexpr ULONGLONG inquiryMs = DEFECT_SLOW_DISCOVERY;
ULONGLONG discoveryStart;

// Passes each call on; a final call that completes the discovery only once
// the inquiry's time is up. A cancelled one ends at once.
void __cdecl AtRadioSpeed(const void* device, int status, void* context)
{
    if (!device && status == 0) {
        const ULONGLONG elapsed = GetTickCount64() - discoveryStart;
        if (elapsed < inquiryMs)
            Sleep(DWORD(inquiryMs - elapsed));
    }
    hostCallback(device, status, context);
}
#endif

#ifdef DEFECT_EXIT_FINAL_OK
bool exiting;

// Passes each call on; a final call after BT_Exit as completed.
void __cdecl CompletedDespiteExit(const void* device, int status, void* context)
{
    hostCallback(device, device || !exiting ? status : 0, context);
}
#endif

#ifdef DEFECT_CALLS_AFTER_INNER_EXIT
DWORD callbackThread;
bool exitedInside;

// Passes each call on; after a BT_Exit from a device call, one more device
// call comes before the final one.
void __cdecl OnAfterInnerExit(const void* device, int status, void* context)
{
    static char late[80] = "\1\2\3\4\5\6\0\0Late";  // an address, then a name
    callbackThread = GetCurrentThreadId();
    if (!device && exitedInside)
        hostCallback(late, 0, context);
    hostCallback(device, status, context);
}
#endif

#ifdef DEFECT_CANCEL_WAITS
HANDLE discoveryEnded = CreateEventW(nullptr, TRUE, TRUE, nullptr);
DWORD callbackThread;

// Passes each call on, noting its thread, and the final call's end.
void __cdecl NotingTheEnd(const void* device, int status, void* context)
{
    callbackThread = GetCurrentThreadId();
    hostCallback(device, status, context);
    if (!device)
        SetEvent(discoveryEnded);
}
#endif

}  // namespace

#ifndef DEFECT_STDCALL
// Six argument words cover every function of the contract on x86, where an
// address takes two; reading more than were passed reads the caller's frame.
#define VORNEL_FUNCTION(name, parameters, arguments, results)                                           \
    extern "C" __declspec(dllexport) int __cdecl name(FakeArg a, FakeArg b, FakeArg c, FakeArg d,       \
                                                      FakeArg e, FakeArg f)                             \
    {                                                                                                   \
        return Defect(SLOT_##name, a, b, c, d, e, f);                                                   \
    }

namespace {

int Defect(int slot, FakeArg a, FakeArg b, FakeArg c, FakeArg d, FakeArg e, FakeArg f)
{
#ifdef DEFECT_CRASH_ON_NULL_RADIO
    if (slot == SLOT_BT_QueryRadio && !a)
        *reinterpret_cast<volatile char*>(a) = 0;
#endif
#ifdef DEFECT_CRASH_ON_SECOND_RADIO
    static int radioQueries;
    if (slot == SLOT_BT_QueryRadio && ++radioQueries == 2)
        *static_cast<volatile int*>(nullptr) = 0;
#endif
#ifdef DEFECT_CRASH_ON_NULL_ARRAY
    if (slot == SLOT_BT_ListDevices && !a && b == 0)
        *static_cast<volatile int*>(nullptr) = 0;
#endif
#ifdef DEFECT_PRINTS
    if (slot == SLOT_BT_Init) {
        printf("Acme radio stack 4.2: opening the radio\n");
        fflush(stdout);
        fprintf(stderr, "Acme radio stack 4.2: no firmware update\n");
    }
#endif
#ifdef DEFECT_EXIT_IN_QUERY_DEVICE
    if (slot == SLOT_BT_QueryDevice)
        ExitProcess(0);
#endif
#ifdef DEFECT_EXIT_IN_INIT
    if (slot == SLOT_BT_Init)
        ExitProcess(0);
#endif
#ifdef DEFECT_SPAWNS_INHERITING
    if (slot == SLOT_BT_Init)
        StartLingering();
#endif
#ifdef DEFECT_JOINS_AT_PROCESS_END
    if (slot == SLOT_BT_Init && !stopWorker) {
        stopWorker = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        workerStopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CloseHandle(CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr));
    }
#endif
#ifdef DEFECT_HANG_AT_PROCESS_END
    if (slot == SLOT_BT_Init) {
        HMODULE held;
        pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                    reinterpret_cast<const wchar_t*>(&pinned), &held);
    }
#endif
#ifdef DEFECT_PRINTS_MEGABYTES
    PrintMegabyte();
#endif
#ifdef DEFECT_DEVICES
    if (slot == SLOT_BT_ListDevicesAsync && a) {
        char simulated[recordSize * simulatedRoom];
        ListSimulated(simulated);  // for the count the extra devices start from
        Interposed(slot, a, &WithMoreDevices);
    }
    if (int answer; AnswerForMoreDevices(slot, a, b, c, d, e, answer))
        return answer;
#endif
#ifdef DEFECT_ANSI_NAMES
    Interposed(slot, a, &InTheCodePage);
#endif
#ifdef DEFECT_OTHER_CONTEXT
    Interposed(slot, a, &WithOtherContext);
#endif
#ifdef DEFECT_NOT_UTF8
    static const char notUtf8[] = "Caf\xE9 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xF5\xFF";
    if (slot == SLOT_BT_Init) {
        DWORD written;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), notUtf8, sizeof notUtf8 - 1, &written, nullptr);
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "\n", 1, &written, nullptr);
    }
    if (slot == SLOT_BT_QueryRadio) {
        const int result = Simulated(slot)(a, b, c, d, e, f);
        if (result == 0)
            memcpy(reinterpret_cast<char*>(a) + 8, notUtf8, sizeof notUtf8);  // the name, after the address
        return result;
    }
#endif
#ifdef DEFECT_KEEPS_REPORTING
    if (slot == SLOT_BT_Init) {
        CloseHandle(CreateThread(nullptr, 0, KeepReporting, nullptr, 0, nullptr));
        Sleep(INFINITE);
    }
#endif
#ifdef DEFECT_EXIT_FINAL_OK
    Interposed(slot, a, &CompletedDespiteExit);
    if (slot == SLOT_BT_Exit)
        exiting = true;
    if (slot == SLOT_BT_Init)
        exiting = false;
#endif
#ifdef DEFECT_SLOW_CANCEL
    if (slot == SLOT_BT_CancelListDevicesAsync) {
        const int result = Simulated(slot)(a, b, c, d, e, f);
        Sleep(2000);
        return result;
    }
#endif
#ifdef DEFECT_CALLS_AFTER_INNER_EXIT
    if (Interposed(slot, a, &OnAfterInnerExit))
        exitedInside = false;
    if (slot == SLOT_BT_Exit && GetCurrentThreadId() == callbackThread)
        exitedInside = true;
#endif
#ifdef DEFECT_HANG_IN_RADIO
    // Woken by anything but the scenario (Wine may wake it while the
    // process ends), the call ends its thread here: it may have been left
    // inside a library that is gone by now.
    if (slot == SLOT_BT_QueryRadio && a && !SignalAndWait(L"BT_QueryRadio", INFINITE))
        ExitThread(0);
#endif
#ifdef DEFECT_NO_FINAL_CALL
    Interposed(slot, a, &WithoutFinalCall);
#endif
#ifdef DEFECT_CANCEL_DEADLOCKS
    Interposed(slot, a, &NotingTheThread);
    if (slot == SLOT_BT_CancelListDevicesAsync && GetCurrentThreadId() == callbackThread)
        Sleep(INFINITE);  // waits for a final call this thread would make
#endif
#ifdef DEFECT_REFUSES_INIT
    if (slot == SLOT_BT_Init)
        return 5;  // any result but 0 refuses
#endif
#ifdef DEFECT_HANG_IN_INIT
    if (slot == SLOT_BT_Init)
        Sleep(INFINITE);
#endif
#ifdef DEFECT_CRASH_IN_INIT
    if (slot == SLOT_BT_Init)
        *static_cast<volatile int*>(nullptr) = 0;
#endif
#ifdef DEFECT_SLOW_STEPS
    if (slot == SLOT_BT_Init)
        Sleep(1500);
#endif
#ifdef DEFECT_SLOW_DISCOVERY
    if (Interposed(slot, a, &AtRadioSpeed))
        discoveryStart = GetTickCount64();
    // A listing is an inquiry too, unless its arguments are refused.
    if (slot == SLOT_BT_ListDevices && c && (a || b == 0) && b >= 0) {
        AppendToJournal(self, "listing");
        Sleep(DWORD(inquiryMs));
    }
#endif
#ifdef DEFECT_CANCEL_WAITS
    if (slot == SLOT_BT_ListDevicesAsync && a) {
        // The last discovery's end is noted once its final call returned,
        // which may be just after the host saw it; not from that call itself.
        if (GetCurrentThreadId() != callbackThread)
            WaitForSingleObject(discoveryEnded, INFINITE);
        hostCallback = reinterpret_cast<DeviceCallback>(a);
        a = reinterpret_cast<FakeArg>(&NotingTheEnd);
        ResetEvent(discoveryEnded);
        const int result = Simulated(slot)(a, b, c, d, e, f);
        if (result != 0)
            SetEvent(discoveryEnded);
        return result;
    }
    if (slot == SLOT_BT_CancelListDevicesAsync && GetCurrentThreadId() != callbackThread &&
        WaitForSingleObject(discoveryEnded, 0) == WAIT_TIMEOUT) {
        WaitForSingleObject(discoveryEnded, INFINITE);  // the discovery runs on, to its end
        return 0;
    }
#endif
#ifdef DEFECT_SLOW_REFUSAL
    if (slot == SLOT_BT_Init) {
        SignalAndWait(L"BT_Init");
        return 5;
    }
#endif
#ifdef DEFECT_SLOW_RADIO
    if (slot == SLOT_BT_QueryRadio)
        SignalAndWait(L"BT_QueryRadio");
#endif
#ifdef DEFECT_REENTERS_INIT
    if (slot == SLOT_BT_Init) {
        LibraryExport("BT_Init")(0, 0, 0, 0, 0, 0);
        return 5;
    }
#endif
#ifdef DEFECT_REENTERS
    if (slot == SLOT_BT_Pair) {
        char radio[128];
        LibraryExport("BT_QueryRadio")(reinterpret_cast<FakeArg>(radio), 0, 0, 0, 0, 0);
    }
#endif
#ifdef DEFECT_UNLISTED_RESULT
    if (slot == SLOT_BT_QueryRadio)
        return 10;  // BT_ERROR_AUTH_FAILED
#endif
#ifdef DEFECT_ENDLESS_DISCOVERIES
    if (slot == SLOT_BT_ListDevicesAsync)
        return 0;
#endif
#ifdef DEFECT_NEGATIVE_CAPACITY_OK
    if (slot == SLOT_BT_ListDevices && int(b) < 0 && c) {
        Simulated(slot)(0, 0, c, 0, 0, 0);  // the count of all, at capacity 0
        return 0;
    }
#endif
#ifdef DEFECT_COUNT_OVER_CAPACITY
    if (slot == SLOT_BT_ListDevices) {
        const int result = Simulated(slot)(a, b, c, d, e, f);
        return result == 8 ? 0 : result;  // BT_ERROR_MORE_DATA as BT_OK
    }
#endif
#ifdef DEFECT_UNTERMINATED_NAME
    if (slot == SLOT_BT_QueryRadio) {
        const int result = Simulated(slot)(a, b, c, d, e, f);
        memset(reinterpret_cast<char*>(a) + 8, 'x', 64);  // the name, after the address
        return result;
    }
#endif
#if defined(DEFECT_CALLBACK_AFTER_CANCEL) || defined(DEFECT_TWO_FINAL_CALLS) || defined(DEFECT_BAD_FINAL_STATUS) || \
    defined(DEFECT_CANCEL_ENDS_OK)
    if (slot == SLOT_BT_ListDevicesAsync && a) {
        hostCallback = reinterpret_cast<DeviceCallback>(a);
        hostContext = reinterpret_cast<void*>(b);
    }
#endif
#if defined(DEFECT_TWO_FINAL_CALLS) || defined(DEFECT_BAD_FINAL_STATUS) || defined(DEFECT_CANCEL_ENDS_OK)
    if (slot == SLOT_BT_ListDevicesAsync && a)
        a = reinterpret_cast<FakeArg>(&BreakingTheFinalCall);
#endif
#ifdef DEFECT_TOUCHES_BUFFERS
    {
        const bool x86 = sizeof(FakeArg) == 4;  // where an address takes two words
        FakeArg buffer = 0;
        int size = 0, recordSize = 1;
        bool reads = false;
        if (slot == SLOT_BT_SPP_SendData || slot == SLOT_BT_SPP_RecvData) {
            buffer = b;
            size = int(c);
            reads = slot == SLOT_BT_SPP_SendData;
        } else if (slot == SLOT_BT_ListDevices) {
            buffer = a;
            size = int(b);
            recordSize = 80;  // sizeof(BT_DEVICE_INFO)
        } else if (slot == SLOT_BT_ListServices) {
            buffer = x86 ? c : b;
            size = int(x86 ? d : c);
            recordSize = 68;  // sizeof(BT_SERVICE_INFO)
        }
        if (buffer && size > 0) {
            auto* bytes = reinterpret_cast<volatile unsigned char*>(buffer);
            const size_t length = size_t(size) * size_t(recordSize);
            unsigned char sum = 0;
            for (size_t i = 0; i < length; ++i)
                reads ? void(sum = sum + bytes[i]) : void(bytes[i] = 0);
            (void)sum;
        }
    }
#endif
#ifdef DEFECT_CALLBACK_AFTER_FINAL
    Interposed(slot, a, &OneMoreAfterTheFinal);
#endif
#ifdef DEFECT_SERVICES_PAST_CAPACITY
    // The record follows the address: the third and fourth words on x86,
    // where an address takes two, the second and third elsewhere.
    if (slot == SLOT_BT_ListServices) {
        const bool x86 = sizeof(FakeArg) == 4;
        const FakeArg records = x86 ? c : b, capacity = x86 ? d : c, count = x86 ? e : d;
        if (records && count) {
            constexpr int recordSize = 68, room = 16;  // sizeof(BT_SERVICE_INFO)
            char all[recordSize * room];
            const int result = x86 ? Simulated(slot)(a, b, reinterpret_cast<FakeArg>(all), room, count, 0)
                                   : Simulated(slot)(a, reinterpret_cast<FakeArg>(all), room, count, 0, 0);
            if (result != 0)
                return result;
            const int filled = *reinterpret_cast<int*>(count);
            memcpy(reinterpret_cast<void*>(records), all, size_t(recordSize) * filled);
            return filled > int(capacity) ? 8 : 0;  // BT_ERROR_MORE_DATA
        }
    }
#endif
#ifdef DEFECT_PAST_CAPACITY
    if (slot == SLOT_BT_ListDevices && a && c) {
        constexpr int recordSize = 80, room = 16;  // sizeof(BT_DEVICE_INFO)
        char all[recordSize * room];
        int* count = reinterpret_cast<int*>(c);
        const int result = Simulated(slot)(reinterpret_cast<FakeArg>(all), room, c, 0, 0, 0);
        if (result != 0)
            return result;
        memcpy(reinterpret_cast<void*>(a), all, size_t(recordSize) * *count);
        return *count > int(b) ? 8 : 0;  // BT_ERROR_MORE_DATA
    }
#endif
#ifdef DEFECT_CALLBACK_AFTER_CANCEL
    if (slot == SLOT_BT_CancelListDevicesAsync) {
        const int result = Simulated(slot)(a, b, c, d, e, f);
        static char device[80] = "\1\2\3\4\5\6\0\0Late";  // an address, then a name
        // Only a cancel that ended a discovery is followed by its late call:
        // one that found none has no host callback to make it to, and a
        // late call then would crash whichever later call the timing hit.
        if (result == 0)
            CloseHandle(CreateThread(nullptr, 0, LateDeviceCall, device, 0, nullptr));
        return result;
    }
#endif
#ifdef DEFECT_NEEDS_DEPENDENCY
    if (slot == SLOT_BT_Init)
        VornelTestDependency();
#endif
#ifdef DEFECT_WRONG_CHANNEL
    if (slot == SLOT_BT_QueryService) {
        const int result = Simulated(slot)(a, b, c, d, e, f);
        // The record follows the address and the uuid: the fourth word on
        // x86, where an address takes two, the third elsewhere.
        const FakeArg record = sizeof(FakeArg) == 4 ? d : c;
        if (result == 0)
            ++reinterpret_cast<unsigned char*>(record)[2];  // the channel, after the 16-bit uuid
        return result;
    }
#endif
#ifdef DEFECT_NEEDS_DEEP_DEPENDENCY
    if (slot == SLOT_BT_Init)
        VornelTestMiddle();
#endif
    return Simulated(slot)(a, b, c, d, e, f);
}

}  // namespace

#else
// A vendor's own declarations, built with /Gz: the header's __cdecl reads as
// __stdcall, and each function removes its own arguments before returning.
// The build exports them without their @-decoration, as a .def file would.
#undef __cdecl
#define __cdecl __attribute__((__stdcall__))
#define VORNEL_BACKEND
#include "vornel.h"
#define VORNEL_FUNCTION(name, parameters, arguments, results)                                                   \
    int __cdecl name parameters                                                                                 \
    {                                                                                                           \
        using Cdecl = int(__attribute__((__cdecl__)) *) parameters;                                           \
        return reinterpret_cast<Cdecl>(reinterpret_cast<void (*)()>(Simulated(SLOT_##name))) arguments;        \
    }
#endif
#include "vornel_functions.h"
#undef VORNEL_FUNCTION

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, [[maybe_unused]] LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        self = instance;
#ifdef DEFECT_PRINTS
    if (reason == DLL_PROCESS_ATTACH)
        fprintf(stdout, "Acme radio stack 4.2 loaded\n");
#endif
#ifdef DEFECT_HANG_IN_DLLMAIN
    if (reason == DLL_PROCESS_ATTACH)
        Sleep(INFINITE);
#endif
#ifdef DEFECT_SLOW_STEPS
    if (reason == DLL_PROCESS_ATTACH)
        Sleep(1500);
#endif
#ifdef DEFECT_JOINS_AT_PROCESS_END
    if (reason == DLL_PROCESS_DETACH && stopWorker) {
        SetEvent(stopWorker);
        WaitForSingleObject(workerStopped, INFINITE);
    }
#endif
#ifdef DEFECT_HANG_AT_PROCESS_END
    // A non-null third argument: the process is ending, not releasing it.
    if (reason == DLL_PROCESS_DETACH && reserved && pinned)
        Sleep(INFINITE);
#endif
    return TRUE;
}
