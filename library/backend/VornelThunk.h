#pragma once
#include "BtSlots.h"
#include "DllThunk.h"

// Address of a function exported by the backend; all are caller-cleans.
using EntryPoint = int(__cdecl*)();

// The library's own answers, for a slot that holds no backend's export:
// BT_ERROR_NOT_READY (3), and BT_Exit's while no backend is held, 0 (the
// last user left). Caller-cleans, so they answer any argument list.
extern "C" int __cdecl vornelNotReady();
extern "C" int __cdecl vornelNoBackendLeft();

// What a slot holds while no module is held.
constexpr EntryPoint IdleEntry(int slot)
{
    return slot == SLOT_BT_Exit ? vornelNoBackendLeft : vornelNotReady;
}

// The backend module and its eighteen entry points, in slot order. A slot
// is never empty: it holds the backend's export, or one of the library's
// own answers, so that an export stub is a single jump through it. The
// stubs read `entryPoints` directly, so it stays a plain field.
class VornelThunk : public DllThunk {
public:
    constexpr VornelThunk() = default;
    ~VornelThunk() override { Unload(); }

    // False exactly when a module loaded but some export failed to bind;
    // those slots then answer BT_ERROR_NOT_READY.
    bool Load(const wchar_t* name) override;
    // Puts every slot back to its idle answer before the module is
    // released, so that no slot ever leads into a module that is gone.
    void Unload();

    // Why the last Load found no module: the system's error, taken before
    // logging could overwrite it.
    DWORD loadError = 0;

    // Whether `slot` leads into the held backend.
    bool Binds(int slot) const { return module && entryPoints[slot] != vornelNotReady; }

    EntryPoint entryPoints[SLOT_COUNT] = {
#define VORNEL_FUNCTION(name, parameters, arguments, results) IdleEntry(SLOT_##name),
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
    };
};

extern VornelThunk theThunk;
