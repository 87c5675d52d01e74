#include "LoadingChecks.h"

#include <tlhelp32.h>

#include "CallerCleanup.h"
#include "CheckSupport.h"

namespace {

int ThreadsOfThisProcess()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return threads;
}

// The names a loaded module exports, from its export directory.
std::vector<std::string> ExportNames(HMODULE module)
{
    const auto base = reinterpret_cast<const BYTE*>(module);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (!directory.Size)
        return names;
    const auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.push_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    return names;
}

// `name` as an x86 __stdcall export is decorated: "BT_Pair@12", or "_BT_Pair@12".
bool Decorates(const std::string& exported, const std::string& name)
{
    const std::string bare = exported.rfind('_', 0) == 0 && exported.compare(1, name.size(), name) == 0
                                 ? exported.substr(1)
                                 : exported;
    return bare.size() > name.size() + 1 && bare.compare(0, name.size(), name) == 0 && bare[name.size()] == '@';
}

}  // namespace

Verdict Exports(Backend& backend)
{
    const std::vector<std::string> missing = backend.Missing();
    if (missing.empty())
        return Pass("all eighteen exported");
    std::string names;
    std::string decorated;
    const std::vector<std::string> exported = ExportNames(backend.module);
    for (const std::string& name : missing) {
        names += (names.empty() ? "" : ", ") + name;
        for (const std::string& candidate : exported)
            if (Decorates(candidate, name))
                decorated += (decorated.empty() ? "" : ", ") + candidate;
    }
    if (!decorated.empty())
        return Fail("expected all eighteen exports under their plain names; " + std::string(decoratedDetail) + " (" +
                    decorated + "): its functions are __stdcall, where vornel.h declares them __cdecl. Build "
                    "against vornel.h with VORNEL_BACKEND defined, without /Gz, and export the plain names");
    return Fail("expected all eighteen exports; lacks " + names);
}

Verdict Init(Backend& backend)
{
    NEEDS(FN(BT_Init));
    const int threadsBefore = ThreadsOfThisProcess();
    const int result = backend.BT_Init();
    if (result == BT_OK)
        return Pass("accepts (BT_Init answered 0)");
    Sleep(lateCallWaitMs);  // a thread on its way out may take a moment
    const int left = ThreadsOfThisProcess() - threadsBefore;
    if (left > 0)
        return Fail("refused (" + Result(result) + ") but left " + std::to_string(left) + " thread(s) running");
    return Pass(std::string(refusalDetail) + " (BT_Init answered " + Result(result) + "), nothing left running");
}

// vornel.h declares every function __cdecl: the caller removes the
// arguments. A backend built with __stdcall (/Gz, or WINAPI in its own
// declarations) removes them itself, and every call through Vornel.dll then
// leaves the host's stack off by their size.
Verdict CallingConvention(Backend& backend)
{
#if defined(__i386__)
    NEEDS(FN(BT_QueryDevice));
    START();
    // A device no backend knows: a query that changes nothing. The address
    // takes two words, low first.
    const BT_ADDR nobody = 0;
    BT_DEVICE_INFO info;
    const uint32_t words[] = {uint32_t(nobody), uint32_t(nobody >> 32), uint32_t(reinterpret_cast<uintptr_t>(&info))};
    int result = 0;
    // Told to the runner as any call is: a crash or an end of the process
    // in it is then named by it.
    const unsigned entered = backend.BT_QueryDevice.Enter(nobody, &info);
    const int removed = CallCountingCleanup(reinterpret_cast<const void*>(backend.BT_QueryDevice.function), words, 3, &result);
    Left(entered);
    if (removed)
        return Fail("BT_QueryDevice removed " + std::to_string(removed) + " bytes of its arguments from the stack: "
                    "the backend's functions are __stdcall, where vornel.h declares them __cdecl and the caller "
                    "removes the arguments. Build against vornel.h with VORNEL_BACKEND defined, or declare "
                    "each function __cdecl, and without /Gz; checks that pass arguments are skipped");
    return Pass("__cdecl: the caller removes the arguments");
#else
    (void)backend;
    return Pass("this edition has one calling convention");
#endif
}

Verdict InitAgain(Backend& backend)
{
    NEEDS(FN(BT_QueryRadio), FN(BT_Exit));
    START();
    backend.BT_Exit();
    const int again = backend.BT_Init();
    if (again != BT_OK)
        return Fail("expected BT_OK from a second BT_Init after BT_Exit, got " + Result(again));
    BT_RADIO_INFO radio;
    const int query = backend.BT_QueryRadio(&radio);
    if (query != BT_OK)
        return Fail("after the second BT_Init, BT_QueryRadio answered " + Result(query));
    return Pass("a second BT_Init after BT_Exit starts it again");
}
