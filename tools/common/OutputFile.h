#pragma once
// What a tool writes to a file the user named (-o, --html).
#include <string>

// Writes `text` to `path` whole, replacing the file; "" when written, else why not.
std::string WriteOutputFile(const std::wstring& path, const std::string& text);
