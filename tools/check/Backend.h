#pragma once
// One backend DLL, loaded by path, its exports bound with the types of
// vornel.h; each call is told to the runner before it is made.
#include <windows.h>

#include <string>
#include <vector>

#include "BtSlots.h"
#include "Traced.h"
#include "vornel.h"

// The call that loading the backend is, as a check's outcome names it.
inline constexpr const char* loadingCall = "DllMain, while loading (the backend's own or that of a DLL it needs)";

struct Backend {
    // Loads `path`; its own dependencies are searched from its directory.
    explicit Backend(const std::wstring& path);
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    std::vector<std::string> Missing() const;  // exports it lacks, in table order

    HMODULE module = nullptr;
    DWORD loadError = 0;
#define VORNEL_FUNCTION(name, parameters, arguments, results) Traced<decltype(&::name)> name{trace::SchemaOf(SLOT_##name)};
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
};
