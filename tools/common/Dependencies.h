#pragma once
// Where the platform looks for a DLL named bare, and why a DLL that is
// there still does not load: a DLL it needs, or one that needs, at any
// depth, that is missing or of another edition.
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

// The file that the search finds for a bare `name`, or "" where none holds it.
std::wstring FoundPath(const std::wstring& name, const std::vector<SearchPlace>& order);

// For error 0000007E or 000000C1 from loading the DLL at `path`, which is
// there: the DLLs down its chain of imports that are missing or of another
// edition, each named with the DLL that imports it ("the file is there, but
// a DLL it depends on is missing: B.dll, which A.dll imports"). Its own
// directory is searched first, as a load by path does. "" where the chain
// holds no such DLL.
std::string DependencyProblem(const std::wstring& path, const std::vector<SearchPlace>& order);
