/*
 * Builds the --html page by wrapping the --json report in one JSON object. Beside the report it
 * puts the backend DLL's machine type and file version, the checker's own machine type and the
 * run's settings. The object goes with the check style and script to HtmlPage, and WriteOutputFile
 * writes the result.
 */
#include "CheckPage.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "CheckAssets.h"
#include "HtmlPage.h"
#include "OutputFile.h"
#include "PeImage.h"
#include "Text.h"

namespace {

// The file version of the backend's version resource, or "".
std::string FileVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    // A size of 0, as for a file without a version resource, leaves the block empty, so the
    // version is "".
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    void* found = nullptr;
    UINT length = 0;
    if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, DWORD(block.size()), block.data()) ||
        !VerQueryValueW(block.data(), L"\\", &found, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return "";
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::string Address(unsigned long long address)
{
    char text[24];
    // Prints the low 48 bits as six bytes, most significant first: 0x112233445566 gives
    // "11:22:33:44:55:66".
    snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned(address >> 40 & 0xFF),
             unsigned(address >> 32 & 0xFF), unsigned(address >> 24 & 0xFF), unsigned(address >> 16 & 0xFF),
             unsigned(address >> 8 & 0xFF), unsigned(address & 0xFF));
    return text;
}

}  // namespace

std::string WriteCheckPage(const std::wstring& file, const std::string& report, const CheckRun& run)
{
    const std::string version = FileVersion(run.backend);
    const std::string json =
        "{\"report\": " + report + ", \"backendEdition\": " + Json(MachineName(ReadPe(run.backend).machine)) +
        ", \"backendVersion\": " + (version.empty() ? "null" : Json(version)) +
        ", \"checker\": " + Json(MachineName(ownMachine)) + ", \"settings\": {\"timeoutSeconds\": " +
        std::to_string(run.timeoutSeconds) + ", \"discoveryTimeoutSeconds\": " +
        std::to_string(run.discoveryLimitMs / 1000.0) + ", \"pinLength\": " + std::to_string(run.pinLength) +
        ", \"device\": " + (run.device ? Json(Address(run.device)) : "null") + "}}";
    // The title is the file name after the last backslash. With no backslash, npos plus 1 wraps to
    // 0 and the whole path is used.
    return WriteOutputFile(file, HtmlPage("VornelCheck: " + Utf8(run.backend.substr(run.backend.rfind(L'\\') + 1)),
                                          checkStyle, json, checkScript));
}
