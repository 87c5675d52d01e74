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
// locked. Where the file system has no locks, the append goes ahead unlocked.
class AppendLock {
public:
    explicit AppendLock(HANDLE file) : file(file)
    {
        locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range);
    }
    ~AppendLock()
    {
        if (locked)
            UnlockFileEx(file, 0, 1, 0, &range);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    HANDLE file;
    OVERLAPPED range = {0, 0, {{0, 0x7FFFFFFF}}, nullptr};  // offset 0x7FFFFFFF00000000
    BOOL locked;
};

// Appends `count` bytes; the number that reached the file, 0 on failure.
inline DWORD AppendBytes(HANDLE file, const void* bytes, DWORD count)
{
    DWORD written = 0;
    WriteFile(file, bytes, count, &written, nullptr);
    return written;
}
