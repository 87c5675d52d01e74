#include "CheckSupport.h"

#include <algorithm>

std::string Result(int code) { return std::string(BT_ResultName(code)) + " (" + std::to_string(code) + ")"; }

void TellListed(const BT_DEVICE_INFO* devices, int count)
{
    for (int i = 0; i < count; ++i)
        Report("device " + std::to_string(devices[i].address));
    Report("listed");
}

namespace {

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

}  // namespace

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
