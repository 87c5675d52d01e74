#pragma once
#include "vornel.h"

// Asynchronous discoveries, watched through a callback of the library's own
// that the backend calls instead of the host's, and that passes every call
// on to the host's callback with the host's context.

// What the backend is given for a discovery the host starts: the library's
// callback, or, while every slot of the ring holds a running discovery, the
// host's own callback and context, unchecked.
struct InterposedCallback {
    BT_DEVICE_CALLBACK callback;
    void* context;
};
InterposedCallback Interpose(BT_DEVICE_CALLBACK hostCallback, void* hostContext);

// BT_ListDevicesAsync answered `result` for the discovery last interposed;
// any answer but BT_OK frees its slot.
void DiscoveryStarted(const InterposedCallback& interposed, int result);

// A BT_CancelListDevicesAsync is about to run: the discovery it would end.
// Its return: from then on that discovery calls back no more, and if the
// cancel answered BT_OK, it ended that discovery, whose final status must
// then say so.
int CancelStarting();
void CancelReturned(int discovery, int result);
// The discovery whose device call runs on this thread, or 0.
int DeviceCallRunning();
// The last BT_Exit returned: it ended every discovery. One whose device
// call made that BT_Exit could not be waited for; it may still make its
// final call, but no device call.
void ExitReturned(int fromDeviceCallOf);
