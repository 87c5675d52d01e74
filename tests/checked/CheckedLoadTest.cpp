// A host that keeps every rule of vornel.h, at full load: eight threads make
// every kind of well-formed call into the simulated backend at once. Run
// through the checked build, it must draw no report (see RunChecked.cmake).
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "vornel.h"

namespace {

constexpr BT_ADDR phone = 0x001A7D000001ull;  // PIN 0000; SPP 1, DUN 2, OPP 3
constexpr BT_ADDR gps = 0x001A7D000003ull;
constexpr int threads = 8;
constexpr int rounds = 10000;

struct Load {
    int connection;
    volatile LONG wrong;
};

void Expect(Load& load, bool right)
{
    if (!right)
        InterlockedIncrement(&load.wrong);
}

DWORD WINAPI Calls(void* context)
{
    Load& load = *static_cast<Load*>(context);
    BT_RADIO_INFO radio;
    BT_DEVICE_INFO devices[8];
    BT_SERVICE_INFO services[4];
    int count = 0;
    int done = 0;
    char bytes[16];
    for (int round = 0; round < rounds; ++round) {
        Expect(load, BT_QueryRadio(&radio) == BT_OK);
        Expect(load, BT_ListDevices(devices, 8, &count) == BT_OK && count == 4);
        Expect(load, BT_ListDevices(nullptr, 0, &count) == BT_ERROR_MORE_DATA);
        Expect(load, BT_QueryDevice(gps, &devices[0]) == BT_OK);
        Expect(load, BT_ListServices(phone, services, 4, &count) == BT_OK && count == 3);
        Expect(load, BT_QueryService(phone, BT_SERVICE_DUN, &services[0]) == BT_OK);
        Expect(load, BT_Pair(phone, "0000") == BT_OK);
        Expect(load, BT_SPP_SendData(load.connection, "ping", 4, &done) == BT_OK);
        Expect(load, BT_SPP_RecvData(load.connection, bytes, sizeof bytes, &done) == BT_OK);
    }
    return 0;
}

TEST(CheckedLoad, EveryKindOfCallFromEightThreads)
{
    ASSERT_EQ(BT_Init(), BT_OK);
    ASSERT_EQ(BT_Pair(phone, "0000"), BT_OK);
    Load load = {0, 0};
    ASSERT_EQ(BT_SPP_Connect(phone, 1, &load.connection), BT_OK);

    std::vector<HANDLE> running;
    for (int i = 0; i < threads; ++i)
        running.push_back(CreateThread(nullptr, 0, Calls, &load, 0, nullptr));
    ASSERT_EQ(WaitForMultipleObjects(threads, running.data(), TRUE, 100000), WAIT_OBJECT_0);
    for (HANDLE thread : running)
        CloseHandle(thread);
    EXPECT_EQ(load.wrong, 0);

    EXPECT_EQ(BT_SPP_Disconnect(load.connection), BT_OK);
    EXPECT_EQ(BT_UnPair(phone), BT_OK);
    EXPECT_EQ(BT_Exit(), BT_OK);
}

}  // namespace
