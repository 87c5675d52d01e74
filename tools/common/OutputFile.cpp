/*
 * Writes a file the user named in a single write, and turns any failure into a sentence that gives
 * the path and the platform's error code in hex.
 */
#include "OutputFile.h"

#include <windows.h>

#include "Text.h"

std::string WriteOutputFile(const std::wstring& path, const std::string& text)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot create " + Utf8(path) + " (error " + Hex(GetLastError()) + ")";
    DWORD written = 0;
    const bool whole = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    // Taken before CloseHandle, whose own result would replace it.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (whole)
        return "";
    // A file that was cut short is deleted, so it is not left looking complete.
    DeleteFileW(path.c_str());
    return "cannot write " + Utf8(path) + " (error " + Hex(error) + ")";
}
