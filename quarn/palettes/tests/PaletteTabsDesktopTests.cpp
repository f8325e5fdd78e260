// The tabs along the top of the create and edit palettes, clicked on a real X server as a person
// clicks them: each brings its palette forward, and that palette then takes the next click.

#include "quarn/shell/tests/StartupFixture.h"

namespace {

class PaletteTabsDesktop : public StartupDesktop {
protected:
    // Whether the window lies in front at the middle of its element of that name.
    bool InFrontAt(CUIHostCanvas* window, const char* name)
    {
        CElement* found = nullptr;
        if (window->HoElement()->FindByPathName(name, found) != kNoErr || !found)
            return false;
        const CiRect r = found->Translate(found->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(window->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        return platform::WindowFromPoint(at) == window->DestWindow();
    }
};

// Create > Edit > Create > Edit by clicks on the tabs' labels (the press and the release sent
// together), then a click on the sphere button makes a sphere. The edit palette's tab labels took
// the press themselves before: its Create tab did nothing.
TEST_F(PaletteTabsDesktop, EachTabBringsItsPaletteForwardAndThatPaletteTakesTheNextClick)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        CUIHostCanvas* create = app.PaletteManager().Window(CPaletteManager::kCreatePalette);
        CUIHostCanvas* edit = app.PaletteManager().Window(CPaletteManager::kEditPalette);
        ASSERT_TRUE(doc && create && edit);
        Beat(300);
        const struct {
            CUIHostCanvas* from;
            const char* tab;
            CUIHostCanvas* to;
        } steps[] = {{create, "edit text", edit}, {edit, "create text", create},
                     {create, "edit text", edit}, {edit, "create text", create}};
        for (const auto& step : steps) {
            ASSERT_TRUE(InFrontAt(step.from, step.tab)) << step.tab << ": the palette it is clicked on";
            ClickElement(step.from, (std::string(step.tab) + "|" + step.tab + " label").c_str());
            EXPECT_TRUE(BeatUntil([&] { return InFrontAt(step.to, step.tab); }, 5000))
                << step.tab << " brought its palette forward";
        }
        const uint32_t before = doc->Document().Database()->Count();
        ClickElement(create, "sphere");
        EXPECT_TRUE(BeatUntil([&] { return doc->Document().Database()->Count() > before; }, 10000))
            << "the sphere button took the click";
    }));
}

} // namespace
