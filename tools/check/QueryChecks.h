#pragma once
// The checks of what a started backend answers: its radio, its device records,
// the array rule, and the services of its devices.
#include "Checks.h"

Verdict Radio(Backend& backend);
Verdict DeviceRecords(Backend& backend);
Verdict ArrayRule(Backend& backend);
Verdict Services(Backend& backend);
