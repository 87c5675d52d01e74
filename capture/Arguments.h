#pragma once
// A call's arguments into its record, one field per parameter in the
// table's order: inputs as the host passed them, outputs as the backend left
// them, read only as far as the answer says the backend used them. A PIN
// goes in by its length, a payload by the count of bytes the backend took
// and their digest, a pushed file by its name and size, a callback or
// context only as given or NULL.
#include "BlockWriter.h"
#include "BtSlots.h"
#include "vornel.h"

// Whether the result says the backend filled the outputs.
inline bool Filled(int result)
{
    return result == BT_OK;
}

void Put(trace::BlockWriter& block, int result, BT_ADDR device);
void Put(trace::BlockWriter& block, int result, int value);
void Put(trace::BlockWriter& block, int result, unsigned short value);
void Put(trace::BlockWriter& block, int result, BT_DEVICE_CALLBACK callback);
void Put(trace::BlockWriter& block, int result, void* context);
void Put(trace::BlockWriter& block, int result, BT_RADIO_INFO* radio);
void Put(trace::BlockWriter& block, int result, BT_DEVICE_INFO* device);
void Put(trace::BlockWriter& block, int result, BT_SERVICE_INFO* service);
void Put(trace::BlockWriter& block, int result, int* output);
void Put(trace::BlockWriter& block, int result, unsigned int* output);

// By the parameters' types, where those say what a value is.
template <BtSlot slot, typename... Args>
void PutArguments(trace::BlockWriter& block, Slot<slot>, int result, Args... args)
{
    (Put(block, result, args), ...);
}

// Where the type alone does not: secrets, payloads, arrays, names.
void PutArguments(trace::BlockWriter& block, Slot<SLOT_BT_Pair>, int result, BT_ADDR device, const char* pin);
void PutArguments(trace::BlockWriter& block, Slot<SLOT_BT_ListDevices>, int result, BT_DEVICE_INFO* devices,
                  int capacity, int* count);
void PutArguments(trace::BlockWriter& block, Slot<SLOT_BT_ListServices>, int result, BT_ADDR device,
                  BT_SERVICE_INFO* services, int capacity, int* count);
void PutArguments(trace::BlockWriter& block, Slot<SLOT_BT_SPP_SendData>, int result, int connection,
                  const void* data, int length, int* sent);
void PutArguments(trace::BlockWriter& block, Slot<SLOT_BT_SPP_RecvData>, int result, int connection, void* buffer,
                  int capacity, int* received);
void PutArguments(trace::BlockWriter& block, Slot<SLOT_BT_DUN_Dialup>, int result, BT_ADDR device,
                  const char* number);
void PutArguments(trace::BlockWriter& block, Slot<SLOT_BT_OPP_SendFile>, int result, BT_ADDR device,
                  const wchar_t* path, unsigned int* bytesSent);

// The same in two steps: the size of the file a push names (unknownSize
// where it is not there, is a directory, or was not read), asked of the
// file system apart from building the record, since a file on a share may
// take long to answer; then the record with it.
uint64_t PushedFileSize(const wchar_t* path, int result);
void PutPush(trace::BlockWriter& block, int result, BT_ADDR device, const wchar_t* path, unsigned int* bytesSent,
             uint64_t size);
