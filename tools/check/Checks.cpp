/*
 * Holds the run's settings and the ordered list of every check. The named checks come first, then
 * those NullPointerChecks gives, and the list is built once on the first call to AllChecks.
 */
#include "Checks.h"

#include "CheckSupport.h"
#include "DiscoveryChecks.h"
#include "EndOfUseChecks.h"
#include "LoadingChecks.h"
#include "NullPointerChecks.h"
#include "QueryChecks.h"

CheckSettings settings;

void UseSettings(const CheckSettings& given)
{
    // Every check reads this global copy through the extern in CheckSupport.h.
    settings = given;
}

const std::vector<Check>& AllChecks()
{
    // A function-local static, so the list is built on the first call, and C++11 makes that
    // initialisation thread-safe.
    static const std::vector<Check> checks = [] {
        // Only exit-from-callback is flagged here as a forbidden call, so a failure, crash or hang
        // there is reported as a note.
        std::vector<Check> all = {
            {"exports", Exports},
            {"init", Init},
            {callingConventionCheck, CallingConvention},
            {"radio", Radio},
            {"device-records", DeviceRecords},
            {"array-rule", ArrayRule},
            {"services", Services},
            {"discovery", DiscoveryDelivers},
            {"discovery-cancel", CancelWaitsForTheFinalCall},
            {"discovery-cancel-from-callback", CancelFromADeviceCall},
            {"discovery-restart", RestartFromTheFinalCall},
            {"exit-ends-discovery", ExitEndsDiscovery},
            {"exit-from-callback", ExitFromADeviceCall, true},
            {"exit-ends-links", ExitEndsLinks},
            {"calls-after-exit", CallsAfterExit},
            {"init-again", InitAgain},
        };
        const std::vector<Check>& nullPointers = NullPointerChecks();
        all.insert(all.end(), nullPointers.begin(), nullPointers.end());
        return all;
    }();
    return checks;
}
