// The tool tip on a real X server: hovered with real pointer moves, it stands above every window
// of the program and on the screen, and the screen shows the tip's own pixels where it lies.

#include "quarn/palettes/MouseOverText.h"
#include "platform/WinShimInternal.h"
#include "quarn/shell/tests/StartupFixture.h"

#include <cstring>

namespace {

class MouseOverTextDesktop : public StartupDesktop {
protected:
    // An element's rectangle on the desktop.
    CiRect DesktopRect(CUIHostCanvas* window, const char* path)
    {
        CElement* found = nullptr;
        EXPECT_EQ(window->HoElement()->FindByPathName(path, found), kNoErr) << path;
        return found ? found->LocalToFulcrumDesktop(found->LocalLocation()) : CiRect();
    }
    // The pointer comes to rest on an element's middle, the tip shows its text.
    bool HoverUntilTip(CMouseOverText* tip, const CiRect& element, const char* text)
    {
        input_.MoveTo((element.left + element.right) / 2 - 1, (element.top + element.bottom) / 2);
        input_.MoveTo((element.left + element.right) / 2, (element.top + element.bottom) / 2);
        return BeatUntil([&] { return tip->Visible() && tip->Shown() == text; }, 5000);
    }
    // How many pixels of the window's rectangle on the screen differ from the pixels the
    // window presented: the parts of it another window covers. -1 when they cannot be read.
    int32_t CoveredPixels(CUIHostCanvas* window)
    {
        SDL_Surface* own = SDL_GetWindowSurface(platform::DisplayWindow_(window->DestWindow()));
        const CiRect at = window->Destination();
        if (!own || own->format->BytesPerPixel != 4 || own->w < at.Width() || own->h < at.Height())
            return -1;
        const uires::SPixels screen = StartupGrab(input_, at, "mouse-over-text");
        if (screen.argb.empty())
            return -1;
        int32_t covered = 0;
        for (int32_t y = 0; y < at.Height(); ++y)
            for (int32_t x = 0; x < at.Width(); ++x) {
                const auto* row = static_cast<const uint8_t*>(own->pixels) + size_t(y) * size_t(own->pitch);
                uint32_t pixel = 0;
                std::memcpy(&pixel, row + size_t(x) * 4, 4);
                uint8_t r = 0, g = 0, b = 0;
                SDL_GetRGB(pixel, own->format, &r, &g, &b);
                const uint32_t drawn = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
                if (!Near(drawn, screen.argb[size_t(y) * size_t(at.Width()) + size_t(x)], 8))
                    ++covered;
            }
        return covered;
    }
};

// The depth cue lies at the display palette's right edge: its tip opens to the left, over the
// document window beside the palette. The document window, raised after every event, covered
// the tip's lower left before.
TEST_F(MouseOverTextDesktop, ATipBesideThePalettesEdgeStandsAboveTheDocumentWindowAndOnTheScreen)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* display = app.PaletteManager().Window(CPaletteManager::kDisplayPalette);
        auto* tip = dynamic_cast<CMouseOverText*>(app.PaletteManager().Window(CPaletteManager::kMouseOverText));
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_TRUE(display && tip && doc);
        Beat(300);
        // The pointer comes from the document window, where no element shows help.
        const CiRect view = doc->Destination();
        input_.MoveTo((view.left + view.right) / 2, (view.top + view.bottom) / 2);
        Beat(300);
        const CiRect cue = DesktopRect(display, "depth cue control");
        ASSERT_TRUE(HoverUntilTip(tip, cue, "Drag to fade distant lines.")) << tip->Shown();
        // More events, after each of which the program brings its active window forward.
        for (int step = 1; step <= 3; ++step) {
            input_.MoveTo((cue.left + cue.right) / 2 + step, (cue.top + cue.bottom) / 2);
            Beat(150);
        }
        Beat(300);
        ASSERT_TRUE(tip->Visible());
        const CiRect at = tip->Destination();
        ASSERT_TRUE(CiRect::Intersection(at, view).NotEmpty()) << "the tip lies over the document window";
        const CiRect desktop = app.FulcrumDesktop();
        EXPECT_TRUE(at.left >= desktop.left && at.top >= desktop.top && at.right <= desktop.right &&
                    at.bottom <= desktop.bottom)
            << "on the screen";
        EXPECT_EQ(CoveredPixels(tip), 0) << "pixels of the tip another window covers";
        EXPECT_FALSE(platform::HoldsDisplayFocus_(platform::DisplayWindow_(tip->DestWindow())))
            << "the tip took the keyboard";
    }));
}

// Straight from the control palette's nano preview to the display palette's pan button: the
// control palette takes back its own help as the pointer leaves it, and the pan button's tip,
// asked for in the same beat, stays. It was hidden at once before.
TEST_F(MouseOverTextDesktop, ATipAskedForAsThePointerLeavesAnotherPaletteStays)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* control = app.PaletteManager().Window(CPaletteManager::kControlPalette);
        auto* display = app.PaletteManager().Window(CPaletteManager::kDisplayPalette);
        auto* tip = dynamic_cast<CMouseOverText*>(app.PaletteManager().Window(CPaletteManager::kMouseOverText));
        ASSERT_TRUE(control && display && tip);
        Beat(300);
        ASSERT_TRUE(HoverUntilTip(tip, DesktopRect(control, "nano preview"), "A small render; click to update it."))
            << tip->Shown();
        const CiRect pan = DesktopRect(display, "pan");
        input_.MoveTo((pan.left + pan.right) / 2, (pan.top + pan.bottom) / 2);
        (void)BeatUntil([&] { return tip->Shown() == "Drag to pan the view."; }, 5000);
        Beat(1000);
        EXPECT_EQ(tip->Shown(), "Drag to pan the view.");
        EXPECT_TRUE(tip->Visible() || tip->Pending()) << "the pan button's tip stays";
    }));
}

} // namespace

namespace {

// Elements that leave the tip no room on one side or the other: the tip still lies whole on the
// desktop (the placement beside the element would put it past an edge).
TEST_F(StartupTest, ATipLiesOnTheDesktopWhereverItsElementIs)
{
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* tip = dynamic_cast<CMouseOverText*>(app.PaletteManager().Window(CPaletteManager::kMouseOverText));
        ASSERT_NE(tip, nullptr);
        const CiRect d = app.FulcrumDesktop();
        const struct {
            const char* what;
            CiRect element;
        } cases[] = {
            {"as wide as the desktop", CiRect(d.top + 200, d.left, d.top + 220, d.right)},
            {"as tall as the desktop", CiRect(d.top, d.left + 40, d.bottom, d.left + 60)},
            {"the whole desktop", d},
            {"at the top right corner", CiRect(d.top, d.right - 8, d.top + 8, d.right)},
        };
        for (const auto& c : cases) {
            CUIMessage request(CUIMessage::EUIMsgType(6), "12Tip", "10A description long enough to be wide.",
                               CMouseOverText::kGroup, CUIMessage::kMsgGlobal);
            request.SetXY0(c.element.left, c.element.top);
            request.SetXY1(c.element.right, c.element.bottom);
            (void)tip->DispatchUIMessage(&request);
            const CiRect at = tip->Destination();
            EXPECT_FALSE(at.Empty()) << c.what;
            EXPECT_TRUE(at.left >= d.left && at.top >= d.top && at.right <= d.right && at.bottom <= d.bottom)
                << c.what << ": " << at.left << "," << at.top << " - " << at.right << "," << at.bottom;
            CUIMessage hide(CUIMessage::EUIMsgType(6), nullptr, nullptr, nullptr, CUIMessage::kMsgGlobal);
            (void)tip->DispatchUIMessage(&hide);
        }
    }));
}

} // namespace
