#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Backend.h"

// What one asynchronous discovery delivered, as it arrives.
struct Discovery {
    static void __cdecl Callback(const BT_DEVICE_INFO* device, int status, void* context)
    {
        auto& self = *static_cast<Discovery*>(context);
        bool restart = false;
        {
            std::lock_guard<std::mutex> hold(self.lock);
            const ULONGLONG now = GetTickCount64();
            if (!self.late.came && (self.cancelReturnedAt || self.finals > 0)) {
                self.late = {true, device != nullptr, GetCurrentThreadId(),
                             now - (self.cancelReturnedAt ? self.cancelReturnedAt : self.finalAt),
                             self.cancelReturnedAt != 0};
            }
            if (self.finals > 0)
                ++self.callsAfterFinal;
            else if (device)
                self.addresses.push_back(device->address);
            if (!device) {
                self.finalAt = self.finals ? self.finalAt : now;
                ++self.finals;
                self.finalStatus = status;
                restart = self.next && self.finals == 1;
            }
        }
        if (restart) {
            // From its final call, a new discovery may start.
            const int result = self.restartFrom->BT_ListDevicesAsync(Callback, self.next);
            std::lock_guard<std::mutex> hold(self.lock);
            self.restartResult = result;
        }
        self.changed.notify_all();
    }

    // Waits up to `ms` for the final call; true when it came.
    bool Finished(DWORD ms)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return finals > 0; });
    }
    int Finals()
    {
        std::lock_guard<std::mutex> hold(lock);
        return finals;
    }
    // From now on no call may come: the cancel has returned.
    void CancelReturned()
    {
        std::lock_guard<std::mutex> hold(lock);
        cancelReturnedAt = GetTickCount64();
    }
    // The first call that came too late, in words: "a device call on thread
    // 1234, 105 ms after BT_CancelListDevicesAsync returned"; "" where none did.
    std::string LateCall()
    {
        std::lock_guard<std::mutex> hold(lock);
        return LateText();
    }
    // The rule the late call broke, to follow LateCall's words.
    std::string LateRule()
    {
        std::lock_guard<std::mutex> hold(lock);
        return late.afterCancel ? "; once the cancel returned no call may follow, as a host frees the discovery's "
                                  "context then"
                                : "; no call may follow the final one, as a host may free the discovery's context "
                                  "once it returned";
    }
    // The same, for a holder of the lock.
    std::string LateText() const
    {
        if (!late.came)
            return "";
        return std::string(late.device ? "a device call" : "a final call") + " on thread " +
               std::to_string(late.thread) + ", " + std::to_string(late.afterMs) + " ms after " +
               (late.afterCancel ? "BT_CancelListDevicesAsync returned" : "the final call");
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<BT_ADDR> addresses;
    int finals = 0;
    int finalStatus = -1;
    int callsAfterFinal = 0;
    ULONGLONG finalAt = 0;           // the first final call
    ULONGLONG cancelReturnedAt = 0;  // 0 until the cancel returned
    struct Late {
        bool came = false;
        bool device = false;
        DWORD thread = 0;
        ULONGLONG afterMs = 0;
        bool afterCancel = false;  // else after the final call
    } late;
    // Set both to start a new discovery, reporting to `next`, from the final call.
    Backend* restartFrom = nullptr;
    Discovery* next = nullptr;
    int restartResult = -1;
};
