/*
 * SampleBackend.c - a Vornel backend to start from: one radio, no devices,
 * and the whole contract of vornel.h. Build it as QUENDA.DLL (or MIRTEL.DLL,
 * Sorvik.DLL) of the host's edition; docs/backend-vendors.md gives the lines for
 * MinGW and MSVC, and VornelCheck.exe holds the result to the contract.
 *
 * It calls nothing of a C runtime, only KERNEL32, so that every toolchain
 * links it the same way. A toolchain's own start-up code may still import
 * its runtime: MinGW's build also imports msvcrt.dll, which every Windows
 * has. Replace the parts marked "your radio" with calls into your stack;
 * keep the argument checks and the discovery's rules.
 */
#define VORNEL_BACKEND /* the functions are exported, not imported */
#include <windows.h>

#include "vornel.h"

/* ---- Arguments: checked before anything else, as the header says ---- */

static int ValidAddress(BT_ADDR address)
{
    return (address >> 48) == 0;
}

/* A PIN is 1 to 16 characters. */
static int ValidPin(const char* pin)
{
    int length = 0;
    while (pin[length] && length <= 16)
        ++length;
    return length >= 1 && length <= 16;
}

/* A dial string is digits, '+', '*' and '#', and not empty. */
static int ValidNumber(const char* number)
{
    const char* c;
    for (c = number; *c; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '+' || *c == '*' || *c == '#'))
            return 0;
    return c != number;
}

/* An array argument: a count to write, a capacity of 0 or more, and room
   for that many records (none needed when it is 0). */
static int ValidArray(const void* records, int capacity, const int* count)
{
    return count && capacity >= 0 && (records || capacity == 0);
}

static void CopyName(char* to, const char* from)
{
    int i = 0;
    for (; from[i] && i < BT_NAME_SIZE - 1; ++i)
        to[i] = from[i];
    for (; i < BT_NAME_SIZE; ++i)
        to[i] = '\0';
}

/* ---- Discovery: on a thread of its own, one final call, cancellable ---- */

static SRWLOCK discoveryLock = SRWLOCK_INIT;
static HANDLE cancelled;          /* set to end the running discovery early */
static HANDLE worker;             /* the last discovery's thread, or NULL */
static DWORD workerId;
static int running;               /* until the final call is made */
static BT_DEVICE_CALLBACK callback;
static void* callbackContext;

static DWORD WINAPI Discover(void* unused)
{
    BT_DEVICE_CALLBACK report;
    void* context;
    int status;
    (void)unused;
    /* Your radio: an inquiry, with a callback for each device found. This
       one finds none, in a tenth of a second unless cancelled. */
    status = WaitForSingleObject(cancelled, 100) == WAIT_OBJECT_0 ? BT_ERROR_CANCELLED : BT_OK;
    AcquireSRWLockExclusive(&discoveryLock);
    report = callback;
    context = callbackContext;
    running = 0; /* ended as the final call is made: a new one may start from it */
    ReleaseSRWLockExclusive(&discoveryLock);
    report(NULL, status, context);
    return 0;
}

/* Ends the running discovery and returns once its final call has returned.
   BT_ERROR_BUSY from the discovery's own thread, where that wait would never
   end; BT_ERROR_NOT_FOUND when none was running. */
static int EndDiscovery(void)
{
    HANDLE thread = NULL;
    int wasRunning;
    AcquireSRWLockExclusive(&discoveryLock);
    if (worker && GetCurrentThreadId() == workerId) {
        ReleaseSRWLockExclusive(&discoveryLock);
        return BT_ERROR_BUSY;
    }
    wasRunning = running;
    if (running)
        SetEvent(cancelled);
    /* Even an ended one may still be in its final call: wait for that too. */
    if (worker)
        DuplicateHandle(GetCurrentProcess(), worker, GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0);
    ReleaseSRWLockExclusive(&discoveryLock);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return wasRunning ? BT_OK : BT_ERROR_NOT_FOUND;
}

/* ---- The eighteen functions ---- */

VORNEL_API int __cdecl BT_Init(void)
{
    /* Your radio: open it, and answer anything but BT_OK if there is none,
       leaving nothing running, so that the library tries the next backend. */
    AcquireSRWLockExclusive(&discoveryLock);
    if (!cancelled)
        cancelled = CreateEventW(NULL, TRUE, FALSE, NULL);
    ReleaseSRWLockExclusive(&discoveryLock);
    return cancelled ? BT_OK : BT_ERROR_NO_BACKEND;
}

VORNEL_API int __cdecl BT_Exit(void)
{
    /* Ends a running discovery and every link (this one has none); the
       module stays loaded and must answer further calls. */
    EndDiscovery();
    return BT_OK;
}

VORNEL_API int __cdecl BT_Pair(BT_ADDR device, const char* pin)
{
    if (!pin || !ValidPin(pin) || !ValidAddress(device))
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND; /* your radio: no such device here */
}

VORNEL_API int __cdecl BT_UnPair(BT_ADDR device)
{
    return ValidAddress(device) ? BT_ERROR_NOT_FOUND : BT_ERROR_INVALID_ARGUMENT;
}

VORNEL_API int __cdecl BT_QueryRadio(BT_RADIO_INFO* radio)
{
    if (!radio)
        return BT_ERROR_INVALID_ARGUMENT;
    radio->address = 0x001A7D0000F0ull; /* your radio's own values */
    CopyName(radio->name, "Sample Radio");
    radio->classOfDevice = 0x000104; /* a desktop computer */
    radio->manufacturer = 0xFFFF;    /* none assigned */
    radio->hciVersion = 9;
    radio->discoverable = 0;
    return BT_OK;
}

VORNEL_API int __cdecl BT_ListDevices(BT_DEVICE_INFO* devices, int capacity, int* count)
{
    if (!ValidArray(devices, capacity, count))
        return BT_ERROR_INVALID_ARGUMENT;
    *count = 0; /* your radio: fill up to capacity, count them all, BT_ERROR_MORE_DATA if more */
    return BT_OK;
}

VORNEL_API int __cdecl BT_ListDevicesAsync(BT_DEVICE_CALLBACK deviceCallback, void* context)
{
    HANDLE previous;
    if (!deviceCallback)
        return BT_ERROR_INVALID_ARGUMENT;
    AcquireSRWLockExclusive(&discoveryLock);
    if (running || !cancelled) {
        ReleaseSRWLockExclusive(&discoveryLock);
        return running ? BT_ERROR_BUSY : BT_ERROR_NOT_READY;
    }
    /* The last discovery's thread has made its final call; it may still be
       returning from it (this call may come from that very call). */
    previous = worker;
    ResetEvent(cancelled);
    callback = deviceCallback;
    callbackContext = context;
    running = 1;
    worker = CreateThread(NULL, 0, Discover, NULL, CREATE_SUSPENDED, &workerId);
    if (!worker)
        running = 0;
    ReleaseSRWLockExclusive(&discoveryLock);
    if (previous)
        CloseHandle(previous);
    if (!worker)
        return BT_ERROR_NOT_READY;
    ResumeThread(worker);
    return BT_OK;
}

VORNEL_API int __cdecl BT_CancelListDevicesAsync(void)
{
    return EndDiscovery();
}

VORNEL_API int __cdecl BT_QueryDevice(BT_ADDR device, BT_DEVICE_INFO* info)
{
    if (!info || !ValidAddress(device))
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND;
}

VORNEL_API int __cdecl BT_ListServices(BT_ADDR device, BT_SERVICE_INFO* services, int capacity, int* count)
{
    if (!ValidArray(services, capacity, count) || !ValidAddress(device))
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND;
}

VORNEL_API int __cdecl BT_QueryService(BT_ADDR device, unsigned short uuid, BT_SERVICE_INFO* service)
{
    (void)uuid;
    if (!service || !ValidAddress(device))
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND;
}

VORNEL_API int __cdecl BT_SPP_Connect(BT_ADDR device, int channel, int* connection)
{
    if (!connection || !ValidAddress(device) || channel < 1 || channel > 30)
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND;
}

VORNEL_API int __cdecl BT_SPP_SendData(int connection, const void* data, int length, int* sent)
{
    (void)connection;
    if (!data || !sent || length < 0)
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND; /* no connection has this handle */
}

VORNEL_API int __cdecl BT_SPP_RecvData(int connection, void* buffer, int capacity, int* received)
{
    (void)connection;
    if (!buffer || !received || capacity < 0)
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND;
}

VORNEL_API int __cdecl BT_SPP_Disconnect(int connection)
{
    (void)connection;
    return BT_ERROR_NOT_FOUND;
}

VORNEL_API int __cdecl BT_DUN_Dialup(BT_ADDR device, const char* number)
{
    if (!number || !ValidNumber(number) || !ValidAddress(device))
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND;
}

VORNEL_API int __cdecl BT_DUN_Hangup(BT_ADDR device)
{
    return ValidAddress(device) ? BT_ERROR_NOT_CONNECTED : BT_ERROR_INVALID_ARGUMENT;
}

VORNEL_API int __cdecl BT_OPP_SendFile(BT_ADDR device, const wchar_t* path, unsigned int* bytesSent)
{
    if (!path || !bytesSent || !ValidAddress(device))
        return BT_ERROR_INVALID_ARGUMENT;
    return BT_ERROR_NOT_FOUND;
}
