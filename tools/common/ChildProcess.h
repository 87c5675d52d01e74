#pragma once
// Runs a program to its end, or to a time limit, and keeps what it printed
// and what it reported. The program and every process it starts run as one
// job: the run ends when the program ends or at a limit, whatever else
// still holds its pipes, and whatever it left running ends with it.
#include <windows.h>

#include <string>

struct ChildLimits {
    // Without a report channel, the whole run. With one, each stretch
    // without a report: a busy machine slows each step a little, which over
    // a whole run adds up to a limit a correct backend could cross; a step
    // that crosses it is one where the backend hangs. The child's own start,
    // before its first report, gets at least a minute.
    DWORD stepMs = 0;
    // The whole run, however often it reports; 0 for no limit beyond stepMs.
    DWORD overallMs = 0;
    // How long the child may take to end after its last report (ReportLast);
    // INFINITE leaves that to the other limits.
    DWORD endGraceMs = INFINITE;
    // Of its output, the first and the last this many bytes are kept, with
    // a line saying how many were left out between them; 0 keeps it all.
    size_t keptBytes = 0;
};

struct ChildOutcome {
    bool started = false;
    DWORD startError = 0;     // why it could not start
    bool timedOut = false;    // ended by force at a limit, before its last report
    bool overran = false;     // that limit was the overall one
    bool reportedLast = false;  // its last report came
    bool hungAtEnd = false;   // and it had not ended within the grace after it
    DWORD exitCode = 0;       // an exception code when it crashed
    std::string output;       // its standard output (and error, where asked)
    unsigned long long outputLeftOut = 0;  // bytes of it not kept
    std::string report;       // what it wrote to its report channel
    std::string leftRunning;  // the processes it started that outlived it, by name: "cmd.exe, PING.EXE"
};

// `commandLine` as CreateProcessW takes it; run in `directory` ("" for this
// one's). Its standard input reads nothing; its standard error goes
// nowhere, a crash's report not being its output, unless `withErrors` joins
// it to the output. With `reportChannel` the child also gets a pipe of its
// own, apart from anything its standard handles reach: the handle's value
// is appended to the command line, for OpenReportChannel below. It inherits
// those handles and no other. What a DLL loaded in the child prints cannot
// reach the channel.
ChildOutcome RunChild(const std::wstring& commandLine, const std::wstring& directory, const ChildLimits& limits,
                      bool withErrors = false, bool reportChannel = false);

// The same, with `timeoutMs` as its only limit, and all its output kept.
ChildOutcome RunChild(const std::wstring& commandLine, const std::wstring& directory, DWORD timeoutMs,
                      bool withErrors = false, bool reportChannel = false);

// In the child: the channel whose handle value is `handleText`, as RunChild
// passed it. Each line goes whole, from any thread.
void OpenReportChannel(const wchar_t* handleText);
void Report(const std::string& line);

// In the child: its last report, after which only its end is to come.
void ReportLast();
