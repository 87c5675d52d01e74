#include "FileLogger.h"

#include <cstring>

#include "NarrowText.h"
#include "SharedAppend.h"

uint32_t FileLogger::linesWritten = 0;

namespace {

constexpr char lineEnd[] = "\r\n";
constexpr DWORD lineEndLength = 2;

// Empties the file at `path`, which `file` holds open, between two appends
// of any process.
bool Empty(HANDLE file, const wchar_t* path)
{
    const AppendLock lock(file);
    // The append-only handle cannot cut the file; a second one, for the
    // moment of the cut, can. The open handle keeps the file from being
    // renamed, so `path` still names it.
    const HANDLE cutter = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cutter == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(cutter);
    return true;
}

// The bytes of the line end that an append of `total` bytes, a line and its
// CR LF, left unwritten when `written` of them reached the file. Nothing is
// owed when nothing was written: the file still ends where it did.
DWORD LineEndMissing(DWORD total, DWORD written)
{
    const DWORD missing = total - written;
    return written == 0 ? 0 : missing < lineEndLength ? missing : lineEndLength;
}

}  // namespace

FileLogger::FileLogger(const char* path)
{
    if (path && strlen(path) < sizeof this->path)
        strcpy(this->path, path);
}

FileLogger::~FileLogger()
{
    Close();
}

bool FileLogger::Open(const char* path, bool append)
{
    if (state == Opened)
        Close();
    // Opened by its wide name, converted back exactly as the narrow one was
    // made, so that no code page of the moment can turn it into another name.
    wchar_t wide[pathCapacity];
    if (path && FromExactNarrow(path, wide, pathCapacity))
        file = OpenSharedAppend(wide);
    if (file && !append) {
        if (Empty(file, wide)) {
            lineEndOwed = 0;
        } else {
            CloseHandle(file);
            file = nullptr;
        }
    }
    state = file ? Opened : Failed;
    return file != nullptr;
}

void FileLogger::Close()
{
    if (file) {
        CloseHandle(file);
        file = nullptr;
    }
    state = Closed;
}

void FileLogger::Write(const char* line)
{
    if (state == Closed)
        Open(StoredPath(), append);
    if (state != Opened)
        return;
    if (++linesWritten > maxLines) {
        Close();
        const bool reopened = Open(StoredPath(), false);
        linesWritten = 0;
        if (!reopened)
            return;
    }
    AppendLine(line, LengthOf(line));
}

void FileLogger::AppendLine(const char* line, size_t length)
{
    const AppendLock lock(file);
    AppendHeld(line, length);
    // Said once, after the line, whose buffer the warning's line reuses.
    if (lock.NoLocks() && !toldNoLocks) {
        toldNoLocks = true;
        const char* warning = Format(LogLevel::WARN, "FileLogger",
                                     "the log's file system takes no locks: lines are appended without one, and "
                                     "lines of processes that write at once may land on one another");
        AppendHeld(warning, LengthOf(warning));
    }
}

void FileLogger::AppendHeld(const char* line, size_t length)
{
    // The time is taken again now that this line holds the file: lines of
    // processes that wait for one another are then stamped in the order
    // they go in, so the file is in time order.
    if (char* own = OwnLine(line)) {
        char now[timestampSize];
        MakeTimestamp(now);
        memcpy(own, now, timestampSize - 1);
    }
    // A fragment left by a cut-short append is ended first; while even that
    // cannot be written, this line is dropped rather than glued to it.
    if (lineEndOwed) {
        lineEndOwed -= AppendBytes(file, lineEnd + lineEndLength - lineEndOwed, lineEndOwed);
        if (lineEndOwed)
            return;
    }
    const DWORD lineLength = static_cast<DWORD>(length);
    // The line and its CR LF in one write, the CR LF put for the moment over
    // the terminator in the line's own buffer; only a line that fills the
    // buffer to its last byte has no room for them and takes two writes.
    if (char* own = OwnLine(line); own && length + lineEndLength <= lineCapacity) {
        memcpy(own + length, lineEnd, lineEndLength);
        const DWORD written = AppendBytes(file, own, lineLength + lineEndLength);
        own[length] = '\0';
        lineEndOwed = LineEndMissing(lineLength + lineEndLength, written);
        return;
    }
    const DWORD written = AppendBytes(file, line, lineLength);
    lineEndOwed = written == lineLength ? lineEndLength - AppendBytes(file, lineEnd, lineEndLength)
                                        : LineEndMissing(lineLength + lineEndLength, written);
}
