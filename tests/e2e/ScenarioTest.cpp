#include <gtest/gtest.h>

#include <algorithm>

#include "ReleaseWatch.h"
#include "Scenario.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int acceptId = 1;
constexpr int acceptOnceId = 3;
constexpr int noSendFileId = 4;

const std::string thunkSource = "            DllThunk-";
std::string Info(const std::string& message) { return "INFO -" + thunkSource + message; }
std::string Warn(const std::string& message) { return "WARN -" + thunkSource + message; }

const Lines allMissing = {
    Warn("Load Dll QUENDA.DLL Failed, Error = 0000007E"),
    Warn("Load Dll MIRTEL.DLL Failed, Error = 0000007E"),
    Warn("Load Dll Sorvik.DLL Failed, Error = 0000007E"),
};

Lines LogTails(const std::wstring& logPath = LogPath())
{
    Lines tails;
    for (const std::string& line : LogLines(logPath))
        tails.push_back(LogTail(line));
    return tails;
}

bool IsForwarder(int slot)
{
    return slot != SLOT_BT_Init && slot != SLOT_BT_Exit;
}

// Every forwarder answers `expected(slot)`.
template <typename Expected>
void ExpectForwarders(Host& host, Expected expected)
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (IsForwarder(slot)) {
            EXPECT_EQ(host.Call(slot, slot), expected(slot)) << slotNames[slot];
        }
    }
}

void ExpectForwardedTo(Host& host, const wchar_t* backend, int fakeId)
{
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (!IsForwarder(slot))
            continue;
        EXPECT_EQ(host.Call(slot, slot, -slot), FakeResult(fakeId, slot)) << slotNames[slot];
        const FakeCall call = LastCall(backend);
        EXPECT_EQ(call.slot, slot);
        EXPECT_EQ(call.args[0], slot);
        EXPECT_EQ(call.args[1], -slot);
    }
}

// ---- Backend selection and forwarding ----

void ForwardersAnswerThreeBeforeInit()
{
    Host host;
    ExpectForwarders(host, [](int) { return 3; });
    EXPECT_TRUE(Journal().empty());
}

void NoBackendPresent()
{
    Host host;
    EXPECT_EQ(host.Init(), 1);
    ExpectForwarders(host, [](int) { return 3; });
    EXPECT_EQ(LogTails(), allMissing);
    // The count is back at 0: the next BT_Init probes all three again.
    EXPECT_EQ(host.Init(), 1);
    EXPECT_EQ(LogTails().size(), 6u);
    EXPECT_EQ(host.Exit(), -1);
    host.Unload();
    EXPECT_FALSE(HeldOpen(LogPath()));
}

void RefusedThenAccepted()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(Journal(), (Lines{"load QUENDA.DLL", "BT_Init QUENDA.DLL", "release QUENDA.DLL log=open",
                                "load MIRTEL.DLL", "BT_Init MIRTEL.DLL"}));
    EXPECT_FALSE(Loaded(L"QUENDA.DLL"));
    ExpectForwardedTo(host, L"MIRTEL.DLL", acceptId);
    EXPECT_EQ(LogTails(), (Lines{Info("Load Dll QUENDA.DLL Succ"), Info("Load Dll MIRTEL.DLL Succ")}));
}

void NestedInitAndExit()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(Journal(), (Lines{"load QUENDA.DLL", "BT_Init QUENDA.DLL"}));
    EXPECT_EQ(host.Exit(), 1);
    EXPECT_EQ(Journal().size(), 2u);
    EXPECT_EQ(host.Exit(), FakeResult(acceptId, SLOT_BT_Exit));
    EXPECT_EQ(Journal().back(), "BT_Exit QUENDA.DLL");
    // Still loaded and bound after the last BT_Exit.
    EXPECT_TRUE(Loaded(L"QUENDA.DLL"));
    ExpectForwardedTo(host, L"QUENDA.DLL", acceptId);
}

void ExitBeforeInit()
{
    Host host;
    EXPECT_EQ(host.Exit(), -1);
    EXPECT_EQ(host.Exit(), -2);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(host.Call(SLOT_BT_Pair), 3);
}

void ReprobeReleasesHeldBackend()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(host.Exit(), FakeResult(acceptOnceId, SLOT_BT_Exit));
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(Journal(),
              (Lines{"load QUENDA.DLL", "BT_Init QUENDA.DLL", "BT_Exit QUENDA.DLL",
                     "release QUENDA.DLL log=open", "load QUENDA.DLL", "BT_Init QUENDA.DLL",
                     "release QUENDA.DLL log=open", "load MIRTEL.DLL", "BT_Init MIRTEL.DLL"}));
    ExpectForwardedTo(host, L"MIRTEL.DLL", acceptId);
}

// A backend released by the probe leaves no slot leading into it: every
// forwarder answers 3 afterwards, where a slot left behind would jump into
// a module that is gone.
void NothingLeadsIntoARefusedBackend()
{
    Host host;
    EXPECT_EQ(host.Init(), 1);
    EXPECT_FALSE(Loaded(L"QUENDA.DLL"));
    ExpectForwarders(host, [](int) { return 3; });
    EXPECT_EQ(host.Exit(), -1);
}

void NothingLeadsIntoABackendAReprobeReleased()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(host.Exit(), FakeResult(acceptOnceId, SLOT_BT_Exit));
    EXPECT_EQ(host.Init(), 1) << "the backend accepts once only, and no other is there";
    EXPECT_FALSE(Loaded(L"QUENDA.DLL"));
    ExpectForwarders(host, [](int) { return 3; });
    EXPECT_EQ(host.Init(), 1);
    EXPECT_EQ(host.Exit(), -1);
}

// Argument words that use every bit of a register on x64 (and of a stack
// word on x86), so that a stub that narrowed or reused one would show.
constexpr FakeArg allBitsOne = -1;
constexpr FakeArg highestPositive = INTPTR_MAX;
constexpr FakeArg lowestNegative = INTPTR_MIN;

// One call site for both the direct and the forwarded call, so that both
// enter the backend with the same stack pointer and return address: never
// cloned per target, and a true call rather than a tail jump of its own.
__attribute__((noinline, optnone)) int CallFrom(Host::Function function, int slot)
{
    volatile int result = function(slot, allBitsOne, highestPositive, lowestNegative);
    return result;
}

void BackendSeesTheCallersFrame()
{
    Host host;
    ASSERT_EQ(host.Init(), 0);
    HMODULE backend = GetModuleHandleW(L"QUENDA.DLL");
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        if (slot == SLOT_BT_Init)
            continue;
        const auto direct = ExportOf<Host::Function>(backend, slotNames[slot]);
        const int directResult = CallFrom(direct, slot);
        const FakeCall directCall = LastCall(L"QUENDA.DLL");
        // BT_Exit comes last, so this forwarded call brings the count to 0.
        const int forwardedResult = CallFrom(host.Export(slot), slot);
        const FakeCall forwardedCall = LastCall(L"QUENDA.DLL");
        EXPECT_EQ(forwardedResult, directResult) << slotNames[slot];
        EXPECT_EQ(forwardedCall.slot, slot);
        EXPECT_EQ(forwardedCall.frame, directCall.frame) << slotNames[slot];
        EXPECT_EQ(forwardedCall.returnAddress, directCall.returnAddress) << slotNames[slot];
        // BT_Exit too, though it takes no argument: its stub counts down
        // where no argument lies.
        EXPECT_TRUE(std::equal(std::begin(forwardedCall.args), std::end(forwardedCall.args),
                               std::begin(directCall.args)))
            << slotNames[slot];
        EXPECT_EQ(forwardedCall.args[1], allBitsOne);
        EXPECT_EQ(forwardedCall.args[2], highestPositive);
        EXPECT_EQ(forwardedCall.args[3], lowestNegative);
    }
}

void MissingExportAnswersThree()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    ExpectForwarders(host, [](int slot) {
        return slot == SLOT_BT_OPP_SendFile ? 3 : FakeResult(noSendFileId, slot);
    });
    EXPECT_EQ(LogTails(), (Lines{Info("Load Dll QUENDA.DLL Succ"),
                                 Warn("Binding Func BT_OPP_SendFile Failed, Error = 0000007F")}));
}

void MissingExitAnswersThree()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(host.Exit(), 3);
}

void MissingInitCountsAsRefusal()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(Journal(), (Lines{"load QUENDA.DLL", "release QUENDA.DLL log=open", "load MIRTEL.DLL",
                                "BT_Init MIRTEL.DLL"}));
    ExpectForwardedTo(host, L"MIRTEL.DLL", acceptId);
    EXPECT_EQ(LogTails(), (Lines{Info("Load Dll QUENDA.DLL Succ"),
                                 Warn("Binding Func BT_Init Failed, Error = 0000007F"),
                                 Info("Load Dll MIRTEL.DLL Succ")}));
}

// ---- Load and unload of the library ----

// The library's own calls, seen through WatchReleaseAndClose: it released
// the backend, then closed its log, each once.
void ExpectReleasedThenClosed(const Lines& journal)
{
    const auto release = std::find(journal.begin(), journal.end(), "FreeLibrary QUENDA.DLL");
    const auto close = std::find(journal.begin(), journal.end(), "CloseHandle");
    ASSERT_NE(release, journal.end()) << "the backend was not released";
    ASSERT_NE(close, journal.end()) << "the log was not closed";
    EXPECT_LT(release, close) << "the log was closed before the backend was released";
    EXPECT_EQ(std::count(journal.begin(), journal.end(), *release), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), *close), 1);
}

void LogBesideTheHostWhereverTheLibraryIs()
{
    Host host(HostDirectory() + L"\\lib\\Vornel.dll");
    EXPECT_EQ(host.Init(), 1);
    EXPECT_EQ(LogTails(), allMissing);
    EXPECT_EQ(FilesIn(HostDirectory() + L"\\lib"), Lines{"Vornel.dll"});
}

void NoLogWithoutInit()
{
    {
        Host host;
    }
    EXPECT_FALSE(Exists(LogPath()));
}

void UnloadWithoutExit()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    WatchReleaseAndClose(host.Module());
    EXPECT_TRUE(HeldOpen(LogPath()));
    host.Unload();
    // Released without its BT_Exit, before the log closed. When the backend
    // itself sees its release is the loader's choice.
    const Lines journal = Journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "BT_Exit QUENDA.DLL"), 0);
    ExpectReleasedThenClosed(journal);
    EXPECT_FALSE(Loaded(L"QUENDA.DLL"));
    EXPECT_FALSE(HeldOpen(LogPath()));
    EXPECT_EQ(LogTails(), Lines{Info("Load Dll QUENDA.DLL Succ")});
}

void ExitKeepsTheBackendUntilUnload()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(host.Exit(), FakeResult(acceptId, SLOT_BT_Exit));
    EXPECT_TRUE(Loaded(L"QUENDA.DLL"));
    WatchReleaseAndClose(host.Module());
    host.Unload();
    EXPECT_FALSE(Loaded(L"QUENDA.DLL"));
    ExpectReleasedThenClosed(Journal());
}

void LogAppendsToEarlierRuns()
{
    WriteWhole(LogPath(), "earlier run\r\n");
    for (int run = 1; run <= 2; ++run) {
        Host host;
        EXPECT_EQ(host.Init(), 1);
    }
    const Lines lines = LogLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(LogTail(lines[4]), allMissing[0]);
}

void EndWithTheLibraryLoaded()
{
    // Never unloaded: the process ends with the library and backend loaded.
    Host* host = new Host;
    EXPECT_EQ(host->Init(), 0);
    WatchReleaseAndClose(host->Module());
}

// The loader's own detach at the process's end would release the backend
// and leave no handle open even if the library's destructors never ran; the
// library's own calls show that they did, and in which order.
void AfterEndingLoaded(const std::wstring& dir)
{
    const Lines journal = Journal(dir);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "BT_Exit QUENDA.DLL"), 0);
    ExpectReleasedThenClosed(journal);
    const std::wstring log = dir + L"\\vornel_e2e.exe-Vornel.log";
    EXPECT_EQ(LogTails(log), Lines{Info("Load Dll QUENDA.DLL Succ")});
}

// A log timestamp, or the host's own clock, in milliseconds.
long long Milliseconds(const SYSTEMTIME& time)
{
    FILETIME file;
    if (!SystemTimeToFileTime(&time, &file))
        return -1;
    return (static_cast<long long>(file.dwHighDateTime) << 32 | file.dwLowDateTime) / 10000;
}

long long StampOf(const std::string& line)
{
    SYSTEMTIME time = {};
    unsigned fields[7] = {};
    if (sscanf(line.c_str(), "%4u-%2u-%2u %2u:%2u:%2u.%3u", &fields[0], &fields[1], &fields[2], &fields[3],
               &fields[4], &fields[5], &fields[6]) != 7)
        return -1;
    WORD* parts[] = {&time.wYear, &time.wMonth, &time.wDay, &time.wHour, &time.wMinute, &time.wSecond,
                     &time.wMilliseconds};
    for (int i = 0; i < 7; ++i)
        *parts[i] = WORD(fields[i]);
    return Milliseconds(time);
}

long long HostClock()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return Milliseconds(now);
}

// Each probe writes its lines between two readings of the host's own clock,
// and no line is stamped earlier than the one before it.
void LogTimeIsTheHostsClock()
{
    Host host;
    constexpr int probes = 20;
    constexpr long long slackMs = 2;  // the clock's own granularity
    long long before[probes], after[probes];
    for (int probe = 0; probe < probes; ++probe) {
        before[probe] = HostClock();
        EXPECT_EQ(host.Init(), 1);
        after[probe] = HostClock();
        Sleep(37);  // lands the probes at every part of a second
    }
    const Lines lines = LogLines();
    ASSERT_EQ(lines.size(), size_t(probes) * allMissing.size());
    long long previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int probe = int(i / allMissing.size());
        const long long stamp = StampOf(lines[i]);
        EXPECT_GE(stamp, before[probe] - slackMs) << lines[i];
        EXPECT_LE(stamp, after[probe] + slackMs) << lines[i];
        EXPECT_GE(stamp, previous) << "ran backwards: " << lines[i];
        previous = stamp;
    }
}

// The host runs with TZ=Asia/Kathmandu, which the C runtime cannot parse
// and reads as UTC: the log's times are the system's local time all the
// same. Wine takes the system's zone from the TZ it was started with
// (UTC+05:45), which CTest gives this suite; a TZ set for a host alone
// changes the runtime's reading only.
void LogTimeIsTheSystemsZoneWhateverTZSays()
{
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    if (HostClock() / 60000 == Milliseconds(utc) / 60000) {
        printf("not run: the system's time zone here is UTC, which the C runtime reads this TZ as\n");
        return;
    }
    LogTimeIsTheHostsClock();
}

DWORD WINAPI CallPair(void* host)
{
    return static_cast<Host*>(host)->Call(SLOT_BT_Pair);
}

void HostThreadsChangeNothing()
{
    SKIP_IF_THREADS_UNRELIABLE();
    Host host;
    EXPECT_EQ(host.Init(), 0);
    const Lines logBefore = LogLines();
    const Lines journalBefore = Journal();
    HANDLE threads[4];
    for (HANDLE& thread : threads)
        thread = CreateThread(nullptr, 0, CallPair, &host, 0, nullptr);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) {
        DWORD result = 0;
        GetExitCodeThread(thread, &result);
        EXPECT_EQ(int(result), FakeResult(acceptId, SLOT_BT_Pair));
        CloseHandle(thread);
    }
    EXPECT_EQ(LogLines(), logBefore);
    EXPECT_EQ(Journal(), journalBefore);
}

// ---- Hosts whose log cannot be written ----

void WorksAndLogs()
{
    Host host;
    EXPECT_EQ(host.Init(), 0);
    EXPECT_EQ(LogTails(), Lines{Info("Load Dll QUENDA.DLL Succ")});
}

// The files beside the host once a run has ended: the scenario's own and, if
// given, the log.
Lines FilesOfARun(const std::string& log = "")
{
    Lines files = {"QUENDA.DLL", "Vornel.dll", "journal.txt", HostName()};
    if (!log.empty())
        files.push_back(log);
    std::sort(files.begin(), files.end());
    return files;
}

// Works in full, and no log file appears anywhere beside the host.
void WorksWithoutALog()
{
    {
        Host host;
        EXPECT_EQ(host.Init(), 0);
        ExpectForwardedTo(host, L"QUENDA.DLL", acceptId);
        EXPECT_EQ(host.Exit(), FakeResult(acceptId, SLOT_BT_Exit));
    }
    EXPECT_EQ(FilesIn(HostDirectory()), FilesOfARun());
}

// Logs at exactly the host's path and "-Vornel.log", and nowhere else.
void LogsBesideItselfOnly()
{
    WorksAndLogs();
    EXPECT_EQ(FilesIn(HostDirectory()), FilesOfARun(HostName() + "-Vornel.log"));
}

// Names in and outside the ANSI code page: the rows are written for 1252,
// the code page Wine gives an English or C locale.
bool CodePageIsWestern()
{
    if (GetACP() == 1252)
        return true;
    printf("not run: the ANSI code page is %u, not 1252\n", GetACP());
    return false;
}

void NamedHostLogsBesideItselfOnly()
{
    if (CodePageIsWestern())
        LogsBesideItselfOnly();
}

void NamedHostWorksWithoutALog()
{
    if (CodePageIsWestern())
        WorksWithoutALog();
}

// A thread whose code page is not the process's, as a host that shows
// Cyrillic text sets it: the log's name follows the process's code page.
void UseACyrillicThreadLocale()
{
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT));
}

void CyrillicThreadLogsBesideItselfOnly()
{
    UseACyrillicThreadLocale();
    NamedHostLogsBesideItselfOnly();
}

void CyrillicThreadWorksWithoutALog()
{
    UseACyrillicThreadLocale();
    NamedHostWorksWithoutALog();
}

void LogPathIsADirectory()
{
    ASSERT_TRUE(CreateDirectoryW(LogPath().c_str(), nullptr));
    WorksWithoutALog();
}

// A host directory name that makes the host program's path `length` characters.
std::wstring HostDirectoryFor(size_t length)
{
    const size_t fixed = ScenariosRoot().size() + 1 + std::wstring(L"\\vornel_e2e.exe").size();
    return std::wstring(length - fixed, L'p');
}

std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> table = {
        {"ForwardersAnswerThreeBeforeInit", {L"FakeAccept.dll"}, ForwardersAnswerThreeBeforeInit},
        {"NoBackendPresent", {}, NoBackendPresent},
        {"RefusedThenAccepted", {L"FakeRefuse.dll", L"FakeAccept.dll"}, RefusedThenAccepted},
        {"NestedInitAndExit", {L"FakeAccept.dll"}, NestedInitAndExit},
        {"ExitBeforeInit", {L"FakeAccept.dll"}, ExitBeforeInit},
        {"ReprobeReleasesHeldBackend", {L"FakeAcceptOnce.dll", L"FakeAccept.dll"}, ReprobeReleasesHeldBackend},
        {"NothingLeadsIntoARefusedBackend", {L"FakeRefuse.dll"}, NothingLeadsIntoARefusedBackend},
        {"NothingLeadsIntoABackendAReprobeReleased", {L"FakeAcceptOnce.dll"},
         NothingLeadsIntoABackendAReprobeReleased},
        {"BackendSeesTheCallersFrame", {L"FakeAccept.dll"}, BackendSeesTheCallersFrame},
        {"MissingExportAnswersThree", {L"FakeNoSendFile.dll"}, MissingExportAnswersThree},
        {"MissingExitAnswersThree", {L"FakeNoExit.dll"}, MissingExitAnswersThree},
        {"MissingInitCountsAsRefusal", {L"FakeNoInit.dll", L"FakeAccept.dll"}, MissingInitCountsAsRefusal},
        {"LogBesideTheHostWhereverTheLibraryIs", {}, LogBesideTheHostWhereverTheLibraryIs, nullptr, L"",
         L"lib"},
        {"NoLogWithoutInit", {L"FakeAccept.dll"}, NoLogWithoutInit},
        {"UnloadWithoutExit", {L"FakeAccept.dll"}, UnloadWithoutExit},
        {"ExitKeepsTheBackendUntilUnload", {L"FakeAccept.dll"}, ExitKeepsTheBackendUntilUnload},
        {"LogAppendsToEarlierRuns", {}, LogAppendsToEarlierRuns},
        {"LogTimeIsTheHostsClock", {}, LogTimeIsTheHostsClock},
        {"EndWithTheLibraryLoaded", {L"FakeAccept.dll"}, EndWithTheLibraryLoaded, AfterEndingLoaded},
        {"HostThreadsChangeNothing", {L"FakeAccept.dll"}, HostThreadsChangeNothing},
        {"LogPathIsADirectory", {L"FakeAccept.dll"}, LogPathIsADirectory},
        // The log path is the host's path and 11 characters: 255 fit the
        // sink's narrow field, 256 do not, and 261 pass the platform's limit.
        {"LogPathAtNarrowLimit", {L"FakeAccept.dll"}, WorksAndLogs, nullptr, HostDirectoryFor(244)},
        {"LogPathOverNarrowLimit", {L"FakeAccept.dll"}, WorksWithoutALog, nullptr, HostDirectoryFor(245)},
        {"LogPathOverPathLimit", {L"FakeAccept.dll"}, WorksWithoutALog, nullptr, HostDirectoryFor(250)},
        {"HostPathOutsideTheCodePage", {L"FakeAccept.dll"}, WorksWithoutALog, nullptr,
         L"NotInCodePage-\u03A9\u8DEF"},
    };
    // Host names: the exact log, or none; never one that a best-fit or
    // default character makes of the name, such as host.exe-Vornel.log.
    const struct {
        const char* name;
        const wchar_t* hostName;
        void (*body)();
    } named[] = {
        {"HostNameInTheCodePage", L"h\u00F4st.exe", NamedHostLogsBesideItselfOnly},
        {"HostNameWithABestFit", L"h\u0151st.exe", NamedHostWorksWithoutALog},
        {"HostNameInAnotherScript", L"\u6771\u4EAC.exe", NamedHostWorksWithoutALog},
        {"ThreadCodePageDiffersNameInTheProcesss", L"h\u00F4st.exe", CyrillicThreadLogsBesideItselfOnly},
        {"ThreadCodePageDiffersNameInTheThreads", L"\u041F\u0440\u0438\u0432\u0435\u0442.exe",
         CyrillicThreadWorksWithoutALog},
    };
    for (const auto& row : named) {
        Scenario scenario{row.name, {L"FakeAccept.dll"}, row.body};
        scenario.hostName = row.hostName;
        table.push_back(scenario);
    }
    // A TZ of a shell (MSYS2, Cygwin, CI) that the C runtime cannot parse:
    // the log keeps to the system's local time, through either build.
    for (const wchar_t* library : {L"Vornel.dll", checkedLibrary}) {
        Scenario foreignTz{std::string("LogTimeUnderAForeignTZ") + (library == checkedLibrary ? "Checked" : ""),
                           {},
                           LogTimeIsTheSystemsZoneWhateverTZSays};
        foreignTz.library = library;
        foreignTz.environment = L"TZ=Asia/Kathmandu";
        table.push_back(foreignTz);
    }
    // Allocation 1 is the file sink, 2 its registration.
    for (int allocation : {1, 2}) {
        Scenario outOfMemory{"OutOfMemoryAtAllocation" + std::to_string(allocation),
                             {L"FakeAccept.dll"},
                             WorksWithoutALog};
        outOfMemory.library = L"VornelNoMemory.dll";
        outOfMemory.environment = L"VORNEL_TEST_FAIL_ALLOCATION=" + std::to_wstring(allocation);
        table.push_back(outOfMemory);
    }
    return table;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, E2E, testing::ValuesIn(Scenarios()), ScenarioName);

}  // namespace
