#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "FakePlatformControl.h"
#include "FileLogger.h"
#include "LogMgr.h"
#include "TestFiles.h"

namespace {

const std::regex lineShape(
    R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}-INFO -\d{4,}-              source-(.*))");

// A manager of its own with one file sink, as the library sets it up.
struct FileLog {
    explicit FileLog(const std::string& path) { mgr.AddLogger(new FileLogger(path.c_str())); }
    void Line(const std::string& message) { mgr.Log(LogLevel::INFO, "source", message.c_str()); }
    LogMgr mgr;
};

// The messages of a file of whole lines.
std::vector<std::string> Messages(const std::string& content)
{
    std::vector<std::string> messages;
    for (const std::string& line : SplitLines(content)) {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, lineShape)) << line;
        messages.push_back(match[1]);
    }
    return messages;
}

class FileLoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        FileLogger::linesWritten = 0;
        dir = FreshDirectory(testing::UnitTest::GetInstance()->current_test_info()->name());
        path = dir + "\\host.exe-Vornel.log";
    }
    std::string dir;
    std::string path;
};

using Lines = std::vector<std::string>;

// Lines too long to print whole in a failure: each one's length and start.
std::string Summary(const Lines& lines)
{
    std::string summary;
    for (const std::string& line : lines)
        summary += "\n  " + std::to_string(line.size()) + ": " + line.substr(0, 72);
    return summary;
}

}  // namespace

TEST_F(FileLoggerTest, OpensNothingUntilTheFirstLine)
{
    FileLog log(path);
    log.mgr.Log(LogLevel::DEBUG, "source", "below the sink's level");
    EXPECT_FALSE(Exists(path));
    log.Line("first");
    EXPECT_EQ(Messages(ReadWhole(path)), Lines{"first"});
}

TEST_F(FileLoggerTest, AllocatesNothingPerLineOrMessage)
{
    FileLog log(path);
    log.Line("the first line opens the file");
    const std::string longMessage(LogMgr::messageLimit + 10, 'm');
    const long before = allocationCount::Made();
    for (int i = 0; i < 100; ++i) {
        log.Line("a line");
        log.mgr.LogFormatted(LogLevel::INFO, "source", "%s %d", longMessage.c_str(), i);
        log.mgr.LogFormatted(LogLevel::TRACE, "source", "skipped by the sink %d", i);
    }
    EXPECT_EQ(allocationCount::Made(), before);
    EXPECT_EQ(FileLogger::linesWritten, 201u);
}

TEST_F(FileLoggerTest, AppendsToWhatEarlierRunsWrote)
{
    const std::string earlier = "earlier run\r\n";
    WriteWhole(path, earlier);
    {
        FileLog log(path);
        log.Line("one");
        log.Line("two");
    }
    const std::string content = ReadWhole(path);
    ASSERT_EQ(content.compare(0, earlier.size(), earlier), 0);
    EXPECT_EQ(Messages(content.substr(earlier.size())), (Lines{"one", "two"}));
}

TEST_F(FileLoggerTest, EachLineReachesTheFileAsItIsLogged)
{
    FileLog log(path);
    log.Line("one");
    EXPECT_EQ(Messages(ReadWhole(path)), Lines{"one"});
    log.Line("two");
    EXPECT_EQ(Messages(ReadWhole(path)), (Lines{"one", "two"}));
}

TEST_F(FileLoggerTest, RestartsTheFileWhenTheCountPassesTheLimit)
{
    constexpr uint32_t limit = 0x100000;
    FileLog log(path);
    log.Line("kept");
    FileLogger::linesWritten = limit - 1;
    log.Line("last of the first file");
    EXPECT_EQ(FileLogger::linesWritten, limit);
    log.Line("first of the restarted file");
    EXPECT_EQ(FileLogger::linesWritten, 0u);
    log.Line("second");
    EXPECT_EQ(Messages(ReadWhole(path)), (Lines{"first of the restarted file", "second"}));

    // A restarted file takes the limit's lines after its first one.
    FileLogger::linesWritten = limit - 1;
    log.Line("still kept");
    log.Line("restart again");
    EXPECT_EQ(Messages(ReadWhole(path)), Lines{"restart again"});
}

TEST_F(FileLoggerTest, SinksShareOneCountAndEachRestartsItsOwnFile)
{
    const std::string otherPath = dir + "\\other.log";
    const std::string earlier = "earlier run\r\n";
    WriteWhole(path, earlier);
    WriteWhole(otherPath, earlier);
    LogMgr mgr;
    mgr.AddLogger(new FileLogger(path.c_str()));
    mgr.AddLogger(new FileLogger(otherPath.c_str()));
    FileLogger::linesWritten = 0x100000 - 1;
    // Newest sink first: other.log brings the count to the limit, the host
    // log passes it and restarts, for both.
    mgr.Log(LogLevel::INFO, "source", "a");
    EXPECT_EQ(FileLogger::linesWritten, 0u);
    EXPECT_EQ(Messages(ReadWhole(path)), Lines{"a"});
    EXPECT_EQ(Messages(ReadWhole(otherPath).substr(earlier.size())), Lines{"a"});
    mgr.Log(LogLevel::INFO, "source", "b");
    EXPECT_EQ(FileLogger::linesWritten, 2u);
}

TEST_F(FileLoggerTest, StaysFailedAfterTheFileBecomesWritable)
{
    const std::string missingDir = dir + "\\later";
    const std::string laterPath = missingDir + "\\host.log";
    FileLog log(laterPath);
    log.Line("dropped");
    CreateDirectoryA(missingDir.c_str(), nullptr);
    log.Line("dropped too");
    EXPECT_FALSE(Exists(laterPath));
    EXPECT_EQ(FileLogger::linesWritten, 0u);
}

TEST_F(FileLoggerTest, DropsLinesForAPathThatIsADirectory)
{
    FileLog log(dir);
    log.Line("dropped");
    EXPECT_EQ(FileLogger::linesWritten, 0u);
}

TEST_F(FileLoggerTest, RefusesAPathThatDoesNotFitInsteadOfCuttingIt)
{
    const std::string tooLong = dir + "\\" + std::string(FileLogger::pathCapacity, 'x') + ".log";
    const std::string cut = tooLong.substr(0, FileLogger::pathCapacity - 1);
    for (const char* refused : {tooLong.c_str(), static_cast<const char*>(nullptr)}) {
        LogMgr mgr;
        mgr.AddLogger(new FileLogger(refused));
        mgr.Log(LogLevel::INFO, "source", "dropped");
    }
    EXPECT_FALSE(Exists(cut));
    EXPECT_EQ(FileLogger::linesWritten, 0u);
}

TEST_F(FileLoggerTest, KeepsWritingWhenTheDiskIsFull)
{
    FileLog log("Z:\\dev\\full");
    for (int i = 0; i < 3; ++i)
        log.Line("lost");
    // Still open: the lines were counted, not dropped as by a failed sink.
    EXPECT_EQ(FileLogger::linesWritten, 3u);
}

// Lines as the sink formats them at a fixed moment, on a thread with a
// four-digit id, where a line's fixed part is 56 characters.
struct FixedLines {
    FixedLines()
    {
        fakePlatform::clockSet = true;
        fakePlatform::fileTime = 133000000000000000ull;
        fakePlatform::threadId = 7;
    }
    std::string Line(const std::string& message) { return formatter.Format(LogLevel::INFO, "source", message.c_str()); }

    fakePlatform::Scope restore;
    FileLogger formatter{nullptr};
};

constexpr size_t longestMessage = Logger::lineCapacity - 1 - 56;

// The longest line the sink builds fills its buffer to the last byte, and
// leaves no room there for its CR LF; it still goes in whole, once.
TEST_F(FileLoggerTest, WritesTheLongestLineWhole)
{
    FixedLines fixed;
    const std::string longest(longestMessage, 'm');
    {
        FileLog log(path);
        log.Line(longest);
        log.Line("after");
    }
    const Lines expected = {fixed.Line(longest), fixed.Line("after")};
    const Lines lines = SplitLines(ReadWhole(path));
    EXPECT_TRUE(lines == expected) << Summary(lines) << "\nexpected:" << Summary(expected);
}

// Emptied by another writer right after a restart: the sink goes on at the
// file's new end, with nothing in front of its lines.
TEST_F(FileLoggerTest, AppendsAtTheEndAfterARestartWhenOthersEmptyTheFile)
{
    FileLog log(path);
    FileLogger::linesWritten = 0x100000;
    log.Line("restarted");
    log.Line("emptied by another writer");
    HANDLE other = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               TRUNCATE_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
    log.Line("after");
    EXPECT_EQ(Messages(ReadWhole(path)), Lines{"after"});
}

// A disk that fills in the middle of a line, then has room again: what
// reached the file of the cut line stands on a line of its own, lines are
// dropped rather than glued to it while the disk stays full, and the next
// line starts clean.
struct CutWrite {
    const char* name;
    size_t messageLength;
    size_t room;  // bytes of the cut line's append that reach the file
};

class FileLoggerCutWrite : public FileLoggerTest, public testing::WithParamInterface<CutWrite> {};

TEST_P(FileLoggerCutWrite, NextLineStartsOnALineOfItsOwn)
{
    const CutWrite& cut = GetParam();
    FixedLines fixed;
    const std::string message(cut.messageLength, 'c');
    {
        FileLog log(path);
        log.Line("before");
        fakePlatform::writeRoom = cut.room;
        log.Line(message);
        log.Line("while the disk is full");
        fakePlatform::writeRoom = -1;
        log.Line("after");
    }
    Lines expected = {fixed.Line("before")};
    if (cut.room > 0)
        expected.push_back(fixed.Line(message).substr(0, cut.room));
    expected.push_back(fixed.Line("after"));
    const Lines lines = SplitLines(ReadWhole(path));
    EXPECT_TRUE(lines == expected) << Summary(lines) << "\nexpected:" << Summary(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FileLoggerCutWrite,
    testing::Values(CutWrite{"NothingWritten", 20, 0}, CutWrite{"InTheTimestamp", 20, 10},
                    CutWrite{"BeforeTheLineEnd", 20, 76}, CutWrite{"InTheLineEnd", 20, 77},
                    CutWrite{"LongestLineInItsMessage", longestMessage, 30000},
                    CutWrite{"LongestLineBeforeItsLineEnd", longestMessage, longestMessage + 56}),
    [](const testing::TestParamInfo<CutWrite>& info) { return info.param.name; });

TEST_F(FileLoggerTest, HoldsTheFileSharedForOthersAndClosesItWhenDeleted)
{
    {
        FileLog log(path);
        log.Line("one");
        EXPECT_EQ(Messages(ReadWhole(path)), Lines{"one"});
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_TRUE(HeldOpen(path));
    }
    EXPECT_FALSE(HeldOpen(path));
}

namespace {

// One of the threads that log at once, with its log and number.
struct LineWorker {
    FileLog* log;
    int id;
    static constexpr int lines = 500;
};

DWORD WINAPI WriteLines(void* context)
{
    const LineWorker& worker = *static_cast<LineWorker*>(context);
    for (int i = 0; i < LineWorker::lines; ++i)
        worker.log->Line("t" + std::to_string(worker.id) + "-" + std::to_string(i));
    return 0;
}

}  // namespace

TEST_F(FileLoggerTest, KeepsLinesWholeAcrossThreads)
{
    SKIP_IF_THREADS_UNRELIABLE();
    constexpr int threads = 4;
    {
        FileLog log(path);
        LineWorker workers[threads];
        HANDLE handles[threads];
        for (int t = 0; t < threads; ++t) {
            workers[t] = {&log, t};
            handles[t] = CreateThread(nullptr, 0, WriteLines, &workers[t], 0, nullptr);
        }
        WaitForMultipleObjects(threads, handles, TRUE, INFINITE);
        for (HANDLE handle : handles)
            CloseHandle(handle);
    }
    const Lines messages = Messages(ReadWhole(path));
    EXPECT_EQ(messages.size(), size_t(threads * LineWorker::lines));
    EXPECT_EQ(std::set<std::string>(messages.begin(), messages.end()).size(), messages.size());
}

namespace {

// A lock refused for a reason that passes is asked for again, and the line
// waits for it; only a file system without locks appends without one, and
// the log says so once.
TEST_F(FileLoggerTest, TakesTheLockAgainUnlessTheFileSystemHasNone)
{
    const struct {
        const char* why;
        DWORD error;
        int failures;
        bool withoutLock;  // the lines go in unlocked, told by one WARN line
    } rows[] = {
        {"a lock held elsewhere", ERROR_LOCK_VIOLATION, 3, false},
        {"a busy server", ERROR_NO_SYSTEM_RESOURCES, 2, false},
        {"an interrupted wait", ERROR_OPERATION_ABORTED, 1, false},
        {"a refusal of no known kind", ERROR_GEN_FAILURE, 5, false},
        {"no locks on this file system", ERROR_NOT_SUPPORTED, 1000, true},
        {"no locks on this device", ERROR_INVALID_FUNCTION, 1000, true},
    };
    for (const auto& row : rows) {
        const fakePlatform::Scope scope;
        const std::string file = dir + "\\" + std::to_string(row.error) + "-Vornel.log";
        fakePlatform::lockError = row.error;
        fakePlatform::lockFailures = row.failures;
        {
            FileLog log(file);
            log.Line("first");
            log.Line("second");
        }
        const Lines lines = SplitLines(ReadWhole(file));
        if (row.withoutLock) {
            ASSERT_EQ(lines.size(), 3u) << row.why << Summary(lines);
            EXPECT_NE(lines[1].find("-WARN -"), std::string::npos) << row.why << ": " << lines[1];
            EXPECT_NE(lines[1].find("the log's file system takes no locks"), std::string::npos) << lines[1];
            EXPECT_NE(lines[2].find("source-second"), std::string::npos) << lines[2];
            EXPECT_GT(fakePlatform::unlockedWrites, 0) << row.why;
        } else {
            EXPECT_EQ(Messages(ReadWhole(file)), (Lines{"first", "second"})) << row.why;
            EXPECT_EQ(fakePlatform::unlockedWrites, 0) << row.why << ": a line went in without the lock";
            EXPECT_EQ(fakePlatform::lockRequests, row.failures + 2) << row.why;
        }
    }
}

}  // namespace
