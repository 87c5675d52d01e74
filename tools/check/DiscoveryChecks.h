#pragma once
// The checks of the asynchronous discovery: what it delivers, a cancel from
// outside and from a device call, a restart from the final call, and BT_Exit
// ending it, from outside and from a device call.
#include "Checks.h"

Verdict DiscoveryDelivers(Backend& backend);
Verdict CancelWaitsForTheFinalCall(Backend& backend);
Verdict CancelFromADeviceCall(Backend& backend);
Verdict RestartFromTheFinalCall(Backend& backend);
Verdict ExitEndsDiscovery(Backend& backend);
Verdict ExitFromADeviceCall(Backend& backend);
