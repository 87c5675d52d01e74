/*
 * Builds the table of null-pointer checks, one for each pointer argument. Each check calls one
 * backend function with that argument null and the other arguments well-formed. NULL_ROW turns a
 * function, an argument and a call body into a named Check, whose lambda hands the body to
 * NullRejected. NullRejected supplies a device address and a changed flag, and requires
 * BT_ERROR_INVALID_ARGUMENT with nothing written. Rows with another output preset it to a known
 * value (-7, 7, 0xA5 bytes or 0x5A bytes) and set changed when that value moves.
 */
#include "NullPointerChecks.h"

#include <cstring>

#include "CheckSupport.h"

namespace {

// The first device the backend reports, so that only the null pointer is wrong.
BT_ADDR SomeDevice(Backend& backend)
{
    // BT_ListDevices is tested for presence first, because this also runs in rows of other
    // functions on backends that may lack it. With no listing, or no devices, address 1 is used.
    const std::vector<BT_ADDR> devices = backend.BT_ListDevices ? DeviceAddresses(backend) : std::vector<BT_ADDR>();
    return devices.empty() ? 1 : devices.front();
}

// Calls `call` once the backend is started; it answers the result and
// whether it saw anything written that should not have been.
template <typename Call>
Verdict NullRejected(Backend& backend, bool present, const char* function, Call call)
{
    // present comes from bool(backend.function) in NULL_ROW, so a function the backend lacks is
    // passed here together with its name.
    NEEDS(std::pair<bool, const char*>{present, function});
    START();
    bool changed = false;
    // The device is looked up after START, so its listing runs on a started backend.
    const int result = call(SomeDevice(backend), changed);
    // A wrong code is reported before any write, so a row fails for its result first.
    if (result != BT_ERROR_INVALID_ARGUMENT)
        return Fail("expected BT_ERROR_INVALID_ARGUMENT (2), got " + Result(result));
    // A correct code with a side effect still fails. For example, BT_ListDevices moving count from
    // -7 while devices is null.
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

const std::vector<Check>& NullPointerChecks()
{
    // As a function-local static, the vector is built once on the first call, and every caller
    // gets the same rows. Names follow the pattern null-function-argument, for example
    // null-BT_Pair-pin. In the count rows of the two listing functions, the records are filled
    // with 0xA5 bytes first, and the first record's address or uuid is compared with the Canary
    // record's.
    static const std::vector<Check> checks = {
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
