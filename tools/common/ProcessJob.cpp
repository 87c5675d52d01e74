/*
 * Wraps a job object that is set to end its processes when its handle closes, so the destructor's
 * CloseHandle ends every process Hold put in it. OthersRunning names, by image name, the processes
 * the job still holds, and EndAll ends them all at once.
 */
#include "ProcessJob.h"

#include <vector>

#include "Text.h"

ProcessJob::ProcessJob() : job(CreateJobObjectW(nullptr, nullptr))
{
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // Where the job cannot be created, Hold returns false and the other methods do nothing.
    if (job)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

ProcessJob::~ProcessJob()
{
    if (job)
        CloseHandle(job);
}

bool ProcessJob::Hold(HANDLE process)
{
    return job && AssignProcessToJobObject(job, process);
}

std::string ProcessJob::OthersRunning(DWORD except) const
{
    if (!job)
        return "";
    // A list of room for many; a job of more processes than that still
    // names the first of them.
    constexpr DWORD room = 256;
    std::vector<BYTE> block(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + room * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(block.data());
    // The call fails with ERROR_MORE_DATA when the job holds more IDs than fit, but the list is
    // still filled up to its room and is used as it is.
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, DWORD(block.size()), nullptr) &&
        GetLastError() != ERROR_MORE_DATA)
        return "";
    std::string names;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        const DWORD id = DWORD(list->ProcessIdList[i]);
        if (id == except)
            continue;
        // A process that cannot be opened or queried, for instance one that has just ended, is
        // named by its ID instead, as "process 4312".
        std::wstring name = L"process " + std::to_wstring(id);
        if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
            wchar_t path[MAX_PATH];
            DWORD length = MAX_PATH;
            if (QueryFullProcessImageNameW(process, 0, path, &length)) {
                name.assign(path, length);
                // Keeps what follows the last separator; with no separator, find gives npos, the
                // +1 turns it into 0, and the whole name is kept.
                name = name.substr(name.find_last_of(L"\\/") + 1);
            }
            CloseHandle(process);
        }
        names += (names.empty() ? "" : ", ") + Utf8(name);
    }
    return names;
}

void ProcessJob::EndAll(UINT exitCode)
{
    if (job)
        TerminateJobObject(job, exitCode);
}
