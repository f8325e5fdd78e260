// The control, display, create and edit palettes of the started program, driven by the pointer
// and keys, with the camera editor and the fly-around the control palette opens.

#include "quarn/shell/tests/StartupFixture.h"

// ---- The control palette --------------------------------------------------------------------------

namespace {

// What the document window is sent, seen on the bus ahead of every window.
struct SStartupTapped {
    int32_t kind = 0;
    std::string name, group;
    int32_t par2 = 0, par3 = 0, par4 = 0;
    C2iVector xy1;
};
std::vector<SStartupTapped>* gStartupTap = nullptr;

int32_t StartupTapProc(intptr_t, const CUIMessage* m, CCFEntryData*)
{
    if (gStartupTap && m)
        gStartupTap->push_back({m->MsgType(), m->IDName() ? m->IDName() : "", m->IDGroup() ? m->IDGroup() : "",
                                m->Par2(), m->Par3(), m->Par4(), m->XY1()});
    return 0;
}

class CStartupBusTap {
public:
    explicit CStartupBusTap(CUICmFunction& bus) : bus_(bus)
    {
        gStartupTap = &seen;
        (void)bus_.AddMember(kIdentity, &StartupTapProc);
        // First in the table: the windows that answer come after it.
        const CCFEntry entry = *bus_.GetEntry(bus_.Used() - 1);
        (void)bus_.Remove(bus_.Used() - 1, 1);
        (void)bus_.Insert(0, entry, 1);
    }
    ~CStartupBusTap()
    {
        (void)bus_.RemoveMember(kIdentity);
        gStartupTap = nullptr;
    }
    // The messages of that name (and kind, when given) to the document window.
    std::vector<SStartupTapped> ToDoc(const char* name, int32_t kind = -1) const
    {
        std::vector<SStartupTapped> out;
        for (const SStartupTapped& t : seen)
            if (t.name == name && (kind < 0 || t.kind == kind) && (t.group == "doc window" || kind >= 2))
                out.push_back(t);
        return out;
    }
    std::vector<SStartupTapped> seen;

private:
    static constexpr intptr_t kIdentity = 0x7A9C0;
    CUICmFunction& bus_;
};

class StartupControlDesktop : public StartupDesktop {
protected:
    // The tool tip fits around its text: the text's box at the top left of the text element,
    // which lies at (1, 2) in a window 3 wider and 4 higher than the box; every line is drawn
    // whole inside the window, the first starting a few rows below its top.
    void StartupTipFits(CMouseOverText* tip, const char* why)
    {
        tip->ForceUpdate();
        xtest::Pump(100);
        CElement* found = nullptr;
        ASSERT_EQ(tip->HoElement()->FindByPathName("mouse over text container", found), kNoErr);
        auto* text = dynamic_cast<CTxElement*>(found);
        ASSERT_NE(text, nullptr);
        CiRect box;
        ASSERT_EQ(text->TxBounds(box), kNoErr);
        const CiRect placed = text->Location(), at = tip->Destination();
        EXPECT_EQ(placed.TopLeft(), C2iVector(1, 2)) << why;
        EXPECT_EQ(box.TopLeft(), C2iVector(0, 0)) << why;
        EXPECT_EQ(at.Width(), box.Width() + 3) << why;
        EXPECT_EQ(at.Height(), box.Height() + 4) << why;
        EXPECT_EQ(placed.Height(), box.Height() + 2) << why;
        int32_t w = 0, h = 0;
        const uint32_t* pixels = platform::WindowPixels(tip->DestWindow(), w, h);
        ASSERT_NE(pixels, nullptr);
        ASSERT_GE(h, at.Height());
        // Text pixels are darker than the light grey ground.
        int32_t first = -1, last = -1;
        for (int32_t y = 0; y < at.Height(); ++y)
            for (int32_t x = 0; x < at.Width(); ++x)
                if ((pixels[size_t(y) * size_t(w) + size_t(x)] >> 8 & 0xFF) < 0xB0) {
                    first = first < 0 ? y : first;
                    last = y;
                }
        EXPECT_GE(first, 3) << why << ": the first line is drawn whole, the margins in the ground's grey";
        EXPECT_LE(first, 6) << why;
        EXPECT_LE(last, at.Height() - 3) << why << ": the last line is drawn whole";
    }
    // An element's rectangle on the screen.
    CiRect ScreenRect(CUIHostCanvas* window, const char* path)
    {
        CElement* found = nullptr;
        EXPECT_EQ(window->HoElement()->FindByPathName(path, found), kNoErr) << path;
        if (!found)
            return CiRect();
        const CiRect r = found->Translate(found->LocalLocation(), nullptr);
        const POINT tl = platform::ClientToScreen(window->DestWindow(), POINT{r.left, r.top});
        return CiRect(tl.y, tl.x, tl.y + r.Height(), tl.x + r.Width());
    }
    // A press, moves and a release made over time while the loop beats, as a hand drags.
    void HandDrag(int x0, int y0, int x1, int y1, int steps = 8, unsigned modifier = 0)
    {
        input_.SetPumping(false);
        input_.MoveTo(x0, y0);
        Beat(250);
        ::Display* x = input_.Display();
        const KeyCode mod = modifier ? XKeysymToKeycode(x, modifier) : 0;
        if (mod) {
            XTestFakeKeyEvent(x, mod, 1, 0);
            XSync(x, 0);
            Beat(100);
        }
        XTestFakeButtonEvent(x, 1, 1, 0);
        XSync(x, 0);
        std::thread hand([=] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            for (int i = 1; i <= steps; ++i) {
                XTestFakeMotionEvent(x, -1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 0);
                XSync(x, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            XTestFakeButtonEvent(x, 1, 0, 0);
            XSync(x, 0);
        });
        Beat(250 + steps * 40 + 400);
        hand.join();
        if (mod) {
            XTestFakeKeyEvent(x, mod, 0, 0);
            XSync(x, 0);
        }
        Beat(150);
    }
    // A click with a modifier held (Option is Alt).
    void ClickWith(int x0, int y0, unsigned modifier)
    {
        input_.SetPumping(false);
        input_.MoveTo(x0, y0);
        Beat(200);
        ::Display* x = input_.Display();
        const KeyCode mod = modifier ? XKeysymToKeycode(x, modifier) : 0;
        if (mod) {
            XTestFakeKeyEvent(x, mod, 1, 0);
            XSync(x, 0);
            Beat(100);
        }
        input_.Click(x0, y0);
        Beat(300);
        if (mod) {
            XTestFakeKeyEvent(x, mod, 0, 0);
            XSync(x, 0);
        }
        Beat(100);
    }
    // Clicks an element; while its pop-up menu runs, a hand picks item n (1-based, separators
    // count) of the menu that opened at the click.
    void PickFromMenu(CUIHostCanvas* window, const char* path, int item)
    {
        const CiRect r = ScreenRect(window, path);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        input_.SetPumping(false);
        input_.MoveTo(cx, cy);
        Beat(200);
        ::Display* x = input_.Display();
        std::thread hand([=] {
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            // The menu's left edge is at the point, its first cell just under its top.
            const int ix = cx + 20, iy = cy + 3 + (item - 1) * 19 + 9;
            XTestFakeMotionEvent(x, -1, ix, iy, 0);
            XSync(x, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            XTestFakeButtonEvent(x, 1, 1, 0);
            XSync(x, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            XTestFakeButtonEvent(x, 1, 0, 0);
            XSync(x, 0);
        });
        input_.Click(cx, cy);
        Beat(1800);
        hand.join();
        Beat(200);
    }
};

} // namespace

// The view selector steps by a drag of more than 12 pixels (stopping at the ends) and by a click
// in either half (wrapping); each step tells the document window the view code, and Option-click
// resets the views. The selector's picture shows the index.
TEST_F(StartupControlDesktop, TheViewSelectorStepsByDragAndClickAndTellsTheDocumentWindow)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(palette, nullptr);
        ASSERT_TRUE(palette->Visible());
        Beat(300);
        CStartupBusTap tap(app.PaletteManager().Commands());
        const CiRect r = ScreenRect(palette, "view control");
        const int y = (r.top + r.bottom) / 2, left = r.left + 24, right = r.right - 24;
        auto* selector = dynamic_cast<CImElement*>(palette->ViewControl());
        ASSERT_NE(selector, nullptr);
        ASSERT_EQ(palette->viewIndex, 0) << "a new document looks through the director";
        // The set-up kept the nano preview's place in the palette window.
        CElement* nano = nullptr;
        ASSERT_EQ(palette->HoElement()->FindByPathName("nano preview", nano), kNoErr);
        EXPECT_EQ(CControlPalette::NanoPreviewRect(*palette), nano->Translate(nano->LocalLocation(), nullptr));
        EXPECT_TRUE(CControlPalette::NanoPreviewRect(*palette).NotEmpty());

        struct SStep {
            const char* what;
            int from;       // index before
            int dragBy;     // pixels dragged (0: a click)
            int clickX;     // where the click or the drag starts
            int expected;   // index after
        };
        const SStep steps[] = {
            {"a drag of 16 pixels to the right steps one", 0, 16, left, 1},
            {"a drag of 8 pixels steps nothing, and as a click on the left half steps back", 1, 8, left, 0},
            {"a click on the left half of index 0 wraps to 7", 0, 0, left, 7},
            {"a drag to the right at 7 stays 7", 7, 40, left, 7},
            {"a click on the right half of 7 wraps to 0", 7, 0, right, 0},
            {"a click on the right half steps on", 0, 0, right, 1},
        };
        for (const SStep& s : steps) {
            ASSERT_EQ(palette->viewIndex, s.from) << s.what;
            tap.seen.clear();
            if (s.dragBy)
                HandDrag(s.clickX, y, s.clickX + s.dragBy, y, 4);
            else
                ClickWith(s.clickX, y, 0);
            EXPECT_EQ(palette->viewIndex, s.expected) << s.what;
            EXPECT_EQ(selector->IxImage()->Index(), s.expected) << s.what;
            const auto told = tap.ToDoc("view control", CUIMessage::kUIMsgNotify);
            ASSERT_FALSE(told.empty()) << s.what;
            EXPECT_EQ(told.back().par2, CControlPalette::ViewCodeOfIndex(s.expected)) << s.what;
        }
        // Option-click: the views are reset (code 8) and the selector goes to the director.
        tap.seen.clear();
        ClickWith(left, y, XK_Alt_L);
        EXPECT_EQ(palette->viewIndex, 0);
        const auto reset = tap.ToDoc("view control", CUIMessage::kUIMsgNotify);
        ASSERT_FALSE(reset.empty());
        EXPECT_EQ(reset.front().par2, 8);
        // The orthographic views have no camera controls: index 2 ("top") deactivates them.
        ClickWith(right, y, 0);
        ClickWith(right, y, 0);
        ASSERT_EQ(palette->viewIndex, 2);
        CElement* trackball = nullptr;
        ASSERT_EQ(palette->HoElement()->FindByPathName("trackball control", trackball), kNoErr);
        EXPECT_FALSE(trackball->Active());
        ClickWith(left, y, 0);
        EXPECT_TRUE(trackball->Active());
    }));
}

// The camera pads send a drag to the document window: a begin, steps with the movement and an
// end. Their hit maps restrict the movement: the bottom strip of a pad moves sideways only, the
// right strip up and down only, and the right strip of the Y-Z pad turns the movement into a
// sideways step the other way round. A click without movement sends no drag; a double click
// opens the camera editor instead.
TEST_F(StartupControlDesktop, TheCameraPadsDragTheCameraAlongTheirRegions)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(palette, nullptr);
        Beat(300);
        CStartupBusTap tap(app.PaletteManager().Commands());
        struct SPadCase {
            const char* what;
            const char* pad;
            int x, y;       // the press, in the pad
            int dx, dy;     // the hand's movement
            int sx, sy;     // the sign of the steps' movement (0: none)
        };
        const SPadCase cases[] = {
            {"the free middle moves both ways", "camera XY control", 20, 20, 24, 16, 1, 1},
            {"the bottom strip moves sideways only", "camera XZ control", 20, 51, 24, 16, 1, 0},
            {"the right strip moves up and down only", "camera XY control", 51, 20, 24, 16, 0, 1},
            {"the Y-Z pad's right strip steps sideways, the other way", "camera YZ control", 51, 20, 24, 16, -1, 0},
        };
        for (const SPadCase& c : cases) {
            tap.seen.clear();
            const CiRect r = ScreenRect(palette, c.pad);
            HandDrag(r.left + c.x, r.top + c.y, r.left + c.x + c.dx, r.top + c.y + c.dy, 6);
            const auto begins = tap.ToDoc(c.pad, CUIMessage::kUIMsgTrackBegin);
            const auto steps = tap.ToDoc(c.pad, CUIMessage::kUIMsgTrack);
            const auto ends = tap.ToDoc(c.pad, CUIMessage::kUIMsgTrackEnd);
            EXPECT_EQ(begins.size(), 1u) << c.what;
            EXPECT_EQ(ends.size(), 1u) << c.what;
            ASSERT_FALSE(steps.empty()) << c.what;
            for (const SStartupTapped& s : steps) {
                EXPECT_EQ(s.xy1.x > 0 ? 1 : s.xy1.x < 0 ? -1 : 0, c.sx) << c.what << " " << s.xy1.x;
                EXPECT_EQ(s.xy1.y > 0 ? 1 : s.xy1.y < 0 ? -1 : 0, c.sy) << c.what << " " << s.xy1.y;
            }
        }
        // A click that does not move sends nothing; a double click opens the camera editor.
        tap.seen.clear();
        const CiRect ball = ScreenRect(palette, "trackball control");
        ClickWith((ball.left + ball.right) / 2, (ball.top + ball.bottom) / 2, 0);
        EXPECT_TRUE(tap.ToDoc("trackball control", CUIMessage::kUIMsgTrackBegin).empty());
        CUIHostCanvas* editor = app.PaletteManager().Window(CPaletteManager::kEditCamera);
        ASSERT_NE(editor, nullptr);
        EXPECT_FALSE(editor->Visible());
        input_.DoubleClick((ball.left + ball.right) / 2, (ball.top + ball.bottom) / 2);
        EXPECT_TRUE(BeatUntil([&] { return editor->Visible(); }, 5000)) << "the double click opens the camera editor";
        EXPECT_TRUE(tap.ToDoc("trackball control", CUIMessage::kUIMsgTrackBegin).empty());
        (void)editor->Hide();
    }));
}

// The control palette's two toggles reach the document window: a click on "textures on/off
// button" turns the textured preview off (render flag 0x200 cleared, the view drawn untextured)
// and a second one on again; "preview mode button" switches subdivision rendering (render flag
// 0x4000) on and off.
TEST_F(StartupControlDesktop, TheTextureAndPreviewModeTogglesSwitchTheWindowsRenderFlags)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_TRUE(doc && palette);
        Beat(300);
        CDocRenderOptions& options = doc->OptionCommands();
        const auto on = [&](uint32_t bit) { return (options.RenderFlags() & bit) != 0; };
        ASSERT_TRUE(on(kRenderTextures)) << "a new document draws its textures";
        ASSERT_FALSE(on(kRenderSubdivision));
        const auto click = [&](const char* name) {
            const CiRect r = ScreenRect(palette, name);
            ClickWith((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
        };
        click("textures on/off button");
        EXPECT_TRUE(BeatUntil([&] { return !on(kRenderTextures); }, 3000)) << "textures off";
        EXPECT_NE(options.viewDrawingFlags & CDocRenderOptions::kViewUntextured, 0u);
        click("textures on/off button");
        EXPECT_TRUE(BeatUntil([&] { return on(kRenderTextures); }, 3000)) << "textures on again";
        EXPECT_EQ(options.viewDrawingFlags & CDocRenderOptions::kViewUntextured, 0u);
        click("preview mode button");
        EXPECT_TRUE(BeatUntil([&] { return on(kRenderSubdivision); }, 3000)) << "preview mode on";
        click("preview mode button");
        EXPECT_TRUE(BeatUntil([&] { return !on(kRenderSubdivision); }, 3000)) << "and off";
    }));
}

// A sliding pad on a camera in tripod mode that follows a path moves it along the path: its path
// parameter grows with the drag to the right and its frame stays where it was; the same drag on
// the camera off its path moves the camera itself.
TEST_F(StartupControlDesktop, ASlidingPadMovesAPathCameraAlongItsPathAndAnyOtherCameraItself)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_TRUE(doc && palette);
        Beat(300);
        auto* camera = dynamic_cast<C3dCamera*>(doc->Document().CurrentCamera());
        ASSERT_NE(camera, nullptr);
        C3dObject::SetObjectFlags(C3dCamera::kCentreModes, camera, false);
        C3dObject::SetObjectFlags(C3dCamera::kCentreOnItself | C3dObject::kFollowPath, camera, true);
        camera->SetPathParameter(0.0f);
        camera->SetPendingKeyFlags(0);
        C3dVector before;
        camera->GetWorldPosition(before);
        const CiRect pad = ScreenRect(palette, "camera XZ control");
        // The pad's bottom strip moves sideways only.
        HandDrag(pad.left + 20, pad.top + 51, pad.left + 44, pad.top + 51, 6);
        EXPECT_GT(camera->PathParameter(), 0.0f) << "along the path";
        EXPECT_NE(camera->PendingKeyFlags() & 0x2u, 0u) << "the frame marked moved";
        C3dVector now;
        camera->GetWorldPosition(now);
        EXPECT_NEAR(now.x, before.x, 1e-6);
        EXPECT_NEAR(now.y, before.y, 1e-6);
        EXPECT_NEAR(now.z, before.z, 1e-6);

        C3dObject::SetObjectFlags(C3dObject::kFollowPath, camera, false);
        const float along = camera->PathParameter();
        HandDrag(pad.left + 20, pad.top + 51, pad.left + 44, pad.top + 51, 6);
        EXPECT_EQ(camera->PathParameter(), along);
        camera->GetWorldPosition(now);
        const double moved = std::fabs(now.x - before.x) + std::fabs(now.y - before.y) + std::fabs(now.z - before.z);
        EXPECT_GT(moved, 0.01) << "off its path the camera itself moves";
    }));
}

// The marquee shows as a white dotted frame in exclusive-or over the working view while the button
// is held, and the view is as it was after the release.
TEST_F(StartupControlDesktop, TheMarqueeShowsItsDottedBandWhileDraggedAndErasesItAtTheRelease)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        ClearSelection(doc->Document().Selection());
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        Beat(300);
        CElement* viewElement = doc->ViewElement();
        const CiRect view = doc->LocalToFulcrumDesktop(viewElement->Translate(viewElement->LocalLocation(), nullptr));
        ASSERT_GT(view.Width(), 200);
        ASSERT_GT(view.Height(), 150);
        ::Display* x = input_.Display();
        const uires::SPixels before = GrabScreen(x, view.left, view.top, view.Width(), view.Height());
        ASSERT_FALSE(before.argb.empty());
        // The band runs from (40, 40) to (160, 120) of the view.
        const int x0 = view.left + 40, y0 = view.top + 40, x1 = view.left + 160, y1 = view.top + 120;
        input_.SetPumping(false);
        input_.MoveTo(x0, y0);
        Beat(250);
        XTestFakeButtonEvent(x, 1, 1, 0);
        XSync(x, 0);
        uires::SPixels during;
        std::thread hand([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            for (int i = 1; i <= 4; ++i) {
                XTestFakeMotionEvent(x, -1, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, 0);
                XSync(x, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            during = GrabScreen(x, view.left, view.top, view.Width(), view.Height());
            XTestFakeButtonEvent(x, 1, 0, 0);
            XSync(x, 0);
        });
        Beat(250 + 4 * 40 + 500 + 500);
        hand.join();
        Beat(400);
        const uires::SPixels after = GrabScreen(x, view.left, view.top, view.Width(), view.Height());
        ASSERT_EQ(during.argb.size(), before.argb.size());
        ASSERT_EQ(after.argb.size(), before.argb.size());
        // Along the band's top and left sides (away from the pointer's corner), within two pixels
        // of where the press was: one line of dots, every other pixel turned over (far from what
        // it was); after the release all as before.
        int top = 0, left = 0, changedAfter = 0;
        const auto look = [&](int vx, int vy, int& count) {
            const size_t i = size_t(vy) * before.width + size_t(vx);
            const uint32_t was = before.argb[i] & 0xFFFFFFu;
            count += Near(during.argb[i], was, 64) ? 0 : 1;
            changedAfter += (after.argb[i] & 0xFFFFFFu) != was ? 1 : 0;
        };
        for (int d = -2; d <= 2; ++d) {
            for (int vx = 50; vx < 150; ++vx)
                look(vx, 40 + d, top);
            for (int vy = 50; vy < 110; ++vy)
                look(40 + d, vy, left);
        }
        EXPECT_GE(top, 45) << "the dots of the band's top";
        EXPECT_LE(top, 55) << "every other pixel";
        EXPECT_GE(left, 27) << "the dots of its left side";
        EXPECT_LE(left, 33);
        EXPECT_LT(changedAfter, 20) << "the band erased";
    }));
}

// The camera editor through the hand: a double click on the control palette's trackball opens
// it on the view's camera; a field of view typed past 180 shows 180 with a beep and its text
// selected; 45 typed over it and OK clicked give the camera that lens. The dialog is kept as "camera-editor.png" when asked.
// A process of its own.
class StartupCameraEditorDesktop : public StartupControlDesktop {
protected:
    static CiRect WindowOnScreen(CUIHostCanvas& window)
    {
        const RECT r = platform::GetWindowRect(window.DestWindow());
        return CiRect(r.top, r.left, r.bottom, r.right);
    }
};

TEST_F(StartupCameraEditorDesktop, AFieldOfViewTypedAndOkGiveTheViewsCameraItsLens)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        auto* editor = dynamic_cast<CEditCamera*>(app.PaletteManager().Window(CPaletteManager::kEditCamera));
        ASSERT_TRUE(doc && palette && editor);
        Beat(300);
        auto* camera = dynamic_cast<C3dCamera*>(doc->Document().CurrentCamera());
        ASSERT_NE(camera, nullptr);
        const CUndoableAction* last = doc->Document().UndoManager().LastAction();

        const CiRect ball = ScreenRect(palette, "trackball control");
        // A first click brings the palette forward; a click that does not move sends nothing.
        ClickWith((ball.left + ball.right) / 2, (ball.top + ball.bottom) / 2, 0);
        input_.DoubleClick((ball.left + ball.right) / 2, (ball.top + ball.bottom) / 2);
        ASSERT_TRUE(BeatUntil([&] { return editor->Visible(); }, 5000)) << "the double click opens the camera editor";
        EXPECT_EQ(editor->camera, camera) << "on the view's camera";
        Beat(200);
        ClickElement(editor, "tab 1 container|field of view");
        Beat(100);
        auto text = [&] {
            const char* t = editor->Field("field of view")->GetTextFieldText();
            return std::string(t ? t : "?");
        };
        ASSERT_EQ(text(), "60");
        // A 0 typed after the 60 makes 600: 180 is shown with a beep, the whole text selected,
        // so that 45 typed next takes its place.
        const int beeps = editor->beeps;
        input_.Key(XK_End);
        Beat(40);
        input_.Type("0");
        ASSERT_TRUE(BeatUntil([&] { return editor->beeps > beeps; })) << text();
        EXPECT_EQ(text(), "180");
        EXPECT_EQ(editor->state.fieldOfView, 180.0);
        input_.Type("45");
        ASSERT_TRUE(BeatUntil([&] { return editor->state.fieldOfView == 45.0; }))
            << "the typed field of view: " << text();
        Beat(200);
        (void)StartupGrab(input_, WindowOnScreen(*editor), "camera-editor");
        ClickElement(editor, "ok");
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return !editor->Visible();
        })) << "OK closes the editor";
        EXPECT_NEAR(camera->viewAngle, 45.0 * 3.14159265358979 / 180.0, 1e-6);
        // The director's camera is edited without an undo step, any other with one.
        EXPECT_EQ(doc->Document().UndoManager().LastAction() != last, camera != doc->Document().StandardCamera(7));
    }));
}

// The attributes chiclet on the selected main camera opens the editor on it with its three
// tabs; the hierarchy pop-up switches the offset fields to the camera's own transform and back;
// the animation tab's clicks (trajectory always shown, tangents on) and the object picked
// from the links tab's track pop-up reach the camera on OK.
// The tab is kept as "camera-tabs.png" when asked. A process of its own.
class StartupCameraTabsDesktop : public StartupCameraEditorDesktop {};

TEST_F(StartupCameraTabsDesktop, TheMainCamerasAnimationOptionsAreClickedAndWrittenOnOk)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* editor = dynamic_cast<CEditCamera*>(app.PaletteManager().Window(CPaletteManager::kEditCamera));
        ASSERT_TRUE(doc && editor);
        Beat(300);
        CQuarn3dDocument& document = doc->Document();
        auto* main = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
        ASSERT_NE(main, nullptr);
        ClearSelection(document.Selection());
        ASSERT_TRUE(SelectObject(document.Selection(), main, true));
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CElement* chiclet = doc->Chiclet(1);
        ASSERT_TRUE(chiclet && chiclet->Visible()) << "a selected camera shows the attributes chiclet";
        const uint32_t flags0 = main->Flags();
        ASSERT_FALSE(flags0 & (C3dObject::kShowTrajectory | 0x200u));

        const CiRect c = chiclet->Translate(chiclet->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(doc->DestWindow(), POINT{(c.left + c.right) / 2, (c.top + c.bottom) / 2});
        input_.SetPumping(false);
        input_.MoveTo(at.x, at.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        input_.Click(at.x, at.y);
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return editor->Visible();
        })) << "the chiclet opens the camera editor";
        EXPECT_EQ(editor->camera, main);
        EXPECT_TRUE(editor->editingMain);
        Beat(200);
        // The hierarchy pop-up's second item shows the camera's own transform, not for typing;
        // the first shows the placement again.
        auto label = [&] {
            CElement* e = nullptr;
            (void)editor->HoElement()->FindByPathName("tab 1 container|hierarchy text", e);
            auto* t = dynamic_cast<CTxElement*>(e);
            return std::string(t && t->TxString() ? t->TxString() : "?");
        };
        const std::string world = label();
        const std::string placed = editor->Field("offset x")->GetTextFieldText();
        // The dialog opened beside the pointer; up at the top the long pop-up opens downwards
        // from the click, where the hand looks for its items.
        {
            const RECT placedAt = platform::GetWindowRect(editor->DestWindow());
            (void)platform::MoveWindow(editor->DestWindow(), placedAt.left, 0, placedAt.right - placedAt.left,
                                       placedAt.bottom - placedAt.top);
            Beat(200);
        }
        PickFromMenu(editor, "tab 1 container|hierarchy text", 2);
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return editor->viewMode == 2;
        })) << "the second item";
        EXPECT_NE(label(), world);
        EXPECT_FALSE(editor->Field("offset x")->IsEnabled()) << "only the placement takes typing";
        char own[32];
        std::snprintf(own, sizeof own, "%g", main->GetTransform().mainMatrix.m[3][0] * 100.0);
        EXPECT_NEAR(std::atof(editor->Field("offset x")->GetTextFieldText()), std::atof(own), 0.01);
        PickFromMenu(editor, "tab 1 container|hierarchy text", 1);
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return editor->viewMode == 1;
        })) << "the first item";
        EXPECT_EQ(label(), world);
        EXPECT_EQ(std::string(editor->Field("offset x")->GetTextFieldText()), placed);
        ClickElement(editor, "tab 3");
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return editor->currentTab == 3;
        })) << "the animation tab";
        for (const char* option : {"tab 3 container|anim check traj show always", "tab 3 container|anim check show tangents"}) {
            ClickElement(editor, option);
            Beat(150);
            (void)app.Process();
        }
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return editor->state.trajectory == 2 && editor->state.showTangents == 1;
        })) << editor->state.trajectory << " " << editor->state.showTangents;
        EXPECT_EQ(main->Flags(), flags0) << "nothing reaches the camera before OK";
        (void)StartupGrab(input_, WindowOnScreen(*editor), "camera-tabs");
        // The links tab: the track pop-up's first object (after "None" and the separator).
        ClickElement(editor, "tab 2");
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return editor->currentTab == 2;
        })) << "the links tab";
        const std::vector<C3dObject*> listed = editor->LinkMenuObjects(false);
        ASSERT_FALSE(listed.empty());
        for (C3dObject* o : listed)
            EXPECT_NE(o->FamilyCode(), FourCC("camr")) << "no camera is listed";
        PickFromMenu(editor, "tab 2 container|link text track", 3);
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return editor->state.track == listed[0];
        })) << "the picked object is the track target";
        EXPECT_EQ(main->TrackTarget(), nullptr) << "not before OK";
        ClickElement(editor, "ok");
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return !editor->Visible();
        })) << "OK closes the editor";
        EXPECT_TRUE(main->Flags() & C3dObject::kShowTrajectory);
        EXPECT_FALSE(main->Flags() & C3dObject::kShowTrajectorySelected);
        EXPECT_TRUE(main->Flags() & 0x200u) << "tangents shown";
        EXPECT_EQ(main->TrackTarget(), listed[0]) << "the camera tracks the picked object";
    }));
}

// The fly-around chosen from the menu circles the scene through its own camera, frame after
// frame, until a real Escape ends it and gives the view back. The tour is kept as
// "fly-around.png" when asked.
// A process of its own.
class StartupFlyAroundDesktop : public StartupCameraEditorDesktop {};

TEST_F(StartupFlyAroundDesktop, TheFlyAroundCirclesTheSceneUntilEscape)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        C3dObject* view = doc->Document().CurrentCamera();
        // The window takes the keys: the pointer rests in its view.
        const CiRect r = WindowOnScreen(*doc);
        input_.SetPumping(false);
        input_.MoveTo((r.left + r.right) / 2, r.bottom - 40);
        Beat(300);
        (void)BeatUntil([&] { return SDL_GetKeyboardFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 3000);
        std::atomic<bool> touring{false};
        ::Display* x = input_.Display();
        const char* shots = std::getenv("QUARN_SHOT_DIR");
        std::thread hand([&, x] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            touring = doc->Document().CurrentCamera() != view;
            if (shots)
                (void)uires::WritePng(std::string(shots) + "/fly-around.png",
                                      GrabScreen(x, r.left, r.top, r.Width(), r.Height()));
            const KeyCode escape = XKeysymToKeycode(x, XK_Escape);
            XTestFakeKeyEvent(x, escape, 1, 0);
            XTestFakeKeyEvent(x, escape, 0, 0);
            XSync(x, 0);
        });
        const auto start = std::chrono::steady_clock::now();
        StartupChooseCommand(app, MenuCode("flya"));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hand.join();
        EXPECT_TRUE(touring) << "the tour's own camera shows the scene";
        EXPECT_GT(seconds, 1.0) << "the tour ran until the key";
        EXPECT_EQ(doc->Document().CurrentCamera(), view) << "Escape gives the view back";
    }));
}

// The option menus pop up at the click and act on the choice: the director's camera menu passes
// its codes ('eyel', 'to__', 'from') on to the document window; the render options menu switches
// the render modes of the document, one at a time; the view options menu chooses a view.
// A click on the nano preview renders the scene into it at the next quiet heartbeats: the blank
// picture becomes the ray-traced view (more than one colour, opaque); in the wireframe mode a
// change the document window reports during a drag draws the wireframe at once, a picture of its
// own.
TEST_F(StartupControlDesktop, AClickOnTheNanoPreviewRendersTheSceneIntoIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(palette, nullptr);
        Beat(300);
        CElement* found = nullptr;
        ASSERT_EQ(palette->HoElement()->FindByPathName("nano preview", found), kNoErr);
        auto* nano = dynamic_cast<CImElement*>(found);
        ASSERT_TRUE(nano && nano->Image());
        CImage* picture = nano->Image();
        auto pixels = [&] {
            std::vector<uint32_t> out;
            CHolder hold(picture, true);
            const CiRect all = picture->TotalArea();
            CImNavigator nav(picture, &all);
            for (int32_t y = 0; y < all.Height(); ++y)
                for (int32_t x = 0; x < all.Width(); ++x)
                    out.push_back(nav.AtAbs(x, y)->Get());
            return out;
        };
        auto colours = [](const std::vector<uint32_t>& p) {
            std::vector<uint32_t> sorted = p;
            std::sort(sorted.begin(), sorted.end());
            return size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
        };
        // Forty spheres: a picture of more than one slice.
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        Beat(300);
        ASSERT_TRUE(picture->ZeroIVs());
        const uint32_t slices = palette->NanoSlices();
        const CiRect r = ScreenRect(palette, "nano preview");
        ClickWith((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
        // Slices of at most a few ticks each until the picture is whole.
        ASSERT_TRUE(BeatUntil([&] { return palette->NanoSlices() > slices && !palette->NanoPending(); }, 30000))
            << "the slices ran";
        const std::vector<uint32_t> rendered = pixels();
        EXPECT_GT(colours(rendered), 8u) << "the scene, not a blank";
        EXPECT_TRUE(std::all_of(rendered.begin(), rendered.end(), [](uint32_t p) { return p >> 24 == 0xFF; }));
        EXPECT_FALSE(palette->NanoPending());
        Beat(200);
        (void)StartupGrab(input_, r, "nano");

        palette->nanoMode = MenuCode("wire");
        CUIMessage changed(CUIMessage::kUIMsgTrack, "objinfochanged", nullptr, "control palette",
                           CUIMessage::kMsgGlobal);
        changed.SetPar0(intptr_t(int32_t(0x80000005u)));
        (void)palette->DispatchUIMessage(&changed);
        const std::vector<uint32_t> wire = pixels();
        EXPECT_NE(wire, rendered) << "the wireframe";
        EXPECT_GT(colours(wire), 1u);

        // Sky only: the scene's objects are left out, so one more sphere changes nothing.
        const auto whole = [&] {
            palette->UpdateNanoPreview();
            EXPECT_TRUE(BeatUntil([&] { return !palette->NanoPending(); }, 30000));
            return pixels();
        };
        palette->nanoMode = MenuCode("skyo");
        const std::vector<uint32_t> sky = whole();
        EXPECT_GT(colours(sky), 1u) << "the sky";
        EXPECT_NE(sky, rendered) << "without the ground and the spheres";
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        EXPECT_EQ(whole(), sky) << "a new object is not in the sky-only picture";
        palette->nanoMode = MenuCode("full");

        // Another source view: the picture through the top view's camera, not the current one's.
        palette->nanoSource = MenuCode("curv");
        const std::vector<uint32_t> current = whole();
        palette->nanoSource = MenuCode("top ");
        EXPECT_NE(whole(), current) << "the top view";
        palette->nanoSource = MenuCode("curv");
        EXPECT_EQ(whole(), current);
    }));
}

// The nano preview renders with a sky of its own: a copy of the document's whose fog and haze
// follow the preview's view (hidden in the orthographic views, shown through cameras and in the
// sky alone), while the document's sky keeps its flags. A window with views still to draw makes
// the heartbeat's piece wait, the work left pending.
TEST_F(StartupControlDesktop, TheNanoPreviewRendersWithItsOwnSky)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(palette, nullptr);
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        C3dDocument& document = doc->Document();
        auto* sky = dynamic_cast<C3dSky*>(document.Sky());
        ASSERT_NE(sky, nullptr);
        C3dObject* director = document.StandardCamera(7);
        C3dObject* top = document.StandardCamera(1);
        ASSERT_TRUE(director && top);
        const struct {
            uint32_t mode;
            uint32_t source;
            C3dObject* current;
            uint32_t skyBits;  // haze 0x1, fog 0x10
            bool hidden;       // sky flag 0x400 of the preview's sky
        } cases[] = {
            {MenuCode("full"), MenuCode("top "), director, 0x1, true},  {MenuCode("skyo"), MenuCode("top "), top, 0x0, false},
            {MenuCode("full"), MenuCode("curv"), director, 0x0, false}, {MenuCode("full"), MenuCode("curv"), top, 0x1, true},
            {MenuCode("full"), MenuCode("camv"), top, 0x1, false},      {MenuCode("full"), MenuCode("camv"), top, 0x0, true},
            {MenuCode("full"), MenuCode("dire"), director, 0x10, false}, {MenuCode("skyo"), MenuCode("dire"), director, 0x0, false},
        };
        const uint32_t kept = sky->SkyFlags;
        for (const auto& c : cases) {
            palette->nanoMode = c.mode;
            palette->nanoSource = c.source;
            document.SetCurrentCamera(c.current);
            sky->SkyFlags = (kept & ~0x411u) | c.skyBits | (c.hidden ? 0u : 0x400u);
            const uint32_t before = sky->SkyFlags;
            ASSERT_EQ(palette->PrepareNanoSky(top), kNoErr);
            C3dSky* own = palette->NanoSky();
            ASSERT_NE(own, nullptr);
            EXPECT_NE(own, sky);
            EXPECT_TRUE(own->CloudTextures[0] && own->CloudTextures[1]);
            EXPECT_EQ((own->SkyFlags & 0x400u) != 0, c.hidden) << std::hex << c.mode << " " << c.source;
            EXPECT_EQ(own->SkyFlags & ~0x400u, before & ~0x400u) << "the document's other settings";
            EXPECT_EQ(sky->SkyFlags, before) << "the document's sky is left alone";
        }

        // The picture: in the sky alone through the top view's (orthographic) current camera,
        // thick haze shows, as it does through a camera.
        CImage* picture = palette->NanoImage();
        ASSERT_NE(picture, nullptr);
        auto pixels = [&] {
            palette->UpdateNanoPreview();
            EXPECT_TRUE(BeatUntil([&] { return !palette->NanoPending(); }, 30000));
            std::vector<uint32_t> out;
            CHolder hold(picture, true);
            const CiRect all = picture->TotalArea();
            CImNavigator nav(picture, &all);
            for (int32_t y = 0; y < all.Height(); ++y)
                for (int32_t x = 0; x < all.Width(); ++x)
                    out.push_back(nav.AtAbs(x, y)->Get());
            return out;
        };
        palette->nanoAuto = 1;
        palette->nanoMode = MenuCode("skyo");
        palette->nanoSource = MenuCode("camv");
        document.SetCurrentCamera(top);
        sky->SkyFlags = kept & ~0x411u;
        const std::vector<uint32_t> clear = pixels();
        sky->SkyFlags = (kept & ~0x411u) | 0x1u;
        sky->HazeAmount = 5.0;
        const std::vector<uint32_t> hazy = pixels();
        EXPECT_NE(hazy, clear) << "the haze shows in the sky alone";
        EXPECT_EQ(palette->NanoSky()->SkyFlags & 0x400u, 0u);

        // Views still to draw: the heartbeat's piece waits and the preview stays pending.
        palette->RefreshNanoPreview();
        ASSERT_TRUE(palette->NanoPending());
        const uint32_t slices = palette->NanoSlices();
        const uint32_t redraw = doc->RedrawFlags();
        doc->SetRedrawFlags(redraw | CDocWindow::kRedrawScene);
        EXPECT_EQ(palette->RenderNanoPreviewIdle(), 26);
        EXPECT_EQ(palette->NanoSlices(), slices);
        EXPECT_TRUE(palette->NanoPending());
        doc->SetRedrawFlags(redraw & ~CDocWindow::kRedrawAll);
        EXPECT_NE(palette->RenderNanoPreviewIdle(), 26);
        EXPECT_GT(palette->NanoSlices(), slices);
        palette->nanoMode = MenuCode("full");
        palette->nanoSource = MenuCode("curv");
        document.SetCurrentCamera(director);
        sky->SkyFlags = kept;
    }));
}

TEST_F(StartupControlDesktop, TheOptionMenusActOnTheDocument)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(palette, nullptr);
        ASSERT_NE(doc, nullptr);
        // The palette stands at the desktop's left: the menus open to the right of the click.
        ASSERT_LT(palette->Destination().right, 400);
        Beat(300);
        CStartupBusTap tap(app.PaletteManager().Commands());
        C3dDocument& document = doc->Document();
        ASSERT_EQ(document.CurrentCamera(), document.StandardCamera(7));
        // Menu 204: Center, Center on Selection, Eye Level, -, Director to Camera, Camera to
        // Director, -, Edit Camera.
        for (const auto& [item, code] : {std::pair{3, "eyel"}, std::pair{5, "to__"}, std::pair{6, "from"}}) {
            tap.seen.clear();
            PickFromMenu(palette, "camera options menu", item);
            const auto told = tap.ToDoc("camera options menu", CUIMessage::kUIMsgNotify);
            ASSERT_EQ(told.size(), 1u) << code;
            EXPECT_EQ(uint32_t(told[0].par2), MenuCode(reinterpret_cast<const char(&)[5]>(*code))) << code;
        }

        // Menu 202: Trackball, Center on Selection, Free Movement, Tripod: the choice becomes
        // the director's camera mode, and the menu checks the mode the camera has.
        C3dObject* director = document.StandardCamera(7);
        ASSERT_NE(director, nullptr);
        struct TrackballItem {
            int item;
            uint32_t flags, code;
        };
        for (const TrackballItem& t : {TrackballItem{3, 0x10000u, FourCC("free")}, TrackballItem{4, 0x28000u, FourCC("trpd")},
                                       TrackballItem{2, 0x24000u, FourCC("cnts")}, TrackballItem{1, 0x22000u, FourCC("trak")}}) {
            PickFromMenu(palette, "trackball options menu", t.item);
            EXPECT_EQ(palette->trackballMode, t.code) << "item " << t.item;
            EXPECT_EQ(director->Flags() & 0x3E000u, t.flags) << "item " << t.item;
        }

        // Menu 213: Perspective, 360, -, Mask, Distance, Altitude: Distance on, then Mask
        // takes its place, then Mask off leaves none.
        uint32_t& flags = doc->OptionCommands().RenderFlags();
        const uint32_t modes = kRenderMask | kRenderDistance | kRenderAltitude;
        flags &= ~modes;
        PickFromMenu(palette, "render options menu", 5);
        EXPECT_EQ(flags & modes, kRenderDistance);
        PickFromMenu(palette, "render options menu", 4);
        EXPECT_EQ(flags & modes, kRenderMask);
        PickFromMenu(palette, "render options menu", 4);
        EXPECT_EQ(flags & modes, 0u);
        EXPECT_NE(doc->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);

        // Menu 201: Director, Camera, Top, ...: "Top" gives index 2 and view code 1.
        tap.seen.clear();
        PickFromMenu(palette, "view options menu", 3);
        EXPECT_EQ(palette->viewIndex, 2);
        const auto view = tap.ToDoc("view control", CUIMessage::kUIMsgNotify);
        ASSERT_FALSE(view.empty());
        EXPECT_EQ(view.back().par2, 1);
    }));
}

// The two-line display above the time read-out shows the help of the control under the pointer
// and clears when the pointer leaves the palette; the progress of a long operation shows its
// percentage there, a progress that ends short of 100 % shows 100 % before the display clears,
// and progress advanced on another thread reaches the display through the palette's heartbeat.
TEST_F(StartupControlDesktop, TheDisplayShowsHelpAndProgress)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        ASSERT_NE(palette, nullptr);
        Beat(300);
        struct SHelp {
            const char* element;
            const char* title;
            const char* text;
        };
        const SHelp helps[] = {
            {"trackball control", "Trackball", "Drag to turn the camera."},
            {"camera XZ control", "Move X-Z", "Drag to move the camera over the ground."},
            {"view control", "View", "Drag for a view; Option-click resets."},

            {"nano preview", "Nano Preview", "A small render; click to update it."},
        };
        for (const SHelp& h : helps) {
            const CiRect r = ScreenRect(palette, h.element);
            input_.SetPumping(false);
            input_.MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2 - 4);
            EXPECT_TRUE(BeatUntil([&] { return palette->TopText() == h.title; }, 3000)) << h.element;
            EXPECT_EQ(palette->BottomText(), h.text) << h.element;
            EXPECT_TRUE(palette->BottomLineShown()) << h.element;
            EXPECT_EQ(palette->TopTextSize(), 12) << h.element;
            // The description fits its line, drawn smaller when it has to.
            CiRect covered;
            ASSERT_EQ(palette->Line(1)->TxBounds(covered), kNoErr);
            EXPECT_LE(covered.Width(), palette->Line(1)->Location().Width()) << h.element;
            EXPECT_GE(palette->LineSize(1), CControlPalette::kMultiplexSmallest) << h.element;
        }
        // Off the palette, the display clears.
        input_.MoveTo(palette->Destination().right + 300, 400);
        EXPECT_TRUE(BeatUntil([&] { return palette->TopText() == " "; }, 3000));

        // A bottom text of two characters (a size alone) hides the bottom line.
        CUIMessage two(CUIMessage::EUIMsgType(5), "12Rendering", "13", "control palette", CUIMessage::kMsgLocal);
        (void)palette->DispatchUIMessage(&two);
        EXPECT_EQ(palette->TopText(), "Rendering");
        EXPECT_FALSE(palette->BottomLineShown());

        // Progress on this thread: 37 % and then the end.
        {
            CProgress level(100, "Working", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            (void)level.Advance(nullptr, 37);
            EXPECT_EQ(palette->BottomText(), "37%");
        }
        EXPECT_EQ(palette->LastProgressText(), "12100%") << "the end shows 100 % first";
        EXPECT_EQ(palette->TopText(), " ") << "then the display clears";

        // Progress on another thread waits for the user-interface thread's heartbeat.
        std::atomic<bool> advanced{false}, finish{false};
        std::thread worker([&] {
            CProgress level(10, "Elsewhere", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            (void)level.Advance(nullptr, 5);
            advanced = true;
            while (!finish)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        while (!advanced)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_NE(palette->BottomText(), "50%") << "nothing drawn off the user-interface thread";
        EXPECT_TRUE(BeatUntil([&] { return palette->BottomText() == "50%"; }, 3000))
            << palette->TopText() << " / " << palette->BottomText();
        finish = true;
        worker.join();
        EXPECT_TRUE(BeatUntil([&] { return palette->TopText() == " "; }, 3000));
        // The tool tip comes beside an element a moment after the pointer came to rest on it,
        // above it when there is room (else below and 12 pixels further right).
        const CiRect element = ScreenRect(palette, helps[3].element);
        input_.MoveTo((element.left + element.right) / 2, (element.top + element.bottom) / 2 - 4);
        auto* tip = dynamic_cast<CMouseOverText*>(app.PaletteManager().Window(CPaletteManager::kMouseOverText));
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(BeatUntil([&] { return tip->Visible(); }, 4000)) << "the tool tip shows";
        EXPECT_EQ(tip->Shown(), helps[3].text);
        const CiRect at = tip->Destination();
        EXPECT_TRUE(at.left == element.right + 2 || at.left == element.right + 14) << at.left << " " << element.right;
        EXPECT_TRUE(at.bottom <= element.top || at.top >= element.bottom) << "beside the element, not over it";
        StartupTipFits(tip, "nano preview");

        // The display palette's pan button lies near the desktop's right edge: its tip opens to
        // the button's left (12 pixels further right when it goes below).
        auto* display = dynamic_cast<CUIHostCanvas*>(app.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_NE(display, nullptr);
        const CiRect pan = ScreenRect(display, "pan");
        input_.MoveTo((pan.left + pan.right) / 2 - 1, (pan.top + pan.bottom) / 2);
        input_.MoveTo((pan.left + pan.right) / 2, (pan.top + pan.bottom) / 2);
        EXPECT_TRUE(BeatUntil([&] { return tip->Visible() && tip->Shown() == "Drag to pan the view."; }, 4000))
            << tip->Shown();
        const CiRect beside = tip->Destination();
        ASSERT_GE(pan.right + beside.Width() + 2, app.FulcrumDesktop().right) << "the button is not near the edge";
        EXPECT_TRUE(beside.right == pan.left - 2 || beside.right == pan.left + 10) << beside.right << " " << pan.left;
        StartupTipFits(tip, "pan");
    }));
}

// The control palette's settings in the preferences record come back at the next start; codes
// of older records are converted (the anti-aliasing codes and the object list codes that named
// the optimizer too), a projection request sets the render mode bytes, an invalid record changes
// nothing and codes nobody knows change nothing in the document.
TEST_F(StartupTest, TheControlPalettesSettingsComeBackFromThePreferencesAndOldCodesAreConverted)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* palette = dynamic_cast<CControlPalette*>(app.PaletteManager().Window(CPaletteManager::kControlPalette));
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(palette, nullptr);
        ASSERT_NE(doc, nullptr);
        auto word = [](uint8_t* r, uint32_t at, const char (&code)[5]) {
            const uint32_t v = MenuCode(code);
            for (uint32_t i = 0; i < 4; ++i)
                r[at + i] = uint8_t(v >> (8 * i));
        };
        struct SCase {
            const char* what;
            uint32_t at;
            char code[5];
            uint32_t CControlPalette::*field;
            char expected[5];
        };
        const SCase cases[] = {
            {"'spo1' gives the aggressive list", 0x24, "spo1", &CControlPalette::objectList, "agol"},
            {"'spo1' gives the BSP optimizer", 0x24, "spo1", &CControlPalette::optimizer, "bspo"},
            {"'spop' gives the minimal list", 0x24, "spop", &CControlPalette::objectList, "miol"},
            {"'spop' gives the grid", 0x24, "spop", &CControlPalette::optimizer, "grio"},
            {"'anl0' gives normal anti-aliasing", 0x20, "anl0", &CControlPalette::antialias, "regq"},
            {"'anl1' gives fine anti-aliasing", 0x20, "anl1", &CControlPalette::antialias, "supq"},
            {"'anti' gives none", 0x20, "anti", &CControlPalette::antialias, "defq"},
            {"the nano mode", 0x14, "wire", &CControlPalette::nanoMode, "wire"},
            {"the trackball mode", 0x1C, "free", &CControlPalette::trackballMode, "free"},
        };
        std::vector<uint8_t> base(PreferencesRecord(), PreferencesRecord() + kPreferencesSize);
        base[0] = 1, base[1] = base[2] = base[3] = 0;
        for (const SCase& c : cases) {
            std::vector<uint8_t> record = base;
            word(record.data(), c.at, c.code);
            palette->RestoreSettings(record.data());
            EXPECT_EQ(palette->*c.field, MenuCode(c.expected)) << c.what;
        }
        // The converted quality reaches the document.
        EXPECT_EQ(uint32_t(doc->OptionCommands().GetRenderOptionState(0)), MenuCode("defq"));
        // A projection request: 'dist' is the perspective with the distance mode alone.
        std::vector<uint8_t> request = base;
        word(request.data(), 0x28, "dist");
        palette->RestoreSettings(request.data());
        EXPECT_EQ(palette->modeBytes[0], 0);
        EXPECT_EQ(palette->modeBytes[1], 1);
        EXPECT_EQ(palette->modeBytes[2], 0);
        EXPECT_EQ(palette->projection, MenuCode("pers"));
        EXPECT_NE(doc->OptionCommands().RenderFlags() & kRenderDistance, 0u);
        // Saved and restored, the settings stay; the request word is 0 after a save.
        palette->nanoSource = MenuCode("top ");
        std::vector<uint8_t> saved = base;
        palette->SaveSettings(saved.data());
        EXPECT_EQ(saved[0x28] | saved[0x29] | saved[0x2A] | saved[0x2B], 0);
        palette->nanoSource = MenuCode("curv");
        palette->RestoreSettings(saved.data());
        EXPECT_EQ(palette->nanoSource, MenuCode("top "));
        // An invalid record (its first word not 1) changes nothing; unknown codes pass through
        // the document's options without changing its flags.
        std::vector<uint8_t> invalid = base;
        invalid[0] = 0;
        word(invalid.data(), 0x14, "skyo");
        palette->RestoreSettings(invalid.data());
        EXPECT_EQ(palette->nanoMode, MenuCode("wire"));
        const uint32_t flags = doc->OptionCommands().RenderFlags();
        std::vector<uint8_t> unknown = base;
        for (uint32_t at : {0x20u, 0x24u, 0xA4u, 0xA8u})
            word(unknown.data(), at, "\xFF\xFF\xFF\xFF");
        palette->RestoreSettings(unknown.data());
        EXPECT_EQ(doc->OptionCommands().RenderFlags(), flags);
    }));
}

// ---- The selection's handles under the pointer ---------------------------------------------------

// A process of its own: one X server per process.
class StartupDisplayDesktop : public StartupControlDesktop {};

// The display palette driven through the X server: a click on "wireframe shadows" switches the
// view's ground shadows, the depth cue follows a drag two pixels a step and stays within 0..200,
// the control under the pointer is lit and announces its help, and the background menu's
// "Black" makes the view's background black.
TEST_F(StartupDisplayDesktop, TheTogglesTheDepthCueDragAndTheBackgroundMenuSetTheViewsDrawing)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* display = dynamic_cast<CDisplayPalette*>(app.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_TRUE(display && doc);
        ASSERT_TRUE(display->Visible());
        Beat(300);
        C3dDraw& draw = doc->Draw();

        // The pointer over the spray can lights it and announces its help; away, the help goes.
        {
            CStartupBusTap tap(app.PaletteManager().Commands());
            const CiRect can = ScreenRect(display, "spray can");
            CElement* spray = nullptr;
            ASSERT_EQ(display->HoElement()->FindByPathName("spray can", spray), kNoErr);
            const float opacity = dynamic_cast<CImElement*>(spray)->ImOpacity();
            input_.MoveTo((can.left + can.right) / 2, (can.top + can.bottom) / 2);
            ASSERT_TRUE(BeatUntil([&] { return CDisplayPalette::Highlighted() == spray; }));
            EXPECT_GE(dynamic_cast<CImElement*>(spray)->ImOpacity(), 0.5f);
            const auto help = [&](const char* name) {
                size_t n = 0;
                for (const SStartupTapped& t : tap.seen)
                    n += t.kind == 5 && t.name == name;
                return n;
            };
            EXPECT_EQ(help("12Spray Rendering"), 1u) << "announced once";
            input_.MoveTo(can.left - 300 > 0 ? can.left - 300 : 5, 300);
            ASSERT_TRUE(BeatUntil([&] { return CDisplayPalette::Highlighted() == nullptr; }));
            EXPECT_EQ(dynamic_cast<CImElement*>(spray)->ImOpacity(), opacity) << "drawn as it was";
            EXPECT_EQ(help(""), 1u) << "withdrawn once";
        }

        const bool shadows = draw.groundShadows != 0;
        EXPECT_EQ(display->IsOn("wireframe shadows"), shadows) << "the palette shows the view's setting";
        ClickElement(display, "wireframe shadows");
        ASSERT_TRUE(BeatUntil([&] { return (draw.groundShadows != 0) != shadows; })) << "the click switches it";
        EXPECT_EQ(display->IsOn("wireframe shadows"), !shadows);

        // Down 40 pixels: 20 steps more; far down: held at 200; up 40 from there: 180.
        const CiRect cue = ScreenRect(display, "depth cue control");
        const int cx = (cue.left + cue.right) / 2, cy = (cue.top + cue.bottom) / 2;
        const int32_t start = display->DepthCue();
        input_.SetPumping(false);
        input_.MoveTo(cx, cy);
        Beat(200);
        input_.HandDragBy(cx, cy, 0, 40, 8, 30);
        ASSERT_TRUE(BeatUntil([&] { return display->DepthCue() == start + 20; }));
        EXPECT_FLOAT_EQ(draw.depthCueStrength, float(start + 20) / 100.0f);
        input_.HandDragBy(cx, cy, 0, 600, 12, 30);
        ASSERT_TRUE(BeatUntil([&] { return display->DepthCue() == 200; }));
        EXPECT_FLOAT_EQ(draw.depthCueStrength, 2.0f);
        input_.HandDragBy(cx, cy, 0, -40, 8, 30);
        ASSERT_TRUE(BeatUntil([&] { return display->DepthCue() == 180; })) << "up: fewer";

        // Item 10 of the background menu: the patterns, a separator, grey, none, black.
        PickFromMenu(display, "background selector", 10);
        ASSERT_TRUE(BeatUntil([&] { return draw.backgroundColour == 0u; })) << "black chosen";
        EXPECT_EQ(display->BackgroundPattern(), 0);
        EXPECT_EQ(draw.noBackgroundPicture, 1);
        if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
            Beat(300);
            const RECT placed = platform::GetWindowRect(display->DestWindow());
            const CiRect size = display->HoElement()->Location();
            (void)uires::WritePng((std::string(dir) + "/display-palette.png").c_str(),
                                  GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height()));
            (void)uires::WritePng((std::string(dir) + "/display-desktop.png").c_str(),
                                  GrabScreen(input_.Display(), 0, 0, 1024, 768));
        }
    }));
}

namespace {

// What the marker's modal loop showed: whether a full-screen marker ran and drew red.
bool gStartupMarkerRan = false;
bool gStartupMarkerRed = false;
uint32_t gStartupMarkerPasses = 0;
void StartupMarkerWatch(HWND dialog)
{
    const RECT r = platform::GetWindowRect(dialog);
    if (r.right - r.left < 1000 || ++gStartupMarkerPasses % 20 != 0 || gStartupMarkerRed)
        return;
    gStartupMarkerRan = true;
    int32_t width = 0, height = 0;
    const uint32_t* pixels = platform::WindowPixels(dialog, width, height);
    for (int32_t i = 0; pixels && i < width * height && !gStartupMarkerRed; ++i)
        gStartupMarkerRed = (pixels[i] & 0xFFFFFFu) == 0xFF0000u;
}

} // namespace

// M on the display palette starts the marker: a full-screen marker on which a drag draws red,
// until a key ends it; the pen's button is drawn as it was again.
TEST_F(StartupDisplayDesktop, TheMKeyStartsTheMarkerWhichDrawsRedUntilAKeyEndsIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* display = dynamic_cast<CDisplayPalette*>(app.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_TRUE(display && display->Visible());
        Beat(300);
        CElement* pen = nullptr;
        ASSERT_EQ(display->HoElement()->FindByPathName("marker pen", pen), kNoErr);
        // A click on the palette's top band, on no control, brings the keys to it.
        const C2iVector band(206, 15);
        ClickElement(display, "display top", &band);
        Beat(300);
        const float opacity = dynamic_cast<CImElement*>(pen)->ImOpacity();
        gStartupMarkerRan = gStartupMarkerRed = false;
        gStartupMarkerPasses = 0;
        platform::SetModalLoopHook(&StartupMarkerWatch);
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_m, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_m, false, 0, 0, 40},
                                {SStartupStroke::kMove, 0, false, 300, 500, 600},
                                {SStartupStroke::kButton, 1, true, 0, 0, 100},
                                {SStartupStroke::kMove, 0, false, 340, 500, 100},
                                {SStartupStroke::kMove, 0, false, 380, 540, 100},
                                {SStartupStroke::kButton, 1, false, 0, 0, 100},
                                {SStartupStroke::kKey, XK_Escape, true, 0, 0, 600},
                                {SStartupStroke::kKey, XK_Escape, false, 0, 0, 40}});
        EXPECT_TRUE(BeatUntil([&] { return gStartupMarkerRan && gStartupMarkerRed; }, 10000));
        Beat(800);
        platform::SetModalLoopHook(nullptr);
        EXPECT_TRUE(gStartupMarkerRan) << "M starts the marker";
        EXPECT_TRUE(gStartupMarkerRed) << "the drag draws with the red pen";
        EXPECT_EQ(dynamic_cast<CImElement*>(pen)->ImOpacity(), opacity);
        // The marker is gone: no modal loop runs any more and the palette takes clicks again.
        gStartupMarkerPasses = 0;
        Beat(200);
        EXPECT_FALSE(platform::IsDialog(platform::GetActiveWindow()));
    }));
}

// The create button under the pointer is the hovered one: its help goes out once (the status
// line's kind 5 with its title and text), it pulses between its pictures after a second with
// the level held within 0 .. 256, and the pointer's leaving forgets it and withdraws the help
// (other windows withdraw theirs too, so only the withdrawal is looked for).
TEST_F(StartupTest, TheCreateButtonUnderThePointerPulsesAndAnnouncesItsHelpOnce)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        auto* create = dynamic_cast<CCreatePalette*>(a.PaletteManager().Window(CPaletteManager::kCreatePalette));
        ASSERT_NE(create, nullptr);
        (void)create->Show(true);
        (void)create->ToFront();
        CElement* torus = nullptr;
        ASSERT_EQ(create->HoElement()->FindByPathName("torus", torus), kNoErr);
        CStartupBusTap tap(a.PaletteManager().Commands());
        const auto beat = [&](int milliseconds) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (std::chrono::steady_clock::now() < end) {
                (void)a.Heartbeat(true, false, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        const CiRect place = torus->Location();
        const C2iVector centre = torus->Parent()->LocalToFulcrumDesktop(
            C2iVector((place.left + place.right) / 2, (place.top + place.bottom) / 2));
        platform::SetCursorPos(POINT{centre.x, centre.y});
        beat(300);
        ASSERT_EQ(CCreatePalette::Hover().element, torus);
        const auto help = [&](const char* name) {
            size_t n = 0;
            for (const SStartupTapped& t : tap.seen)
                n += t.kind == 5 && t.name == name;
            return n;
        };
        EXPECT_EQ(help("12Torus"), 1u);
        std::set<int32_t> levels;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
        while (std::chrono::steady_clock::now() < end) {
            (void)a.Heartbeat(true, false, true);
            levels.insert(CCreatePalette::Hover().level);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(levels.size(), 5u) << "it pulses after a second";
        EXPECT_GE(*levels.begin(), 0);
        EXPECT_LE(*levels.rbegin(), 256);
        EXPECT_EQ(help("12Torus"), 1u) << "announced once";

        const size_t before = tap.seen.size();
        platform::SetCursorPos(POINT{2, 700});
        beat(300);
        EXPECT_EQ(CCreatePalette::Hover().element, nullptr);
        bool withdrawn = false;
        for (size_t i = before; i < tap.seen.size(); ++i)
            withdrawn = withdrawn || (tap.seen[i].kind == 5 && tap.seen[i].name.empty());
        EXPECT_TRUE(withdrawn) << "the help is withdrawn";
    }));
}

// The roll-over procedures keep one hovered element: straight from one button onto another the
// first is let go and the second lit in one call; leaving, HoverHighlight draws image 1 at opacity
// 0; an element with user value 3 set ("zoom in") is only redrawn, its opacity left alone.
TEST_F(StartupTest, TheRollOverProceduresMoveTheHighlightStraightFromButtonToButton)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        auto* display = dynamic_cast<CDisplayPalette*>(a.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_NE(display, nullptr);
        const auto image = [&](const char* name) {
            CElement* found = nullptr;
            EXPECT_EQ(display->HoElement()->FindByPathName(name, found), kNoErr) << name;
            return dynamic_cast<CImElement*>(found);
        };
        CImElement* pan = image("pan");
        CImElement* pen = image("marker pen");
        CImElement* zoom = image("zoom in");
        ASSERT_TRUE(pan && pen && zoom);
        ASSERT_NE(zoom->UserData3(), 0);
        EXPECT_EQ(rollover::HoverHighlight(pan, C2iVector(3, 3)), kStatusHandled);
        EXPECT_EQ(rollover::HoveredElement(), pan);
        EXPECT_EQ(pan->ImOpacity(), 1.0f);
        EXPECT_EQ(pan->IxImage()->Index(), 0);
        EXPECT_EQ(rollover::HoverFlash(pen, C2iVector(3, 3)), kStatusHandled) << "straight onto the pen";
        EXPECT_EQ(rollover::HoveredElement(), pen);
        EXPECT_EQ(pen->IxImage()->Index(), 1) << "flashed, then image 1 waits at opacity 0";
        EXPECT_EQ(pen->ImOpacity(), 0.0f);
        EXPECT_EQ(rollover::HoverFlash(pen, C2iVector(26, 3)), 0) << "x = width is outside";
        EXPECT_EQ(rollover::HoveredElement(), nullptr);
        (void)rollover::HoverHighlight(pan, C2iVector(3, 3));
        EXPECT_EQ(rollover::HoverHighlight(pan, C2iVector(-1, 3)), 0);
        EXPECT_EQ(pan->IxImage()->Index(), 1);
        EXPECT_EQ(pan->ImOpacity(), 0.0f);
        const float opacity = zoom->ImOpacity();
        EXPECT_EQ(rollover::HoverHighlight(zoom, C2iVector(3, 3)), kStatusHandled);
        EXPECT_EQ(rollover::HoveredElement(), zoom);
        EXPECT_EQ(zoom->ImOpacity(), opacity) << "only redrawn";
        EXPECT_EQ(rollover::HoverHighlight(zoom, C2iVector(3, 40)), 0);
        EXPECT_EQ(rollover::HoveredElement(), nullptr);
    }));
}

// The image elements' mouse-over procedure: onto an element its help goes out once (again only
// after 60 ticks), off it the element is forgotten; a plain element answers 14, an inactive one
// and a suppressed mouse-over 0.
TEST_F(StartupTest, TheImageMouseOverAnnouncesAnElementsHelpOnceAndForgetsItOutside)
{
    ASSERT_TRUE(Run([&](CStartupTestApp& a) {
        auto* display = dynamic_cast<CDisplayPalette*>(a.PaletteManager().Window(CPaletteManager::kDisplayPalette));
        ASSERT_NE(display, nullptr);
        CElement* zoom = nullptr;
        CElement* pan = nullptr;
        ASSERT_EQ(display->HoElement()->FindByPathName("zoom in", zoom), kNoErr);
        ASSERT_EQ(display->HoElement()->FindByPathName("pan", pan), kNoErr);
        CStartupBusTap tap(a.PaletteManager().Commands());
        const auto help = [&](const char* name) {
            size_t n = 0;
            for (const SStartupTapped& t : tap.seen)
                n += (t.kind == 5 || t.kind == 6) && t.name == name;
            return n;
        };
        EXPECT_EQ(ImageElementMouseOver(zoom, C2iVector(5, 5)), kStatusHandled);
        EXPECT_EQ(MouseOverElement(), zoom);
        EXPECT_EQ(ImageElementMouseOver(zoom, C2iVector(6, 5)), kStatusHandled);
        EXPECT_EQ(help("12Zoom In"), 2u) << "the status line and the mouse-over text, once";
        EXPECT_EQ(ImageElementMouseOver(pan, C2iVector(5, 5)), kStatusHandled);
        EXPECT_EQ(MouseOverElement(), pan) << "straight onto another";
        EXPECT_EQ(help("12Pan"), 2u);
        EXPECT_EQ(ImageElementMouseOver(pan, C2iVector(26, 5)), 0) << "x = width is outside";
        EXPECT_EQ(MouseOverElement(), nullptr);

        CElement plain{CElemCreate(CiRect(0, 0, 10, 10))};
        EXPECT_EQ(ImageElementMouseOver(&plain, C2iVector(1, 1)), 14) << "not an image element";
        (void)zoom->Deactivate(false);
        EXPECT_EQ(ImageElementMouseOver(zoom, C2iVector(5, 5)), 0) << "inactive";
        (void)zoom->Activate(false);
        SetMouseOverSuppressed(true);
        EXPECT_EQ(ImageElementMouseOver(zoom, C2iVector(5, 5)), 0) << "suppressed";
        SetMouseOverSuppressed(false);
        EXPECT_EQ(MouseOverElement(), nullptr);
    }));
}

// A process of its own: one X server per process.
class StartupEditDesktop : public StartupControlDesktop {};

// The edit palette driven through the X server: a drag of 20 pixels on the reposition pad's x
// zone moves the selected sphere 1 unit (0.025 with Option); a press where the resize pad has
// no zone changes nothing; clicks on "randomize" step its mode and wrap while a drag steps
// without wrapping; the "convert object" fly-out let go outside every cell converts nothing and
// let go over the cube's cell makes the sphere a cube.
TEST_F(StartupEditDesktop, ThePadsMoveTheSelectionAndTheRandomizeAndConvertControlsStep)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* edit = dynamic_cast<CEditPalette*>(app.PaletteManager().Window(CPaletteManager::kEditPalette));
        ASSERT_TRUE(doc && edit);
        CQuarn3dDocument& document = doc->Document();
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        ASSERT_EQ(StartupSpheres(document).size(), 1u);
        C3dSphere* sphere = StartupSpheres(document)[0];
        document.SetEditSpace(0);
        ASSERT_EQ(StartupSend(app, "edit text", "create palette"), kStatusHandled);
        Beat(300);
        ASSERT_TRUE(edit->Visible());

        if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
            const RECT placed = platform::GetWindowRect(edit->DestWindow());
            const CiRect size = edit->HoElement()->Location();
            (void)uires::WritePng((std::string(dir) + "/edit-palette.png").c_str(),
                                  GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height()));
        }
        const CiRect pad = ScreenRect(edit, "reposition");
        for (const auto& [option, step] : {std::pair{false, 1.0}, std::pair{true, 0.025}}) {
            C3dVector before, after;
            (void)sphere->GetWorldPosition(before);
            HandDrag(pad.left + 10, pad.top + 10, pad.left + 30, pad.top + 10, 1, option ? XK_Alt_L : 0);
            (void)sphere->GetWorldPosition(after);
            EXPECT_NEAR(after.x - before.x, step, 1e-4) << "Option " << option;
            EXPECT_NEAR(after.y - before.y, 0.0, 1e-6);
            EXPECT_NEAR(after.z - before.z, 0.0, 1e-6);
        }
        const CiRect resize = ScreenRect(edit, "resize");
        const SBoundingBox sized = sphere->WorldBounds();
        HandDrag(resize.left + 50, resize.top + 5, resize.left + 80, resize.top + 5, 3);
        EXPECT_DOUBLE_EQ(sphere->WorldBounds().max.x - sphere->WorldBounds().min.x, sized.max.x - sized.min.x)
            << "no zone there";

        for (int32_t mode : {1, 2, 0}) {
            ClickElement(edit, "randomize");
            ASSERT_TRUE(BeatUntil([&] { return edit->RandomizeMode() == mode; })) << "a click steps to " << mode;
        }
        const CiRect dice = ScreenRect(edit, "randomize");
        HandDrag(dice.left + 20, dice.top + 20, dice.left + 44, dice.top + 20, 4);
        EXPECT_EQ(edit->RandomizeMode(), 2) << "a drag steps and stops at the last";
        HandDrag(dice.left + 20, dice.top + 20, dice.left + 14, dice.top + 20, 1);
        EXPECT_EQ(edit->RandomizeMode(), 1);

        {
            CStartupBusTap tap(app.PaletteManager().Commands());
            EXPECT_EQ(edit->ChooseTransformItem(0, "resize options", 2, MenuCode("wrld"), 3), kNoErr);
            EXPECT_TRUE(tap.seen.empty()) << "the checked item of a transform menu sends nothing";
            (void)edit->ChooseTransformItem(0, "resize options", 1, MenuCode("locl"), 3);
            EXPECT_FALSE(tap.seen.empty());
            document.SetEditSpace(0);
        }

        // Held over the cube's cell and let go beyond the strip: nothing; let go over it: a cube.
        const CiRect strip = ScreenRect(edit, "convert object");
        HandDrag(strip.left + 1, strip.top + 12, strip.left + 20, strip.top + 60, 2);
        Beat(300);
        EXPECT_EQ(StartupSpheres(document).size(), 1u) << "let go outside every cell";
        HandDrag(strip.left + 1, strip.top + 12, strip.left + 20, strip.top + 12, 2);
        ASSERT_TRUE(BeatUntil([&] { return StartupSpheres(document).empty(); })) << "converted";
        bool made = false;
        for (uint32_t i = 0; i < document.Database()->Count(); ++i)
            made = made || dynamic_cast<C3dCube*>(document.Database()->Entity(i)) != nullptr;
        EXPECT_TRUE(made) << "a cube took its place";
    }));
}
