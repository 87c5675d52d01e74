#pragma once
// What every tool answers before it reads its own options: --help (-h, /?)
// and --version, wherever they stand, as text, or as one JSON document where
// --json stands anywhere on the line. Each tool's own loop then reads only
// its own options.
struct ToolIdentity {
    const char* name;     // "VornelCheck"
    const char* purpose;  // the help's first line, after the name
    const char* usage;
};

// Whether the command line asks for help or the version; where it does, the
// answer is printed, and the tool ends with status 0.
bool AnsweredPreamble(const ToolIdentity& tool, int argc, wchar_t** argv);
