#pragma once
// `VornelCheck --html FILE`: the conformance report as one self-contained
// page, a vendor's to attach to a release, drawn from the very JSON
// document that --json prints, with the backend's edition and version and
// the run's settings beside it.
#include <string>

struct CheckRun {
    std::wstring backend;
    unsigned long timeoutSeconds = 0;
    unsigned long discoveryLimitMs = 0;
    size_t pinLength = 0;             // the PIN itself stays out of the page
    unsigned long long device = 0;    // 0: none given
};

// Writes the page of `report` (--json's document) to `file`; "" when written, else why not.
std::string WriteCheckPage(const std::wstring& file, const std::string& report, const CheckRun& run);
