// The light editor built from the compiled editlight.dat: every element it binds is where it
// looks; values clamp, drag and take typed text as the window's table says; opening, the apply
// step, its own undo, the dots, "ok" and "cancel" act on the document's lights; and under a
// virtual X server the window is shown and photographed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/CoverWash.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/lightui/EditorControls.h"
#include "quarn/lightui/LightAction.h"
#include "quarn/lightui/LightEditor.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/sky/3dSky.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/material/TextureOps.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "ui/tests/ElementHeartbeats.h"
#include "ui/tests/HeadlessWindowing.h"
#include "ui/tests/ScreenGrab.h"

namespace {

std::string LightEditorDataPath(const char* name) { return std::string(QUARN_DATA_DIR) + "/" + name + ".dat"; }

C3dAnimBase* LightEditorTestMaterial() { return CreateMaterial(); }

// An editor whose keys, pointer, beeps and text pop-up are scripted.
class CScriptedEditLight : public CEditLight {
public:
    using CEditLight::CEditLight;
    bool ShiftDown() const override { return shift; }
    bool OptionDown() const override { return option; }
    void Beep() override { ++beeps; }
    bool OpenTextEditPopup(CElement* element, double value) override
    {
        opened.push_back(element);
        openedValue = value;
        return true;
    }
    bool TrackPointer(C2iVector& out) override
    {
        if (next_ >= track.size())
            return false;
        out = track[next_++];
        valuesWhileDragging.push_back(Value(0));
        return true;
    }
    void MovePointer(const C2iVector& to) override { moves.push_back(to); }
    void Script(std::vector<C2iVector> steps)
    {
        track = std::move(steps);
        next_ = 0;
    }
    void HidePointer(bool hide) override { hidden = hide; }

    bool shift = false;
    bool option = false;
    int beeps = 0;
    bool hidden = false;
    std::vector<CElement*> opened;
    double openedValue = 0.0;
    std::vector<C2iVector> track;
    std::vector<C2iVector> moves;
    std::vector<double> valuesWhileDragging;

private:
    size_t next_ = 0;
};

class LightEditorWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(LightEditorDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        env_ = OpenUiResourceFile(LightEditorDataPath("editlight"));
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        C3dObject::sMaterialCreator = &LightEditorTestMaterial;
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        editor_ = std::make_unique<CScriptedEditLight>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_TRUE(editor_->IsValid());
        ASSERT_EQ(editor_->Setup(), kNoErr);
        editor_->document = document_.get();
    }
    void TearDown() override
    {
        editor_.reset();
        function_.reset();
        document_.reset();
        SetMaterialTextureOps(nullptr);  // after the last material that may hold a texture
        C3dObject::sMaterialCreator = nullptr;
        env_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    template <class T>
    T* AddLight(double intensity)
    {
        T* light = nullptr;
        EXPECT_EQ(NewEntityInDatabase(light, document_->Database()), kNoErr);
        light->SetDefaults();
        C3dLight::SetDefaults(light);
        light->SetMaterial(CreateMaterial());
        light->intensity = intensity;
        return light;
    }
    void Select(std::initializer_list<C3dObject*> objects)
    {
        C3dObjectTable& list = *document_->Selection().list;
        (void)list.RemoveAll();
        for (C3dObject* o : objects) {
            C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
            ASSERT_TRUE(list.Grow(o, 1));
        }
        ASSERT_EQ(document_->RebuildSpools(false), kNoErr);
    }
    CElement* Find(const char* path)
    {
        CElement* found = nullptr;
        return editor_->HoElement()->FindByPathName(path, found) == kNoErr ? found : nullptr;
    }

    bool stubMonitor_ = false;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CScriptedEditLight> editor_;
};

}  // namespace

TEST_F(LightEditorWindowTest, SetupFindsEveryElementItLooksUp)
{
    for (int32_t i = 0; i < kLightValueSlots; ++i) {
        CElement* element = editor_->ValueElement(i);
        ASSERT_NE(element, nullptr) << kLightValueElementNames[i];
        EXPECT_EQ(element->UserData0(), i);
        EXPECT_EQ(element->UserData2(), reinterpret_cast<intptr_t>(editor_.get()));
    }
    for (const char* path : {"light 0 dot", "light 5 dot", "light preview", "time controls", "time controls|ok",
                             "time controls|cancel", "direction control", "shadows item|cover",
                             "edit light page|exclude objects combo", "edit light page|spot distant",
                             "edit light page|ta optimization slider"})
        EXPECT_NE(Find(path), nullptr) << path;
    EXPECT_EQ(Find("light 3 dot")->UserData0(), 3);
    EXPECT_EQ(Find("direction control")->UserData0(), 124);
    // The whole window's cover: a hidden, inactive child of the root that washes lighter.
    CElement* whole = nullptr;
    ASSERT_EQ(editor_->HoElement()->Descendency()->FindByName("cover", whole), kNoErr);
    EXPECT_FALSE(whole->Visible());
    EXPECT_FALSE(whole->Active());
    EXPECT_EQ(whole->TAfterRender(), &LightenCoveredImage);
}

// A shown cover washes out the level under it, and only that: the drawn window is lightened in
// the cover's box (every channel at least 127), the same beside it.
TEST_F(LightEditorWindowTest, AShownCoverWashesOutOnlyTheLevelUnderIt)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    auto* cone = AddLight<C3dConeLight>(2.0);
    CElement* level = Find("light softness");
    ASSERT_NE(level, nullptr);
    const CiRect box = level->Translate(level->LocalLocation(), nullptr);
    const CiRect r = editor_->HoElement()->Location();
    const auto draw = [&](C3dObject* light) {
        Select({light});
        EXPECT_EQ(editor_->Open(document_.get()), kStatusHandled);
        CImParms parms;
        auto picture = std::make_unique<CImage>(CImCreation(Spool(), uint32_t(r.Width()), uint32_t(r.Height())), parms);
        (void)picture->SetIVs(0xFF000000u);
        EXPECT_EQ(editor_->RasterizeOnto(picture.get()), kNoErr);
        EXPECT_EQ(editor_->Finish(false), kNoErr);
        return picture;
    };
    const auto covered = draw(sphere), open = draw(cone);
    CImNavigator washed(covered.get()), plain(open.get());
    for (int32_t y = box.top; y < box.bottom; ++y) {
        for (int32_t x = box.left; x < box.right; ++x) {
            const uint32_t p = washed.AtAbs(x, y)->Get();
            ASSERT_TRUE((p & 0xFFu) >= 127 && (p >> 8 & 0xFFu) >= 127 && (p >> 16 & 0xFFu) >= 127)
                << std::hex << p << " at " << std::dec << x << "," << y;
        }
        EXPECT_EQ(washed.AtAbs(box.left - 1, y)->Get(), plain.AtAbs(box.left - 1, y)->Get()) << y;
        EXPECT_EQ(washed.AtAbs(box.right, y)->Get(), plain.AtAbs(box.right, y)->Get()) << y;
    }
}

// The controls follow the kind of the current light: what does not apply to it is disabled or
// covered, and the toggles flip their own look before they tell the editor.
TEST_F(LightEditorWindowTest, ControlsFollowTheKindOfTheCurrentLight)
{
    const auto active = [this](const char* name) { return Find(name)->Active(); };
    const auto coverShown = [this](const char* name) {
        CElement* cover = nullptr;
        return Find(name)->FindByPathName("cover", cover) == kNoErr && cover->Visible();
    };
    const char* const cluster[] = {"cluster quality slider", "cluster bias slider", "cluster randomness slider",
                                   "3d fill distribution slider"};
    struct SCase {
        const char* what;
        C3dObject* light;
        bool softness, clusterSliders, direction;
    };
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    auto* cone = AddLight<C3dConeLight>(2.0);
    auto* dome = AddLight<C3dClusterLight>(2.0);
    dome->layout = FourCC("dome");
    auto* distant = AddLight<C3dDistantLight>(2.0);
    const SCase cases[] = {
        {"sphere", sphere, false, false, false},
        {"cone", cone, true, false, false},
        {"dome cluster", dome, false, true, false},
        {"distant", distant, true, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Select({c.light});
        ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
        if (c.light != dome) {  // a cluster light has no softness of its own but is not locked
            EXPECT_EQ(active("light softness slider"), c.softness);
            EXPECT_EQ(coverShown("light softness"), !c.softness);
        }
        for (const char* name : cluster)
            EXPECT_EQ(active(name), c.clusterSliders) << name;
        EXPECT_EQ(active("direction control"), c.direction);
        EXPECT_EQ(active("sky interaction slider"), c.direction);
        ASSERT_EQ(editor_->Finish(false), kNoErr);
    }
    // Without shadows the ambient colour takes no clicks.
    Select({cone});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    // A radio group: pressing its selected element does nothing, another one chooses it.
    const auto press = [this](const char* name) {
        CElement* element = Find(name);
        CElement* hit = nullptr;
        CPlatformData event;
        return element->TButton()(element, hit, C2iVector(1, 1), event);
    };
    const char* const falloffs[] = {"falloff none", "falloff linear", "falloff squared", "falloff ranged"};
    const char* lit = nullptr;
    for (const char* name : falloffs)
        if (IsElementLit(Find(name)))
            lit = name;
    ASSERT_NE(lit, nullptr);
    const int32_t restarts = editor_->previewRestarts;
    EXPECT_EQ(press(lit), kNoErr);
    EXPECT_EQ(editor_->previewRestarts, restarts) << "nothing applied";
    EXPECT_EQ(press("falloff ranged"), kStatusHandled);
    EXPECT_EQ(editor_->working.falloffMode, FourCC("rngf"));
    EXPECT_TRUE(C3dObject::TestAttributeFlag(cone, C3dLight::kRangedFalloff));
    EXPECT_FALSE(IsElementLit(Find(lit)));
    EXPECT_TRUE(Find("falloff slider")->Active());
    EXPECT_TRUE(Find("ambient color")->Wanted(CElement::kWantsButton));
    editor_->working.shadowsOff = 1;
    editor_->RefreshLightControls();
    EXPECT_FALSE(Find("ambient color")->Wanted(CElement::kWantsButton));
    ASSERT_EQ(editor_->Finish(false), kNoErr);

    // Toggles flip themselves; indicators and covers take no clicks; the ball shows its pointer.
    EXPECT_EQ(Find("shadows button")->TButton(), &TrackToggleButton);
    EXPECT_EQ(Find("edit light page|exclude radio button")->TButton(), &CUIHostCanvas::DefLocalNotifyButton);
    EXPECT_EQ(Find("dome button")->TButton(), &NullElementProc);
    EXPECT_EQ(Find("hider gel")->TButton(), &NullElementProc);
    EXPECT_EQ(Find("light options")->TButton(), &NotifyButton);
    EXPECT_EQ(Find("direction control")->TPointer(), &TrackCursorOverElement);
}

TEST_F(LightEditorWindowTest, ValuesClampAndTypedValuesRound)
{
    struct Case {
        int32_t index;
        double start;
        double value;
        bool add;
        double expected;
    } cases[] = {
        {0, 999, 5, true, 999},       // intensity stays at its top
        {0, 10, -2000, false, -999},
        {8, 1, -3, true, 1},          // falloff stays at 1
        {10, 100, 4, false, 16},      // the cluster quality never drops below 16
        {15, 0, -95, false, -90},     // altitude
        {2, 0, 12.7, false, 12},      // whole fields truncate
        {6, 0, 12.346, false, 12.346},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CElement* element = editor_->ValueElement(c.index);
        ASSERT_EQ(editor_->ChangeValue(element, c.start, false, false), kNoErr);
        ASSERT_EQ(editor_->ChangeValue(element, c.value, c.add, false), kNoErr);
        EXPECT_NEAR(editor_->Value(c.index), c.expected, 1e-4);
    }
    // Typed values: two decimals, halves away from zero, and applied at once.
    EXPECT_EQ(editor_->TakeTypedValue("range text", 12.346), kStatusHandled);
    EXPECT_NEAR(editor_->Value(6), 12.35, 1e-5);
    EXPECT_EQ(editor_->TakeTypedValue("cluster bias slider", -12.346), kStatusHandled);
    EXPECT_NEAR(editor_->Value(11), -12.35, 1e-9);
    // A typed azimuth of 400 is taken as 360 (the direction it gives reads back as 0 or 360).
    EXPECT_EQ(editor_->TakeTypedValue("azimuth text", 400), kStatusHandled);
    EXPECT_NEAR(std::fmod(editor_->Value(14), 360.0), 0.0, 0.1);
    EXPECT_EQ(editor_->TakeTypedValue("light color", 3), kNoErr);
    EXPECT_EQ(RoundTypedValue(0.125), 0.13);
    EXPECT_EQ(RoundTypedValue(-0.125), -0.13);
    // The slider click: (x + 0.5) / width x full scale, truncated, negated for negative values.
    EXPECT_EQ(SliderClickValue(59, 120, 999, false), 495);
    EXPECT_EQ(SliderClickValue(59, 120, 999, true), -495);
    EXPECT_EQ(SliderClickValue(119, 120, 100, false), 99);
}

TEST_F(LightEditorWindowTest, DraggingAddsPixelsAndAppliesOnRelease)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    Select({sphere});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    CElement* slider = editor_->ValueElement(0);
    CElement* back = nullptr;
    ASSERT_EQ(slider->FindByPathName("slider bar back", back), kNoErr);
    const CiRect track = back->Location();
    const C2iVector press(track.left + 59, track.top + 2);
    editor_->Script({C2iVector(press.x + 37, press.y)});
    EXPECT_EQ(editor_->DragValue(slider, press), kStatusHandled);
    const double clicked = SliderClickValue(59, track.Width(), 999, false);
    EXPECT_EQ(editor_->Value(0), clicked + 37);
    // The shown value followed the step before the release; the pointer went back to the press
    // point, and to the bar's right edge at the end.
    ASSERT_EQ(editor_->valuesWhileDragging.size(), 1u);
    ASSERT_GE(editor_->moves.size(), 2u);
    EXPECT_EQ(editor_->moves[0].x, press.x);
    EXPECT_EQ(editor_->moves.back().x, track.right);
    EXPECT_FALSE(editor_->hidden);
    // Applied on release: the document's light has the new intensity.
    EXPECT_DOUBLE_EQ(sphere->intensity, (clicked + 37) / 5.0);
    // The shadows item: right adds shadow ambience, up adds soft shadow; nothing without shadows.
    editor_->Script({C2iVector(10, -4)});
    EXPECT_EQ(editor_->TrackShadowsItem(C2iVector(0, 0)), kStatusHandled);
    EXPECT_EQ(editor_->Value(3), 10);
    EXPECT_EQ(editor_->Value(4), 4);
    editor_->working.shadowsOff = 1;
    editor_->Script({C2iVector(10, -4)});
    EXPECT_EQ(editor_->TrackShadowsItem(C2iVector(0, 0)), kStatusHandled);
    EXPECT_EQ(editor_->Value(3), 10);
    editor_->working.shadowsOff = 0;
    // A float field adds 37.0.
    editor_->Script({C2iVector(37, 0)});
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(8), 2.5, false, false), kNoErr);
    CElement* falloff = editor_->ValueElement(8);
    EnableSlider(falloff);
    ASSERT_EQ(editor_->DragValue(falloff, C2iVector(0, 0)), kStatusHandled);
    EXPECT_FLOAT_EQ(float(editor_->Value(8)), 39.5f);
    ASSERT_EQ(editor_->Finish(false), kNoErr);
}

TEST_F(LightEditorWindowTest, TabWrapsAndSkipsInactiveValues)
{
    for (int32_t i = 0; i < kLightValueSlots; ++i)
        EnableSlider(editor_->ValueElement(i));
    EXPECT_EQ(editor_->OpenValueText(15, false, true), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 0);
    EXPECT_EQ(editor_->OpenValueText(0, true, true), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 15);
    DisableSlider(editor_->ValueElement(1));
    EXPECT_EQ(editor_->OpenValueText(0, false, true), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 2);
    // A slider opens its "slider text"; a click opens its own index.
    ASSERT_FALSE(editor_->opened.empty());
    EXPECT_STREQ(editor_->opened.back()->Name(), "slider text");
    EXPECT_EQ(editor_->OpenValueText(6, false, false), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 6);
    EXPECT_STREQ(editor_->opened.back()->Name(), "range text");
    for (int32_t i = 0; i < kLightValueSlots; ++i)
        DisableSlider(editor_->ValueElement(i));
    EXPECT_EQ(editor_->OpenValueText(3, false, true), kNoErr);
}

TEST_F(LightEditorWindowTest, CancelRestoresAndOkLeavesOneUndoStep)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    auto* cone = AddLight<C3dConeLight>(3.0);
    Select({sphere, cone});
    document_->Clock().SetDuration(4.0);
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    EXPECT_EQ(editor_->Open(document_.get()), kNoErr);  // already open
    EXPECT_EQ(editor_->restore.Count(), 2u);
    EXPECT_EQ(editor_->Value(0), 10);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(0), 50, false, true), kNoErr);
    EXPECT_DOUBLE_EQ(sphere->intensity, 10.0);
    EXPECT_DOUBLE_EQ(cone->intensity, 10.0);
    document_->Clock().SetDuration(9.0);
    ASSERT_EQ(editor_->Finish(false), kNoErr);
    EXPECT_DOUBLE_EQ(sphere->intensity, 2.0);
    EXPECT_DOUBLE_EQ(cone->intensity, 3.0);
    EXPECT_DOUBLE_EQ(document_->Clock().Duration(), 4.0);
    EXPECT_EQ(editor_->restore.Count(), 0u);
    EXPECT_FALSE(editor_->Visible());
    {
        CImNavigator pixels(editor_->preview.OwnImage(), nullptr, false, false);
        ASSERT_TRUE(pixels.IsValid());
        EXPECT_EQ(pixels.AtAbs(5, 5)->Get() & 0xFFFFFFu, 0xA8A8A8u);  // grey 168 until the next opening
    }

    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(0), 60, false, true), kNoErr);
    ASSERT_EQ(editor_->Finish(true), kNoErr);
    auto* action = dynamic_cast<CLightAction*>(document_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Before().size(), 2u);
    EXPECT_DOUBLE_EQ(sphere->intensity, 12.0);
    ASSERT_EQ(action->Undo(), kNoErr);
    EXPECT_DOUBLE_EQ(sphere->intensity, 2.0);
    EXPECT_DOUBLE_EQ(cone->intensity, 3.0);
}

TEST_F(LightEditorWindowTest, UndoAndMemoryDots)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    Select({sphere});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(0), 40, false, true), kNoErr);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(0), 70, false, true), kNoErr);
    // Command-Z gives the values of before the last change; a second one gives them back.
    ASSERT_EQ(editor_->UndoEdit(), kNoErr);
    EXPECT_EQ(editor_->Value(0), 40);
    EXPECT_DOUBLE_EQ(sphere->intensity, 8.0);
    ASSERT_EQ(editor_->UndoEdit(), kNoErr);
    EXPECT_EQ(editor_->Value(0), 70);

    // An empty dot stores; after changes a click restores, the undo snapshot untouched.
    EXPECT_EQ(editor_->DotClicked(2, false), kStatusHandled);
    EXPECT_EQ(editor_->dotItems[2].stored, 1);
    EXPECT_EQ(editor_->dots.State(2), 2);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(0), 20, false, true), kNoErr);
    EXPECT_EQ(editor_->dots.State(2), 1);  // a change forgets the current dot
    const int32_t snapshotIntensity = editor_->snapshot->intensity;
    EXPECT_EQ(editor_->DotClicked(2, false), kStatusHandled);
    EXPECT_EQ(editor_->Value(0), 70);
    EXPECT_DOUBLE_EQ(sphere->intensity, 14.0);
    EXPECT_EQ(editor_->snapshot->intensity, snapshotIntensity);
    // Option on a stored dot empties it; on dot 0 it only beeps.
    EXPECT_EQ(editor_->DotClicked(2, true), kStatusHandled);
    EXPECT_EQ(editor_->dotItems[2].stored, 0);
    EXPECT_EQ(editor_->DotClicked(0, true), kStatusHandled);
    EXPECT_EQ(editor_->beeps, 1);
    EXPECT_DOUBLE_EQ(sphere->intensity, 14.0);
    // Dot 0 resets the lights to the defaults.
    EXPECT_EQ(editor_->DotClicked(0, false), kStatusHandled);
    EXPECT_DOUBLE_EQ(sphere->intensity, 5.0);
    EXPECT_EQ(sphere->AttributeFlags(), 0x100u);
    ASSERT_EQ(editor_->Finish(false), kNoErr);
    EXPECT_DOUBLE_EQ(sphere->intensity, 2.0);
}

TEST_F(LightEditorWindowTest, PreviewOptionsKeysAndGels)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    Select({sphere});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    ASSERT_NE(editor_->PreviewLight(), nullptr);
    EXPECT_NE(editor_->PreviewLight(), sphere);
    // Choosing the document's scene twice restarts the preview once.
    const int32_t restarts = editor_->previewRestarts;
    EXPECT_TRUE(editor_->ChooseLightOption(FourCC("rscn")));
    EXPECT_FALSE(editor_->ChooseLightOption(FourCC("rscn")));
    EXPECT_EQ(editor_->previewRestarts, restarts + 1);
    EXPECT_TRUE(editor_->ChooseLightOption(FourCC("nrmq")));
    EXPECT_FALSE(editor_->ChooseLightOption(FourCC("nrmq")));
    EXPECT_TRUE(editor_->ChooseLightOption(FourCC("rntr")));
    // Each quality sets the render's pair and asks for a new render.
    C3dRaytracePreview& render = editor_->preview.RaytracePreview();
    for (const uint32_t code : {FourCC("prvq"), FourCC("nrmq")}) {
        render.renderPending = 0;
        editor_->SetPreviewQuality(code);
        const bool coarse = code == FourCC("prvq");
        EXPECT_EQ(render.antialias, coarse ? 0 : 1) << code;
        EXPECT_EQ(render.mode, coarse ? 4 : 1) << code;
        EXPECT_EQ(render.renderPending, 1) << code;
    }

    // Without keys, next goes to the end and previous to 0.
    document_->Clock().SetDuration(6.0);
    document_->Clock().SetAnimationTime(2.0);
    EXPECT_EQ(editor_->TimeControlEvent(4), kNoErr);
    EXPECT_DOUBLE_EQ(document_->Clock().AnimationTime(), 6.0);
    EXPECT_EQ(editor_->TimeControlEvent(5), kNoErr);
    EXPECT_DOUBLE_EQ(document_->Clock().AnimationTime(), 0.0);
    // A key added at 3 is found from either side, and the key query sees it.
    document_->Clock().SetAnimationTime(3.0);
    EXPECT_EQ(editor_->TimeControlEvent(8), kNoErr);
    EXPECT_EQ(editor_->TimeControlEvent(0), kNoErr);
    EXPECT_EQ(editor_->TimeControlEvent(8), kStatusHandled);
    document_->Clock().SetAnimationTime(1.0);
    EXPECT_EQ(editor_->TimeControlEvent(4), kNoErr);
    EXPECT_DOUBLE_EQ(document_->Clock().AnimationTime(), 3.0);
    document_->Clock().SetAnimationTime(5.0);
    EXPECT_EQ(editor_->TimeControlEvent(5), kNoErr);
    EXPECT_DOUBLE_EQ(document_->Clock().AnimationTime(), 3.0);

    // The gel buttons act only with "use gel" on or a flare.
    editor_->working.useGel = 0;
    editor_->working.visibleMode = FourCC("surl");
    EXPECT_FALSE(editor_->ChooseMaterialKind(1));
    editor_->working.visibleMode = FourCC("flar");
    EXPECT_TRUE(editor_->ChooseMaterialKind(2));
    EXPECT_EQ(editor_->materialKind, 2);
    ASSERT_EQ(editor_->Finish(false), kNoErr);
}

TEST_F(LightEditorWindowTest, MessagesReachTheirHandlers)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    Select({sphere});
    // Another window asks for "edit light": the editor opens on the selection.
    CUIMessage open(CUIMessage::kUIMsgNotify, "edit light", "document window", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&open), kStatusHandled);
    EXPECT_TRUE(editor_->Visible());
    // The text-edit pop-up's value for "range text" is rounded and applied.
    CUIMessage typed(CUIMessage::kUIMsgNotify, "12.346", "text edit popup", "range text", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&typed), kStatusHandled);
    EXPECT_NEAR(editor_->Value(6), 12.35, 1e-5);
    EXPECT_NEAR(sphere->gradientRange, 12.35 / 1024.0 * 100.0, 1e-4);
    // A colour from the light colour swatch.
    CUIMessage colour(CUIMessage::kUIMsgTrackEnd, "light color", "edit light", "", CUIMessage::kMsgLocal);
    colour.SetPar2(0x00FF0000);
    EXPECT_EQ(editor_->DispatchUIMessage(&colour), kStatusHandled);
    EXPECT_FLOAT_EQ(sphere->color.r, 1.0f);
    EXPECT_FLOAT_EQ(sphere->color.g, 0.0f);
    // The page's choices show the settings.
    CUIMessage exclude(CUIMessage::kUIMsgNotify, "exclude radio button", "edit light", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&exclude), kStatusHandled);
    EXPECT_EQ(sphere->excludeListed, 0);
    EXPECT_TRUE(IsElementLit(Find("edit light page|exclude radio button")));
    EXPECT_FALSE(IsElementLit(Find("edit light page|all radio button")));
    // Choosing the squared falloff.
    CUIMessage falloff(CUIMessage::kUIMsgNotify, "falloff squared", "edit light", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&falloff), kStatusHandled);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(sphere, C3dLight::kSquaredFalloff));
    // "cancel" from the strip closes the editor and restores the light.
    CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel", "time controls", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&cancel), kNoErr);
    EXPECT_FALSE(editor_->Visible());
    EXPECT_FLOAT_EQ(sphere->color.g, 1.0f);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(sphere, C3dLight::kSquaredFalloff));
}

namespace {

// A key press with the modifiers the test gives it.
class CLightEditorKey : public CPlatformData {
public:
    CLightEditorKey(uint32_t character, bool command, bool shift) : command_(command), shift_(shift)
    {
        SetMessage0(character);
    }
    bool CommandWasDown() const override { return command_; }
    bool ShiftWasDown() const override { return shift_; }

private:
    bool command_;
    bool shift_;
};

}  // namespace

TEST_F(LightEditorWindowTest, CommandZUndoesAndTabMovesThroughTheValues)
{
    auto* cluster = AddLight<C3dClusterLight>(2.0);
    Select({cluster});
    CLightEditorKey tab('\t', false, false);
    EXPECT_EQ(editor_->HandleKeyDown(tab), kNoErr);  // not open: the keys are not the editor's
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(0), 30, false, true), kNoErr);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(0), 45, false, true), kNoErr);
    CLightEditorKey undo('z', true, false);
    // Under another modal window the keys are not the editor's.
    function_->IncreaseModality();
    EXPECT_EQ(editor_->HandleKeyDown(undo), kNoErr);
    EXPECT_EQ(editor_->Value(0), 45);
    function_->DecreaseModality();
    EXPECT_EQ(editor_->HandleKeyDown(undo), kStatusHandled);
    EXPECT_EQ(editor_->Value(0), 30);
    // Tab from the last value wraps to the first, Shift-Tab back; inactive ones are skipped.
    editor_->currentValueIndex = 15;
    EXPECT_EQ(editor_->HandleKeyDown(tab), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 0);
    CLightEditorKey backTab('\t', false, true);
    EXPECT_EQ(editor_->HandleKeyDown(backTab), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 15);
    // Without shadows their three sliders are inactive and skipped; so are range and offset
    // without a distance gradient, the falloff unless ranged and the sky interaction of a light
    // that is not distant: the cluster's quality comes next.
    editor_->working.shadowsOff = 1;
    editor_->RefreshLightControls();
    editor_->currentValueIndex = 2;
    EXPECT_EQ(editor_->HandleKeyDown(tab), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 10);
    editor_->working.gelMode = 1;
    editor_->RefreshLightControls();
    editor_->currentValueIndex = 2;
    EXPECT_EQ(editor_->HandleKeyDown(tab), kStatusHandled);
    EXPECT_EQ(editor_->currentValueIndex, 6);

    ASSERT_EQ(editor_->Finish(false), kNoErr);
}

TEST_F(LightEditorWindowTest, DraggingTheBallTurnsTheDirection)
{
    auto* distant = AddLight<C3dDistantLight>(2.0);
    distant->direction = C3dVector(0, 1, 0);
    Select({distant});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    const CiRect area = Find("direction control")->Location();
    const C2iVector centre(area.Width() / 2, area.Height() / 2);
    // Outside the ball the press is not the ball's.
    EXPECT_EQ(editor_->TrackDirectionControl(C2iVector(area.Width() - 1, 0)), 1);
    // 200 pixels to the right turn (0, 1, 0) to (1, 0, 0), in two steps.
    editor_->Script({C2iVector(centre.x + 100, centre.y), C2iVector(centre.x + 100, centre.y)});
    EXPECT_EQ(editor_->TrackDirectionControl(centre), kNoErr);
    EXPECT_NEAR(editor_->working.direction.x, 1.0, 1e-6);
    EXPECT_NEAR(editor_->working.direction.y, 0.0, 1e-6);
    EXPECT_EQ(editor_->moves.back().x, centre.x);
    EXPECT_NEAR(distant->direction.x, 1.0, 1e-6);  // applied at the release
    ASSERT_EQ(editor_->Finish(false), kNoErr);
    EXPECT_NEAR(distant->direction.y, 1.0, 1e-9);
}

// In animation mode the apply step keys what changed since the editing began (the size too),
// keeps the fractions of the editor's values in the light and in its keys, and a flare takes the
// editor's flare material.
TEST_F(LightEditorWindowTest, TheApplyStepKeysChangesSinceOpeningAndCarriesTheFlare)
{
    auto* cone = AddLight<C3dConeLight>(2.0);
    auto* flare = dynamic_cast<C3dMaterial*>(CreateMaterial());
    cone->SetFlareMaterial(flare);
    Select({cone});
    document_->SetAutoKey(true);
    document_->Clock().SetDuration(10.0);
    document_->Clock().SetAnimationTime(2.0);
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    const auto keys = [&](int32_t channel) {
        const w3dCTimelineBase* t = cone->Timelines().Timeline(channel);
        return t ? t->KeyCount() : 0u;
    };
    const uint32_t atOpening = keys(16);
    document_->Clock().SetAnimationTime(4.0);
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(2), 40, false, true), kNoErr);  // softness
    EXPECT_EQ(keys(16), atOpening + 1) << "the cone's size";
    EXPECT_EQ(keys(8), atOpening) << "the intensity did not change";
    ASSERT_EQ(editor_->ChangeValue(editor_->ValueElement(8), 12.34, false, true), kNoErr);  // falloff
    EXPECT_NEAR(cone->range, 1.234, 1e-6);
    EXPECT_EQ(keys(11), atOpening + 1);
    cone->range = 0.0;
    const double t = 4.0;
    uint8_t changed = 0;
    ASSERT_EQ(cone->EvaluateAtTime(&t, &changed, 11), kNoErr);
    EXPECT_NEAR(cone->range, 1.234, 1e-6) << "the key holds the exact value";
    // A flare takes the editor's flare material.
    editor_->working.FlareMaterial()->htQuality = 0.375f;
    editor_->working.visibleMode = FourCC("flar");
    ASSERT_EQ(editor_->Apply(nullptr, true, true), kNoErr);
    EXPECT_FLOAT_EQ(cone->GetFlareMaterial()->htQuality, 0.375f);
    ASSERT_EQ(editor_->Finish(true), kNoErr);
}

// The exclusion combo lists the scene's objects with the light's exclusions checked; choosing an
// item changes its tick and the light's list; closing empties the menu.
TEST_F(LightEditorWindowTest, TheExclusionComboTogglesTheLightsExcludedObjects)
{
    auto* cone = AddLight<C3dConeLight>(2.0);
    cone->SetName("Lamp");  // lights are not listed
    for (const char* name : {"Ring", "A very long object name"}) {
        C3dTorus* ring = nullptr;
        ASSERT_EQ(NewEntityInDatabase(ring, document_->Database()), kNoErr);
        ring->SetDefaults();
        ring->SetName(name);
    }
    cone->excludedNames = {"Background"};
    Select({cone});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    CMenu* menu = editor_->ExcludeCombo().Menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(editor_->excludeItems.size(), 3u);
    ASSERT_EQ(menu->Index(9), 3u) << "Background last";
    EXPECT_TRUE(menu->ItemChecked(3));
    EXPECT_FALSE(menu->ItemChecked(2));
    EXPECT_EQ(editor_->excludeItems[1].name, "A very long obje");
    EXPECT_EQ(editor_->ToggleExcluded(1), kStatusHandled);
    EXPECT_TRUE(menu->ItemChecked(2));
    EXPECT_TRUE(menu->ItemChecked(3)) << "checks are independent";
    EXPECT_EQ(cone->excludedNames.count("A very long object name"), 1u);
    EXPECT_EQ(editor_->ToggleExcluded(2), kStatusHandled);
    EXPECT_EQ(cone->excludedNames.count("Background"), 0u);
    EXPECT_EQ(editor_->ToggleExcluded(3), kNoErr);
    ASSERT_EQ(editor_->Finish(true), kNoErr);
    EXPECT_EQ(menu->Index(9), 0u);
}

// The TA optimization slider shows the factor x 100 and a press on it sets the factor.
TEST_F(LightEditorWindowTest, TheTaOptimizationSliderShowsAndSetsTheFactor)
{
    auto* cone = AddLight<C3dConeLight>(2.0);
    cone->taOptimization = 0.25;
    Select({cone});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    EXPECT_FLOAT_EQ(editor_->TaSlider().Value(), 25.0f);
    auto* text = dynamic_cast<CTxElement*>(Find("edit light page|ta optimization slider|slider text"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->TxString(), "25");
    // A press on the bar's last pixel sets (x + 0.5) / width of 100, through the element's own
    // button procedure (no button is held, so no drag follows).
    CElement* slider = Find("edit light page|ta optimization slider");
    const CiRect bar = Find("edit light page|ta optimization slider|slider bar")->PhLocation();
    ASSERT_NE(slider->TButton(), nullptr);
    CElement* hit = nullptr;
    CPlatformData data;
    EXPECT_EQ(slider->TButton()(slider, hit, C2iVector(bar.right - 1, bar.top + 1), data), kNoErr);
    const float share = (float(bar.Width() - 1) + 0.5f) / float(bar.Width());
    EXPECT_FLOAT_EQ(editor_->working.taOptimizationFactor, share);
    EXPECT_FLOAT_EQ(float(cone->taOptimization), share);
    ASSERT_EQ(editor_->Finish(false), kNoErr);
}

// Without a scripted pop-up the editor opens the shared value pop-up on the value's control;
// a click elsewhere in the window closes it.
TEST_F(LightEditorWindowTest, TheValuePopupOpensOnTheControlAndAClickClosesIt)
{
    CTextEditPopup popup;
    CTextEditPopup::SetGlobal(&popup);
    editor_->currentValueIndex = 8;
    EXPECT_TRUE(editor_->CEditLight::OpenTextEditPopup(Find("falloff slider|slider text"), 12.5));
    EXPECT_TRUE(popup.visible);
    EXPECT_STREQ(popup.caption, "falloff slider");
    EXPECT_FLOAT_EQ(popup.value, 12.5f);
    CPlatformData click;
    (void)editor_->HandleButtonDown(click);
    EXPECT_FALSE(popup.visible);
    CTextEditPopup::SetGlobal(nullptr);
}

// The editor's preview heartbeat takes the window's place in the application's chain: the
// elements' own heartbeat procedures (hover cursors and the like) must still run.
TEST_F(LightEditorWindowTest, TheApplicationsHeartbeatStillReachesTheElements)
{
    CElement* element = Find("direction control");
    ASSERT_NE(element, nullptr);
    EXPECT_GT(ElementHeartbeatsThroughTheApplication(*editor_, *element, 20), 0);
}

TEST_F(LightEditorWindowTest, PictureGelsMapBySphereAndFlare)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    Select({sphere});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    InstallBaseTextureOps();  // materials copy their picture textures through them
    auto* picture = new CPictureHolder;
    editor_->working.useGel = 1;
    ASSERT_TRUE(editor_->ChooseMaterialKind(1));
    EXPECT_EQ(editor_->TakePictureTexture(picture), kStatusHandled);
    EXPECT_EQ(editor_->lastPictureMapping, 13);
    EXPECT_TRUE(editor_->working.GelMaterial()->IsTextured());
    // A picture gel shows on "picttextures" as pressed.
    const auto shownImage = [this](const char* name) {
        auto* button = dynamic_cast<CImElement*>(Find(name));
        return button && button->IxImage() ? button->IxImage()->Index() : -1;
    };
    EXPECT_EQ(shownImage("picttextures"), 2);
    EXPECT_EQ(shownImage("texture gels"), 0);
    // The light took the textured gel.
    EXPECT_TRUE(dynamic_cast<C3dMaterial*>(sphere->Material())->IsTextured());
    ASSERT_TRUE(editor_->ChooseMaterialKind(2));
    EXPECT_EQ(editor_->TakePictureTexture(picture), kStatusHandled);
    EXPECT_EQ(editor_->lastPictureMapping, 2);
    EXPECT_FLOAT_EQ(editor_->working.FlareMaterial()->ValueChannel(kMatTrans).constantA, 0.0f);
    ASSERT_EQ(editor_->Finish(true), kNoErr);
    CPictureHolder::DropUse(picture);
}

TEST_F(LightEditorWindowTest, MaterialWindowsHandTheirResultsBack)
{
    auto* sphere = AddLight<C3dSphereLight>(2.0);
    Select({sphere});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    // The composer edited the light's own material: it becomes the gel and "use gel" goes on.
    dynamic_cast<C3dMaterial*>(sphere->Material())->htQuality = 0.25f;
    editor_->materialKind = 1;
    CUIMessage composer(CUIMessage::kUIMsgNotify, "update palettes", "CMaterialComposer", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&composer), kStatusHandled);
    EXPECT_FLOAT_EQ(editor_->working.GelMaterial()->htQuality, 0.25f);
    EXPECT_EQ(editor_->working.useGel, 1);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(sphere, C3dLight::kUseGel));
    // A preset for the flare makes the light a flare.
    editor_->materialKind = 2;
    CUIMessage presets(CUIMessage::kUIMsgNotify, "edit light", "objmatpresets", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(editor_->DispatchUIMessage(&presets), kStatusHandled);
    EXPECT_EQ(editor_->working.visibleMode, FourCC("flar"));
    EXPECT_NE(sphere->StateFlags() & C3dLight::kShownAsFlare, 0u);
    ASSERT_EQ(editor_->Finish(false), kNoErr);
}

TEST_F(LightEditorWindowTest, ScreenshotOfTheWindow)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    // Shaded as the started program shades, with a light switched on as the program makes it.
    InstallLightShadingServices();
    InstallSkyShadingServices();
    auto* distant = AddLight<C3dDistantLight>(1.0);
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, distant, true);
    distant->color = C3dColor(1.0f, 0.8f, 0.4f);
    distant->shadowAmbience = 0.4;
    distant->direction = C3dVector(0.5, 0.7071067811865476, -0.5);
    Select({distant});
    ASSERT_TRUE(editor_->MoveTo(C2iVector(20, 20)));
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    EXPECT_EQ(editor_->DotClicked(1, false), kStatusHandled);
    EXPECT_EQ(editor_->TimeControlEvent(11), kNoErr);  // the preview rendered
    ASSERT_TRUE(editor_->Show(true));
    const CiRect size = editor_->HoElement()->Location();
    for (int k = 0; k < 20; ++k) {
        platform::PollInput();
        (void)editor_->Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const RECT placed = platform::GetWindowRect(editor_->DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng((std::string(dir) + "/light-editor.png").c_str(), shot));
    XCloseDisplay(display);
    // The preview shows the light's shading: a sphere on the ground, many tones of the light's
    // colour from lit to shadowed, not a flat or blank picture.
    CElement* shown = Find("light preview");
    ASSERT_NE(shown, nullptr);
    const CiRect area = shown->Translate(shown->LocalLocation(), nullptr);
    std::set<uint32_t> tones;
    int lightest = 0, darkest = 255;
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            const uint32_t c = shot.argb[size_t(y) * shot.width + size_t(x)];
            tones.insert(c & 0xFFFFFFu);
            lightest = std::max(lightest, int(c >> 16 & 0xFF));
            darkest = std::min(darkest, int(c >> 16 & 0xFF));
        }
    EXPECT_GT(tones.size(), 100u) << "a shaded picture";
    EXPECT_GT(lightest - darkest, 100) << "from lit to shadowed";
    // The sliders' numbers sit in the middle of their boxes, level with their bars.
    for (const char* slider : {"light intensity slider", "shadow intensity slider"}) {
        CElement* number = Find((std::string(slider) + "|slider text").c_str());
        CElement* bar = Find((std::string(slider) + "|slider bar back").c_str());
        ASSERT_NE(number, nullptr) << slider;
        ASSERT_NE(bar, nullptr) << slider;
        const CiRect box = number->Translate(number->LocalLocation(), nullptr);
        const CiRect track = bar->Translate(bar->LocalLocation(), nullptr);
        // The ink's centre, each pixel weighed by how much lighter than the window it is.
        double inked = 0, rows = 0, columns = 0;
        for (int32_t y = box.top; y < box.bottom; ++y)
            for (int32_t x = box.left; x < box.right; ++x) {
                const int w = std::max(0, int(shot.argb[size_t(y) * shot.width + size_t(x)] >> 8 & 0xFF) - 0x40);
                inked += w;
                rows += double(w) * y;
                columns += double(w) * x;
            }
        ASSERT_GT(inked, 1000.0) << slider;
        EXPECT_NEAR(rows / inked, (track.top + track.bottom) / 2.0, 1.5) << slider << ": level with the bar";
        EXPECT_NEAR(columns / inked, (box.left + box.right) / 2.0, 3.0) << slider << ": across the middle";
    }
    // The light colour swatch shows the light's colour.
    CElement* swatch = Find("light color");
    ASSERT_NE(swatch, nullptr);
    const CiRect at = swatch->Location();
    EXPECT_TRUE(Near(shot.argb[size_t(at.top + at.Height() / 2) * shot.width + size_t(at.left + at.Width() / 2)],
                     0xFFFFCC66u, 8));
    ASSERT_EQ(editor_->Finish(false), kNoErr);
}


namespace {
// What the editor's gradient file dialog answers: a file, or cancelled when empty; the filter it
// was given.
std::string gLightEditorGradientFile;
std::string gLightEditorGradientFilter;
int32_t LightEditorChooseGradient(const char* filter, CUICmFunction*, CFileSp& chosen)
{
    gLightEditorGradientFilter.clear();
    for (const char* at = filter; at && *at; at += std::strlen(at) + 1)
        gLightEditorGradientFilter.append(at).push_back('|');
    if (gLightEditorGradientFile.empty())
        return kStatusCancelled;
    chosen = CFileSp(gLightEditorGradientFile.c_str());
    return kNoErr;
}
} // namespace

// A gradient file's first gradient becomes the edited gel gradient and reaches the light.
TEST_F(LightEditorWindowTest, AGradientFileGivesTheGelItsFirstGradient)
{
    auto* sphere = AddLight<C3dSphereLight>(1.0);
    Select({sphere});
    ASSERT_EQ(editor_->Open(document_.get()), kStatusHandled);
    CEditLight::sGradientFileChooser = &LightEditorChooseGradient;
    // Two gradients: green to white, then one that is not used.
    const std::vector<uint8_t> grd = {'8', 'B', 'G', 'R', 0, 3, 0, 2, 0, 0, 2,
                                      0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0x10, 0, 0, 0, 0, 50, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string file = Path("gel.grd");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(grd.data()), std::streamsize(grd.size()));
    }
    gLightEditorGradientFile.clear();
    EXPECT_EQ(editor_->LoadGelGradientFile(), kNoErr) << "cancelled";
    EXPECT_EQ(gLightEditorGradientFilter, "PS Gradients (*.grd)|*.grd|") << "the editor's own list";
    gLightEditorGradientFile = file;
    EXPECT_EQ(editor_->LoadGelGradientFile(), kStatusHandled);
    const C3dGradient& gel = editor_->working.gelGradient;
    ASSERT_EQ(gel.ColorCount(), 2u);
    EXPECT_FLOAT_EQ(gel.ColorPivot(0).green, 1.0f);
    EXPECT_FLOAT_EQ(gel.ColorPivot(0).red, 0.0f);
    EXPECT_FLOAT_EQ(gel.ColorPivot(1).red, 1.0f);
    EXPECT_EQ(gel.AlphaCount(), 0u);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(grd.data()), 30);
    }
    EXPECT_EQ(editor_->LoadGelGradientFile(), kErrInvalidFormat);
    EXPECT_EQ(gel.ColorCount(), 2u) << "a damaged file leaves the gel as it was";
    CEditLight::sGradientFileChooser = nullptr;
    ASSERT_EQ(editor_->Finish(false), kNoErr);
}
