#pragma once
#include "vornel.h"

// Asynchronous discoveries, watched through a callback of the library's own
// that the backend calls instead of the host's, and that passes every call
// on to the host's callback with the host's context.

// What the backend is given for a discovery the host starts.
struct InterposedCallback {
    BT_DEVICE_CALLBACK callback;
    void* context;
};
InterposedCallback Interpose(BT_DEVICE_CALLBACK hostCallback, void* hostContext);

// BT_ListDevicesAsync answered `result` for the discovery last interposed.
void DiscoveryStarted(const InterposedCallback& interposed, int result);

// The discovery that a BT_CancelListDevicesAsync about to run would end, and
// its return: from then on that discovery calls back no more.
int CurrentDiscovery();
void CancelReturned(int discovery, int result);
// The discovery whose callback runs on this thread, or 0.
int DiscoveryCallingBack();
// The last BT_Exit returned: it ended every discovery. One whose callback
// made that BT_Exit could not be waited for; it may still make its final
// call, but no device call.
void ExitReturned(int fromCallbackOf);
