#include "Arguments.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "PayloadDigest.h"
#include "Records.h"

using trace::BlockWriter;
using trace::Tag;

namespace {

// A pointer argument: NULL, an output the result leaves unfilled, or false
// when its value is to follow.
bool PutAbsence(BlockWriter& block, const void* pointer, bool filled)
{
    if (!pointer) {
        block.Tagged(Tag::Null);
        return true;
    }
    if (!filled) {
        block.Tagged(Tag::NotFilled);
        return true;
    }
    return false;
}

int Clamped(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// The records the backend filled, as its answer and count say, read no
// further than the capacity the host gave and no more than a record keeps;
// a cut array holds the count filled.
template <typename Record>
void PutArray(BlockWriter& block, Tag tag, Tag cutTag, const Record* records, int capacity, const int* count,
              int result, void (*put)(BlockWriter&, const Record&))
{
    // BT_ERROR_MORE_DATA fills the first `capacity` records; a backend that
    // answers it with a smaller count filled no more than that count, as a
    // host reads it, and the record must hold no more than its count says.
    const bool filled = (result == BT_OK || result == BT_ERROR_MORE_DATA) && count;
    if (PutAbsence(block, records, filled))
        return;
    const int room = capacity < 0 ? 0 : capacity;
    const int taken = Clamped(*count, 0, room);
    const int kept = taken < trace::maxArrayEntries ? taken : trace::maxArrayEntries;
    block.Tagged(kept < taken ? cutTag : tag);
    if (kept < taken)
        block.I32(taken);
    block.U16(uint16_t(kept));
    for (int i = 0; i < kept; ++i)
        put(block, records[i]);
}

void PutCount(BlockWriter& block, int result, const int* count)
{
    if (!PutAbsence(block, count, result == BT_OK || result == BT_ERROR_MORE_DATA)) {
        block.Tagged(Tag::Int32);
        block.I32(*count);
    }
}

// A buffer's bytes as the backend used them: on BT_OK, the first `used`
// that the host's output says, up to the length the host gave; nothing of
// a buffer the result says was not used.
void PutPayload(BlockWriter& block, const void* bytes, int length, int result, const int* used)
{
    if (!bytes) {
        block.Tagged(Tag::Null);
        return;
    }
    if (result != BT_OK || !used) {
        block.Tagged(Tag::Unread);
        return;
    }
    const int taken = Clamped(*used, 0, length < 0 ? 0 : length);
    block.Tagged(Tag::Payload);
    block.I32(taken);
    block.U64(DigestOfPayload(bytes, size_t(taken)));
}

// A pointer the host passed, for the backend to call or hand back: whether
// it was given, never its value.
void PutGiven(BlockWriter& block, const void* pointer)
{
    block.Tagged(pointer ? Tag::Given : Tag::Null);
}

// A string of the host's: up to its terminator, which the backend reads to.
constexpr size_t longestText = 64 * 1024;

}  // namespace

void Put(BlockWriter& block, int, BT_ADDR device)
{
    block.Tagged(Tag::Address);
    block.U64(device);
}

void Put(BlockWriter& block, int, int value)
{
    block.Tagged(Tag::Int32);
    block.I32(value);
}

void Put(BlockWriter& block, int, unsigned short value)
{
    block.Tagged(Tag::UInt16);
    block.U16(value);
}

void Put(BlockWriter& block, int, BT_DEVICE_CALLBACK callback)
{
    PutGiven(block, reinterpret_cast<const void*>(callback));
}

void Put(BlockWriter& block, int, void* context)
{
    PutGiven(block, context);
}

void Put(BlockWriter& block, int result, BT_RADIO_INFO* radio)
{
    if (!PutAbsence(block, radio, Filled(result))) {
        block.Tagged(Tag::Radio);
        PutRadio(block, *radio);
    }
}

void Put(BlockWriter& block, int result, BT_DEVICE_INFO* device)
{
    if (!PutAbsence(block, device, Filled(result))) {
        block.Tagged(Tag::Device);
        PutDevice(block, *device);
    }
}

void Put(BlockWriter& block, int result, BT_SERVICE_INFO* service)
{
    if (!PutAbsence(block, service, Filled(result))) {
        block.Tagged(Tag::Service);
        PutService(block, *service);
    }
}

void Put(BlockWriter& block, int result, int* output)
{
    if (!PutAbsence(block, output, Filled(result))) {
        block.Tagged(Tag::Int32);
        block.I32(*output);
    }
}

void Put(BlockWriter& block, int result, unsigned int* output)
{
    if (!PutAbsence(block, output, Filled(result))) {
        block.Tagged(Tag::UInt32);
        block.U32(*output);
    }
}

// Whether the call reached a backend that may have read the host's input:
// BT_ERROR_NOT_READY is the library's own answer before BT_Init and after
// the last BT_Exit, made without reading anything, and a host's stale
// pointer then must not crash it here.
bool InputRead(const void* input, int result)
{
    return input && result != BT_ERROR_NOT_READY;
}

// An input the host passed: NULL, or "not read", or false for the caller
// to record it.
bool PutUnreadInput(BlockWriter& block, const void* input, int result)
{
    if (InputRead(input, result))
        return false;
    block.Tagged(input ? Tag::Unread : Tag::Null);
    return true;
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_Pair>, int result, BT_ADDR device, const char* pin)
{
    Put(block, result, device);
    if (!PutUnreadInput(block, pin, result)) {
        block.Tagged(Tag::Secret);
        block.U16(uint16_t(strnlen(pin, trace::maxStringBytes)));
    }
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_ListDevices>, int result, BT_DEVICE_INFO* devices, int capacity,
                  int* count)
{
    PutArray(block, Tag::Devices, Tag::DevicesCut, devices, capacity, count, result, PutDevice);
    Put(block, result, capacity);
    PutCount(block, result, count);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_ListServices>, int result, BT_ADDR device,
                  BT_SERVICE_INFO* services, int capacity, int* count)
{
    Put(block, result, device);
    PutArray(block, Tag::Services, Tag::ServicesCut, services, capacity, count, result, PutService);
    Put(block, result, capacity);
    PutCount(block, result, count);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_SPP_SendData>, int result, int connection, const void* data,
                  int length, int* sent)
{
    Put(block, result, connection);
    PutPayload(block, data, length, result, sent);
    Put(block, result, length);
    Put(block, result, sent);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_SPP_RecvData>, int result, int connection, void* buffer,
                  int capacity, int* received)
{
    Put(block, result, connection);
    PutPayload(block, buffer, capacity, result, received);
    Put(block, result, capacity);
    Put(block, result, received);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_DUN_Dialup>, int result, BT_ADDR device, const char* number)
{
    Put(block, result, device);
    if (!PutUnreadInput(block, number, result))
        PutTextField(block, number, strnlen(number, longestText));
}

uint64_t PushedFileSize(const wchar_t* path, int result)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    const bool known = InputRead(path, result) && GetFileAttributesExW(path, GetFileExInfoStandard, &data) &&
                       !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return known ? uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow : trace::unknownSize;
}

void PutPush(BlockWriter& block, int result, BT_ADDR device, const wchar_t* path, unsigned int* bytesSent,
             uint64_t size)
{
    Put(block, result, device);
    if (!PutUnreadInput(block, path, result)) {
        const size_t length = wcsnlen(path, MAX_PATH * 128);
        const wchar_t* name = path + length;
        while (name > path && name[-1] != L'\\' && name[-1] != L'/' && name[-1] != L':')
            --name;
        PutFileField(block, name, size_t(path + length - name), size);
    }
    Put(block, result, bytesSent);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_OPP_SendFile>, int result, BT_ADDR device, const wchar_t* path,
                  unsigned int* bytesSent)
{
    PutPush(block, result, device, path, bytesSent, PushedFileSize(path, result));
}
