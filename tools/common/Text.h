#pragma once
// Paths and text as the tools print and pass them.
#include <string>
#include <vector>

#include "JsonString.h"

// UTF-8, for everything the tools print.
std::string Utf8(const std::wstring& text);

// UTF-8 made wide.
std::wstring FromUtf8(const std::string& text);

// Text in the ANSI code page, as the library's log holds it, made wide.
std::wstring FromAnsi(const std::string& text);

// An error or exit code as the library's log prints it: "0000007E".
std::string Hex(unsigned long value);

// A JSON string of wide `text`.
inline std::string Json(const std::wstring& text) { return Json(Utf8(text)); }

// `path` made absolute against the current directory; `path` itself where
// that fails.
std::wstring FullPath(const std::wstring& path);

// The path of the running program.
std::wstring OwnPath();

// The platform's message for an error code, its inserts filled: %1 with
// `subject` (a file's name), any other with nothing.
std::string PlatformMessage(unsigned long error, const std::string& subject);

// Whether the command line holds `argument` anywhere: a problem with the
// rest of it is then answered as that argument asks (--json).
bool HasArgument(int argc, wchar_t** argv, const wchar_t* argument);

// A number of seconds above 0, and under a day, from `text`; 0 for anything else.
unsigned long Seconds(const wchar_t* text);

// The lines of `text`, each without its "\n" or "\r\n"; a last line
// without an end counts too.
std::vector<std::string> Lines(const std::string& text);

// Why `tool` could do nothing: on standard error, with `usage` when the
// command line was at fault, or as one JSON document. Answers `status`.
int AnswerUnusable(const char* tool, const std::string& why, const char* usage, int status, bool json);
