#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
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
            if (self.finals > 0)
                ++self.callsAfterFinal;
            else if (device)
                self.addresses.push_back(device->address);
            if (!device) {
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

    std::mutex lock;
    std::condition_variable changed;
    std::vector<BT_ADDR> addresses;
    int finals = 0;
    int finalStatus = -1;
    int callsAfterFinal = 0;
    // Set both to start a new discovery, reporting to `next`, from the final call.
    Backend* restartFrom = nullptr;
    Discovery* next = nullptr;
    int restartResult = -1;
};
