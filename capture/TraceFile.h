#pragma once
// The process's trace, beside the host: `<host path>-Vornel-<pid>.vtrace`
// (TracePath.h has the other names it may take). Each block is copied into
// a mapped window of the file before the call that made it returns to the
// host, so a host killed at any point loses only the records of calls and
// callbacks that had not returned yet; the calls those were, the in-flight
// slots show.
#include <cstddef>
#include <cstdint>

// Creates the trace and writes its session block, at attach; where no name
// fits or the file cannot be created, says so in the log, and there is no
// trace: the library works the same.
void OpenTrace();
// Writes the end block and cuts the file to its content, at detach. At
// process end (`processEnding`) without taking the lock, which a thread
// ended in the middle of a call may hold: every other thread is gone then.
void CloseTrace(bool processEnding);
bool Tracing();

// The next sequence number: the order in which calls and callbacks began.
uint64_t NextSeq();
// Clock ticks since the trace began.
uint64_t TraceClock();

// Appends one whole block (`size` bytes from BlockWriter::Finish). Where the
// file cannot grow, the trace stops at its last whole block, and the log
// says so once.
void AppendBlock(const uint8_t* block, size_t size);

// The in-flight slots in the mapped file; null without a trace.
uint8_t* InFlightSlots();
