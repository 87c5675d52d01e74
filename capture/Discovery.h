#pragma once
// Asynchronous discoveries: the backend calls a callback of the capture
// build's own, which records each call as a block tied to its discovery and
// passes it on to the host's callback with the host's context.
#include <cstdint>

#include "vornel.h"

struct InterposedCallback {
    BT_DEVICE_CALLBACK callback;
    void* context;
};

// For the BT_ListDevicesAsync whose sequence number is `discovery`.
InterposedCallback Interpose(BT_DEVICE_CALLBACK hostCallback, void* hostContext, uint64_t discovery);
