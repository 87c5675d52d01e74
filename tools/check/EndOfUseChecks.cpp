/*
 * Checks what a backend does at the end of its use. ExitEndsLinks finds a paired device with a
 * serial service through PairedSerialDevice, connects to it, runs BT_Exit and then BT_Init, and
 * expects the old connection to refuse data. CallsAfterExit calls each function once after BT_Exit
 * and ignores the results. It then starts a discovery and cancels it, and waits up to
 * settings.discoveryLimitMs for the final call. Both read the shared settings for --device, --pin
 * and time limits.
 */
#include "EndOfUseChecks.h"

#include "AddressText.h"
#include "CheckSupport.h"
#include "Discovery.h"

namespace {

// A paired device with a serial service: "" when found, else why there is
// none. With a PIN given, one that is not paired yet is paired first: the
// one named, or the first that takes the PIN.
std::string PairedSerialDevice(Backend& backend, BT_ADDR& device, int& channel)
{
    // Addresses are tried in listing order. With --device set, every other address is passed over,
    // so only the named one can succeed or give its own reason.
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
        // BT_OK comes only from a device already paired or from BT_Pair accepting the PIN. An
        // unpaired device with no PIN gets BT_ERROR_NOT_PAIRED and is passed over, unless it was
        // named.
        if (paired != BT_OK) {
            if (settings.device)
                return named + " does not take the PIN given (BT_Pair answered " + Result(paired) + ")";
            continue;
        }
        // The outputs are written only on this path. On any non-empty return, device and channel
        // stay untouched and the caller must not read them.
        device = candidate.address;
        channel = service.channel;
        return "";
    }
    // The loop ends here with --device set when the named address was not listed or its
    // BT_QueryDevice failed. Without --device, the message depends on whether a PIN was tried.
    if (settings.device)
        return "the device given with --device, " + AddressText(settings.device) + ", is not among the " +
               std::to_string(devices.size()) + " device(s) the backend lists";
    return settings.pin.empty() ? "no paired device offers a serial port (give its PIN with --pin)"
                                : "no device that offers a serial port takes the PIN given";
}

}  // namespace

Verdict ExitEndsLinks(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_QueryDevice), FN(BT_QueryService), FN(BT_Pair), FN(BT_SPP_Connect),
          FN(BT_SPP_SendData), FN(BT_Exit));
    START();
    BT_ADDR device;
    int channel;
    // The reason stays in scope only for the Skip. An empty string means device and channel were
    // filled.
    if (const std::string none = PairedSerialDevice(backend, device, channel); !none.empty())
        return Skip(none);
    int connection = 0;
    const int connected = backend.BT_SPP_Connect(device, channel, &connection);
    if (connected != BT_OK)
        return Fail("expected BT_OK from BT_SPP_Connect to a paired device, got " + Result(connected));
    // BT_Exit followed by BT_Init gives a fresh start. The connection handle from before is then
    // reused to see whether the backend still honours it.
    backend.BT_Exit();
    if (const int again = backend.BT_Init(); again != BT_OK)
        return Fail("BT_Init after BT_Exit answered " + Result(again));
    int sent = 0;
    const int send = backend.BT_SPP_SendData(connection, "x", 1, &sent);
    // Any result other than BT_OK passes, since only accepting the single byte shows the link
    // survived.
    if (send == BT_OK)
        return Fail("a connection made before BT_Exit still takes data after it");
    return Pass("a connection made before BT_Exit is gone after it (" + Result(send) + ")");
}

Verdict CallsAfterExit(Backend& backend)
{
    // This check calls every function, so one missing function is enough to skip it, and the first
    // one missing is named.
    const std::vector<std::string> missing = backend.Missing();
    if (!missing.empty())
        return Skip("the backend lacks " + missing.front());
    START();
    const std::vector<BT_ADDR> devices = DeviceAddresses(backend);
    // The address is picked before BT_Exit, while the backend can still list devices. With none
    // listed, the calls use address 1.
    const BT_ADDR device = devices.empty() ? 1 : devices.front();
    backend.BT_Exit();
    // Each with valid arguments: only surviving the call counts.
    BT_RADIO_INFO radio;
    // The arrays of four match the capacity 4 passed below, so even a backend that writes after
    // BT_Exit stays within bounds. The int count takes every int output.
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
    // The comma operator runs the cancel and then waits for the final call. A start that is
    // refused skips the wait, and the check still passes.
    if (backend.BT_ListDevicesAsync(&Discovery::Callback, &discovery) == BT_OK &&
        (backend.BT_CancelListDevicesAsync(), !discovery.Finished(settings.discoveryLimitMs)))
        return Fail("a discovery started and cancelled after BT_Exit made no final call");
    return Pass("every function answers after BT_Exit, as the library may still call it");
}
