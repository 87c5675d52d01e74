#include "FileSink.h"

#include <windows.h>

#include <new>

#include "FileLogger.h"
#include "HostPath.h"
#include "LogMgr.h"
#include "LogPath.h"

// A path that cannot be built whole, or memory that runs out, leaves the
// library without a log rather than logging to a cut or different path.
void RegisterFileSink()
{
    wchar_t host[hostPathChars];
    const DWORD length = HostPath(host);
    if (length == 0)
        return;
    char narrow[FileLogger::pathCapacity];
    if (MakeLogPath(host, length, narrow) != LogPathOutcome::Made)
        return;

    FileLogger* sink = new (std::nothrow) FileLogger(narrow);
    if (sink && !theLogMgr.AddLogger(sink))
        delete sink;
}
