#pragma once
// Paths and text as the tools print and pass them.
#include <string>

// UTF-8, for everything the tools print.
std::string Utf8(const std::wstring& text);

// Text in the ANSI code page, as the library's log holds it, made wide.
std::wstring FromAnsi(const std::string& text);

// An error or exit code as the library's log prints it: "0000007E".
std::string Hex(unsigned long value);

// A JSON string of `text` (UTF-8), quotes and escapes included.
std::string Json(const std::string& text);
inline std::string Json(const std::wstring& text) { return Json(Utf8(text)); }

// `path` made absolute against the current directory; `path` itself where
// that fails.
std::wstring FullPath(const std::wstring& path);

// The path of the running program.
std::wstring OwnPath();
