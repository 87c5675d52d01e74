/*
 * Builds the timeline page by wrapping the trace's timeline JSON, style and script in HtmlPage,
 * titled with the host's file name.
 */
#include "TimelinePage.h"

#include "HtmlPage.h"
#include "TimelineAssets.h"
#include "TimelineData.h"
#include "TraceText.h"

namespace trace {

std::string TimelinePage(const Trace& trace)
{
    const std::string host = CleanUtf8(trace.session.hostPath);
    // The title keeps only the part after the last separator, so "C:\apps\host.exe" gives
    // "host.exe"; with no separator, npos + 1 wraps to 0 and the whole path stays.
    return HtmlPage("Vornel timeline: " + host.substr(host.find_last_of("\\/") + 1), timelineStyle,
                    TimelineJson(trace), timelineScript);
}

}  // namespace trace
