#include "Arguments.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "TraceFile.h"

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

template <typename Record>
void PutArray(BlockWriter& block, Tag tag, const Record* records, int capacity, const int* count, int result,
              void (BlockWriter::*put)(const Record&))
{
    // BT_ERROR_MORE_DATA fills the first `capacity` records.
    const bool filled = (result == BT_OK || result == BT_ERROR_MORE_DATA) && count;
    if (PutAbsence(block, records, filled))
        return;
    int kept = result == BT_OK ? *count : capacity;
    kept = kept < 0 ? 0 : kept > capacity ? capacity : kept;
    if (kept > trace::maxArrayEntries)
        kept = trace::maxArrayEntries;
    block.Tagged(tag);
    block.U16(uint16_t(kept));
    for (int i = 0; i < kept; ++i)
        (block.*put)(records[i]);
}

void PutCount(BlockWriter& block, int result, const int* count)
{
    if (!PutAbsence(block, count, result == BT_OK || result == BT_ERROR_MORE_DATA)) {
        block.Tagged(Tag::Int32);
        block.I32(*count);
    }
}

void PutPayload(BlockWriter& block, const void* bytes, int length)
{
    block.Tagged(Tag::Payload);
    block.I32(length);
    block.U64(trace::PayloadDigest(DigestKey(), bytes, length > 0 ? size_t(length) : 0));
}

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
    block.Tagged(Tag::Pointer);
    block.U64(uint64_t(reinterpret_cast<uintptr_t>(callback)));
}

void Put(BlockWriter& block, int, void* context)
{
    block.Tagged(Tag::Pointer);
    block.U64(uint64_t(reinterpret_cast<uintptr_t>(context)));
}

void Put(BlockWriter& block, int result, BT_RADIO_INFO* radio)
{
    if (!PutAbsence(block, radio, Filled(result))) {
        block.Tagged(Tag::Radio);
        block.Radio(*radio);
    }
}

void Put(BlockWriter& block, int result, BT_DEVICE_INFO* device)
{
    if (!PutAbsence(block, device, Filled(result))) {
        block.Tagged(Tag::Device);
        block.Device(*device);
    }
}

void Put(BlockWriter& block, int result, BT_SERVICE_INFO* service)
{
    if (!PutAbsence(block, service, Filled(result))) {
        block.Tagged(Tag::Service);
        block.Service(*service);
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

void PutArguments(BlockWriter& block, Slot<SLOT_BT_Pair>, int result, BT_ADDR device, const char* pin)
{
    Put(block, result, device);
    if (!PutAbsence(block, pin, true)) {
        block.Tagged(Tag::Secret);
        block.U16(uint16_t(strnlen(pin, trace::maxStringBytes)));
    }
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_ListDevices>, int result, BT_DEVICE_INFO* devices, int capacity,
                  int* count)
{
    PutArray(block, Tag::Devices, devices, capacity, count, result, &BlockWriter::Device);
    Put(block, result, capacity);
    PutCount(block, result, count);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_ListServices>, int result, BT_ADDR device,
                  BT_SERVICE_INFO* services, int capacity, int* count)
{
    Put(block, result, device);
    PutArray(block, Tag::Services, services, capacity, count, result, &BlockWriter::Service);
    Put(block, result, capacity);
    PutCount(block, result, count);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_SPP_SendData>, int result, int connection, const void* data,
                  int length, int* sent)
{
    Put(block, result, connection);
    if (!PutAbsence(block, data, true))
        PutPayload(block, data, length);
    Put(block, result, length);
    Put(block, result, sent);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_SPP_RecvData>, int result, int connection, void* buffer,
                  int capacity, int* received)
{
    Put(block, result, connection);
    if (!PutAbsence(block, buffer, Filled(result) && received)) {
        const int taken = *received < 0 ? 0 : *received > capacity ? capacity : *received;
        PutPayload(block, buffer, taken);
    }
    Put(block, result, capacity);
    Put(block, result, received);
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_DUN_Dialup>, int result, BT_ADDR device, const char* number)
{
    Put(block, result, device);
    if (!PutAbsence(block, number, true)) {
        block.Tagged(Tag::Text);
        block.String(number, strnlen(number, trace::maxStringBytes));
    }
}

void PutArguments(BlockWriter& block, Slot<SLOT_BT_OPP_SendFile>, int result, BT_ADDR device, const wchar_t* path,
                  unsigned int* bytesSent)
{
    Put(block, result, device);
    if (!PutAbsence(block, path, true)) {
        const size_t length = wcsnlen(path, MAX_PATH * 128);
        const wchar_t* name = path + length;
        while (name > path && name[-1] != L'\\' && name[-1] != L'/' && name[-1] != L':')
            --name;
        char utf8[trace::maxStringBytes];
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, int(path + length - name), utf8, sizeof utf8,
                                              nullptr, nullptr);
        WIN32_FILE_ATTRIBUTE_DATA data;
        const bool known = GetFileAttributesExW(path, GetFileExInfoStandard, &data) &&
                           !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        block.Tagged(Tag::File);
        block.String(utf8, size_t(bytes));
        block.U64(known ? uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow : trace::unknownSize);
    }
    Put(block, result, bytesSent);
}
