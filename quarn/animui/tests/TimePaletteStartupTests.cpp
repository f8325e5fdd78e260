// The time palette of the started program and the windows it opens: the animation set-up, the
// preview movie, auto key and the palette's place on the screen.

#include "quarn/shell/tests/StartupFixture.h"

// Scene > Animation Setup opens the edit-time dialog filled from the clock, modal, as the
// scrubber's double click does; a click on Cancel or OK, or Return, closes it for good and ends
// its modality. The time palette's own "Time" menu opens the same dialog and the time room.
class StartupTimeMenuDesktop : public StartupDesktop {};

TEST_F(StartupTimeMenuDesktop, AnimationSetupAndTheTimePalettesMenuOpenTheirWindowsFilled)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        auto* dialog = dynamic_cast<CEditTime*>(manager.Window(CPaletteManager::kEditTime));
        CUIHostCanvas* palette = manager.Window(CPaletteManager::kTimePalette);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(palette, nullptr);
        Beat(300);
        w3dCAnimManager& clock = doc->Document().Clock();
        clock.SetDuration(10.0);
        ASSERT_EQ(doc->Document().SetTime(2.0, true), kNoErr);
        const uint32_t modality = doc->UICmF()->Modality();

        // Closed by a click on Cancel, on OK, and by the Return key.
        for (const char* close : {"cancel button", "ok button", "return"}) {
            SCOPED_TRACE(close);
            EXPECT_EQ(manager.ExecuteCommand(MenuCode("aset")), kStatusHandled);
            ASSERT_TRUE(BeatUntil([&] { return dialog->Visible(); }, 5000));
            Beat(200);
            EXPECT_EQ(dialog->duration.seconds, 10) << "filled from the clock";
            EXPECT_EQ(dialog->current.seconds, 2);
            EXPECT_GT(doc->UICmF()->Modality(), modality) << "modal while open";
            if (std::strcmp(close, "return") == 0) {
                input_.Key(XK_Return);
            } else {
                ClickElement(dialog, close);
            }
            ASSERT_TRUE(BeatUntil([&] { return !dialog->Visible(); }, 5000));
            Beat(500);
            EXPECT_FALSE(dialog->Visible()) << "it stays closed";
            EXPECT_EQ(doc->UICmF()->Modality(), modality) << "no longer modal";
            EXPECT_DOUBLE_EQ(clock.AnimationTime(), 2.0);
        }

        // The palette's menu bar: the "Time" menu's items, as the bar posts a choice.
        HMENU bar = platform::GetMenuBar(palette->DestWindow());
        ASSERT_NE(bar, nullptr);
        ASSERT_GE(platform::GetMenuItemCount(bar), 1);
        const auto holder = LPARAM(platform::GetMenuItemID(bar, 0));
        ASSERT_TRUE(platform::PostMessage(palette->DestWindow(), WM_COMMAND, 1, holder));
        ASSERT_TRUE(BeatUntil([&] { return dialog->Visible(); }, 5000)) << "Edit Time...";
        EXPECT_EQ(dialog->current.seconds, 2);
        ClickElement(dialog, "cancel button");
        ASSERT_TRUE(BeatUntil([&] { return !dialog->Visible(); }, 5000));
        CUIHostCanvas* room = manager.Window(CPaletteManager::kTimeRoom);
        ASSERT_NE(room, nullptr);
        ASSERT_TRUE(platform::PostMessage(palette->DestWindow(), WM_COMMAND, 2, holder));
        EXPECT_TRUE(BeatUntil([&] { return room->Visible(); }, 5000)) << "Time Room...";
    }));
}

// The preview movie on a real X server, made as a user makes it: a sphere from the create palette
// keyed through the time palette's "add key" at time 0 and at 1 second (moved between), then a
// click on "preview button". The control palette's nano preview, captured on the screen while the
// movie is recorded and played, shows frame after frame; a click on "end" then leaves the movie,
// and the scene stands at its last key.
class StartupTimeKeysDesktop : public StartupHandlesDesktop {
protected:
    // A sphere from the create palette, the time palette showing its time controls and a second
    // of animation at 10 frames a second; null when a step failed.
    C3dSphere* SphereWithTimeControls(CPaletteManager& manager)
    {
        CDocWindow* doc = manager.DocWindow();
        auto* time = dynamic_cast<CTimePalette*>(manager.Window(CPaletteManager::kTimePalette));
        CUIHostCanvas* create = manager.Window(CPaletteManager::kCreatePalette);
        if (!doc || !time || !create)
            return nullptr;
        Beat(300);
        CQuarn3dDocument& document = doc->Document();
        ClickElement(create, "sphere");
        if (!BeatUntil([&] { return !StartupSpheres(document).empty(); }, 15000))
            return nullptr;
        if (time->SelectionFaceShown())
            ClickElement(time, "palette container|page flip");
        if (!BeatUntil([&] { return !time->SelectionFaceShown(); }, 5000))
            return nullptr;
        w3dCAnimManager& clock = document.Clock();
        clock.SetFrameRate(10.0);
        clock.ChangeDuration(1.0, false);
        (void)time->UpdatePlayRange(true);
        return StartupSpheres(document)[0];
    }
    static double WorldX(C3dObject* object)
    {
        C3dVector at;
        return object->GetWorldPosition(at).x;
    }
};

class StartupPreviewMovieDesktop : public StartupTimeKeysDesktop {};

TEST_F(StartupPreviewMovieDesktop, ThePreviewPlaysItsFramesAndEndLeavesItWithTheSceneAtItsLastKey)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        auto* control = dynamic_cast<CControlPalette*>(manager.Window(CPaletteManager::kControlPalette));
        auto* time = dynamic_cast<CTimePalette*>(manager.Window(CPaletteManager::kTimePalette));
        C3dSphere* sphere = SphereWithTimeControls(manager);
        ASSERT_TRUE(doc && control && time && sphere);
        w3dCAnimManager& clock = doc->Document().Clock();
        // The sphere keyed at its two places.
        const auto place = [&](double x) {
            ASSERT_EQ(doc->CommandHost().PlaceAtWorldPosition(sphere, C3dVector(x, 1, 0), false, false), kNoErr);
            doc->InvalidateViews(false, true);
            Beat(100);
        };
        const auto x = [&] { return WorldX(sphere); };
        place(-2.0);
        ClickElement(time, "key controls|add key");
        Beat(300);
        ClickElement(time, "time controls|end");
        ASSERT_TRUE(BeatUntil([&] { return clock.CurrentFrame() == 10u; }, 5000));
        place(2.0);
        ClickElement(time, "key controls|add key");
        Beat(300);
        ClickElement(time, "time controls|start");
        ASSERT_TRUE(BeatUntil([&] { return clock.CurrentFrame() == 0u; }, 5000));
        Beat(300);
        ASSERT_NEAR(x(), -2.0, 1e-6) << "keyed at time 0";

        // The nano preview on the screen, captured every 30 ms on a connection of its own while
        // the click on "preview button" records and plays the movie.
        CElement* nano = nullptr;
        ASSERT_EQ(control->HoElement()->FindByPathName("nano preview", nano), kNoErr);
        const CiRect local = nano->Translate(nano->LocalLocation(), nullptr);
        const POINT corner = platform::ClientToScreen(control->DestWindow(), POINT{local.left, local.top});
        const std::string display = DisplayString(input_.Display());
        std::atomic<bool> capturing{true};
        std::vector<uires::SPixels> captures;
        std::thread capture([&] {
            ::Display* own = XOpenDisplay(display.c_str());
            if (!own)
                return;
            while (capturing) {
                captures.push_back(GrabScreen(own, corner.x, corner.y, local.Width(), local.Height()));
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            XCloseDisplay(own);
        });
        doc->SetPlaybackOptions(0);
        ClickElement(time, "time controls|preview button");
        ASSERT_TRUE(BeatUntil([&] { return doc->InPreviewMovieState(); }, 60000)) << "the movie is shown";
        CNanoMovie* movie = doc->NanoMovie();
        ASSERT_NE(movie, nullptr);
        const size_t recording = captures.size();
        // "play" of the shown movie plays its frames again, from the first.
        ClickElement(time, "time controls|play");
        Beat(2000);
        capturing = false;
        capture.join();
        EXPECT_TRUE(doc->InPreviewMovieState()) << "the movie's own play keeps it shown";

        EXPECT_EQ(movie->FrameCount(), 11u) << "0 to 1 second at 10 frames a second";
        for (uint32_t k = 1; k < movie->FrameCount(); ++k)
            EXPECT_NE(StartupViewPixels(movie->Frame(int32_t(k - 1))), StartupViewPixels(movie->Frame(int32_t(k))))
                << "frame " << k << " shows the sphere moved on";
        std::set<std::vector<uint32_t>> distinct;
        for (const uires::SPixels& shot : captures)
            if (!shot.argb.empty())
                distinct.insert(shot.argb);
        EXPECT_GE(distinct.size(), 5u) << "the picture changes while the preview plays (" << captures.size()
                                       << " captures, " << recording << " of them while recording)";
        std::printf("preview captures: %zu, %zu distinct\n", captures.size(), distinct.size());
        if (const char* folder = std::getenv("QUARN_SHOT_DIR"); folder && captures.size() > 2)
            (void)uires::WritePng(std::string(folder) + "/preview-playing.png", captures[captures.size() / 2]);

        // "end" is a time change: the movie is left and the scene evaluated at the new time.
        ClickElement(time, "time controls|end");
        ASSERT_TRUE(BeatUntil([&] { return !doc->InPreviewMovieState(); }, 5000)) << "the movie is left";
        EXPECT_EQ(clock.CurrentFrame(), 10u);
        EXPECT_NEAR(x(), 2.0, 1e-6) << "the sphere at its last key";
        ClickElement(time, "time controls|start");
        ASSERT_TRUE(BeatUntil([&] { return clock.CurrentFrame() == 0u; }, 5000));
        EXPECT_NEAR(x(), -2.0, 1e-6) << "and back at its first";
    }));
}

// "auto key" switches automatic key recording on: with it on, a sphere dragged in the working
// view by real pointer events at 1 second is keyed there, so that it moves from its key at time 0
// to the dragged place; a second click switches the recording off.
class StartupAutoKeyDesktop : public StartupTimeKeysDesktop {};

TEST_F(StartupAutoKeyDesktop, WithAutoKeyOnADragAtOneSecondRecordsAKeyThere)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CPaletteManager& manager = app.PaletteManager();
        CDocWindow* doc = manager.DocWindow();
        auto* time = dynamic_cast<CTimePalette*>(manager.Window(CPaletteManager::kTimePalette));
        C3dSphere* sphere = SphereWithTimeControls(manager);
        ASSERT_TRUE(doc && time && sphere);
        w3dCAnimManager& clock = doc->Document().Clock();
        const auto x = [&] { return WorldX(sphere); };
        // The sphere keyed where it was made, at time 0.
        ClickElement(time, "key controls|add key");
        Beat(300);
        const double x0 = x();
        ASSERT_FALSE(clock.AnimationMode());
        ClickElement(time, "time controls|auto key");
        ASSERT_TRUE(BeatUntil([&] { return clock.AnimationMode(); }, 5000)) << "keys are recorded as one edits";
        EXPECT_EQ(clock.CurrentFrame(), 0u) << "the time stays";
        ClickElement(time, "time controls|end");
        ASSERT_TRUE(BeatUntil([&] { return clock.CurrentFrame() == 10u; }, 5000));

        // A drag of the sphere to the right, from a point of it below its centre.
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        const SBoundingBox& b = sphere->WorldBounds();
        C2iVector pixel;
        doc->Draw().ProjectPoint(C3dVector((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2),
                                 pixel.x, pixel.y);
        const C2iVector at = OnScreen(*doc, C2iVector(pixel.x + 2, pixel.y + 3));
        PointAt(*doc, at);
        DragFrom(at, {C2iVector(at.x + 20, at.y), C2iVector(at.x + 50, at.y), C2iVector(at.x + 80, at.y)});
        ASSERT_TRUE(BeatUntil([&] { return x() > x0 + 0.2; }, 5000)) << "the drag moved the sphere";
        Beat(300);
        const double x1 = x();

        ClickElement(time, "time controls|start");
        ASSERT_TRUE(BeatUntil([&] { return clock.CurrentFrame() == 0u; }, 5000));
        EXPECT_NEAR(x(), x0, 1e-6) << "at its key of time 0";
        ClickElement(time, "time controls|end");
        ASSERT_TRUE(BeatUntil([&] { return clock.CurrentFrame() == 10u; }, 5000));
        EXPECT_NEAR(x(), x1, 1e-6) << "the drag at 1 second was keyed there";
        ClickElement(time, "time controls|auto key");
        EXPECT_TRUE(BeatUntil([&] { return !clock.AnimationMode(); }, 5000)) << "a second click switches it off";
    }));
}

// What the started program's windows show of themselves on the screen. A process of its own.
class StartupFitDesktop : public StartupDesktop {};

// The time palette's window lies on the screen, its shadow too, and its client area below its
// menu bar holds its whole layout: the second row of the selection buttons shows.
TEST_F(StartupFitDesktop, TheTimePaletteLiesOnTheScreenWithItsWholeLayoutBelowItsMenuBar)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CUIHostCanvas* palette = app.PaletteManager().Window(CPaletteManager::kTimePalette);
        ASSERT_NE(palette, nullptr);
        ASSERT_TRUE(BeatUntil([&] { return palette->Visible(); }, 5000));
        Beat(300);
        const RECT screen = platform::WorkArea();
        const RECT outer = platform::GetWindowRect(palette->DestWindow());
        EXPECT_GE(outer.left, screen.left);
        EXPECT_GE(outer.top, screen.top);
        EXPECT_LE(outer.right, screen.right) << "the window ends on the screen";
        EXPECT_LE(outer.bottom, screen.bottom) << "the window ends on the screen";
        EXPECT_GT(platform::MenuBarRows(palette->DestWindow()), 0) << "the palette has its menu bar";
        const RECT client = platform::GetClientRect(palette->DestWindow());
        const POINT clientEnd = platform::ClientToScreen(palette->DestWindow(), POINT{client.right, client.bottom});
        CElement* last = nullptr;
        ASSERT_EQ(palette->HoElement()->FindByPathName("selection container|sel radial lights", last), kNoErr);
        const CiRect r = last->Translate(last->LocalLocation(), nullptr);
        const POINT bottom = platform::ClientToScreen(palette->DestWindow(), POINT{r.left, r.bottom});
        EXPECT_LE(bottom.y, clientEnd.y) << "the second row of buttons shows below the menu bar";
        EXPECT_LE(bottom.y, screen.bottom);
        // Laid out again, the palette keeps its size.
        const RECT before = platform::GetWindowRect(palette->DestWindow());
        app.PaletteManager().ResetPalettes();
        const RECT again = platform::GetWindowRect(palette->DestWindow());
        EXPECT_EQ(again.bottom - again.top, before.bottom - before.top);
        EXPECT_EQ(again.bottom, before.bottom);
    }));
}
