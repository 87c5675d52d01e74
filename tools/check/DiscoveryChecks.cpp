#include "DiscoveryChecks.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "CheckSupport.h"
#include "Discovery.h"

namespace {

// The discovery wait that ran out, and the option that raises it.
std::string DiscoveryLimit()
{
    return std::to_string(settings.discoveryLimitMs / 1000) + " s (--discovery-timeout)";
}

std::string NoFinalCall()
{
    return "no final call within " + DiscoveryLimit();
}

}  // namespace

// A discovery started, and what it delivered once finished.
Verdict DiscoveryDelivers(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_ListDevicesAsync));
    START();
    std::vector<BT_ADDR> expected = DeviceAddresses(backend);
    Discovery discovery;
    const int started = backend.BT_ListDevicesAsync(&Discovery::Callback, &discovery);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (!discovery.Finished(settings.discoveryLimitMs))
        return Fail(NoFinalCall());
    Sleep(lateCallWaitMs);
    std::lock_guard<std::mutex> hold(discovery.lock);
    std::vector<BT_ADDR> found = discovery.addresses;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    if (discovery.finals != 1 || discovery.callsAfterFinal)
        return Fail("expected exactly one final call and nothing after it, got " + std::to_string(discovery.finals) +
                    " final and " + std::to_string(discovery.callsAfterFinal) + " later call(s), the first " +
                    discovery.LateText() + "; a host may free the discovery's context once the final call returned");
    if (discovery.finalStatus != BT_OK)
        return Fail("the final call's status is " + Result(discovery.finalStatus) + ", expected BT_OK");
    if (found != expected)
        return Fail("delivered " + std::to_string(found.size()) + " device(s), the blocking discovery lists " +
                    std::to_string(expected.size()));
    return Pass("each of " + std::to_string(found.size()) + " device(s), then exactly one final call");
}

// vornel.h promises a cancel that returns once the final call has returned,
// and a final call that says BT_ERROR_CANCELLED; it sets no time, so none is
// held against the backend: how long the cancel took is told.
Verdict CancelWaitsForTheFinalCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevicesAsync), FN(BT_CancelListDevicesAsync));
    START();
    Discovery discovery;
    const ULONGLONG start = GetTickCount64();
    const int started = backend.BT_ListDevicesAsync(&Discovery::Callback, &discovery);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    const int cancelled = backend.BT_CancelListDevicesAsync();
    discovery.CancelReturned();
    const ULONGLONG cancelMs = GetTickCount64() - start;
    int finalsAtReturn;
    int finalStatus;
    {
        std::lock_guard<std::mutex> hold(discovery.lock);
        finalsAtReturn = discovery.finals;
        finalStatus = discovery.finalStatus;
    }
    // A host frees the discovery's context once the cancel returned: any
    // call after that reaches freed memory.
    Sleep(lateCallWaitMs);
    if (const std::string late = discovery.LateCall(); !late.empty())
        return Fail(late + discovery.LateRule());
    // Answering BT_ERROR_NOT_FOUND is right where the discovery had already ended.
    if (cancelled != BT_OK && cancelled != BT_ERROR_NOT_FOUND)
        return Fail("expected BT_OK from BT_CancelListDevicesAsync, got " + Result(cancelled));
    if (finalsAtReturn != 1)
        return Fail("BT_CancelListDevicesAsync returned before the final call (final calls made: " +
                    std::to_string(finalsAtReturn) + ")");
    if (cancelled == BT_ERROR_NOT_FOUND)
        return Pass("the discovery had ended before the cancel (" + Result(cancelled) + ")");
    if (finalStatus != BT_ERROR_CANCELLED)
        return Fail("the cancel answered BT_OK, but the final call's status is " + Result(finalStatus) +
                    "; a discovery a cancel ends must end with BT_ERROR_CANCELLED");
    return Pass("returned after the final call, status " + Result(finalStatus) + ", in " + std::to_string(cancelMs) +
                " ms");
}

// A cancel from a device call must answer BT_ERROR_BUSY at once: waiting
// there for the final call, which that very thread is to make, deadlocks,
// and a host's BT_Exit then hangs. A deadlock ends the check's time limit.
namespace {

struct CancelFromCallback {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<CancelFromCallback*>(context);
        if (device && !self.tried.exchange(true))
            self.answer = self.backend->BT_CancelListDevicesAsync();
        Discovery::Callback(device, status, &self.discovery);
    }
    Backend* backend = nullptr;
    std::atomic<bool> tried{false};
    std::atomic<int> answer{notAnswered};
    static constexpr int notAnswered = -1;
    Discovery discovery;
};

}  // namespace

Verdict CancelFromADeviceCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_ListDevicesAsync), FN(BT_CancelListDevicesAsync));
    START();
    if (DeviceAddresses(backend).empty())
        return Skip("no device to be called back for");
    CancelFromCallback cancel;
    cancel.backend = &backend;
    const int started = backend.BT_ListDevicesAsync(&CancelFromCallback::Callback, &cancel);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (!cancel.discovery.Finished(settings.discoveryLimitMs)) {
        if (cancel.tried && cancel.answer == CancelFromCallback::notAnswered)
            return Fail("a cancel from a device call has not returned after " + DiscoveryLimit() +
                        ": it waits for the final call that its own thread is to make, and a host's BT_Exit "
                        "would hang on it");
        return Fail(NoFinalCall());
    }
    if (cancel.answer != BT_ERROR_BUSY)
        return Fail("a cancel from a device call answered " + Result(cancel.answer) + ", expected " +
                    Result(BT_ERROR_BUSY));
    return Pass("a cancel from a device call answers " + Result(BT_ERROR_BUSY) + " at once");
}

Verdict RestartFromTheFinalCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevicesAsync));
    START();
    Discovery second;
    Discovery first;
    first.restartFrom = &backend;
    first.next = &second;
    const int started = backend.BT_ListDevicesAsync(&Discovery::Callback, &first);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (!first.Finished(settings.discoveryLimitMs))
        return Fail(NoFinalCall());
    std::unique_lock<std::mutex> hold(first.lock);
    first.changed.wait_for(hold, std::chrono::milliseconds(settings.discoveryLimitMs), [&] { return first.restartResult != -1; });
    if (first.restartResult != BT_OK)
        return Fail("a discovery started from the final call answered " + Result(first.restartResult) +
                    ", expected BT_OK");
    hold.unlock();
    if (!second.Finished(settings.discoveryLimitMs))
        return Fail("the discovery started from the final call made no final call of its own");
    return Pass("a discovery started from the final call runs to its own end");
}

namespace {

// A discovery held in a device call until BT_Exit is under way, so that
// BT_Exit surely meets it running.
struct HeldDiscovery {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<HeldDiscovery*>(context);
        if (device && !self.held.exchange(true)) {
            SetEvent(self.inDeviceCall);
            WaitForSingleObject(self.release, INFINITE);
        }
        Discovery::Callback(device, status, &self.discovery);
    }
    ~HeldDiscovery()
    {
        CloseHandle(inDeviceCall);
        CloseHandle(release);
    }
    std::atomic<bool> held{false};
    HANDLE inDeviceCall = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Discovery discovery;
};

// How long a held device call waits once BT_Exit is being called: time for
// BT_Exit to reach the backend, which then waits for that call.
constexpr DWORD exitUnderWayMs = 500;

}  // namespace

// vornel.h: when BT_Exit ends a running discovery, the final call's status
// is BT_ERROR_CANCELLED, and BT_Exit returns after it.
Verdict ExitEndsDiscovery(Backend& backend)
{
    NEEDS(FN(BT_ListDevicesAsync), FN(BT_Exit));
    START();
    const bool listsDevices = backend.BT_ListDevices && !DeviceAddresses(backend).empty();
    HeldDiscovery running;
    const int started = backend.BT_ListDevicesAsync(&HeldDiscovery::Callback, &running);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    if (listsDevices && WaitForSingleObject(running.inDeviceCall, settings.discoveryLimitMs) != WAIT_OBJECT_0)
        return Fail("no device call within " + DiscoveryLimit() + ", where a listing finds devices");
    // A backend of no devices may end its discovery before BT_Exit comes.
    const bool endedBefore = running.discovery.Finals() > 0;
    std::thread releaser([&running] {
        Sleep(exitUnderWayMs);
        SetEvent(running.release);
    });
    const int exited = backend.BT_Exit();
    const int finals = running.discovery.Finals();
    releaser.join();
    if (finals != 1)
        return Fail("BT_Exit (" + Result(exited) + ") returned before the discovery's final call");
    if (endedBefore)
        return Pass("the discovery had ended before BT_Exit, which returned after its final call");
    const int status = running.discovery.finalStatus;
    if (status != BT_ERROR_CANCELLED)
        return Fail("the discovery that BT_Exit ended made its final call with " + Result(status) +
                    "; vornel.h: when BT_Exit ends a running discovery, the final call's status is " +
                    Result(BT_ERROR_CANCELLED));
    return Pass("BT_Exit returned after the running discovery's final call, " + Result(BT_ERROR_CANCELLED));
}

// A host that ends the backend from a device call, as one may that has
// found what it looked for: the backend cannot wait there for its own
// thread, but must make no device call after BT_Exit returned, and end the
// discovery with a cancelled final call.
namespace {

struct ExitFromCallback {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<ExitFromCallback*>(context);
        if (device && !self.tried.exchange(true)) {
            self.exitResult = self.backend->BT_Exit();
            self.exited = true;
        } else if (device && self.exited) {
            ++self.deviceCallsAfterExit;
        }
        Discovery::Callback(device, status, &self.discovery);
    }
    Backend* backend = nullptr;
    std::atomic<bool> tried{false};
    std::atomic<bool> exited{false};
    std::atomic<int> exitResult{-1};
    std::atomic<int> deviceCallsAfterExit{0};
    Discovery discovery;
};

}  // namespace

Verdict ExitFromADeviceCall(Backend& backend)
{
    NEEDS(FN(BT_ListDevices), FN(BT_ListDevicesAsync), FN(BT_Exit));
    START();
    if (DeviceAddresses(backend).empty())
        return Skip("no device to be called back for");
    ExitFromCallback exit;
    exit.backend = &backend;
    const int started = backend.BT_ListDevicesAsync(&ExitFromCallback::Callback, &exit);
    if (started != BT_OK)
        return Fail("expected BT_OK from BT_ListDevicesAsync, got " + Result(started));
    const bool finished = exit.discovery.Finished(settings.discoveryLimitMs);
    if (exit.tried && !exit.exited)
        // vornel.h asks hosts not to: a backend may wait there, and fails nothing.
        return Skip("BT_Exit from a device call has not returned after " + DiscoveryLimit() +
                    "; hosts must not make that call, so this is no failure");
    if (!finished)
        return Fail("after BT_Exit from a device call, " + NoFinalCall());
    Sleep(lateCallWaitMs);
    std::lock_guard<std::mutex> hold(exit.discovery.lock);
    if (exit.deviceCallsAfterExit)
        return Fail(std::to_string(exit.deviceCallsAfterExit) + " device call(s) came after BT_Exit, called from a "
                    "device call, returned; once it returned only the final call may follow");
    if (exit.discovery.finals != 1 || exit.discovery.finalStatus != BT_ERROR_CANCELLED)
        return Fail("after BT_Exit from a device call, expected one final call with BT_ERROR_CANCELLED, got " +
                    std::to_string(exit.discovery.finals) + " final call(s), the first with " +
                    Result(exit.discovery.finalStatus));
    return Pass("BT_Exit from a device call ended the discovery: no device call after it, then "
                "BT_ERROR_CANCELLED");
}
