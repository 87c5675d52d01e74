#pragma once
// Runs a program to its end, or to a time limit, and keeps what it printed
// and what it reported.
#include <windows.h>

#include <string>

struct ChildOutcome {
    bool started = false;
    DWORD startError = 0;   // why it could not start
    bool timedOut = false;  // then it was ended by force
    DWORD exitCode = 0;     // an exception code when it crashed
    std::string output;     // its standard output (and error, where asked)
    std::string report;     // what it wrote to its report channel
};

// `commandLine` as CreateProcessW takes it; run in `directory` ("" for this
// one's). Its standard error goes nowhere, a crash's report not being its
// output, unless `withErrors` joins it to the output. With `reportChannel`
// the child also gets a pipe of its own, apart from anything its standard
// handles reach: the handle's value is appended to the command line, for
// ReportChannel below. What a DLL loaded in the child prints cannot reach it.
// `timeoutMs` limits the whole run; with a report channel, it limits each
// stretch without a report instead, and the child's own start, before its
// first report, gets at least a minute. A busy machine slows each step a
// little, which over a whole run added up to a limit a correct backend
// could cross; a step that crosses it is one where the backend hangs.
ChildOutcome RunChild(const std::wstring& commandLine, const std::wstring& directory, DWORD timeoutMs,
                      bool withErrors = false, bool reportChannel = false);

// In the child: the channel whose handle value is `handleText`, as RunChild
// passed it. Each line goes whole, from any thread.
void OpenReportChannel(const wchar_t* handleText);
void Report(const std::string& line);
