#pragma once
#include <windows.h>

#include <cstdint>

#include "Logger.h"

// Appends each line and "\r\n" to one file, opened at the first line and
// emptied whenever the process-wide line count passes maxLines. Every
// process of a host shares the file: each line goes in whole, as one append
// at the file's end, whatever the others write or empty meanwhile.
class FileLogger : public Logger {
public:
    static constexpr int pathCapacity = 256;

    // Lines written by every FileLogger of the process since the last restart.
    // Guarded by the log manager's lock, which serialises all sink calls.
    static uint32_t linesWritten;

    // `path` is narrow, in the ANSI code page. A null path, or one that does
    // not fit pathCapacity, is refused whole: the sink then fails at its
    // first line instead of writing elsewhere.
    explicit FileLogger(const char* path);
    ~FileLogger() override;

    // Opens for appending; `append` false empties the file first.
    bool Open(const char* path, bool append);
    void Close();
    // Each line reaches the system in its own write, so the inherited Flush,
    // which does nothing, is all a flush needs.
    void Write(const char* line) override;

private:
    enum State : int32_t { Closed = 0, Opened = 1, Failed = -1 };

    // The stored path, or null when the constructor refused it.
    const char* StoredPath() const { return path[0] ? path : nullptr; }
    void AppendLine(const char* line, size_t length);
    void AppendHeld(const char* line, size_t length);  // under the appenders' lock

    char path[pathCapacity] = {};
    HANDLE file = nullptr;  // append-only; null while no file is open
    bool append = true;
    State state = Closed;
    uint32_t maxLines = 0x100000;
    // Bytes of "\r\n" that a cut-short append (disk full) left unwritten:
    // the file ends in a fragment of a line until they follow it.
    DWORD lineEndOwed = 0;
    // Whether this sink has said that its file system takes no locks.
    bool toldNoLocks = false;
};
