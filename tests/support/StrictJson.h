#pragma once
// The one judge of every --json output in the tests: one strict JSON
// document and nothing else (no trailing commas, no leading zeros, only
// the standard escapes), its strings well-formed UTF-8, checked apart from
// the tools' own writer so that a fault of the writer cannot hide itself.
#include <string>

// "" where `text` is one strict JSON document; else what is wrong and where.
std::string JsonProblem(const std::string& text);

inline bool IsOneJsonDocument(const std::string& text) { return JsonProblem(text).empty(); }
