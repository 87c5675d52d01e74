#pragma once
// What a printing function writes to standard output, caught as text
// instead, for a tool whose report is printed as it is made.
#include <functional>
#include <string>

// Runs `print` with standard output sent to a temporary file, and answers
// what it printed (line ends as "\n"); standard output is as before after.
std::string CapturedOutput(const std::function<void()>& print);
