#pragma once
// JSON text, portable: the tools' and the trace reader's alike.
#include <string>

// A JSON string of `text` (UTF-8), quotes and escapes included.
std::string Json(const std::string& text);
