#include "TraceFile.h"

#include <windows.h>

#include "BlockWriter.h"
#include "TracePath.h"

namespace {

HANDLE file;
SRWLOCK appending = SRWLOCK_INIT;
volatile LONG64 lastSeq;
LARGE_INTEGER clockStart;

#if defined(__aarch64__)
constexpr trace::Edition edition = trace::Edition::Arm64;
#elif defined(__x86_64__)
constexpr trace::Edition edition = trace::Edition::X64;
#else
constexpr trace::Edition edition = trace::Edition::X86;
#endif

constexpr DWORD pathChars = MAX_PATH + 1;

// The host's path as UTF-8, for the session block.
int Utf8(const wchar_t* wide, char* narrow, int capacity)
{
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, capacity, nullptr, nullptr);
}

void WriteSession(const wchar_t* host)
{
    char hostUtf8[pathChars * 3];
    if (!Utf8(host, hostUtf8, sizeof hostUtf8))
        hostUtf8[0] = '\0';
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);

    uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Session);
    block.U32(GetCurrentProcessId());
    block.U8(uint8_t(edition));
    block.U8(sizeof(void*));
    block.U16(0);
    block.U64(uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    block.U64(uint64_t(frequency.QuadPart));
    block.String("1.0.0.1", SIZE_MAX);
    block.String(hostUtf8, SIZE_MAX);
    AppendBlock(buffer, block.Finish());
}

}  // namespace

void OpenTrace()
{
    wchar_t host[pathChars];
    const DWORD length = GetModuleFileNameW(nullptr, host, pathChars);
    if (length == 0 || length >= pathChars)
        return;
    wchar_t path[pathChars];
    if (!MakeTracePath(host, length, GetCurrentProcessId(), path, pathChars))
        return;
    const HANDLE opened = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return;
    file = opened;
    QueryPerformanceCounter(&clockStart);

    uint8_t preamble[trace::preambleSize];
    memcpy(preamble, trace::magic, sizeof trace::magic);
    for (int i = 0; i < 4; ++i)
        preamble[sizeof trace::magic + i] = uint8_t(trace::formatVersion >> (8 * i));
    AppendBlock(preamble, sizeof preamble);
    WriteSession(host);
}

void CloseTrace()
{
    if (!file)
        return;
    uint8_t buffer[64];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::End);
    block.U64(uint64_t(lastSeq));
    AppendBlock(buffer, block.Finish());
    AcquireSRWLockExclusive(&appending);
    CloseHandle(file);
    file = nullptr;
    ReleaseSRWLockExclusive(&appending);
}

bool Tracing()
{
    return file != nullptr;
}

uint64_t NextSeq()
{
    return uint64_t(InterlockedIncrement64(&lastSeq));
}

uint64_t TraceClock()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart - clockStart.QuadPart);
}

void AppendBlock(const uint8_t* block, size_t size)
{
    if (size == 0)
        return;
    AcquireSRWLockExclusive(&appending);
    if (file) {
        DWORD written;
        WriteFile(file, block, DWORD(size), &written, nullptr);
    }
    ReleaseSRWLockExclusive(&appending);
}
