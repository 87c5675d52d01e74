/*
 * Redirects entries in Vornel.dll's import table so that its calls to FreeLibrary and CloseHandle
 * pass through this program first. ImportEntry finds the slot the loader filled for one named
 * import, Reroute saves what the slot held and writes a hook there, and each hook writes to the
 * journal before calling the saved function. The saved pointers are shared between Reroute and the
 * hooks, so a hook works only after its Reroute has run.
 */
#include "ReleaseWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "FakeBackend.h"

namespace {

using FreeLibraryFn = BOOL(WINAPI*)(HMODULE);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);

// Filled by Reroute from the import slot before the hook is written there; a hook that ran before
// this would call null.
FreeLibraryFn realFreeLibrary;
CloseHandleFn realCloseHandle;

BOOL WINAPI WatchedFreeLibrary(HMODULE module)
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // Walks back from the end of the path to just past the last backslash, leaving only the file
    // name for the journal line.
    const char* name = path + length;
    while (name > path && name[-1] != '\\')
        --name;
    char line[MAX_PATH + 16];
    snprintf(line, sizeof line, "FreeLibrary %s", name);
    AppendToJournal(nullptr, line);
    return realFreeLibrary(module);
}

BOOL WINAPI WatchedCloseHandle(HANDLE handle)
{
    AppendToJournal(nullptr, "CloseHandle");
    return realCloseHandle(handle);
}

// The import address entry of `function` from `dll` in `image`, or null.
void** ImportEntry(HMODULE image, const char* dll, const char* function)
{
    auto* base = reinterpret_cast<BYTE*>(image);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The import descriptors end with an entry whose Name is zero; each one names a DLL, matched
    // without regard to case.
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<char*>(base + entry->Name), dll) != 0)
            continue;
        // OriginalFirstThunk lists what was imported and FirstThunk holds the addresses the loader
        // bound, at the same index, so both are advanced together.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            // Imports by ordinal have no name to compare and are passed over.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&addresses->u1.Function);
        }
    }
    return nullptr;
}

template <typename F>
void Reroute(HMODULE image, const char* dll, const char* function, F hook, F& real)
{
    void** entry = ImportEntry(image, dll, function);
    ASSERT_NE(entry, nullptr) << dll << "!" << function << " is not imported";
    DWORD protection;
    // Import slots may sit in read-only pages, so the page is opened for writing just for the swap
    // and then given back its old protection.
    VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection);
    // The saved pointer must be read before the hook overwrites the slot.
    real = reinterpret_cast<F>(*entry);
    *entry = reinterpret_cast<void*>(hook);
    VirtualProtect(entry, sizeof *entry, protection, &protection);
}

}  // namespace

void WatchReleaseAndClose(HMODULE library)
{
    Reroute(library, "KERNEL32.dll", "FreeLibrary", &WatchedFreeLibrary, realFreeLibrary);
    Reroute(library, "KERNEL32.dll", "CloseHandle", &WatchedCloseHandle, realCloseHandle);
}
