#pragma once
// A recorded call's arguments made again for a replay: scalars as recorded,
// connection handles through the replay's map, a PIN that the recorded
// result says was right or wrong, payloads of the recorded length, a file of
// the recorded size, and room for every output.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "Trace.h"
#include "vornel.h"

// What a replay shares across its calls.
struct ReplayContext {
    std::string pin;                      // the right PIN, or "" for zeros
    std::wstring workDirectory;           // for the files pushed
    std::map<int, int> connections;       // recorded handle to replayed handle
    SRWLOCK lock = SRWLOCK_INIT;          // for `connections`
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
    int Capacity(size_t index) const;
    int CapacityLimit(int64_t recorded) const;

    const trace::Call& call;
    ReplayContext& context;
    CallStorage& storage;
};

// Notes the handle a replayed BT_SPP_Connect got for the recorded one.
void MapConnection(ReplayContext& context, int recorded, int replayed);
