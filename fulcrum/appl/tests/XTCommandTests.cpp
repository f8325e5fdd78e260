/*
 * Covers the numbering behind commands, from the table that turns a handle into a message class
 * and identifier to the manager that gives each module its class. The last tests start and stop
 * the framework itself and run a small application on it. There a window message carries a handle,
 * the table resolves it, and the application's quit method is called. Framework start-up has to
 * come before the application and shutdown after it.
 */
#include "fulcrum/appl/XTBaseApp.h"
#include "fulcrum/appl/XTCmdIDMgr.h"
#include "fulcrum/appl/XTModulesMgr.h"

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/SysInit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes the class counter settable, so a test can jump close to the last class without registering
// every one before it.
class CTestModules : public CXTModulesMgr {
public:
    using CXTModulesMgr::SetNextClass_;
};

// The number goes into the identifier, so equal numbers mean the same module and different numbers
// mean different modules.
CXTModulesMgr::SRegisterInfo Module(uint32_t n)
{
    CXTModulesMgr::SRegisterInfo m;
    m.id.Data1 = n;
    return m;
}

} // namespace

TEST(XTCmdIDMgr, HandlesCountFromTheMarkerAndTheTableGrowsByTen)
{
    CXTCmdIDMgr mgr;
    uint32_t msgClass = 0, id = 0;
    EXPECT_EQ(mgr.GetMsgClass(0xFF000000u, msgClass), 1) << "no table yet";
    EXPECT_EQ(mgr.RemoveCommandID(0xFF000000u), 1);
    uint32_t handle = 0;
    // Eleven additions are one more than the first table holds, so the last one makes it grow from
    // 10 to 20.
    for (uint32_t i = 0; i < 11; ++i) {
        ASSERT_EQ(mgr.AddCommandID(1, 100 + i, nullptr, handle), 0);
        EXPECT_EQ(handle, 0xFF000000u + i);
        EXPECT_EQ(mgr.Capacity(), i < 10 ? 10u : 20u);
    }
    // A handle is the marker 0xFF000000 plus an index. Index 4 was the fifth addition, which
    // stored 100 + 4 = 104.
    EXPECT_EQ(mgr.GetCommandID(0xFF000000u + 4, id), 0);
    EXPECT_EQ(id, 104u);

    struct SCase {
        uint32_t handle;
        int32_t code;
    };
    // Handles below the marker answer 16, and indexes at or past the capacity of 20 answer 1.
    // Index 19 was never given out but answers 0, since only the range is checked and not whether
    // the entry is in use.
    for (const SCase& c : {SCase{0xFEFFFFFFu, 16}, SCase{0u, 16}, SCase{0xFF000000u + 20, 1},
                           SCase{0xFFFFFFFFu, 1}, SCase{0xFF000000u + 19, 0}}) {
        EXPECT_EQ(mgr.GetMsgClass(c.handle, msgClass), c.code) << std::hex << c.handle;
        EXPECT_EQ(mgr.GetCommandID(c.handle, id), c.code) << std::hex << c.handle;
    }
}

TEST(XTCmdIDMgr, ARemovedHandleIsTheNextOneGivenOut)
{
    CXTCmdIDMgr mgr;
    uint32_t a = 0, b = 0, c = 0, again = 0;
    ASSERT_EQ(mgr.AddCommandID(1, 10, nullptr, a), 0);
    ASSERT_EQ(mgr.AddCommandID(1, 11, nullptr, b), 0);
    ASSERT_EQ(mgr.AddCommandID(1, 12, nullptr, c), 0);
    EXPECT_EQ(mgr.RemoveCommandID(b), 0);
    uint32_t id = 0;
    EXPECT_EQ(mgr.GetCommandID(b, id), 0) << "a removed entry keeps its values";
    EXPECT_EQ(id, 11u);
    EXPECT_EQ(mgr.RemoveCommandID(b), 0) << "removing twice leaves the lists whole";
    // The removed entry is reused before any fresh one. If the double removal had put it on the
    // free list twice, the next addition would get b again instead of c + 1, and two commands
    // would share a handle.
    ASSERT_EQ(mgr.AddCommandID(5, 13, nullptr, again), 0);
    EXPECT_EQ(again, b);
    uint32_t next = 0;
    ASSERT_EQ(mgr.AddCommandID(5, 14, nullptr, next), 0);
    EXPECT_EQ(next, c + 1) << "the removed entry was given out once only";
    EXPECT_EQ(mgr.RemoveCommandID(0x12345678u), 16);
}

TEST(XTModulesMgr, ModulesGetClassesFromThreeAndKeepThem)
{
    CTestModules mgr;
    CXTModulesMgr::SModuleInfo info;
    ASSERT_EQ(mgr.RegisterModule(Module(1), info), 0);
    EXPECT_EQ(info.msgClass, 3u);
    ASSERT_EQ(mgr.RegisterModule(Module(2), info), 0);
    EXPECT_EQ(info.msgClass, 4u);
    // Registering a known module again is not an error; it answers the class that module already
    // has.
    ASSERT_EQ(mgr.RegisterModule(Module(1), info), 0);
    EXPECT_EQ(info.msgClass, 3u);
    EXPECT_EQ(info.reserved, 0u);
    EXPECT_EQ(mgr.UnregisterModule(Module(1)), 0);
    EXPECT_EQ(mgr.UnregisterModule(Module(1)), 1);
    ASSERT_EQ(mgr.RegisterModule(Module(1), info), 0);
    EXPECT_EQ(info.msgClass, 5u) << "before the classes ran out they are not reused";
}

TEST(XTModulesMgr, AfterTheLastClassOnlyClassesNoModuleHoldsAreGivenOut)
{
    CTestModules mgr;
    CXTModulesMgr::SModuleInfo info;
    ASSERT_EQ(mgr.RegisterModule(Module(1), info), 0); // class 3
    ASSERT_EQ(mgr.RegisterModule(Module(2), info), 0); // class 4
    // Two classes are left from here. Modules 3 and 4 take them, so module 5 makes the search
    // start over at 3, pass the held classes 3 and 4, and stop at 5.
    mgr.SetNextClass_(0x0FFFFFFE);
    ASSERT_EQ(mgr.RegisterModule(Module(3), info), 0);
    EXPECT_EQ(info.msgClass, 0x0FFFFFFEu);
    ASSERT_EQ(mgr.RegisterModule(Module(4), info), 0);
    EXPECT_EQ(info.msgClass, 0x0FFFFFFFu);
    ASSERT_EQ(mgr.RegisterModule(Module(5), info), 0);
    EXPECT_EQ(info.msgClass, 5u) << "3 and 4 are held";
    EXPECT_EQ(mgr.UnregisterModule(Module(1)), 0);
    // The counter returns to the last two classes, which modules 3 and 4 still hold. The search
    // has to step over both before it wraps to class 3, freed just above.
    mgr.SetNextClass_(0x0FFFFFFE);
    ASSERT_EQ(mgr.RegisterModule(Module(6), info), 0);
    EXPECT_EQ(info.msgClass, 3u) << "wrapping past the held last classes to the freed one";
}

TEST(XTBaseApp, InitMarksTheFrameworkReadyAndTerminateClearsIt)
{
    // The object pool is global, and the test expects it to be gone after XTTerminate, so it must
    // not run on a pool it does not own.
    if (CMemPool::Objects())
        GTEST_SKIP() << "a pool of another test is in place";
    ASSERT_EQ(CXTBaseApp::XTInit(), 0);
    EXPECT_TRUE(FulcrumIsReady_());
    ASSERT_NE(CMemPool::Objects(), nullptr);
    EXPECT_GT(CMemPool::Objects()->Size(), 0u);
    EXPECT_EQ(CXTBaseApp::XTTerminate(), 0);
    EXPECT_FALSE(FulcrumIsReady_());
    EXPECT_EQ(CMemPool::Objects(), nullptr);
}

namespace {

class CTestApp : public CXTBaseApp {
public:
    const char* AppName_() const override { return "Widgets"; }
    int32_t quits = 0;
    // Counts without calling the base method, so the application goes on and one test can trigger
    // quit twice.
    void OnQuit() override { ++quits; }
};

} // namespace

TEST(XTBaseApp, AnApplicationOnItRunsCommandsFromTheTableAndCtrlQ)
{
    if (CMemPool::Objects())
        GTEST_SKIP() << "a pool of another test is in place";
    platform::ResetWindowing();
    ASSERT_EQ(CXTBaseApp::XTInit(), 0);
    {
        // The inner block ends the application before XTTerminate takes the framework down under
        // it.
        auto app = std::make_unique<CTestApp>();
        ASSERT_EQ(app->CreateApp(0), 0);
        EXPECT_STREQ(app->Name(), "Widgets");

        uint32_t handle = 0;
        ASSERT_EQ(app->GetCmdIDMgr().AddCommandID(1, 1, nullptr, handle), 0);
        // The command message carries the table's handle, not the identifier, so the class and
        // identifier have to be looked up first.
        platform::SendMessage(app->AppWindow(), WM_COMMAND, handle, 0);
        EXPECT_EQ(app->quits, 1) << "command 1 of the framework's class is quit";

        platform::InjectKey(app->AppWindow(), VK_CONTROL, true);
        platform::InjectKey(app->AppWindow(), 'Q', true);
        // Dispatching before the release matters, because the shortcut only counts with Control
        // down. The second Dispatch handles the releases, which must not add another quit.
        app->Dispatch(); // while Control is held
        platform::InjectKey(app->AppWindow(), 'Q', false);
        platform::InjectKey(app->AppWindow(), VK_CONTROL, false);
        app->Dispatch();
        EXPECT_EQ(app->quits, 2);
    }
    EXPECT_EQ(CXTBaseApp::XTTerminate(), 0);
    platform::ResetWindowing();
}
