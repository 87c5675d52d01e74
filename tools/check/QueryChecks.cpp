/*
 * Checks what a started backend answers to queries. Radio and DeviceRecords start from Canary
 * records and compare with Same, which finds fields left unwritten and answers that change between
 * two calls. ArrayRule and Services test the listing rule with capacity 0, a full array and an
 * array one short. When room is short they expect BT_ERROR_MORE_DATA with the full count, and
 * nothing written past the capacity. Services also requires each queried service to match a listed
 * one, using the local helpers Listed for the match and ServiceText for the message.
 */
#include "QueryChecks.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CheckSupport.h"

Verdict Radio(Backend& backend)
{
    NEEDS(FN(BT_QueryRadio));
    START();
    // Starting from the canary lets an untouched record be told apart from a filled one.
    BT_RADIO_INFO radio = Canary<BT_RADIO_INFO>();
    const int result = backend.BT_QueryRadio(&radio);
    if (result != BT_OK)
        return Fail("expected BT_OK from BT_QueryRadio, got " + Result(result));
    if (!Terminated(radio.name))
        return Fail("the radio's name is not terminated within " + std::to_string(BT_NAME_SIZE) + " bytes");
    // An address with any bit set at position 48 or above is rejected. For example,
    // 0x1000000000000 >> 48 gives 1.
    if (Same(radio, Canary<BT_RADIO_INFO>()) || radio.address >> 48)
        return Fail("the radio record was not filled with a valid address");
    // Hosts ask again and again: the next call must answer alike.
    BT_RADIO_INFO again = Canary<BT_RADIO_INFO>();
    // The second answer is compared with the whole first record, not just its address or name.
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
    std::vector<BT_DEVICE_INFO> devices;
    int count = -1;
    bool tooMany = false;
    const int result = ListAll(backend, devices, count, tooMany);
    // room is the size of the vector ListAll returns, so the range check below compares count with
    // what the backend was actually given.
    const int room = int(devices.size());
    if (tooMany)
        return Fail("BT_ListDevices answered a count of " + std::to_string(count) +
                    ", more devices than this process can hold");
    if (result != BT_OK)
        return Fail("expected BT_OK from BT_ListDevices with room for " + std::to_string(room) +
                    (room > 64 ? ", the count it answered before and one more," : ",") + " got " + Result(result) +
                    " and count " + std::to_string(count));
    // count must lie in 0..room, because the loop below indexes devices up to count.
    if (count < 0 || count > room)
        return Fail("count " + std::to_string(count) + " is out of range for room of " + std::to_string(room));
    TellListed(devices.data(), count);
    for (int i = 0; i < count; ++i) {
        // Listed records get the same name and address tests as the radio record.
        if (!Terminated(devices[i].name) || devices[i].address >> 48)
            return Fail("device " + std::to_string(i) + ": name not terminated or address invalid");
        BT_DEVICE_INFO queried = Canary<BT_DEVICE_INFO>();
        const int query = backend.BT_QueryDevice(devices[i].address, &queried);
        // The queried record must carry the same address and a terminated name. Other fields may
        // differ from the listing, but not between two queries.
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
    // With spare room, the first slot after the count must still hold the canary. When count
    // equals room there is no such slot to test.
    if (count < room && !Same(devices[count], Canary<BT_DEVICE_INFO>()))
        return Fail("a record past the count was written");
    return Pass(std::to_string(count) + " device(s), each filled, terminated and queryable, twice alike");
}

Verdict ArrayRule(Backend& backend)
{
    NEEDS(FN(BT_ListDevices));
    START();
    // all is the reference listing. It gives the total and the order that the records of the short
    // array must follow.
    const std::vector<BT_ADDR> all = DeviceAddresses(backend);
    const int total = int(all.size());
    int count = -1;
    const int empty = backend.BT_ListDevices(nullptr, 0, &count);
    // For example, with 3 devices, capacity 0 must answer BT_ERROR_MORE_DATA and count 3. With no
    // devices it must answer BT_OK and count 0.
    const int expected = total ? BT_ERROR_MORE_DATA : BT_OK;
    if (empty != expected || count != total)
        return Fail("capacity 0: expected " + Result(expected) + " and count " + std::to_string(total) + ", got " +
                    Result(empty) + " and count " + std::to_string(count));
    // A short array needs a capacity of at least 1, so fewer than two devices pass on the
    // capacity-0 test alone.
    if (total < 2)
        return Pass("capacity 0 answers the full count; a short array needs two devices, found " +
                    std::to_string(total));
    // The vector holds total records, but capacity total - 1 is passed, so the last record is a
    // guard. With 3 devices, records 0 and 1 must match all[0] and all[1], and record 2 must stay
    // canary.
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

namespace {

// "uuid 0x1101, channel 2, \"Serial Port\""
std::string ServiceText(const BT_SERVICE_INFO& service)
{
    // The buffer holds only the fixed prefix. The name is appended as a std::string, so its length
    // is not bound by the buffer.
    char text[48];
    snprintf(text, sizeof text, "uuid 0x%04X, channel %u, ", unsigned(service.uuid), unsigned(service.channel));
    return text + ("\"" + std::string(service.name) + "\"");
}

// Whether `service` is one of the `count` listed, as listed: a device may
// offer a class twice, on two channels, and a query may answer either.
bool Listed(const BT_SERVICE_INFO& service, const BT_SERVICE_INFO* listed, int count)
{
    // All three fields must match in the same listed entry; the uuid alone is not enough.
    for (int i = 0; i < count; ++i)
        if (listed[i].uuid == service.uuid && listed[i].channel == service.channel &&
            strcmp(listed[i].name, service.name) == 0)
            return true;
    return false;
}

}  // namespace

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
        // Capacity 0 must answer BT_OK exactly when the count is 0. For example,
        // BT_ERROR_MORE_DATA with count 0 fails, and so does BT_OK with count 2.
        if ((empty == BT_OK) != (total == 0))
            return Fail("capacity 0 answered " + Result(empty) + " with count " + std::to_string(total));
        // One record past total is allocated. It must still be canary after a call given capacity
        // total.
        std::vector<BT_SERVICE_INFO> services(total + 1, Canary<BT_SERVICE_INFO>());
        int count = -1;
        const int listed = backend.BT_ListServices(device, services.data(), total, &count);
        if (listed != BT_OK || count != total || !Same(services[total], Canary<BT_SERVICE_INFO>()))
            return Fail("full listing answered " + Result(listed) + " with count " + std::to_string(count));
        // A short array, as for devices: the full count, and nothing written past it.
        if (total > 0) {
            std::vector<BT_SERVICE_INFO> shortArray(total, Canary<BT_SERVICE_INFO>());
            int shortCount = -1;
            const int cut = backend.BT_ListServices(device, shortArray.data(), total - 1, &shortCount);
            if (cut != BT_ERROR_MORE_DATA || shortCount != total)
                return Fail("capacity " + std::to_string(total - 1) + " of a device's " + std::to_string(total) +
                            " services answered " + Result(cut) + " with count " + std::to_string(shortCount) +
                            ", expected " + Result(BT_ERROR_MORE_DATA) + " with the full count");
            if (!Same(shortArray[total - 1], Canary<BT_SERVICE_INFO>()))
                return Fail("capacity " + std::to_string(total - 1) + " of a device's " + std::to_string(total) +
                            " services: written past the capacity");
        }
        for (int i = 0; i < total; ++i) {
            BT_SERVICE_INFO service = Canary<BT_SERVICE_INFO>();
            // Each listed uuid is queried. The answer must carry that uuid and be one of the
            // listed entries, not necessarily entry i.
            const int query = backend.BT_QueryService(device, services[i].uuid, &service);
            if (!Terminated(services[i].name) || query != BT_OK || service.uuid != services[i].uuid ||
                !Terminated(service.name))
                return Fail("service " + std::to_string(i) + " of a device: not terminated, or BT_QueryService "
                            "answered " + Result(query));
            // A host connects on the channel it queried: one that is no
            // listed service's reaches another service, or none.
            if (!Listed(service, services.data(), total))
                return Fail("BT_QueryService of service " + std::to_string(i) + " of a device answered " +
                            ServiceText(service) + ", which BT_ListServices does not list (it lists " +
                            ServiceText(services[i]) + "): a host connecting on the queried channel reaches "
                            "another service");
            // Hosts ask again: the next call must answer alike.
            BT_SERVICE_INFO again = Canary<BT_SERVICE_INFO>();
            const int second = backend.BT_QueryService(device, services[i].uuid, &again);
            if (second != BT_OK || !Same(service, again))
                return Fail("a second BT_QueryService of service " + std::to_string(i) + " of a device answered " +
                            Result(second) + (second == BT_OK ? " with a different record" : "") +
                            "; every call must answer as the first did");
        }
        // checked adds up services across all devices, so the Skip below happens only when no
        // listable device lists any service.
        checked += total;
    }
    if (!checked)
        return Skip("no device reports a service");
    return Pass(std::to_string(checked) + " service(s) listed by the array rule and queryable, twice alike");
}
