// The sky lab window built from the compiled editskyfog.dat: its set-up binds every control of
// the value table, tabs switch the pages and renumber the shared fields, the typing travel and
// the Tab key open the value pop-up on the next field, and nothing is handled while hidden.

#include "quarn/skyui/EditSkyFog.h"
#include "quarn/mateditors/DTE2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/controls/CoverWash.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dCImage.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/HDRToneMap.h"
#include "quarn/skyui/ProgressWindow.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/skyui/SkyAction.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/sky/SkySettings.h"
#include "fulcrum/core/MemPool.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/skyui/SkyLabValueControls.h"
#include "quarn/skyui/SkyLabValueEntry.h"
#include "tools/uires/UiArt.h"
#include "ui/tests/UiDataFixture.h"

namespace {

// The lab with its outside world scripted: pointer, dialogs, menus and the value pop-up answer
// from fields a test fills in, or note that they were asked. The rest is the real CEditSkyFog, so
// a message sent by a test still runs through the real dispatch, switches and commit.
class CRecordingEditSkyFog : public CEditSkyFog {
public:
    using CEditSkyFog::CEditSkyFog;
    // The control names handed to ShowValuePopup, oldest first. A null name is kept as an empty
    // string, and no pop-up is really opened.
    std::vector<std::string> opened;
    // Pointer positions still to be delivered to a drag, one for each TrackPointer call. A test
    // can also look at its size: a position that is still queued after a message proves that no
    // drag was started.
    std::deque<C2iVector> moves;
    int applies = 0;
    // Answers false once the queue is empty, leaving now as it was, so a drag loop that runs while
    // it gets true ends after the queued positions.
    bool TrackPointer(C2iVector& now) override
    {
        if (moves.empty())
            return false;
        now = moves.front();
        moves.pop_front();
        return true;
    }
    // Where a drag begins unless the test moves it. Queued positions are read against it: a move
    // to (420, 300) is 20 pixels to the right.
    C2iVector pointer{400, 300};
    bool option = false;
    C2iVector PointerLocation() const override { return pointer; }
    bool OptionKeyHeld() const override { return option; }
    // Empty, like HidePointer below, so that a drag in a test leaves the real cursor of the
    // machine alone.
    void MovePointer(const C2iVector&) override {}
    void HidePointer(bool) override {}
    // Counts the step and then does the real work. Tests that call
    // CEditSkyFog::ApplyWorkingSettings by its qualified name get the same work without the count.
    void ApplyWorkingSettings(bool releaseDot, bool saveUndo) override
    {
        ++applies;
        CEditSkyFog::ApplyWorkingSettings(releaseDot, saveUndo);
    }
    std::vector<std::string> errors;
    // The arguments of SetHdriLightCastsShadows in call order; the base method is not run.
    std::vector<bool> lightShadows;
    void ReportError(const char* text) override { errors.push_back(text); }
    // When not 0, PostPendingAction returns this error and nothing is posted; with 0 the base
    // class posts the action as usual.
    int32_t postError = 0;
    int32_t PostPendingAction(CSkyAction& action) override
    {
        return postError ? postError : CEditSkyFog::PostPendingAction(action);
    }
    void SetHdriLightCastsShadows(bool casts) override { lightShadows.push_back(casts); }
    // The exponents the HDRI image was convolved with (the convolution itself takes seconds).
    std::vector<float> convolved;
    void ConvolveHdri(float exponent) override { convolved.push_back(exponent); }
    // The resolution dialog's answer (0: cancelled) and the image an import reads.
    int32_t skySize = 0;
    // The size is written before the answer is given, so a cancelled dialog leaves 0 in the
    // caller's variable.
    bool AskSkyResolution(int32_t& size) override
    {
        size = skySize;
        return skySize > 0;
    }
    int32_t importWidth = 0, importHeight = 0;
    // With a width of 0 the import counts as cancelled and the image is not touched. Otherwise the
    // image gets the new size and a new pixel array to match, for instance 64 * 32 = 2048 pixels.
    int32_t ImportHdriImage(C3dHDRImage& image) override
    {
        if (importWidth == 0)
            return kStatusCancelled;
        image.width = importWidth;
        image.height = importHeight;
        image.pixels = std::make_shared<C3dHDRImage::CPixels>(size_t(importWidth) * size_t(importHeight));
        return kNoErr;
    }
    // The menus shown (the codes checked, in order) and the codes chosen from them.
    std::vector<std::string> menuChecks;
    // Codes to be chosen from the next menus, one for each menu. An empty queue gives 0, which is
    // a menu closed without a choice.
    std::deque<int32_t> menuChoices;
    // Notes the check marks before it hands out the choice, so an entry of menuChecks shows the
    // state the menu opened with, not the state the choice leads to.
    int32_t TrackMenu(CMenu& menu, const C2iVector&) override
    {
        std::string checked;
        // Identity counts entries from 0 and ItemChecked from 1, hence i + 1 below. An identity of
        // 0 marks the end of the menu.
        for (uint32_t i = 0; menu.Identity(i) != 0; ++i)
            if (menu.ItemChecked(i + 1))
                checked += FourCCText(uint32_t(menu.Identity(i))) + " ";
        menuChecks.push_back(checked);
        if (menuChoices.empty())
            return 0;
        const int32_t chosen = menuChoices.front();
        menuChoices.pop_front();
        return chosen;
    }
    int32_t ShowValuePopup(CElement*, const char* name, float) override
    {
        opened.push_back(name ? name : "");
        return kNoErr;
    }
};

// Builds the lab from the compiled window data and runs its Setup, but does not show it. A test
// that sends messages has to call Show(true) first, because a hidden lab leaves them unhandled.
class EditSkyFogWindow : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        UseSystemFile(*appl_);
        env_ = OpenData("editskyfog");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        lab_ = std::make_unique<CRecordingEditSkyFog>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_TRUE(lab_->IsValid());
        ASSERT_EQ(lab_->Setup(), kNoErr);
    }
    void TearDown() override
    {
        // The lab was given raw pointers to function_ and env_, so it goes first and the two
        // follow, all before the host of the application is taken down.
        lab_.reset();
        function_.reset();
        env_.reset();
        HostTest::TearDown();
    }
    // The control the value pop-up was last asked for, or an empty string when it was not asked
    // yet.
    std::string Last() const { return lab_->opened.empty() ? "" : lab_->opened.back(); }
    // Sends a local notification through the lab's own dispatch and returns its answer. The group
    // says which window speaks, by default the lab itself. For messages of the pop-up, cls names
    // the field it was opened on, and par3 is 1 when Shift was held with Tab.
    int32_t Message(const char* name, const char* cls = "", const char* group = "edit skyfog", int32_t par3 = 0)
    {
        CUIMessage m(CUIMessage::kUIMsgNotify, name, cls, group, CUIMessage::kMsgLocal);
        m.SetPar3(par3);
        return lab_->DispatchUIMessage(&m);
    }

    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CRecordingEditSkyFog> lab_;
};

} // namespace

// Walks the value table row by row and checks that Setup found the element of each row and gave it
// the lab pointer and the click procedure that fits its kind. The lab is not shown here: the
// binding is finished before the first Show.
TEST_F(EditSkyFogWindow, SetUpBindsEveryControlOfTheValueTable)
{
    EXPECT_EQ(CEditSkyFog::Current(), lab_.get());
    // The table holds the last index of a page, counted from 0, so a page has one control more
    // than that number.
    for (int32_t p = 0; p < kSkyLabPageCount; ++p)
        EXPECT_EQ(int32_t(lab_->controls[size_t(p)].size()), kSkyLabPageLastIndex[p] + 1);
    for (int32_t i = 0; i < kSkyLabControlCount; ++i) {
        const SSkyLabControl& row = kSkyLabControls[i];
        // Rows count their page from 1 while controls is indexed from 0; the index inside the page
        // already starts at 0.
        CElement* element = lab_->controls[size_t(row.page - 1)][size_t(row.index)];
        ASSERT_NE(element, nullptr) << row.name;
        EXPECT_STREQ(element->Name(), row.name);
        // The user datum holds a CSkyLab pointer. The lab is cast to that base before the
        // comparison, because a base class need not begin at the same address as the derived
        // object.
        EXPECT_EQ(reinterpret_cast<CSkyLab*>(element->UserData2()), static_cast<CSkyLab*>(lab_.get()));
        // An element with children is a slider and takes the slider procedure. One without
        // children is a plain text field, where a click on the number has to open the pop-up.
        if (element->Descendency())
            EXPECT_EQ(element->TButton(), &SkyLabSliderButton) << row.name;
        else
            EXPECT_EQ(element->TButton(), &SkyLabNumberProc) << row.name;
    }
    EXPECT_EQ(lab_->page, 1);
    EXPECT_EQ(lab_->Find("stars item")->UserData1(), 124);
    EXPECT_EQ(lab_->Find("atmos item vol")->UserData1(), 112);
    EXPECT_EQ(lab_->Find("celestial control")->UserData1(), 124);
    EXPECT_NE(lab_->MoonPicture(1), nullptr);
    EXPECT_EQ(lab_->spheres[kSkyLabSunSphere].globe.width, 56);
    // The whole window's cover: a hidden, inactive child of the root that washes lighter.
    CElement* whole = nullptr;
    ASSERT_EQ(lab_->HoElement()->Descendency()->FindByName("cover", whole), kNoErr);
    EXPECT_FALSE(whole->Visible());
    EXPECT_FALSE(whole->Active());
    EXPECT_EQ(whole->TAfterRender(), &LightenCoveredImage);
}

TEST_F(EditSkyFogWindow, TabsSwitchThePagesAndRenumberTheSharedFields)
{
    // The azimuth and altitude fields are shared by the four pages but have another index on each.
    // On tab 3, for example, azimuth is 15 and altitude 16. The travel by Tab goes by these
    // numbers, so they must follow the page.
    const int32_t azimuth[kSkyLabPageCount] = {16, 12, 15, 11};
    // Setup leaves page 1 current, so starting with 3 makes each step a real change. Ending on 1
    // prepares the two refused selections below.
    for (int32_t tab : {3, 2, 4, 1}) {
        EXPECT_EQ(lab_->SelectTab(tab), kStatusHandled);
        EXPECT_EQ(lab_->page, tab);
        for (int32_t t = 1; t <= kSkyLabPageCount; ++t)
            EXPECT_EQ(lab_->tabContainers[t - 1]->Visible(), t == tab);
        EXPECT_EQ(lab_->Find("azimuth text")->UserData0(), azimuth[tab - 1]);
        EXPECT_EQ(lab_->Find("altitude text")->UserData0(), azimuth[tab - 1] + 1);
    }
    // A selection that changes nothing answers kNoErr instead of kStatusHandled. That holds for
    // the current tab as well as for 0, which is no tab.
    EXPECT_EQ(lab_->SelectTab(1), kNoErr) << "already current";
    EXPECT_EQ(lab_->SelectTab(0), kNoErr);
    EXPECT_EQ(lab_->page, 1);
}

TEST_F(EditSkyFogWindow, MessagesAreHandledOnlyWhileTheLabIsShown)
{
    EXPECT_EQ(Message("tab 3"), kNoErr);
    EXPECT_EQ(lab_->page, 1) << "hidden: nothing happens";
    ASSERT_TRUE(lab_->Show(true));
    EXPECT_EQ(Message("tab 3"), kStatusHandled);
    EXPECT_EQ(lab_->page, 3);

    // The pop-up's Tab from a field moves to the next one, wrapping at the tab's last index.
    ASSERT_EQ(lab_->SelectTab(2), kStatusHandled);
    // The class names the field being left. On tab 2 azimuth has index 12 and altitude 13; going
    // on from altitude wraps round to the first field, and Shift goes from there back to altitude.
    EXPECT_EQ(Message("activate next te", "cloud amp slider c", "text edit popup"), kStatusHandled);
    EXPECT_EQ(Last(), "azimuth text");
    EXPECT_EQ(Message("activate next te", "altitude text", "text edit popup"), kStatusHandled);
    EXPECT_EQ(Last(), "cloud dir speed s");
    EXPECT_EQ(Message("activate next te", "cloud dir speed s", "text edit popup", 1), kStatusHandled);
    EXPECT_EQ(Last(), "altitude text") << "Shift goes back";
    ASSERT_EQ(lab_->SelectTab(4), kStatusHandled);
    EXPECT_EQ(Message("activate next te", "HDRI y position text", "text edit popup"), kStatusHandled);
    EXPECT_EQ(Last(), "HDRI z position text");
    EXPECT_EQ(Message("activate next te", "HDRI z position text", "text edit popup"), kStatusHandled);
    EXPECT_EQ(Last(), "HDRI slider quality");

    // A click on a number opens the pop-up there and remembers the field.
    EXPECT_EQ(Message("HDRI slider radius", "slider text"), kStatusHandled);
    EXPECT_EQ(Last(), "HDRI slider radius");
    // currentField is indexed by page from 0, so entry 3 belongs to tab 4. It now holds the index
    // of the radius slider inside that page.
    EXPECT_EQ(lab_->currentField[3], 5);
    CPlatformData tab(HWND(0), WM_KEYDOWN, VK_TAB, 0);
    tab.SetMessage1(VK_TAB);  // the key code, as the message pump fills it
    // The key opens the remembered field itself, because the travel tries its start index first.
    // The pop-up's own Tab message goes on to the field after the one it names.
    EXPECT_EQ(lab_->HandleKeyDown(tab), kStatusHandled);
    EXPECT_EQ(Last(), "HDRI slider radius") << "the key starts at the current field";
    // Another window asking for the lab makes it modal.
    EXPECT_EQ(Message("edit skyfog", "", "doc window"), kStatusHandled);
    EXPECT_TRUE(lab_->Hide(true));
}

// Follows the switches of the atmosphere tab in order of dependence. A dependent switch, label or
// slider is first tried while its master is off, where it must do nothing, and then again after
// the master was turned on.
TEST_F(EditSkyFogWindow, TheAtmosphereTabTogglesItsSwitchesAndDragsItsValues)
{
    ASSERT_TRUE(lab_->Show(true));
    ASSERT_EQ(Message("tab 3"), kStatusHandled);
    SSkySettings& s = lab_->edited;
    SkyLabSetCheckImage(lab_->Find("atmos check blend"), 0, false);
    // The tab's messages go on to the framework, whose answer is the dispatch's.
    (void)Message("atmos check secondary");
    EXPECT_EQ(s.secondaryRainbow, 0) << "rainbows are off";
    EXPECT_EQ(lab_->applies, 0);
    (void)Message("atmos check rainbows");
    EXPECT_EQ(s.rainbows, 1);
    EXPECT_TRUE(lab_->Find("atmos slider radius")->Active());
    (void)Message("atmos check secondary");
    EXPECT_EQ(s.secondaryRainbow, 1);
    EXPECT_TRUE(SkyLabIsCheckOn(lab_->Find("atmos check secondary")));
    // One step for the rainbows and one for the secondary rainbow. The attempt made while the
    // rainbows were off added none.
    EXPECT_EQ(lab_->applies, 2);

    (void)Message("atmos check blend fog");
    EXPECT_EQ(s.blendFog, 0) << "the blend check is hidden";
    (void)Message("atmos check blend");
    EXPECT_TRUE(SkyLabIsCheckOn(lab_->Find("atmos check blend")));
    // The blend switch alone would have no effect with both parts off, so turning it on brings in
    // fog and haze together. After that each part can be switched by itself.
    EXPECT_EQ(s.blendFog, 1);
    EXPECT_EQ(s.blendHaze, 1) << "neither was on: both";
    (void)Message("atmos check blend fog");
    EXPECT_EQ(s.blendFog, 0);

    // An item label does nothing while its effect is off.
    lab_->moves = {C2iVector(420, 300)};
    (void)Message("atmos item fog");
    // The queued position was not taken, so no drag began. The same position serves the second
    // attempt, after the fog was switched on.
    EXPECT_EQ(lab_->moves.size(), 1u);
    (void)Message("atmos check fog");
    const float density = s.fogDensity;
    (void)Message("atmos item fog");
    // The drag goes from x = 400 to x = 420 and adds one unit of density for each pixel, 20 in
    // all.
    EXPECT_EQ(s.fogDensity, density + 20);

    // The green perspective label dragged 150 pixels from 0 stops at 100.
    (void)Message("atmos check pers");
    s.perspective[1] = 0;
    lab_->moves = {C2iVector(550, 300)};
    (void)Message("atmos slider pers g");
    EXPECT_EQ(s.perspective[1], 100);

    // A colour swatch reports its pick as the end of a track and carries the colour in parameter
    // 3. The Message helper sends notifications, so this message is built by hand.
    CUIMessage colour(CUIMessage::kUIMsgTrackEnd, "atmos color haze", "", "edit skyfog", CUIMessage::kMsgLocal);
    colour.SetPar3(int32_t(0xFF336699u));
    (void)lab_->DispatchUIMessage(&colour);
    EXPECT_EQ(s.hazeColor.Get(), 0xFF336699u);
    EXPECT_TRUE(lab_->Hide(true));
}

// Checks the chains of switches on the first tab: hidden sun and moon block their effects, rings
// come before secondary rings, and the night sky comes before stars and comets. The second half
// covers the star seed and dragging the sun ball.
TEST_F(EditSkyFogWindow, TheSunAndMoonTabFollowsItsSwitches)
{
    ASSERT_TRUE(lab_->Show(true));
    SSkySettings& s = lab_->edited;
    // Hidden sun and moon: their dependent switches and item do nothing.
    s.sunAndMoonHidden = 1;
    s.ringsOn = 1;
    lab_->moves = {C2iVector(450, 300)};
    // Four controls that depend on a visible sun and moon. The rings begin at 1, so a toggle that
    // slipped through would show as 0; the other switches would show as 1.
    for (const char* name : {"illusion check", "rings check", "secondary rings check", "visible item"})
        (void)Message(name);
    EXPECT_EQ(s.illusionOn, 0);
    EXPECT_EQ(s.ringsOn, 1);
    EXPECT_EQ(s.secondaryRingsOn, 0);
    EXPECT_EQ(lab_->moves.size(), 1u);
    EXPECT_EQ(lab_->applies, 0);
    (void)Message("visible check");
    EXPECT_EQ(s.sunAndMoonHidden, 0);
    // Sets the rings off directly, so that the refusal below can come from nothing but the missing
    // rings, now that sun and moon are visible.
    s.ringsOn = 0;
    (void)Message("secondary rings check");
    EXPECT_EQ(s.secondaryRingsOn, 0) << "the rings are off";
    (void)Message("rings check");
    (void)Message("secondary rings check");
    EXPECT_EQ(s.secondaryRingsOn, 1);

    // Stars and comets need the night sky; turned on with no count they get one.
    (void)Message("stars check");
    EXPECT_EQ(s.starsOn, 0);
    (void)Message("celestial check");
    // The night sky switch is a field of the lab, not of the settings. At a commit the lab uses it
    // to decide whether stars and comets reach the document.
    EXPECT_EQ(lab_->celestialOn, 1);
    (void)Message("stars check");
    EXPECT_EQ(s.starsOn, 1);
    // A count of 0 would switch on stars nobody can see, so it becomes 1. A count that is already
    // there stays, as the 2000 comets below show.
    EXPECT_EQ(s.starCount, 1);
    s.cometCount = 2000;
    (void)Message("comets check");
    EXPECT_EQ(s.cometCount, 2000);
    EXPECT_TRUE(lab_->Find("comets a slider")->Active());

    (void)Message("custom check");
    // The two checks share one number: custom stores -1 and random stores 0. Random with the
    // Option key held stores a positive seed, which still shows as random.
    EXPECT_EQ(s.starSeed, -1);
    EXPECT_TRUE(SkyLabIsCheckOn(lab_->Find("custom check")));
    (void)Message("random check");
    EXPECT_EQ(s.starSeed, 0);
    lab_->option = true;
    (void)Message("random check");
    EXPECT_GT(s.starSeed, 0) << "a seed from the clock";
    EXPECT_TRUE(SkyLabIsCheckOn(lab_->Find("random check")));
    EXPECT_FALSE(SkyLabIsCheckOn(lab_->Find("custom check")));

    // "sun / moon" twice gives the sun back.
    s.sunDirection[0] = 0.6, s.sunDirection[1] = 0.48, s.sunDirection[2] = 0.64;
    (void)Message("sun / moon");
    // The direction (0.6, 0.48, 0.64) has length 1, since 0.36 + 0.2304 + 0.4096 = 1. Changing a
    // sign loses no digits, so the values can be compared exactly, also after the way back.
    EXPECT_EQ(s.sunDirection[1], -0.48);
    (void)Message("sun / moon");
    EXPECT_EQ(s.sunDirection[0], 0.6);
    EXPECT_EQ(s.sunDirection[1], 0.48);
    EXPECT_EQ(s.sunDirection[2], 0.64);

    // A click on the corner of the sun ball, outside its circle, changes nothing.
    CElement* ball = lab_->Find("sun light control");
    // The globe is 56 pixels wide, so its centre lies at (28, 28) and its radius is 28. The point
    // (1, 1) is about 38 pixels from the centre: inside the square element but outside the circle.
    lab_->pointer = ball->LocalToFulcrumDesktop(C2iVector(1, 1));
    lab_->moves = {C2iVector(lab_->pointer.x + 30, lab_->pointer.y)};
    const int applies = lab_->applies;
    // Answers 1 for a click that missed the ball and 0 for a drag that was carried out. A miss
    // must not count as an apply step either.
    EXPECT_EQ(lab_->TrackSunControl(), 1);
    EXPECT_EQ(lab_->applies, applies);
    EXPECT_EQ(s.sunDirection[0], 0.6);
    lab_->pointer = ball->LocalToFulcrumDesktop(C2iVector(28, 28));
    lab_->moves = {C2iVector(lab_->pointer.x + 20, lab_->pointer.y)};
    EXPECT_EQ(lab_->TrackSunControl(), 0);
    // The ball is grabbed at its centre, yet x goes on from 0.6 and does not jump to the clicked
    // point. The 20 pixels of the drag add 0.1.
    EXPECT_NEAR(s.sunDirection[0], 0.7, 1e-12);
    EXPECT_EQ(lab_->applies, applies + 1);
    EXPECT_TRUE(lab_->Hide(true));
}

// Checks both cloud layers: stratus is the upper one with texture 0, cumulus the lower one with
// texture 1. Texture edits are stepped past their limits, and a layer that is off must refuse a
// new colour.
TEST_F(EditSkyFogWindow, TheCloudsTabEditsTheLayersAndTheirTextures)
{
    ASSERT_TRUE(lab_->Show(true));
    ASSERT_EQ(Message("tab 2"), kStatusHandled);
    SSkySettings& s = lab_->edited;
    (void)Message("cloud check shadows s");
    EXPECT_EQ(s.upperLayerShadows, 0) << "both layers off";
    (void)Message("cloud check cumulus");
    EXPECT_EQ(s.lowerLayerOn, 1);
    const int applies = lab_->applies;
    (void)Message("cloud check shadows s");
    EXPECT_EQ(s.upperLayerShadows, 1) << "any layer on";
    EXPECT_EQ(lab_->applies, applies) << "but the stratus layer is off: no apply";

    // Nine complexity steps stop at eight octaves.
    (void)Message("cloud check stratus");
    STextureDescription& t = lab_->layerTextures[0].data;
    t.componentCount = 1;
    // The code word holds 5 in bits 2 to 7, and the octave count, read as (code >> 8) % 10, starts
    // at 0. The frequency starts at 1 on the three axes.
    t.components[0].noise = {int32_t(5 << 2), 0, 0, {1, 1, 1}};
    for (int i = 0; i < 9; ++i)
        (void)Message("cloud s plus complexity");
    EXPECT_EQ((t.components[0].noise.code >> 8) % 10, 8);
    // Each step that is taken doubles the frequency: eight doublings of 1 give 256. The ninth
    // click must leave both the count and the frequency alone.
    EXPECT_EQ(t.components[0].noise.frequency[0], 256.0f);
    EXPECT_EQ(lab_->textureEdited[0], 1);
    // An edit of the layer's texture is copied into the settings, so the two have to be equal
    // after each button.
    EXPECT_TRUE(s.upperCloudTexture == lab_->layerTextures[0].data);

    STextureDescription& c = lab_->layerTextures[1].data;
    c.componentCount = 1;
    c.distortion = {int32_t(6 << 2), 10, 0, 0, {60, 60, 60}};
    (void)Message("cloud c minus turbulence");
    // From an amount of 10 one step down would pass zero, so it stops at 0. Bits 2 to 7 of the
    // code, which held 6, are cleared together with it.
    EXPECT_EQ(c.distortion.amount, 0.0f) << "not -10";
    EXPECT_EQ(c.distortion.code & 0xFC, 0);

    // A colour on a swatch of a layer that is off changes nothing.
    (void)Message("cloud check cumulus");
    CUIMessage pick(CUIMessage::kUIMsgTrackEnd, "cloud color 1 cumulus", "", "edit skyfog", CUIMessage::kMsgLocal);
    pick.SetPar3(int32_t(0xFF112233u));
    (void)lab_->DispatchUIMessage(&pick);
    // The cumulus layer was switched on earlier in this test, so the message just before the pick
    // switched it off, and the colour stays at 0.
    EXPECT_EQ(c.outputColour.colors[1].Get(), 0u);
    CUIMessage upper(CUIMessage::kUIMsgTrackEnd, "cloud color 1 stratus", "", "edit skyfog", CUIMessage::kMsgLocal);
    upper.SetPar3(int32_t(0xFF112233u));
    (void)lab_->DispatchUIMessage(&upper);
    EXPECT_EQ(t.outputColour.colors[1].Get(), 0xFF112233u);
    EXPECT_EQ(s.upperCloudTexture.outputColour.colors[1].Get(), 0xFF112233u);
    // User datum 0 of a preview holds the pass it still has to draw. A changed texture sets it to
    // 4, so that drawing starts again from the coarse pass.
    EXPECT_EQ(lab_->Find("cloud preview stratus")->UserData0(), 4);
    EXPECT_TRUE(lab_->Hide(true));
}

// The layer's randomize button gives it a new texture; its editor button opens the deep texture
// editor on it, whose OK brings the edit into the settings with no animation left on it.
TEST_F(EditSkyFogWindow, TheCloudRandomizeAndEditorButtonsChangeTheLayersTexture)
{
    std::unique_ptr<CResourceEnv> dteEnv = OpenData("dteditors");
    ASSERT_TRUE(dteEnv->IsValid());
    CUIHostCanvas* made = nullptr;
    ASSERT_EQ(CreateDTE2(made, function_.get(), dteEnv.get(), CAppl::Appl()), kNoErr);
    // CreateDTE2 hands out a raw host canvas, and the test takes over its ownership here. The
    // environment is declared earlier, so it outlives the editor built from it.
    std::unique_ptr<CDTE2> editor(static_cast<CDTE2*>(made));
    ASSERT_TRUE(lab_->Show(true));
    ASSERT_EQ(Message("tab 2"), kStatusHandled);
    SSkySettings& s = lab_->edited;
    (void)Message("cloud check stratus");
    C3dTexture::SData& t = lab_->layerTextures[0].data;
    t.componentCount = 1;
    const C3dTexture::SData before = t;
    (void)Message("cloud s randomize");
    // Compares the raw bytes of the texture. That asks merely whether something changed, because
    // the result of a random choice cannot be foretold.
    EXPECT_NE(std::memcmp(&t, &before, sizeof t), 0) << "a new texture";
    EXPECT_EQ(lab_->textureEdited[0], 1);
    EXPECT_TRUE(s.upperCloudTexture == lab_->layerTextures[0].data);

    // A button of a layer that is off is still answered as handled, but the editor stays closed.
    EXPECT_EQ(Message("cloud c editor"), kStatusHandled);
    EXPECT_FALSE(editor->Visible()) << "the cumulus layer is off";
    EXPECT_EQ(Message("cloud s editor"), kStatusHandled);
    ASSERT_TRUE(editor->Visible());
    EXPECT_EQ(editor->source, &lab_->layerTextures[0]);
    // The editor closes with a message that bears the lab's name. That is how its ok finds the way
    // back to the lab.
    EXPECT_STREQ(editor->CloseMessage(), "edit skyfog");
    editor->Working().data.components[0].noise.frequency[1] = 33.0f;
    const double t1 = 1.0;
    uint8_t changed = 0;
    // The key is set on the texture of the other layer, not the one in the editor. Its removal
    // shows that the ok looks at more than the edited layer.
    ASSERT_EQ(lab_->layerTextures[1].SetKeyAtTime(&t1, &changed, -1), kNoErr);
    // The ok goes to the editor and under the editor's group name. The lab hears of it only
    // through the editor.
    CUIMessage ok(CUIMessage::kUIMsgNotify, "ok", "", "dte", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor->DispatchUIMessage(&ok), kStatusHandled);
    EXPECT_FALSE(editor->Visible());
    EXPECT_EQ(s.upperCloudTexture.components[0].noise.frequency[1], 33.0f) << "the edit is in the settings";
    EXPECT_FALSE(lab_->layerTextures[1].Timelines().HasKeyAt(&t1)) << "cloud textures are never animated";
    EXPECT_TRUE(lab_->Hide(true));
    editor.reset();
}

// One step of undo works as an exchange: the kept state and the working state change places, so a
// second undo brings the edit back. Settings and cloud textures must travel together in both
// directions.
TEST_F(EditSkyFogWindow, ControlZUndoesTheLastEditAndASecondRedoesIt)
{
    ASSERT_TRUE(lab_->Show(true));
    SSkySettings& s = lab_->edited;
    lab_->CEditSkyFog::ApplyWorkingSettings(true, false);  // previous = working
    s.fogDensity = 10;
    lab_->layerTextures[0].data.componentCount = 1;
    lab_->CEditSkyFog::ApplyWorkingSettings(true, false);
    // An edit: the undo state is kept first, then the value changes and is applied.
    ASSERT_EQ(lab_->SaveUndoState(), kNoErr);
    s.fogDensity = 70;
    lab_->layerTextures[0].data.componentCount = 3;
    lab_->CEditSkyFog::ApplyWorkingSettings(true, false);

    // The first undo takes the density from 70 to 10 and the component count from 3 to 1. The
    // second takes both back to 70 and 3.
    EXPECT_EQ(lab_->UndoLastChange(), kNoErr);
    EXPECT_EQ(s.fogDensity, 10.0f);
    EXPECT_EQ(lab_->layerTextures[0].data.componentCount, 1);
    EXPECT_EQ(lab_->previous.fogDensity, 10.0f) << "applied";
    EXPECT_EQ(lab_->UndoLastChange(), kNoErr);
    EXPECT_EQ(s.fogDensity, 70.0f) << "the second one redoes";
    EXPECT_EQ(lab_->layerTextures[0].data.componentCount, 3);

    // Nothing happens while the HDRI undo copy holds pixels.
    ASSERT_NE(lab_->hdri, nullptr) << "made by the set-up";
    // Makes the backup image that an HDRI edit would keep. Giving it pixels, here just 4, is what
    // blocks the ordinary undo; the call still answers kNoErr.
    ASSERT_EQ(SkyLabBackupHDRI(*lab_), kNoErr);
    lab_->hdriBackup->pixels = std::make_shared<C3dHDRImage::CPixels>(4);
    EXPECT_EQ(lab_->UndoLastChange(), kNoErr);
    EXPECT_EQ(s.fogDensity, 70.0f);
    EXPECT_TRUE(lab_->Hide(true));
}

// The document's values and the lab's are all chosen different, so that each number read after the
// commit tells where it came from. Numbers of an effect that is off come from the document, while
// the dependent switches go to 0.
TEST_F(EditSkyFogWindow, CommittingKeepsTheValuesOfSwitchedOffEffects)
{
    SSkySettings current{};
    current.illusionBase = 11, current.illusionMaximum = 22;
    current.ringIntensity = 33, current.ringWidth = 44;
    current.earthShine = 5, current.phaseHardness = 6, current.moonPhaseAngle = 7, current.moonTilt = 8;
    SetCurrentSkySettings(current);

    SSkySettings& w = lab_->edited;
    w.illusionBase = 90, w.illusionMaximum = 91, w.ringIntensity = 92, w.ringWidth = 93, w.secondaryRingsOn = 1;
    w.earthShine = 94, w.phaseHardness = 95;
    w.starsOn = w.cometsOn = 1, w.blendFog = w.blendHaze = 1;
    // With the night sky off, the stars and comets that are set in the working settings must not
    // reach the document.
    lab_->celestialOn = 0;
    SkyLabSetCheckImage(lab_->Find("atmos check blend"), 0, false);
    lab_->CommitToDocument();
    const SSkySettings& now = CurrentSkySettings();
    // 11, 22 and 33 are the values that were current before the commit; the lab's 90, 91 and 92
    // are held back while illusion and rings are off.
    EXPECT_EQ(now.illusionBase, 11.0f);
    EXPECT_EQ(now.illusionMaximum, 22.0f);
    EXPECT_EQ(now.ringIntensity, 33.0f);
    EXPECT_EQ(now.secondaryRingsOn, 0);
    EXPECT_EQ(now.earthShine, 5.0f);
    EXPECT_EQ(now.moonTilt, 8.0f);
    EXPECT_EQ(now.starsOn, 0) << "the night sky is off";
    EXPECT_EQ(now.cometsOn, 0);
    EXPECT_EQ(now.blendFog, 0) << "the blend check is hidden";
    EXPECT_EQ(now.blendHaze, 0);

    // With the moon phase on and its sphere dragged, the angles come from the sphere; straight
    // at the viewer the tilt is 0, not a NaN.
    w.moonPhaseOn = 1;
    lab_->moonPhaseDirectionChanged = 1;
    // A direction straight at the viewer has no sideways part from which a tilt could be measured,
    // so this is the case where a careless angle would fail.
    lab_->moonPhaseDirection[0] = 0, lab_->moonPhaseDirection[1] = 0, lab_->moonPhaseDirection[2] = 1;
    lab_->CommitToDocument();
    EXPECT_EQ(CurrentSkySettings().moonPhaseAngle, 0.0f);
    EXPECT_EQ(CurrentSkySettings().moonTilt, 0.0f);
    // The current settings belong to the whole program and outlive this test, so they are put back
    // to their defaults for the tests that follow.
    SetCurrentSkySettings(SSkySettings{});
}

namespace {

// Gives an image a size and a pixel array that fits it, so that it counts as loaded without a file
// being read.
void EditSkyFogGivePixels(C3dHDRImage& image, int32_t w, int32_t h)
{
    image.width = w;
    image.height = h;
    image.pixels = std::make_shared<C3dHDRImage::CPixels>(size_t(w) * size_t(h));
}

} // namespace

TEST_F(EditSkyFogWindow, OpenedHdriImagesMustBeLongitudeLatitudeOrAngular)
{
    ASSERT_NE(lab_->hdri, nullptr) << "made by the set-up";
    ASSERT_EQ(SkyLabBackupHDRI(*lab_), kNoErr);  // the image before the read
    // 64 x 32 has the 2 : 1 shape of a longitude-latitude map and 32 x 32 the square shape of an
    // angular map. 32 x 24 is neither.
    const struct {
        int32_t w, h;
        bool accepted;
    } cases[] = {{64, 32, true}, {32, 32, true}, {32, 24, false}};
    for (const auto& c : cases) {
        lab_->errors.clear();
        // Cleared in each round, so that flags found after an accepted image were set by this
        // call, and a refused image can be seen to set none.
        lab_->edited.labFlags = 0;
        EditSkyFogGivePixels(*lab_->hdri, c.w, c.h);
        const int32_t result = lab_->AcceptOpenedHdri(kNoErr);
        if (c.accepted) {
            EXPECT_EQ(result, kNoErr) << c.w << "x" << c.h;
            EXPECT_EQ(lab_->edited.labFlags, 0x1e0);
            EXPECT_EQ(lab_->edited.combinationMode, 0x1000);
            EXPECT_TRUE(lab_->errors.empty());
        } else {
            EXPECT_EQ(result, kErrInvalidFormat) << "a refusal is not reported as success";
            ASSERT_EQ(lab_->errors.size(), 1u);
            EXPECT_EQ(lab_->errors[0], "Only longitute-latitude and angular map formats are supported!\n"
                                       "For longitude-latitude, please make sure the image aspect ratio is 2 : 1");
            EXPECT_FALSE(lab_->hdri->HasPixels()) << "the refused image is not kept";
            EXPECT_EQ(lab_->edited.labFlags, 0);
        }
    }
}

// First the switches: the other HDRI controls wait for the image to be in use. Then the settings
// go into the image and are read back from it. Last, switching the HDRI off must drop the pixels.
TEST_F(EditSkyFogWindow, TheHdriTabSwitchesAndItsSettingsGoToTheImage)
{
    ASSERT_TRUE(lab_->Show(true));
    ASSERT_EQ(Message("tab 4"), kStatusHandled);
    ASSERT_NE(lab_->hdri, nullptr) << "made by the set-up";
    SSkySettings& s = lab_->edited;
    (void)Message("HDRI check cast shadows");
    EXPECT_EQ(s.hdriCastShadows, 0) << "not in use";
    (void)Message("HDRI check render image");
    // Entry 1 of the flags is the switch for using the image; bit 0x2 of the image's own flags has
    // to follow it.
    EXPECT_EQ(s.hdriFlags[1], 1);
    EXPECT_TRUE(lab_->hdri->TestFlags(0x2));
    EXPECT_TRUE(lab_->Find("HDRI check cast shadows")->Active());
    (void)Message("HDRI check cast shadows");
    (void)Message("HDRI check cast shadows");
    // Two clicks give two calls, first with shadows and then without. The earlier click, made
    // while the image was not in use, gave no call.
    ASSERT_EQ(lab_->lightShadows.size(), 2u);
    EXPECT_TRUE(lab_->lightShadows[0]) << "shadows on: the light casts them";
    EXPECT_FALSE(lab_->lightShadows[1]);

    s.hdriRadius = 51;
    (void)Message("HDRI check none");
    EXPECT_FALSE(lab_->Find("HDRI slider radius")->Active()) << "no falloff: the radius is blank";
    (void)Message("HDRI check linear");
    EXPECT_EQ(s.hdriFalloffMode, 1);
    CElement* radius = lab_->Find("HDRI slider radius");
    EXPECT_TRUE(radius->Active());
    CElement* text = nullptr;
    ASSERT_EQ(radius->FindByPathName("slider text", text), kNoErr);
    // The stored radius of 51 is shown as 118: the number on the slider is converted for display,
    // so it must not be compared with the stored one.
    EXPECT_STREQ(dynamic_cast<CTxElement*>(text)->TxString(), "118");
    (void)Message("HDRI check exclude");
    EXPECT_EQ(lab_->hdri->excludeMode, 1);
    (void)Message("HDRI check include");
    EXPECT_EQ(lab_->hdri->excludeMode, 0);

    // The settings into the image and back.
    s.hdriQuality = 40, s.hdriIntensity = 50, s.hdriEffect = 20, s.hdriSpecularity = 300, s.hdriTransparency = 25;
    s.labFlags = 0x90;
    lab_->GiveHdriSettings();
    // The image keeps other units than the sliders: a quality of 40 becomes 0.4, an intensity of
    // 50 becomes 10, an effect of 20 becomes 2 and a specularity of 300 becomes 600.
    EXPECT_DOUBLE_EQ(lab_->hdri->quality, 0.4);
    EXPECT_DOUBLE_EQ(lab_->hdri->intensity, 10.0);
    EXPECT_DOUBLE_EQ(lab_->hdri->effect, 2.0);
    EXPECT_FLOAT_EQ(lab_->hdri->specularity, 600.0f);
    // Only bits 4 to 8 of the image's flags mirror the lab's flags. The mask leaves out the rest,
    // such as the 0x2 set when the image came into use.
    EXPECT_EQ(lab_->hdri->flags & 0x1f0u, 0x90u);
    SSkySettings before = s;
    // Emptied first, so that values which match afterwards can have come from nowhere but the
    // image. The two conversions may round, hence the comparisons as floats.
    s = SSkySettings{};
    lab_->TakeHdriSettings();
    EXPECT_FLOAT_EQ(s.hdriQuality, before.hdriQuality);
    EXPECT_FLOAT_EQ(s.hdriIntensity, before.hdriIntensity);
    EXPECT_FLOAT_EQ(s.hdriSpecularity, before.hdriSpecularity);
    EXPECT_FLOAT_EQ(s.hdriTransparency, before.hdriTransparency);
    EXPECT_EQ(s.labFlags, 0x90);
    EXPECT_EQ(s.hdriFlags[1], 1);
    // The lab and the image keep this choice with opposite sense: exclude mode 0 in the image is
    // include mode 1 in the lab.
    EXPECT_EQ(lab_->hdriIncludeMode, 1);

    // Switching the HDRI off releases the image.
    EditSkyFogGivePixels(*lab_->hdri, 8, 4);
    (void)Message("HDRI check render image");
    EXPECT_EQ(s.hdriFlags[1], 0);
    EXPECT_FALSE(lab_->hdri->HasPixels());
    EXPECT_FALSE(lab_->Find("HDRI check cast shadows")->Active());
    EXPECT_TRUE(lab_->Hide(true));
}

namespace {

// A document with a sky (an HDRI image turned a quarter about x, two cloud textures) and a sun
// light, loaded into the shown lab as opening it does.
class EditSkyFogLoading : public EditSkyFogWindow {
protected:
    // Fills the sky, the sun and the textures before they are handed to the document, then shows
    // the lab and loads it last. LoadSky takes its starting state from these objects, so a value
    // set later would not be part of what cancel restores.
    void SetUp() override
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        EditSkyFogWindow::SetUp();
        sky_.SetDefaults();
        sun_.SetDefaults();
        // The light keeps fractions where the lab shows per cent: 0.8, 0.25 and 0.5 turn up there
        // as 80, 25 and 50.
        sun_.intensity = 0.8;
        sun_.specularIntensity = 0.25;
        sun_.softShadow = 0.5;
        image_ = sky_.HdrImage;
        ASSERT_NE(image_, nullptr);
        image_->orientation[0] = 1.5707963267948966;
        textures_[0].data.componentCount = 1;
        textures_[1].data.componentCount = 2;
        // The sky gets plain pointers to textures that belong to the fixture, so they have to be
        // taken out again in TearDown.
        sky_.CloudTextures[0] = &textures_[0];
        sky_.CloudTextures[1] = &textures_[1];
        document_.SetSky(&sky_);
        document_.SetSunLight(&sun_);
        document_.Clock().SetKeyDuration(10.0);
        // A duration and a range that differ from what the cancel test sets later, so that it can
        // see them come back.
        document_.Clock().SetWorkingRange(2, 40);
        ASSERT_TRUE(lab_->Show(true));
        // The test sets the document itself, and does so before LoadSky, so that the lab has it
        // while loading.
        lab_->document = &document_;
        lab_->LoadSky(CurrentSkySettings(), &sky_, &sun_, false, false);
    }
    void TearDown() override
    {
        // The lab goes first, while the document, sky and sun it points to still exist.
        EditSkyFogWindow::TearDown();
        document_.UndoManager().ClearHistory();
        // Members are destroyed in reverse order of declaration, the textures before the sky.
        // Without this line the sky would be left with pointers to textures that are gone.
        sky_.CloudTextures[0] = sky_.CloudTextures[1] = nullptr;
        // Loading and committing change the program's current settings, so the copy made before
        // SetUp is written back.
        CurrentSkySettings() = savedCurrent_;
    }
    // Sends ok or cancel the way the time strip inside the lab does, under the strip's group name.
    int32_t Close(const char* name) { return Message(name, "", "time controls"); }

    // Initialised when the fixture is constructed, thus before SetUp loads anything into the lab.
    const SSkySettings savedCurrent_ = CurrentSkySettings();
    // The sky makes its HDRI image from the pool: the pool is ready before the sky is made.
    struct SPoolReady {
        // Runs while the members are being built, because poolReady_ is declared before sky_.
        // SetUp would be too late: it runs when the members already exist.
        SPoolReady()
        {
            if (!CMemPool::Objects())
                CMemPool::Initialize(0, 0, 1u << 30);
        }
    } poolReady_;
    C3dSky sky_;
    C3dSunLight sun_;
    C3dHDRImage* image_ = nullptr;
    C3dTexture textures_[2];
    C3dDocument document_;
};

} // namespace

// Checks the units after loading and what the lab prepares for later: the snapshot for cancel and
// the pending action for ok. A second load as a preset then has to change the working settings
// alone.
TEST_F(EditSkyFogLoading, LoadingTakesTheSkyTheSunAndTheImageInDegrees)
{
    EXPECT_NEAR(lab_->edited.hdriAngles[0], 90.0f, 0.05f) << "radians in the image, degrees in the lab";
    EXPECT_NEAR(lab_->shownHdri[0], 90.0f, 0.05f);
    EXPECT_FLOAT_EQ(lab_->edited.sunDiffuse, 80.0f);
    EXPECT_FLOAT_EQ(lab_->edited.sunSpecular, 25.0f);
    EXPECT_FLOAT_EQ(lab_->edited.shadowSoftness, 50.0f);
    EXPECT_EQ(lab_->layerTextures[1].data.componentCount, 2);
    // Loading a sky does not count as dragging the moon's sphere, so a commit will not derive the
    // moon's angles from it.
    EXPECT_EQ(lab_->moonPhaseDirectionChanged, 0);
    EXPECT_NE(lab_->pendingAction, nullptr);
    EXPECT_EQ(lab_->documentSky, &sky_);
    EXPECT_STREQ(static_cast<CTxElement*>(lab_->Find("HDRI name text"))->TxString(), "Not set");

    // A preset reloads the working settings and keeps the snapshot.
    SSkySettings preset = lab_->edited;
    preset.fogDensity = lab_->snapshot.fogDensity + 7.0f;
    lab_->LoadSky(preset, &sky_, &sun_, true, true);
    EXPECT_FLOAT_EQ(lab_->edited.fogDensity, preset.fogDensity);
    // The preset was made 7 above the snapshot. Had the snapshot been taken again, it would now
    // equal the preset and cancel would no longer lead back to the opening.
    EXPECT_FLOAT_EQ(lab_->snapshot.fogDensity, preset.fogDensity - 7.0f);
}

// The pending action made by the load is posted to the document's undo manager, and the lab lets
// go of its pointer. Only then is the lab hidden.
TEST_F(EditSkyFogLoading, OkPostsOneActionAndHides)
{
    lab_->edited.fogDensity += 5.0f;
    EXPECT_EQ(Close("ok"), kStatusHandled);
    EXPECT_FALSE(lab_->Visible());
    EXPECT_NE(document_.UndoManager().LastAction(), nullptr);
    EXPECT_EQ(lab_->pendingAction, nullptr);
    EXPECT_FLOAT_EQ(CurrentSkySettings().fogDensity, lab_->edited.fogDensity);
}

TEST_F(EditSkyFogLoading, AFailedPostKeepsTheLabOpenWithTheError)
{
    // Makes the post fail. The error must come back from the dispatch itself in place of
    // kStatusHandled, the lab must stay visible, and the undo history must stay empty.
    lab_->postError = kErrOutOfMemory;
    EXPECT_EQ(Close("ok"), kErrOutOfMemory);
    EXPECT_TRUE(lab_->Visible());
    EXPECT_EQ(document_.UndoManager().LastAction(), nullptr);
}

TEST_F(EditSkyFogLoading, CancelPutsBackWhatTheLabFound)
{
    // Copied by value, so that later changes inside the lab cannot alter what the results are
    // compared with.
    const SSkySettings loaded = lab_->snapshot;
    // Edits that reached the document: a value, a cloud texture, the HDRI image and the sun.
    lab_->edited.fogDensity = loaded.fogDensity + 9.0f;
    lab_->layerTextures[0].data.componentCount = 3;
    lab_->CommitToDocument();
    // The commit has written the lab's texture into the document's own, so there is something for
    // cancel to take back.
    ASSERT_EQ(textures_[0].data.componentCount, 3);
    // HasKeyAt takes the address of a time, so the time needs a variable.
    const double four = 4.0;
    document_.Clock().SetAnimationTime(four);
    (void)Message("add key", "", "time controls");
    ASSERT_TRUE(sky_.Timelines().HasKeyAt(&four));
    ASSERT_TRUE(sun_.Timelines().HasKeyAt(&four));
    // These changes go straight to the document's image, sun and clock, past the lab. Cancel can
    // restore them only from what was kept at loading.
    image_->orientation[0] = 0.0;
    sun_.intensity = 0.1;
    document_.Clock().SetKeyDuration(30.0);

    EXPECT_EQ(Close("cancel"), kStatusHandled);
    EXPECT_FALSE(lab_->Visible());
    EXPECT_FLOAT_EQ(CurrentSkySettings().fogDensity, loaded.fogDensity);
    EXPECT_FLOAT_EQ(lab_->edited.fogDensity, loaded.fogDensity);
    EXPECT_EQ(textures_[0].data.componentCount, 1);
    EXPECT_NEAR(image_->orientation[0], 1.5707963267948966, 1e-9);
    EXPECT_DOUBLE_EQ(sun_.intensity, 0.8);
    EXPECT_DOUBLE_EQ(document_.Clock().KeyDuration(), 10.0);
    EXPECT_EQ(document_.Clock().RangeFirst(), 2u);
    EXPECT_EQ(document_.Clock().RangeLast(), 40u);
    EXPECT_EQ(document_.UndoManager().LastAction(), nullptr) << "nothing to undo after a cancel";
    EXPECT_FALSE(sky_.Timelines().HasKeyAt(&four)) << "the keys the lab added go again";
    EXPECT_FALSE(sun_.Timelines().HasKeyAt(&four));
}

TEST_F(EditSkyFogLoading, MemoryDotsStoreRecallAndEmpty)
{
    // Builds the message of a click on a memory dot: parameter 2 is the number of the dot, counted
    // from 1, and parameter 3 tells whether Option was held. The Message helper has no way to set
    // parameter 2.
    auto dot = [&](const char* name, int32_t number, bool option) {
        CUIMessage m(CUIMessage::kUIMsgNotify, name, "", "edit skyfog", CUIMessage::kMsgLocal);
        m.SetPar2(number);
        m.SetPar3(option ? 1 : 0);
        return lab_->DispatchUIMessage(&m);
    };
    const float stored = lab_->edited.fogDensity;
    EXPECT_EQ(dot("sky 2 dot", 2, false), kStatusHandled);  // empty: stores
    ASSERT_GE(lab_->MemoryTable().Items.size(), 5u);
    // Dot 2 is entry 1, because the table counts from 0.
    EXPECT_EQ(lab_->MemoryTable().Items[1].HasValue, 1);

    lab_->edited.fogDensity = stored + 3.0f;
    (void)dot("sky 2 dot", 2, true);  // Option: only empties
    // With Option held the entry is emptied and nothing is recalled: the working density keeps the
    // value just set.
    EXPECT_EQ(lab_->MemoryTable().Items[1].HasValue, 0);
    EXPECT_FLOAT_EQ(lab_->edited.fogDensity, stored + 3.0f);

    (void)dot("sky 2 dot", 2, false);  // stores stored + 3
    // Set back to the first value, so that the 3 added before the store can show up again only
    // through the recall.
    lab_->edited.fogDensity = stored;
    const int applies = lab_->applies;
    (void)lab_->Find("cloud preview stratus")->SetUserData0(0);
    (void)dot("sky 2 dot", 2, false);  // filled: recalls
    EXPECT_FLOAT_EQ(lab_->edited.fogDensity, stored + 3.0f);
    EXPECT_GT(lab_->applies, applies);
    EXPECT_EQ(lab_->Find("cloud preview stratus")->UserData0(), 4) << "both layer previews restart";

    // The HDRI dots are the entries after the five sky dots; an HDRI-off entry resets the image.
    lab_->edited.hdriFlags[1] = 0;
    (void)dot("HDRI 1 dot", 1, false);
    ASSERT_GE(lab_->MemoryTable().Items.size(), 10u);
    // The first HDRI dot is entry 5, right behind the sky dots at 0 to 4. The first sky dot shares
    // its number but must stay empty.
    EXPECT_EQ(lab_->MemoryTable().Items[5].HasValue, 1);
    EXPECT_EQ(lab_->MemoryTable().Items[0].HasValue, 0);
    ASSERT_NE(lab_->hdri, nullptr);
    lab_->hdri->orientation[0] = 2.0;
    (void)dot("HDRI 1 dot", 1, false);
    // The entry was stored with the HDRI off, so its recall does not keep the angle of 2 but
    // returns the image to 0.
    EXPECT_EQ(lab_->hdri->orientation[0], 0.0);
}

// The preview works on a sky and a sun of its own. An apply step writes the working settings into
// these two, while the document's objects keep their values until a commit.
TEST_F(EditSkyFogLoading, TheApplyStepDrivesTheLabSkyOfThePreview)
{
    ASSERT_NE(lab_->labSky, nullptr);
    EXPECT_NE(lab_->labSky, &sky_);
    EXPECT_EQ(lab_->preview.Sky(), lab_->labSky);
    // The lab sky points to the lab's textures instead of copying them, so a texture edit is seen
    // by the preview at once.
    EXPECT_EQ(lab_->labSky->CloudTextures[0], &lab_->layerTextures[0]);
    ASSERT_NE(lab_->previewSun, nullptr);
    EXPECT_STREQ(lab_->previewSun->Name(), "sunlight");
    EXPECT_DOUBLE_EQ(lab_->previewSun->intensity, 0.8) << "the document's sun light is copied in";
    EXPECT_NE(static_cast<CImElement*>(lab_->Find("sky preview"))->Image(), nullptr);

    lab_->edited.fogDensity += 5.0f;
    lab_->edited.sunDiffuse = 30.0f;
    lab_->ApplyWorkingSettings(true, false);
    SSkySettings read;
    SSkySunValues values;
    uint8_t changed = 0;
    // Reads the lab sky back through the same conversion that loading uses, which lets the test
    // compare in the units of the lab.
    read.FillFromSky(*lab_->labSky, values, changed);
    EXPECT_FLOAT_EQ(read.fogDensity, lab_->edited.fogDensity);
    // A diffuse value of 30 per cent arrives as 0.3. The setting is a float, hence the small
    // tolerance.
    EXPECT_NEAR(lab_->previewSun->intensity, 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(sun_.intensity, 0.8) << "the document's sun waits for the commit";
}

TEST_F(EditSkyFogLoading, TheHdriPreviewShowsTheImageOrBlack)
{
    ASSERT_EQ(lab_->SelectTab(4), kStatusHandled);
    auto* element = static_cast<CImElement*>(lab_->Find("HDRI preview"));
    ASSERT_NE(element->Image(), nullptr);
    // Looks straight into the picture of the preview element. The pixel written next has another
    // colour than black, so finding black afterwards proves that the refresh painted it.
    CImNavigator pixels(element->Image(), nullptr, true, true);
    *pixels.AtAbs(3, 3) = CImVector(0xFF123456u);
    lab_->RefreshHdriPreview();
    EXPECT_EQ(pixels.AtAbs(3, 3)->Get(), 0xFF000000u) << "no image: opaque black";
    ASSERT_NE(lab_->labSky->HdrImage, nullptr) << "the lab sky takes the lab's image";
    EXPECT_FALSE(lab_->labSky->HdrImage->HasPixels());

    // A bright image shows white.
    EditSkyFogGivePixels(*lab_->hdri, 8, 4);
    for (C3dHDRIColor& c : *lab_->hdri->pixels)
        c = {255, 255, 255, 136};
    lab_->RefreshHdriPreview();
    EXPECT_EQ(pixels.AtAbs(3, 3)->Get(), 0xFFFFFFFFu);
    EXPECT_TRUE(lab_->labSky->HdrImage->HasPixels());

    // Tone mapped, the picture is brightened by the image's intensity.
    for (C3dHDRIColor& c : *lab_->hdri->pixels)
        c = {200, 100, 50, 128};
    // Bit 0x10 is the one the tone map check turns. From here on the preview shows the mapped
    // picture.
    lab_->edited.labFlags |= 0x10;
    // Refreshes first and then takes the red part, bits 16 to 23 of the pixel, so each call
    // measures the current intensity.
    auto red = [&] {
        lab_->RefreshHdriPreview();
        return (pixels.AtAbs(3, 3)->Get() >> 16) & 0xFFu;
    };
    lab_->hdri->intensity = 1.0;
    const uint32_t full = red();
    // A lower bound, so that half the brightness can be told apart from rounding in the next
    // check.
    EXPECT_GT(full, 20u);
    lab_->hdri->intensity = 0.5;
    // Half the intensity has to give half the red value; a difference of 1 allows for rounding to
    // whole steps.
    EXPECT_NEAR(double(red()), full / 2.0, 1.0);
    lab_->hdri->intensity = 0.0;
    EXPECT_EQ(red(), 0u);
    EXPECT_EQ(lab_->hdri->picture, nullptr) << "the lab's own image keeps no tone-mapped picture";
}

TEST_F(EditSkyFogLoading, TheDefaultSkyDotAndSwitchingTheHdriOffResetTheImages)
{
    lab_->hdri->orientation[0] = 2.0;
    const int applies = lab_->applies;
    EXPECT_EQ(Message("sky 0 dot"), kStatusHandled);
    EXPECT_EQ(lab_->hdri->orientation[0], 0.0);
    EXPECT_GT(lab_->applies, applies);
    // The reset changes what the lab's textures hold but must leave the lab sky pointing to the
    // same texture objects, or later edits would miss the preview.
    EXPECT_EQ(lab_->labSky->CloudTextures[0], &lab_->layerTextures[0]);

    ASSERT_EQ(lab_->SelectTab(4), kStatusHandled);
    // Set on first, so that the message which follows turns the HDRI off.
    lab_->edited.hdriFlags[1] = 1;
    image_->orientation[0] = 2.0;
    (void)Message("HDRI check render image");
    EXPECT_EQ(lab_->edited.hdriFlags[1], 0);
    // The image looked at here belongs to the document's sky; the one in the first half belongs to
    // the lab.
    EXPECT_EQ(image_->orientation[0], 0.0) << "the document sky's image is reset too";
}

namespace {

// The pass still to do of a cloud layer preview (4 coarse, 1 fine, 0 done).
int32_t EditSkyFogCloudPass(CEditSkyFog& lab, int32_t layer)
{
    return int32_t(lab.Find(layer == 0 ? "cloud preview stratus" : "cloud preview cumulus")->UserData0());
}

// The document window as the lab's commits see it.
class CEditSkyFogHost : public CSkyChangeHost {
public:
    // Keeps a plain pointer; the document belongs to the fixture and has to outlive this host.
    explicit CEditSkyFogHost(C3dDocument* document) : document_(document) {}
    C3dDocument* Document() override { return document_; }
    // Bits are gathered over the calls, so a test can see whether one was asked for at some time,
    // but not how often.
    void SetRedrawFlags(uint32_t bits) override { redraw |= bits; }
    void NotifyObjectInfoChanged(int32_t reason) override { reasons.push_back(reason); }
    void EvaluateScene() override { ++evaluations; }
    bool PreviewVisible() override { return previewShown; }
    bool previewShown = false;
    int evaluations = 0;
    uint32_t redraw = 0;
    std::vector<int32_t> reasons;

private:
    C3dDocument* document_;
};

} // namespace

// Rendering is spread over many heartbeats. The test checks that a hidden lab makes no progress,
// that a shown one comes to an end with both layers and the sky drawn, and that a click starts the
// sky again.
TEST_F(EditSkyFogLoading, TheHeartbeatDrawsTheCloudPreviewsAndRendersTheSkyPreview)
{
    ASSERT_EQ(lab_->SelectTab(2), kStatusHandled);  // the layer previews draw while shown
    lab_->ApplyWorkingSettings(true, false);
    C3dRaytracePreview& render = lab_->preview.RaytracePreview();
    ASSERT_TRUE(render.renderPending) << "an apply step renders the preview again";
    ASSERT_EQ(EditSkyFogCloudPass(*lab_, 0), 4);
    CImage* sky = lab_->preview.Image();
    ASSERT_NE(sky, nullptr);
    // The preview picture is filled with this colour. A pixel that still has it at the end was not
    // reached by the renderer.
    const uint32_t marker = 0xFF010203u;
    (void)sky->SetIVs(marker);

    // A hidden lab sleeps.
    ASSERT_TRUE(lab_->Hide());
    EXPECT_EQ(lab_->Heartbeat(nullptr), kNoErr);
    EXPECT_EQ(EditSkyFogCloudPass(*lab_, 0), 4);
    EXPECT_TRUE(render.renderPending);

    ASSERT_TRUE(lab_->Show(true));
    // The limit of 2000 beats keeps a render that makes no progress from hanging the test; the
    // checks after the loop then fail instead.
    for (int beat = 0; beat < 2000 && (render.renderPending || EditSkyFogCloudPass(*lab_, 0) ||
                                       EditSkyFogCloudPass(*lab_, 1));
         ++beat)
        (void)lab_->Heartbeat(nullptr);
    EXPECT_FALSE(render.renderPending);
    EXPECT_EQ(EditSkyFogCloudPass(*lab_, 0), 0);
    EXPECT_EQ(EditSkyFogCloudPass(*lab_, 1), 0);
    CImNavigator pixels(sky, nullptr, true, true);
    size_t marked = 0;
    for (int32_t y = 0; y < pixels.TotalRows(); ++y)
        for (int32_t x = 0; x < int32_t(pixels.UnitsPerRow()); ++x)
            marked += pixels.AtAbs(x, y)->Get() == marker ? 1 : 0;
    EXPECT_EQ(marked, 0u) << "the whole preview is rendered";

    // A click on the preview renders it again.
    EXPECT_EQ(Message("sky preview"), kStatusHandled);
    EXPECT_TRUE(render.renderPending);
}

namespace {

// A counter outside the test, because the heartbeat procedure is a plain function that is handed
// nothing it could count in.
int gEditSkyFogElementBeats = 0;
int32_t EditSkyFogCountBeat(CElement*, const C2iVector&)
{
    ++gEditSkyFogElementBeats;
    return 0;
}

} // namespace

TEST_F(EditSkyFogLoading, TheApplicationsHeartbeatDrivesThePreviewAndTheElementsProcedures)
{
    // The lab's heartbeat takes the window's place in the application's chain: the elements'
    // own heartbeat procedures must still run.
    CElement* element = lab_->Find("sky preview");
    element->SetHeartbeat(&EditSkyFogCountBeat);
    // The wish for heartbeats is set on the element and on each of its parents, so that the beat
    // can come down from the root to it.
    for (CElement* e = element; e; e = e->Parent())
        (void)e->SetWanted(CElement::kWantsHeartbeat, true);
    // Without a delay between beats, the loop below does not have to wait for real time to pass.
    lab_->SetHBMinDelay(0);
    gEditSkyFogElementBeats = 0;
    lab_->ApplyWorkingSettings(true, false);
    C3dRaytracePreview& render = lab_->preview.RaytracePreview();
    for (int beat = 0; beat < 2000 && render.renderPending; ++beat)
        (void)appl_->Heartbeat(false, false, false);
    EXPECT_FALSE(render.renderPending);
    EXPECT_GT(gEditSkyFogElementBeats, 0);
    element->SetHeartbeat(nullptr);
}

TEST_F(EditSkyFogLoading, ThePreviewOptionsSwitchTheGroundTheSceneAndTheQuality)
{
    C3dRaytracePreview& render = lab_->preview.RaytracePreview();
    EXPECT_EQ(lab_->previewQuality, CEditSkyFog::kSkyLabPreviewCoarse);
    EXPECT_EQ(render.startBlockSize, 4);
    // Whether the ground is shown at the start is read and not assumed; the expected check marks
    // in the table come in two forms for that reason.
    const bool groundShown = !lab_->preview.IsGroundHidden();
    // Each row gives the choice, the marks the menu shows before that choice, and whether the
    // choice renders again. The effect of a row is therefore seen in the marks of the next one:
    // the ground loses or gains its mark in the second row.
    struct {
        uint32_t code;
        const char* checkedBefore;
        bool restarts;
    } const steps[] = {
        {FourCC("shwg"), groundShown ? "shwg rntr prvq " : "rntr prvq ", true},
        {FourCC("prvq"), groundShown ? "rntr prvq " : "shwg rntr prvq ", false},  // already the quality
        {FourCC("nrmq"), groundShown ? "rntr prvq " : "shwg rntr prvq ", true},
        {FourCC("rscn"), groundShown ? "rntr nrmq " : "shwg rntr nrmq ", true},
        {FourCC("rscn"), groundShown ? "rscn nrmq " : "shwg rscn nrmq ", false},
        {FourCC("rntr"), groundShown ? "rscn nrmq " : "shwg rscn nrmq ", true},
    };
    for (const auto& step : steps) {
        // Leaves no render pending, so that a pending one after the message was caused by the
        // choice.
        render.Restart(0);
        lab_->menuChoices.push_back(int32_t(step.code));
        EXPECT_EQ(Message("sky preview options"), kStatusHandled) << FourCCText(step.code);
        ASSERT_FALSE(lab_->menuChecks.empty());
        EXPECT_EQ(lab_->menuChecks.back(), step.checkedBefore) << FourCCText(step.code);
        EXPECT_EQ(render.renderPending != 0, step.restarts) << FourCCText(step.code);
    }
    // The ground was switched once, so it is hidden now exactly if it was shown at the start.
    EXPECT_EQ(lab_->preview.IsGroundHidden(), groundShown);
    EXPECT_EQ(lab_->previewQuality, CEditSkyFog::kSkyLabPreviewFull);
    // Full quality starts with blocks of one pixel, where the coarse quality started with blocks
    // of 4.
    EXPECT_EQ(render.startBlockSize, 1);
    EXPECT_FALSE(lab_->sceneMode);
    // Outside scene mode the renderer reads the preview's own object table; in scene mode, below,
    // it reads the table of the document.
    EXPECT_EQ(lab_->preview.RaytraceParm().ObjectTable(), &lab_->preview.ObjectTable());

    // The document's scene: the preview renders the document's objects.
    lab_->menuChoices.push_back(int32_t(FourCC("rscn")));
    (void)Message("sky preview options");
    EXPECT_TRUE(lab_->sceneMode);
    EXPECT_EQ(lab_->preview.RaytraceParm().ObjectTable(), &document_.ObjectTable());
    // Closed without a choice: nothing changes.
    render.Restart(0);
    (void)Message("sky preview options");
    // No choice was queued, so the menu answers 0. Neither the mode nor the render may change.
    EXPECT_TRUE(lab_->sceneMode);
    EXPECT_EQ(render.renderPending, 0);
}

TEST_F(EditSkyFogLoading, AChosenPresetIsTakenUpAndTheOpeningsUndoStepKept)
{
    CSkyAction* opening = lab_->pendingAction;
    ASSERT_NE(opening, nullptr);
    // The library wrote its preset into the lab sky and the preview sun.
    lab_->labSky->Cover = 0.77;
    // Differs from the 0.8 taken over at loading, so the check for 40 can succeed only if the lab
    // reads its preview sun again.
    lab_->previewSun->intensity = 0.4;
    const float loadedFog = lab_->snapshot.fogDensity;
    (void)lab_->Find("cloud preview stratus")->SetUserData0(0);
    (void)lab_->Find("cloud preview cumulus")->SetUserData0(0);

    CUIMessage chosen(CUIMessage::kUIMsgNotify, "edit skyfog", "", "skyfogpresets", CUIMessage::kMsgLocal);
    // Only the stratus texture changed: its preview starts again, the settings stay.
    chosen.SetPar2(2);
    // Parameter 2 says what the library changed: 2 is the stratus texture alone and 1 the
    // settings. The lab's diffuse value stays at 80 for 2 although the preview sun already holds
    // 0.4.
    EXPECT_EQ(lab_->DispatchUIMessage(&chosen), kStatusHandled);
    EXPECT_EQ(EditSkyFogCloudPass(*lab_, 0), 4);
    EXPECT_EQ(EditSkyFogCloudPass(*lab_, 1), 0);
    EXPECT_FLOAT_EQ(lab_->edited.sunDiffuse, 80.0f);

    chosen.SetPar2(1);
    EXPECT_EQ(lab_->DispatchUIMessage(&chosen), kStatusHandled);
    SSkySettings read;
    uint8_t changed = 0;
    // The expected cover is read from the lab sky by the same conversion the lab uses, which
    // avoids writing the converted form of 0.77 into the test.
    read.FillFromSky(*lab_->labSky, SkyChangeSunValues(*lab_->previewSun), changed);
    EXPECT_FLOAT_EQ(lab_->edited.upperCover, read.upperCover);
    EXPECT_FLOAT_EQ(lab_->edited.sunDiffuse, 40.0f);
    EXPECT_EQ(lab_->pendingAction, opening) << "ok still undoes everything since the lab opened";
    EXPECT_FLOAT_EQ(lab_->snapshot.fogDensity, loadedFog) << "cancel still returns to the opening";
    EXPECT_EQ(lab_->presetFlags, 0u);

    // In animation mode the preset is keyed at the current time.
    document_.SetAutoKey(true);
    document_.Clock().SetAnimationTime(3.0);
    (void)lab_->DispatchUIMessage(&chosen);
    const double at = 3.0;
    EXPECT_TRUE(lab_->labSky->Timelines().HasKeyAt(&at));
    EXPECT_TRUE(lab_->previewSun->Timelines().HasKeyAt(&at));
    document_.SetAutoKey(false);
}

TEST_F(EditSkyFogLoading, OkTellsTheDocumentWindowThatTheObjectsChanged)
{
    CEditSkyFogHost host(&document_);
    CSkyFogPalette palette(&host);
    host.previewShown = true;
    // The lab gets a plain pointer to a local palette. It is set back to null at the end of the
    // test, because the fixture destroys the lab after the palette is gone.
    lab_->palette = &palette;
    EXPECT_EQ(Close("ok"), kStatusHandled);
    ASSERT_FALSE(host.reasons.empty());
    EXPECT_EQ(host.reasons.back(), 4);
    lab_->palette = nullptr;
}

TEST_F(EditSkyFogLoading, ThePictureLibrarysChoiceBecomesTheMoonPicture)
{
    auto* picture = new C3dCImage(nullptr);
    C3dCImage* const saved = gPictLibraryCurrent;
    // The library hands over its choice through this global pointer, and the message from its
    // group only says that a choice was made. The former value is kept and put back.
    gPictLibraryCurrent = picture;
    const int applies = lab_->applies;
    EXPECT_EQ(Message("edit skyfog", "", "picttextures"), kStatusHandled);
    EXPECT_EQ(lab_->labSky->MoonImage, picture);
    // One use belongs to the test, which made the picture, and one to the lab sky.
    EXPECT_EQ(picture->users, 2) << "the lab sky holds a use";
    EXPECT_GT(lab_->applies, applies);
    EXPECT_FALSE(lab_->Modality()) << "the choice is not an opening of the lab";
    EXPECT_EQ(Close("ok"), kStatusHandled);
    EXPECT_EQ(sky_.MoonImage, picture) << "the commit gives it to the document's sky";
    gPictLibraryCurrent = saved;
    // Gives back the test's own use instead of deleting the picture, because the skies may still
    // hold theirs.
    CPictureHolder::DropUse(picture);
}

TEST_F(EditSkyFogLoading, TheSunChecksRecordUndoAndEveryTabMessageCommits)
{
    EXPECT_EQ(Message("disable check"), kStatusHandled);
    EXPECT_EQ(lab_->edited.sunLightFlagClear, 1);
    EXPECT_TRUE(SkyLabIsCheckOn(lab_->Find("disable check")));
    EXPECT_EQ(Message("link to view check"), kStatusHandled);
    EXPECT_EQ(lab_->edited.sunLinkedToView, 1);
    EXPECT_EQ(Message("link to view check"), kStatusHandled);
    EXPECT_EQ(lab_->edited.sunLinkedToView, 0);

    EXPECT_EQ(Message("record undo"), kStatusHandled);
    ASSERT_NE(lab_->heapSnapshot, nullptr) << "the preset library's record undo keeps a step";

    // A tab's message ends in a commit: the document follows and the document window hears it.
    CEditSkyFogHost host(&document_);
    CSkyFogPalette palette(&host);
    lab_->palette = &palette;
    lab_->edited.fogDensity += 4.0f;
    lab_->edited.sunDirection[0] = lab_->edited.sunDirection[2] = 0.0;
    lab_->edited.sunDirection[1] = 1.0;
    // Page 3 has no control by the name sent next. The message still has to end in a commit, which
    // shows that the commit does not depend on a control having been found.
    ASSERT_EQ(lab_->SelectTab(3), kStatusHandled);
    (void)Message("no such control");
    EXPECT_FLOAT_EQ(CurrentSkySettings().fogDensity, lab_->edited.fogDensity);
    EXPECT_NEAR(sun_.sunVector.y, 1.0, 1e-9) << "the sun goes to the document";
    // Only bit 0x10 is asked for; other redraw bits may have been set along with it.
    EXPECT_EQ(host.redraw & 0x10u, 0x10u);
    // Reason 4 may stand anywhere in the list, since one message can lead to several reports.
    EXPECT_NE(std::find(host.reasons.begin(), host.reasons.end(), 4), host.reasons.end());
    lab_->palette = nullptr;
}

// Goes through the buttons of the time strip. Keys are set and removed on the lab sky and carried
// to the document by the commit, and moving from key to key changes the time and the lab's values
// with it.
TEST_F(EditSkyFogLoading, TheStripKeysTheLabSkyAndItsOkClosesTheLab)
{
    w3dCAnimManager& clock = document_.Clock();
    ASSERT_NE(lab_->Find("time controls"), nullptr);
    ASSERT_EQ(lab_->timeControls.EntryCount(), 2u) << "the lab sky and the preview sun";

    clock.SetAnimationTime(4.0);
    EXPECT_EQ(Message("add key", "", "time controls"), kStatusHandled);
    const double four = 4.0;
    EXPECT_TRUE(lab_->labSky->Timelines().HasKeyAt(&four));
    EXPECT_TRUE(sky_.Timelines().HasKeyAt(&four)) << "the commit carries the keys to the document";
    clock.SetAnimationTime(1.0);
    (void)Message("add key", "", "time controls");

    // The next and previous keys move the time; the lab follows the evaluated sky.
    clock.SetAnimationTime(2.0);
    // The keys lie at 1 and 4. From 2 the next key is 4, and from 4 the previous one is 1.
    EXPECT_EQ(Message("next", "", "time controls"), kStatusHandled);
    EXPECT_DOUBLE_EQ(clock.AnimationTime(), 4.0);
    EXPECT_EQ(Message("prev", "", "time controls"), kStatusHandled);
    EXPECT_DOUBLE_EQ(clock.AnimationTime(), 1.0);

    // The strip's own callbacks reach the lab: a new time re-reads the evaluated lab sky.
    ASSERT_NE(lab_->timeControls.TimeChangedProc(), nullptr);
    ASSERT_NE(lab_->timeControls.EventProc(), nullptr);
    // A density that no key holds. It must be gone once the callback has read the evaluated sky
    // again.
    lab_->edited.fogDensity = -1.0f;
    EXPECT_EQ(lab_->timeControls.TimeChangedProc()(1.0, false), kNoErr);
    EXPECT_NE(lab_->edited.fogDensity, -1.0f);

    clock.SetAnimationTime(4.0);
    EXPECT_EQ(Message("del key", "", "time controls"), kStatusHandled);
    EXPECT_FALSE(lab_->labSky->Timelines().HasKeyAt(&four));
    const double one = 1.0;
    // Removing the key at 4 must leave the other key in place.
    EXPECT_TRUE(lab_->labSky->Timelines().HasKeyAt(&one));

    // A "cancel" of the preset library is not the lab's; the lab's own "ok" closes it.
    EXPECT_EQ(Message("cancel", "", "skyfogpresets"), kNoErr);
    EXPECT_TRUE(lab_->Visible());
    EXPECT_EQ(Message("ok"), kStatusHandled);
    EXPECT_FALSE(lab_->Visible());
}

// The strip's "play" records its preview movie from the sky preview: one frame per frame of the
// play range, each rendered whole at its time.
TEST_F(EditSkyFogLoading, PlayRecordsThePreviewMovieFromTheSkyPreview)
{
    w3dCAnimManager& clock = document_.Clock();
    // Two frames' length at 24 frames a second. Both ends count, so the movie holds frames 0, 1
    // and 2.
    clock.SetDuration(2.0 / 24.0);
    clock.SetPlayStartTime(0.0);
    clock.SetPlayEndTime(2.0 / 24.0);
    ASSERT_NE(lab_->preview.Image(), nullptr);
    ASSERT_FALSE(lab_->timeControls.NanoMovieValid());
    EXPECT_EQ(Message("play", "", "time controls"), kStatusHandled);
    EXPECT_TRUE(lab_->timeControls.NanoMovieValid());
    EXPECT_EQ(lab_->timeControls.NanoMovie().FrameCount(), 3u) << "frames 0, 1 and 2";
    EXPECT_FALSE(lab_->preview.RaytracePreview().renderPending) << "each frame rendered to its end";
}

TEST_F(EditSkyFogLoading, APictureOfTheLabWithItsRenderedPreview)
{
    // The lab drawn after its heartbeats rendered the previews, shaded as the program shades;
    // kept when QUARN_SHOT_DIR is set.
    const SShadingServices services = ShadingServices();
    // The shading services and this pointer are shared by the whole program. Both are saved before
    // the installs and put back right after rendering, ahead of the checks on the result.
    auto* const visibleAir = gSkyVisibleAir;
    InstallLightShadingServices();
    InstallSkyShadingServices();
    ASSERT_EQ(lab_->SelectTab(2), kStatusHandled);
    lab_->edited.upperLayerOn = 1;
    lab_->ApplyWorkingSettings(true, false);
    C3dRaytracePreview& render = lab_->preview.RaytracePreview();
    // Waits for the sky and for the stratus layer, the one that was switched on above.
    for (int beat = 0; beat < 2000 && (render.renderPending || EditSkyFogCloudPass(*lab_, 0)); ++beat)
        (void)lab_->Heartbeat(nullptr);
    SetShadingServices(services);
    gSkyVisibleAir = visibleAir;
    ASSERT_FALSE(render.renderPending);
    // The picture is made as large as the lab's window, so that positions in the window are
    // positions in the picture.
    const CiRect r = lab_->HoElement()->Location();
    CImParms parms;
    CImage picture(CImCreation(appl_->SpoolEnv(), uint32_t(r.Width()), uint32_t(r.Height())), parms);
    (void)picture.SetIVs(0xFF000000u);
    ASSERT_EQ(lab_->RasterizeOnto(&picture), kNoErr);
    // The preview area shows the rendered sky, not the blank it was laid out with.
    CElement* shown = lab_->Find("sky preview");
    // Turns the element's own rectangle into window coordinates. The sample is taken in the middle
    // of its width, 10 pixels below its top.
    const CiRect at = shown->Translate(shown->LocalLocation(), nullptr);
    CImNavigator pixels(&picture);
    EXPECT_NE(pixels.AtAbs((at.left + at.right) / 2, at.top + 10)->Get(), 0xFF1E2024u);

    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // Without the variable no picture is written, and the test is over: what it has to check was
    // checked above.
    if (!dir)
        return;
    uires::SPixels shot;
    shot.width = picture.UnitsPerRow();
    shot.height = picture.TotalRows();
    for (uint32_t y = 0; y < shot.height; ++y)
        for (uint32_t x = 0; x < shot.width; ++x)
            shot.argb.push_back(pixels.AtAbs(int32_t(x), int32_t(y))->Get());
    EXPECT_TRUE(uires::WritePng(std::string(dir) + "/skylab-preview.png", shot));
}

TEST_F(EditSkyFogLoading, TheObjectListTurnsTheImagesObjectsOnAndOff)
{
    CTestObject terrain, rock;
    terrain.SetName("Terrain");
    // Thirty bytes of text and a two-byte character across the 31 bytes a menu item keeps.
    rock.SetName("Rock with a very long nameeeee\xC3\xA4");
    {
        // Held while the objects are added. The block ends the hold before the lab reads the
        // table.
        CHolder hold(&document_.ObjectTable(), true, true);
        for (C3dBase* object : {static_cast<C3dBase*>(&terrain), static_cast<C3dBase*>(&rock)})
            ASSERT_TRUE(document_.ObjectTable().Grow(object, 1));
    }
    lab_->edited.hdriFlags[1] = 1;
    lab_->FillObjectCombo();
    CMenu* menu = lab_->objectCombo.Menu();
    ASSERT_NE(menu, nullptr);
    // An object's identity is its place in the table plus 10, so the terrain at place 0 has 10.
    // The background has the fixed identity 9.
    ASSERT_EQ(menu->Identity(0), 10);
    EXPECT_EQ(menu->Identity(2), 9) << "the background comes last";
    EXPECT_FALSE(menu->ItemChecked(1));

    // The choice counts items from 0, the check marks from 1: choice 0 is item 1. Choosing the
    // same item again takes the object out of the set.
    EXPECT_EQ(lab_->ObjectComboChosen(0), kNoErr);
    EXPECT_TRUE(menu->ItemChecked(1));
    std::vector<C3dBase*> objects = {&terrain, &rock};
    EXPECT_TRUE(SkyLabHdriObjectItems(objects, lab_->hdri)[0].checked) << "the image's object set holds it";
    EXPECT_EQ(lab_->ObjectComboChosen(0), kNoErr);
    EXPECT_FALSE(SkyLabHdriObjectItems(objects, lab_->hdri)[0].checked);
    EXPECT_EQ(lab_->ObjectComboChosen(7), kNoErr) << "no such item: nothing";

    EXPECT_EQ(Close("ok"), kStatusHandled);
    EXPECT_EQ(menu->Identity(0), 0) << "closing empties the list";
    {
        // The two objects are locals of this test while the document lives on in the fixture, so
        // the table must be emptied before they go.
        CHolder hold(&document_.ObjectTable(), true, true);
        (void)document_.ObjectTable().RemoveAll();
    }
}

TEST_F(EditSkyFogLoading, TheSkyRendersIntoTheHdriImageAndAnOpenedImageReplacesTheSky)
{
    ASSERT_EQ(lab_->SelectTab(4), kStatusHandled);
    // Cancelled, or with the HDRI off: no image.
    EXPECT_EQ(lab_->RenderSkyIntoHdri(), kStatusCancelled);
    // The dialog is answered now, but the HDRI is still off. The call gives kNoErr and makes no
    // image, unlike the cancelled dialog before it.
    lab_->skySize = 16;
    EXPECT_EQ(lab_->RenderSkyIntoHdri(), kNoErr);
    EXPECT_FALSE(lab_->hdri->HasPixels());

    lab_->edited.hdriFlags[1] = 1;
    // Fog on and the sun's flag at 0 before the render, so that the two effects can be told apart:
    // the fog stays while the sun is switched off.
    lab_->edited.fogOn = 1;
    lab_->edited.sunLightFlagClear = 0;
    EXPECT_EQ(Message("HDRI use sky hilite"), kStatusHandled);
    ASSERT_TRUE(lab_->hdri->HasPixels());
    EXPECT_EQ(lab_->hdri->width, 16);
    EXPECT_EQ(lab_->edited.hdriUseSky, 1);
    EXPECT_EQ(lab_->edited.sunLightFlagClear, 1) << "the image lights the scene instead of the sun";
    EXPECT_EQ(lab_->edited.fogOn, 1) << "a sky image keeps the sky's fog";
    EXPECT_TRUE(lab_->hdri->TestFlags(C3dHDRImage::kRenderImage));

    // An opened image: the sky's own effects go off.
    lab_->edited.hazeOn = lab_->edited.upperLayerOn = 1;
    EXPECT_EQ(lab_->OpenHdriImage(), kStatusCancelled) << "nothing chosen";
    // A cancelled import keeps the image rendered from the sky, which is 16 pixels wide.
    EXPECT_EQ(lab_->hdri->width, 16);
    // 64 x 32 has the 2 : 1 shape that passes as a longitude-latitude map.
    lab_->importWidth = 64;
    lab_->importHeight = 32;
    EXPECT_EQ(Message("HDRI open hilite"), kStatusHandled);
    EXPECT_EQ(lab_->hdri->width, 64);
    EXPECT_EQ(lab_->edited.hdriUseSky, 0);
    EXPECT_EQ(lab_->edited.labFlags, 0x1e0);
    EXPECT_EQ(lab_->edited.fogOn, 0);
    EXPECT_EQ(lab_->edited.hazeOn, 0);
    EXPECT_EQ(lab_->edited.upperLayerOn, 0);
}

namespace {

// What the progress window was told, in order, and the reports made while it was shown; a
// cancel answer from the report after cancelAfter reports.
struct SEditSkyFogProgressLog {
    std::vector<std::string> calls;
    int reportsShown = 0, reportsHidden = 0;
    // -1 never cancels, 0 cancels at the first report made while the window is shown, and n at
    // report n + 1.
    int cancelAfter = -1;
};
// Global, because the procedures installed below are lambdas that capture nothing and need a fixed
// place to write to.
SEditSkyFogProgressLog gEditSkyFogProgress;

// Installs recording procedures for the progress window and the progress reports for as long as it
// lives. The destructor takes both out again, so they do not stay behind when a check ends the
// test early.
class CEditSkyFogProgressRecorder {
public:
    CEditSkyFogProgressRecorder()
    {
        gEditSkyFogProgress = {};
        SProgressWindowProcs procs;
        procs.show = [](bool nest) { gEditSkyFogProgress.calls.push_back(nest ? "show nested" : "show"); };
        procs.hide = [](bool nest) {
            gEditSkyFogProgress.calls.push_back(nest ? "hide nested" : "hide");
            return int32_t(0);
        };
        procs.setTitle = [](const char* title) { gEditSkyFogProgress.calls.push_back(std::string("title ") + title); };
        procs.setProgress = [](const char* text, float fraction) {
            gEditSkyFogProgress.calls.push_back(std::string("text ") + text + " " + std::to_string(int(fraction * 100)));
        };
        SetProgressWindowProcs(&procs);
        SetReportProgressProc([](const char*, int32_t, int32_t) {
            SEditSkyFogProgressLog& log = gEditSkyFogProgress;
            // Picks one of the two counters and raises that one, depending on whether the window
            // is up. Reports made with no window thus show up in reportsHidden.
            ++(ProgressWindowShown() ? log.reportsShown : log.reportsHidden);
            return log.cancelAfter >= 0 && log.reportsShown > log.cancelAfter ? int32_t(kStatusCancelled) : int32_t(0);
        });
    }
    ~CEditSkyFogProgressRecorder()
    {
        SetReportProgressProc(nullptr);
        SetProgressWindowProcs(nullptr);
    }
    // The calls so far, emptied.
    std::vector<std::string> Take()
    {
        std::vector<std::string> calls;
        // Swapping with an empty list hands the calls over and clears the log in one go, so the
        // next check sees only what came later.
        calls.swap(gEditSkyFogProgress.calls);
        return calls;
    }
};

std::vector<std::string> EditSkyFogProgressCalls(const char* title, const char* text)
{
    // The expected order: title and text are set, with progress at 0, before the window is shown,
    // and the window is hidden at the end. Both calls are nested.
    return {std::string("title ") + title, std::string("text ") + text + " 0", "show nested", "hide nested"};
}

} // namespace

// The sky is rendered from the document as it stands at its current time, and every tab message
// leaves the document's scene evaluated again.
TEST_F(EditSkyFogLoading, TheDocumentsSceneIsEvaluatedBeforeTheSkyRenderAndAfterEveryTabMessage)
{
    CEditSkyFogHost host(&document_);
    CSkyFogPalette palette(&host);
    lab_->palette = &palette;
    ASSERT_EQ(lab_->SelectTab(4), kStatusHandled);
    lab_->skySize = 16;
    EXPECT_EQ(Message("HDRI use sky hilite"), kStatusHandled);
    EXPECT_EQ(host.evaluations, 1) << "the HDRI is off: no render, the message's evaluation only";
    lab_->edited.hdriFlags[1] = 1;
    // Starts the count afresh, so that the 2 below belongs to the second message alone.
    host.evaluations = 0;
    EXPECT_EQ(Message("HDRI use sky hilite"), kStatusHandled);
    EXPECT_EQ(host.evaluations, 2) << "before the render and after the message";
    lab_->palette = nullptr;
}

TEST_F(EditSkyFogLoading, TheSkyRenderTheToneMapAndTheConvolutionRunUnderTheProgressWindow)
{
    CEditSkyFogProgressRecorder recorder;
    SEditSkyFogProgressLog& log = gEditSkyFogProgress;
    ASSERT_EQ(lab_->SelectTab(4), kStatusHandled);

    // A cancelled resolution dialog, or the HDRI off: no render, no window.
    EXPECT_EQ(lab_->RenderSkyIntoHdri(), kStatusCancelled);
    lab_->skySize = 16;
    EXPECT_EQ(lab_->RenderSkyIntoHdri(), kNoErr);
    EXPECT_TRUE(recorder.Take().empty());

    // The render reports while the window is shown; the window goes on every way out.
    lab_->edited.hdriFlags[1] = 1;
    // Once to the end and once cancelled at the first report. The list of window calls has to be
    // the same, which proves that cancelling also hides the window.
    for (const int cancelAfter : {-1, 0}) {
        log.cancelAfter = cancelAfter;
        log.reportsShown = log.reportsHidden = 0;
        EXPECT_EQ(Message("HDRI use sky hilite"), kStatusHandled) << cancelAfter;
        EXPECT_EQ(recorder.Take(), EditSkyFogProgressCalls("Rendering sky", "Rendering sky")) << cancelAfter;
        EXPECT_GT(log.reportsShown, 0) << cancelAfter;
        EXPECT_EQ(log.reportsHidden, 0) << cancelAfter;
        EXPECT_FALSE(ProgressWindowShown());
    }
    // Turning tone mapping on maps an image without a picture under "Tone Map".
    log.cancelAfter = -1;
    ASSERT_EQ(Message("HDRI use sky hilite"), kStatusHandled);
    ASSERT_TRUE(lab_->hdri->HasPixels());
    (void)recorder.Take();
    // Tone mapping off and no picture left, so that the click has to turn it on and map the image.
    lab_->edited.labFlags &= ~0x10;
    lab_->hdri->ReleasePicture();
    log.reportsShown = log.reportsHidden = 0;
    EXPECT_EQ(Message("HDRI check tone map"), kStatusHandled);
    EXPECT_NE(lab_->hdri->picture, nullptr);
    EXPECT_EQ(recorder.Take(), EditSkyFogProgressCalls("Tone Map", "Starting..."));
    EXPECT_GT(log.reportsShown, 0);
    EXPECT_EQ(log.reportsHidden, 0) << "the preview's own tone map reports nothing";
    EXPECT_EQ(Message("HDRI check tone map"), kStatusHandled);
    EXPECT_TRUE(recorder.Take().empty()) << "turning it off maps nothing";

    // The convolution (cancelled after its first report: the full one takes seconds) leaves the
    // image and its picture as they were and hides the window.
    const auto pixels = lab_->hdri->pixels;
    const CImage* picture = lab_->hdri->picture.get();
    log.cancelAfter = 0;
    log.reportsShown = log.reportsHidden = 0;
    // The qualified name runs the real convolution. A plain call would reach the override, which
    // just notes the exponent.
    lab_->CEditSkyFog::ConvolveHdri(8.0f);
    EXPECT_EQ(recorder.Take(), EditSkyFogProgressCalls("Convolving the image", "Convolving the image"));
    EXPECT_EQ(log.reportsShown, 1);
    // The test holds the pixel array through a second shared pointer, so a new array could not
    // turn up at the same address and look unchanged.
    EXPECT_EQ(lab_->hdri->pixels, pixels);
    EXPECT_EQ(lab_->hdri->picture.get(), picture);
    // Without pixels nothing is convolved and no window shows.
    lab_->hdri->pixels.reset();
    lab_->CEditSkyFog::ConvolveHdri(8.0f);
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(EditSkyFogLoading, ATypedValueIsRoundedAndSetAndTheHdriExponentConvolvesTheImage)
{
    ASSERT_EQ(lab_->SelectTab(3), kStatusHandled);
    // Page 3, index 14 is the row of the quality slider; its stored value is looked up through the
    // row instead of by a field name.
    const SSkyLabControl* row = SkyLabControlRow(3, 14);
    ASSERT_NE(row, nullptr);
    auto quality = [&] { return SkyLabStoredValue(*row, SkyLabControlValue(*lab_, *row)); };
    // The pop-up sends the typed text as the name of the message and the field as its class. 3.004
    // is rounded and stored as 3.
    EXPECT_EQ(Message("3.004", "atmos slider quality", "text edit popup"), kStatusHandled);
    EXPECT_FLOAT_EQ(quality(), 3.0f);
    EXPECT_EQ(Message("junk", "atmos slider quality", "text edit popup"), kStatusHandled);
    EXPECT_FLOAT_EQ(quality(), 3.0f) << "no number: nothing changes";
    // A field that is not on the page is answered as handled and otherwise ignored.
    EXPECT_EQ(Message("5", "no such field", "text edit popup"), kStatusHandled);

    // The phong exponent of the HDRI tab convolves the image again.
    ASSERT_EQ(lab_->SelectTab(4), kStatusHandled);
    lab_->edited.hdriFlags[1] = 1;
    EXPECT_EQ(Message("40", "HDRI slider phong exponent", "text edit popup"), kStatusHandled);
    EXPECT_FLOAT_EQ(lab_->edited.hdriPhongExponent, 40.0f);
    // Exactly one convolution, with the value just typed.
    EXPECT_EQ(lab_->convolved, std::vector<float>{40.0f});
}

// Needs no window: the list is made from a table and an image alone. As there is no fixture, the
// test sets up the object pool itself.
TEST(SkyLabHdriObjects, TheListHoldsNamedRootObjectsAndTheBackground)
{
    if (!CMemPool::Objects())
        CMemPool::Initialize(0, 0, 1u << 30);
    CTestObject terrain, child, copy, unnamed, longName;
    terrain.SetName("Terrain");
    child.SetName("Rock");
    copy.SetName("Copy of Terrain");
    // Twenty characters, the sixteenth of two bytes: the label keeps it whole.
    longName.SetName("Mountains and l\xC3\xA4kes");
    (void)child.LinkToParent(&terrain, false, false);
    C3dSky notAnObject;
    C3dHDRImage image;
    image.SetDefaults();
    // Puts two entries into the image's set: the object with the long name, and a null object,
    // which means the background.
    HDRINameSetChange(image, &longName, true);
    HDRINameSetChange(image, nullptr, true);

    const std::vector<C3dBase*> table = {&notAnObject, &terrain, &child, &copy, &unnamed, &longName};
    const std::vector<SSkyLabObjectItem> items = SkyLabHdriObjectItems(table, &image);
    // Of the six table entries two remain. The sky is no object, the rock has a parent, and the
    // copy and the nameless one are left out. The background is added at the end.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].identity, 11);
    EXPECT_EQ(items[0].label, "Terrain");
    EXPECT_FALSE(items[0].checked);
    // Place 5 in the table plus 10. Entries that are left out still count, so an identity leads
    // back to the object's place.
    EXPECT_EQ(items[1].identity, 15);
    // Sixteen characters but seventeen bytes: cutting by bytes would have split the last letter.
    EXPECT_EQ(items[1].label, "Mountains and l\xC3\xA4");
    EXPECT_TRUE(items[1].checked);
    EXPECT_EQ(items[2].identity, 9);
    EXPECT_EQ(items[2].label, "Background");
    EXPECT_TRUE(items[2].checked);
    (void)child.LinkToParent(nullptr, false, false);

    // Three characters take five bytes here. The literal is written in two parts because a
    // hexadecimal escape would otherwise take in the c and d that follow.
    EXPECT_EQ(SkyLabFirstCharacters("ab\xE2\x82\xAC" "cd", 3), "ab\xE2\x82\xAC");
    EXPECT_EQ(SkyLabFirstCharacters("abc", 16), "abc");
    // A null text gives an empty label.
    EXPECT_EQ(SkyLabFirstCharacters(nullptr, 16), "");
}
