/*
 * Renders what a version 2 trace holds beyond version 1 as text lines and JSON fragments: the
 * backends a probe tried, the stretch the ring dropped, and the calls still running when the host
 * ended. Each section has a text function and a JSON function that read the same Trace members.
 * With nothing to show, the text forms return "", GapJson returns null, and the list forms return
 * "[]". In-progress calls take their argument names from the function's schema, and pointer
 * arguments appear only as passed.
 */
#include "TraceVersion2Text.h"

#include <cstdio>

#include "JsonString.h"
#include "TraceFunctions.h"
#include "TraceSchema.h"
#include "TraceText.h"

namespace trace {

namespace {

std::string Hex8(uint32_t value)
{
    // %08X pads to eight hex digits, so 5 becomes "00000005". A 32-bit value never needs more than
    // eight digits plus the terminator.
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string OutcomeText(const ProbeAttempt& attempt)
{
    // Refused shows BT_Init's answer in decimal, and the default covers kept as well as any other
    // outcome value.
    switch (attempt.outcome) {
    case ProbeOutcome::NotLoaded: return "not loaded, error " + Hex8(attempt.loadError);
    case ProbeOutcome::Refused: return "loaded from " + CleanUtf8(attempt.path) + ", refused: BT_Init answered " +
                                       std::to_string(attempt.initResult);
    default: return "loaded from " + CleanUtf8(attempt.path) + ", kept";
    }
}

const char* OutcomeName(ProbeOutcome outcome)
{
    // Any outcome other than NotLoaded or Refused is named "kept", matching OutcomeText's default.
    return outcome == ProbeOutcome::NotLoaded ? "not loaded" : outcome == ProbeOutcome::Refused ? "refused" : "kept";
}

// An argument as the call passed it: a pointer only as given or NULL.
std::string PassedText(const Field& field, const std::string& name)
{
    // A passed pointer shows as its parameter name: "callback" and "context" bare, any other as
    // "&name" (a parameter "info" gives "&info"), and "(pointer)" when the schema names none.
    if (field.tag == Tag::Passed)
        return name.empty() ? "(pointer)" : name == "callback" || name == "context" ? name : "&" + name;
    return FieldText(field);
}

std::string PassedJson(const Field& field)
{
    // In JSON a passed pointer becomes the string "passed"; every other field goes through
    // FieldJson.
    return field.tag == Tag::Passed ? "\"passed\"" : FieldJson(field);
}

std::string Number(double value)
{
    char text[32];
    // One decimal place, so 1234.56 becomes "1234.6".
    snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

std::string ProbeAttemptsText(const Trace& trace)
{
    std::string text;
    // One line per attempt, in stored order; backend and path go through CleanUtf8 so the text
    // stays valid UTF-8.
    for (const ProbeAttempt& attempt : trace.probeAttempts)
        text += "Probe    " + CleanUtf8(attempt.backend) + ": " + OutcomeText(attempt) + " (call " +
                std::to_string(attempt.seq) + ")\n";
    return text;
}

std::string ProbeAttemptsJson(const Trace& trace)
{
    std::string json;
    for (const ProbeAttempt& attempt : trace.probeAttempts)
        json += (json.empty() ? "" : ", ") + std::string("{\"seq\": ") + std::to_string(attempt.seq) +
                ", \"backend\": " + Json(CleanUtf8(attempt.backend)) + ", \"outcome\": \"" +
                OutcomeName(attempt.outcome) + "\", \"loadError\": " +
                (attempt.outcome == ProbeOutcome::NotLoaded ? std::to_string(attempt.loadError) : "null") +
                ", \"initResult\": " +
                (attempt.outcome == ProbeOutcome::NotLoaded ? "null" : std::to_string(attempt.initResult)) +
                ", \"path\": " + Json(CleanUtf8(attempt.path)) + ", \"version\": " +
                Json(CleanUtf8(attempt.version)) + "}";
    // The brackets are added even with no attempts, giving "[]".
    return "[" + json + "]";
}

std::string GapText(const Trace& trace)
{
    // Without a gap this returns "", so DumpVersion2 can append it unconditionally.
    if (!trace.hasGap)
        return "";
    const Gap& gap = trace.gap;
    return "Dropped  " + std::to_string(gap.calls) + " calls and " + std::to_string(gap.callbacks) +
           " callbacks (" + std::to_string(gap.bytes) + " bytes, " + std::to_string(gap.segments) +
           " segments) between record " + std::to_string(gap.lastSeqBefore) + " and record " +
           std::to_string(gap.firstSeqAfter) + ": past its size cap, the trace keeps the session's start and its "
           "most recent stretch\n";
}

std::string GapJson(const Trace& trace)
{
    if (!trace.hasGap)
        return "null";
    const Gap& gap = trace.gap;
    // lastSeqBefore and firstSeqAfter appear under the names afterSeq and beforeSeq.
    return "{\"calls\": " + std::to_string(gap.calls) + ", \"callbacks\": " + std::to_string(gap.callbacks) +
           ", \"bytes\": " + std::to_string(gap.bytes) + ", \"segments\": " + std::to_string(gap.segments) +
           ", \"afterSeq\": " + std::to_string(gap.lastSeqBefore) + ", \"beforeSeq\": " +
           std::to_string(gap.firstSeqAfter) + "}";
}

std::string InProgressText(const Trace& trace)
{
    if (trace.inProgress.empty())
        return "";
    std::string text = "\nIn progress when the host ended\n";
    for (const Call& call : trace.inProgress) {
        // Fields past schema.count have no parameter name, so PassedText falls back to "(pointer)"
        // or FieldText.
        const FunctionSchema& schema = SchemaOf(call.function);
        std::string arguments;
        for (size_t i = 0; i < call.fields.size(); ++i)
            arguments += (i ? ", " : "") + PassedText(call.fields[i], i < schema.count ? schema.parameters[i].name : "");
        // The start is converted from ticks to microseconds, then divided by 1000 for milliseconds
        // shown to one decimal.
        text += "  thread " + std::to_string(call.thread) + ": call " + std::to_string(call.seq) + " " +
                functionNames[call.function] + "(" + arguments + "), started at +" +
                Number(Microseconds(trace, call.start) / 1000) + " ms, had not returned\n";
    }
    return text;
}

std::string InProgressJson(const Trace& trace)
{
    std::string json;
    for (const Call& call : trace.inProgress) {
        const FunctionSchema& schema = SchemaOf(call.function);
        std::string arguments;
        for (size_t i = 0; i < call.fields.size(); ++i)
            arguments += (i ? ", " : "") +
                         Json(i < schema.count ? schema.parameters[i].name : "?" + std::to_string(i)) + ": " +
                         PassedJson(call.fields[i]);
        // Unlike the text form, startUs stays in microseconds.
        json += (json.empty() ? "" : ", ") + std::string("{\"seq\": ") + std::to_string(call.seq) +
                ", \"thread\": " + std::to_string(call.thread) + ", \"startUs\": " +
                Number(Microseconds(trace, call.start)) + ", \"function\": \"" + functionNames[call.function] +
                "\", \"arguments\": {" + arguments + "}}";
    }
    return "[" + json + "]";
}

}  // namespace trace
