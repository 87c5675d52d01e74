// One of several processes of one host that write its log at once. It logs
// through a manager and file sink of its own, set up as the library sets up
// its own, at the same path, and through Vornel.dll itself, whose probes
// find no backend beside it and log three lines each.
//   LogWriter lines COUNT        COUNT numbered lines, every 7th over 4 KB,
//                                and a probe after every 50th
//   LogWriter probes COUNT       COUNT probes of Vornel.dll alone, three lines each
//   LogWriter restart READY GO   10 lines, the 6th passing the restart
//                                count; signals event READY, waits for GO,
//                                then 10 more
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileLogger.h"
#include "LogMgr.h"
#include "LogPath.h"
#include "ProcessLines.h"
#include "vornel.h"

namespace {

bool AddHostLog(LogMgr& manager)
{
    wchar_t host[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, host, MAX_PATH + 1);
    char narrow[FileLogger::pathCapacity];
    if (MakeLogPath(host, length, narrow) != LogPathOutcome::Made)
        return false;
    manager.AddLogger(new FileLogger(narrow));
    return true;
}

void Log(LogMgr& manager, const std::string& message)
{
    manager.Log(LogLevel::INFO, writerSource, message.c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    LogMgr manager;
    if (!AddHostLog(manager)) {
        fprintf(stderr, "no log path for this host\n");
        return 2;
    }
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"lines" && argc == 3) {
        const int count = _wtoi(argv[2]);
        for (int sequence = 0; sequence < count; ++sequence) {
            Log(manager, WriterMessage(GetCurrentProcessId(), sequence));
            if (sequence % 50 == 49 && BT_Init() != BT_ERROR_NO_BACKEND) {
                fprintf(stderr, "a backend was found\n");
                return 1;
            }
        }
        return 0;
    }
    if (mode == L"probes" && argc == 3) {
        const int count = _wtoi(argv[2]);
        for (int probe = 0; probe < count; ++probe)
            if (BT_Init() != BT_ERROR_NO_BACKEND) {
                fprintf(stderr, "a backend was found\n");
                return 1;
            }
        return 0;
    }
    if (mode == L"restart" && argc == 4) {
        const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
        const HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
        if (!ready || !go)
            return 2;
        FileLogger::linesWritten = 0x100000 - 5;
        for (int i = 0; i < 10; ++i)
            Log(manager, "a" + std::to_string(i));
        SetEvent(ready);
        WaitForSingleObject(go, INFINITE);
        for (int i = 0; i < 10; ++i)
            Log(manager, "b" + std::to_string(i));
        return 0;
    }
    fprintf(stderr, "usage: LogWriter lines COUNT | probes COUNT | restart READY GO\n");
    return 2;
}
