#pragma once
// A recorded call's arguments made again for a replay, as recorded: scalars,
// NULLs and sizes as the host passed them, connection handles through the
// replay's map, a PIN of the recorded length (the right one, from --pin,
// where the pairing was not refused for it), payload bytes and a pushed
// file of replay's own, and for every array, buffer and output room that
// replay owns for the size it passes. Where replay cannot own what was
// recorded (a size past what it allocates), it passes what it owns and
// notes the parameter as its own stand-in, which no comparison holds
// against the backend.
#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Trace.h"
#include "TraceSchema.h"
#include "vornel.h"

// The most a replay owns for one array, in records, and for one buffer or
// payload, in bytes.
inline constexpr int largestArray = 65536;
inline constexpr int largestBuffer = 16 << 20;

// The files a replay pushes: in a directory of its own, together at most this.
inline constexpr uint64_t pushedBytesCap = 64ull << 20;

// What a replay shares across its calls.
struct ReplayContext {
    std::string pinForEveryDevice;         // --pin PIN, or "" for as many '0' as recorded
    std::map<BT_ADDR, std::string> pins;   // --pin ADDRESS=PIN
    std::wstring workDirectory;            // for the files pushed
    std::map<int, int> connections;        // recorded handle to replayed handle
    uint64_t pushedBytes = 0;              // made so far, under `lock`
    unsigned pushedFiles = 0;              // under `lock`
    SRWLOCK lock = SRWLOCK_INIT;           // for `connections` and the pushed files
};

// The storage one call's arguments point into.
struct CallStorage {
    BT_RADIO_INFO radio = {};
    BT_DEVICE_INFO device = {};
    BT_SERVICE_INFO service = {};
    std::vector<BT_DEVICE_INFO> devices;
    std::vector<BT_SERVICE_INFO> services;
    int output = 0;
    unsigned int unsignedOutput = 0;
    std::string text;
    std::vector<unsigned char> bytes;
    std::wstring path;
    std::set<size_t> standIns;   // parameters passed as replay's own, not as recorded
    std::string standInNote;     // what the first of them was, for the report
};

// Argument `index` of `call` as type T.
class Inputs {
public:
    Inputs(const trace::Call& call, ReplayContext& context, CallStorage& storage)
        : call(call), context(context), storage(storage)
    {
    }

    BT_ADDR Get(size_t index, BT_ADDR*) { return BT_ADDR(Value(index)); }
    int Get(size_t index, int*);
    unsigned short Get(size_t index, unsigned short*) { return (unsigned short)Value(index); }
    const char* Get(size_t index, const char**);
    const void* Get(size_t index, const void**);
    void* Get(size_t index, void**);
    const wchar_t* Get(size_t index, const wchar_t**);
    BT_RADIO_INFO* Get(size_t index, BT_RADIO_INFO**) { return Given(index) ? &storage.radio : nullptr; }
    BT_DEVICE_INFO* Get(size_t index, BT_DEVICE_INFO**);
    BT_SERVICE_INFO* Get(size_t index, BT_SERVICE_INFO**);
    int* Get(size_t index, int**) { return Given(index) ? &storage.output : nullptr; }
    unsigned int* Get(size_t index, unsigned int**) { return Given(index) ? &storage.unsignedOutput : nullptr; }
    BT_DEVICE_CALLBACK Get(size_t, BT_DEVICE_CALLBACK*) { return nullptr; }  // a discovery's own, set by the replay

private:
    const trace::Field* FieldAt(size_t index) const;
    int64_t Value(size_t index) const;
    bool Given(size_t index) const;  // a pointer the host passed, not NULL
    // The size passed for the Capacity or Length parameter of this call:
    // as recorded, unless past `owned`.
    int SizeFor(trace::Role role, int owned);
    void StandIn(size_t index, const std::string& note);

    const trace::Call& call;
    ReplayContext& context;
    CallStorage& storage;
};

// Notes the handle a replayed BT_SPP_Connect got for the recorded one.
void MapConnection(ReplayContext& context, int recorded, int replayed);
