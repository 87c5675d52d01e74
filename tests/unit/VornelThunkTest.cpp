/*
 * Tests that the thunk loads a back-end module from the test program's directory, binds each of
 * the SLOT_COUNT slots to the export of the same name, and logs each load and each missing export.
 * They also check that every slot goes back to its idle answer whenever no module is held. Each
 * test starts from an empty journal and ends by unloading, so no module or binding carries over
 * into the next test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogMgr.h"
#include "RecordingSink.h"
#include "TestFiles.h"
#include "VornelThunk.h"

extern RecordingSink::Journal thunkLog;  // TestGlobals.cpp

namespace {

// Every level reaches this sink, so the TRACE line can be seen too.
RecordingSink::Journal& Recorded()
{
    // The static initializer registers the sink on theLogMgr once, on the first call, however many
    // tests call Recorded. The comma expression yields true, so the registration can serve as that
    // initializer.
    static bool registered = (theLogMgr.AddLogger(new RecordingSink(thunkLog, "R", LogLevel::TRACE)), true);
    (void)registered;
    return thunkLog;
}

std::string Narrow(const std::wstring& wide)
{
    // Each wide character is copied into a char, which keeps only ASCII names intact, as in these
    // tests.
    return std::string(wide.begin(), wide.end());
}

class VornelThunkTest : public testing::Test {
protected:
    void SetUp() override { Recorded().messages.clear(); }
    void TearDown() override { thunk.Unload(); }

    std::wstring Backend(const wchar_t* name) { return ProgramDirectory() + L"\\" + name; }
    int BoundSlots() const
    {
        int bound = 0;
        // Sums Binds over every slot; tests compare the total with SLOT_COUNT, or SLOT_COUNT minus
        // the missing exports.
        for (int slot = 0; slot < SLOT_COUNT; ++slot)
            bound += thunk.Binds(slot);
        return bound;
    }
    // The slots that do not hold their idle answer, by name.
    std::vector<std::string> SlotsNotIdle() const
    {
        std::vector<std::string> names;
        for (int slot = 0; slot < SLOT_COUNT; ++slot)
            if (thunk.entryPoints[slot] != IdleEntry(slot))
                names.push_back(slotNames[slot]);
        return names;
    }

    VornelThunk thunk;
};

using Messages = std::vector<std::string>;

}  // namespace

TEST_F(VornelThunkTest, BindsAllEighteenExports)
{
    const std::wstring path = Backend(L"FakeAccept.dll");
    EXPECT_TRUE(thunk.Load(path.c_str()));
    ASSERT_NE(thunk.module, nullptr);
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        EXPECT_EQ(reinterpret_cast<void*>(thunk.entryPoints[slot]),
                  reinterpret_cast<void*>(GetProcAddress(thunk.module, slotNames[slot])))
            << slotNames[slot];
    EXPECT_EQ(BoundSlots(), SLOT_COUNT);
    // A full load logs just two lines, one before and one after, with no line per bound export.
    EXPECT_EQ(Recorded().messages,
              (Messages{"Loading Dll " + Narrow(path) + "...", "Load Dll " + Narrow(path) + " Succ"}));
}

TEST_F(VornelThunkTest, ReportsEachMissingExportAndBindsTheRest)
{
    const std::wstring path = Backend(L"FakeNoSendFile.dll");
    EXPECT_FALSE(thunk.Load(path.c_str()));
    // The missing export's slot keeps vornelNotReady. The error is printed as eight hex digits;
    // 0x7F is ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(thunk.entryPoints[SLOT_BT_OPP_SendFile], vornelNotReady);
    EXPECT_EQ(BoundSlots(), SLOT_COUNT - 1);
    EXPECT_EQ(Recorded().messages,
              (Messages{"Loading Dll " + Narrow(path) + "...", "Load Dll " + Narrow(path) + " Succ",
                        "Binding Func BT_OPP_SendFile Failed, Error = 0000007F"}));
}

TEST_F(VornelThunkTest, ReleasesTheHeldModuleBeforeAFailedLoad)
{
    const std::wstring held = Backend(L"FakeAccept.dll");
    thunk.Load(held.c_str());
    ASSERT_NE(GetModuleHandleW(held.c_str()), nullptr);
    Recorded().messages.clear();

    // Load reports true here although the module cannot be found. The point is that the earlier
    // module is released first and that 0x7E, ERROR_MOD_NOT_FOUND, is logged.
    EXPECT_TRUE(thunk.Load(L"NOSUCH.DLL"));
    EXPECT_EQ(thunk.module, nullptr);
    // A null handle shows the module was freed from the process, not merely dropped by the thunk.
    EXPECT_EQ(GetModuleHandleW(held.c_str()), nullptr);
    EXPECT_EQ(BoundSlots(), 0);
    EXPECT_EQ(SlotsNotIdle(), std::vector<std::string>{});
    EXPECT_EQ(Recorded().messages,
              (Messages{"Loading Dll NOSUCH.DLL...", "Load Dll NOSUCH.DLL Failed, Error = 0000007E"}));
}

// A slot is never empty, and never leads into a module that is gone: before
// any load, and whenever the held module is released, each holds the
// library's idle answer, BT_Exit's 0 and every other's 3.
TEST_F(VornelThunkTest, EverySlotHoldsItsIdleAnswerWhileNoModuleIsHeld)
{
    EXPECT_EQ(SlotsNotIdle(), std::vector<std::string>{}) << "before any load";
    EXPECT_EQ(vornelNotReady(), 3);
    EXPECT_EQ(vornelNoBackendLeft(), 0);
    EXPECT_EQ(thunk.entryPoints[SLOT_BT_Exit], vornelNoBackendLeft);

    const std::wstring path = Backend(L"FakeAccept.dll");
    ASSERT_TRUE(thunk.Load(path.c_str()));
    EXPECT_EQ(SlotsNotIdle().size(), size_t(SLOT_COUNT));
    thunk.Unload();
    EXPECT_EQ(thunk.module, nullptr);
    EXPECT_EQ(SlotsNotIdle(), std::vector<std::string>{}) << "after the release";
}

TEST_F(VornelThunkTest, LogsANameLongerThanAPathWhole)
{
    // At 3000 characters, the name runs well past MAX_PATH, so it would show whether a message is
    // cut at a path-sized buffer.
    const std::wstring name = std::wstring(3000, L'n') + L".DLL";
    EXPECT_TRUE(thunk.Load(name.c_str()));
    const std::string narrow = Narrow(name);
    ASSERT_EQ(Recorded().messages.size(), 2u);
    EXPECT_EQ(Recorded().messages[0], "Loading Dll " + narrow + "...");
    // rfind at position 0 checks only the prefix, since the error code is left open.
    EXPECT_EQ(Recorded().messages[1].rfind("Load Dll " + narrow + " Failed, Error = ", 0), 0u)
        << Recorded().messages[1].substr(0, 80);
}
