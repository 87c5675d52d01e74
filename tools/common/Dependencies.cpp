/*
 * Finds where the platform would find a DLL named bare, and walks a DLL's imports down its chain
 * to name those that no search place holds or that are built for another machine. SearchOrder
 * builds the list of places. FoundPath and Walk::Down each take the first place in that list that
 * holds the name. DependencyProblem puts the DLL's own directory in front of that list, walks from
 * the DLL, and joins what the walk gathered into one sentence. Imports found in a platform
 * directory are not followed, and each other file is walked once, which also ends a walk round a
 * cycle of imports.
 */
#include "Dependencies.h"

#include <windows.h>

#include <set>

#include "PeImage.h"
#include "Text.h"

namespace {

std::wstring SystemPath(UINT(WINAPI* get)(LPWSTR, UINT))
{
    wchar_t path[MAX_PATH];
    // A length of MAX_PATH or more means the buffer was too small, since the call then returns the
    // size it needs, so the result is empty rather than a cut path; 0, on failure, gives an empty
    // path too.
    const UINT length = get(path, MAX_PATH);
    return std::wstring(path, length < MAX_PATH ? length : 0);
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The platform resolves these names itself, with no file of that name.
bool IsApiSet(const std::string& name)
{
    return _strnicmp(name.c_str(), "api-ms-", 7) == 0 || _strnicmp(name.c_str(), "ext-ms-", 7) == 0;
}

// The platform's own DLLs, where the walk down the chain stops.
bool IsPlatformPlace(const std::string& kind)
{
    // Any kind but these three counts, so a system, 16-bit system or Windows directory ends the
    // walk at that DLL.
    return kind != "application directory" && kind != "current directory" && kind != "PATH";
}

// One walk down a chain of imports. `order` is searched front to back for each import. `seen`
// holds each file already walked, so a DLL imported by many is read once. `missing` and
// `otherEdition` gather one phrase per finding.
struct Walk {
    const std::vector<SearchPlace>& order;
    std::set<std::wstring> seen;
    std::vector<std::string> missing;
    std::vector<std::string> otherEdition;

    // The imports of `path` (named `name`), and theirs, below it.
    void Down(const std::wstring& path, const std::string& name, bool top)
    {
        // The top DLL is named by the caller's sentence, so only deeper findings say which DLL
        // imports them; B.dll missing under A.dll reads "B.dll, which A.dll imports".
        const std::string importedBy = top ? "" : ", which " + name + " imports";
        for (const std::string& import : ReadPe(path).imports) {
            if (IsApiSet(import))
                continue;
            // Widens each byte to one UTF-16 unit, which keeps an ASCII name as it is.
            const std::wstring wide(import.begin(), import.end());
            const SearchPlace* place = nullptr;
            // The first place in the order that holds the file wins, as in the platform's search;
            // later places are not looked at.
            for (const SearchPlace& candidate : order)
                if (!place && IsFile(candidate.directory + L"\\" + wide))
                    place = &candidate;
            if (!place) {
                missing.push_back(import + importedBy);
                continue;
            }
            const std::wstring found = place->directory + L"\\" + wide;
            // A DLL in a platform directory is not walked further, and a file already seen is
            // skipped; both count as found, so neither is reported.
            if (IsPlatformPlace(place->kind) || !seen.insert(found).second)
                continue;
            const PeFacts pe = ReadPe(found);
            // Only a readable image of another machine is reported and not followed. An unreadable
            // one falls through to Down, whose ReadPe then lists no imports, so that branch ends
            // with nothing reported.
            if (pe.readable && pe.machine != ownMachine) {
                otherEdition.push_back(import + importedBy + ", is built for " + MachineName(pe.machine) + " (" +
                                       Utf8(found) + ")");
                continue;
            }
            Down(found, import, false);
        }
    }
};

// Joins the parts with "; " and puts nothing before the first; an empty list gives "".
std::string Joined(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "; ") + part;
    return joined;
}

}  // namespace

// The order is: the application directory, then the system, 16-bit system and Windows directories,
// then the current directory where it can be read, then each non-empty PATH entry in turn.
std::vector<SearchPlace> SearchOrder(const std::wstring& applicationDirectory)
{
    const std::wstring windows = SystemPath(GetWindowsDirectoryW);
    std::vector<SearchPlace> order = {
        {"application directory", applicationDirectory},
        {"system directory", SystemPath(GetSystemDirectoryW)},
        {"16-bit system directory", windows + L"\\System"},
        {"Windows directory", windows},
    };
    wchar_t current[MAX_PATH];
    if (GetCurrentDirectoryW(MAX_PATH, current))
        order.push_back({"current directory", current});
    // The first call gives the size with its terminator and the second the length without it, so
    // the resize drops the terminator; with no PATH both are 0 and the loop below does nothing.
    std::wstring path(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], DWORD(path.size())));
    // Splits on ';'. "C:\a;;C:\b" yields C:\a and C:\b, and the empty piece between them is
    // dropped. At the last piece find gives npos, and substr then runs to the end.
    for (size_t start = 0; start < path.size();) {
        const size_t end = path.find(L';', start);
        const std::wstring directory = path.substr(start, end - start);
        if (!directory.empty())
            order.push_back({"PATH", directory});
        start = end == std::wstring::npos ? path.size() : end + 1;
    }
    return order;
}

// The same first-match rule as the walk.
std::wstring FoundPath(const std::wstring& name, const std::vector<SearchPlace>& order)
{
    for (const SearchPlace& place : order)
        if (IsFile(place.directory + L"\\" + name))
            return place.directory + L"\\" + name;
    return L"";
}

// For C:\x\A.dll, the walk searches C:\x first, then `order`, and names A.dll itself as the top of
// the chain.
std::string DependencyProblem(const std::wstring& path, const std::vector<SearchPlace>& order)
{
    // A load by path searches the DLL's own directory first, for every DLL
    // down its chain.
    std::vector<SearchPlace> fromItsDirectory = {{"application directory", path.substr(0, path.rfind(L'\\'))}};
    fromItsDirectory.insert(fromItsDirectory.end(), order.begin(), order.end());
    // `seen` starts with the DLL itself, so an import chain that leads back to it stops there.
    Walk walk{fromItsDirectory, {path}, {}, {}};
    const std::wstring file = path.substr(path.rfind(L'\\') + 1);
    walk.Down(path, Utf8(file), true);
    // Missing DLLs come first; other editions either open the sentence or follow after "; and ",
    // so one problem can hold both kinds.
    std::string problem;
    if (!walk.missing.empty())
        problem = "the file is there, but a DLL it depends on is missing: " + Joined(walk.missing);
    if (!walk.otherEdition.empty())
        problem += std::string(problem.empty() ? "the file is there, but " : "; and ") +
                   "a DLL it depends on is of another edition, where this is the " + MachineName(ownMachine) +
                   " edition: " + Joined(walk.otherEdition);
    return problem;
}
