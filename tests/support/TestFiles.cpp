/*
 * Helpers for the tests' file work: a new empty directory for each test, whole-file reads and
 * writes, tests for whether a file exists and whether it is held open, and splitting of CRLF text.
 * Directory names include the process id, and any earlier directory with the same name is removed
 * first.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Removes depth-first, since RemoveDirectoryA succeeds only on an empty directory; every failure
// is ignored.
void RemoveTree(const std::string& dir)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(dir + "\\" + name);
            else
                DeleteFileA((dir + "\\" + name).c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(dir.c_str());
}

}  // namespace

// Wine hands out the same process ids in every session, so a directory of an
// earlier run can be there, subdirectories and all.
std::string FreshDirectory(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // Example: temp "C:\\temp\\", name "a/b", process 42 give "C:\\temp\\vornel-a-b-42"; the
    // replacement starts after the temp path, so that path is left as it is.
    std::string dir = std::string(temp) + "vornel-" + name + "-" + std::to_string(GetCurrentProcessId());
    // A parameterised test's name holds a '/', which no file name may.
    std::replace(dir.begin() + strlen(temp), dir.end(), '/', '-');
    RemoveTree(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

std::wstring ProgramDirectory()
{
    wchar_t path[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    std::wstring dir = path;
    // Cutting at the last backslash drops the program's file name and leaves its directory.
    return dir.substr(0, dir.rfind(L'\\'));
}

std::string ReadWhole(const std::wstring& path)
{
    std::string content;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char chunk[65536];
        size_t got;
        // A missing or unreadable file returns "", the same as an empty file.
        while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
            content.append(chunk, got);
        fclose(file);
    }
    return content;
}

void WriteWhole(const std::wstring& path, const std::string& content)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    // ASSERT only works in a void function; when the file cannot be opened it ends the helper
    // before fwrite.
    ASSERT_NE(file, nullptr);
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HeldOpen(const std::wstring& path)
{
    // Share mode 0 fails with a sharing violation if any other handle is open on the file; any
    // other failure, such as a missing file, returns false.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits only at CRLF: "a\r\nb\r\n" gives {"a","b"} with start ending at 6, the size; a final
    // line without CRLF is dropped and fails the expectation below.
    for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(content.substr(start, end - start));
    EXPECT_EQ(start, content.size()) << "bytes after the last line";
    return lines;
}
