// The adversarial corpus: every tool against every backend that may try to
// fool it, each held to its verdicts, its exit status and its JSON. A
// backend is laid out as QUENDA.DLL beside the simulated backend it wraps:
// VornelCheck checks that file, and VornelInfo finds it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Edition.h"
#include "StrictJson.h"
#include "TestFiles.h"
#include "Text.h"

namespace {

std::wstring Bin() { return ProgramDirectory(); }

// The rows of VornelCheck's JSON: check name -> status, and -> detail.
std::map<std::string, std::string> JsonRows(const std::string& report, std::map<std::string, std::string>& details)
{
    std::map<std::string, std::string> rows;
    static const std::regex row(R"re(\{"name": "([^"]+)", "status": "([A-Z]+)", "detail": "((?:[^"\\]|\\.)*)")re");
    for (std::sregex_iterator it(report.begin(), report.end(), row), end; it != end; ++it) {
        rows[(*it)[1]] = (*it)[2];
        details[(*it)[1]] = (*it)[3];
    }
    return rows;
}

// The checks in the order they run, from a report.
std::vector<std::string> CheckOrder(const std::string& report)
{
    std::vector<std::string> order;
    static const std::regex row(R"re(\{"name": "([^"]+)")re");
    for (std::sregex_iterator it(report.begin(), report.end(), row), end; it != end; ++it)
        order.push_back((*it)[1]);
    return order;
}

constexpr int shortLimitSeconds = 8;

// Rows whose every check's process has been ended before this, each, where
// it did not end itself, and only by the backend's doing: a minute each
// holds on a loaded two-core machine.
constexpr DWORD minutePerCheck = 34 * 60;

struct CorpusRow {
    std::string name;
    std::wstring backend;  // in the build's bin, laid out as QUENDA.DLL
    std::vector<std::pair<std::wstring, std::wstring>> more = {};  // {name there, file in bin or a full path}
    // VornelCheck: its exit status; the checks whose status is not the
    // simulated backend's (every PASS but exit-ends-links, SKIP), and parts
    // of their details; the check after which every one is skipped, if any.
    DWORD checkExit = 0;
    std::map<std::string, std::string> statuses = {};
    std::map<std::string, std::string> details = {};
    std::string skipsAfter = "";
    // VornelInfo --init: its exit status and parts of its JSON.
    DWORD infoExit = 0;
    std::vector<std::string> info = {};
    bool atDefaults = false;  // VornelCheck with its default time limits
    bool x86Only = false;
    // The blocking listings VornelCheck's checks made, as the backend's
    // journal notes them; -1 where it notes none.
    int listings = -1;
    // VornelCheck's --timeout, and the longest its whole run may take.
    int timeoutSeconds = shortLimitSeconds;
    DWORD checkRunLimitSeconds = 900;
    // Parts of VornelCheck's JSON and of VornelInfo's, where a check's
    // detail does not hold them; the most VornelCheck may print.
    std::vector<std::string> checkOutput = {};
    size_t maxCheckOutput = 0;
};


// A backend that ends the process in BT_QueryDevice: each check that queries
// a device names that call, the x86 calling-convention check's own among them.
CorpusRow EndsTheProcessInAQuery()
{
    const std::string ended = "the backend ended the process with exit code 0 in BT_QueryDevice(device ";
    CorpusRow row{"EndsTheProcessInAQuery", L"DefectiveExitInQueryDevice.dll", {}, 1,
                  {{"device-records", "FAIL"}, {"exit-ends-links", "FAIL"}, {"calls-after-exit", "FAIL"},
                   {"null-BT_QueryDevice-info", "FAIL"}},
                  {{"device-records", ended + "00:1A:7D:00:00:01, info a pointer), its 1st call"},
                   {"null-BT_QueryDevice-info", ended + "00:1A:7D:00:00:01, info NULL), its 1st call"}}};
    if (ownEdition == "x86") {
        row.statuses["calling-convention"] = "FAIL";
        row.details["calling-convention"] = ended + "00:00:00:00:00:00, info a pointer), its 1st call";
    }
    row.info = {"\"kept\": \"QUENDA.DLL\""};
    return row;
}

std::vector<CorpusRow> CorpusRows()
{
    const std::wstring other = Widen(OTHER_EDITION_BIN) + L"\\VornelTestDependency.dll";
    const std::string dependencyMissing = "the file is there, but a DLL it depends on is missing: ";
    const std::string otherEditionDependency =
        "the file is there, but a DLL it depends on is of another edition, where this is the " + ownEdition +
        " edition: VornelTestDependency.dll";
    return {
        {"Prints", L"DefectivePrints.dll", {}, 0, {}, {}, "", 0,
         {"\"output\": \"Acme radio stack 4.2 loaded", "\"kept\": \"QUENDA.DLL\""}},
        {"ExitsInInit", L"DefectiveExitInInit.dll", {}, 1, {{"init", "FAIL"}},
         {{"init", "the backend ended the process with exit code 0 in BT_Init(), its 1st call"}}, "init", 4,
         {"\"failure\": \"ended the process with exit code 0 in BT_Init\"", "\"kept\": null", "\"exitStatus\": 4"}},
        {"CrashesInInit", L"DefectiveCrashInInit.dll", {}, 1, {{"init", "FAIL"}},
         {{"init", "the backend crashed (C0000005) in BT_Init(), its 1st call"}}, "init", 4,
         {"\"failure\": \"crashed (C0000005) in BT_Init\""}},
        {"HangsInDllMain", L"DefectiveHangInDllMain.dll", {}, 1, {{"exports", "FAIL"}, {"process-end", "SKIP"}},
         {{"exports", "the backend did not return from DllMain, while loading"}}, "exports", 4,
         {"\"failure\": \"did not return from DllMain within 8 s (--timeout)\"", "\"loads\": false"}},
        {"CrashesOnTheSecondQuery", L"DefectiveCrashOnSecondRadio.dll", {}, 1, {{"radio", "FAIL"}},
         {{"radio", "the backend crashed (C0000005) in BT_QueryRadio(radio a pointer), its 2nd call"}}},
        {"CrashesOnANullArray", L"DefectiveCrashOnNullArray.dll", {}, 1, {{"array-rule", "FAIL"}},
         {{"array-rule", "the backend crashed (C0000005) in BT_ListDevices(devices NULL, capacity 0, count a pointer)"}}},
        {"EndsAnExitedDiscoveryWithOk", L"DefectiveExitFinalOk.dll", {}, 1,
         {{"exit-ends-discovery", "FAIL"}, {"exit-from-callback", "NOTE"}},
         {{"exit-ends-discovery", "the discovery that BT_Exit ended made its final call with BT_OK (0)"},
          {"exit-from-callback", "vornel.h forbids hosts this call, so what follows is no failure: "}}},
        {"CancelsSlowly", L"DefectiveSlowCancel.dll", {}, 0, {},
         {{"discovery-cancel", "returned after the final call, status BT_ERROR_CANCELLED (9), in "}}},
        {"CallsAfterAForbiddenExit", L"DefectiveCallsAfterInnerExit.dll", {}, 0, {{"exit-from-callback", "NOTE"}},
         {{"exit-from-callback", "1 device call(s) came after BT_Exit"}}},
        {"LacksItsDependency", L"DefectiveNeedsDependency.dll", {}, 2, {{"exports", "FAIL"}},
         {{"exports", "the backend does not load: error 0000007E ("},
          {"init", "skipped: the backend does not load (see exports)"}},
         "exports", 1, {"\"diagnosis\": \"" + dependencyMissing + "VornelTestDependency.dll\""}},
        {"LacksItsDependencysDependency", L"DefectiveNeedsDeepDependency.dll",
         {{L"VornelTestMiddle.dll", L"VornelTestMiddle.dll"}}, 2, {{"exports", "FAIL"}},
         {{"exports", dependencyMissing + "VornelTestDependency.dll, which VornelTestMiddle.dll imports"}}, "exports", 1,
         {"\"diagnosis\": \"" + dependencyMissing + "VornelTestDependency.dll, which VornelTestMiddle.dll imports\""}},
        {"DependencyOfTheOtherEdition", L"DefectiveNeedsDependency.dll", {{L"VornelTestDependency.dll", other}}, 2,
         {{"exports", "FAIL"}}, {{"exports", otherEditionDependency + ", is built for " + otherEdition}}, "exports", 1,
         {"\"diagnosis\": \"" + otherEditionDependency + ", is built for " + otherEdition}},
        {"DeepDependencyOfTheOtherEdition", L"DefectiveNeedsDeepDependency.dll",
         {{L"VornelTestMiddle.dll", L"VornelTestMiddle.dll"}, {L"VornelTestDependency.dll", other}}, 2,
         {{"exports", "FAIL"}},
         {{"exports", otherEditionDependency + ", which VornelTestMiddle.dll imports, is built for " + otherEdition}},
         "exports", 1,
         {"\"diagnosis\": \"" + otherEditionDependency + ", which VornelTestMiddle.dll imports, is built for " +
          otherEdition}},
        {"DecoratedStdcallNames", L"DefectiveStdcallDecorated.dll", {}, 1, {{"exports", "FAIL"}},
         {{"exports", "they are exported with __stdcall decoration (BT_Init@0"},
          {"init", "skipped: the backend's functions are __stdcall, their names decorated (see exports)"}},
         "exports", 1, {"\"missingExports\": [\"BT_Init\", \"BT_Pair\""}, false, true},
        // A process that inherits every handle and outlives the check that
        // started it holds no check past its end: it is named and ended.
        {"SpawnsAnInheritingProcess", L"DefectiveSpawnsInheriting.dll", {}, 0, {},
         {{"init", "; the backend left rundll32.exe running, ended with it"}}, "", 0,
         {"\"leftRunning\": \"rundll32.exe\"", "\"kept\": \"QUENDA.DLL\""}, false, false, -1, 20, minutePerCheck},
        // A hang at the process's end is told once; the checks' verdicts
        // stand, and no later check waits it out again.
        {"HangsAtProcessEnd", L"DefectiveHangAtProcessEnd.dll", {}, 1, {{"process-end", "FAIL"}},
         {{"process-end", "the process did not end: a thread of the backend holds the loader lock, or a DllMain "
                          "blocks at process end (first after the check init, ended 10 s after its last report"}},
         "", 4, {"\"failure\": \"was kept, and then the process did not end: a thread of the backend holds"},
         false, false, -1, 20, 300},
        // The same, as vendors write it: a DllMain that waits at detach for
        // a worker to stop, which the process's end has already ended. A
        // release by FreeLibrary finds the worker alive; only a host's exit
        // shows the hang, and VornelInfo keeps the backend to its end as a
        // host does.
        {"JoinsItsThreadAtProcessEnd", L"DefectiveJoinsAtProcessEnd.dll", {}, 1, {{"process-end", "FAIL"}},
         {{"process-end", "the process did not end: a thread of the backend holds the loader lock, or a DllMain "
                          "blocks at process end (first after the check init"}},
         "", 4, {"\"failure\": \"was kept, and then the process did not end"}, false, false, -1, 20, 300},
        // What it prints is held to its head and tail; its time is not
        // what this row holds: a megabyte per call crosses the pipe slowly
        // where the processor is emulated and the machine loaded.
        {"PrintsAMegabytePerCall", L"DefectivePrintsMegabytes.dll", {}, 0, {}, {}, "", 0,
         {"bytes left out: the first and the last 64 KiB are kept", "\"kept\": \"QUENDA.DLL\""}, false, false, -1,
         30, 900, {"bytes left out: the first and the last 64 KiB are kept"}, 34 * 300 * 1024},
        // A host frees a discovery's context once the cancel returned: a
        // device call after that, from a thread of the backend's, fails.
        {"CallsBackAfterTheCancel", L"DefectiveCallbackAfterCancel.dll", {}, 1, {{"discovery-cancel", "FAIL"}},
         {{"discovery-cancel", " ms after BT_CancelListDevicesAsync returned; once the cancel returned no call may "
                               "follow"}}},
        EndsTheProcessInAQuery(),
        // A radio's result flushed half a second after a whole discovery's
        // final call: a host may have freed the context by then.
        {"CallsBackAfterTheFinalCall", L"DefectiveCallbackAfterFinal.dll", {}, 1, {{"discovery", "FAIL"}},
         {{"discovery", " ms after the final call; a host may free the discovery's context once the final call "
                        "returned"}}},
        // The array rule holds for services as for devices.
        {"WritesServicesPastCapacity", L"DefectiveServicesPastCapacity.dll", {}, 1, {{"services", "FAIL"}},
         {{"services", "capacity 2 of a device's 3 services: written past the capacity"}}},
        // A query that answers another channel than the listing: a host
        // connecting on it reaches the wrong service.
        {"QueriesAnotherChannelThanItLists", L"DefectiveWrongChannel.dll", {}, 1, {{"services", "FAIL"}},
         {{"services", "answered uuid 0x1101, channel 2, \\\"Serial Port\\\", which BT_ListServices does not list "
                       "(it lists uuid 0x1101, channel 1, \\\"Serial Port\\\")"}}},
        // Bytes that are no UTF-8, in a name and in what the backend
        // prints, come out as U+FFFD: the JSON stays valid.
        {"SpeaksACodePage", L"DefectiveNotUtf8.dll", {}, 0, {}, {{"radio", "Caf\\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd"}}, "", 0,
         {"\"output\": \"Caf\\ufffd \\ufffd\\ufffd \\ufffd"}, false, false, -1, shortLimitSeconds, 900,
         {"\"backendOutput\": \"Caf\\ufffd \\ufffd\\ufffd "}},
        // vornel.h sets no maximum: an office radio sees more than 64 devices.
        {"Sees65Devices", L"Defective65Devices.dll", {}, 0, {},
         {{"device-records", "65 device(s)"}, {"discovery", "each of 65 device(s)"}}, "", 0,
         {"\"kept\": \"QUENDA.DLL\""}},
        {"Sees10000Devices", L"Defective10000Devices.dll", {}, 0, {},
         {{"device-records", "10000 device(s)"}, {"discovery", "each of 10000 device(s)"}}, "", 0,
         {"\"kept\": \"QUENDA.DLL\""}},
        {"KeepsReporting", L"DefectiveKeepsReporting.dll", {}, 1, {{"init", "FAIL"}},
         {{"init", "the backend was still running after 92 s in all (four times --timeout, and a minute), though it "
                   "went on reporting in BT_Init(), its 1st call: it keeps the check from its end"}},
         "init", 4, {"\"failure\": \"was still running after 92 s in all"}, false, false, -1, shortLimitSeconds, 300},
        // A backend as slow as a radio: the devices are listed once, and only
        // the checks of listing itself list again (the array rule twice, and
        // one call after BT_Exit).
        {"DiscoversIn12Seconds", L"DefectiveDiscovery12s.dll", {}, 0, {}, {}, "", 0, {"\"kept\": \"QUENDA.DLL\""},
         true, false, 4},
    };
}

class Corpus : public testing::TestWithParam<CorpusRow> {};

TEST_P(Corpus, EveryToolGivesItsVerdictExitStatusAndJson)
{
    const CorpusRow& c = GetParam();
    if (c.x86Only && ownEdition != "x86") {
        printf("not run: only x86 decorates __stdcall names\n");
        return;
    }
    std::vector<std::pair<std::wstring, std::wstring>> files = {{L"VornelSim.dll", L"VornelSim.dll"},
                                                                {L"QUENDA.DLL", c.backend}};
    files.insert(files.end(), c.more.begin(), c.more.end());
    const std::wstring directory = Widen(FreshDirectory("corpus-" + c.name));
    for (const auto& [target, source] : files) {
        const std::wstring from = source.find(L'\\') == std::wstring::npos ? Bin() + L"\\" + source : source;
        if (!Exists(from)) {
            printf("not run: %s is not built\n", Utf8(from).c_str());
            return;
        }
        ASSERT_TRUE(CopyFileW(from.c_str(), (directory + L"\\" + target).c_str(), FALSE));
    }
    const std::wstring limit = c.atDefaults ? L"" : L"--timeout " + std::to_wstring(c.timeoutSeconds) + L" ";

    const ChildOutcome check = RunChild(L"\"" + Bin() + L"\\VornelCheck.exe\" --json " + limit + L"\"" + directory +
                                            L"\\QUENDA.DLL\"",
                                        directory, c.checkRunLimitSeconds * 1000);
    EXPECT_FALSE(check.timedOut) << "VornelCheck took over " << c.checkRunLimitSeconds << " s";
    EXPECT_EQ(JsonProblem(check.output), "") << check.output.substr(0, 4096);
    for (const std::string& fragment : c.checkOutput)
        EXPECT_NE(check.output.find(fragment), std::string::npos) << fragment;
    if (c.maxCheckOutput)
        EXPECT_LE(check.output.size(), c.maxCheckOutput);
    EXPECT_EQ(check.exitCode, c.checkExit) << check.output.substr(0, 4096);
    std::map<std::string, std::string> details;
    const std::map<std::string, std::string> rows = JsonRows(check.output, details);
    bool skipping = false;
    for (const std::string& name : CheckOrder(check.output)) {
        // Whether the checks' processes ended is judged of those that ran.
        std::string expected = name == "process-end"       ? "PASS"
                               : skipping                  ? "SKIP"
                               : name == "exit-ends-links" ? "SKIP"
                                                           : "PASS";
        if (const auto differs = c.statuses.find(name); differs != c.statuses.end())
            expected = differs->second;
        EXPECT_EQ(rows.at(name), expected) << name << ": " << details[name];
        skipping |= name == c.skipsAfter;
    }
    EXPECT_EQ(rows.size(), 34u) << check.output.substr(0, 4096);
    for (const auto& [name, fragment] : c.details)
        EXPECT_NE(details[name].find(fragment), std::string::npos) << name << ": " << details[name];
    if (c.listings >= 0) {
        const std::string journal = ReadWhole(directory + L"\\journal.txt");
        size_t listings = 0;
        for (size_t at = journal.find("listing"); at != std::string::npos; at = journal.find("listing", at + 1))
            ++listings;
        EXPECT_EQ(listings, size_t(c.listings)) << journal;
    }

    const ChildOutcome info = RunChild(L"\"" + Bin() + L"\\VornelInfo.exe\" --init --json --timeout " +
                                           std::to_wstring(shortLimitSeconds) + L" --dir \"" + directory + L"\"",
                                       directory, 300000);
    EXPECT_FALSE(info.timedOut);
    EXPECT_EQ(JsonProblem(info.output), "") << info.output.substr(0, 4096);
    EXPECT_EQ(info.exitCode, c.infoExit) << info.output.substr(0, 4096);
    EXPECT_NE(info.output.find("\"exitStatus\": " + std::to_string(c.infoExit)), std::string::npos)
        << info.output.substr(0, 4096);
    for (const std::string& fragment : c.info)
        EXPECT_NE(info.output.find(fragment), std::string::npos) << fragment << "\nin:\n" << info.output.substr(0, 4096);
}

INSTANTIATE_TEST_SUITE_P(Backends, Corpus, testing::ValuesIn(CorpusRows()),
                         [](const testing::TestParamInfo<CorpusRow>& info) { return info.param.name; });

// A busy machine slows every step of a run a little: the time limit holds
// each step, and their sum may exceed it. A backend whose loading and
// BT_Init take 1.5 s each is kept under a limit of 2 s.
TEST(CorpusLimits, HoldEachStepNotTheirSum)
{
    const std::wstring directory = Widen(FreshDirectory("corpus-slow-steps"));
    for (const auto& [target, source] : {std::make_pair(L"VornelSim.dll", L"VornelSim.dll"),
                                         std::make_pair(L"QUENDA.DLL", L"DefectiveSlowSteps.dll")})
        ASSERT_TRUE(CopyFileW((Bin() + L"\\" + source).c_str(), (directory + L"\\" + target).c_str(), FALSE));
    const ChildOutcome info = RunChild(L"\"" + Bin() + L"\\VornelInfo.exe\" --init --json --timeout 2 --dir \"" +
                                           directory + L"\"",
                                       directory, 120000);
    EXPECT_EQ(info.exitCode, 0u) << info.output;
    EXPECT_NE(info.output.find("\"kept\": \"QUENDA.DLL\""), std::string::npos) << info.output;
}

// What sits where a backend should be is said as what it is: a directory
// the loader passes over, a file that is empty.
TEST(CorpusFiles, SayWhatSitsWhereTheBackendShouldBe)
{
    const struct {
        const char* layout;
        const wchar_t* tool;
        DWORD exitCode;
        std::string says;
    } rows[] = {
        {"directory", L"VornelCheck.exe", 2, "QUENDA.DLL is a directory, not a DLL\""},
        {"directory", L"VornelInfo.exe", 1,
         "\"diagnosis\": \"in the application directory, " },
        {"directory", L"VornelInfo.exe", 1, "QUENDA.DLL is a directory, not a DLL: the host's loader passes over it"},
        {"empty", L"VornelCheck.exe", 2, "QUENDA.DLL is an empty file (0 bytes), not a DLL"},
        {"empty", L"VornelInfo.exe", 1, "\"diagnosis\": \"the file is empty (0 bytes), not a DLL"},
    };
    for (const auto& row : rows) {
        const std::wstring directory = Widen(FreshDirectory(std::string("corpus-files-") + row.layout));
        const std::wstring backend = directory + L"\\QUENDA.DLL";
        if (row.layout == std::string("directory"))
            ASSERT_TRUE(CreateDirectoryW(backend.c_str(), nullptr));
        else
            WriteWhole(backend, "");
        const std::wstring arguments =
            row.tool == std::wstring(L"VornelCheck.exe") ? L"--json \"" + backend + L"\"" : L"--json --dir \"" + directory + L"\"";
        const ChildOutcome run = RunChild(L"\"" + Bin() + L"\\" + row.tool + L"\" " + arguments, directory, 120000);
        EXPECT_EQ(JsonProblem(run.output), "") << run.output;
        EXPECT_EQ(run.exitCode, row.exitCode) << row.layout << " " << Utf8(row.tool) << ":\n" << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos)
            << row.layout << " " << Utf8(row.tool) << ": " << row.says << "\nin:\n" << run.output;
    }
}

// The command lines of both tools: help is no error, and --json anywhere
// gets JSON, whatever else is wrong.
TEST(CorpusCommandLines, HelpIsNoErrorAndJsonIsJsonWhereverItStands)
{
    const struct {
        const wchar_t* tool;
        const wchar_t* arguments;
        DWORD exitCode;
        bool json;
        const char* says = "";  // what the tool says is wrong, on standard error or in its JSON
    } rows[] = {
        {L"VornelInfo.exe", L"--help", 0, false},
        {L"VornelInfo.exe", L"--json --help", 0, true},
        {L"VornelInfo.exe", L"--bogus --json", 2, true, "\"error\": \"unknown option --bogus\""},
        {L"VornelInfo.exe", L"--json --bogus", 2, true, "\"error\": \"unknown option --bogus\""},
        {L"VornelInfo.exe", L"--bogus", 2, false, "VornelInfo: unknown option --bogus"},
        {L"VornelInfo.exe", L"--dir", 2, false, "VornelInfo: --dir takes a directory"},
        {L"VornelInfo.exe", L"--timeout 0 --json", 2, true},
        {L"VornelCheck.exe", L"--help", 0, false},
        {L"VornelCheck.exe", L"--bogus --json", 2, true},
    };
    for (const auto& row : rows) {
        const ChildOutcome run = RunChild(L"\"" + Bin() + L"\\" + row.tool + L"\" " + row.arguments, Bin(), 60000);
        EXPECT_EQ(run.exitCode, row.exitCode) << Utf8(row.tool) << " " << Utf8(row.arguments);
        EXPECT_EQ(IsOneJsonDocument(run.output), row.json) << Utf8(row.arguments) << ":\n" << run.output;
        const ChildOutcome told =
            RunChild(L"\"" + Bin() + L"\\" + row.tool + L"\" " + row.arguments, Bin(), 60000, true);
        EXPECT_NE(told.output.find("usage: "), std::string::npos) << told.output;
        EXPECT_NE(told.output.find(row.says), std::string::npos) << row.says << "\nin:\n" << told.output;
    }
}

// Every tool answers --help and --version alike, wherever they stand and
// whatever else the line holds: first come, first answered.
TEST(CorpusCommandLines, EveryToolAnswersHelpAndVersionAlike)
{
    const std::string version = "1.0.0.1, " + ownEdition + " edition\n";
    const std::string json = "{\"version\": \"1.0.0.1\", \"edition\": \"" + ownEdition + "\"}\n";
    for (const std::string tool : {"VornelInfo", "VornelCheck", "VornelTrace"}) {
        const struct {
            const wchar_t* arguments;
            std::string output;  // the whole of it
            bool prefixOnly = false;
        } rows[] = {
            {L"--version", tool + " " + version},
            {L"--bogus --version", tool + " " + version},
            {L"--version --help", tool + " " + version},
            {L"--json --version", json},
            {L"--version --json", json},
            {L"--help --version", tool + ": ", true},
            {L"--bogus /?", tool + ": ", true},
            {L"-h --json", "{\"usage\": \"usage: " + tool, true},
        };
        for (const auto& row : rows) {
            ChildOutcome run =
                RunChild(L"\"" + Bin() + L"\\" + Widen(tool) + L".exe\" " + row.arguments, Bin(), 60000, true);
            run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
            EXPECT_EQ(run.exitCode, 0u) << tool << " " << Utf8(row.arguments);
            if (row.prefixOnly)
                EXPECT_EQ(run.output.rfind(row.output, 0), 0u) << tool << " " << Utf8(row.arguments) << ":\n" << run.output;
            else
                EXPECT_EQ(run.output, row.output) << tool << " " << Utf8(row.arguments);
        }
    }
}

}  // namespace
