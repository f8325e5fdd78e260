// The application's splash screen and about box in the started program, ended by a click on a
// private X server.

#include "quarn/shell/tests/StartupFixture.h"

// A click on the splash screen ends its wait: start-up goes on long before the splash time is up.
// A process of its own.
class StartupSplashDesktop : public StartupDesktop {};

TEST_F(StartupSplashDesktop, AClickOnTheSplashScreenEndsItsWait)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CStartupTestApp& app = MakeApp();
    app.splashSeconds = 120;
    // The hand clicks the splash screen as soon as the display shows it (the window of its size),
    // and again while start-up has not gone on.
    std::atomic<bool> started{false};
    std::atomic<int> clicks{0};
    std::thread hand([&] {
        ::Display* display = input_.Display();
        while (!started.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, root, &root, &parent, &children, &count))
                continue;
            for (unsigned int i = 0; i < count && !started.load(); ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width == 480 &&
                    a.height == 300) {
                    input_.Click(a.x + a.width / 2, a.y + a.height / 2);
                    ++clicks;
                }
            }
            if (children)
                XFree(children);
        }
    });
    input_.SetPumping(false);
    const auto begin = std::chrono::steady_clock::now();
    const bool ran = Run([&](CStartupTestApp&) { started = true; });
    started = true;
    hand.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_TRUE(ran);
    EXPECT_GT(clicks.load(), 0) << "the splash screen showed";
    EXPECT_LT(seconds, 60.0) << "the wait ended at the click";
}

// The about box of the menu: the splash window comes up again with its about picture and a click
// on it ends it; the menu bar is back and the window gone afterwards. A process of its own.
class StartupAboutDesktop : public StartupDesktop {};

TEST_F(StartupAboutDesktop, TheAboutBoxShowsUntilAClick)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    CStartupTestApp& app = MakeApp();
    app.splashSeconds = 0;
    EXPECT_TRUE(Run([&](CStartupTestApp& a) {
        Beat(300);
        std::atomic<bool> done{false};
        std::atomic<int> clicks{0};
        std::thread hand([&] {
            ::Display* display = input_.Display();
            while (!done.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
                unsigned int count = 0;
                if (!XQueryTree(display, root, &root, &parent, &children, &count))
                    continue;
                for (unsigned int i = 0; i < count && !done.load(); ++i) {
                    XWindowAttributes w;
                    if (XGetWindowAttributes(display, children[i], &w) && w.map_state == IsViewable && w.width == 480 &&
                        w.height == 300) {
                        input_.Click(w.x + w.width / 2, w.y + w.height / 2);
                        ++clicks;
                    }
                }
                if (children)
                    XFree(children);
            }
        });
        input_.SetPumping(false);
        const auto begin = std::chrono::steady_clock::now();
        const int32_t answer = a.PaletteManager().ExecuteCommand(MenuCode("abot"));
        done = true;
        hand.join();
        input_.SetPumping(true);
        EXPECT_EQ(answer, kNoErr);
        EXPECT_GT(clicks.load(), 0) << "the about box showed";
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 30.0)
            << "the click ended it";
    }));
}
