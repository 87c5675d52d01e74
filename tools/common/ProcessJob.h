#pragma once
// A child process and everything it starts, held as one: a job object that
// ends them all when it is closed, so that no process a backend starts
// outlives the check or inspection that loaded it.
#include <windows.h>

#include <string>

class ProcessJob {
public:
    ProcessJob();
    ~ProcessJob();
    ProcessJob(const ProcessJob&) = delete;
    ProcessJob& operator=(const ProcessJob&) = delete;

    // Puts a process started suspended into the job; false where the
    // platform refuses (the process then runs alone, and ends alone).
    bool Hold(HANDLE process);

    // The image names of the job's processes but `except`, as "cmd.exe,
    // PING.EXE"; "" where there are none.
    std::string OthersRunning(DWORD except) const;

    // Ends every process in the job with `exitCode`.
    void EndAll(UINT exitCode);

private:
    HANDLE job;
};
