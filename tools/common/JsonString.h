#pragma once
// JSON text, portable: the tools' and the trace reader's alike. What they
// print is valid UTF-8 whatever bytes a backend or a file gave them.
#include <cstddef>
#include <string>

// A JSON string of `text` (UTF-8), quotes and escapes included. A byte that
// is no part of a well-formed UTF-8 sequence (an overlong form, an encoded
// surrogate, a code point past U+10FFFF, a lead byte F5 to FF, a sequence
// cut short) becomes U+FFFD.
std::string Json(const std::string& text);

// The length of the well-formed UTF-8 sequence at `at` (its shortest form,
// no surrogate, at most U+10FFFF); 0 where there is none.
size_t Utf8SequenceLength(const std::string& text, size_t at);
