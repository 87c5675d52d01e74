/*
 * Checks a host's arguments before each call, with one CheckArguments overload, picked by its Slot
 * tag, for each function that takes any. Each fault goes to Report with its rule and the
 * function's slot. The checks go on past a fault, so one call can give several reports, and they
 * return nothing to the caller. Connection handles are judged by the state that StateOf gives:
 * Open passes, while Closed and Unknown are reported with different advice.
 */
#include "Arguments.h"

#include <cstring>

#include "Connections.h"
#include "Report.h"

namespace {

constexpr int longestPin = 16;

void NotNull(int slot, const void* pointer, const char* name)
{
    if (!pointer)
        Report(Rule::NullPointer, slot, "%s is NULL", name);
}

void ValidAddress(int slot, BT_ADDR device)
{
    // Any of the top 16 bits set is reported, for example 0x0001000000000000.
    if (device >> 48)
        Report(Rule::Address, slot,
               "device address 0x%016llX has bits set above the low 48; the backend must refuse it",
               static_cast<unsigned long long>(device));
}

// An array and its capacity: a NULL array only with capacity 0.
void ValidArray(int slot, const void* array, int capacity, const char* arrayName, const char* capacityName)
{
    // A negative capacity is reported alone. A NULL array with capacity 0 passes.
    if (capacity < 0)
        Report(Rule::NegativeSize, slot, "%s is %d; it must be 0 or more", capacityName, capacity);
    else if (!array && capacity > 0)
        Report(Rule::NullArray, slot, "%s is NULL with %s %d; pass an array, or 0", arrayName, capacityName,
               capacity);
}

void OpenConnection(int slot, int connection)
{
    // Closed and Unknown get different messages: one handle was once valid, the other never came
    // from BT_SPP_Connect.
    switch (StateOf(connection)) {
    case ConnectionState::Open:
        return;
    case ConnectionState::Closed:
        Report(Rule::ConnectionHandle, slot,
               "connection %d was already disconnected (by BT_SPP_Disconnect, or by the last BT_Exit); "
               "connect again for a new handle", connection);
        return;
    case ConnectionState::Unknown:
        Report(Rule::ConnectionHandle, slot,
               "connection %d was never returned by BT_SPP_Connect; pass the handle it set", connection);
        return;
    }
}

}  // namespace

void CheckArguments(Slot<SLOT_BT_Pair>, BT_ADDR device, const char* pin)
{
    ValidAddress(SLOT_BT_Pair, device);
    NotNull(SLOT_BT_Pair, pin, "pin");
    // Once a NULL pin is reported, the length check would read through it, so the check ends here.
    if (!pin)
        return;
    // strnlen reads at most 17 characters, so an unterminated pin is not scanned further. A result
    // of 17 can only mean over 16, and the report says "over 16", not an exact length.
    const size_t length = strnlen(pin, longestPin + 1);
    if (length == 0 || length > longestPin)
        Report(Rule::PinLength, SLOT_BT_Pair, "pin is %s characters long; it must be 1 to %d",
               length ? "over 16" : "0", longestPin);
}

void CheckArguments(Slot<SLOT_BT_UnPair>, BT_ADDR device)
{
    ValidAddress(SLOT_BT_UnPair, device);
}

void CheckArguments(Slot<SLOT_BT_QueryRadio>, BT_RADIO_INFO* radio)
{
    NotNull(SLOT_BT_QueryRadio, radio, "radio");
}

void CheckArguments(Slot<SLOT_BT_ListDevices>, BT_DEVICE_INFO* devices, int capacity, int* count)
{
    ValidArray(SLOT_BT_ListDevices, devices, capacity, "devices", "capacity");
    NotNull(SLOT_BT_ListDevices, count, "count");
}

void CheckArguments(Slot<SLOT_BT_ListDevicesAsync>, BT_DEVICE_CALLBACK callback, void*)
{
    // The function pointer is cast to void* only to share NotNull's test.
    NotNull(SLOT_BT_ListDevicesAsync, reinterpret_cast<const void*>(callback), "callback");
}

void CheckArguments(Slot<SLOT_BT_QueryDevice>, BT_ADDR device, BT_DEVICE_INFO* info)
{
    ValidAddress(SLOT_BT_QueryDevice, device);
    NotNull(SLOT_BT_QueryDevice, info, "info");
}

void CheckArguments(Slot<SLOT_BT_ListServices>, BT_ADDR device, BT_SERVICE_INFO* services, int capacity,
                    int* count)
{
    ValidAddress(SLOT_BT_ListServices, device);
    ValidArray(SLOT_BT_ListServices, services, capacity, "services", "capacity");
    NotNull(SLOT_BT_ListServices, count, "count");
}

void CheckArguments(Slot<SLOT_BT_QueryService>, BT_ADDR device, unsigned short uuid, BT_SERVICE_INFO* service)
{
    ValidAddress(SLOT_BT_QueryService, device);
    // Only the three service classes vornel.h defines pass. This check runs even when service is
    // NULL.
    if (uuid != BT_SERVICE_SPP && uuid != BT_SERVICE_DUN && uuid != BT_SERVICE_OPP)
        Report(Rule::ServiceClass, SLOT_BT_QueryService,
               "uuid 0x%04X is not a service class of vornel.h; pass BT_SERVICE_SPP, BT_SERVICE_DUN or "
               "BT_SERVICE_OPP", uuid);
    NotNull(SLOT_BT_QueryService, service, "service");
}

void CheckArguments(Slot<SLOT_BT_SPP_Connect>, BT_ADDR device, int channel, int* connection)
{
    ValidAddress(SLOT_BT_SPP_Connect, device);
    // Channels 1 to 30 pass; 0 and 31 are both reported.
    if (channel < 1 || channel > 30)
        Report(Rule::Channel, SLOT_BT_SPP_Connect, "channel %d is outside 1 to 30", channel);
    NotNull(SLOT_BT_SPP_Connect, connection, "connection");
}

void CheckArguments(Slot<SLOT_BT_SPP_SendData>, int connection, const void* data, int length, int* sent)
{
    // The handle is checked before the buffer, so a bad handle and a bad array give two reports,
    // in that order.
    OpenConnection(SLOT_BT_SPP_SendData, connection);
    ValidArray(SLOT_BT_SPP_SendData, data, length, "data", "length");
    NotNull(SLOT_BT_SPP_SendData, sent, "sent");
}

void CheckArguments(Slot<SLOT_BT_SPP_RecvData>, int connection, void* buffer, int capacity, int* received)
{
    OpenConnection(SLOT_BT_SPP_RecvData, connection);
    ValidArray(SLOT_BT_SPP_RecvData, buffer, capacity, "buffer", "capacity");
    NotNull(SLOT_BT_SPP_RecvData, received, "received");
}

void CheckArguments(Slot<SLOT_BT_SPP_Disconnect>, int connection)
{
    OpenConnection(SLOT_BT_SPP_Disconnect, connection);
}

void CheckArguments(Slot<SLOT_BT_DUN_Dialup>, BT_ADDR device, const char* number)
{
    ValidAddress(SLOT_BT_DUN_Dialup, device);
    NotNull(SLOT_BT_DUN_Dialup, number, "number");
    // strspn stops at the first character outside the set. If that is not the terminator, or the
    // number is empty, it is reported: "+4930*" passes, while "12-34" stops at '-'. %.32s prints
    // at most 32 characters of it.
    if (number && (!*number || number[strspn(number, "0123456789+*#")]))
        Report(Rule::DialString, SLOT_BT_DUN_Dialup,
               "number \"%.32s\" is empty or holds a character other than digits, '+', '*' and '#'", number);
}

void CheckArguments(Slot<SLOT_BT_DUN_Hangup>, BT_ADDR device)
{
    ValidAddress(SLOT_BT_DUN_Hangup, device);
}

void CheckArguments(Slot<SLOT_BT_OPP_SendFile>, BT_ADDR device, const wchar_t* path, unsigned int* bytesSent)
{
    ValidAddress(SLOT_BT_OPP_SendFile, device);
    // Only NULL is checked here; the path's text is not read.
    NotNull(SLOT_BT_OPP_SendFile, path, "path");
    NotNull(SLOT_BT_OPP_SendFile, bytesSent, "bytesSent");
}
