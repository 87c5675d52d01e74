#pragma once
// A trace's records as text and as JSON, for every verb of VornelTrace.
// Portable, like the reader: the fuzzer drives both.
#include <string>
#include <vector>

#include "AddressText.h"
#include "Trace.h"

namespace trace {

std::string EditionName(Edition edition);
std::string ResultText(int32_t result);  // "8 BT_ERROR_MORE_DATA"
// A call's answer as it means it: BT_Exit's count of users left ("1 user
// left") where it is not the last, every other as ResultText.
std::string AnswerText(uint16_t function, int32_t result);
inline std::string AnswerText(const Call& call)
{
    return AnswerText(call.function, call.result);
}
double Microseconds(const Trace& trace, uint64_t ticks);
// `text` with every byte that is not part of valid UTF-8 as '?', for
// output that stays valid whatever a file holds.
std::string CleanUtf8(const std::string& text);

std::string FieldText(const Field& field);   // one argument, as a call's line shows it
std::string FieldJson(const Field& field);
std::string EntryText(const Entry& entry, Tag tag);
std::string EntryJson(const Entry& entry, Tag tag);

// A call's line, like the demo's: "  12  BT_Pair(00:1A:7D:00:00:01, pin: 4 characters) = 10 BT_ERROR_AUTH_FAILED",
// then an indented line per record it filled.
std::string CallText(const Trace& trace, const Call& call);
std::string CallJson(const Trace& trace, const Call& call);
std::string CallbackText(const Trace& trace, const Callback& callback);
std::string CallbackJson(const Trace& trace, const Callback& callback);
// A FILETIME as UTC: "2026-12-14 02:37:09.649 UTC", or with `iso`
// "2026-12-14T02:37:09.649Z".
std::string StartedUtc(uint64_t fileTime, bool iso);
std::string SessionText(const Trace& trace);
std::string SessionJson(const Trace& trace);  // the members, without braces

// Where the file stops making sense, or "".
std::string ProblemText(const Trace& trace);
// The same as a JSON value: null where the file makes sense to its end.
std::string ProblemJson(const Trace& trace);

}  // namespace trace
