#include <windows.h>

#include "BackendProbe.h"
#include "CallState.h"
#include "FileSink.h"
#include "Report.h"

namespace {

// Runs before theThunk and theLogMgr are destroyed, so the log still takes
// the reports.
void ReportAtUnload(bool processEnding)
{
    if (const LONG users = vornelInitCount; users > 0)
        Report(Rule::UsersAtUnload, atUnload,
               "%ld user(s) left: BT_Init answered BT_OK %ld time(s) more than BT_Exit was called, so the "
               "backend is released without its BT_Exit", users, users);
    // At the process's end the other threads are gone already, mid-call or not.
    // Waiting for such a call here, under the loader's lock, would hang
    // the host as soon as the call needs that lock itself.
    if (!processEnding && callsInside > 0)
        Report(Rule::UnloadDuringCall, atUnload,
               "Vornel.dll is unloaded while %ld call(s) are inside it or its backend, which is released "
               "under them; every call must return before the library is freed",
               callsInside);
    ReportCounts();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        RegisterFileSink();
    else if (reason == DLL_PROCESS_DETACH)
        ReportAtUnload(reserved != nullptr);
    return TRUE;
}
