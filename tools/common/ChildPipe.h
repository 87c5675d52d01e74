#pragma once
// A pipe from a child: the child inherits its write end, this process reads
// the other without blocking, so that one loop can wait for the child's
// end, its limits and its output at once.
#include <windows.h>

#include "KeptText.h"

class ChildPipe {
public:
    explicit ChildPipe(size_t keptBytes) : text(keptBytes) {}
    ~ChildPipe();
    ChildPipe(const ChildPipe&) = delete;
    ChildPipe& operator=(const ChildPipe&) = delete;

    // Makes the pipe; false where it could not.
    bool Open();

    // The end the child inherits; closed here once the child has it.
    HANDLE WriteEnd() const { return writeEnd; }
    void CloseWriteEnd();

    // Starts the next read. The event to wait on while one is under way, or
    // null once every write end is closed.
    HANDLE Pending();

    // After its event: takes what the read brought. Whether anything came.
    bool Collect();

    // Stops reading, keeping what a read under way had brought.
    void Stop();

    KeptText text;

private:
    HANDLE readEnd = INVALID_HANDLE_VALUE;
    HANDLE writeEnd = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped = {};
    bool reading = false;
    bool closed = false;
    char chunk[65536];
};
