// The light editor on a real X server, driven as a person drives it: clicks on its "Exclude"
// toggle and its "Shadows" button go through the server; the editor's settings and the toggles'
// looks follow, and the preview the edits restarted renders to its end from the heartbeat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/lightui/LightEditor.h"
#include "quarn/controls/ValuePopupWindow.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/scene/EntityCreator.h"
#include "ui/tests/ScreenGrab.h"
// The X server's headers come last: their macros (Below, None, ...) would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

// The desktop bus library's one lasting allocation (started with the X11 display) is suppressed
// for this test program in LightEditorWindowTests.cpp.

namespace {

C3dAnimBase* LightEditorDesktopMaterial() { return CreateMaterial(); }

class LightEditorDesktop : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        if (!onServer_)
            return;
        platform::ResetWindowing();
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        env_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/editlight.dat").c_str()),
                                              CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                              nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        C3dObject::sMaterialCreator = &LightEditorDesktopMaterial;
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        editor_ = std::make_unique<CEditLight>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_TRUE(editor_->IsValid());
        ASSERT_EQ(editor_->Setup(), kNoErr);
        editor_->document = document_.get();
    }
    void TearDown() override
    {
        if (!onServer_)
            return;
        editor_.reset();
        function_.reset();
        if (document_)
            document_->SetSky(nullptr);
        document_.reset();
        sky_.reset();
        SetMaterialTextureOps(nullptr);
        C3dObject::sMaterialCreator = nullptr;
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        platform::ResetWindowing();
    }
    CElement* Find(const char* path)
    {
        CElement* found = nullptr;
        return editor_->HoElement()->FindByPathName(path, found) == kNoErr ? found : nullptr;
    }
    RECT OnDesktop(const char* path)
    {
        CElement* e = Find(path);
        EXPECT_NE(e, nullptr) << path;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        const POINT p = platform::ClientToScreen(editor_->DestWindow(), POINT{r.left, r.top});
        return RECT{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
    }
    void ClickMiddle(const RECT& r)
    {
        input_.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        xtest::Pump(150);
    }
    // A distant light, switched on as the program makes its lights and shaded as the started
    // program shades, selected; the editor opened on it and shown.
    void OpenOnADistantLight()
    {
        C3dDistantLight*& light = light_;
        ASSERT_EQ(NewEntityInDatabase(light, document_->Database()), kNoErr);
        light->SetDefaults();
        C3dLight::SetDefaults(light);
        light->SetMaterial(CreateMaterial());
        light->intensity = 1.0;
        C3dObject::SetAttributeFlag(C3dLight::kLightOn, light, true);
        InstallLightShadingServices();
        InstallSkyShadingServices();
        C3dObject::SetObjectFlags(C3dObject::kSelected, light, true);
        ASSERT_TRUE(document_->Selection().list->Grow(light, 1));
        ASSERT_EQ(document_->RebuildSpools(false), kNoErr);
        // The document's sky, as every document has one: the preview shows it behind the scene.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        sky_ = std::make_unique<C3dSky>();
        sky_->SetDefaults();
        document_->SetSky(sky_.get());
        ASSERT_TRUE(editor_->MoveTo(C2iVector(20, 20)));
        ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
        ASSERT_TRUE(editor_->Show(true));
        xtest::Pump(300);
    }
    // The application's heartbeat, as its idle loop runs it, with the display's events between.
    void Beat(int beats)
    {
        editor_->SetHBMinDelay(0);
        for (int i = 0; i < beats; ++i) {
            (void)CAppl::Appl()->Heartbeat(false, false, false);
            xtest::Pump(1);
        }
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CEditLight> editor_;
    std::unique_ptr<C3dSky> sky_;
    C3dDistantLight* light_ = nullptr;
};

} // namespace

TEST_F(LightEditorDesktop, ClicksSwitchTheTogglesAndThePreviewIsRendered)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    OpenOnADistantLight();

    // "Exclude" and back to "All objects": the setting and the lit toggle follow each click.
    ClickMiddle(OnDesktop("edit light page|exclude radio button"));
    EXPECT_EQ(editor_->working.influenceAll, 0);
    auto lit = [this](const char* path) { return dynamic_cast<CImElement*>(Find(path))->ImOpacity() != 0.0f; };
    EXPECT_TRUE(lit("edit light page|exclude radio button"));
    EXPECT_FALSE(lit("edit light page|all radio button"));
    ClickMiddle(OnDesktop("edit light page|all radio button"));
    EXPECT_NE(editor_->working.influenceAll, 0);
    // "Shadows" off and on.
    const uint8_t shadowsOff = editor_->working.shadowsOff;
    ClickMiddle(OnDesktop("shadows button"));
    EXPECT_NE(editor_->working.shadowsOff, shadowsOff);
    ClickMiddle(OnDesktop("shadows button"));
    EXPECT_EQ(editor_->working.shadowsOff, shadowsOff);

    // The preview, restarted by the edits, renders from the heartbeat until it is complete.
    C3dRaytracePreview& render = editor_->preview.RaytracePreview();
    for (int i = 0; i < 200 && render.renderPending; ++i)
        Beat(10);
    EXPECT_FALSE(render.renderPending);
    xtest::Pump(200);
    // On the screen the preview shows the light's shading: many tones, from lit to shadowed.
    const RECT place = OnDesktop("light preview");
    const uires::SPixels preview =
        GrabScreen(input_.Display(), place.left, place.top, place.right - place.left, place.bottom - place.top);
    std::set<uint32_t> tones;
    int lightest = 0, darkest = 255;
    for (uint32_t c : preview.argb) {
        tones.insert(c & 0xFFFFFFu);
        lightest = std::max(lightest, int(c >> 8 & 0xFF));
        darkest = std::min(darkest, int(c >> 8 & 0xFF));
    }
    EXPECT_GT(tones.size(), 100u) << "a shaded picture";
    EXPECT_GT(lightest - darkest, 100) << "from lit to shadowed";
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const RECT w = platform::GetWindowRect(editor_->DestWindow());
        EXPECT_TRUE(uires::WritePng(std::string(dir) + "/light-editor-desktop.png",
                                    GrabScreen(input_.Display(), w.left, w.top, w.right - w.left, w.bottom - w.top)));
    }
    ASSERT_EQ(editor_->Finish(false), kNoErr);
}

TEST_F(LightEditorDesktop, TheValuePopupTakesATypedNumberForASlider)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    // The program's pop-up, made from the material composer's file as the program makes it.
    auto composer = std::make_unique<CResourceEnv>(
        CFileSp((std::string(QUARN_DATA_DIR) + "/materialcomposer.dat").c_str()), CFile::kPermRead,
        CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
        &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
    ASSERT_TRUE(composer->IsValid());
    auto popup = std::make_unique<CTextEditPopupWindow>(function_.get(), composer.get());
    ASSERT_TRUE(popup->IsValid());
    CTextEditPopup::SetGlobal(popup.get());
    OpenOnADistantLight();
    ASSERT_EQ(editor_->Value(0), 5);

    // A click on the intensity's number opens the pop-up over it with the number selected.
    const RECT number = OnDesktop("light intensity slider|slider text");
    ClickMiddle(number);
    ASSERT_TRUE(popup->IsVisible());
    const RECT shown = platform::GetWindowRect(popup->Window()->DestWindow());
    EXPECT_NEAR((shown.left + shown.right) / 2, (number.left + number.right) / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (number.top + number.bottom) / 2, 1);
    EXPECT_EQ(platform::GetFocus(), popup->Field()->Window());
    EXPECT_STREQ(popup->Field()->GetText(), "5");
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        xtest::Pump(100);
        const RECT w = platform::GetWindowRect(editor_->DestWindow());
        EXPECT_TRUE(uires::WritePng(std::string(dir) + "/value-popup.png",
                                    GrabScreen(input_.Display(), w.left, w.top, w.right - w.left, w.bottom - w.top)));
    }
    // The typed number replaces it; Return gives it to the slider and the light.
    input_.Type("40");
    input_.Key(XK_Return);
    xtest::Pump(150);
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(editor_->Value(0), 40);
    EXPECT_DOUBLE_EQ(light_->intensity, 8.0);

    // Escape drops what was typed.
    ClickMiddle(number);
    ASSERT_TRUE(popup->IsVisible());
    input_.Type("7");
    input_.Key(XK_Escape);
    xtest::Pump(150);
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(editor_->Value(0), 40);

    // Tab takes the number and moves the pop-up on to the next slider's number.
    ClickMiddle(number);
    input_.Type("30");
    input_.Key(XK_Tab);
    xtest::Pump(150);
    EXPECT_EQ(editor_->Value(0), 30);
    ASSERT_TRUE(popup->IsVisible());
    const RECT next = OnDesktop("specular intensity slider|slider text");
    const RECT moved = platform::GetWindowRect(popup->Window()->DestWindow());
    EXPECT_NEAR((moved.top + moved.bottom) / 2, (next.top + next.bottom) / 2, 1);
    input_.Key(XK_Escape);
    xtest::Pump(100);

    ASSERT_EQ(editor_->Finish(false), kNoErr);
    CTextEditPopup::SetGlobal(nullptr);
    popup.reset();
}

// The strip's transport, clicked: "next" and "prev" step the document's clock from key to key
// of the edited light, one key a click, and "end" goes to the duration.
TEST_F(LightEditorDesktop, TheStripStepsTheClockFromKeyToKeyOfTheLight)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    OpenOnADistantLight();
    ASSERT_TRUE(editor_->timeControls.IsSetUp());
    EXPECT_EQ(editor_->timeControls.EntryCount(), 1u) << "the preview's light";
    w3dCAnimManager& clock = document_->Clock();
    uint8_t changed = 0;
    for (double t : {0.5, 1.5}) {
        ASSERT_EQ(light_->SetKeyAtTime(&t, &changed, -1), kNoErr);
        clock.ExtendKeyDuration(t);
    }
    clock.SetDuration(3.0);
    ASSERT_EQ(document_->SetTime(0.0, true), kNoErr);
    struct SStep {
        const char* button;
        double time;
    };
    const SStep steps[] = {{"time controls|next", 0.5},
                           {"time controls|next", 1.5},
                           {"time controls|prev", 0.5},
                           {"time controls|end", 3.0}};
    for (const SStep& s : steps) {
        ClickMiddle(OnDesktop(s.button));
        xtest::Pump(150);
        EXPECT_NEAR(clock.AnimationTime(), s.time, 1e-6) << s.button;
    }
    ASSERT_EQ(editor_->Finish(false), kNoErr);
    EXPECT_EQ(editor_->timeControls.EntryCount(), 0u) << "finishing clears the strip's entries";
}
