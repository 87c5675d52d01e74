/*
 * Keeps the connection handles seen so far in two unordered sets, open and closed, under one
 * reader-writer lock. Opened adds to open, Closed moves one handle from open to closed, and
 * AllClosed moves every open handle. StateOf reads both sets under a shared lock. Once a handle is
 * dropped for want of memory, a handle found in neither set counts as open.
 */
#include "Connections.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Connection handles in one block of the C runtime's heap, in no order.
struct Handles {
    int* items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() { free(items); }
    int* begin() const { return items; }
    int* end() const { return items + count; }
    // Fills the gap with the last handle and shrinks by one, so order is not kept: removing 5 from
    // {5, 7, 9} leaves {9, 7}.
    void Remove(int* at) { *at = items[--count]; }
};

SRWLOCK lock = SRWLOCK_INIT;
Handles open;
Handles closed;

bool Holds(const Handles& handles, int connection)
{
    return std::find(handles.begin(), handles.end(), connection) != handles.end();
}

// False once a handle could not be kept for want of memory: from then on no
// handle is called unknown, since it may be that one.
bool whole = true;

void Add(Handles& handles, int connection)
{
    if (handles.count == handles.capacity) {
        // Capacity grows 16, 32, 64 and so on.
        const size_t capacity = handles.capacity ? 2 * handles.capacity : 16;
        int* grown = static_cast<int*>(realloc(handles.items, capacity * sizeof(int)));
        // A failed realloc leaves the old block in place, so only this handle is lost.
        if (!grown) {
            whole = false;
            return;
        }
        handles.items = grown;
        handles.capacity = capacity;
    }
    handles.items[handles.count++] = connection;
}

}  // namespace

ConnectionState StateOf(int connection)
{
    AcquireSRWLockShared(&lock);
    const ConnectionState state = Holds(open, connection)     ? ConnectionState::Open
                                  : Holds(closed, connection) ? ConnectionState::Closed
                                  : whole                     ? ConnectionState::Unknown
                                                              : ConnectionState::Open;
    ReleaseSRWLockShared(&lock);
    return state;
}

void Opened(int connection)
{
    AcquireSRWLockExclusive(&lock);
    Add(open, connection);
    ReleaseSRWLockExclusive(&lock);
}

void Closed(int connection)
{
    AcquireSRWLockExclusive(&lock);
    int* const found = std::find(open.begin(), open.end(), connection);
    // A handle not in open is not added to closed either.
    if (found != open.end()) {
        open.Remove(found);
        Add(closed, connection);
    }
    ReleaseSRWLockExclusive(&lock);
}

void AllClosed()
{
    AcquireSRWLockExclusive(&lock);
    for (int connection : open)
        Add(closed, connection);
    // The block is kept for reuse; only the count is reset.
    open.count = 0;
    ReleaseSRWLockExclusive(&lock);
}
