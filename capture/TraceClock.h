#pragma once
// The trace's clock. Where the processor's time-stamp counter runs at one
// rate whatever the core and its power state (x86 and x64 that say so),
// that counter, read in user mode, its rate taken against the performance
// counter over 2 ms at attach; else the performance counter itself, which
// under Wine is a call out of the process that costs more than the rest of
// a call's record.
#include <cstdint>

// Starts the clock at 0; at attach, before any call is timed.
void StartTraceClock();
// Ticks a second, for the session block.
uint64_t TraceClockFrequency();
