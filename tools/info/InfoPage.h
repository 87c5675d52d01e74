#pragma once
// `VornelInfo --html FILE`: the report as one self-contained page, drawn
// from the very JSON document that --json prints, so the page never says
// what the report does not.
#include <functional>
#include <string>

// Writes the page of what `printJson` prints to `file`; "" when written, else why not.
std::string WriteInfoPage(const std::wstring& file, const std::function<void()>& printJson);
