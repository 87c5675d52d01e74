/*
 * Loads a backend DLL and binds each entry of vornel_functions.h to its export, cast to that
 * entry's declared type. The load is bracketed by Entered and Left under loadingCall, and Missing
 * lists the entries left null.
 */
#include "Backend.h"

namespace {

template <typename F>
void Bind(HMODULE module, Traced<F>& traced)
{
    // The cast goes through a plain function pointer type on its way from FARPROC. A missing
    // export leaves the entry null.
    traced.function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, traced.name)));
}

}  // namespace

Backend::Backend(const std::wstring& path)
{
    // Its DllMain runs inside the load, and with it those of the DLLs it needs.
    const unsigned loading = Entered(loadingCall);
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The error is taken at once, before any later call can overwrite it.
    loadError = module ? 0 : GetLastError();
    Left(loading);
    if (!module)
        return;
#define VORNEL_FUNCTION(name, parameters, arguments, results) Bind(module, name);
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
}

Backend::~Backend()
{
    if (module)
        FreeLibrary(module);
}

std::vector<std::string> Backend::Missing() const
{
    std::vector<std::string> missing;
#define VORNEL_FUNCTION(name, parameters, arguments, results) \
    if (!name)                \
        missing.push_back(#name);
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
    return missing;
}
