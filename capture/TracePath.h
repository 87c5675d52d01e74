#pragma once
#include <cstddef>

// The trace beside a host: its full path immediately followed by
// "-Vornel-<pid>.vtrace". False, with nothing made, when that is over
// MAX_PATH characters: then there is no trace rather than one elsewhere.
bool MakeTracePath(const wchar_t* hostPath, size_t hostLength, unsigned long pid, wchar_t* path,
                   size_t capacity);
