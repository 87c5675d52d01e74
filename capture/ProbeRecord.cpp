#include "ProbeRecord.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "BackendProbe.h"
#include "BlockWriter.h"
#include "TraceFile.h"
#include "VornelThunk.h"

namespace {

constexpr DWORD fixedSignature = 0xFEEF04BD;

// The file version of a loaded module, "1.2.3.4", from its own resource:
// without version.dll, which the library may not import.
void ModuleVersion(HMODULE module, char (&text)[48])
{
    text[0] = '\0';
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    // VS_FIXEDFILEINFO follows the key, aligned on 4 bytes; found by its signature.
    for (DWORD at = 0; bytes && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO fixed;
        memcpy(&fixed, bytes + at, sizeof fixed);
        if (fixed.dwSignature != fixedSignature)
            continue;
        snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", fixed.dwFileVersionMS >> 16, fixed.dwFileVersionMS & 0xFFFF,
                 fixed.dwFileVersionLS >> 16, fixed.dwFileVersionLS & 0xFFFF);
        return;
    }
}

void PutWide(trace::BlockWriter& block, const wchar_t* text)
{
    char utf8[trace::maxStringBytes];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    block.String(utf8, bytes > 0 ? size_t(bytes - 1) : 0);
}

// The full path of a loaded module, "" when it does not fit.
void ModulePath(HMODULE module, wchar_t (&path)[MAX_PATH + 1])
{
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH + 1);
    path[length <= MAX_PATH ? length : 0] = L'\0';
}

// The attempts of the probe under way, as blocks, until its BT_Init is
// recorded. Static: a probe runs on one thread at a time, and a block is
// too large for every host thread's stack. The library probes three names.
constexpr size_t attemptsKept = 3;
constexpr size_t attemptBlockSize = 2048;
uint8_t attemptBlocks[attemptsKept][attemptBlockSize];
size_t attemptSizes[attemptsKept];
size_t attemptsSeen;
uint8_t probeBlock[trace::maxBlockSize];

// The seq is not known yet: the BT_Init's record fills it in (at offset 8).
void WatchAttempt(const ProbeAttemptSeen& seen)
{
    if (!Tracing() || attemptsSeen == attemptsKept)
        return;
    wchar_t path[MAX_PATH + 1] = L"";
    char version[48] = "";
    if (seen.module) {
        ModulePath(seen.module, path);
        ModuleVersion(seen.module, version);
    }
    const auto outcome = !seen.module         ? trace::ProbeOutcome::NotLoaded
                         : seen.initResult == 0 ? trace::ProbeOutcome::Kept
                                                : trace::ProbeOutcome::Refused;
    uint8_t* buffer = attemptBlocks[attemptsSeen];
    trace::BlockWriter block(buffer, attemptBlockSize, trace::BlockKind::ProbeAttempt);
    block.U64(0);
    block.U8(uint8_t(outcome));
    PutWide(block, seen.name);
    block.U32(seen.loadError);
    block.I32(seen.initResult);
    PutWide(block, path);
    block.String(version, SIZE_MAX);
    attemptSizes[attemptsSeen++] = block.Finish();
}

void WriteAttempts(uint64_t seq)
{
    for (size_t i = 0; i < attemptsSeen; ++i) {
        uint8_t* buffer = attemptBlocks[i];
        const size_t size = attemptSizes[i];
        if (size == 0)
            continue;
        for (int b = 0; b < 8; ++b)
            buffer[trace::blockHeadSize + b] = uint8_t(seq >> (8 * b));
        const uint32_t crc = trace::Crc32(buffer, size - trace::blockTailSize);
        for (int b = 0; b < 4; ++b)
            buffer[size - trace::blockTailSize + b] = uint8_t(crc >> (8 * b));
        AppendBlock(buffer, size);
    }
    attemptsSeen = 0;
}

}  // namespace

void WatchProbes()
{
    probeWatcher = WatchAttempt;
}

void RecordProbe(uint64_t seq, bool accepted)
{
    if (!Tracing())
        return;
    WriteAttempts(seq);
    wchar_t path[MAX_PATH + 1] = L"";
    char version[48] = "";
    const wchar_t* name = L"";
    if (accepted && theThunk.module) {
        ModulePath(theThunk.module, path);
        const wchar_t* slash = wcsrchr(path, L'\\');
        name = slash ? slash + 1 : path;
        ModuleVersion(theThunk.module, version);
    }
    uint8_t* buffer = probeBlock;
    trace::BlockWriter block(buffer, sizeof probeBlock, trace::BlockKind::Probe);
    block.U64(seq);
    block.U8(accepted);
    PutWide(block, name);
    PutWide(block, path);
    block.String(version, SIZE_MAX);
    AppendBlock(buffer, block.Finish());
}
