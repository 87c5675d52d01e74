#pragma once
#include <cstdint>

// Watches the probe's attempts from here on (at attach).
void WatchProbes();

// The probe that the BT_Init numbered `seq` made: each backend it tried and
// what came of it, then the one it kept, with its full path and the version
// its resource gives, or none.
void RecordProbe(uint64_t seq, bool accepted);
