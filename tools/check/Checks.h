#pragma once
// The backend contract of vornel.h as checks that hold for any world: they
// discover the radio, devices and services the backend reports.
#include <string>
#include <vector>

#include "Backend.h"

// A note tells what a backend did with a call vornel.h forbids hosts: no
// failure, whatever it was.
enum class Status { Pass, Fail, Skip, Note };

struct Verdict {
    Status status;
    std::string detail;  // what was expected and what came back, or why skipped
};

struct Check {
    std::string name;
    Verdict (*run)(Backend& backend);
    // It makes a call that vornel.h forbids hosts: a failure, a crash or a
    // hang there is the backend's affair, and reported as a note.
    bool forbiddenCall = false;
};

// In the order they are run and reported.
const std::vector<Check>& AllChecks();

// The start of the `init` check's detail when the backend refused BT_Init:
// then nothing that needs a started backend could be checked.
inline constexpr const char* refusalDetail = "refuses cleanly";

// In the `exports` check's detail where the names carry x86 __stdcall
// decoration: every check that calls a function would only crash.
inline constexpr const char* decoratedDetail = "they are exported with __stdcall decoration";

// The check that a function leaves its arguments to the caller. Where it
// fails, every check that passes arguments would only crash.
inline constexpr const char* callingConventionCheck = "calling-convention";

struct CheckSettings {
    // How long a check waits for a discovery's final call, within the check's
    // own time limit, so that a missing final call fails as that and not as
    // a hang.
    unsigned long discoveryLimitMs = 30000;
    // The PIN that pairs a device for the checks that need a paired one, and
    // the device to pair ("" and 0: pair none; 0 with a PIN: the first that
    // offers a serial port and takes the PIN).
    std::string pin;
    unsigned long long device = 0;
    // The devices an earlier check's listing found, where one did.
    bool devicesKnown = false;
    std::vector<unsigned long long> devices;
};
void UseSettings(const CheckSettings& settings);
