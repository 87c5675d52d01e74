#include "VornelThunk.h"

#include "LogMgr.h"
#include "NarrowText.h"

namespace {

const char* const source = "DllThunk";

// The longest name LoadLibraryW takes, in UTF-16 units; no code page needs
// more than three bytes for one.
constexpr int longestWideName = 32767;
// Room for the narrow form of any such name and its terminator, so that no
// name is logged empty for want of room. Not on the stack, where it would
// burden every host thread that calls BT_Init; only the probe loads modules,
// and probes never overlap.
char narrowName[3 * longestWideName + 1];

void LogModule(LogLevel level, const char* format, const wchar_t* name, DWORD error = 0)
{
    // Tested before converting, so a dropped message costs no conversion.
    if (!theLogMgr.Admits(level))
        return;
    ToNarrow(name, narrowName, sizeof narrowName);
    theLogMgr.LogFormatted(level, source, format, narrowName, static_cast<unsigned>(error));
}

// Through void(*)(), the one function type that casts to any other quietly.
EntryPoint BoundEntry(FARPROC address)
{
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(address));
}

}  // namespace

extern "C" int __cdecl vornelNotReady()
{
    return 3;  // BT_ERROR_NOT_READY
}

extern "C" int __cdecl vornelNoBackendLeft()
{
    return 0;
}

void VornelThunk::Unload()
{
    // Each store is a whole pointer, so a stray call from another thread
    // meets either the export or the idle answer, never half of either.
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        entryPoints[slot] = IdleEntry(slot);
    DllThunk::Unload();
}

bool VornelThunk::Load(const wchar_t* name)
{
    Unload();
    LogModule(LogLevel::TRACE, "Loading Dll %s...", name);
    module = LoadLibraryW(name);
    loadError = module ? 0 : GetLastError();
    if (!module)
        LogModule(LogLevel::WARN, "Load Dll %s Failed, Error = %08X", name, loadError);
    else
        LogModule(LogLevel::INFO, "Load Dll %s Succ", name);

    bool bound = true;
    for (int slot = 0; module && slot < SLOT_COUNT; ++slot) {
        const EntryPoint entry = BoundEntry(GetProcAddress(module, slotNames[slot]));
        if (!entry) {
            const DWORD error = GetLastError();
            if (theLogMgr.Admits(LogLevel::WARN))
                theLogMgr.LogFormatted(LogLevel::WARN, source, "Binding Func %s Failed, Error = %08X",
                                       slotNames[slot], static_cast<unsigned>(error));
            bound = false;
        }
        entryPoints[slot] = entry ? entry : vornelNotReady;
    }
    return bound;
}
