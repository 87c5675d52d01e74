#pragma once
// What the checks share: their verdicts, the exports and the start a check
// needs, records filled with a canary, and the devices the backend lists.
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Checks.h"

inline Verdict Pass(const std::string& detail) { return {Status::Pass, detail}; }
inline Verdict Fail(const std::string& detail) { return {Status::Fail, detail}; }
inline Verdict Skip(const std::string& detail) { return {Status::Skip, detail}; }

// A result as the header names it: "BT_ERROR_MORE_DATA (8)".
std::string Result(int code);

// A check that needs these exports is skipped where one is missing; the
// `exports` check has already failed for it.
#define NEEDS(...)                                                         \
    do {                                                                   \
        for (const auto& [present, name] : std::initializer_list<std::pair<bool, const char*>>{__VA_ARGS__}) \
            if (!present)                                                  \
                return Skip(std::string("the backend lacks ") + name);    \
    } while (0)
#define FN(name) std::pair<bool, const char*>{bool(backend.name), #name}

// Starts the backend; a refusal skips the check (the `init` check reports it).
#define START()                                                                         \
    do {                                                                                \
        NEEDS(FN(BT_Init));                                                             \
        if (const int started = backend.BT_Init(); started != BT_OK)                    \
            return Skip("the backend refuses BT_Init (" + Result(started) + ")");       \
    } while (0)

template <size_t N>
bool Terminated(const char (&text)[N])
{
    return memchr(text, '\0', N) != nullptr;
}

template <typename T>
T Canary()
{
    T value;
    memset(&value, 0xA5, sizeof value);
    return value;
}

template <typename T>
bool Same(const T& a, const T& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// Every device the backend lists, into `devices`, sized from the count it
// gives: an array of room for a first guess, and where that answers
// BT_ERROR_MORE_DATA, of room for the count it answered and one record more,
// a few times over where the count grows in between. The records past the
// count keep their canary. Answers the last listing's result, with its
// count in `count`; `tooMany` where no array of that count could be made.
int ListAll(Backend& backend, std::vector<BT_DEVICE_INFO>& devices, int& count, bool& tooMany);

// How long a check waits, after a final call, a cancel's return or a
// refusal, for a call that must not come: a backend's late call (a radio's
// result flushed after the inquiry ended, a thread started late) gets its
// turn within it on a machine busy with other work.
inline constexpr DWORD lateCallWaitMs = 1500;

// This run's settings, as UseSettings gave them.
extern CheckSettings settings;

// Tells the runner what a listing found, so that later checks need not
// discover again: each device, then the listing's end, even where it found none.
void TellListed(const BT_DEVICE_INFO* devices, int count);

// The addresses of every device the backend reports: those an earlier
// check's listing found, else by a listing of this check's own.
std::vector<BT_ADDR> DeviceAddresses(Backend& backend);
