#include "Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "BackendNames.h"
#include "Edition.h"
#include "TestFiles.h"
#include "Text.h"

namespace {

// RunHost sets this variable only around CreateProcessW, so only the host sees it and takes the
// body branch of RunScenario.
const wchar_t hostMarker[] = L"VORNEL_SCENARIO_HOST";
const wchar_t hostProgram[] = L"vornel_e2e.exe";
// The debug loop and the later wait each get this much time, so a debugged host can take up to
// twice as long.
constexpr DWORD hostTimeoutMs = 120000;

// Deletes depth first, because RemoveDirectoryW needs an empty directory; failed deletions are
// ignored, and a missing directory returns at once.
void RemoveTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = dir + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(path);
        else
            DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    RemoveDirectoryW(dir.c_str());
}

void Copy(const std::wstring& from, const std::wstring& to)
{
    // The assertion returns only from this helper; RunScenario checks HasFatalFailure after all
    // copies are made.
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << std::string(to.begin(), to.end());
}

// Debugs the started host until it ends, as a debugger would that shows
// its output; the strings the host gave to OutputDebugString go to `strings`.
void DebugUntilTheEnd(const PROCESS_INFORMATION& process, std::vector<std::string>& strings)
{
    const ULONGLONG deadline = GetTickCount64() + hostTimeoutMs;
    DEBUG_EVENT event;
    // A second with no debug event also ends the loop, leaving the rest to RunHost's wait.
    while (GetTickCount64() < deadline && WaitForDebugEvent(&event, 1000)) {
        DWORD continuation = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& output = event.u.DebugString;
            // nDebugStringLength counts the terminating null, which is trimmed after the read;
            // `read` limits the text to what was actually copied.
            std::string text(output.nDebugStringLength, '\0');
            SIZE_T read = 0;
            ReadProcessMemory(process.hProcess, output.lpDebugStringData, &text[0], text.size(), &read);
            text.resize(read);
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
            strings.push_back(text);
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is ours to pass; any other exception the host's.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continuation = DBG_EXCEPTION_NOT_HANDLED;
            break;
        // The debugger owns the file handles that these events hand over and must close them.
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(event.u.LoadDll.hFile);
            break;
        }
        // Every event must be continued, or the host stays suspended; the exit event is continued
        // before returning.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT)
            return;
    }
}

void RunHost(const Scenario& scenario, const std::wstring& dir, std::vector<std::string>& debugStrings)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Runs only the current test in the host, for example
    // --gtest_filter=Scenarios/E2E.Scenario/NoBackendPresent, so the host enters RunScenario for
    // the same scenario.
    std::wstring command = L"\"" + dir + L"\\" + scenario.hostName + L"\" --gtest_filter=" +
                           Widen(test->test_suite_name()) + L"." + Widen(test->name());

    // The host inherits these; this process drops them once it has started.
    const std::wstring& extra = scenario.environment;
    // For "TZ=Asia/Kathmandu", `equals` is 2, giving the name "TZ" and the value "Asia/Kathmandu".
    const size_t equals = extra.find(L'=');
    const std::wstring extraName = extra.substr(0, equals);
    SetEnvironmentVariableW(hostMarker, L"1");
    if (!extra.empty())
        SetEnvironmentVariableW(extraName.c_str(), extra.substr(equals + 1).c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const DWORD debugging = scenario.underADebugger ? DEBUG_ONLY_THIS_PROCESS : 0;
    // A null environment makes the host inherit the variables just set; the working directory
    // `dir` makes relative paths, such as the default "." of Journal, resolve to the host
    // directory.
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, debugging, nullptr,
                                        dir.c_str(), &startup, &process);
    // Saved before the SetEnvironmentVariableW calls below, which could overwrite the last error.
    const DWORD startError = GetLastError();
    SetEnvironmentVariableW(hostMarker, nullptr);
    if (!extra.empty())
        SetEnvironmentVariableW(extraName.c_str(), nullptr);
    // Asserted only after the variables are cleared, so an early return leaves none of them set in
    // this process.
    ASSERT_TRUE(started) << "cannot start the host, error " << startError;
    if (debugging)
        DebugUntilTheEnd(process, debugStrings);

    if (WaitForSingleObject(process.hProcess, hostTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << "the host did not end in time";
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A host whose tests failed ends with a nonzero exit code.
    EXPECT_EQ(exitCode, 0u) << "the host reported failures (see its output above)";
}

}  // namespace

std::wstring ScenariosRoot()
{
    wchar_t full[MAX_PATH];
    GetFullPathNameW((ProgramDirectory() + L"\\..\\scenarios").c_str(), MAX_PATH, full, nullptr);
    return full;
}

void RunScenario(const Scenario& scenario)
{
    // With no buffer, the call returns the needed size, which is nonzero only when the variable is
    // set.
    if (GetEnvironmentVariableW(hostMarker, nullptr, 0)) {
        scenario.body();
        return;
    }
    if (scenario.underADebugger && ownEdition == "arm64") {
        // Seen on every try: the debugged host fails its own checks and its
        // log holds no report, where the same host undebugged passes.
        printf("not run: a host debugged under the ARM64 test bed's Wine does not run as it does undebugged\n");
        return;
    }
    const std::wstring bin = ProgramDirectory();
    const std::wstring root = ScenariosRoot();
    const std::wstring dir =
        root + L"\\" + (scenario.hostDirectory.empty() ? Widen(scenario.name) : scenario.hostDirectory);
    CreateDirectoryW(root.c_str(), nullptr);
    // Clears an earlier run's files, so the journal and log start empty.
    RemoveTree(dir);
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));

    std::wstring libraryDir = dir;
    if (!scenario.librarySubdirectory.empty()) {
        libraryDir += L"\\" + scenario.librarySubdirectory;
        CreateDirectoryW(libraryDir.c_str(), nullptr);
    }
    Copy(bin + L"\\" + hostProgram, dir + L"\\" + scenario.hostName);
    // Each build is copied under the name Vornel.dll, which is the name the host loads.
    Copy(bin + L"\\" + scenario.library, libraryDir + L"\\Vornel.dll");
    // Entry i is copied under backendNames[i]; entries left out of a brace initialiser are null
    // and skipped.
    for (int i = 0; i < 3; ++i)
        if (scenario.backends[i])
            Copy(bin + L"\\" + scenario.backends[i], dir + L"\\" + backendNames[i]);
    for (const wchar_t* file : scenario.beside)
        Copy(bin + L"\\" + file, dir + L"\\" + file);
    if (testing::Test::HasFatalFailure())
        return;

    std::vector<std::string> debugStrings;
    RunHost(scenario, dir, debugStrings);
    // The log lies beside the host and is named after its file name, as LogPath computes inside
    // the host.
    const std::wstring log = dir + L"\\" + scenario.hostName + L"-Vornel.log";
    // Compares the contents of the strings, not the pointers.
    if (scenario.library == std::wstring(checkedLibrary)) {
        std::vector<std::string> expected = scenario.reports;
        // Sorted to match CheckedReports' order and because binary_search needs sorted input.
        std::sort(expected.begin(), expected.end());
        const std::vector<std::string> reports = CheckedReports(log);
        if (scenario.reportsVary) {
            EXPECT_FALSE(reports.empty());
            for (const std::string& report : reports)
                EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), report)) << report;
        } else {
            EXPECT_EQ(reports, expected);
        }
        if (!scenario.reportSays.empty())
            EXPECT_NE(ReadWhole(log).find(scenario.reportSays), std::string::npos)
                << "no report says \"" << scenario.reportSays << "\"";
    }
    if (scenario.underADebugger) {
        // The debugger saw each of the checked build's lines, as it logged them.
        std::vector<std::string> logged;
        for (const std::string& line : LogLines(log)) {
            // " Checked-" is 9 characters long; the text after it is kept, and a newline is added
            // so that it matches the debug strings.
            const size_t source = line.find(" Checked-");
            if (source != std::string::npos)
                logged.push_back(line.substr(source + 9) + "\n");
        }
        EXPECT_FALSE(logged.empty());
        // Order and count must match, not only the set of lines.
        EXPECT_EQ(debugStrings, logged);
    }
    if (scenario.afterwards)
        scenario.afterwards(dir);
}

TEST_P(E2E, Scenario)
{
    RunScenario(GetParam());
}

std::string ScenarioName(const testing::TestParamInfo<Scenario>& info)
{
    return info.param.name;
}

FakeCall LastCall(const wchar_t* backendName)
{
    // A slot of -1 remains when no module is loaded under that name.
    FakeCall call = {-1, nullptr, nullptr, {}};
    if (HMODULE backend = GetModuleHandleW(backendName))
        ExportOf<FakeLastCallFn>(backend, "Fake_LastCall")(&call);
    return call;
}

bool Loaded(const wchar_t* moduleName)
{
    return GetModuleHandleW(moduleName) != nullptr;
}

std::vector<std::string> Journal(const std::wstring& hostDirectory)
{
    return SplitLines(ReadWhole(hostDirectory + L"\\" + fakeJournalName));
}

std::wstring HostDirectory()
{
    return ProgramDirectory();
}

std::string HostName()
{
    wchar_t path[MAX_PATH + 1];
    // GetModuleFileNameW returns the number of characters copied; the name is the part after the
    // last backslash.
    const std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH + 1));
    return Utf8(program.substr(program.rfind(L'\\') + 1));
}

std::wstring LogPath()
{
    wchar_t path[MAX_PATH + 1];
    GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    return std::wstring(path) + L"-Vornel.log";
}

std::vector<std::string> LogLines(const std::wstring& logPath)
{
    return SplitLines(ReadWhole(logPath));
}

std::vector<std::string> CheckedReports(const std::wstring& logPath)
{
    // Captures "<rule> in <function>" from WARN lines; a line ending "Checked-lock-order in Foo on
    // thread 7" yields "lock-order in Foo".
    static const std::regex report(R"(-WARN -\d{4,}- +Checked-([a-z-]+ in [A-Za-z_]+) on thread .*)");
    std::vector<std::string> reports;
    for (const std::string& line : LogLines(logPath)) {
        std::smatch match;
        if (std::regex_search(line, match, report))
            reports.push_back(match[1]);
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

std::string LogTail(const std::string& line)
{
    // Levels are padded to five characters; the result, such as "INFO -" followed by the rest,
    // matches the shape of ScenarioTest's Info and Warn.
    static const std::regex shape(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}-(TRACE|DEBUG|INFO |WARN |ERROR|FATAL|NONE )-\d{4,}-(.*))");
    std::smatch match;
    if (!std::regex_match(line, match, shape))
        return "malformed: " + line;
    return match[1].str() + "-" + match[2].str();
}

std::vector<std::string> FilesIn(const std::wstring& directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Subdirectories are skipped, so only files are listed.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(Utf8(entry.cFileName));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // Sorted so that callers can compare the result with an expected list regardless of directory
    // order.
    std::sort(names.begin(), names.end());
    return names;
}
