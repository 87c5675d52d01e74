#pragma once
// What the backend's start and end need of discovery.

bool OpenDiscovery();   // at module load
void CloseDiscovery();  // at module unload
// Stops a running discovery and waits for its final callback; BT_OK, or why not.
int CancelDiscovery();
// Ends a running discovery for BT_Exit. From one of its own callbacks, where
// waiting would wait for itself, it makes no further device call once that
// callback returns, and its final call follows with BT_ERROR_CANCELLED.
void EndDiscovery();
