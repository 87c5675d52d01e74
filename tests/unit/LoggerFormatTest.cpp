#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <regex>
#include <string>

#include "FakePlatformControl.h"
#include "LineSink.h"

namespace {

constexpr size_t timestampLength = 23;
const std::regex timestampShape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})");

std::string FormatLine(LogLevel level, const char* source, const char* message, DWORD threadId = 0)
{
    fakePlatform::Scope restore;
    fakePlatform::threadId = threadId;
    LineSink sink;
    return sink.Format(level, source, message);
}

}  // namespace

struct LineCase {
    const char* name;
    int level;
    const char* source;
    const char* message;
    DWORD threadId;
    const char* afterTimestamp;
};

class LoggerFormat : public testing::TestWithParam<LineCase> {};

TEST_P(LoggerFormat, BuildsTheLineAfterTheTimestamp)
{
    const LineCase& c = GetParam();
    const std::string line = FormatLine(static_cast<LogLevel>(c.level), c.source, c.message, c.threadId);
    ASSERT_GT(line.size(), timestampLength);
    EXPECT_TRUE(std::regex_match(line.substr(0, timestampLength), timestampShape)) << line;
    EXPECT_EQ(line.substr(timestampLength), c.afterTimestamp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerFormat,
    testing::Values(
        LineCase{"BindingSucceeded", 2, "DllThunk", "Load Dll QUENDA.DLL Succ", 412,
                 "-INFO -0412-            DllThunk-Load Dll QUENDA.DLL Succ"},
        LineCase{"NullSource", 0, nullptr, "m", 7, "-TRACE-0007-                    -m"},
        LineCase{"LongSourceWhole", 3, "abcdefghijklmnopqrstuvwxy", "m", 123456,
                 "-WARN -123456-abcdefghijklmnopqrstuvwxy-m"},
        LineCase{"NullMessage", 1, "s", nullptr, 1, "-DEBUG-0001-                   s-"},
        LineCase{"EmptyMessage", 4, "s", "", 1, "-ERROR-0001-                   s-"},
        LineCase{"Fatal", 5, "s", "m", 99, "-FATAL-0099-                   s-m"},
        LineCase{"None", 6, "s", "m", 99, "-NONE -0099-                   s-m"},
        LineCase{"LevelAboveRange", 7, "s", "m", 99, "-?\?\?\?\?-0099-                   s-m"},
        LineCase{"NegativeLevel", -1, "s", "m", 99, "-?\?\?\?\?-0099-                   s-m"}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(LoggerFormatTimestamp, IsAllZeroWhenLocalTimeFails)
{
    fakePlatform::Scope restore;
    fakePlatform::localTimeFails = true;
    LineSink sink;
    EXPECT_EQ(std::string(sink.Format(LogLevel::INFO, "s", "m")).substr(0, timestampLength + 1),
              "0000-00-00 00:00:00.000-");
}

TEST(LoggerFormatBounds, CutsALineTooLongForTheBuffer)
{
    const std::string message(Logger::lineCapacity + 100, 'm');
    const std::string line = FormatLine(LogLevel::INFO, "s", message.c_str(), 1);
    EXPECT_EQ(line.size(), size_t(Logger::lineCapacity - 1));
    EXPECT_EQ(line.substr(timestampLength, 34), "-INFO -0001-                   s-m");
    EXPECT_EQ(line.back(), 'm');
}

// ---- Byte for byte what the general formatter built ----

namespace {

constexpr uint64_t fileTimePerSecond = 10000000;
constexpr uint64_t secondsFrom1601To1970 = 11644473600;

// The timestamp as GetLocalTime would read at that moment, printed by the
// general formatter, for a moment of the system clock (FILETIME's units).
std::string ReferenceTimestamp(uint64_t fileTime, bool localTimeFails)
{
    const FILETIME utc = {DWORD(fileTime), DWORD(fileTime >> 32)};
    FILETIME localTicks;
    SYSTEMTIME local;
    const bool converted =
        !localTimeFails && FileTimeToLocalFileTime(&utc, &localTicks) && FileTimeToSystemTime(&localTicks, &local);
    char timestamp[Logger::timestampSize];
    const char* format = "%04u-%02u-%02u %02u:%02u:%02u.%03u";
    if (converted)
        snprintf(timestamp, sizeof timestamp, format, unsigned(local.wYear), unsigned(local.wMonth),
                 unsigned(local.wDay), unsigned(local.wHour), unsigned(local.wMinute), unsigned(local.wSecond),
                 unsigned(local.wMilliseconds));
    else
        snprintf(timestamp, sizeof timestamp, format, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
    return timestamp;
}

// The whole line as one call of the general formatter builds it, at the fake
// platform's moment: the reference the sink must match byte for byte.
std::string ReferenceLine(int level, const char* source, const char* message, DWORD threadId)
{
    const std::string timestamp = ReferenceTimestamp(fakePlatform::fileTime, fakePlatform::localTimeFails);
    const char* levelName = level >= 0 && level < levelCount ? levelNames[level] : "?????";
    static char line[Logger::lineCapacity];
    snprintf(line, sizeof line, "%s-%5s-%04i-%20s-%s", timestamp.c_str(), levelName, int(threadId),
             source ? source : "", message ? message : "");
    return line;
}

// A text of `length` characters that lives as long as the test program.
const char* Text(size_t length, char first = 'a')
{
    static std::deque<std::string> texts;
    std::string& text = texts.emplace_back(length, ' ');
    for (size_t i = 0; i < length; ++i)
        text[i] = char(first + i % 26);
    return text.c_str();
}

struct ReferenceCase {
    const char* name;
    int level;
    const char* source;
    const char* message;
    DWORD threadId;
};

// 2026-12-11 08:30:15 UTC.
constexpr uint64_t aMoment = (1796977815ull + secondsFrom1601To1970) * fileTimePerSecond;

}  // namespace

class LoggerFormatReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(LoggerFormatReference, BuildsTheSameBytesAsTheGeneralFormatter)
{
    const ReferenceCase& c = GetParam();
    fakePlatform::Scope restore;
    fakePlatform::clockSet = true;
    fakePlatform::fileTime = aMoment + 4567890;
    fakePlatform::threadId = c.threadId;
    LineSink sink;
    const std::string line = sink.Format(static_cast<LogLevel>(c.level), c.source, c.message);
    const std::string expected = ReferenceLine(c.level, c.source, c.message, c.threadId);
    ASSERT_EQ(line.size(), expected.size());
    EXPECT_TRUE(line == expected) << "first difference at "
                                  << std::mismatch(line.begin(), line.end(), expected.begin()).first - line.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerFormatReference,
    testing::Values(ReferenceCase{"Trace", 0, "DllThunk", "m", 412}, ReferenceCase{"Debug", 1, "DllThunk", "m", 412},
                    ReferenceCase{"Info", 2, "DllThunk", "m", 412}, ReferenceCase{"Warn", 3, "DllThunk", "m", 412},
                    ReferenceCase{"Error", 4, "DllThunk", "m", 412}, ReferenceCase{"Fatal", 5, "DllThunk", "m", 412},
                    ReferenceCase{"None", 6, "DllThunk", "m", 412},
                    ReferenceCase{"LevelAboveRange", 7, "DllThunk", "m", 412},
                    ReferenceCase{"NegativeLevel", -1, "DllThunk", "m", 412},
                    ReferenceCase{"NullSource", 2, nullptr, "m", 412},
                    ReferenceCase{"EmptySource", 2, "", "m", 412},
                    ReferenceCase{"Source19", 2, Text(19), "m", 412},
                    ReferenceCase{"Source20", 2, Text(20), "m", 412},
                    ReferenceCase{"Source21", 2, Text(21), "m", 412},
                    ReferenceCase{"Source25", 2, Text(25), "m", 412},
                    ReferenceCase{"Thread7", 2, "s", "m", 7},
                    ReferenceCase{"Thread123456", 2, "s", "m", 123456},
                    ReferenceCase{"ThreadNegative", 2, "s", "m", DWORD(-42)},
                    ReferenceCase{"ThreadMostNegative", 2, "s", "m", 0x80000000u},
                    ReferenceCase{"ThreadMostPositive", 2, "s", "m", 0x7FFFFFFFu},
                    ReferenceCase{"NullMessage", 2, "s", nullptr, 412},
                    ReferenceCase{"EmptyMessage", 2, "s", "", 412},
                    ReferenceCase{"Message16384", 2, "DllThunk", Text(16384), 412},
                    ReferenceCase{"Message16387", 2, "DllThunk", Text(16387), 412},
                    ReferenceCase{"MessageOverTheLine", 2, "DllThunk", Text(40000), 412},
                    ReferenceCase{"MessageFillingTheLineExactly", 2, "DllThunk",
                                  Text(Logger::lineCapacity - 1 - 56), 412},
                    ReferenceCase{"SourceOverTheLine", 2, Text(40000, 'A'), "m", 412},
                    ReferenceCase{"CutWithinTheSource", 2, Text(32760, 'A'), Text(100), 123456}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

// The milliseconds come from the very reading that gives the second: they
// restart with it and never run backwards while the clock runs forwards.
TEST(LoggerFormatClock, TakesMillisecondsFromTheClockReadingOfTheSecond)
{
    fakePlatform::Scope restore;
    fakePlatform::clockSet = true;
    fakePlatform::threadId = 99;
    const uint64_t second = fileTimePerSecond;
    const uint64_t millisecond = fileTimePerSecond / 1000;
    const struct {
        uint64_t fileTime;
        const char* milliseconds;  // the digits after the seconds' "."
        bool localTimeFails;       // for the whole second, as a time out of range is
    } moments[] = {
        {aMoment, "000", false},                               // a second's first instant
        {aMoment + millisecond - 1, "000", false},             // not yet a whole millisecond
        {aMoment + 456 * millisecond + 7890, "456", false},
        {aMoment + second - millisecond, "999", false},        // the second's last millisecond
        {aMoment + second - 1, "999", false},                  // its last instant
        {aMoment + second, "000", false},                      // the rollover, with the next second
        {aMoment + second + second / 2, "500", false},
        {aMoment + 3 * second + 1 * millisecond, "001", false},  // a second skipped
        {aMoment - 3600 * second + 250 * millisecond, "250", false},  // the clock set back an hour
        {aMoment + 5 * second + 999 * millisecond, "000", true},  // a second local time cannot convert
        {aMoment + 6 * second + 42 * millisecond, "042", false},  // and the next one, which it can
        {0, "000", false},                                     // 1601, the system clock's first moment
    };
    LineSink sink;
    for (const auto& moment : moments) {
        fakePlatform::fileTime = moment.fileTime;
        fakePlatform::localTimeFails = moment.localTimeFails;
        const std::string line = sink.Format(LogLevel::INFO, "DllThunk", "m");
        EXPECT_EQ(line, ReferenceLine(2, "DllThunk", "m", 99)) << "at " << moment.fileTime;
        EXPECT_EQ(line.substr(20, 3), moment.milliseconds) << "at " << moment.fileTime;
        if (moment.localTimeFails)
            EXPECT_EQ(line.substr(0, timestampLength), "0000-00-00 00:00:00.000");
    }
}

// The stamp a sink gives a line now, against GetLocalTime's reading of the
// same moment.
void ExpectTheSystemsLocalTime()
{
    LineSink sink;
    for (int attempt = 0; attempt < 10; ++attempt) {
        FILETIME before, after;
        GetSystemTimeAsFileTime(&before);
        const std::string line = sink.Format(LogLevel::INFO, "s", "m");
        GetSystemTimeAsFileTime(&after);
        const auto ticks = [](const FILETIME& time) {
            return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
        };
        if (ticks(before) / 10000 != ticks(after) / 10000)
            continue;  // the clock moved on meanwhile: the moment is not one
        EXPECT_EQ(line.substr(0, timestampLength), ReferenceTimestamp(ticks(before), false));
        return;
    }
    FAIL() << "the clock moved during every attempt";
}

TEST(LoggerFormatClock, TakesTheDateAndTimeOfTheSystemsClockAndZone)
{
    ExpectTheSystemsLocalTime();
}

// A TZ that the C runtime takes, 05:45 east of UTC, as shells of MSYS2,
// Cygwin or CI set their own: the stamp keeps to the system's zone.
TEST(LoggerFormatClock, KeepsToTheSystemsZoneWhateverTZSays)
{
    _putenv("TZ=NPT-05:45");
    _tzset();
    ExpectTheSystemsLocalTime();
    _putenv("TZ=");
    _tzset();
}
