/*
 * Wraps a named pipe that a child writes and this process reads overlapped, into `text`. The order
 * is Open, start the child with WriteEnd inherited, then CloseWriteEnd so that only the child
 * holds a write end, then Pending, a wait on its event and Collect, repeated until Pending answers
 * null. Stop ends a read still under way.
 */
#include "ChildPipe.h"

#include <atomic>
#include <string>

ChildPipe::~ChildPipe()
{
    Stop();
    CloseWriteEnd();
    if (readEnd != INVALID_HANDLE_VALUE)
        CloseHandle(readEnd);
    if (overlapped.hEvent)
        CloseHandle(overlapped.hEvent);
}

bool ChildPipe::Open()
{
    // Only a named pipe reads overlapped; its name is this process's alone.
    static std::atomic<unsigned> made{0};
    const std::wstring name = L"\\\\.\\pipe\\VornelChild-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made) + L"-" + std::to_wstring(GetTickCount64());
    // FIRST_PIPE_INSTANCE makes creation fail rather than join an existing pipe of that name;
    // there is one instance, with an inbound buffer the size of `chunk`.
    readEnd = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, sizeof chunk, 0, nullptr);
    if (readEnd == INVALID_HANDLE_VALUE)
        return false;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    writeEnd = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return writeEnd != INVALID_HANDLE_VALUE && overlapped.hEvent;
}

void ChildPipe::CloseWriteEnd()
{
    if (writeEnd != INVALID_HANDLE_VALUE)
        CloseHandle(writeEnd);
    writeEnd = INVALID_HANDLE_VALUE;
}

HANDLE ChildPipe::Pending()
{
    if (closed)
        return nullptr;
    if (!reading) {
        ResetEvent(overlapped.hEvent);
        // A read that completes at once signals its event as well.
        if (!ReadFile(readEnd, chunk, sizeof chunk, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) {
            closed = true;
            return nullptr;
        }
        reading = true;
    }
    return overlapped.hEvent;
}

bool ChildPipe::Collect()
{
    DWORD got = 0;
    reading = false;
    if (!GetOverlappedResult(readEnd, &overlapped, &got, FALSE)) {
        // A failed read ends reading unless it failed with ERROR_MORE_DATA, for example a broken
        // pipe once the child's write ends are closed.
        closed = GetLastError() != ERROR_MORE_DATA;
        return false;
    }
    text.Append(chunk, got);
    return got > 0;
}

void ChildPipe::Stop()
{
    if (!reading)
        return;
    CancelIoEx(readEnd, &overlapped);
    DWORD got = 0;
    // The cancelled read must finish before `chunk` and `overlapped` may be reused or freed; bytes
    // it brought before the cancel are kept.
    if (GetOverlappedResult(readEnd, &overlapped, &got, TRUE))
        text.Append(chunk, got);
    reading = false;
    closed = true;
}
