#pragma once
// The backend contract of vornel.h as checks that hold for any world: they
// discover the radio, devices and services the backend reports.
#include <string>
#include <vector>

#include "Backend.h"

enum class Status { Pass, Fail, Skip };

struct Verdict {
    Status status;
    std::string detail;  // what was expected and what came back, or why skipped
};

struct Check {
    std::string name;
    Verdict (*run)(Backend& backend);
};

// In the order they are run and reported.
const std::vector<Check>& AllChecks();

// The start of the `init` check's detail when the backend refused BT_Init:
// then nothing that needs a started backend could be checked.
inline constexpr const char* refusalDetail = "refuses cleanly";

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
};
void UseSettings(const CheckSettings& settings);
