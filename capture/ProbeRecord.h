#pragma once
#include <cstdint>

// The probe that the BT_Init numbered `seq` made: the backend it kept, with
// its full path and the version its resource gives, or none.
void RecordProbe(uint64_t seq, bool accepted);
