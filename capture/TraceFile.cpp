#include "TraceFile.h"

#include <windows.h>

#include "BlockWriter.h"
#include "HostPath.h"
#include "LogMgr.h"
#include "NarrowText.h"
#include "SegmentWriter.h"
#include "TraceClock.h"
#include "TracePath.h"

namespace {

constexpr trace::Geometry geometry = trace::captureGeometry;
const char* const logSource = "CaptureTrace";

#if defined(__aarch64__)
constexpr trace::Edition edition = trace::Edition::Arm64;
#elif defined(__x86_64__)
constexpr trace::Edition edition = trace::Edition::X64;
#else
constexpr trace::Edition edition = trace::Edition::X86;
#endif

// The file's segments as windows of it: the first mapped for the whole
// session (it holds the in-flight slots), one other at a time. Each new
// segment grows the file by one segment's size.
class MappedSegments final : public trace::SegmentStore {
public:
    HANDLE file = nullptr;
    DWORD error = 0;  // why the last Open failed

    uint8_t* Open(uint32_t position) override
    {
        if (position == 0 && first)
            return first;
        const uint64_t offset = uint64_t(position) * geometry.segmentSize;
        const uint64_t end = offset + geometry.segmentSize;
        const HANDLE mapping =
            CreateFileMappingW(file, nullptr, PAGE_READWRITE, DWORD(end >> 32), DWORD(end), nullptr);
        if (!mapping) {
            error = GetLastError();
            return nullptr;
        }
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, DWORD(offset >> 32), DWORD(offset), geometry.segmentSize);
        error = view ? 0 : GetLastError();
        CloseHandle(mapping);  // the view holds the mapping
        (position == 0 ? first : other) = static_cast<uint8_t*>(view);
        return static_cast<uint8_t*>(view);
    }

    void Close(uint32_t position) override
    {
        if (position != 0 && other) {
            UnmapViewOfFile(other);
            other = nullptr;
        }
    }

    void CloseAll()
    {
        Close(1);
        if (first)
            UnmapViewOfFile(first);
        first = nullptr;
    }

private:
    uint8_t* first = nullptr;
    uint8_t* other = nullptr;
};

MappedSegments segments;
trace::SegmentWriter writer(geometry, segments);
wchar_t tracePath[hostPathChars];
// Set once the file is written to; cleared, under the lock, at close.
bool open;
uint8_t* slots;
// Serialises appends. A critical section rather than a slim lock: its
// release is one interlocked step where no thread waits, and a thread that
// finds it taken spins first, as an append takes well under a microsecond.
// Never deleted: a backend unloaded after the trace closed, or a thread of
// its still finishing, may send one more callback whose record takes it.
// Without debug information it is on no list of the process's.
alignas(64) CRITICAL_SECTION appending;
constexpr DWORD appendSpins = 4000;
// Taken by every call: a line of its own, so that its writes do not evict
// what every call only reads.
struct alignas(64) {
    volatile LONG64 value;
} lastSeq;

// One WARN line about `path`, which fills the format's %s; the log's own
// rule for names outside the code page applies.
template <typename... Args>
void LogTrace(const wchar_t* path, const char* format, Args... args)
{
    if (!theLogMgr.Admits(LogLevel::WARN))
        return;
    char narrow[3 * hostPathChars];
    ToNarrow(path, narrow, sizeof narrow);
    theLogMgr.LogFormatted(LogLevel::WARN, logSource, format, narrow, args...);
}

// The host's path as UTF-8, for the session block.
int Utf8(const wchar_t* wide, char* narrow, int capacity)
{
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, capacity, nullptr, nullptr);
}

void WriteSession(const wchar_t* host)
{
    char hostUtf8[hostPathChars * 3];
    if (!Utf8(host, hostUtf8, sizeof hostUtf8))
        hostUtf8[0] = '\0';
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint8_t buffer[64 + sizeof hostUtf8];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Session);
    block.U32(GetCurrentProcessId());
    block.U8(uint8_t(edition));
    block.U8(sizeof(void*));
    block.U16(0);
    block.U64(uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    block.U64(TraceClockFrequency());
    block.String("1.0.0.1", SIZE_MAX);
    block.String(hostUtf8, SIZE_MAX);
    AppendBlock(buffer, block.Finish());
}

// A new file under the first free name; never one an earlier trace holds.
HANDLE CreateTraceFile(const wchar_t* host, DWORD length)
{
    DWORD error = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < traceNameTries; ++attempt) {
        if (!MakeTracePath(host, length, GetCurrentProcessId(), attempt, tracePath, hostPathChars)) {
            LogTrace(host, "No trace for %s: every name for it in its folder would be over %d characters",
                     MAX_PATH);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file = CreateFileW(tracePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    LogTrace(tracePath, "Cannot create trace %s, Error = %08X", unsigned(error));
    return INVALID_HANDLE_VALUE;
}

// The file cut to what was written, and closed. Nothing is logged at
// process end, where the log's own lock may be held by a thread that is gone.
void Finish(bool processEnding)
{
    segments.CloseAll();
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(writer.ContentEnd());
    if ((!SetFilePointerEx(segments.file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(segments.file)) &&
        !processEnding)
        LogTrace(tracePath, "Cannot cut trace %s to its content, Error = %08X", unsigned(GetLastError()));
    CloseHandle(segments.file);
    segments.file = nullptr;
}

}  // namespace

void OpenTrace()
{
    InitializeCriticalSectionEx(&appending, appendSpins, CRITICAL_SECTION_NO_DEBUG_INFO);
    wchar_t host[hostPathChars];
    const DWORD length = HostPath(host);
    if (length == 0)
        return;
    const HANDLE file = CreateTraceFile(host, length);
    if (file == INVALID_HANDLE_VALUE)
        return;
    segments.file = file;
    if (!writer.Start()) {
        LogTrace(tracePath, "Cannot write trace %s, Error = %08X", unsigned(segments.error));
        segments.CloseAll();
        CloseHandle(file);
        segments.file = nullptr;
        DeleteFileW(tracePath);
        return;
    }
    StartTraceClock();
    slots = writer.Slots();
    open = true;
    WriteSession(host);
}

void CloseTrace(bool processEnding)
{
    if (!open)
        return;
    if (!processEnding)
        EnterCriticalSection(&appending);
    // A thread ended while the writer changed segments leaves no place to
    // write at: the trace then reads as a killed host's.
    if (!writer.Switching()) {
        uint8_t buffer[64];
        trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::End);
        block.U64(uint64_t(lastSeq.value));
        writer.Append(buffer, block.Finish(), uint64_t(lastSeq.value) + 1);
    }
    open = false;
    slots = nullptr;
    Finish(processEnding);
    if (!processEnding)
        LeaveCriticalSection(&appending);
}

bool Tracing()
{
    return open;
}

uint64_t NextSeq()
{
    return uint64_t(InterlockedIncrement64(&lastSeq.value));
}

void AppendBlock(const uint8_t* block, size_t size)
{
    if (size == 0)
        return;
    EnterCriticalSection(&appending);
    const bool wasStopped = writer.Stopped();
    if (open)
        writer.Append(block, size, uint64_t(lastSeq.value) + 1);
    const bool stoppedNow = !wasStopped && writer.Stopped();
    const DWORD error = segments.error;
    const uint64_t reserved = writer.Reserved();
    LeaveCriticalSection(&appending);
    if (stoppedNow)
        LogTrace(tracePath, "Trace %s stops at its last whole block: it cannot grow past %u MiB, Error = %08X",
                 unsigned(reserved >> 20), unsigned(error));
}

uint8_t* InFlightSlots()
{
    return slots;
}
