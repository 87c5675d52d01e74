/*
 * Lists devices for the checks. ListAll grows its canary-filled array from the counts
 * BT_ListDevices answers. Devices trims that array to the count and tells the runner what it
 * found. DeviceAddresses reuses an earlier listing from settings before making one of its own.
 */
#include "CheckSupport.h"

#include <algorithm>
#include <climits>
#include <new>

std::string Result(int code) { return std::string(BT_ResultName(code)) + " (" + std::to_string(code) + ")"; }

void TellListed(const BT_DEVICE_INFO* devices, int count)
{
    for (int i = 0; i < count; ++i)
        Report("device " + std::to_string(devices[i].address));
    Report("listed");
}

namespace {

// Every device the backend reports, by a blocking discovery with room for all.
std::vector<BT_DEVICE_INFO> Devices(Backend& backend, int& result)
{
    std::vector<BT_DEVICE_INFO> devices;
    int count = 0;
    bool tooMany = false;
    result = ListAll(backend, devices, count, tooMany);
    // A count outside 0..size is clamped, so a negative or oversized count keeps no canary
    // records; a failed listing keeps none at all.
    devices.resize(result == BT_OK ? std::clamp(count, 0, int(devices.size())) : 0);
    if (result == BT_OK)
        TellListed(devices.data(), int(devices.size()));
    return devices;
}

}  // namespace

int ListAll(Backend& backend, std::vector<BT_DEVICE_INFO>& devices, int& count, bool& tooMany)
{
    // Room for what most radios see, so that they are listed once: a
    // listing may be a whole inquiry.
    int room = 64;
    constexpr int listings = 4;
    int result = BT_OK;
    tooMany = false;
    for (int listing = 1; listing <= listings; ++listing) {
        try {
            devices.assign(size_t(room), Canary<BT_DEVICE_INFO>());
        } catch (const std::bad_alloc&) {
            tooMany = true;
            devices.clear();
            return result;
        }
        count = -1;
        result = backend.BT_ListDevices(devices.data(), room, &count);
        // Stops on any result but BT_ERROR_MORE_DATA, on a count that fit, and at INT_MAX, where
        // count + 1 would overflow. For example, room 64 answered with count 70 retries with room
        // 71.
        if (result != BT_ERROR_MORE_DATA || count < room || count == INT_MAX)
            return result;
        room = count + 1;
    }
    return result;
}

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
