// The light editor of the started program, opened by the document window's edit chiclet on a
// selected light.

#include "quarn/shell/tests/StartupFixture.h"

// Edit on a selected light: a click on the window's edit chiclet opens the light editor on that
// light, though nothing opened the editor before. A shadows toggle clicked reaches the light at
// once; "cancel" takes it back and records nothing, "ok" keeps it as one undo step.
// A process of its own.
class StartupEditLightDesktop : public StartupHandlesDesktop {};

TEST_F(StartupEditLightDesktop, TheEditChicletOnASelectedLightOpensTheLightEditorOnIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        auto* editor = dynamic_cast<CEditLight*>(app.PaletteManager().Window(CPaletteManager::kEditLight));
        ASSERT_NE(editor, nullptr);
        Beat(300);
        CLightCommandHost lightHost;
        ASSERT_EQ(CreateLightCommand(doc->CommandHost(), lightHost, "distant light"), kNoErr);
        C3dObjectTable& selection = doc->Document().SelectionTable();
        ASSERT_EQ(selection.Used(), 1u);
        auto* light = dynamic_cast<C3dLight*>(*selection[0]);
        ASSERT_NE(light, nullptr);
        auto shadowsOff = [&] {
            SLightSettings now;
            EXPECT_EQ(LoadLightSettings(*light, now), kNoErr);
            return now.shadowsOff != 0;
        };
        const bool off0 = shadowsOff();
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CElement* chiclet = doc->Chiclet(2);
        ASSERT_NE(chiclet, nullptr);
        ASSERT_STREQ(CDocWindow::kChicletNames[2], "edit chiclet");
        ASSERT_TRUE(chiclet->Visible()) << "a selected light shows the edit chiclet";
        ASSERT_FALSE(editor->Visible());
        const CUndoableAction* last = doc->Document().UndoManager().LastAction();
        const CiRect c = chiclet->Location();
        const C2iVector at = OnScreen(*doc, C2iVector((c.left + c.right) / 2, (c.top + c.bottom) / 2));
        auto editWithChiclet = [&] {
            input_.SetPumping(false);
            input_.MoveTo(at.x, at.y);
            Beat(200);
            (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
            StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                    {SStartupStroke::kButton, 1, false, 0, 0, 60}});
            return BeatUntil([&] { return editor->Visible(); });
        };
        auto closeWith = [&](const char* button) {
            ClickElement(editor, button);
            return BeatUntil([&] {
                (void)app.Process();
                return !editor->Visible();
            });
        };

        ASSERT_TRUE(editWithChiclet()) << "the edit chiclet opens the light editor";
        EXPECT_EQ(editor->document, &doc->Document()) << "on the window's document";
        EXPECT_EQ(editor->EditedLights(), std::vector<C3dObject*>{light}) << "on the selected light";
        Beat(200);
        ClickElement(editor, "shadows button");
        EXPECT_TRUE(BeatUntil([&] { return shadowsOff() != off0; })) << "the toggle reaches the light at once";
        ASSERT_TRUE(closeWith("time controls|cancel")) << "\"cancel\" closes the editor";
        EXPECT_EQ(shadowsOff(), off0) << "and takes the change back";
        EXPECT_EQ(doc->Document().UndoManager().LastAction(), last) << "nothing recorded";

        ASSERT_TRUE(editWithChiclet()) << "the editor opens again";
        Beat(200);
        ClickElement(editor, "shadows button");
        ASSERT_TRUE(closeWith("time controls|ok")) << "\"ok\" closes the editor";
        EXPECT_NE(shadowsOff(), off0) << "and keeps the change";
        EXPECT_NE(doc->Document().UndoManager().LastAction(), last) << "as one undo step";
    }));
}
