#pragma once
// A child's output as the tools keep it: all of it up to a bound, past that
// its beginning and its end, and how much between them was left out. A
// backend that prints without end then costs the tool a bounded amount of
// memory, and its report a bounded size.
#include <cstddef>
#include <string>

class KeptText {
public:
    // `keptBytes` of the beginning and as many of the end; 0 keeps everything.
    explicit KeptText(size_t keptBytes = 0) : keptBytes(keptBytes) {}

    void Append(const char* data, size_t size);

    // What was kept, with a line that says how many bytes were left out
    // where any were.
    std::string Text() const;

    // The bytes between the beginning and the end that were not kept.
    unsigned long long LeftOut() const;

    // Whether the text so far ends with `suffix`.
    bool EndsWith(const std::string& suffix) const;

private:
    size_t keptBytes;
    std::string head;
    std::string tail;  // up to twice keptBytes before it is cut back
    unsigned long long leftOut = 0;
};
