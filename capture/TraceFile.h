#pragma once
// The process's trace, beside the host: `<host path>-Vornel-<pid>.vtrace`.
// Each block goes to the file with one append before the call that made it
// returns to the host, so a host killed at any point loses only the records
// of calls and callbacks that had not returned yet.
#include <cstddef>
#include <cstdint>

// Opens the trace and writes its session block, at attach; where the path
// cannot be made whole or the file cannot be created, there is no trace and
// the library works the same.
void OpenTrace();
// Writes the end block and closes the trace, at detach.
void CloseTrace();
bool Tracing();

// The next sequence number: the order in which calls and callbacks began.
uint64_t NextSeq();
// Clock ticks since the trace began.
uint64_t TraceClock();

// Appends one whole block (`size` bytes from BlockWriter::Finish).
void AppendBlock(const uint8_t* block, size_t size);
