#pragma once
// What the library's probe would meet for each backend name, and why.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "Dependencies.h"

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
    std::string failure;  // how it crashed, hung or ended the process when loaded or called; "" if not
    std::string output;   // what it printed meanwhile
    std::string leftRunning;  // the processes it started and left running, by name, "" where none
};

// The calls a backend's failure is named by, where they are not its functions.
inline constexpr const char* loadingCall = "DllMain";
inline constexpr const char* releasingCall = "DllMain, as it is released";

// Vornel.dll as a host's loader finds it: the first in the search order.
struct LibraryFacts {
    bool found = false;
    std::string foundIn;  // the search place's kind
    std::wstring path;
    WORD machine = 0;     // IMAGE_FILE_MACHINE_*, 0 where unreadable
    std::string version;  // of its version resource, "" when it has none
    std::string build;    // "release", "checked" or "capture", by its version resource
};
LibraryFacts FindLibrary(const std::vector<SearchPlace>& order);

// Vornel.dll as a host's loader finds it: the first in the search order.
// Why the DLL at `path`, which is there, failed to load with `error`, where
// the code alone does not say: built for another edition, or a DLL down its
// chain of imports missing or of another edition. "" where nothing is seen.
std::string LoadProblem(const std::wstring& path, unsigned long error, const std::vector<SearchPlace>& order);

// Finds `name` as the library's LoadLibraryW would and, in a watched child
// process within `timeoutSeconds`, loads it, inspects it and, if `init`,
// calls its BT_Init (and BT_Exit after an acceptance); then releases it.
BackendFacts InspectBackend(const wchar_t* name, const std::vector<SearchPlace>& order, bool init,
                           unsigned long timeoutSeconds);

// That child's part, told over its channel.
void InspectInThisProcess(const std::wstring& path, bool init);
