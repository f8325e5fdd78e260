// Render to Disk of the started program, opened and answered by the keys on a private X server.

#include "quarn/shell/tests/StartupFixture.h"

// Render to Disk of the started program. A process of its own.
class StartupDiskRenderDesktop : public StartupDesktop {};

// Render to Disk opens on the document's render size, and a width typed into it keeps the
// document's aspect.
TEST_F(StartupDiskRenderDesktop, RenderToDiskOpensOnTheDocumentsSizeAndATypedWidthKeepsItsAspect)
{
    XTEST_NEEDS_SERVER(input_);
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        auto* dialog = dynamic_cast<CExportRender*>(app.PaletteManager().Window(CPaletteManager::kExportRender));
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(dialog, nullptr);
        Beat(300);
        int32_t w = 0, h = 0;
        doc->ImageSize(w, h);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        (void)app.PaletteManager().ExecuteCommand(MenuCode("drnd"));
        ASSERT_TRUE(BeatUntil([&] { return dialog->Visible(); }, 5000));
        Beat(200);
        EXPECT_STREQ(dialog->Field(kExportSizeX)->GetText(), std::to_string(w).c_str());
        EXPECT_STREQ(dialog->Field(kExportSizeY)->GetText(), std::to_string(h).c_str());

        // The width field has the keys, its number selected: typing replaces it.
        input_.Type("1600");
        Beat(200);
        EXPECT_EQ(dialog->settings.width, 1600);
        EXPECT_NEAR(dialog->settings.height, 1600.0 * h / w, 1.0) << "the document's aspect, " << w << "x" << h;
        ClickElement(dialog, "cancel");
        EXPECT_TRUE(BeatUntil([&] { return !dialog->Visible(); }, 5000));
    }));
}
