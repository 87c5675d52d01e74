#include "Probe.h"

#include <cstdlib>
#include <cwchar>

#include "BtSlots.h"
#include "PeImage.h"
#include "Text.h"
#include "Watched.h"

namespace {

using EntryPoint = int(__cdecl*)();

// The file that the search finds for `name`, and the place that holds it.
const SearchPlace* Find(const wchar_t* name, const std::vector<SearchPlace>& order)
{
    const std::wstring found = FoundPath(name, order);
    for (const SearchPlace& place : order)
        if (!found.empty() && found == place.directory + L"\\" + name)
            return &place;
    return nullptr;
}

// A file's version resource, read once; empty where it has none.
class VersionResource {
public:
    explicit VersionResource(const std::wstring& path)
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        block.resize(size);
        if (size && !GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
            block.clear();
    }

    // Its fixed part, or null.
    const VS_FIXEDFILEINFO* Fixed() const
    {
        void* found = nullptr;
        UINT length = 0;
        return Query(L"\\", found, length) && length >= sizeof(VS_FIXEDFILEINFO)
                   ? static_cast<const VS_FIXEDFILEINFO*>(found)
                   : nullptr;
    }

    // The text of `key` in its US English strings, or null.
    const wchar_t* Text(const wchar_t* key) const
    {
        void* found = nullptr;
        UINT length = 0;
        return Query((std::wstring(L"\\StringFileInfo\\040904B0\\") + key).c_str(), found, length) && length
                   ? static_cast<const wchar_t*>(found)
                   : nullptr;
    }

private:
    bool Query(const wchar_t* name, void*& found, UINT& length) const
    {
        return !block.empty() && VerQueryValueW(block.data(), name, &found, &length);
    }

    std::vector<BYTE> block;
};

std::string VersionOf(const VersionResource& resource)
{
    const VS_FIXEDFILEINFO* fixed = resource.Fixed();
    if (!fixed)
        return "";
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

// A developer build says so in its version resource: its flags mark a
// special build, and the text of its SpecialBuild names which one.
std::string BuildOf(const VersionResource& resource)
{
    const VS_FIXEDFILEINFO* fixed = resource.Fixed();
    if (!fixed || !(fixed->dwFileFlags & fixed->dwFileFlagsMask & VS_FF_SPECIALBUILD))
        return "release";
    const wchar_t* text = resource.Text(L"SpecialBuild");
    return text && wcsncmp(text, L"Capture", 7) == 0 ? "capture" : "checked";
}

}  // namespace

std::string LoadProblem(const std::wstring& path, unsigned long error, const std::vector<SearchPlace>& order)
{
    const PeFacts pe = ReadPe(path);
    if (pe.empty)
        return "the file is empty (0 bytes), not a DLL: a copy or download that did not finish leaves one";
    if (error == ERROR_BAD_EXE_FORMAT && !pe.readable)
        return "not a Windows DLL";
    if (error == ERROR_BAD_EXE_FORMAT && pe.machine != ownMachine)
        return "built for " + MachineName(pe.machine) + ", and this is the " + MachineName(ownMachine) + " edition";
    if (error != ERROR_MOD_NOT_FOUND && error != ERROR_BAD_EXE_FORMAT)
        return "";
    const std::string problem = DependencyProblem(path, order);
    if (problem.empty() && error == ERROR_MOD_NOT_FOUND)
        return "the file is there, but a DLL it depends on is missing";
    return problem;
}

LibraryFacts FindLibrary(const std::vector<SearchPlace>& order)
{
    LibraryFacts facts;
    if (const SearchPlace* place = Find(L"Vornel.dll", order)) {
        facts.found = true;
        facts.foundIn = place->kind;
        facts.path = place->directory + L"\\Vornel.dll";
        facts.machine = ReadPe(facts.path).machine;
        const VersionResource resource(facts.path);
        facts.version = VersionOf(resource);
        facts.build = BuildOf(resource);
    }
    return facts;
}

BackendFacts InspectBackend(const wchar_t* name, const std::vector<SearchPlace>& order, bool init,
                           unsigned long timeoutSeconds)
{
    BackendFacts facts;
    facts.name = name;
    const SearchPlace* place = Find(name, order);
    if (!place) {
        facts.loadError = ERROR_MOD_NOT_FOUND;
        facts.loadErrorText = PlatformMessage(facts.loadError, Utf8(name));
        // The loader passes over a directory of the name, as if nothing were there.
        for (const SearchPlace& searched : order) {
            const DWORD attributes = GetFileAttributesW((searched.directory + L"\\" + name).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                facts.diagnosis = "in the " + searched.kind + ", " + Utf8(searched.directory + L"\\" + name) +
                                  " is a directory, not a DLL: the host's loader passes over it";
                break;
            }
        }
        return facts;
    }
    facts.found = true;
    facts.foundIn = place->kind;
    facts.path = place->directory + L"\\" + name;
    facts.version = VersionOf(VersionResource(facts.path));
    facts.machine = ReadPe(facts.path).machine;
    // Loaded and called in a watched process of its own: a backend that
    // crashes, hangs or ends the process there takes only that one along.
    const ChildLimits limits = WatchedLimits(timeoutSeconds * 1000, endGraceMs);
    const WatchedRun run = RunWatched(L"\"" + OwnPath() + L"\" --inspect \"" + facts.path + L"\" " + (init ? L"1" : L"0"),
                                      limits);
    facts.output = run.child.output;
    facts.leftRunning = run.child.leftRunning;
    bool done = false;
    for (const std::string& message : run.messages) {
        const std::string value = message.substr(message.find(' ') + 1);
        if (message.rfind("unloadable ", 0) == 0) {
            facts.loadError = strtoul(value.c_str(), nullptr, 16);
            facts.loadErrorText = PlatformMessage(facts.loadError, Utf8(name));
            facts.diagnosis = LoadProblem(facts.path, facts.loadError, order);
            return facts;
        }
        if (message.rfind("path ", 0) == 0)
            facts.path = FromUtf8(value);
        else if (message.rfind("lacks ", 0) == 0)
            facts.missingExports.push_back(value);
        else if (message.rfind("init ", 0) == 0)
            facts.initResult = atoi(value.c_str());
        else if (message.rfind("exit ", 0) == 0)
            facts.exitResult = atoi(value.c_str());
        done |= message == "done";
    }
    facts.loads = run.openCall != loadingCall;
    if (!done)
        facts.failure = Unfinished(run, std::to_string(timeoutSeconds) + " s (--timeout)",
                                   std::to_string(limits.overallMs / 1000) + " s in all (four times --timeout, and a minute)");
    else if (run.child.hungAtEnd)
        facts.failure = std::string(facts.initResult && *facts.initResult == 0 ? "was kept, and then "
                                                                               : "was released, and then ") +
                        hangAtEnd;
    return facts;
}

void InspectInThisProcess(const std::wstring& path, bool init)
{
    // Its own dependencies are then searched from its directory first, as
    // they are for a backend that the search found in the host's directory.
    const unsigned loading = Entered(loadingCall);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = module ? 0 : GetLastError();
    Left(loading);
    if (!module) {
        Report("unloadable " + Hex(error));
        return;
    }
    wchar_t loaded[MAX_PATH];
    if (DWORD length = GetModuleFileNameW(module, loaded, MAX_PATH); length && length < MAX_PATH)
        Report("path " + Utf8(loaded));
    for (const char* slot : slotNames)
        if (!GetProcAddress(module, slot))
            Report(std::string("lacks ") + slot);
    const auto entry = [module](int slot) {
        return reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(module, slotNames[slot])));
    };
    // As the library calls them: BT_Init, and after an acceptance BT_Exit.
    const auto call = [](const char* name, EntryPoint function) {
        const unsigned entered = Entered(name);
        const int result = function();
        Left(entered);
        return result;
    };
    int accepted = -1;
    if (const EntryPoint btInit = entry(SLOT_BT_Init); init && btInit) {
        accepted = call("BT_Init", btInit);
        Report("init " + std::to_string(accepted));
    }
    if (const EntryPoint btExit = entry(SLOT_BT_Exit); btExit && accepted == 0)
        Report("exit " + std::to_string(call("BT_Exit", btExit)));
    // A refused backend is released at once, as the library releases it. A
    // kept one stays loaded to the process's end, as in a host, whose library
    // keeps it till then: its DllMain then meets the process ending, with its
    // threads gone, and a backend that hangs there hangs every host's exit.
    if (accepted != 0) {
        const unsigned releasing = Entered(releasingCall);
        FreeLibrary(module);
        Left(releasing);
    }
    Report("done");
    ReportLast();
}
