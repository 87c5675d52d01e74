#include "Connections.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

SRWLOCK lock = SRWLOCK_INIT;
std::vector<int> open;
std::vector<int> closed;

bool Holds(const std::vector<int>& handles, int connection)
{
    return std::find(handles.begin(), handles.end(), connection) != handles.end();
}

// False once a handle could not be kept for want of memory: from then on no
// handle is called unknown, since it may be that one.
bool whole = true;

void Add(std::vector<int>& handles, int connection)
{
    try {
        handles.push_back(connection);
    } catch (const std::bad_alloc&) {
        whole = false;
    }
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
    const auto found = std::find(open.begin(), open.end(), connection);
    if (found != open.end()) {
        open.erase(found);
        Add(closed, connection);
    }
    ReleaseSRWLockExclusive(&lock);
}

void AllClosed()
{
    AcquireSRWLockExclusive(&lock);
    for (int connection : open)
        Add(closed, connection);
    open.clear();
    ReleaseSRWLockExclusive(&lock);
}
