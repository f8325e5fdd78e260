// The instancing lab built from the program's "instlab.dat", headless, on a document of its
// own: the pages and their sliders, the objects the brush source offers, a brush value that
// lays the samples out again, the top view's zoom and pan, and the painter's lists when a
// sample made of an object with children is taken back.

#include "fulcrum/ui/ImElement.h"
#include "quarn/editui/InstancingLab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/UndoManager.h"
#include "ui/tests/UiDataFixture.h"

namespace {

class InstancingLabTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        UseSystemFile(*appl_);
        env_ = OpenData("instlab");
        ASSERT_TRUE(env_->IsValid());
        function_ = std::make_unique<CUICmFunction>();
        lab_ = std::make_unique<CInstancingLab>(function_.get(), env_.get(), CAppl::Appl());
        ASSERT_EQ(lab_->Setup(), kNoErr);
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
    }
    void TearDown() override
    {
        lab_.reset();
        doc_.reset();
        function_.reset();
        env_.reset();
        HostTest::TearDown();
    }
    template <class T>
    T* Add(const char* name, C3dObject* parent = nullptr)
    {
        auto* o = NewValidEntity<T>();
        EXPECT_EQ(doc_->Database()->Add(o), kNoErr);
        o->SetName(name);
        o->SetMaterial(CreateMaterial());
        if (parent)
            EXPECT_EQ(parent->AddChild(o), kNoErr);
        return o;
    }
    // The surface selected first, then the others; the painter page opened on them.
    void Open(C3dObject* surface, std::vector<C3dObject*> others)
    {
        ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);
        ClearSelection(doc_->Selection());
        ASSERT_NE(SelectObject(doc_->Selection(), surface, false), 0u);
        for (C3dObject* o : others)
            ASSERT_NE(SelectObject(doc_->Selection(), o, false), 0u);
        ASSERT_EQ(lab_->painterPage.OpenOnSelection(doc_.get(), surface), kNoErr);
    }
    std::vector<std::string> SourceMenu()
    {
        std::vector<std::string> names;
        CMenu* menu = lab_->painterPage.sourceCombo.Menu();
        CHolder hold(menu);
        for (uint32_t i = 0; menu && i < menu->Used(); ++i)
            names.push_back(menu->GetEntry(i)->Name() ? menu->GetEntry(i)->Name() : "");
        return names;
    }

    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CInstancingLab> lab_;
    std::unique_ptr<C3dDocument> doc_;
};

} // namespace

TEST_F(InstancingLabTest, ThePagesShowOneAtATimeAndTheSlidersStartAtTheirDefaults)
{
    CPainterPage& page = lab_->painterPage;
    EXPECT_FLOAT_EQ(page.divergenceSlider.Value(), 137.508f) << "the golden angle";
    EXPECT_FLOAT_EQ(page.sizeSlider.Value(), 50.0f);
    EXPECT_FLOAT_EQ(page.densitySlider.Value(), 150.0f);
    EXPECT_FLOAT_EQ(page.densitySlider.Maximum(), 1000.0f);
    EXPECT_FLOAT_EQ(page.distributionSlider.Minimum(), -15.0f);
    EXPECT_TRUE(page.normalRadio.IsChecked());
    EXPECT_FALSE(page.trigonometricRadio.IsChecked());
    EXPECT_FLOAT_EQ(lab_->brushPage.scaleSlider.MinValue(), 80.0f);
    EXPECT_FLOAT_EQ(lab_->brushPage.scaleSlider.Value(), 120.0f);
    EXPECT_FLOAT_EQ(lab_->brushPage.proportionSlider.Value(), 33.0f);

    EXPECT_EQ(lab_->ShowPage(CInstancingLab::kBrushPage), kNoErr);
    EXPECT_TRUE(lab_->brushPage.Container()->Visible());
    EXPECT_FALSE(page.Container()->Visible());
    EXPECT_EQ(lab_->ShowPage(3), 2) << "another index answers index - 1";
    EXPECT_EQ(lab_->ShowPage(-1), -2);
    EXPECT_EQ(lab_->shownPage, CInstancingLab::kBrushPage) << "and shows nothing";
    EXPECT_EQ(lab_->ShowPage(CInstancingLab::kPainterPage), kNoErr);
    EXPECT_TRUE(page.Container()->Visible());
    EXPECT_FALSE(lab_->brushPage.Container()->Visible());
}

// A new document sends "reset pages" to the lab, hidden as it is then: the sliders go back to
// their defaults, the mixed brush loses its species and the painter page is shown again.
TEST_F(InstancingLabTest, ResetPagesBringsBothPagesBackToTheirStartWhileHidden)
{
    lab_->painterPage.sizeSlider.SetValue(7.0f);
    lab_->painterPage.normalRadio.RemoveAttr(CUIControl::kAttrChecked);
    lab_->brushPage.proportionSlider.SetValue(90.0f);
    lab_->brushPage.Species()["Stone"] = {};
    lab_->brushName = "Stone";
    ASSERT_EQ(lab_->ShowPage(CInstancingLab::kBrushPage), kNoErr);
    ASSERT_FALSE(lab_->Visible());

    CUIMessage reset(CUIMessage::kUIMsgNotify, "reset pages", nullptr, "instancing lab", CUIMessage::kMsgLocal);
    EXPECT_EQ(lab_->DispatchUIMessage(&reset), kStatusHandled);
    EXPECT_FLOAT_EQ(lab_->painterPage.sizeSlider.Value(), 50.0f);
    EXPECT_TRUE(lab_->painterPage.normalRadio.IsChecked());
    EXPECT_FLOAT_EQ(lab_->brushPage.proportionSlider.Value(), 33.0f);
    EXPECT_TRUE(lab_->brushPage.Species().empty());
    EXPECT_TRUE(lab_->brushName.empty());
    EXPECT_EQ(lab_->shownPage, CInstancingLab::kPainterPage);
    EXPECT_TRUE(lab_->painterPage.Container()->Visible());
}

// A new document's "reset pages" (sent to the lab whether it is shown or not) puts both pages and
// the brush back to their start; the tool chosen goes.
TEST_F(InstancingLabTest, ResettingThePagesPutsTheSlidersBrushAndToolBack)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    Open(ground, {});
    CPainterPage& page = lab_->painterPage;
    page.divergenceSlider.SetValue(90.0f);
    page.SetBrushValue(CPainterPage::kDivergence, 90.0);
    page.SetBrushValue(CPainterPage::kDensity, 300.0);
    page.tool = CPainterPage::kEraserTool;
    lab_->brushPage.scaleSlider.SetValue(10.0f);
    (void)lab_->Hide(false);
    CUIMessage reset(CUIMessage::kUIMsgNotify, "reset pages", nullptr, "instancing lab", CUIMessage::kMsgLocal);
    EXPECT_EQ(lab_->DispatchUIMessage(&reset), kStatusHandled);
    EXPECT_FLOAT_EQ(page.divergenceSlider.Value(), 137.508f);
    EXPECT_FLOAT_EQ(page.brush.shape.divergence, 137.508f);
    EXPECT_EQ(page.brush.density, 150);
    EXPECT_EQ(page.tool, CPainterPage::kMoveTool);
    EXPECT_FLOAT_EQ(lab_->brushPage.scaleSlider.Value(), 120.0f);
}

// Children, names with "Copy of", unnamed objects and sun lights are never brush sources; a
// 20-character name is listed as 13 characters and "..."; "mixed brush" comes first once the
// brush page holds species.
TEST_F(InstancingLabTest, TheBrushSourcesAreTheNamedTopObjectsAndLightsOfTheDocument)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    C3dSphere* stone = Add<C3dSphere>("Stone");
    (void)Add<C3dSphere>("Pebble", stone);
    (void)Add<C3dSphere>("Copy of Stone");
    (void)Add<C3dSphere>("");
    (void)Add<C3dSunLight>("Sun");
    (void)Add<C3dParallelLight>("Lamp");
    C3dCube* tall = Add<C3dCube>("Abcdefghijklmnopqrst");
    Open(ground, {stone});
    EXPECT_EQ(SourceMenu(), (std::vector<std::string>{"Ground", "Stone", "Lamp", "Abcdefghijklm..."}));
    EXPECT_EQ(lab_->painterPage.brushName, "Stone") << "the other selected object is the first brush";
    ASSERT_EQ(lab_->painterPage.brush.species.size(), 1u);
    EXPECT_EQ(lab_->painterPage.brush.species.at("0").object, stone);

    lab_->painterPage.ChooseSource(CPainterPage::kFirstSourceItem + 3);
    EXPECT_EQ(lab_->painterPage.brush.species.at("0").object, tall);
    EXPECT_EQ(lab_->painterPage.brushName, "Abcdefghijklmnopqrst");

    SBrushSpecies species;
    species.name = "Stone";
    species.element.object = stone;
    AddBrushSpecies(lab_->brushPage.Species(), species);
    lab_->painterPage.FillSourceCombo();
    EXPECT_EQ(SourceMenu().front(), "mixed brush");
    lab_->painterPage.ChooseSource(CPainterPage::kMixedBrushItem);
    EXPECT_EQ(lab_->painterPage.brushName, "mixed brush");
    EXPECT_EQ(lab_->painterPage.brush.species.count("Stone"), 1u);
}

// A new divergence lays the samples out again and puts the brush back in the middle of the top
// view; the same value again changes nothing.
TEST_F(InstancingLabTest, ABrushValueLaysTheSamplesOutAgainAndRecentresTheBrush)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    Open(ground, {});
    CPainterPage& page = lab_->painterPage;
    const CiRect r = page.topView.rect;
    page.brush.centre = C2iVector(3, 4);
    page.SetBrushValue(CPainterPage::kDivergence, 137.508f);
    EXPECT_EQ(page.brush.centre, C2iVector(3, 4)) << "an equal value changes nothing";
    std::vector<C2iVector> before = page.brush.baseOffsets;
    page.SetBrushValue(CPainterPage::kDivergence, 90.0);
    EXPECT_EQ(page.brush.centre, C2iVector(r.Width() / 2, r.Height() / 2));
    EXPECT_NE(page.brush.baseOffsets, before);
    EXPECT_FLOAT_EQ(page.brush.shape.divergence, 90.0f);
    page.SetBrushValue(CPainterPage::kSize, 25.0);
    EXPECT_EQ(page.brush.size, r.Width() / 4) << "a quarter of the top view's width";
    page.SetBrushValue(CPainterPage::kNormalRadio, 1.0);
    EXPECT_EQ(page.brush.distributionType, 1);
    page.brush.centre = C2iVector(3, 4);
    before = page.brush.baseOffsets;
    page.SetBrushValue(CPainterPage::kRandomness, 0.5);
    EXPECT_EQ(page.brush.baseOffsets, before) << "the randomness only jitters";
    EXPECT_EQ(page.brush.centre, C2iVector(r.Width() / 2, r.Height() / 2));

    // Zoom and pan of the top view's camera; Alt puts them back.
    C3dCamera* camera = page.topView.CurrentCamera();
    ASSERT_NE(camera, nullptr);
    page.ZoomBy(10, false);
    EXPECT_DOUBLE_EQ(camera->zoomX, 0.9);
    EXPECT_DOUBLE_EQ(camera->zoomY, 0.9);
    page.PanBy(5, -3, false);
    EXPECT_DOUBLE_EQ(camera->panX, 0.05);
    EXPECT_DOUBLE_EQ(camera->panY, -0.03);
    page.ZoomBy(40, true);
    page.PanBy(40, 40, true);
    EXPECT_DOUBLE_EQ(camera->zoomX, 1.0);
    EXPECT_DOUBLE_EQ(camera->zoomY, 1.0);
    EXPECT_DOUBLE_EQ(camera->panX, 0.0);
    EXPECT_DOUBLE_EQ(camera->panY, 0.0);
}

// A new target is painted on from then on: both previews are built around it, the other
// selected objects still beside it, and the top view looks down on it.
TEST_F(InstancingLabTest, ANewTargetRebuildsBothPreviewsAroundIt)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    C3dCube* rock = Add<C3dCube>("Rock");
    C3dSphere* bush = Add<C3dSphere>("Bush");
    Open(ground, {bush});
    CPainterPage& page = lab_->painterPage;
    page.SetTarget(rock);
    EXPECT_EQ(page.surface, rock);
    EXPECT_EQ(page.renderPreview.Previewed(), rock);
    EXPECT_EQ(page.topView.Previewed(), rock);
    C3dObjectSpoolTable& table = page.renderPreview.ObjectTable();
    CHolder hold(&table);
    bool bushShown = false, groundShown = false;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        bushShown |= *table[i] == bush;
        groundShown |= *table[i] == ground;
    }
    EXPECT_TRUE(bushShown) << "the other selected object stays beside it";
    EXPECT_FALSE(groundShown) << "the old target is gone";
}

// Binding: the canvas takes the top view's procedures and its window place is kept; the page
// paints on the entity with the brush object, whose children join its species at the given share.
TEST_F(InstancingLabTest, BindingGivesTheCanvasThePagesProceduresAndTheBrushTheObjectsChildren)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    C3dSphere* tree = Add<C3dSphere>("Tree");
    C3dSphere* leaf = Add<C3dSphere>("Leaf", tree);
    Open(ground, {});
    CPainterPage& page = lab_->painterPage;
    CImElement* canvas = page.topViewElement;
    ASSERT_NE(canvas, nullptr);
    canvas->SetButton(nullptr);
    page.chosenSpecies = 2;
    EXPECT_EQ(page.Bind(nullptr, ground, nullptr, 0.5f, nullptr), 6);
    ASSERT_EQ(page.Bind(canvas->Parent(), ground, tree, 0.25f, canvas), kNoErr);
    EXPECT_EQ(canvas->TButton(), &CPainterPage::TopViewButtonProc);
    EXPECT_EQ(page.canvasPlace, canvas->Translate(canvas->LocalLocation(), nullptr));
    EXPECT_EQ(page.surface, ground);
    EXPECT_EQ(page.chosenSpecies, -1);
    ASSERT_EQ(page.brush.species.size(), 2u);
    EXPECT_EQ(page.brush.species.at("0").object, tree);
    EXPECT_FLOAT_EQ(page.brush.species.at("0").proportion, 0.75f);
    EXPECT_EQ(page.brush.species.at("Leaf").object, leaf);
    EXPECT_FLOAT_EQ(page.brush.species.at("Leaf").proportion, 0.25f);
}

// One sample of the brush sprayed by itself: over the surface it leaves a copy to paint where its
// ray meets the top, off the surface nothing; an index past the samples answers 6.
TEST_F(InstancingLabTest, ASingleBrushSampleIsSprayedWhereItsRayMeetsTheSurface)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    Open(ground, {});
    CPainterPage& page = lab_->painterPage;
    const CiRect r = page.topView.rect;
    page.brush.centre = C2iVector(r.Width() / 2, r.Height() / 2);
    page.pending.clear();
    ASSERT_EQ(page.ApplyBrushSample(0, true), 0);
    ASSERT_EQ(page.pending.size(), 1u);
    EXPECT_NEAR(page.pending[0].point.y, ground->WorldBounds().max.y, 1e-6) << "on the cube's top";
    EXPECT_EQ(page.ApplyBrushSample(int32_t(page.brush.baseOffsets.size()), false), 6);
    EXPECT_EQ(page.ApplyBrushSample(-1, false), 6);
    page.brush.centre = C2iVector(-10 * r.Width(), -10 * r.Height());
    EXPECT_EQ(page.ApplyBrushSample(0, false), 1) << "off the surface";
    EXPECT_EQ(page.pending.size(), 1u);
    page.pending.clear();
}

// Two copies of an object with two children: six objects in the table. Taking the first back
// removes it with its children and moves the second sample's index down by 3; Cancel then
// removes the rest and the emptied paint group.
TEST_F(InstancingLabTest, TakingBackASampleWithTwoChildrenRemovesThreeObjects)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    C3dSphere* tree = Add<C3dSphere>("Tree");
    (void)Add<C3dSphere>("Leaf", tree);
    (void)Add<C3dSphere>("Fruit", tree);
    Open(ground, {});
    CPainterPage& page = lab_->painterPage;
    page.ChooseSource(CPainterPage::kFirstSourceItem + 1);
    ASSERT_EQ(page.brush.species.at("0").object, tree);
    const uint32_t before = doc_->Database()->Count();

    page.tool = CPainterPage::kSprayTool;
    page.stroking = true;
    for (double x : {-0.5, 0.5}) {
        SPendingPaint paint;
        paint.point = C3dVector(x, 1.0, 0.0);
        page.pending.push_back(paint);
    }
    ASSERT_EQ(page.EndStroke(), kNoErr);
    EXPECT_EQ(tree->CountChildren(false), 2u) << "the source keeps its children";
    for (C3dObject* o : page.painting.objects)
        EXPECT_NE(o->Parent(), tree);
    ASSERT_EQ(page.samples.size(), 2u);
    EXPECT_EQ(page.painting.objects.size(), 6u);
    EXPECT_EQ(page.samples[0].instance, 0);
    EXPECT_EQ(page.samples[1].instance, 3);
    EXPECT_EQ(doc_->Database()->Count(), before + 7) << "six objects and the paint group";
    C3dGroup* group = page.paintGroup;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->CountChildren(false), 2u);
    // The rendered preview takes the painted objects in place of its last two entries: each
    // is shown once.
    page.RefreshPreviewObjects();
    {
        C3dObjectSpoolTable& shown = page.renderPreview.ObjectTable();
        CHolder hold(&shown);
        for (C3dObject* o : page.painting.objects) {
            uint32_t times = 0;
            for (uint32_t k = 0; k < shown.Used(); ++k)
                times += *shown[k] == o;
            EXPECT_EQ(times, 1u) << o->Name();
        }
    }

    page.DeleteSample(0);
    ASSERT_EQ(page.samples.size(), 1u);
    EXPECT_EQ(page.samples[0].instance, 0) << "moved down by 3";
    EXPECT_EQ(page.painting.objects.size(), 3u);
    EXPECT_EQ(page.painting.objects[0], page.samples[0].object);
    EXPECT_EQ(doc_->Database()->Count(), before + 4);
    EXPECT_EQ(group->CountChildren(false), 1u);
    page.DeleteSample(5);  // no such sample
    EXPECT_EQ(page.samples.size(), 1u);

    EXPECT_EQ(page.Finish(true), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), before) << "Cancel leaves the document as it was";
    EXPECT_EQ(page.paintGroup, nullptr);
    EXPECT_EQ(tree->CountChildren(false), 2u);
}

// Two strokes: "cancel" leaves the document as it was before the lab opened; "ok" posts one
// creation and one grouping, and undoing both takes everything painted out again.
TEST_F(InstancingLabTest, CancelAfterTwoStrokesRestoresTheDocumentAndOkPostsTwoUndoSteps)
{
    C3dCube* ground = Add<C3dCube>("Ground");
    (void)Add<C3dSphere>("Tree");  // the brush source
    const uint32_t before = doc_->Database()->Count();
    const auto paintTwoStrokes = [&] {
        Open(ground, {});
        CPainterPage& page = lab_->painterPage;
        page.ChooseSource(CPainterPage::kFirstSourceItem + 1);
        page.tool = CPainterPage::kSprayTool;
        for (double x : {-0.5, 0.5}) {
            page.stroking = true;
            SPendingPaint paint;
            paint.point = C3dVector(x, 1.0, 0.0);
            page.pending.push_back(paint);
            ASSERT_EQ(page.EndStroke(), kNoErr);
        }
        ASSERT_EQ(page.samples.size(), 2u);
        EXPECT_EQ(doc_->Database()->Count(), before + 3) << "two copies and the paint group";
    };
    const auto slots = [&] {
        int32_t n = 0;
        for (int32_t i = 0; i < CUndoManager::kRingSize; ++i)
            n += doc_->UndoManager().Slot(i) ? 1 : 0;
        return n;
    };

    paintTwoStrokes();
    const int32_t ring = slots();
    EXPECT_EQ(lab_->painterPage.Finish(true), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), before);
    EXPECT_EQ(slots(), ring) << "cancel posts nothing";

    paintTwoStrokes();
    EXPECT_EQ(lab_->painterPage.Finish(false), kNoErr);
    EXPECT_EQ(slots(), ring + 2) << "one creation and one grouping";
    EXPECT_EQ(doc_->Database()->Count(), before + 3);
    ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
    ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), before) << "both undone: nothing painted is left";
    doc_->UndoManager().ClearHistory();
}

// The pie chart's sectors follow the species in name order from the right, turning down; a press
// on a sector makes that species current and the sliders show its values.
TEST_F(InstancingLabTest, APressOnThePieChartChoosesTheSpeciesUnderIt)
{
    CBrushEdPage& page = lab_->brushPage;
    SBrushSpecies a, b;
    a.name = "a";
    a.element.scaleA = 0.5f;
    a.element.scaleB = 1.5f;
    a.element.proportion = 1.0f;
    b.name = "b";
    b.element.scaleA = 0.9f;
    b.element.scaleB = 1.1f;
    b.element.proportion = 0.5f;
    AddBrushSpecies(page.Species(), a);
    AddBrushSpecies(page.Species(), b);
    CElement* chart = page.pieChart.Element();
    ASSERT_TRUE(chart && page.pieChart.Background());
    const CiRect r = page.pieChart.Background()->PhLocation();
    CElement* hit = nullptr;
    CPlatformData press;
    ASSERT_EQ(CBrushPieChart::ButtonProc(chart, hit, C2iVector(r.Width() / 2, r.Height() - 10), press), 0);
    EXPECT_EQ(hit, page.pieChart.Background());
    SBrushSpecies current;
    EXPECT_EQ(page.pieChart.CurrentSpecies(current).name, "a") << "the lower half";
    EXPECT_FLOAT_EQ(page.scaleSlider.MinValue(), 50.0f);
    EXPECT_FLOAT_EQ(page.scaleSlider.Value(), 150.0f);
    ASSERT_EQ(CBrushPieChart::ButtonProc(chart, hit, C2iVector(r.Width() / 2, 10), press), 0);
    EXPECT_EQ(page.pieChart.CurrentSpecies(current).name, "b") << "the upper half";
    EXPECT_FLOAT_EQ(page.scaleSlider.MinValue(), 90.0f);
    EXPECT_FLOAT_EQ(page.proportionSlider.Value(), 50.0f);
}

// Shares 0.5, 0.25 and 0.25 tint their sectors with the hues 120, 240 and 360 at saturations 0.5,
// 0.75 and 0.75; outside the circle the picture stays clear.
TEST_F(InstancingLabTest, ThePieChartTintsEachSectorByItsPlaceAndShare)
{
    CBrushEdPage& page = lab_->brushPage;
    for (const auto& [name, share] : {std::pair{"a", 1.0f}, std::pair{"b", 1.0f / 3.0f}, std::pair{"c", 0.25f}}) {
        SBrushSpecies s;
        s.name = name;
        s.element.proportion = share;
        AddBrushSpecies(page.Species(), s);
    }
    ASSERT_NEAR(page.Species()["a"].proportion, 0.5f, 1e-6f);
    ASSERT_NEAR(page.Species()["b"].proportion, 0.25f, 1e-6f);
    page.pieChart.Redraw();
    CImage* picture = page.pieChart.Picture();
    ASSERT_EQ(page.pieChart.Background()->Image(), picture) << "the chart's background shows the drawing";
    ASSERT_NE(picture, nullptr);
    CImNavigator nav(picture, nullptr, true, false);
    ASSERT_TRUE(nav.IsValid());
    const int32_t w = nav.TotalX(), h = nav.TotalY();
    // Points at 0.8 of the radius in the middle of each sector (the labels sit at half of it).
    auto at = [&](double turn) {
        const double angle = turn * 6.283185307179586;
        const int32_t x = int32_t((std::cos(angle) * 0.8 + 1.0) * 0.5 * w);
        const int32_t y = int32_t((std::sin(angle) * 0.8 + 1.0) * 0.5 * h);
        return nav.AtAbs(x, y)->Get() & 0x00FFFFFFu;
    };
    EXPECT_EQ(at(0.25), 0x80FF80u) << "hue 120, saturation 0.5";
    EXPECT_EQ(at(0.625), 0x4040FFu) << "hue 240, saturation 0.75";
    EXPECT_EQ(at(0.875), 0xFF4040u) << "hue 360, saturation 0.75";
    EXPECT_EQ(nav.AtAbs(0, 0)->Get() >> 24, 0u) << "outside the circle";
}
