#pragma once
// Paths and text as the tools print and pass them.
#include <string>

#include "JsonString.h"

// UTF-8, for everything the tools print.
std::string Utf8(const std::wstring& text);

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

// Whether --json is among the arguments, for answers given before they are parsed.
bool WantsJson(int argc, wchar_t** argv);

// Why `tool` could do nothing: on standard error, with `usage` when the
// command line was at fault, or as one JSON document. Answers `status`.
int AnswerUnusable(const char* tool, const std::string& why, const char* usage, int status, bool json);
