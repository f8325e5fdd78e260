// The picture library's new-picture dialog and the light editor's gradient editor in the started
// program, driven on a private X server.

#include "quarn/shell/tests/StartupFixture.h"

// ---- The picture library's new picture and the splash screen, on a real X server -----------------

// The picture library's "New" opens the new-picture dialog over the library, its name field
// holding the keys; a name and a width typed there and a click on "ok" make the picture, of that
// size and name, in the document's picture list; the library's "cancel" then closes it. The hidden
// windows of the program hear these buttons' messages too and leave them. A process of its own.
class StartupPictureDesktop : public StartupDesktop {};

TEST_F(StartupPictureDesktop, ThePictureLibrarysNewButtonOpensTheNewPictureDialogAndItsOkMakesThePicture)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        auto* library = dynamic_cast<CPictTextures*>(app.PaletteManager().Window(CPaletteManager::kPictTextures));
        auto* dialog = dynamic_cast<CPictTextDlg*>(app.PaletteManager().Window(CPaletteManager::kPictTextDlg));
        ASSERT_NE(library, nullptr);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(gPictureList, nullptr);
        if (!library->IsSetup()) {
            ASSERT_EQ(library->Setup(), kNoErr);
        }
        // Opened as the editors' picture buttons open it.
        CUIMessage open(CUIMessage::kUIMsgNotify, "picttextures", "", "edit light", CUIMessage::kMsgGlobal);
        (void)app.PaletteManager().Commands().SendUIMessage(&open);
        Beat(300);
        ASSERT_TRUE(library->Visible());
        const uint32_t pictures = gPictureList->Used();

        ClickElement(library, "total new");
        ASSERT_TRUE(BeatUntil([&] { return dialog->Visible(); })) << "the dialog opens";
        Beat(200);
        ASSERT_NE(dialog->Field("name"), nullptr);
        EXPECT_EQ(platform::GetFocus(), dialog->Field("name")->Window());
        input_.Type("Stones");
        Beat(100);
        ClickElement(dialog, "width");
        Beat(100);
        EXPECT_EQ(platform::GetFocus(), dialog->Field("width")->Window());
        // The proposal rubbed out, key by key as a person types, and the new width typed.
        input_.Key(XK_End);
        Beat(50);
        for (int i = 0; i < 3; ++i) {
            input_.Key(XK_BackSpace);
            Beat(50);
        }
        input_.Type("64");
        Beat(100);
        EXPECT_STREQ(dialog->Field("width")->GetText(), "64");
        if (const char* dir = std::getenv("QUARN_SHOT_DIR"))
            (void)uires::WritePng((std::string(dir) + "/startup-new-picture.png").c_str(),
                                  GrabScreen(input_.Display(), 0, 0, 1024, 768));
        ClickElement(dialog, "ok");
        ASSERT_TRUE(BeatUntil([&] { return gPictureList->Used() == pictures + 1; })) << "the picture is made";
        EXPECT_FALSE(dialog->Visible());
        EXPECT_TRUE(library->Visible()) << "the library stays open over the program";
        const SImageListEntry* made = gPictureList->GetEntry(pictures);
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->picture, nullptr);
        EXPECT_STREQ(PictureName(made->picture), "Stones");
        ASSERT_NE(made->picture->Image(), nullptr);
        EXPECT_EQ(made->picture->Image()->UnitsPerRow(), 64u);
        EXPECT_EQ(made->picture->Image()->TotalRows(), 128u) << "the height as proposed";

        // The library's own "cancel" closes it: no hidden dialog takes the click's message.
        ClickElement(library, "cancel");
        EXPECT_TRUE(BeatUntil([&] { return !library->Visible(); })) << "\"cancel\" closes the library";
    }));
}

// The light editor's "edit gradient button" opens the gradient editor on the light's gel
// gradient; a stop added there and "ok" bring the edited gradient back into the light editor,
// which stays open. A process of its own.
class StartupGradientDesktop : public StartupDesktop {};

TEST_F(StartupGradientDesktop, TheLightEditorsGradientButtonOpensTheGradientEditorAndTakesItsAnswer)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        auto* light = dynamic_cast<CEditLight*>(app.PaletteManager().Window(CPaletteManager::kEditLight));
        auto* editor = dynamic_cast<CEditGradient*>(app.PaletteManager().Window(CPaletteManager::kEditGradient));
        ASSERT_NE(light, nullptr);
        ASSERT_NE(editor, nullptr);
        // A light made as the create palette makes it, the light editor opened on it.
        CLightCommandHost lightHost;
        ASSERT_EQ(CreateLightCommand(doc->CommandHost(), lightHost, "distant light"), kNoErr);
        ASSERT_EQ(light->Open(&doc->Document()), kStatusHandled);
        ASSERT_TRUE(BeatUntil([&] { return light->Visible(); })) << "the light editor opens";
        Beat(200);
        const uint32_t stops = light->working.gelGradient.ColorCount();

        ClickElement(light, "edit gradient button");
        ASSERT_TRUE(BeatUntil([&] { return editor->Visible(); })) << "the gradient editor opens";
        Beat(200);
        ClickElement(editor, "add button");
        Beat(200);
        EXPECT_EQ(light->working.gelGradient.ColorCount(), stops) << "nothing reaches the light before \"ok\"";
        ClickElement(editor, "ok");
        ASSERT_TRUE(BeatUntil([&] { return !editor->Visible(); })) << "\"ok\" closes the gradient editor";
        Beat(200);
        EXPECT_EQ(light->working.gelGradient.ColorCount(), stops + 1) << "the added stop reaches the light";
        EXPECT_TRUE(light->Visible()) << "the light editor stays open";
    }));
}
