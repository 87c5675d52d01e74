#pragma once
#include <windows.h>

// A log file that every process of one host appends to at once: each line
// goes in as one append at the file's current end, inside an exclusive
// byte-range lock that every writer takes around it. An append-only handle
// alone does not make that whole: Wine moves to the end and writes in two
// steps that another process can come between, and so can network shares.

// Opens `path` for appending, creating it if missing and keeping what it
// holds; null on failure. Others may read and write it meanwhile, but not
// delete or rename it. LockFileEx needs read or write data access on the
// handle, so it reads too; it never writes anywhere but the end.
inline HANDLE OpenSharedAppend(const wchar_t* path)
{
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// Holds the appenders' lock for its lifetime. The range lies far past any
// real data, so readers are never blocked and the data itself is never
// locked. A lock refused for a reason that passes (a busy server, an
// interrupted wait, a conflict a blocking wait returned with) is asked for
// again: a line appended without it can land on another process's line at
// the same offset, which then vanishes without a trace. Only a file system
// that has no locks at all gets its lines appended without one.
class AppendLock {
public:
    explicit AppendLock(HANDLE file) : file(file)
    {
        for (DWORD pause = 0;; pause += pause < maxPauseMs) {
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range)) {
                locked = true;
                return;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED) {
                noLocks = true;
                return;
            }
            // A handle that takes no lock takes no append either.
            if (error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED)
                return;
            Sleep(pause);
        }
    }
    ~AppendLock()
    {
        if (locked)
            UnlockFileEx(file, 0, 1, 0, &range);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

    // The file system has no locks: the append goes ahead without one.
    bool NoLocks() const { return noLocks; }

private:
    static constexpr DWORD maxPauseMs = 10;
    HANDLE file;
    OVERLAPPED range = {0, 0, {{0, 0x7FFFFFFF}}, nullptr};  // offset 0x7FFFFFFF00000000
    bool locked = false;
    bool noLocks = false;
};

// Appends `count` bytes; the number that reached the file, 0 on failure.
inline DWORD AppendBytes(HANDLE file, const void* bytes, DWORD count)
{
    DWORD written = 0;
    WriteFile(file, bytes, count, &written, nullptr);
    return written;
}
