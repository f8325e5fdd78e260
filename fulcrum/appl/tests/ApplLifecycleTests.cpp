/*
 * Follows an application from construction through start-up, run loop and shutdown, with a
 * subclass that records the steps it passes. Flags on the subclass let chosen steps succeed or
 * fail without their real work, so a test can stop the start-up at a given point and compare the
 * recorded list with the expected one. The later tests use the platform layer to inject keys, post
 * messages and run a second start on another thread. Tests that build a CPlatform directly bring
 * up the global pool themselves and end it after the application is gone.
 */
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/WindowsEnv.h"
#include "platform/Menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Records every start-up and shutdown step it passes; the environments it cannot have yet
// can be made to succeed.
class CStepAppl : public CHeadlessAppl {
public:
    bool fakeEnvironments = false;
    bool refuseEnvironments = false;
    bool fakeResources = false;
    int passesBeforeStop = 1;
    std::vector<std::string> steps;
    std::string persFolder;
    int quits = 0;

    bool CreateEnvironments(const CFileSp* a, const CFileSp* b, const CFileSp* c) override
    {
        steps.push_back("CreateEnvironments");
        if (refuseEnvironments)
            return false;
        // A faked success skips the base call, so no real environment is made; the refusal is
        // tested first and wins over it.
        return fakeEnvironments || CHeadlessAppl::CreateEnvironments(a, b, c);
    }
    bool SetupResEnv(const CFileSp* file) override
    {
        steps.push_back("SetupResEnv");
        return fakeResources || CHeadlessAppl::SetupResEnv(file);
    }
    bool SetupCodeFragments(const char* list) override
    {
        steps.push_back("SetupCodeFragments");
        return fakeResources || CHeadlessAppl::SetupCodeFragments(list);
    }
    void StartingExtras() override
    {
        steps.push_back("StartingExtras");
        CHeadlessAppl::StartingExtras();
    }
    // This hook and the shutdown steps below record their names without calling the base, so a
    // shutdown runs through even where nothing real was set up.
    void RunBegin() override { steps.push_back("RunBegin"); }
    int32_t RunningLoop() override
    {
        steps.push_back("pass");
        // The count drops before it is tested: 3 gives three passes, with the stop requested
        // during the third, and the default 1 stops in the first.
        if (--passesBeforeStop <= 0)
            StopNow();
        return CHeadlessAppl::RunningLoop();
    }
    void RunEnd() override { steps.push_back("RunEnd"); }
    void FinishingExtras() override { steps.push_back("FinishingExtras"); }
    void ReleaseCodeFragments() override { steps.push_back("ReleaseCodeFragments"); }
    void ReleaseResEnv() override { steps.push_back("ReleaseResEnv"); }
    void DestroyCover() override { steps.push_back("DestroyCover"); }
    void DestroyEnvironments() override { steps.push_back("DestroyEnvironments"); }
    void EndEnvironmentsLoc() override { steps.push_back("EndEnvironmentsLoc"); }
    int32_t ResolvePersRelative(const char* path, CFileSp& out) override
    {
        // The two parts are joined as they stand, so persFolder must end with a slash.
        return out.Set((persFolder + path).c_str());
    }
    // Counting instead of quitting lets one application serve all the shortcut cases.
    void OnQuit() override { ++quits; }
};

// Failed starts and full runs are both expected to end with these steps in this order.
const std::vector<std::string> kShutdown = {"RunEnd",        "FinishingExtras",     "ReleaseCodeFragments",
                                            "ReleaseResEnv", "DestroyCover",        "DestroyEnvironments",
                                            "EndEnvironmentsLoc"};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ApplLifecycle, CreationMakesTheServicesAndTheApplicationWindow)
{
    CStepAppl appl;
    ASSERT_TRUE(appl.IsValid());
    EXPECT_STREQ(appl.Name(), "Headless");
    EXPECT_NE(appl.HeartbeatCF(), nullptr);
    EXPECT_NE(appl.ReceiversCF(), nullptr);
    EXPECT_NE(appl.OperSysCF(), nullptr);
    EXPECT_TRUE(appl.AsySysQ().Empty());
    EXPECT_TRUE(platform::IsWindow(appl.AppWindow()));
    EXPECT_STREQ(platform::GetWindowTitle(appl.AppWindow()), "Headless");
    EXPECT_EQ(platform::GetWindowRect(appl.AppWindow()).left, -5000) << "the menu bar starts hidden";
    EXPECT_TRUE(appl.MenuBarHidden());
    EXPECT_TRUE(appl.IsFrontProcess());
    EXPECT_TRUE(appl.InterceptAlt());
}

TEST(ApplLifecycle, ThePlatformConstructorWithParametersCreatesAndInitialises)
{
    const bool ownPool = !CMemPool::Objects() && CMemPool::Initialize(0, 0, 1u << 30);
    {
        // The scope ends the application before the checks below, which expect its instance number
        // and the global application pointer to be gone.
        CPlatform appl(CPlatformParms("Direct", 0, 0, 0, /*instance*/ 77));
        EXPECT_TRUE(appl.IsValid());
        EXPECT_TRUE(platform::IsWindow(appl.AppWindow()));
        EXPECT_EQ(std::count(std::begin(CWindowsEnv::resrefs), std::end(CWindowsEnv::resrefs), 77), 1)
            << "the instance's resources are searched";
        EXPECT_STREQ(appl.Platform(), CWindowsEnv::OSDescription());
    }
    EXPECT_EQ(std::count(std::begin(CWindowsEnv::resrefs), std::end(CWindowsEnv::resrefs), 77), 0);
    EXPECT_EQ(CAppl::Appl(), nullptr);
    if (ownPool)
        CMemPool::Terminate();
}

TEST(ApplLifecycle, LongNamesAreCutToThirtyOneCharacters)
{
    CHeadlessAppl appl("An application with a rather long name");
    EXPECT_STREQ(appl.Name(), "An application with a rather lo");
}

TEST(ApplLifecycle, StartUpFailuresReportStopAndStillShutDownInOrder)
{
    // With environments false the first step is refused; with true it is faked, and SetupResEnv
    // runs for real and fails. In both cases no later start-up step may appear in the list, but
    // the whole shutdown must.
    struct SCase {
        bool environments;
        std::vector<std::string> steps;
        const char* message;
    } cases[] = {
        {false, {"CreateEnvironments"}, "Unexpected error while creating the fulcrum virtual memory environments."},
        // The test program's folder has no "plinthos" folder.
        {true, {"CreateEnvironments", "SetupResEnv"},
         "The default fulcrum application resource environment could not be found."},
    };
    for (const SCase& c : cases) {
        CStepAppl appl;
        appl.fakeEnvironments = c.environments;
        appl.refuseEnvironments = !c.environments;
        appl.Run();
        EXPECT_EQ(appl.steps, Then(c.steps, kShutdown)) << c.message;
        EXPECT_EQ(appl.Errors(), std::vector<std::string>{c.message});
        EXPECT_FALSE(appl.IsRunning());
        EXPECT_FALSE(appl.InRunningLoop());
    }
}

TEST(ApplLifecycle, AResourceFileThatExistsButCannotBeOpenedIsReported)
{
    const std::string dir = testing::TempDir() + "appl_res/";
    std::filesystem::create_directories(dir);
    std::FILE* f = std::fopen((dir + "system.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    CStepAppl appl;
    CFileSp file((dir + "system.dat").c_str());
    CFileSp missing((dir + "none.dat").c_str());
    EXPECT_FALSE(appl.SetupResEnv(&missing));
    EXPECT_FALSE(appl.SetupResEnv(&file));
    ASSERT_EQ(appl.Errors().size(), 2u);
    EXPECT_EQ(appl.Errors()[0], "The default fulcrum application resource environment could not be found.");
    // An empty file is no composite file.
    EXPECT_EQ(appl.Errors()[1], "Error (code 100) while trying to setup the default fulcrum resource environment.");
    appl.ClearErrors();
    // The qualified name calls the base version directly, past the recording override, and no
    // resource environment has been set up at this point.
    EXPECT_FALSE(appl.CHeadlessAppl::SetupCodeFragments(nullptr));
    EXPECT_EQ(appl.Errors(),
              std::vector<std::string>{"The default fulcrum fragment system cannot be created (no resource environment)."});
}

TEST(ApplLifecycle, AFullStartRunsTheLoopUntilStoppedAndShiftDeletesThePersistenceFile)
{
    const std::string dir = testing::TempDir() + "appl_pers/";
    std::filesystem::create_directories(dir);
    for (bool shift : {false, true}) {
        // The file is made anew in both rounds, because the round with Shift deletes it. Its name
        // is the default application name plus ".dat".
        std::FILE* f = std::fopen((dir + "Headless.dat").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        CStepAppl appl;
        appl.persFolder = dir;
        appl.fakeEnvironments = appl.fakeResources = true;
        appl.passesBeforeStop = 3;
        platform::InjectKey(appl.AppWindow(), VK_SHIFT, shift);
        appl.Run();
        // The key state belongs to the platform layer and would otherwise reach tests that run
        // later.
        platform::InjectKey(appl.AppWindow(), VK_SHIFT, false);
        EXPECT_EQ(appl.steps, Then({"CreateEnvironments", "SetupResEnv", "SetupCodeFragments", "StartingExtras",
                                    "RunBegin", "pass", "pass", "pass"},
                                   kShutdown));
        EXPECT_TRUE(appl.Errors().empty());
        EXPECT_EQ(std::filesystem::exists(dir + "Headless.dat"), !shift);
    }
}

TEST(ApplLifecycle, ClosingTheApplicationWindowStopsTheRunLoop)
{
    CStepAppl appl;
    appl.fakeEnvironments = appl.fakeResources = true;
    // The high count is a fallback that ends the loop if the close message does not.
    appl.passesBeforeStop = 1000;
    // Posted before Run, the message waits in the queue and is handled in the first passes; the
    // check below accepts fewer than three.
    ASSERT_TRUE(platform::PostMessage(appl.AppWindow(), WM_CLOSE, 0, 0));
    appl.Run();
    EXPECT_LT(std::count(appl.steps.begin(), appl.steps.end(), "pass"), 3);
    EXPECT_TRUE(platform::IsWindow(appl.AppWindow())) << "the application window is not destroyed by closing";
}

TEST(ApplLifecycle, FrameworkShortcuts)
{
    CStepAppl appl;
    const HWND w = appl.AppWindow();
    // An answer of 26 marks the key as taken by the framework, and 0 leaves it to others. Extra
    // modifiers count: Shift with Space shows the menu bar, while Shift and Control with Space
    // does nothing.
    struct SCase {
        std::vector<UINT> held;
        UINT key;
        int32_t answer;
        int quits;
        bool menuBarHidden;
    } cases[] = {
        {{VK_CONTROL}, 'Q', 26, 1, true}, {{}, 'Q', 0, 0, true},
        {{VK_SHIFT}, VK_SPACE, 26, 0, false}, {{VK_SHIFT, VK_CONTROL}, VK_SPACE, 0, 0, true},
        {{VK_CONTROL}, VK_SPACE, 26, 0, true}, // no cover yet: nothing to show, still the framework's key
    };
    for (const SCase& c : cases) {
        // Both the counter and the menu bar go back to their starting state, as the Shift and
        // Space case leaves the bar visible.
        appl.quits = 0;
        (void)appl.HideMenuBar(false);
        for (UINT k : c.held)
            platform::InjectKey(w, k, true);
        CPlatformData data(w, WM_KEYDOWN, c.key, 0);
        data.SetMessage0(c.key);
        data.SetMessage1(c.key);
        EXPECT_EQ(appl.DefaultKeyProcessing(data), c.answer) << c.key;
        EXPECT_EQ(appl.quits, c.quits) << c.key;
        EXPECT_EQ(appl.MenuBarHidden(), c.menuBarHidden) << c.key;
        for (UINT k : c.held)
            platform::InjectKey(w, k, false);
    }
}

TEST(ApplLifecycle, TheActiveWindowStack)
{
    CHeadlessAppl appl;
    // Popping an empty stack must be accepted and leave no active window.
    appl.PopActiveWindow();
    EXPECT_EQ(appl.GetActiveWindow(), nullptr);
    // These addresses name no real objects; the stack has to hold and return the pointers without
    // following them.
    auto* a = reinterpret_cast<CUIHostCanvas*>(0x1000);
    auto* b = reinterpret_cast<CUIHostCanvas*>(0x2000);
    appl.PushActiveWindow(a);
    appl.PushActiveWindow(b);
    EXPECT_EQ(appl.GetActiveWindow(), b);
    appl.PopActiveWindow();
    EXPECT_EQ(appl.GetActiveWindow(), a);
}

namespace {

std::vector<std::string> gHandedOver;

// Keeps what reaches the receivers as a copy-data window message.
int32_t CopyDataReceiver(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    // Other receiver data may come along the same chain; the cast gives null for it, and the
    // answer 0 passes it on.
    auto* data = dynamic_cast<CPlatformData*>(reinterpret_cast<CReceiverData*>(parms->Par0()));
    if (!data || parms->Value() != kRcvWindowsMessage + int32_t(WM_COPYDATA))
        return 0;
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(data->LParam());
    // The length comes from cbData, so a terminator sent along is kept. A null pointer is handled
    // apart because std::string cannot be built from it.
    gHandedOver.push_back(copy->lpData ? std::string(static_cast<const char*>(copy->lpData), copy->cbData)
                                       : "no data, " + std::to_string(copy->cbData) + " bytes");
    return 26;
}

} // namespace

TEST(ApplLifecycle, ASecondStartHandsItsCommandLineToTheRunningApplication)
{
    // The process number keeps test processes that run side by side from finding each other's
    // application.
    const std::string name = "Quarn " + std::to_string(getpid());
    gHandedOver.clear();
    {
        CHeadlessAppl running(name.c_str());
        ASSERT_TRUE(running.SubscribeToRCF(1, &CopyDataReceiver, 1));
        for (const char* commandLine : {"\"a scene.qrn\" b.qrn", ""}) {
            // The value -1 means that the call has not returned. It runs on a second thread
            // because this one must dispatch the running application's messages for the hand-over
            // to be answered.
            std::atomic<int> handed{-1};
            std::thread second([&] { handed = CPlatform::HandOverToRunningInstance(name.c_str(), commandLine); });
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (handed < 0 && std::chrono::steady_clock::now() < end) {
                running.Dispatch();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            second.join();
            EXPECT_EQ(handed, 1) << commandLine;
        }
        ASSERT_EQ(gHandedOver.size(), 2u);
        EXPECT_EQ(gHandedOver[0], std::string("\"a scene.qrn\" b.qrn\0", 20)) << "with its terminator";
        EXPECT_EQ(gHandedOver[1], "no data, 0 bytes") << "an empty command line comes as no data";
        EXPECT_EQ(platform::GetActiveWindow(), running.AppWindow()) << "the running instance comes forward";

        platform::InjectKey(running.AppWindow(), VK_SPACE, true);
        EXPECT_FALSE(CPlatform::HandOverToRunningInstance(name.c_str(), "c.qrn")) << "Space starts another instance";
        platform::InjectKey(running.AppWindow(), VK_SPACE, false);
    }
    EXPECT_FALSE(CPlatform::HandOverToRunningInstance(name.c_str(), "c.qrn")) << "nobody listens once it has ended";
    // The count is still two: neither refused hand-over delivered anything.
    EXPECT_EQ(gHandedOver.size(), 2u);
}

TEST(ApplLifecycle, AnApplicationThatInstallsAMenuGetsAnEmptyMenuBarOfItsOwn)
{
    const bool ownPool = !CMemPool::Objects() && CMemPool::Initialize(0, 0, 1u << 30);
    // The expected height without a menu is edge, border and caption together; an installed menu
    // adds one menu row even though the bar has no items yet.
    const uint32_t caption = uint32_t(platform::SystemMetric(Metric::CyEdge) +
                                      platform::SystemMetric(Metric::CyBorder) +
                                      platform::SystemMetric(Metric::CyCaption));
    for (bool install : {false, true}) {
        CPlatform appl(CPlatformParms("Menus", 0, 0, 0, 0, 0, 0, install));
        ASSERT_TRUE(appl.IsValid());
        const HMENU bar = platform::FindMenuBar(appl.AppWindow());
        EXPECT_EQ(bar != nullptr, install);
        if (bar) {
            EXPECT_EQ(platform::GetMenuItemCount(bar), 0);
        }
        EXPECT_EQ(appl.MenuBarHeight(),
                  caption + (install ? uint32_t(platform::SystemMetric(Metric::CyMenu)) : 0u));
    }
    platform::ResetMenus();
    if (ownPool)
        CMemPool::Terminate();
}
