#include "FileSink.h"

#include <windows.h>

#include <new>

#include "FileLogger.h"
#include "LogMgr.h"
#include "LogPath.h"

namespace {

constexpr DWORD pathChars = MAX_PATH + 1;  // MAX_PATH characters and the terminator

}  // namespace

// A path that cannot be built whole, or memory that runs out, leaves the
// library without a log rather than logging to a cut or different path.
void RegisterFileSink()
{
    wchar_t host[pathChars];
    const DWORD length = GetModuleFileNameW(nullptr, host, pathChars);
    // 0 is a failure; a full buffer means the path may have been cut.
    if (length == 0 || length >= pathChars)
        return;
    char narrow[FileLogger::pathCapacity];
    if (MakeLogPath(host, length, narrow) != LogPathOutcome::Made)
        return;

    FileLogger* sink = new (std::nothrow) FileLogger(narrow);
    if (sink && !theLogMgr.AddLogger(sink))
        delete sink;
}
