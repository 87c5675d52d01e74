/*
 * Answers --help and --version before a tool reads its own options. AnsweredPreamble scans every
 * argument after the program name and stops at the first one that asks for either. It then prints
 * the usage, or the four-part version with this build's machine edition, as text or as JSON.
 */
#include "ToolPreamble.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "JsonString.h"
#include "PeImage.h"
#include "Text.h"
#include "vornel.h"

namespace {

// Matching is exact and case-sensitive, so "--HELP" or "-?" are passed over like any other
// argument.
bool AsksForHelp(const std::wstring& argument)
{
    return argument == L"--help" || argument == L"-h" || argument == L"/?";
}

}  // namespace

bool AnsweredPreamble(const ToolIdentity& tool, int argc, wchar_t** argv)
{
    // The first request wins: "--version --help" is a request for the version.
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const bool help = AsksForHelp(argument);
        if (!help && argument != L"--version")
            continue;
        // --json is looked for over the whole line, so it counts whether it stands before or after
        // the request.
        const bool json = HasArgument(argc, argv, L"--json");
        if (help) {
            if (json)
                printf("{\"usage\": %s}\n", Json(tool.usage).c_str());
            else
                printf("%s: %s\n%s", tool.name, tool.purpose, tool.usage);
            return true;
        }
        const std::string version = std::to_string(VORNEL_VERSION_MAJOR) + "." + std::to_string(VORNEL_VERSION_MINOR) +
                                    "." + std::to_string(VORNEL_VERSION_PATCH) + "." +
                                    std::to_string(VORNEL_VERSION_BUILD);
        const std::string edition = MachineName(ownMachine);
        if (json)
            printf("{\"version\": %s, \"edition\": %s}\n", Json(version).c_str(), Json(edition).c_str());
        else
            printf("%s %s, %s edition\n", tool.name, version.c_str(), edition.c_str());
        return true;
    }
    return false;
}
