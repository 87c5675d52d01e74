/*
 * Turns each misuse the checked build sees into a warning that goes both to the host's log and to
 * an attached debugger. Report counts every firing of a rule in fired, but writes text only the
 * first time a (rule, where) pair fires, and ReportCounts later sums the counters into one line.
 * Both arrays change only through interlocked operations, so reports may come from any thread.
 */
#include "Report.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "LogMgr.h"

namespace {

const char* const source = "Checked";
constexpr int reportSize = 1024;

const char* const ruleNames[ruleCount] = {
#define RULE(id, name) name,
    CHECKED_RULES(RULE)
#undef RULE
};

static_assert(atUnload < 32, "one bit per function and one for the unload");
volatile LONG reportedWhere[ruleCount];  // a bit per place already reported
volatile LONG fired[ruleCount];

const char* WhereName(int where)
{
    return where == atUnload ? "unload" : slotNames[where];
}

void Emit(const char* text)
{
    theLogMgr.Log(LogLevel::WARN, source, text);
    char line[reportSize + 1];
    snprintf(line, sizeof line, "%s\n", text);
    OutputDebugStringA(line);
}

}  // namespace

void Report(Rule rule, int where, const char* format, ...)
{
    const int index = static_cast<int>(rule);
    InterlockedIncrement(&fired[index]);
    // where runs from 0 to atUnload, which the static_assert keeps under 32, so the shift stays
    // inside a LONG.
    const LONG bit = LONG(1) << where;
    // InterlockedOr returns the mask as it was before; a bit already set there means this pair has
    // been reported.
    if (InterlockedOr(&reportedWhere[index], bit) & bit)
        return;

    char text[reportSize];
    int length = snprintf(text, sizeof text, "%s in %s on thread %lu: ", ruleNames[index], WhereName(where),
                          GetCurrentThreadId());
    va_list args;
    va_start(args, format);
    vsnprintf(text + length, sizeof text - length, format, args);
    va_end(args);
    Emit(text);
}

void ReportCounts()
{
    char text[reportSize];
    int length = snprintf(text, sizeof text, "misuse seen:");
    bool any = false;
    for (int index = 0; index < ruleCount; ++index) {
        if (!fired[index])
            continue;
        length += snprintf(text + length, sizeof text - length, "%s %s %ld", any ? "," : "", ruleNames[index],
                           fired[index]);
        any = true;
    }
    if (any)
        Emit(text);
}
