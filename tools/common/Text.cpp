/*
 * Small helpers the tools share: conversion between UTF-16 and UTF-8 or the ANSI code page, full
 * and own paths, the platform's text for an error code, argument checks, line splitting, and the
 * answer a tool gives when it cannot go on.
 */
#include "Text.h"

#include <windows.h>

#include <cstdio>

namespace {
constexpr DWORD longestPath = 32768;  // in UTF-16 units, with the terminator
}

std::string Utf8(const std::wstring& text)
{
    // The first call sizes the result and the second fills it; empty input, or a conversion that
    // fails, gives 0 and so an empty string.
    std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &utf8[0], int(utf8.size()), nullptr, nullptr);
    return utf8;
}

std::string Hex(unsigned long value)
{
    char text[12];
    // Eight upper-case hex digits, zero-padded; 126 gives 0000007E.
    snprintf(text, sizeof text, "%08lX", value);
    return text;
}

std::wstring FromUtf8(const std::string& text)
{
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), &wide[0], int(wide.size()));
    return wide;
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
    // On failure, or with a result too long for the buffer, the path comes back as it was given.
    return length && length < longestPath ? full.substr(0, length) : path;
}

std::wstring OwnPath()
{
    std::wstring path(longestPath, L'\0');
    // The returned length, without the terminator, becomes the size; 0, on failure, gives an empty
    // path.
    path.resize(GetModuleFileNameW(nullptr, &path[0], longestPath));
    return path;
}

std::string PlatformMessage(unsigned long error, const std::string& subject)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // With no message for the code, text stays null and the result is empty.
    const std::string raw = Utf8(text ? text : L"");
    LocalFree(text);
    // An insert is %1 to %99, possibly with a printf format in !...!.
    std::string message;
    // Inserts are dropped, except that %1 on its own becomes `subject`: "The file %1 is missing"
    // with subject A.dll reads "The file A.dll is missing", while %2 or %12 leave nothing. A % not
    // followed by 1 to 9 is copied as it is.
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%' || i + 1 == raw.size() || raw[i + 1] < '1' || raw[i + 1] > '9') {
            message += raw[i];
            continue;
        }
        const bool first = raw[i + 1] == '1' && (i + 2 == raw.size() || raw[i + 2] < '0' || raw[i + 2] > '9');
        ++i;
        while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '9')
            ++i;
        // A !format! after the number is skipped along with it; with no closing !, the rest of the
        // text is dropped.
        if (i + 1 < raw.size() && raw[i + 1] == '!') {
            const size_t close = raw.find('!', i + 2);
            i = close == std::string::npos ? raw.size() : close;
        }
        message += first ? subject : "";
    }
    // Trims the line break the message ends with, together with any trailing spaces.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

bool HasArgument(int argc, wchar_t** argv, const wchar_t* argument)
{
    for (int i = 1; i < argc; ++i)
        if (wcscmp(argv[i], argument) == 0)
            return true;
    return false;
}

unsigned long Seconds(const wchar_t* text)
{
    wchar_t* end = nullptr;
    const unsigned long seconds = wcstoul(text, &end, 10);
    // Only a whole decimal number under one day (86400 seconds) counts; empty text, trailing
    // characters or a larger value give 0.
    return *text && !*end && seconds < 86400 ? seconds : 0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    // A final line break ends the last line without adding an empty one: "a\r\nb\n" gives "a" and
    // "b", and empty text gives no lines.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, end - start));
        if (!lines.back().empty() && lines.back().back() == '\r')
            lines.back().pop_back();
        start = end + 1;
    }
    return lines;
}

// With json, the reason goes to standard output as one JSON object, with usage only where given;
// otherwise both go to standard error after the tool's name. The status is returned so the caller
// can exit with it.
int AnswerUnusable(const char* tool, const std::string& why, const char* usage, int status, bool json)
{
    if (json)
        printf("{\"error\": %s, \"exitStatus\": %d%s}\n", Json(why).c_str(), status,
               usage ? (", \"usage\": " + Json(usage)).c_str() : "");
    else
        fprintf(stderr, "%s: %s\n%s", tool, why.c_str(), usage ? usage : "");
    return status;
}
