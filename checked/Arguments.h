#pragma once
#include "BtSlots.h"
#include "vornel.h"

// The host's arguments, held against what vornel.h documents before the
// backend sees them; each misuse is reported, and the call goes on unchanged.
// One overload per function that takes any; the table's parameter types pick
// it, so that a function without one does not compile.

// Functions without parameters have nothing to check.
template <BtSlot slot>
void CheckArguments(Slot<slot>) {}

void CheckArguments(Slot<SLOT_BT_Pair>, BT_ADDR device, const char* pin);
void CheckArguments(Slot<SLOT_BT_UnPair>, BT_ADDR device);
void CheckArguments(Slot<SLOT_BT_QueryRadio>, BT_RADIO_INFO* radio);
void CheckArguments(Slot<SLOT_BT_ListDevices>, BT_DEVICE_INFO* devices, int capacity, int* count);
void CheckArguments(Slot<SLOT_BT_ListDevicesAsync>, BT_DEVICE_CALLBACK callback, void* context);
void CheckArguments(Slot<SLOT_BT_QueryDevice>, BT_ADDR device, BT_DEVICE_INFO* info);
void CheckArguments(Slot<SLOT_BT_ListServices>, BT_ADDR device, BT_SERVICE_INFO* services, int capacity,
                    int* count);
void CheckArguments(Slot<SLOT_BT_QueryService>, BT_ADDR device, unsigned short uuid, BT_SERVICE_INFO* service);
void CheckArguments(Slot<SLOT_BT_SPP_Connect>, BT_ADDR device, int channel, int* connection);
void CheckArguments(Slot<SLOT_BT_SPP_SendData>, int connection, const void* data, int length, int* sent);
void CheckArguments(Slot<SLOT_BT_SPP_RecvData>, int connection, void* buffer, int capacity, int* received);
void CheckArguments(Slot<SLOT_BT_SPP_Disconnect>, int connection);
void CheckArguments(Slot<SLOT_BT_DUN_Dialup>, BT_ADDR device, const char* number);
void CheckArguments(Slot<SLOT_BT_DUN_Hangup>, BT_ADDR device);
void CheckArguments(Slot<SLOT_BT_OPP_SendFile>, BT_ADDR device, const wchar_t* path, unsigned int* bytesSent);
