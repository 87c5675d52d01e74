/*
 * Runs a printing function with the C runtime's standard output descriptor pointed at a temporary
 * file, puts the descriptor back, then reads the file back with carriage returns removed. Failing
 * to make the file answers "".
 */
#include "CapturedOutput.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

std::string CapturedOutput(const std::function<void()>& print)
{
    wchar_t directory[MAX_PATH + 1], path[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, directory) || !GetTempFileNameW(directory, L"vrn", 0, path))
        return "";
    // D: the file goes when it is closed, whatever happens before.
    FILE* file = _wfopen(path, L"w+bD");
    if (!file)
        return "";
    // Flushing first keeps text already buffered for the real output from landing in the file.
    fflush(stdout);
    const int saved = _dup(_fileno(stdout));
    _dup2(_fileno(file), _fileno(stdout));
    print();
    fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    std::string text;
    fseek(file, 0, SEEK_SET);
    char chunk[4096];
    for (size_t read; (read = fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, read);
    fclose(file);
    std::string lines;
    for (const char c : text)
        if (c != '\r')
            lines += c;
    return lines;
}
