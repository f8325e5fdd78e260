// The deep texture editor built from the compiled dteditors.dat: its layout, menus and scales;
// opening on a target, on no target and on an image; closing by OK and Cancel with the replies
// the opener hears; the undo swap and the clearing command. On a real X server the window is
// driven by clicks and keys and photographed.

#include "quarn/mateditors/DTE2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/MaterialAction.h"
#include "quarn/mateditors/DTE2ElementProcs.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/TextureOps.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/terrainui/TerrainPictureImport.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

namespace {

C3dAnimBase* DTE2WindowTestMaterial() { return CreateMaterial(); }

// A window of the same command function that keeps what the editor tells its opener.
class CDTE2Opener : public CUIHostCanvas {
public:
    CDTE2Opener(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, EStyle(0)) {}
    int32_t SetupDialog(CResourceEnv*) override { return 0; }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        // Each notification is kept as group/name/first parameter, for example "dte/mat comp/1"
        // after Cancel. Group "dte nfp" is left out, so the exact lists in the tests hold only
        // undo requests and closing replies.
        if (message && message->MsgType() == CUIMessage::kUIMsgNotify && !message->GroupEqual("dte nfp"))
            heard.push_back(std::string(message->IDGroup()) + "/" + message->IDName() + "/" +
                            std::to_string(message->CCFEntryParms::Par0()));
        return 0;
    }
    std::vector<std::string> heard;
};

uint32_t DTE2WindowPixel(CImage* image, int32_t x, int32_t y)
{
    // The mask drops the alpha byte, so opaque black reads as 0, the same as an image that gives
    // no valid navigator. Tests that look for a drawn pixel therefore ask for anything other than
    // 0.
    CImNavigator at(image, nullptr, false, false);
    return at.IsValid() ? at.AtAbs(x, y)->Get() & 0xFFFFFFu : 0;
}

// A texture of count components with recognisable values.
void DTE2WindowFill(C3dTexture& texture, int32_t count, float marker)
{
    texture.SetDefaults();
    texture.data.componentCount = count;
    // All three components are filled whatever the count, because tests also read hidden ones:
    // with count 1 and marker 3.3, component 1 still holds 4.3.
    for (int32_t i = 0; i < 3; ++i) {
        STextureComponent& c = texture.data.components[i];
        c.outputKinds = kTextureOutputColour;
        // The word packs dimension + 4 * type + 256 * (octaves + 10 * mode), as the noise editor
        // test reads it back. Here that is dimension 2, type 1, and 0 for octaves and mode.
        c.noise.code = 2 + 4 * 1;
        c.noise.frequency[0] = c.noise.frequency[1] = c.noise.frequency[2] = marker + float(i);
        c.colour.mode = 1;
        c.colour.colors[0] = CImVector(uint8_t(255), uint8_t(10 * i), uint8_t(20), uint8_t(30));
        c.colour.colors[2] = CImVector(uint8_t(255), uint8_t(200), uint8_t(200), uint8_t(200));
    }
    texture.PrepareEvaluation(false);
}

// Builds a complete editor from the layout data before each test, with an opener that listens and
// a document to work on. The command function and the resources come first, because opener and
// editor are constructed on them, and TearDown frees them after both. The desktop fixture below
// reuses all of this on an X server.
class DTE2WindowTest : public HostTest {
protected:
    void SetUp() override
    {
        // A desktop test without a server stops here with nothing built. TearDown returns on the
        // same condition, so the two checks must stay alike.
        onServer_ = desktop_ ? xtest::UseXServer(why_) : false;
        if (desktop_ && !onServer_)
            return;
        HostTest::SetUp();
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        UseSystemFile(*appl_);
        // The installed operations are global; the old set is remembered before it is replaced and
        // put back in TearDown.
        savedOps_ = &MaterialTextureOps();
        InstallBaseTextureOps();
        C3dObject::sMaterialCreator = &DTE2WindowTestMaterial;
        env_ = OpenData("dteditors");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        opener_ = std::make_unique<CDTE2Opener>(function_.get(), env_.get());
        CUIHostCanvas* made = nullptr;
        ASSERT_EQ(CreateDTE2(made, function_.get(), env_.get(), CAppl::Appl()), kNoErr);
        editor_.reset(static_cast<CDTE2*>(made));
        ASSERT_EQ(CDTE2::Current(), editor_.get());
        ASSERT_EQ(editor_->Setup(), kNoErr);
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        // The editor holds bare pointers to the document and its clock, so TearDown destroys it
        // before document_.
        editor_->document = document_.get();
        editor_->animation = &document_->Clock();
    }
    void TearDown() override
    {
        if (desktop_ && !onServer_)
            return;
        editor_.reset();
        opener_.reset();
        // Undo steps can refer to the sphere and its materials, so the history is emptied while
        // the sphere still exists.
        if (document_)
            document_->UndoManager().ClearHistory();
        sphere_.reset();
        document_.reset();
        function_.reset();
        env_.reset();
        C3dObject::sMaterialCreator = nullptr;
        SetMaterialTextureOps(savedOps_);
        HostTest::TearDown();
        if (desktop_)
            platform::ResetWindowing();
    }
    CElement* Find(const char* name) const { return FindDTE2Element(editor_->HoElement(), name); }
    // A kind-1 message of one of the editor's elements, as its button sends it.
    int32_t Press(const char* name, const char* group = "dte")
    {
        // The message goes straight to the editor, past the button's own press handler. Nothing
        // has flipped the button's opacity then, so a test whose command reads it must set it
        // first.
        CUIMessage message(CUIMessage::kUIMsgNotify, name, "", group, CUIMessage::kMsgLocal);
        return editor_->DispatchUIMessage(&message);
    }
    void SelectSphere()
    {
        sphere_ = std::make_unique<C3dSphere>();
        sphere_->SetMaterial(CreateMaterial());
        C3dObjectTable& list = *document_->Selection().list;
        (void)list.RemoveAll();
        // Selection is held in two places, the object's flag and the document's list, and both are
        // set so that they agree.
        C3dObject::SetObjectFlags(C3dObject::kSelected, sphere_.get(), true);
        ASSERT_TRUE(list.Grow(sphere_.get(), 1));
    }

    // Read by SetUp, so a derived fixture must set it before calling the base version.
    bool desktop_ = false;
    bool onServer_ = false;
    std::string why_;
    const CMaterialTextureOps* savedOps_ = nullptr;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDTE2Opener> opener_;
    std::unique_ptr<CDTE2> editor_;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<C3dSphere> sphere_;
};

} // namespace

TEST_F(DTE2WindowTest, SetUpFindsEveryElementLoadsTheMenusAndMeasuresTheScrubbers)
{
    for (const char* name :
         {"dte background", "filter background", "noise background", "phase background", "nedit background", "ok",
          "cancel", "noise rock", "filter rock", "phase rock", "add texture", "status text", "blend mode 0",
          "blend mode 1", "drag preview", "c1 activate area", "c2 activate area", "comp1 hilite", "comp2 hilite",
          "comp3 hilite", "sphere preview", "cube preview", "flat preview", "filter list", "filter list title",
          "filter preview", "filter A value", "noise scrubber", "phase scrubber", "nedit ok", "nedit YZ right"})
        EXPECT_NE(Find(name), nullptr) << name;
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NE(editor_->PreviewElement(i), nullptr) << i;
        ASSERT_NE(editor_->PreviewElement(i)->Image(), nullptr);
        EXPECT_NE(editor_->PreviewElement(i)->Image(), editor_->PreviewElement((i + 1) % 4)->Image())
            << "each preview draws into its own image";
    }
    for (int32_t k = 0; k < CDTE2::kColours; ++k)
        EXPECT_NE(editor_->ColourElement(k), nullptr) << k;
    // Three colours belong to each component, so the index is 3 * component + colour: 9 is 3 * 3 +
    // 0, the first colour of the group after the three components.
    EXPECT_STREQ(editor_->ColourElement(9)->Name(), "c0 color0") << "the colours in component order";
    const int32_t menus[4] = {1002, 1003, 1001, 1005};
    for (int32_t m = 0; m < 4; ++m) {
        ASSERT_NE(editor_->Menu(m), nullptr) << menus[m];
        EXPECT_GT(editor_->Menu(m)->Used(), 0u) << menus[m];
    }
    EXPECT_EQ(editor_->Menu(0)->GetEntry(1)->Name(), std::string("Multiply"));
    // The pin is 120 wide and the scrubber 8: a travel of 112.
    EXPECT_EQ(editor_->noiseCentreOffset, 56);
    // The centre is half of 112. The noise travel stands for 100 units, 112 / 100 = 1.12, and the
    // phase travel for the 1001 whole amounts from 0 to 1000.
    EXPECT_FLOAT_EQ(editor_->noisePixelsPerUnit, 1.12f);
    EXPECT_FLOAT_EQ(editor_->phasePixelsPerUnit, 112.0f / 1001.0f);
    EXPECT_EQ(editor_->PreviewShape(), 2) << "the sphere button is set in the layout";
    // The stripe values climb through the even numbers to 8 and come down through the odd ones, so
    // the step from the last entry back to the first is only 1 and the pattern can repeat.
    const int32_t stripes[8] = {0, 2, 4, 6, 8, 5, 3, 1};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(editor_->Stripe(i), stripes[i]);
    EXPECT_EQ(editor_->previewStep, 4);
}

TEST_F(DTE2WindowTest, OpeningOnATargetShowsItsValuesAndOkOrCancelTellTheOpener)
{
    C3dTexture target;
    DTE2WindowFill(target, 2, 3.0f);
    target.data.components[1].colour.colors[1] = CImVector(uint8_t(255), uint8_t(0x12), uint8_t(0x34), uint8_t(0x56));
    editor_->SetCloseMessage("mat comp");
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    EXPECT_TRUE(editor_->Visible());
    EXPECT_EQ(std::memcmp(&editor_->Working().data.components, &target.data.components,
                          sizeof target.data.components[0].noise),
              0);
    EXPECT_EQ(editor_->ResetCopy(1).noise.frequency[0], 4.0f);
    EXPECT_EQ(editor_->ShownCount(), 2);
    // Element names count components from 1 and indices count from 0: c2 is component 1, shown
    // because the count is 2.
    EXPECT_TRUE(Find("c2 preview")->Visible());
    EXPECT_FALSE(Find("c3 preview")->Visible());
    EXPECT_FALSE(Find("c1 activate area")->Visible()) << "shown components have no activate area";
    EXPECT_TRUE(Find("c2 activate area")->Visible());
    // Index 4 is 3 * 1 + 1: component 1, colour 1, the value set above.
    EXPECT_EQ(DTE2WindowPixel(editor_->ColourElement(4)->Image(), 3, 3), 0x123456u)
        << "the swatches show the texture's colours";
    // UserData0 tells how much drawing a preview has left: 4 is the coarse step in previewStep,
    // and 0 means that it is finished.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(editor_->PreviewElement(i)->UserData0(), 4) << "every preview restarts coarse";

    // Cancel changes nothing on the target and answers 1.
    editor_->Working().data.components[0].noise.frequency[0] = 99.0f;
    EXPECT_EQ(Press("cancel"), 26);
    EXPECT_FALSE(editor_->Visible());
    EXPECT_EQ(target.data.components[0].noise.frequency[0], 3.0f);
    EXPECT_EQ(opener_->heard, (std::vector<std::string>{"dte/mat comp/1"}));
    EXPECT_EQ(editor_->CloseMessage(), nullptr) << "closing forgets the opener";

    // OK asks the opener to record undo, then copies back and answers 0.
    opener_->heard.clear();
    // Closing cleared the close message, so it is set again before an opening that expects a
    // reply.
    editor_->SetCloseMessage("mat comp");
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    editor_->Working().data.components[0].noise.frequency[0] = 42.0f;
    EXPECT_EQ(Press("ok"), 26);
    EXPECT_EQ(target.data.components[0].noise.frequency[0], 42.0f);
    // The undo request comes first, in a group named after the close message, so that the opener
    // can save the target while it still has the old 3.0.
    EXPECT_EQ(opener_->heard, (std::vector<std::string>{"mat comp/record undo/1", "dte/mat comp/0"}));
}

// The terrain editor's new picture: the editor opens on it as its target image and, on OK,
// renders the texture into it and tells the terrain editor.
TEST_F(DTE2WindowTest, TheTerrainEditorsNewPictureIsRenderedOnOkAndTheTerrainEditorTold)
{
    C3dTexture texture;
    // This opening and its Cancel serve to fill the working copy. It survives the close, and
    // opening on a picture brings no texture of its own, so this is what gets rendered below.
    DTE2WindowFill(texture, 1, 2.0f);
    ASSERT_EQ(editor_->EditTexture(&texture), kNoErr);
    EXPECT_EQ(Press("cancel"), 26);
    opener_->heard.clear();
    CImParms parms;
    CImage picture(CImCreation(appl_->SpoolEnv(), 32, 32), parms);
    ASSERT_TRUE(picture.IsValid());
    // Cleared to 0 so that any other pixel value afterwards comes from the render.
    picture.SetIVs(CImVector(0u));
    OpenTextureEditorOnPicture(&picture);
    ASSERT_TRUE(editor_->Visible());
    EXPECT_EQ(editor_->TargetImage(), &picture);
    EXPECT_STREQ(editor_->CloseMessage(), "terrain editor");
    EXPECT_EQ(Press("ok"), 26);
    EXPECT_NE(DTE2WindowPixel(&picture, 16, 16), 0u) << "the texture is rendered into the picture";
    EXPECT_EQ(opener_->heard, (std::vector<std::string>{"terrain editor/record undo/1", "dte/terrain editor/0"}));
    EXPECT_EQ(editor_->TargetImage(), nullptr);
    OpenTextureEditorOnPicture(nullptr);
    EXPECT_FALSE(editor_->Visible()) << "no picture, no editor";
}

TEST_F(DTE2WindowTest, OkWithoutTargetAppliesTheTextureToTheSelectionWithOneUndoStep)
{
    SelectSphere();
    // Written straight into the working copy. A count above 0 marks it as edited, which keeps the
    // opening without a target from loading a random preset.
    DTE2WindowFill(editor_->Working(), 1, 6.0f);
    ASSERT_EQ(editor_->EditTexture(nullptr), kNoErr);
    EXPECT_EQ(editor_->Working().data.components[0].noise.frequency[0], 6.0f)
        << "an edited working texture is kept when the editor opens without a target";
    EXPECT_EQ(Press("ok"), 26);
    EXPECT_FALSE(editor_->Visible());
    auto* material = dynamic_cast<C3dMaterial*>(sphere_->Material());
    ASSERT_NE(material, nullptr);
    auto* applied = dynamic_cast<C3dTexture*>(material->ChannelTextures(kMatDiffuseC)[0]);
    ASSERT_NE(applied, nullptr) << "the texture drives the diffuse colour";
    EXPECT_EQ(applied->data.components[0].noise.frequency[0], 6.0f);
    ASSERT_EQ(document_->UndoManager().Undo(), kNoErr);
    // Undo puts the earlier material object back on the sphere, so the pointer is fetched again
    // instead of using the one from before.
    material = dynamic_cast<C3dMaterial*>(sphere_->Material());
    EXPECT_EQ(material->ChannelTextures(kMatDiffuseC)[0], nullptr) << "undo gives the old material back";
}

TEST_F(DTE2WindowTest, UndoSwapsBackAndForthAndCommandNLeavesNoComponents)
{
    C3dTexture target;
    DTE2WindowFill(target, 3, 1.0f);
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    // A component count change is an edit with its undo step.
    EXPECT_EQ(Press("comp3 hilite"), 26);
    // Button n turns its component off when it is the last one shown, 3 to 2 here. Pressed with
    // fewer shown it turns it on, as the desktop test does with comp3 at two.
    EXPECT_EQ(editor_->ShownCount(), 2) << "three shown: the third button leaves two";
    EXPECT_EQ(Press("comp2 hilite"), 26);
    EXPECT_EQ(editor_->ShownCount(), 1) << "two shown: the second button leaves one";
    EXPECT_EQ(editor_->Working().data.componentCount, 1);
    // The working texture is exchanged with a single undo copy. That copy dates from before the
    // last edit, so the first swap gives 2, not the 3 of the opening, and the second swap acts as
    // a redo.
    EXPECT_EQ(editor_->SwapUndo(), 26);
    EXPECT_EQ(editor_->Working().data.componentCount, 2);
    EXPECT_EQ(editor_->ShownCount(), 2) << "the window follows the undo";
    EXPECT_EQ(editor_->SwapUndo(), 26);
    EXPECT_EQ(editor_->Working().data.componentCount, 1) << "undo twice is the identity";
}

TEST_F(DTE2WindowTest, ResetRandomAndOutputFlagsChangeOneComponent)
{
    C3dTexture target;
    DTE2WindowFill(target, 3, 2.0f);
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    // A direct write records no undo step, so the 50 found in the undo copy below was put there by
    // the reset itself.
    editor_->Working().data.components[1].noise.frequency[0] = 50.0f;
    EXPECT_EQ(Press("c2 reset"), 26);
    EXPECT_EQ(editor_->Working().data.components[1].noise.frequency[0], 3.0f) << "the reset copy";
    EXPECT_EQ(editor_->UndoCopy().data.components[1].noise.frequency[0], 50.0f) << "reset records undo first";

    // The alpha button switched on: colour | alpha.
    (void)static_cast<CImElement*>(Find("c1 alpha"))->SetImOpacity(1.0f, false);
    // Spelled out to carry the button's own group. The handler takes the new state from the
    // button's opacity, which is why that was set to 1 first.
    CUIMessage flag(CUIMessage::kUIMsgNotify, "c1 alpha", "", "dte comp output", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&flag), 26);
    EXPECT_EQ(editor_->Working().data.components[0].outputKinds, kTextureOutputColour | kTextureOutputValue);

    const STextureComponent before = editor_->Working().data.components[0];
    EXPECT_EQ(Press("c3 random"), 26);
    EXPECT_EQ(std::memcmp(&editor_->Working().data.components[0], &before, sizeof before), 0)
        << "a component's random leaves the others";

    // The shape buttons: sphere 2, cube 1, flat 0.
    for (const auto& [name, shape] : {std::pair{"flat preview", 0}, {"cube preview", 1}, {"sphere preview", 2}}) {
        EXPECT_EQ(Press(name, "dte prev type"), 26);
        EXPECT_EQ(editor_->PreviewShape(), shape) << name;
    }
}

TEST_F(DTE2WindowTest, HiddenWindowsIgnoreMessagesAndACleanOpeningLoadsNoPresetWithoutALibrary)
{
    EXPECT_EQ(Press("ok"), 0) << "a hidden editor takes no message";
    // Without a preset library a never-edited editor keeps its empty texture.
    ASSERT_EQ(editor_->Working().data.componentCount, 0);
    ASSERT_EQ(editor_->EditTexture(nullptr), kNoErr);
    EXPECT_EQ(editor_->Working().data.componentCount, 0);
    CImage* image = NewEditDialogPicture(16, 8);
    ASSERT_NE(image, nullptr);
    (void)image->ZeroIVs();
    EXPECT_EQ(Press("cancel"), 26);
    DTE2WindowFill(editor_->Working(), 1, 1.0f);
    ASSERT_EQ(editor_->EditImage(image), kNoErr);
    EXPECT_EQ(editor_->TargetImage(), image);
    EXPECT_EQ(Press("ok"), 26);
    EXPECT_NE(DTE2WindowPixel(image, 8, 4), 0u) << "OK renders the output into the target image";
    EXPECT_EQ(editor_->TargetImage(), nullptr);
    delete image;
}

// The value steps of the panels: a noise step moves a component's X and Y by the step and its
// Z by twice the step; the output tab moves every component's; phase amounts stay in 0..1000;
// filter A and B move by at most 1 per motion and C by whole steps.
TEST_F(DTE2WindowTest, NoisePhaseAndFilterStepsKeepTheirLimits)
{
    C3dTexture target;
    DTE2WindowFill(target, 3, 10.0f);
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    const float* a = editor_->Working().data.components[0].noise.frequency;
    const float* c = editor_->Working().data.components[2].noise.frequency;
    editor_->AddNoiseStep(1);
    EXPECT_EQ(a[0], 11.0f);
    EXPECT_EQ(a[1], 11.0f);
    EXPECT_EQ(a[2], 12.0f) << "Z moves twice";
    // The field shows how far the step moved, 1, not the frequency 11.
    EXPECT_STREQ(static_cast<CTxElement*>(Find("noise value"))->TxString(), "1");
    editor_->Working().data.components[0].noise.frequency[2] = 999.5f;
    editor_->AddNoiseStep(5);
    // Z would have reached 999.5 + 2 * 5 = 1009.5.
    EXPECT_EQ(a[2], 1000.0f) << "limited to 1000";

    editor_->SelectTab(3, nullptr, false);
    editor_->AddNoiseStep(5000);
    // The sum is 1016: X may pass 1000 because only its step is capped, while Z is held at 1000
    // itself.
    EXPECT_EQ(a[0], 11.0f + 5.0f + 1000.0f) << "the output tab's step is limited to 1000";
    EXPECT_EQ(c[0], 12.0f + 1000.0f);
    EXPECT_EQ(c[2], 1000.0f) << "C's Z once more, limited";
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(editor_->PreviewElement(i)->UserData0(), 4) << "every preview restarts";

    // A start of 12.7 with step 1 gives 13, since the result is a whole number with the fraction
    // dropped. 3 - 50 and 995 + 10 stop at the ends of the range, and a start that is not a number
    // counts as 0, giving 10.
    struct PhaseCase {
        float from;
        int32_t step;
        float want;
    } const phases[] = {{10.0f, 5, 15.0f}, {3.0f, -50, 0.0f}, {995.0f, 10, 1000.0f}, {12.7f, 1, 13.0f},
                        {std::nanf(""), 10, 10.0f}};
    editor_->SelectTab(1, nullptr, false);
    for (const PhaseCase& p : phases) {
        editor_->Working().data.components[1].phase.amount = p.from;
        editor_->AddPhaseStep(p.step);
        EXPECT_EQ(editor_->Working().data.components[1].phase.amount, p.want) << p.from << " " << p.step;
    }
    EXPECT_STREQ(static_cast<CTxElement*>(Find("phase value"))->TxString(), "10");

    STextureFilter& filter = editor_->Working().data.components[1].filter;
    // The fields are the filter's number, steps, gain and bias; the A, B and C elements change
    // gain, bias and steps in that order.
    filter = STextureFilter{1, 2, 0.5f, 0.0f};
    editor_->AddFilterValue(Find("filter A value"), 50, 0, true);
    EXPECT_FLOAT_EQ(filter.gain, 0.51f) << "50 / 5000";
    // A larger third argument makes the divisor smaller, 5000 at 0 but 50 at 100, so the same
    // motion of 50 now adds 1 and not 0.01.
    editor_->AddFilterValue(Find("filter A value"), 50, 100, true);
    EXPECT_FLOAT_EQ(filter.gain, 1.51f) << "50 / 50 = 1";
    editor_->AddFilterValue(Find("filter B value"), -400, 100000, true);
    EXPECT_FLOAT_EQ(filter.bias, -1.0f) << "a step is at most 1, also past the divisor's range";
    // C is not divided: the motion of -3 is taken as it is, and 2 - 3 may go below 0.
    editor_->AddFilterValue(Find("filter C value"), -3, 0, true);
    EXPECT_EQ(filter.steps, -1);
    EXPECT_STREQ(static_cast<CTxElement*>(Find("filter C value"))->TxString(), "-1");
}

// The scrubbers: the noise scrubber moves frequencies from the drag's start (back at the start
// gives them back exactly), the phase scrubber's place gives the amount within 0..1000; a
// component dropped on another's preview is copied there, turning on the components up to it.
TEST_F(DTE2WindowTest, ScrubbersWorkFromTheStartAndADroppedComponentIsCopied)
{
    C3dTexture target;
    DTE2WindowFill(target, 1, 3.3f);
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    // The scrubber adds its offset to this snapshot of the drag's start, not to the current
    // values, so the caller must keep it unchanged for the whole drag.
    STextureNoiseFields saved[3];
    for (int32_t i = 0; i < 3; ++i)
        saved[i] = editor_->Working().data.components[i].noise;
    editor_->AddScaledNoise(10, saved);
    EXPECT_FLOAT_EQ(editor_->Working().data.components[0].noise.frequency[0], 3.3f + 14.2f);
    EXPECT_EQ(editor_->Working().data.components[1].noise.frequency[0], 4.3f) << "only the selected component";
    // Adding 14.2 and taking it away again could leave a rounding error. Offset 0 applied to the
    // snapshot leaves none, so the bytes can be compared.
    editor_->AddScaledNoise(0, saved);
    EXPECT_EQ(std::memcmp(&editor_->Working().data.components[0].noise, &saved[0], sizeof saved[0]), 0)
        << "back at the start: exactly the frequencies of the start";
    // With 112 / 1001 pixels to a unit, offset 56 is 500.5 and the fraction is dropped. Offsets
    // beyond the pin, -20 and 5000, are held at the ends.
    for (const auto& [offset, want] : {std::pair{0, 0.0f}, {56, 500.0f}, {-20, 0.0f}, {5000, 1000.0f}}) {
        editor_->SetPhaseFromScrubber(offset);
        EXPECT_EQ(editor_->Working().data.components[0].phase.amount, want) << offset;
    }

    editor_->Working().data.components[0].filter.steps = 7;
    editor_->DropComponent(0, 2);
    EXPECT_EQ(editor_->ShownCount(), 3) << "dropped on C with A alone shown: three components";
    EXPECT_EQ(editor_->Working().data.componentCount, 3);
    EXPECT_EQ(std::memcmp(&editor_->Working().data.components[2], &editor_->Working().data.components[0],
                          sizeof(STextureComponent)),
              0);
    // The undo copy has the count from before the drop, so the step is recorded before the count
    // is raised.
    EXPECT_EQ(editor_->UndoCopy().data.componentCount, 1) << "an undo step first";
}

// The noise editor: opened on a component's noise (not on the output tab) or on a phase (the
// output's included); its dimension, octave and axis controls change the word and values within
// their limits; Cancel brings back exactly what it opened on, also after a reset.
TEST_F(DTE2WindowTest, TheNoiseEditorEditsOneNoiseAndCancelRestoresIt)
{
    C3dTexture target;
    DTE2WindowFill(target, 2, 4.0f);
    // Dimension 1, type 7, three octaves and mode 9: 1 + 28 + 256 * 93 = 23837.
    target.data.components[1].noise.code = 1 + 4 * 7 + 256 * (3 + 10 * 9);
    // Type 6 with dimension 0; the noise editor reads this word when it is opened on the output
    // tab's phase.
    target.data.distortion.code = 4 * 6;
    target.PrepareEvaluation(true);
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    EXPECT_STREQ(Find("nedit ok")->Group(), "dte nedit") << "the panel's elements answer in its group";
    const auto nedit = [this](const char* name) { return Press(name, "dte nedit"); };

    editor_->SelectTab(3, nullptr, false);
    editor_->EditNoise();
    EXPECT_FALSE(editor_->NoiseEditorOpen()) << "the output has no noise of its own";
    EXPECT_EQ(Press("phase edit", "dte phase"), 26);
    ASSERT_TRUE(editor_->NoiseEditorOpen()) << "but it has a phase";
    EXPECT_STREQ(static_cast<CTxElement*>(Find("nedit noise type title"))->TxString(),
                 editor_->Menu(3)->GetEntry(6)->Name()) << "type 6 is item 7";
    EXPECT_EQ(nedit("nedit cancel"), 26);
    EXPECT_FALSE(editor_->NoiseEditorOpen());

    editor_->SelectTab(1, nullptr, false);
    EXPECT_EQ(Press("noise edit", "dte noise"), 26);
    ASSERT_TRUE(editor_->NoiseEditorOpen());
    // A reference, so b follows each change the noise editor makes. The two copies after it keep
    // the state that Cancel must bring back.
    STextureComponent& b = editor_->Working().data.components[1];
    const STextureNoiseFields opened = b.noise;
    const SNoiseTransform openedSetup = b.noiseTransform;
    EXPECT_EQ(editor_->NoiseEditorDimension(), 1);
    EXPECT_STREQ(static_cast<CTxElement*>(Find("nedit octaves title"))->TxString(), "3");
    EXPECT_STREQ(static_cast<CTxElement*>(Find("nedit noise mode title"))->TxString(),
                 editor_->Menu(2)->GetEntry(10)->Name())
        << "mode 9 is item 11";

    EXPECT_EQ(nedit("3D noise"), 26);
    // Only the dimension part changes, from 1 to 2; type 7, octaves 3 and mode 9 stay in place.
    EXPECT_EQ(b.noise.code, 2 + 4 * 7 + 256 * 3 + 2560 * 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(nedit("nedit octaves"), 26);
    // Nine presses from 3 would reach 12. The count is kept twice, in the transform and in the
    // word, and both must stay in step.
    EXPECT_EQ(b.noiseTransform.octaves, 8) << "octaves stop at 8";
    // Shifting by 8 drops dimension and type, and the remainder by 10 drops the mode.
    EXPECT_EQ((b.noise.code >> 8) % 10, 8);
    editor_->StepNoiseAxis(3, 500);
    EXPECT_EQ(b.noise.angle1, 360.0f) << "angles stay within -360..360";
    editor_->StepNoiseAxis(0, 5000);
    EXPECT_EQ(b.noise.frequency[0], 4.0f + 1.0f + 5000.0f) << "frequencies have no limit";
    EXPECT_STREQ(static_cast<CTxElement*>(Find("nedit X value"))->TxString(), "5005");
    CImage* preview = static_cast<CImElement*>(Find("nedit preview"))->Image();
    ASSERT_NE(preview, nullptr);

    // The faster direction preview: the stripes of the 11-times transform, a face each at 16, 10
    // or 25 times its stripe; two dimensions take the larger of the first two rows' stripes.
    b.noise.angle1 = b.noise.angle2 = 0.0f;
    for (float& f : b.noise.frequency)
        f = 100.0f;
    // Frequencies of 100 make the factor 1100. x = -26 gives -28600 >> 12 = -7, which wraps to
    // entry 1 of the eight stripes, value 2, and the top face makes it 2 * 25 = 50. x = -24 gives
    // -7 as well, so 2 * 16 = 32 on the front. y = -14 gives -4, entry 4, value 8, so 8 * 16 =
    // 128.
    const struct {
        int32_t dimension, x, y, grey;
    } stripes[] = {
        {0, 34, 0, 50},   // top face: x = -26, 1100 x >> 12 = -7: stripe 2
        {0, 10, 40, 32},  // front face: x = -24: stripe 2
        {1, 10, 40, 128}, // y = -14 gives stripe 8 on the second row
    };
    for (const auto& c : stripes) {
        EXPECT_EQ(nedit(c.dimension == 0 ? "1D noise" : "2D noise"), 26);
        b.noise.angle1 = b.noise.angle2 = 0.0f;
        editor_->DrawDirectionPreview();
        // The factor repeats the grey in all three colour bytes: 50 is 0x32, so the pixel is
        // 0x323232.
        EXPECT_EQ(DTE2WindowPixel(preview, c.x, c.y), uint32_t(c.grey) * 0x010101u)
            << c.dimension << " " << c.x << "," << c.y;
    }

    EXPECT_EQ(nedit("nedit reset"), 26);
    EXPECT_EQ(b.noise.code, opened.code);
    editor_->StepNoiseAxis(4, -30);
    EXPECT_EQ(nedit("nedit cancel"), 26);
    EXPECT_EQ(std::memcmp(&b.noise, &opened, sizeof opened), 0) << "the record of the opening";
    EXPECT_EQ(b.noiseTransform.octaves, openedSetup.octaves);
    EXPECT_EQ(b.noiseTransform.variant, openedSetup.variant);

    // In these pairs an item is mode + 1, except that modes 9 and 10 trade places: 9 is item 11
    // and 10 is item 10. Both directions are checked, because each function has to undo the other.
    struct ModeCase {
        int32_t mode, item;
    } const modes[] = {{0, 1}, {8, 9}, {9, 11}, {10, 10}, {11, 12}, {12, 13}};
    for (const ModeCase& m : modes) {
        EXPECT_EQ(CDTE2::NoiseModeItem(m.mode), m.item) << m.mode;
        EXPECT_EQ(CDTE2::NoiseItemMode(m.item), m.mode) << m.item;
    }
}

namespace {

// The editor with scripted modifier keys and a large render that is watched, not shown.
class CScriptedDTE2 : public CDTE2 {
public:
    using CDTE2::CDTE2;
    bool AltHeld() const override { return alt; }
    // Input arrives after interruptAfter looks, or once the finished picture is waited on.
    bool LargeRenderInterrupted() override { return ++looks > interruptAfter || waited; }
    // Reached when the finished picture is left on show. The flag makes the next look for input
    // answer yes, so the wait ends without a user.
    void DelayTicks(uint32_t) override { waited = true; }
    void ShowLargeRender(CImage* image, const C2iVector& desktop) override
    {
        // Called repeatedly while the picture fills, hence a count. The centre pixel is read each
        // time, so the value left at the end belongs to the last picture shown.
        ++bands;
        shownAt = desktop;
        width = image->UnitsPerRow();
        height = image->TotalRows();
        centre = DTE2WindowPixel(image, int32_t(width / 2), int32_t(height / 2));
    }
    // The pointer while the button is held: these points, then the release.
    std::vector<C2iVector> moves;
    bool TrackPointer(C2iVector& desktop) override
    {
        // Runs before the next point is taken, so it sees what the previous point caused. With n
        // points it runs n + 1 times, the last time just before the release.
        if (onTrack)
            onTrack();
        if (moves.empty())
            return false;
        // Points are consumed from the front, so moves is empty after a full drag and the next
        // press counts as one without motion.
        desktop = moves.front();
        moves.erase(moves.begin());
        return true;
    }
    std::function<void()> onTrack;
    bool alt = false, waited = false;
    // The default is high enough not to interrupt these renders by count; 0 stops at the first
    // look, as ++looks gives 1 > 0.
    int interruptAfter = 1000000, looks = 0, bands = 0;
    uint32_t width = 0, height = 0, centre = 0;
    C2iVector shownAt;
};

} // namespace

// A dragged component preview shows on the preview it overlaps, which gets its own picture back
// when the drag moves on; the drop copies the component there.
TEST_F(DTE2WindowTest, ADraggedPreviewShowsOnThePreviewItOverlapsUntilItMovesOn)
{
    // A second editor on the same function and resources as the fixture's. It is owned here, so it
    // is gone before TearDown frees them.
    CScriptedDTE2* scripted = nullptr;
    ASSERT_EQ(CreateEditDialog(scripted, function_.get(), env_.get()), kNoErr);
    std::unique_ptr<CScriptedDTE2> editor(scripted);
    ASSERT_EQ(editor->Setup(), kNoErr);
    C3dTexture target;
    DTE2WindowFill(target, 3, 2.0f);
    ASSERT_EQ(editor->EditTexture(&target), kNoErr);
    CImElement* c1 = editor->PreviewElement(0);
    CImElement* c2 = editor->PreviewElement(1);
    CImage* own1 = c1->Image();
    CImage* own2 = c2->Image();
    ASSERT_TRUE(own1 && own2 && own1 != own2);
    // The drag measures motion from the pointer's present place, so the scripted points are built
    // on it.
    const C2iVector start = EditDialogPointer();
    // Moving by the distance between the two elements puts the first preview exactly over the
    // second.
    const C2iVector onto(start.x + c2->Location().left - c1->Location().left,
                         start.y + c2->Location().top - c1->Location().top);
    // The middle point is 2000 pixels lower, off the previews, to force the borrowed picture back
    // before it is shown again.
    editor->moves = {onto, C2iVector(start.x, start.y + 2000), onto};
    std::vector<CImage*> shown;
    editor->onTrack = [&] { shown.push_back(c2->Image()); };
    CElement* hit = nullptr;
    CPlatformData press(editor->DestWindow(), WM_LBUTTONDOWN, 0, 0, 0);
    EXPECT_EQ(c1->TButton()(c1, hit, C2iVector(5, 5), press), 26);
    // Three moves give four looks: one before any move, then one after each. The last, own1, is
    // taken just before the release, and the next check shows own2 back after it.
    EXPECT_EQ(shown, (std::vector<CImage*>{own2, own1, own2, own1}));
    EXPECT_EQ(c2->Image(), own2);
    EXPECT_EQ(editor->Working().data.components[1].noise.frequency[0], 2.0f) << "component 1 took the drop";
}

// Cancel with Alt takes the target's animation away and nothing else; an Alt-click on a
// component preview, or a click on the output preview, renders it large over the main panel.
TEST_F(DTE2WindowTest, AltCancelEmptiesTheTargetsAnimationAndPreviewClicksRenderLarge)
{
    CScriptedDTE2* scripted = nullptr;
    ASSERT_EQ(CreateEditDialog(scripted, function_.get(), env_.get()), kNoErr);
    std::unique_ptr<CScriptedDTE2> editor(scripted);
    ASSERT_EQ(editor->Setup(), kNoErr);
    C3dTexture target;
    DTE2WindowFill(target, 1, 2.0f);
    // Animation mode is switched on before the key is set; the check below makes sure that there
    // is a key to lose.
    document_->Clock().SetAnimationMode(true);
    const double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(target.SetKeyAtTime(&t, &changed, -1), kNoErr);
    ASSERT_TRUE(target.Timelines().HasKeyAt(&t));
    ASSERT_EQ(editor->EditTexture(&target), kNoErr);
    editor->Working().data.components[0].noise.frequency[0] = 9.0f;
    editor->alt = true;
    // Press() speaks to the fixture's hidden editor, so the message for the scripted one is sent
    // to it directly.
    EXPECT_EQ(Press("cancel"), 0) << "the fixture's editor is not the one shown";
    CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", "", "dte", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor->DispatchUIMessage(&cancel), 26);
    EXPECT_FALSE(target.Timelines().HasKeyAt(&t)) << "the animation is gone";
    EXPECT_EQ(target.data.components[0].noise.frequency[0], 2.0f) << "nothing else changes";

    ASSERT_EQ(editor->EditTexture(&target), kNoErr);
    for (const auto& [preview, alt] : {std::pair{3, false}, {0, true}}) {
        editor->alt = alt;
        editor->bands = 0;
        editor->looks = 0;
        // Left set from the round before, this flag would stop the render at its first look.
        editor->waited = false;
        CImElement* element = editor->PreviewElement(preview);
        CElement* hit = nullptr;
        CPlatformData press(editor->DestWindow(), WM_LBUTTONDOWN, 0, 0, 0);
        ASSERT_NE(element->TButton(), nullptr);
        EXPECT_EQ(element->TButton()(element, hit, C2iVector(5, 5), press), 26);
        EXPECT_GT(editor->bands, 2) << preview;
        EXPECT_EQ(editor->width, 800u) << "the main panel's size";
        EXPECT_EQ(editor->height, 390u);
        EXPECT_NE(editor->centre, 0u) << "the texture fills the picture";
    }
    // Alt on a blend mode: a press without motion takes the next mode, wrapping after the last;
    // motion steps through them within the menu.
    editor->alt = true;
    const int32_t modes = int32_t(editor->Menu(0)->Used());
    editor->Working().data.blendAB = modes - 1;
    EXPECT_EQ(editor->BlendModeMenu(C2iVector(0, 0), 0), kNoErr);
    EXPECT_EQ(editor->Working().data.blendAB, 0) << "after the last, the first";
    const C2iVector p = EditDialogPointer();
    // Each point is judged against the one before it: two moves of 3 go right, then 6 to 2 goes
    // left. The mode runs 1, 2, 1, although the pointer ends to the right of its start.
    editor->moves = {C2iVector(p.x + 3, p.y), C2iVector(p.x + 6, p.y), C2iVector(p.x + 2, p.y)};
    EXPECT_EQ(editor->BlendModeMenu(C2iVector(0, 0), 1), kNoErr);
    EXPECT_EQ(editor->Working().data.blendBC, 1) << "right, right, left from 0";
    editor->Working().data.blendBC = 0;
    editor->moves = {C2iVector(p.x - 3, p.y)};
    EXPECT_EQ(editor->BlendModeMenu(C2iVector(0, 0), 1), kNoErr);
    EXPECT_EQ(editor->Working().data.blendBC, 0) << "held within the menu";
    // Waiting input stops the render at the first look.
    editor->alt = false;
    editor->bands = 0;
    editor->looks = 0;
    editor->waited = false;
    editor->interruptAfter = 0;
    EXPECT_EQ(editor->LargeRender(3), 26);
    EXPECT_LT(editor->bands, 20);
    // The target is declared after the editor and would be destroyed first; the reset makes the
    // editor go while its target still exists.
    editor.reset();
}

// ---- On a real X server ----------------------------------------------------------------------

namespace {

class DTE2WindowDesktop : public DTE2WindowTest {
protected:
    void SetUp() override
    {
        desktop_ = true;
        DTE2WindowTest::SetUp();
    }
    POINT At(const char* name, double fx = 0.5, double fy = 0.5)
    {
        CElement* e = Find(name);
        EXPECT_NE(e, nullptr) << name;
        if (!e)
            return POINT{0, 0};
        // Goes from the element's own rectangle to window coordinates and then to the screen,
        // where input events are placed. fx and fy are fractions of the element's size, so the
        // default is its middle.
        const CiRect r = e->Translate(e->LocalLocation(), nullptr);
        return platform::ClientToScreen(editor_->DestWindow(),
                                        POINT{r.left + int32_t(fx * r.Width()), r.top + int32_t(fy * r.Height())});
    }
    void Click(const char* name)
    {
        const POINT p = At(name);
        input_.Click(p.x, p.y);
        xtest::Pump(200);
    }
    void ControlKey(KeySym sym)
    {
        ::Display* d = input_.Display();
        // Control goes down and is pumped through before the key is sent, so the window knows of
        // the modifier when the key arrives. It is released at the end, or later clicks and keys
        // would carry Control too.
        const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
        XTestFakeKeyEvent(d, control, 1, 0);
        XFlush(d);
        xtest::Pump(60);
        input_.Key(sym);
        xtest::Pump(60);
        XTestFakeKeyEvent(d, control, 0, 0);
        XFlush(d);
        xtest::Pump(150);
    }
    // A picture of the window into the folder QUARN_SHOT_DIR names, when it names one.
    void Shot(const char* file)
    {
        const char* dir = std::getenv("QUARN_SHOT_DIR");
        if (!dir)
            return;
        // Several rounds of input, repaint and waiting let pending drawing reach the screen, since
        // the picture is taken from there.
        for (int k = 0; k < 10; ++k) {
            platform::PollInput();
            (void)editor_->Repaint(nullptr);
            xtest::Pump(25);
        }
        const RECT placed = platform::GetWindowRect(editor_->DestWindow());
        const CiRect size = editor_->HoElement()->Location();
        ::Display* d = input_.Display();
        // The window may reach past the right or lower screen edge, so the grab is cut to the part
        // that is on the screen.
        const int w = std::min<int>(size.Width(), DisplayWidth(d, DefaultScreen(d)) - placed.left);
        const int h = std::min<int>(size.Height(), DisplayHeight(d, DefaultScreen(d)) - placed.top);
        const uires::SPixels shot = GrabScreen(d, placed.left, placed.top, w, h);
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/" + file).c_str(), shot));
    }
    // Heartbeats until every preview finished its fine pass.
    void FinishPreviews()
    {
        // The limit keeps a preview that does not finish from hanging the test; the loop then
        // simply ends and the caller's checks decide.
        for (int32_t beat = 0; beat < 400; ++beat) {
            bool pending = false;
            for (int32_t i = 0; i < 4; ++i)
                pending = pending || (editor_->PreviewElement(i)->Visible() && editor_->PreviewElement(i)->UserData0());
            if (!pending)
                return;
            (void)editor_->Heartbeat(nullptr);
        }
    }

    xtest::CXInput input_;
};

} // namespace

// Clicks on the activate area and the component buttons change the components shown, the shape
// buttons the previews; Control+Z undoes the last change; Cancel leaves the target as it was.
TEST_F(DTE2WindowDesktop, ClicksAndKeysEditTheComponentsAndCancelLeavesTheTarget)
{
    // Without a server SetUp built nothing, so this has to come before anything that touches
    // editor_.
    XTEST_NEEDS_SERVER(input_);
    C3dTexture target;
    DTE2WindowFill(target, 1, 2.0f);
    ASSERT_EQ(editor_->EditTexture(&target), kNoErr);
    ASSERT_TRUE(editor_->MoveTo(C2iVector(20, 20)));
    xtest::Pump(300);
    ASSERT_TRUE(editor_->Visible());
    EXPECT_FALSE(Find("c2 preview")->Visible());

    Click("c1 activate area");
    EXPECT_EQ(editor_->ShownCount(), 2) << "the activate area turns on the next component";
    EXPECT_TRUE(Find("c2 preview")->Visible());
    Click("comp3 hilite");
    EXPECT_EQ(editor_->ShownCount(), 3);
    EXPECT_EQ(editor_->Working().data.componentCount, 3);
    ControlKey(XK_z);
    EXPECT_EQ(editor_->Working().data.componentCount, 2) << "Control+Z takes the last change back";
    EXPECT_FALSE(Find("c3 preview")->Visible());

    // Component 1's preview dragged onto the hidden third's place turns on three components.
    const POINT from = At("c1 preview"), to = At("c3 preview");
    // The drop lands on a hidden preview, so it raises the count from 2 to 3 as well as copying.
    input_.HandDrag(from.x, from.y, to.x, to.y);
    xtest::Pump(200);
    EXPECT_EQ(editor_->ShownCount(), 3);
    EXPECT_TRUE(Find("c3 preview")->Visible());
    EXPECT_EQ(editor_->Working().data.components[2].noise.frequency[0],
              editor_->Working().data.components[0].noise.frequency[0]);
    EXPECT_FALSE(Find("drag preview")->Visible()) << "the dragged picture goes at the drop";
    EXPECT_NE(editor_->PreviewElement(2)->Image(), editor_->PreviewElement(0)->Image())
        << "the preview that showed the dragged picture has its own back";
    // One step takes back both the copy and the raised count.
    ControlKey(XK_z);
    EXPECT_EQ(editor_->ShownCount(), 2);
    Click("cube preview");
    EXPECT_EQ(editor_->PreviewShape(), 1);
    // The fine passes are drawn on heartbeats, so these are run to the end before a pixel is read
    // and the photograph is taken.
    FinishPreviews();
    CImage* output = editor_->PreviewElement(3)->Image();
    EXPECT_NE(DTE2WindowPixel(output, 60, 60), 0u) << "the output preview is drawn";
    Shot("deep-texture-editor.png");
    // The status line names the element under the pointer.
    const POINT over = At("add texture");
    input_.MoveTo(over.x, over.y);
    xtest::Pump(100);
    (void)editor_->Heartbeat(nullptr);
    EXPECT_STREQ(editor_->StatusText()->TxString(), "Chooses a texture from the texture presets.");
    // At most once per heartbeat period of the window: within it the line stays.
    editor_->SetHBMinDelay(100000);
    (void)editor_->Heartbeat(nullptr);
    const POINT rock = At("noise rock");
    input_.MoveTo(rock.x, rock.y);
    xtest::Pump(100);
    (void)editor_->Heartbeat(nullptr);
    EXPECT_STREQ(editor_->StatusText()->TxString(), "Chooses a texture from the texture presets.");
    editor_->SetHBMinDelay(0);
    (void)editor_->Heartbeat(nullptr);
    EXPECT_STREQ(editor_->StatusText()->TxString(), "Shows or hides the noise panel.");

    // The noise panel opens by its rock button; a click on its right arrow steps the frequency.
    Click("noise rock");
    ASSERT_TRUE(editor_->Panel(1)->Visible());
    const float before = editor_->Working().data.components[0].noise.frequency[0];
    Click("noise right arrow");
    EXPECT_GE(editor_->Working().data.components[0].noise.frequency[0], before + 1.0f);
    // The noise editor opens on component 1's noise; while it is open it alone takes clicks.
    Click("noise edit");
    ASSERT_TRUE(editor_->NoiseEditorOpen());
    Click("nedit X right");
    EXPECT_EQ(editor_->Working().data.components[0].noise.frequency[0], before + 2.0f) << "one step by the arrow";
    Click("nedit X left");
    EXPECT_EQ(editor_->Working().data.components[0].noise.frequency[0], before + 1.0f) << "the left arrow steps down";
    Click("nedit X right");
    // The octave count: a quick click steps it, a held drag adds one for every 5 pixels across.
    const SNoiseTransform& setup = editor_->Working().data.components[0].noiseTransform;
    // setup is a reference and follows the edits, so the count to compare with is copied first.
    const int32_t octaves = setup.octaves;
    Click("nedit octaves");
    EXPECT_EQ(setup.octaves, octaves + 1);
    const POINT knob = At("nedit octaves");
    input_.HandDrag(knob.x, knob.y, knob.x + 12, knob.y);
    // 12 pixels hold two full steps of 5, on top of the one from the click.
    EXPECT_EQ(setup.octaves, octaves + 3);
    EXPECT_EQ((editor_->Working().data.components[0].noise.code >> 8) % 10, octaves + 3) << "in the word too";
    const int32_t shown = editor_->ShownCount();
    Click("comp1 hilite");
    EXPECT_EQ(editor_->ShownCount(), shown) << "the rest of the window is closed to clicks";
    Shot("deep-texture-editor-noise.png");
    Click("nedit cancel");
    EXPECT_FALSE(editor_->NoiseEditorOpen());
    // The noise editor opened after the panel's arrow had added 1, so that step is kept and only
    // the ones made inside the editor are taken back.
    EXPECT_EQ(editor_->Working().data.components[0].noise.frequency[0], before + 1.0f) << "Cancel restores";
    ControlKey(XK_n);
    EXPECT_EQ(editor_->Working().data.componentCount, 0) << "Control+N clears the texture";
    EXPECT_TRUE(editor_->Visible()) << "and does not close the editor";
    Click("cancel");
    EXPECT_FALSE(editor_->Visible());
    EXPECT_EQ(target.data.componentCount, 1) << "Cancel leaves the target alone";
}
