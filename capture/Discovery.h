#pragma once
// Asynchronous discoveries: the backend calls a callback of the capture
// build's own, which passes each call on to the host's callback with the
// host's context and then records it as a block tied to its discovery.
#include <cstdint>

#include "vornel.h"

struct InterposedCallback {
    BT_DEVICE_CALLBACK callback;
    void* context;
    bool watched;  // false: the host's own, its calls unrecorded
};

// For the BT_ListDevicesAsync whose sequence number is `discovery`: the
// capture build's callback, or, while every slot of the ring holds a running
// discovery, the host's own callback and context, unwatched.
InterposedCallback Interpose(BT_DEVICE_CALLBACK hostCallback, void* hostContext, uint64_t discovery);
// What the backend answered; any answer but BT_OK frees the slot.
void DiscoveryStarted(const InterposedCallback& interposed, int result);
// Called by the last BT_Exit once the backend's returned: waits, briefly,
// for other threads still recording a callback whose host's callback has
// returned already. A backend may count its discovery ended as soon as the
// host's final callback returns, and the host then end, before that record
// reached the trace.
void AwaitCallbackRecords();
