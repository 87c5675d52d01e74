#include "Text.h"

#include <windows.h>

#include <cstdio>

namespace {
constexpr DWORD longestPath = 32768;  // in UTF-16 units, with the terminator
}

std::string Utf8(const std::wstring& text)
{
    std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &utf8[0], int(utf8.size()), nullptr, nullptr);
    return utf8;
}

std::string Hex(unsigned long value)
{
    char text[12];
    snprintf(text, sizeof text, "%08lX", value);
    return text;
}

std::wstring FromAnsi(const std::string& text)
{
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), &wide[0], int(wide.size()));
    return wide;
}

std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(longestPath, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), longestPath, &full[0], nullptr);
    return length && length < longestPath ? full.substr(0, length) : path;
}

std::wstring OwnPath()
{
    std::wstring path(longestPath, L'\0');
    path.resize(GetModuleFileNameW(nullptr, &path[0], longestPath));
    return path;
}

bool WantsJson(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::wstring(argv[i]) == L"--json")
            return true;
    return false;
}

int AnswerUnusable(const char* tool, const std::string& why, const char* usage, int status, bool json)
{
    if (json)
        printf("{\"error\": %s, \"exitStatus\": %d%s}\n", Json(why).c_str(), status,
               usage ? (", \"usage\": " + Json(usage)).c_str() : "");
    else
        fprintf(stderr, "%s: %s\n%s", tool, why.c_str(), usage ? usage : "");
    return status;
}
