#pragma once
#include <cstddef>

// The name of the trace beside a host, try `attempt` (0 the first): its full
// path followed by "-Vornel-<pid>.vtrace", or by "-Vornel-<pid>-<n>.vtrace"
// for try n-1 from the second on (a name an earlier trace took). Where that
// is over MAX_PATH characters, the shorter "Vornel-<pid>[-<n>].vtrace" in
// the host's folder. False, with nothing made, when neither fits: then there
// is no trace rather than one elsewhere.
bool MakeTracePath(const wchar_t* hostPath, size_t hostLength, unsigned long pid, unsigned attempt, wchar_t* path,
                   size_t capacity);

// How many names a trace tries before it gives up.
inline constexpr unsigned traceNameTries = 16;
