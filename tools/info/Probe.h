#pragma once
// What the library's probe would meet for each backend name, and why.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// A directory the platform searches for a bare module name, in its order.
struct SearchPlace {
    std::string kind;  // "application directory", "system directory", ...
    std::wstring directory;
};

// The platform's default search order for a host in `applicationDirectory`
// (safe DLL search mode: the current directory after the system's).
std::vector<SearchPlace> SearchOrder(const std::wstring& applicationDirectory);

struct BackendFacts {
    std::wstring name;
    bool found = false;
    std::string foundIn;          // the search place's kind
    std::wstring path;            // the file the search found, as loaded
    bool loads = false;
    DWORD loadError = 0;          // when it did not load
    std::string loadErrorText;    // the platform's message
    std::string diagnosis;        // why, where the error code alone does not say
    std::string version;          // of its version resource, "" when it has none
    WORD machine = 0;             // of the file found, 0 where unreadable
    std::vector<std::string> missingExports;
    std::optional<int> initResult;  // with --init, when it has BT_Init
    std::optional<int> exitResult;  // after an accepted BT_Init, when it has BT_Exit
};

// Vornel.dll as a host's loader finds it: the first in the search order.
struct LibraryFacts {
    bool found = false;
    std::string foundIn;  // the search place's kind
    std::wstring path;
    WORD machine = 0;     // IMAGE_FILE_MACHINE_*, 0 where unreadable
    std::string version;  // of its version resource, "" when it has none
    bool checked = false; // the checked build, by its version resource
};
LibraryFacts FindLibrary(const std::vector<SearchPlace>& order);

// The platform's message for an error code, its inserts filled: %1 with
// `subject` (a file's name), any other with nothing.
std::string PlatformMessage(DWORD error, const std::string& subject);

// The file that the search finds for a bare `name`, or "" where none holds it.
std::wstring FoundPath(const wchar_t* name, const std::vector<SearchPlace>& order);

// The imports of the DLL at `path` that neither its own directory nor the
// search finds.
std::vector<std::string> MissingDependencies(const std::wstring& path, const std::vector<SearchPlace>& order);

// Error 0000007E for a file that is there: what is missing is a DLL it
// depends on, named where they can be; the diagnosis VornelInfo gives.
std::string DependencyMissing(const std::wstring& path, const std::vector<SearchPlace>& order);

// Finds `name` as the library's LoadLibraryW would, loads it, inspects it and,
// if `init`, calls its BT_Init (and BT_Exit after an acceptance); then releases it.
BackendFacts InspectBackend(const wchar_t* name, const std::vector<SearchPlace>& order, bool init);
