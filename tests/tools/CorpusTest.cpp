// The adversarial corpus: every tool against every backend that may try to
// fool it, each held to its verdicts, its exit status and its JSON. A
// backend is laid out as QUENDA.DLL beside the simulated backend it wraps:
// VornelCheck checks that file, and VornelInfo finds it.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Edition.h"
#include "TestFiles.h"
#include "Text.h"

namespace {

// A JSON value at `at`, skipped; false where the text is not one.
bool SkipValue(const std::string& text, size_t& at);

void SkipSpace(const std::string& text, size_t& at)
{
    while (at < text.size() && strchr(" \t\r\n", text[at]))
        ++at;
}

bool SkipString(const std::string& text, size_t& at)
{
    if (text[at] != '"')
        return false;
    for (++at; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) < 0x20)
            return false;
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return ++at, true;
    }
    return false;
}

// The members of an object or the elements of an array, up to `close`.
bool SkipItems(const std::string& text, size_t& at, char close, bool named)
{
    ++at;
    SkipSpace(text, at);
    if (at < text.size() && text[at] == close)
        return ++at, true;
    while (at < text.size()) {
        SkipSpace(text, at);
        if (named) {
            if (at >= text.size() || !SkipString(text, at))
                return false;
            SkipSpace(text, at);
            if (at >= text.size() || text[at++] != ':')
                return false;
        }
        if (!SkipValue(text, at))
            return false;
        SkipSpace(text, at);
        if (at < text.size() && text[at] == close)
            return ++at, true;
        if (at >= text.size() || text[at++] != ',')
            return false;
    }
    return false;
}

bool SkipValue(const std::string& text, size_t& at)
{
    SkipSpace(text, at);
    if (at >= text.size())
        return false;
    switch (text[at]) {
    case '{':
        return SkipItems(text, at, '}', true);
    case '[':
        return SkipItems(text, at, ']', false);
    case '"':
        return SkipString(text, at);
    }
    for (const char* word : {"true", "false", "null"})
        if (text.compare(at, strlen(word), word) == 0)
            return at += strlen(word), true;
    const size_t start = at;
    while (at < text.size() && strchr("-+.eE0123456789", text[at]))
        ++at;
    return at > start;
}

// Whether `text` is one JSON document and nothing else.
bool IsOneJsonDocument(const std::string& text)
{
    size_t at = 0;
    if (!SkipValue(text, at))
        return false;
    SkipSpace(text, at);
    return at == text.size();
}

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
};

constexpr int shortLimitSeconds = 8;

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
        {"HangsInDllMain", L"DefectiveHangInDllMain.dll", {}, 1, {{"exports", "FAIL"}},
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
    const std::wstring limit = c.atDefaults ? L"" : L"--timeout " + std::to_wstring(shortLimitSeconds) + L" ";

    const ChildOutcome check = RunChild(L"\"" + Bin() + L"\\VornelCheck.exe\" --json " + limit + L"\"" + directory +
                                            L"\\QUENDA.DLL\"",
                                        directory, 900000);
    EXPECT_TRUE(IsOneJsonDocument(check.output)) << check.output;
    EXPECT_EQ(check.exitCode, c.checkExit) << check.output;
    std::map<std::string, std::string> details;
    const std::map<std::string, std::string> rows = JsonRows(check.output, details);
    bool skipping = false;
    for (const std::string& name : CheckOrder(check.output)) {
        std::string expected = skipping ? "SKIP" : name == "exit-ends-links" ? "SKIP" : "PASS";
        if (const auto differs = c.statuses.find(name); differs != c.statuses.end())
            expected = differs->second;
        EXPECT_EQ(rows.at(name), expected) << name << ": " << details[name];
        skipping |= name == c.skipsAfter;
    }
    EXPECT_EQ(rows.size(), 33u) << check.output;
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
                                       directory, 120000);
    EXPECT_TRUE(IsOneJsonDocument(info.output)) << info.output;
    EXPECT_EQ(info.exitCode, c.infoExit) << info.output;
    EXPECT_NE(info.output.find("\"exitStatus\": " + std::to_string(c.infoExit)), std::string::npos) << info.output;
    for (const std::string& fragment : c.info)
        EXPECT_NE(info.output.find(fragment), std::string::npos) << fragment << "\nin:\n" << info.output;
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

}  // namespace
