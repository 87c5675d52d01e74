#pragma once
#include "Arguments.h"

// The backend's answers, held against what vornel.h documents before the
// host sees them; each fault is reported, and the answer goes on unchanged.

// Whether the function's row in the table lists `result`.
void CheckListed(int slot, int result);

// What a function filled in for the host: counts within capacity, names
// terminated. Functions that fill nothing have nothing to check.
template <BtSlot slot, typename... Args>
void CheckFilled(Slot<slot>, int, Args...) {}

void CheckFilled(Slot<SLOT_BT_QueryRadio>, int result, BT_RADIO_INFO* radio);
void CheckFilled(Slot<SLOT_BT_ListDevices>, int result, BT_DEVICE_INFO* devices, int capacity, int* count);
void CheckFilled(Slot<SLOT_BT_QueryDevice>, int result, BT_ADDR device, BT_DEVICE_INFO* info);
void CheckFilled(Slot<SLOT_BT_ListServices>, int result, BT_ADDR device, BT_SERVICE_INFO* services, int capacity,
                 int* count);
void CheckFilled(Slot<SLOT_BT_QueryService>, int result, BT_ADDR device, unsigned short uuid,
                 BT_SERVICE_INFO* service);
void CheckFilled(Slot<SLOT_BT_SPP_SendData>, int result, int connection, const void* data, int length, int* sent);
void CheckFilled(Slot<SLOT_BT_SPP_RecvData>, int result, int connection, void* buffer, int capacity,
                 int* received);
