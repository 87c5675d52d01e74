// The field tools run as a user runs them, on prepared directories: each
// case lays out its own directory and reads the tool's report back.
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

// Every tool and backend the cases run or copy is taken from here; a source without a backslash in
// LayOut is looked up in this directory.
std::wstring Bin() { return ProgramDirectory(); }

// A fresh directory for one case, holding `files`: {name there, file in the
// build's bin or a full path}.
std::wstring LayOut(const std::string& name, const std::vector<std::pair<std::wstring, std::wstring>>& files)
{
    // The case name is prefixed with tools-, and the Info cases add -cwd for their working
    // directory, so each run gets its own place.
    const std::wstring directory = Widen(FreshDirectory("tools-" + name));
    for (const auto& [target, source] : files) {
        // A bare name is taken from the bin directory, so FakeAccept.dll becomes
        // Bin()\FakeAccept.dll; a source holding a backslash is already a full path, such as
        // another edition's build.
        const std::wstring from = source.find(L'\\') == std::wstring::npos ? Bin() + L"\\" + source : source;
        // FALSE lets the copy overwrite a file of that name; a failed copy fails the case without
        // stopping it, and the source path is printed with the failure.
        EXPECT_TRUE(CopyFileW(from.c_str(), (directory + L"\\" + target).c_str(), FALSE))
            << std::string(from.begin(), from.end());
    }
    return directory;
}

// The other edition's stand-in backend, where the other edition is built.
std::wstring OtherEditionBackend()
{
    // The file need not exist; the cases that use it check Exists first and skip when it is
    // absent.
    return Widen(OTHER_EDITION_BIN) + L"\\FakeAccept.dll";
}

std::wstring OtherEdition(const wchar_t* file)
{
    // The same path building as OtherEditionBackend, for any file name in that bin directory.
    return Widen(OTHER_EDITION_BIN) + L"\\" + file;
}

std::wstring ThirdEdition(const wchar_t* file)
{
    // Paths under THIRD_EDITION_BIN, used by the third-edition library case and the third-edition
    // command-line row.
    return Widen(THIRD_EDITION_BIN) + L"\\" + file;
}


// A tool's run, its lines ended by "\n" alone whatever its runtime wrote;
// asked for JSON, what it printed is held to the strict validator.
ChildOutcome RunTool(const std::wstring& commandLine, const std::wstring& directory, DWORD timeoutMs,
                     bool withErrors = false)
{
    // The validator sees the raw output, before line endings change; only then is it normalised.
    ChildOutcome outcome = RunChild(commandLine, directory, timeoutMs, withErrors);
    // Only command lines holding --json as an argument after a space are held to the validator;
    // text reports are not.
    if (commandLine.find(L" --json") != std::wstring::npos)
        EXPECT_EQ(JsonProblem(outcome.output), "") << Utf8(commandLine) << ":\n" << outcome.output.substr(0, 4096);
    // After this, every fragment in the cases below can be written with \n alone, whatever the
    // child's runtime wrote.
    outcome.output = std::regex_replace(outcome.output, std::regex("\r\n"), "\n");
    return outcome;
}

// ---- VornelInfo ----

struct InfoCase {
    // Also names the test instance and its directories, so it must be unique and made of letters,
    // digits and underscores, as the test-name generator requires.
    std::string name;
    // Sources are resolved as LayOut resolves them: a bare bin name or a full path.
    std::vector<std::pair<std::wstring, std::wstring>> files;  // in the host's directory
    // Each must occur verbatim, spacing and line breaks included, anywhere in the output.
    std::vector<std::string> expected;  // fragments of its --json report
    // In these cases 0 goes with a kept backend, 1 with none kept or a problem found, and 3 with a
    // wrong-edition message.
    DWORD exitCode;
    // Set where a source is another edition's build, so the case is skipped instead of failing on
    // a copy of a file that was not built.
    bool needsOtherEdition = false;
    // Empty means no --host option; otherwise the full path of this file inside the laid-out
    // directory is passed.
    std::wstring host = L"";  // a file among `files`, given as --host
};

// Shared fragment for a backend name absent from the directory; it spans the report's line break
// and indent, so the layout is checked along with the values.
const std::string notFound = "\"found\": false, \"foundIn\": null, \"path\": null, \"fromCurrentDirectory\": false,\n"
                             "   \"loads\": false, \"loadError\": \"0000007E\"";

// NonePresent lays out nothing yet expects an entry for each of QUENDA.DLL, MIRTEL.DLL and
// Sorvik.DLL, so the report must name these even when none is there.
std::vector<InfoCase> InfoCases()
{
    return {
        {"NonePresent", {},
         {"{\"name\": \"QUENDA.DLL\", " + notFound, "{\"name\": \"MIRTEL.DLL\", " + notFound,
          "{\"name\": \"Sorvik.DLL\", " + notFound, "\"kept\": null"},
         1},
        {"RefusingThenAccepting", {{L"QUENDA.DLL", L"FakeRefuse.dll"}, {L"MIRTEL.DLL", L"FakeAccept.dll"}},
         {"\"name\": \"QUENDA.DLL\", \"found\": true, \"foundIn\": \"application directory\"",
          "\"missingExports\": [], \"initResult\": 5, \"exitResult\": null,",
          "\"missingExports\": [], \"initResult\": 0, \"exitResult\": 2046885905,", "\"kept\": \"MIRTEL.DLL\""},
         0},
        {"MissingDependency", {{L"QUENDA.DLL", L"DefectiveNeedsDependency.dll"}},
         {"\"loads\": false, \"loadError\": \"0000007E\"",
          "\"diagnosis\": \"the file is there, but a DLL it depends on is missing: VornelTestDependency.dll\"",
          "\"kept\": null"},
         1},
        {"OtherArchitecture", {{L"QUENDA.DLL", OtherEditionBackend()}},
         {"\"loads\": false, \"loadError\": \"000000C1\"",
          "\"diagnosis\": \"built for " + otherEdition + ", and this is the " + ownEdition + " edition\"",
          "\"kept\": null"},
         1, true},
        {"MissingExports", {{L"QUENDA.DLL", L"FakeNoSendFile.dll"}},
         {"\"loads\": true", "\"missingExports\": [\"BT_OPP_SendFile\"], \"initResult\": 0",
          "\"kept\": \"QUENDA.DLL\""},
         0},
        // A host judged as its loader would judge it: Vornel.dll present, of
        // the host's edition; any program of an edition stands in for a host.
        {"HostWithItsLibrary",
         {{L"host.exe", L"VornelCheck.exe"}, {L"Vornel.dll", L"Vornel.dll"}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"library\": {\"found\": true, \"foundIn\": \"application directory\"",
          "\"edition\": \"" + ownEdition + "\", \"version\": \"1.0.0.1\", \"checked\": false, \"build\": \"release\", \"problem\": null}", "\"kept\": \"QUENDA.DLL\""},
         0, false, L"host.exe"},
        // A host that imports Vornel.dll does not start without it; one that
        // loads it at run time (VornelCheck.exe imports nothing of it) starts,
        // and its LoadLibrary fails.
        {"HostWithoutALibrary", {{L"host.exe", L"LogWriter.exe"}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"problem\": \"Vornel.dll is nowhere the host's loader looks, and the host imports it: it will not "
          "start (error C0000135)\""},
         1, false, L"host.exe"},
        {"HostLoadingTheLibraryAtRunTimeWithoutIt", {{L"host.exe", L"VornelCheck.exe"}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"problem\": \"the host does not import Vornel.dll, so it starts, and loads it at run time: its LoadLibrary "
          "of Vornel.dll fails with error 0000007E (126), as Vornel.dll is nowhere the loader looks\"",
          "\"importsVornel\": false"},
         1, false, L"host.exe"},
        // Two hosts, one of which cannot start: each judged, the one named.
        {"TwoHostsOneOfTheOtherEdition",
         {{L"host.exe", L"LogWriter.exe"}, {L"other.exe", OtherEdition(L"LogWriter.exe")},
          {L"Vornel.dll", L"Vornel.dll"}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"host\": null", "\"problem\": \"other.exe: the host is " + otherEdition + " and Vornel.dll is " +
          ownEdition + ": the host will not start (error C000007B)"},
         1, true},
        {"HostWithTheOtherEditionsLibrary",
         {{L"host.exe", L"LogWriter.exe"}, {L"Vornel.dll", OtherEdition(L"Vornel.dll")},
          {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"problem\": \"the host is " + ownEdition + " and Vornel.dll is " + otherEdition +
          ": the host will not start (error C000007B)"},
         1, true, L"host.exe"},
        {"HostOfTheOtherEdition",
         {{L"host.exe", OtherEdition(L"VornelCheck.exe")}, {L"Vornel.dll", OtherEdition(L"Vornel.dll")}},
         {"\"wrongEdition\": \"This is the " + ownEdition + " VornelInfo, and the host is " + otherEdition +
          ": run bin\\\\" + otherEdition + "\\\\VornelInfo.exe for its probe.\""},
         3, true, L"host.exe"},
        {"LibraryOfTheOtherEdition", {{L"Vornel.dll", OtherEdition(L"Vornel.dll")}},
         {"\"wrongEdition\": \"This is the " + ownEdition + " VornelInfo, and the Vornel.dll there is " +
          otherEdition + ": run bin"},
         3, true},
        {"LibraryOfTheThirdEdition", {{L"Vornel.dll", ThirdEdition(L"Vornel.dll")}},
         {"\"wrongEdition\": \"This is the " + ownEdition + " VornelInfo, and the Vornel.dll there is " +
          thirdEdition + ": run bin\\\\" + thirdEdition + "\\\\VornelInfo.exe for its probe.\""},
         3, true},
        {"CheckedLibrary", {{L"Vornel.dll", Bin() + L"\\checked\\Vornel.dll"}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"version\": \"1.0.0.1\", \"checked\": true, \"build\": \"checked\","}, 0},
        {"CaptureLibrary", {{L"Vornel.dll", Bin() + L"\\capture\\Vornel.dll"}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"version\": \"1.0.0.1\", \"checked\": false, \"build\": \"capture\","}, 0},
        {"ReleaseLibrary", {{L"Vornel.dll", L"Vornel.dll"}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"version\": \"1.0.0.1\", \"checked\": false, \"build\": \"release\","}, 0},
        // The library and the backends of different editions: the host's
        // edition, where a host is there, says which is wrong; LogWriter.exe
        // imports Vornel.dll, as a host does.
        {"LibraryOfTheOtherEditionBesideAHost",
         {{L"host.exe", L"LogWriter.exe"}, {L"Vornel.dll", OtherEdition(L"Vornel.dll")},
          {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"hostEdition\": \"" + ownEdition + "\"",
          "\"editionMismatch\": \"Vornel.dll is " + otherEdition + ", and QUENDA.DLL is " + ownEdition +
              "; the host is " + ownEdition + ", so Vornel.dll is the wrong one: ship the " + ownEdition +
              " edition's Vornel.dll beside it\""},
         1, true},
        {"BackendOfTheOtherEditionBesideAHost",
         {{L"host.exe", L"LogWriter.exe"}, {L"Vornel.dll", L"Vornel.dll"}, {L"QUENDA.DLL", OtherEditionBackend()}},
         {"\"editionMismatch\": \"Vornel.dll is " + ownEdition + ", and QUENDA.DLL is " + otherEdition +
          "; the host is " + ownEdition + ", so those backends are the wrong ones: ship their " + ownEdition +
          " builds\""},
         1, true},
        {"LibraryAndBackendOfDifferentEditions",
         {{L"Vornel.dll", OtherEdition(L"Vornel.dll")}, {L"QUENDA.DLL", L"FakeAccept.dll"}},
         {"\"hostEdition\": null", "\"editionMismatch\": \"Vornel.dll is " + otherEdition + ", and QUENDA.DLL is " +
                                          ownEdition + ": a host of either edition finds one of them unusable"},
         1, true},
    };
}

// Empty fixture: everything a run needs comes from its InfoCase.
class Info : public testing::TestWithParam<InfoCase> {};

TEST_P(Info, ReportsWhatTheProbeWouldMeet)
{
    const InfoCase& c = GetParam();
    for (const auto& file : c.files)
        if (c.needsOtherEdition && file.second.find(L'\\') != std::wstring::npos && !Exists(file.second)) {
            printf("not run: the other editions are not built beside this one\n");
            return;
        }
    const std::wstring directory = LayOut("info-" + c.name, c.files);
    // Run from an empty directory, so that the current directory adds nothing.
    const std::wstring elsewhere = LayOut("info-" + c.name + "-cwd", {});
    // The option carries its leading space so it can be joined straight onto the command line; the
    // quotes keep a path with spaces whole.
    const std::wstring host = c.host.empty() ? L"" : L" --host \"" + directory + L"\\" + c.host + L"\"";
    // The directory under test is named by --dir, while the empty directory laid out above is the
    // working directory; the run may take 60000 ms.
    const ChildOutcome info = RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --init --json --dir \"" + directory + L"\"" +
                                          host,
                                      elsewhere, 60000);
    // Without a started process there is no exit code or output worth comparing, so the case stops
    // here.
    ASSERT_TRUE(info.started);
    EXPECT_EQ(info.exitCode, c.exitCode) << info.output;
    // Fragments are looked for independently and in any order, so the report may hold more than a
    // case names.
    for (const std::string& fragment : c.expected)
        EXPECT_NE(info.output.find(fragment), std::string::npos) << "missing: " << fragment << "\nin:\n" << info.output;
}

// The generator gives each instance its case's name, which is why those names must be valid and
// unique.
INSTANTIATE_TEST_SUITE_P(Directories, Info, testing::ValuesIn(InfoCases()),
                         [](const testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

// The text report: each outcome once, in its own words.
TEST(InfoText, TellsEachOutcomeOnceInItsOwnWords)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> files;
        // Appended after --dir; empty for the two-host rows, which are judged with no --host
        // given.
        const wchar_t* arguments;
        // Must appear somewhere in the text report, whose line endings RunTool has already made
        // \n.
        std::string said;
    } rows[] = {
        {"run-time-host", {{L"host.exe", L"VornelCheck.exe"}}, L"--host host.exe",
         "\nThe host does not import Vornel.dll, so it starts, and loads it at run time: its LoadLibrary of "
         "Vornel.dll fails with error 0000007E (126), as Vornel.dll is nowhere the loader looks.\n"},
        {"two-hosts",
         {{L"host.exe", L"LogWriter.exe"}, {L"other.exe", OtherEdition(L"LogWriter.exe")}, {L"Vornel.dll", L"Vornel.dll"}},
         L"", "   NOTE        2 programs here import Vornel.dll: give one with --host for its log\n"},
        {"two-hosts-summary",
         {{L"host.exe", L"LogWriter.exe"}, {L"other.exe", OtherEdition(L"LogWriter.exe")}, {L"Vornel.dll", L"Vornel.dll"}},
         L"", "\nother.exe: the host is " + otherEdition + " and Vornel.dll is " + ownEdition +
                  ": the host will not start (error C000007B)"},
        {"exits-in-init", {{L"VornelSim.dll", L"VornelSim.dll"}, {L"QUENDA.DLL", L"DefectiveExitInInit.dll"}}, L"--init",
         "\nQUENDA.DLL ended the process with exit code 0 in BT_Init: a host's probe would meet the same.\n"},
        {"prints", {{L"VornelSim.dll", L"VornelSim.dll"}, {L"QUENDA.DLL", L"DefectivePrints.dll"}}, L"--init",
         "   printed     Acme radio stack 4.2 loaded\n   printed     Acme radio stack 4.2: opening the radio\n"},
    };
    for (const auto& row : rows) {
        bool built = true;
        for (const auto& file : row.files)
            built = built && (file.second.find(L'\\') == std::wstring::npos || Exists(file.second));
        if (!built) {
            printf("not run: the other edition is not built beside this one\n");
            continue;
        }
        const std::wstring directory = LayOut(std::string("info-text-") + row.name, row.files);
        // Started in the laid-out directory itself, so the bare host.exe given with --host names
        // the copy made there.
        const ChildOutcome info =
            RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --dir \"" + directory + L"\" " + row.arguments, directory, 60000);
        EXPECT_NE(info.output.find(row.said), std::string::npos) << row.name << ":\n" << info.output;
        // A line may say not start at most once: find and rfind agree when the phrase is absent
        // (both npos) or present once, and differ when it appears twice.
        for (const std::string& line : Lines(info.output))
            EXPECT_EQ(line.find("not start"), line.rfind("not start")) << line;
    }
}

// The other edition's VornelInfo, run where the host is of this one, names
// this edition's VornelInfo and blames nothing there.
TEST(InfoEditions, SendsToTheHostsEditionWhereTheHostIsThere)
{
    // runsOtherEdition comes from Edition.h; where it is false the other edition's program is not
    // run at all.
    if (!runsOtherEdition) {
        printf("not run: this edition's Wine runs no %s program\n", otherEdition.c_str());
        return;
    }
    if (!Exists(OtherEdition(L"VornelInfo.exe"))) {
        printf("not run: the other edition is not built beside this one\n");
        return;
    }
    // A host of this edition beside the other edition's Vornel.dll, so the other edition's tool
    // meets a host that is not its own.
    const std::wstring directory =
        LayOut("info-other-tool", {{L"host.exe", L"LogWriter.exe"}, {L"Vornel.dll", OtherEdition(L"Vornel.dll")},
                                   {L"QUENDA.DLL", L"FakeAccept.dll"}});
    const ChildOutcome info =
        RunTool(L"\"" + OtherEdition(L"VornelInfo.exe") + L"\" --dir \"" + directory + L"\"", directory, 60000);
    // 3 is the exit status the wrong-edition Info cases expect too.
    EXPECT_EQ(info.exitCode, 3u) << info.output;
    // The whole output must be this one line: unlike the fragment checks, nothing else may be
    // printed.
    EXPECT_EQ(info.output, "This is the " + otherEdition + " VornelInfo, and the host is " + ownEdition + ": run bin\\" +
                               ownEdition + "\\VornelInfo.exe for its probe.\n");
}

// A host or directory that is not there is an error, never a clean report
// of some other place.
TEST(InfoCommandLine, RefusesWhatIsNotThere)
{
    // An empty directory: each row names something under it that is not there, or gives the
    // directory itself where a program is expected.
    const std::wstring directory = LayOut("info-command-line", {});
    const struct {
        std::wstring arguments;
        std::string said;
    } rows[] = {
        {L"--host \"" + directory + L"\\nosuch.exe\"", "VornelInfo: no such host program: "},
        {L"--dir \"" + directory + L"\\nosuch\"", "VornelInfo: no such directory: "},
        {L"--host \"" + directory + L"\"", "VornelInfo: no such host program: "},
        {L"--json --dir \"" + directory + L"\\nosuch\"", "{\"error\": \"no such directory: "},
        {L"--frobnicate", "VornelInfo: unknown option --frobnicate\nusage: VornelInfo"},
    };
    for (const auto& row : rows) {
        // Each refusal is run with withErrors set to true and must exit with 2.
        const ChildOutcome info = RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" " + row.arguments, directory, 60000, true);
        EXPECT_EQ(info.exitCode, 2u) << Utf8(row.arguments) << ":\n" << info.output;
        // rfind with position 0 only matches at the start, so the output must begin with the row's
        // text; the --json row must begin with an error object instead.
        EXPECT_EQ(info.output.rfind(row.said, 0), 0u) << Utf8(row.arguments) << ":\n" << info.output;
    }
}

TEST(InfoWarns, WhenABackendWouldComeFromTheCurrentDirectory)
{
    // The directory given with --dir holds no backend; only the working directory holds
    // Sorvik.DLL, so the current directory is the one place it can be found.
    const std::wstring host = LayOut("info-empty-host", {});
    const std::wstring documents = LayOut("info-documents", {{L"Sorvik.DLL", L"FakeAccept.dll"}});
    const ChildOutcome info = RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --dir \"" + host + L"\"", documents, 60000);
    // A backend found in the current directory still counts, so the exit status is 0 despite the
    // warning.
    EXPECT_EQ(info.exitCode, 0u);
    EXPECT_NE(info.output.find("found       in the current directory"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("WARNING     it comes from the current directory"), std::string::npos) << info.output;
}

// VornelInfo's verdict on a host's log is the library's: the same path, or
// none for the same reason.
TEST(InfoLog, SaysWhereTheHostsLogGoesAndWhenItGoesNowhere)
{
    const std::wstring directory = LayOut("info-log", {});
    // Gives a host path of exactly length UTF-16 units: the directory, one backslash, the h's and
    // .exe, the 5 units the subtraction leaves room for.
    const auto hostOfLength = [&](size_t length) {
        return directory + L"\\" + std::wstring(length - directory.size() - 5, L'h') + L".exe";
    };
    struct Row {
        std::wstring host;
        std::string said;  // "" for a log at the host's path and "-Vornel.log"
    };
    // With -Vornel.log (11 units) added, 244 gives a 255-unit log path, which is accepted; 245
    // gives 256, past the 255 bytes; MAX_PATH (260) gives the 271 its note names.
    const Row rows[] = {
        {directory + L"\\host.exe", ""},
        {hostOfLength(244), ""},
        {hostOfLength(245), "no log: the log path in the ANSI code page needs more than 255 bytes"},
        {hostOfLength(MAX_PATH), "no log: the log path would be 271 UTF-16 units, over the 260"},
        {directory + L"\\h\u0151st.exe", "no log: the log path has characters with no exact form in the ANSI code page"},
    };
    for (const Row& row : rows) {
        // The host itself is there: a program too long for the platform's
        // ordinary path limit is made through its long form.
        const std::wstring longForm = L"\\\\?\\" + row.host;
        ASSERT_TRUE(CopyFileW((Bin() + L"\\VornelCheck.exe").c_str(), longForm.c_str(), FALSE)) << Utf8(row.host);
        // The host is given by full path, and the working directory is passed as empty.
        const ChildOutcome info = RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --json --host \"" + row.host + L"\"", L"", 60000);
        std::string expected = row.said.empty()
                                   ? "\"path\": \"" + std::string(row.host.begin(), row.host.end()) + "-Vornel.log\", \"note\": null,"
                                   : "\"path\": null, \"note\": \"" + row.said;
        // Doubles each backslash, as JSON escapes it: the pattern matches one backslash, and the
        // replacement text is two literal ones, since only $ is special in a replacement format.
        expected = std::regex_replace(expected, std::regex(R"(\\)"), R"(\\)");
        EXPECT_NE(info.output.find(expected), std::string::npos) << expected << "\nin:\n" << info.output;
    }
}

// The log beside a host, read for a support engineer: its last probe, line
// by line, with what each line means and what it does not say.
TEST(InfoLog, ExplainsTheLastProbeLineByLine)
{
    // The log written next is named after this host with -Vornel.log, where the tool looks for it.
    const std::wstring directory = LayOut("info-last-probe", {{L"host.exe", L"VornelCheck.exe"}, {L"Vornel.dll", L"Vornel.dll"}});
    // The column text shared by every line, between the process field and the message.
    const std::string thunk = "-            DllThunk-";
    // CRLF lines: a failed QUENDA load from an earlier probe, then the last probe's QUENDA,
    // binding and MIRTEL lines, with a Sorvik line of another process among them.
    WriteWhole(directory + L"\\host.exe-Vornel.log",
               "2026-12-01 10:00:00.100-WARN -0100" + thunk + "Load Dll QUENDA.DLL Failed, Error = 0000007E\r\n"
               "2026-12-02 10:00:00.100-INFO -0200" + thunk + "Load Dll QUENDA.DLL Succ\r\n"
               "2026-12-02 10:00:00.101-WARN -0200" + thunk + "Binding Func BT_OPP_SendFile Failed, Error = 0000007F\r\n"
               "2026-12-02 10:00:00.102-INFO -0300" + thunk + "Load Dll Sorvik.DLL Succ\r\n"
               "2026-12-02 10:00:00.103-INFO -0200" + thunk + "Load Dll MIRTEL.DLL Succ\r\n");
    const ChildOutcome info = RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --host \"" + directory + L"\\host.exe\"", L"",
                                      60000);
    const std::string& said = info.output;
    // Every later search starts here, so text printed before this heading does not count.
    const size_t probe = said.find("Its last probe, line by line:");
    ASSERT_NE(probe, std::string::npos) << said;
    const std::string expected[] = {
        "Load Dll QUENDA.DLL Succ\n    QUENDA.DLL loaded. \"Succ\" means loaded, not accepted: the log does not say "
        "what its BT_Init answered. The probe went on to another name, so its BT_Init refused.",
        "Binding Func BT_OPP_SendFile Failed, Error = 0000007F\n    the backend just loaded lacks BT_OPP_SendFile: the "
        "library answers 3 (BT_ERROR_NOT_READY) for it.",
        "Load Dll MIRTEL.DLL Succ\n    MIRTEL.DLL loaded. \"Succ\" means loaded, not accepted: the log does not say "
        "what its BT_Init answered. It is the last name tried: the library kept it if its BT_Init accepted; "
        "VornelInfo --init tells.",
    };
    // Each explanation must come after the one before; after a miss the search restarts at the
    // heading, so the remaining ones are still checked.
    size_t at = probe;
    for (const std::string& explained : expected) {
        at = said.find(explained, at);
        EXPECT_NE(at, std::string::npos) << explained << "\nin:\n" << said;
        at = at == std::string::npos ? probe : at;
    }
    // The earlier probe, and another process's line between, are not this probe's.
    EXPECT_EQ(said.find("Failed, Error = 0000007E", probe), std::string::npos) << said;
    EXPECT_EQ(said.find("Sorvik.DLL", probe), std::string::npos) << said;
}

// Where the log should be, what is there, each in its own words: none yet,
// one another program holds open without sharing it, an empty one, and one
// with no probe in it.
TEST(InfoLog, SaysWhatIsSeenWhereTheLogShouldBe)
{
    const std::wstring directory = LayOut("info-log-states", {{L"host.exe", L"VornelCheck.exe"}});
    // The log path the tool derives from the host: the host's own path followed by -Vornel.log.
    const std::wstring log = directory + L"\\host.exe-Vornel.log";
    const std::string line = "2026-12-02 10:00:00.100-INFO -0200-            DllThunk-Load Dll QUENDA.DLL Succ\r\n";
    // The without-a-probe text is 25 characters plus CRLF, the 27 bytes its expected state gives.
    const struct {
        const char* state;
        std::string content;  // of the log; "-" for none
        // When set, the log is opened with no sharing for the length of the run, so the tool
        // cannot read it.
        bool heldWithoutSharing;
        std::string said;
    } rows[] = {
        {"none", "-", false, "no log yet: the host has not written one there"},
        {"held", line, true,
         "the log is there, but another program holds it open without sharing it (error 00000020), so it cannot be "
         "read now"},
        {"empty", "", false, "the log is there, and empty"},
        {"without a probe", "a line of another program\r\n", false, "the log is there, 27 bytes, but holds no probe line"},
        {"with a probe", line, false, "the log is there; its last probe is explained below"},
    };
    for (const auto& row : rows) {
        // Every row starts from no log; the none row, marked by "-", leaves it that way.
        DeleteFileW(log.c_str());
        if (row.content != "-")
            WriteWhole(log, row.content);
        // Share mode 0 refuses other openers while the handle lives; it is closed only after the
        // tool has run.
        HANDLE held = row.heldWithoutSharing
                          ? CreateFileW(log.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                          : INVALID_HANDLE_VALUE;
        const ChildOutcome info =
            RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --json --host \"" + directory + L"\\host.exe\"", L"", 60000);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        // Each row's text must begin the JSON state value.
        EXPECT_NE(info.output.find("\"state\": \"" + row.said), std::string::npos) << row.state << ":\n" << info.output;
    }
}

// A host whose folder cannot be written gets no log, ever: said so, not
// "no log yet".
TEST(InfoLog, SaysWhenTheHostsFolderCannotBeWritten)
{
    const std::wstring directory = LayOut("info-log-unwritable", {{L"host.exe", L"VornelCheck.exe"}});
    // The attribute alone may not stop writes, so a trial file tests whether this folder really
    // refuses them; FILE_FLAG_DELETE_ON_CLOSE removes the file when its handle closes.
    SetFileAttributesW(directory.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring trial = directory + L"\\trial.txt";
    HANDLE file = CreateFileW(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // The folder took a write: its attribute is reset and the case is skipped.
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        SetFileAttributesW(directory.c_str(), FILE_ATTRIBUTE_NORMAL);
        printf("not run: a folder cannot be made unwritable here (a superuser's Wine writes anywhere)\n");
        return;
    }
    const ChildOutcome info =
        RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --json --host \"" + directory + L"\\host.exe\"", L"", 60000);
    // Reset right after the run, before the expectation, so the folder is left writable whatever
    // the result.
    SetFileAttributesW(directory.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(info.output.find("\"state\": \"no log, and none to come: the host's folder cannot be written"),
              std::string::npos)
        << info.output;
}

// A failed load's error 0000007E means a missing file, or a file whose own
// dependency is missing: the explanation says which, from what is there now,
// and fills the platform's message with the name.
TEST(InfoLog, SaysWhetherTheBackendOrItsDependencyIsMissing)
{
    // QUENDA.DLL needs a DLL that is not laid out, Sorvik.DLL loads, and no MIRTEL.DLL is there at
    // all.
    const std::wstring directory = LayOut("info-dependency", {{L"host.exe", L"VornelCheck.exe"},
                                                               {L"Vornel.dll", L"Vornel.dll"},
                                                               {L"QUENDA.DLL", L"DefectiveNeedsDependency.dll"},
                                                               {L"Sorvik.DLL", L"FakeAccept.dll"}});
    const std::string thunk = "-            DllThunk-";
    // Three load lines of one probe: QUENDA failing with 0000007E, MIRTEL with 000000C1, Sorvik
    // succeeding.
    WriteWhole(directory + L"\\host.exe-Vornel.log",
               "2026-12-02 10:00:00.100-WARN -0200" + thunk + "Load Dll QUENDA.DLL Failed, Error = 0000007E\r\n"
               "2026-12-02 10:00:00.101-WARN -0200" + thunk + "Load Dll MIRTEL.DLL Failed, Error = 000000C1\r\n"
               "2026-12-02 10:00:00.102-INFO -0200" + thunk + "Load Dll Sorvik.DLL Succ\r\n");
    const ChildOutcome info =
        RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --host \"" + directory + L"\\host.exe\"", L"", 60000);
    const std::string& said = info.output;
    // The explanations name the full path where each file is found now: directory, backslash, file
    // name.
    const std::string at = Utf8(directory) + "\\";
    const std::string expected[] = {
        "QUENDA.DLL is at " + at + "QUENDA.DLL now, so the file is there, but a DLL it depends on is missing: "
        "VornelTestDependency.dll. The probe went on to the next name.",
        "Sorvik.DLL loaded. \"Succ\" means loaded, not accepted: the log does not say what its BT_Init answered. "
        "The host's loader finds it at " + at + "Sorvik.DLL now.",
    };
    for (const std::string& explained : expected)
        EXPECT_NE(said.find(explained), std::string::npos) << explained << "\nin:\n" << said;
    // The MIRTEL line carries the platform's message for 000000C1 after the opening parenthesis.
    const size_t other = said.find("MIRTEL.DLL did not load: error 000000C1 (");
    ASSERT_NE(other, std::string::npos) << said;
    // Cut from the MIRTEL line's start to the end of its line.
    const std::string message = said.substr(other, said.find('\n', other) - other);
    // MIRTEL.DLL is 10 characters long, so searching from 10 skips the leading name and can only
    // find it inside the platform's message, where the name was filled in.
    EXPECT_NE(message.find("MIRTEL.DLL", 10), std::string::npos) << message;
    // Any % left in the line would mark a placeholder of the message left unfilled.
    EXPECT_EQ(message.find('%'), std::string::npos) << message;

    // The same log, with no file of that name anywhere the loader looks.
    DeleteFileW((directory + L"\\QUENDA.DLL").c_str());
    const ChildOutcome without =
        RunTool(L"\"" + Bin() + L"\\VornelInfo.exe\" --host \"" + directory + L"\\host.exe\"", L"", 60000);
    EXPECT_NE(without.output.find("QUENDA.DLL is nowhere the host's loader looks. The probe went on"),
              std::string::npos)
        << without.output;
}

// ---- VornelCheck ----

using Verdicts = std::map<std::string, std::string>;  // check name -> PASS, FAIL or SKIP

// The rows of a report by check, and their details.
Verdicts Rows(const std::string& report, std::map<std::string, std::string>& details)
{
    Verdicts rows;
    // regex_match needs the whole line: a status, exactly two spaces, a name without spaces, then
    // spaces and the detail; NOTE rows are kept too. For PASS  init  ok, rows[init] is PASS and
    // details[init] is ok.
    static const std::regex row(R"((PASS|FAIL|SKIP|NOTE)  (\S+)\s+(.*))");
    size_t start = 0;
    // Lines are split by hand on \n; a check name seen twice keeps its last row.
    while (start < report.size()) {
        const size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, row)) {
            rows[match[2]] = match[1];
            details[match[2]] = match[3];
        }
        // The last line may lack a newline: end is then npos, substr takes the rest, and start
        // jumps to the end to leave the loop.
        start = end == std::string::npos ? report.size() : end + 1;
    }
    return rows;
}

// Room for a crashing check's process to end even where 32-bit code is
// emulated; the hanging backend's checks take this long each.
constexpr int checkTimeoutSeconds = 8;

Verdicts RunCheck(const std::wstring& backend, std::map<std::string, std::string>& details, DWORD& exitCode,
                  const std::wstring& options = L"")
{
    // options, when given, must end with a space, as they are joined straight onto --timeout; the
    // whole run may take 600000 ms.
    const ChildOutcome check = RunTool(L"\"" + Bin() + L"\\VornelCheck.exe\" " + options + L"--timeout " +
                                           std::to_wstring(checkTimeoutSeconds) + L" \"" + backend + L"\"",
                                       L"", 600000);
    // A run that did not start or hit the time limit fails here, yet its rows are still parsed.
    EXPECT_TRUE(check.started && !check.timedOut);
    exitCode = check.exitCode;
    // exitCode is written whatever happened; the verdicts come from the text report alone.
    return Rows(check.output, details);
}

// What the simulated backend earns: a pass everywhere but the one check
// that needs a paired device, which its world starts without.
Verdicts SimulatedBackendsVerdicts(const Verdicts& rows)
{
    // Built from the run's own check names, so it never adds or drops a check; the row count is
    // compared with checkCount apart from this.
    Verdicts expected;
    for (const auto& [name, status] : rows)
        expected[name] = name == "exit-ends-links" ? "SKIP" : "PASS";
    return expected;
}

// The number of rows a complete run reports; each full run in this file is held to it.
constexpr size_t checkCount = 34;

// The details of the rows that differ from `expected`, to say why they did.
std::string Differing(const Verdicts& rows, const Verdicts& expected,
                      const std::map<std::string, std::string>& details)
{
    // Only names the run reported are looked at; a check missing from the run is caught by the
    // count, not here.
    std::string text;
    for (const auto& [name, status] : rows) {
        const auto wanted = expected.find(name);
        const auto detail = details.find(name);
        // A name absent from expected, or reported with another status, is listed with its detail.
        if (wanted == expected.end() || wanted->second != status)
            text += name + ": " + (detail == details.end() ? "" : detail->second) + "\n";
    }
    return text;
}

TEST(Check, TheSimulatedBackendPassesEveryCheckItCanRun)
{
    std::map<std::string, std::string> details;
    DWORD exitCode = 0;
    const Verdicts rows = RunCheck(Bin() + L"\\VornelSim.dll", details, exitCode);
    EXPECT_EQ(rows.size(), checkCount);
    const Verdicts expected = SimulatedBackendsVerdicts(rows);
    // On a mismatch, Differing prints only the checks that broke the expectation, with their
    // details.
    EXPECT_EQ(rows, expected) << Differing(rows, expected, details);
    EXPECT_EQ(exitCode, 0u);
}

// Told the PIN of its devices (0000 pairs Orla Phone), the links check runs too.
TEST(Check, TheSimulatedBackendPassesEveryCheckWithAPin)
{
    std::map<std::string, std::string> details;
    DWORD exitCode = 0;
    // The trailing space is needed because RunCheck joins options straight onto --timeout.
    const Verdicts rows = RunCheck(Bin() + L"\\VornelSim.dll", details, exitCode, L"--pin 0000 ");
    EXPECT_EQ(rows.size(), checkCount);
    EXPECT_EQ(rows.at("exit-ends-links"), "PASS") << details["exit-ends-links"];
    EXPECT_EQ(exitCode, 0u);
}

// A refusal means nothing could be checked: neither a pass nor a clean run.
TEST(Check, ABackendThatRefusesInitIsReportedAsSuch)
{
    const std::wstring directory =
        LayOut("check-refuses", {{L"VornelSim.dll", L"VornelSim.dll"}, {L"DefectiveRefusesInit.dll", L"DefectiveRefusesInit.dll"}});
    // No --timeout and no --json here, so the tool's default limits apply and the output is not
    // held to the validator.
    const ChildOutcome check = RunTool(L"\"" + Bin() + L"\\VornelCheck.exe\" \"" + directory + L"\\DefectiveRefusesInit.dll\"",
                                       L"", 600000);
    // 3, not 1: a refused BT_Init is neither a pass nor a failed check.
    EXPECT_EQ(check.exitCode, 3u);
    EXPECT_NE(check.output.find("The backend refused BT_Init: nothing beyond its exports and its refusal could be "
                                "checked."),
              std::string::npos)
        << check.output;
}

// The command line: help and version answer, anything else it cannot take
// is refused with the usage, before any DLL is loaded.
TEST(Check, TakesOnlyTheCommandLinesItKnows)
{
    // VornelSim.dll of the other and third editions, each of which this edition's tool must refuse
    // as a backend of the wrong edition.
    const std::wstring other = Widen(OTHER_EDITION_BIN) + L"\\VornelSim.dll";
    const std::wstring third = Widen(THIRD_EDITION_BIN) + L"\\VornelSim.dll";
    const struct {
        std::wstring arguments;
        DWORD exitCode;
        std::string said;
    } rows[] = {
        {L"--help", 0, "usage: VornelCheck"},
        // Every time limit, with its default.
        {L"--help", 0, "--timeout SECONDS            the longest one step of a check may take: loading the backend, one"},
        {L"--help", 0, "--discovery-timeout SECONDS  how long a check waits for a discovery's final call (60,"},
        {L"-h", 0, "usage: VornelCheck"},
        {L"/?", 0, "usage: VornelCheck"},
        {L"--version", 0, "VornelCheck 1.0.0.1"},
        {L"--timeout", 2, "--timeout takes a number of seconds"},
        {L"--timeout 0 VornelSim.dll", 2, "--timeout takes a number of seconds"},
        {L"--timeout 5s VornelSim.dll", 2, "--timeout takes a number of seconds"},
        {L"--discovery-timeout 0 VornelSim.dll", 2, "--discovery-timeout takes a number of seconds"},
        {L"--timeout 10 --discovery-timeout 6 VornelSim.dll", 2,
         "--discovery-timeout may be at most half of --timeout (5 s)"},
        {L"--frobnicate VornelSim.dll", 2, "unknown option --frobnicate"},
        {L"", 2, "which backend?"},
        {L"NoSuchBackend.dll", 2, "no such file: "},
        {L"VornelCheck.exe", 2, "VornelCheck.exe is not a DLL but a program"},
        {L"\"" + other + L"\"", 2, "VornelCheck: run bin\\"},
        {L"\"" + third + L"\"", 2,
         "is a backend for the " + thirdEdition + " edition; this is the " + ownEdition +
             " VornelCheck: run bin\\" + thirdEdition + "\\VornelCheck.exe"},
    };
    for (const auto& row : rows) {
        // Rows naming a path of an edition that is not built are skipped; all others run.
        if ((row.arguments.find(other) != std::wstring::npos && !Exists(other)) ||
            (row.arguments.find(third) != std::wstring::npos && !Exists(third))) {
            printf("not run: the other edition is not built\n");
            continue;
        }
        // Run in the bin directory, so the bare VornelSim.dll, NoSuchBackend.dll and
        // VornelCheck.exe in the rows are looked for there.
        const ChildOutcome check = RunTool(L"\"" + Bin() + L"\\VornelCheck.exe\" " + row.arguments, Bin(), 60000,
                                           true);
        EXPECT_EQ(check.exitCode, row.exitCode) << Utf8(row.arguments);
        EXPECT_NE(check.output.find(row.said), std::string::npos) << Utf8(row.arguments) << ":\n" << check.output;
        // No check runs for any of these command lines, so FAIL must appear nowhere in the output.
        EXPECT_EQ(check.output.find("FAIL"), std::string::npos) << Utf8(row.arguments);
    }
}

// With --json, whatever happens is one JSON document on standard output.
TEST(Check, WritesJsonWhateverHappens)
{
    const struct {
        std::wstring arguments;
        DWORD exitCode;
        std::string begins;
    } rows[] = {
        {L"--json --frobnicate VornelSim.dll", 2, "{\"error\": \"unknown option --frobnicate\", \"exitStatus\": 2, \"usage\": \"usage: VornelCheck"},
        {L"--json", 2, "{\"error\": \"which backend? name its DLL\", \"exitStatus\": 2, \"usage\": "},
        {L"--timeout 0 --json VornelSim.dll", 2, "{\"error\": \"--timeout takes a number of seconds above 0\""},
        {L"--json NoSuchBackend.dll", 2, "{\"error\": \"no such file: "},
        {L"--json --help", 0, "{\"usage\": \"usage: VornelCheck"},
        {L"--json --version", 0, "{\"version\": \"1.0.0.1\", \"edition\": \"" + ownEdition + "\"}"},
    };
    for (const auto& row : rows) {
        const ChildOutcome check = RunTool(L"\"" + Bin() + L"\\VornelCheck.exe\" " + row.arguments, Bin(), 60000, true);
        EXPECT_EQ(check.exitCode, row.exitCode) << Utf8(row.arguments);
        // rfind at 0 requires the output to begin with the expected text.
        EXPECT_EQ(check.output.rfind(row.begins, 0), 0u) << Utf8(row.arguments) << ":\n" << check.output;
        // The document must close the output with }\n; RunTool has already turned any \r\n into
        // \n.
        EXPECT_EQ(check.output.substr(check.output.size() - 2), "}\n") << Utf8(row.arguments);
        // Exactly one newline in all the output: the whole document sits on one line.
        EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'), 1) << "one line, one document";
    }
}

// A device named with --device that cannot serve the links check is named
// in its own words, not as a device that takes no PIN.
TEST(Check, SaysWhyTheDeviceGivenCannotServe)
{
    const struct {
        std::wstring options;
        std::string said;
    } rows[] = {
        {L"--pin 0000 --device 00:1A:7D:00:00:09 ",
         "the device given with --device, 00:1A:7D:00:00:09, is not among the 4 device(s) the backend lists"},
        {L"--pin 4321 --device 00:1A:7D:00:00:04 ",
         "the device given with --device, 00:1A:7D:00:00:04, offers no serial port (BT_QueryService answered "
         "BT_ERROR_NOT_FOUND (4))"},
        {L"--pin 9999 --device 00:1A:7D:00:00:01 ",
         "the device given with --device, 00:1A:7D:00:00:01, does not take the PIN given (BT_Pair answered "
         "BT_ERROR_AUTH_FAILED (10))"},
    };
    // Each row runs every check with its PIN and device; exit-ends-links, the check needing a
    // paired device, must be skipped with exactly the row's detail.
    for (const auto& row : rows) {
        std::map<std::string, std::string> details;
        DWORD exitCode = 0;
        const Verdicts verdicts = RunCheck(Bin() + L"\\VornelSim.dll", details, exitCode, row.options);
        EXPECT_EQ(verdicts.at("exit-ends-links"), "SKIP");
        EXPECT_EQ(details["exit-ends-links"], row.said);
    }
}

// A correct backend as slow as a real radio, whose discovery takes longer
// than a standard inquiry's 10.24 s, passes at the default time limits.
TEST(Check, ABackendAtRadioSpeedPassesAtTheDefaults)
{
    // No time limits given, so the backend's slow discovery must fit within the defaults.
    const std::wstring directory = LayOut(
        "check-radio-speed", {{L"VornelSim.dll", L"VornelSim.dll"}, {L"DefectiveSlowDiscovery.dll", L"DefectiveSlowDiscovery.dll"}});
    const ChildOutcome check =
        RunTool(L"\"" + Bin() + L"\\VornelCheck.exe\" \"" + directory + L"\\DefectiveSlowDiscovery.dll\"", L"", 600000);
    std::map<std::string, std::string> details;
    const Verdicts rows = Rows(check.output, details);
    // The same verdicts as VornelSim.dll's, with exit-ends-links skipped for want of a PIN.
    EXPECT_EQ(rows.size(), checkCount);
    EXPECT_EQ(rows, SimulatedBackendsVerdicts(rows)) << check.output;
    EXPECT_EQ(check.exitCode, 0u);
}

// Results by the names the header gives them, and the rows as JSON.
TEST(Check, NamesResultsAndWritesJson)
{
    const std::wstring directory =
        LayOut("check-json", {{L"VornelSim.dll", L"VornelSim.dll"}, {L"DefectiveNoFinalCall.dll", L"DefectiveNoFinalCall.dll"}});
    // Besides one object per check with its name and status, the JSON ends in a summary whose
    // exitStatus, 1 here, matches the process's.
    const ChildOutcome check = RunTool(L"\"" + Bin() + L"\\VornelCheck.exe\" --json --timeout 8 \"" + directory +
                                           L"\\DefectiveNoFinalCall.dll\"",
                                       L"", 600000);
    EXPECT_EQ(check.exitCode, 1u);
    EXPECT_NE(check.output.find("{\"name\": \"discovery-restart\", \"status\": \"FAIL\""), std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("\"pass\": "), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("\"refusedInit\": false, \"loads\": true, \"exitStatus\": 1}"), std::string::npos)
        << check.output;
    std::map<std::string, std::string> details;
    DWORD exitCode = 0;
    // A second run with a PIN the devices refuse; only its details are read, and the links check's
    // detail must then speak of the PIN.
    RunCheck(Bin() + L"\\VornelSim.dll", details, exitCode, L"--pin 9999 ");
    EXPECT_NE(details["exit-ends-links"].find("takes the PIN"), std::string::npos) << details["exit-ends-links"];
}

struct DefectCase {
    // Names the test instance and part of its directory.
    std::string name;
    // A file name in the bin directory, copied under the same name beside VornelSim.dll.
    const wchar_t* backend;
    Verdicts differences;                                // from the simulated backend's verdicts
    std::map<std::string, std::string> detailFragments;  // check -> part of its detail
};

class CheckFindsDefect : public testing::TestWithParam<DefectCase> {};

TEST_P(CheckFindsDefect, InExactlyTheChecksItBreaks)
{
    const DefectCase& c = GetParam();
    // Each defective backend gets its own directory with a copy of VornelSim.dll beside it.
    const std::wstring directory =
        LayOut("check-" + c.name, {{L"VornelSim.dll", L"VornelSim.dll"}, {c.backend, c.backend}});
    std::map<std::string, std::string> details;
    DWORD exitCode = 0;
    const Verdicts rows = RunCheck(directory + L"\\" + c.backend, details, exitCode);
    // With another count the check-by-check comparison would not line up, so the case stops.
    ASSERT_EQ(rows.size(), checkCount);
    Verdicts expected = SimulatedBackendsVerdicts(rows);
    // Starts from the simulated backend's verdicts and overwrites only the listed checks, so every
    // other check must still come out as VornelSim.dll's does.
    for (const auto& [name, status] : c.differences)
        expected[name] = status;
    EXPECT_EQ(rows, expected) << Differing(rows, expected, details);
    // details[name] inserts an empty detail for a check that printed none, so the find then fails
    // and names that check.
    for (const auto& [name, fragment] : c.detailFragments)
        EXPECT_NE(details[name].find(fragment), std::string::npos) << name << ": " << details[name];
    // 1: at least one check failed.
    EXPECT_EQ(exitCode, 1u);
}

// Each case lists only what differs from the simulated verdicts; the hang cases quote the 8 s of
// checkTimeoutSeconds, the discovery cases 4 s of the discovery limit.
INSTANTIATE_TEST_SUITE_P(
    Backends, CheckFindsDefect,
    testing::Values(
        DefectCase{"CrashesOnANullRecord", L"DefectiveCrashOnNullRadio.dll",
                   {{"null-BT_QueryRadio-radio", "FAIL"}},
                   {{"null-BT_QueryRadio-radio", "the backend crashed (C0000005) in BT_QueryRadio(radio NULL), its 1st call"}}},
        DefectCase{"HangsInAQuery", L"DefectiveHangInRadio.dll",
                   {{"radio", "FAIL"}, {"calls-after-exit", "FAIL"}, {"init-again", "FAIL"}},
                   {{"radio", "the backend did not return from BT_QueryRadio(radio a pointer), its 1st call, within 8 s "
                              "(--timeout): it hangs there, or needs a longer --timeout"}}},
        DefectCase{"NeverMakesTheFinalCall", L"DefectiveNoFinalCall.dll",
                   {{"discovery", "FAIL"}, {"discovery-cancel", "FAIL"}, {"discovery-cancel-from-callback", "FAIL"},
                    {"discovery-restart", "FAIL"}, {"exit-ends-discovery", "FAIL"}, {"exit-from-callback", "NOTE"}},
                   {{"discovery", "no final call within 4 s (--discovery-timeout)"},
                    {"discovery-cancel", "BT_CancelListDevicesAsync returned before the final call"}}},
        DefectCase{"DeadlocksInACancelFromTheCallback", L"DefectiveCancelDeadlocks.dll",
                   {{"discovery-cancel-from-callback", "FAIL"}},
                   {{"discovery-cancel-from-callback",
                     "a cancel from a device call has not returned after 4 s (--discovery-timeout)"}}},
        DefectCase{"CancelWaitsTheDiscoveryOut", L"DefectiveCancelWaits.dll",
                   {{"discovery-cancel", "FAIL"}},
                   {{"discovery-cancel", "the cancel answered BT_OK, but the final call's status is BT_OK (0)"}}},
        DefectCase{"LacksAnExport", L"DefectiveNoSendFile.dll",
                   {{"exports", "FAIL"}, {"calls-after-exit", "SKIP"}, {"null-BT_OPP_SendFile-path", "SKIP"},
                    {"null-BT_OPP_SendFile-bytesSent", "SKIP"}},
                   {{"exports", "lacks BT_OPP_SendFile"}}}),
    [](const testing::TestParamInfo<DefectCase>& info) { return info.param.name; });

// A backend that every later check would meet the same way: that check fails
// once, with the cause, and every check after it is skipped, not run.
struct BlockingCase {
    std::string name;
    const wchar_t* backend;
    std::string failing;  // the check that meets it
    std::string detail;   // that check's detail, whole
    std::string skipped;  // every later check's detail, whole
    // Marks a case that only applies where this edition is x86; elsewhere it is skipped.
    bool x86Only = false;
};

class CheckStopsAt : public testing::TestWithParam<BlockingCase> {};

TEST_P(CheckStopsAt, TheFirstFailureAndSkipsWhatDependsOnIt)
{
    const BlockingCase& c = GetParam();
    // ownEdition comes from Edition.h and is compared as text.
    if (c.x86Only && ownEdition != "x86") {
        printf("not run: this edition has one calling convention\n");
        return;
    }
    const std::wstring directory =
        LayOut("check-" + c.name, {{L"VornelSim.dll", L"VornelSim.dll"}, {c.backend, c.backend}});
    // Run directly with the same --timeout as RunCheck, so the text output stays at hand for the
    // order of its rows.
    const ChildOutcome check = RunTool(L"\"" + Bin() + L"\\VornelCheck.exe\" --timeout " +
                                           std::to_wstring(checkTimeoutSeconds) + L" \"" + directory + L"\\" +
                                           c.backend + L"\"",
                                       L"", 600000);
    std::map<std::string, std::string> details;
    const Verdicts rows = Rows(check.output, details);
    // Without all the rows the walk below would not cover every check, so the case stops.
    ASSERT_EQ(rows.size(), checkCount) << check.output;
    // The rows in the order they ran.
    std::vector<std::string> order;
    // The same row pattern without capturing the detail; sregex_iterator walks the output in
    // order, which the map from Rows loses.
    static const std::regex row(R"((PASS|FAIL|SKIP|NOTE)  (\S+)\s+.*)");
    for (std::sregex_iterator it(check.output.begin(), check.output.end(), row), end; it != end; ++it)
        order.push_back((*it)[2]);
    bool reached = false;
    for (const std::string& name : order) {
        // process-end stands outside the before-and-after rule: it must be SKIP when the blocking
        // check is exports and PASS otherwise, wherever it falls.
        if (name == "process-end") {
            // Every process that came to its end ended: none, where loading hangs.
            EXPECT_EQ(rows.at(name), c.failing == "exports" ? "SKIP" : "PASS") << details[name];
        } else if (name == c.failing) {
            reached = true;
            EXPECT_EQ(rows.at(name), "FAIL");
            EXPECT_EQ(details[name], c.detail);
        } else if (reached) {
            EXPECT_EQ(rows.at(name), "SKIP") << name;
            EXPECT_EQ(details[name], "skipped: " + c.skipped) << name;
        } else {
            // Every check before the blocking one must pass.
            EXPECT_EQ(rows.at(name), "PASS") << name << ": " << details[name];
        }
    }
    // The blocking check must be reported at all; otherwise no SKIP expectation was ever made.
    EXPECT_TRUE(reached) << check.output;
    EXPECT_EQ(check.exitCode, 1u);
}

// The hang cases quote the 8 s of checkTimeoutSeconds; StdcallExports quotes the 12 bytes
// BT_QueryDevice removed and runs only on x86.
INSTANTIATE_TEST_SUITE_P(
    Backends, CheckStopsAt,
    testing::Values(
        BlockingCase{"HangsInDllMain", L"DefectiveHangInDllMain.dll", "exports",
                     "the backend did not return from DllMain, while loading (the backend's own or that of a DLL it "
                     "needs), within 8 s (--timeout): it hangs there, or needs a longer --timeout",
                     "loading the backend hangs (see exports)"},
        BlockingCase{"HangsInInit", L"DefectiveHangInInit.dll", "init",
                     "the backend did not return from BT_Init(), its 1st call, within 8 s (--timeout): it hangs "
                     "there, or needs a longer --timeout",
                     "BT_Init hangs (see init)"},
        BlockingCase{"CrashesInInit", L"DefectiveCrashInInit.dll", "init",
                     "the backend crashed (C0000005) in BT_Init(), its 1st call", "BT_Init crashes (see init)"},
        BlockingCase{"StdcallExports", L"DefectiveStdcall.dll", "calling-convention",
                     "BT_QueryDevice removed 12 bytes of its arguments from the stack: the backend's functions are "
                     "__stdcall, where vornel.h declares them __cdecl and the caller removes the arguments. Build "
                     "against vornel.h with VORNEL_BACKEND defined, or declare each function __cdecl, and without "
                     "/Gz; checks that pass arguments are skipped",
                     "the backend's functions remove their own arguments (see calling-convention)", true}),
    [](const testing::TestParamInfo<BlockingCase>& info) { return info.param.name; });

}  // namespace
