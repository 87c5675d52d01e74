#pragma once
#include "BtSlots.h"
#include "Rules.h"

// Where a report is made: a function by its slot, or the library's unload.
inline constexpr int atUnload = SLOT_COUNT;

// Reports a misuse seen in `where`: a WARN line in the host's log under the
// source "Checked", and the same text to a debugger. Each (rule, where) pair
// is reported once; every firing is counted.
void Report(Rule rule, int where, const char* format, ...) __attribute__((format(printf, 3, 4)));

// At unload: one line with the count of every rule that fired, if any did.
void ReportCounts();
