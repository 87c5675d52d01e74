#pragma once
// A child process that loads or calls a backend, watched: it tells its
// runner over a channel of its own which call it is in, so that a crash, a
// hang or an end of the process is named by that call, and what the
// backend prints is shown as the backend's output, never taken for the
// child's report.
#include <string>
#include <vector>

#include "ChildProcess.h"

// ---- In the child ----

// Takes the channel whose handle value `handleText` is, and makes a crash
// end this process at once with its exception's code, told to the runner
// first: no debugger, no error-report dialog, no detach code of a backend
// in an unknown state.
void WatchThisProcess(const wchar_t* handleText);

// Tells the runner that `call` starts, and returns its number; Left tells it
// that call returned.
unsigned Entered(const std::string& call);
void Left(unsigned call);

// ---- In the runner ----

struct WatchedRun {
    ChildOutcome child;
    std::vector<std::string> messages;  // the child's own report lines, in order
    std::string openCall;  // the latest call it had entered and not left when it ended, or ""
    std::string lastCall;  // the latest call it entered
    std::string crash;     // the exception code of a crash it told, as "C0000005", or ""
};

// Runs `commandLine`, which ends with the handle value of its channel, under
// `limits`.
WatchedRun RunWatched(const std::wstring& commandLine, const ChildLimits& limits);

// The limits of a watched child whose steps each take up to `stepMs`: the
// whole run four times that, and a minute more for its start, however
// often it reports; `endGraceMs` to end after its last report; 64 KiB of
// the beginning and of the end of its output.
ChildLimits WatchedLimits(unsigned long stepMs, unsigned long endGraceMs);

// How long a child may take to end after its last report before that is
// taken for a hang at its end.
inline constexpr unsigned long endGraceMs = 10000;

// A process that did not end after its last report: in Windows' process
// end every DLL's DllMain runs under the loader lock, after the other
// threads were ended, so a thread that held that lock or a DllMain that
// waits for something hangs every host at its exit.
inline constexpr const char* hangAtEnd =
    "the process did not end: a thread of the backend holds the loader lock, or a DllMain blocks at process end";

// How a child that told no result of its own ended, in words: "crashed
// (C0000005) in BT_Init", "ended the process with exit code 0 in BT_Init",
// "did not return from BT_Init within 8 s (--timeout)", `limit` being that
// time limit's words, `overall` those of the limit of the whole run.
std::string Unfinished(const WatchedRun& run, const std::string& limit, const std::string& overall);

// What the child left running when it ended, as a clause of a verdict:
// "; the backend left cmd.exe running, ended with it", or "".
std::string LeftRunning(const WatchedRun& run);

// Whether it ended by a crash, rather than by ending its process itself.
bool Crashed(const WatchedRun& run);
