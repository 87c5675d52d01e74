#include "ProbeRecord.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

void RecordProbe(uint64_t seq, bool accepted)
{
    if (!Tracing())
        return;
    wchar_t path[MAX_PATH + 1] = L"";
    char version[48] = "";
    const wchar_t* name = L"";
    if (accepted && theThunk.module) {
        const DWORD length = GetModuleFileNameW(theThunk.module, path, MAX_PATH + 1);
        path[length <= MAX_PATH ? length : 0] = L'\0';
        const wchar_t* slash = wcsrchr(path, L'\\');
        name = slash ? slash + 1 : path;
        ModuleVersion(theThunk.module, version);
    }
    uint8_t buffer[trace::maxBlockSize];
    trace::BlockWriter block(buffer, sizeof buffer, trace::BlockKind::Probe);
    block.U64(seq);
    block.U8(accepted);
    PutWide(block, name);
    PutWide(block, path);
    block.String(version, SIZE_MAX);
    AppendBlock(buffer, block.Finish());
}
