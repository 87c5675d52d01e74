#include "LogPath.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "NarrowText.h"

namespace {

constexpr int maxBytesPerUnit = 3;  // UTF-8's most for one UTF-16 unit; DBCS take 2

}  // namespace

LogPathOutcome MakeLogPath(const wchar_t* hostPath, size_t hostLength,
                           char (&narrow)[FileLogger::pathCapacity])
{
    narrow[0] = '\0';
    const size_t suffixLength = wcslen(logPathSuffix);
    if (hostLength + suffixLength > MAX_PATH)
        return LogPathOutcome::PathTooLong;
    wchar_t wide[MAX_PATH + 1];
    wmemcpy(wide, hostPath, hostLength);
    wcscpy(wide + hostLength, logPathSuffix);
    // Converted whole first, so that a name too long and a name with no exact
    // form are told apart.
    char whole[(MAX_PATH + 1) * maxBytesPerUnit];
    const int bytes = ToExactNarrow(wide, whole, sizeof whole);
    if (bytes == 0)
        return LogPathOutcome::OutsideCodePage;
    if (bytes > FileLogger::pathCapacity)
        return LogPathOutcome::NarrowTooLong;
    memcpy(narrow, whole, bytes);
    return LogPathOutcome::Made;
}
