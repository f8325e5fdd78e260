// The tree lab of the started program, opened on a tree and driven on a private X server.

#include "quarn/shell/tests/StartupFixture.h"

// ---- The tree lab --------------------------------------------------------------------------------

// The tree lab in the running program: the create palette makes a tree, the edit command opens
// the lab on it, and a person's clicks and keys drive it. A process of its own.
class StartupTreeLabDesktop : public StartupDesktop {
protected:
    std::vector<C3dTree*> Trees(CQuarn3dDocument& document)
    {
        std::vector<C3dTree*> out;
        for (uint32_t i = 0; i < document.ObjectTable().Used(); ++i)
            if (auto* t = dynamic_cast<C3dTree*>(*document.ObjectTable()[i]))
                out.push_back(t);
        return out;
    }
    // A click on the create palette's tree, until the document holds one tree more.
    void AddTree(CStartupTestApp& app)
    {
        CQuarn3dDocument& document = app.PaletteManager().DocWindow()->Document();
        const size_t had = Trees(document).size();
        ClickElement(app.PaletteManager().Window(CPaletteManager::kCreatePalette), "tree");
        ASSERT_TRUE(BeatUntil([&] { return Trees(document).size() == had + 1; }, 20000)) << "the click made a tree";
    }
    // A new tree, and the lab open on it; null when either fails.
    CTreeLab* LabOnANewTree(CStartupTestApp& app)
    {
        EXPECT_NE(app.PaletteManager().DocWindow(), nullptr);
        Beat(300);
        AddTree(app);
        CTreeLab* lab = OpenLab(app);
        Beat(300);
        return lab;
    }
    // The edit command, until the lab shows.
    CTreeLab* OpenLab(CStartupTestApp& app)
    {
        StartupChooseCommand(app, kCommandEdit);
        auto* lab = dynamic_cast<CTreeLab*>(app.PaletteManager().Window(CPaletteManager::kTreeLab));
        EXPECT_NE(lab, nullptr);
        EXPECT_TRUE(lab && BeatUntil([&] { return lab->Visible(); })) << "the edit command opens the lab";
        return lab && lab->Visible() ? lab : nullptr;
    }
    // A click on the groove of the lab's slider at the share of its width.
    void ClickSlider(CTreeLab& lab, CSliderCtrl& slider, double share)
    {
        CElement* groove = nullptr;
        ASSERT_EQ(slider.Element()->FindByPathName("slider bar back", groove), kNoErr);
        const CiRect r = groove->Translate(groove->LocalLocation(), nullptr);
        const POINT at = platform::ClientToScreen(
            lab.DestWindow(), POINT{r.left + int32_t(r.Width() * share), (r.top + r.bottom) / 2});
        input_.MoveTo(at.x, at.y);
        Beat(100);
        input_.Click(at.x, at.y);
    }
    void Shot(CTreeLab& lab, const char* name)
    {
        const char* dir = std::getenv("QUARN_SHOT_DIR");
        if (!dir)
            return;
        const RECT placed = platform::GetWindowRect(lab.DestWindow());
        const CiRect size = lab.HoElement()->Location();
        (void)uires::WritePng((std::string(dir) + "/" + name).c_str(),
                              GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height()));
    }
};

// Sliders store their values as the lab maps them and the heartbeat grows the tree again; the
// first click on an empty memory dot only remembers, the next one recalls; Cancel gives the tree
// its own tree data and flags back.
TEST_F(StartupTreeLabDesktop, SlidersRegrowTheTreeMemoriesRecallAndCancelRestoresIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        ASSERT_NE(app.PaletteManager().DocWindow(), nullptr);
        Beat(300);
        CQuarn3dDocument& document = app.PaletteManager().DocWindow()->Document();
        AddTree(app);
        C3dTree* tree = Trees(document)[0];
        ASSERT_TRUE(C3dObject::IsSelected(tree));
        C3dObject::SetObjectFlags(0x8, tree, true);
        C3dTreeData* own = tree->TreeData();
        ASSERT_NE(own, nullptr);
        const C3dTreeParms before = *tree->Parms();

        CTreeLab* lab = OpenLab(app);
        ASSERT_NE(lab, nullptr);
        EXPECT_EQ(lab->tree, tree);
        EXPECT_EQ(tree->Flags() & 0x8u, 0u) << "cleared while the lab is open";
        EXPECT_EQ(lab->segments.Value(), float(before.MaxSegments)) << "the controls show the tree";
        EXPECT_EQ(lab->leafCount.Value(), float(before.leafCount));
        Beat(300);

        // An angle: stored in radians through single precision; the heartbeat grows the tree.
        ClickSlider(*lab, lab->branchStartAngle, 0.75);
        ASSERT_TRUE(BeatUntil([&] { return tree->TreeData() != own && !lab->pending; }, 20000))
            << "the heartbeat regrew the tree";
        const float angle = lab->branchStartAngle.Value();
        EXPECT_GT(angle, 110.0f);
        EXPECT_LT(angle, 160.0f);
        EXPECT_EQ(lab->working.MinBranchAngle, double(angle / 180.0f * 3.1415927f));
        EXPECT_EQ(tree->Parms()->MinBranchAngle, lab->working.MinBranchAngle) << "the tree carries the new value";
        EXPECT_EQ(own->users, 1) << "the lab keeps the tree's own data for Cancel";

        // Memory dot 1: the first click remembers without growing; after a change, the next recalls.
        C3dTreeData* grown = tree->TreeData();
        CElement* dot = lab->memoryDots[0].Element();
        ASSERT_NE(dot, nullptr);
        const CiRect d = dot->Translate(dot->LocalLocation(), nullptr);
        const POINT dotAt = platform::ClientToScreen(lab->DestWindow(), POINT{(d.left + d.right) / 2, (d.top + d.bottom) / 2});
        input_.MoveTo(dotAt.x, dotAt.y);
        Beat(100);
        input_.Click(dotAt.x, dotAt.y);
        Beat(500);
        EXPECT_EQ(lab->memoryEmpty[1], 0) << "the dot holds the tree now";
        EXPECT_EQ(tree->TreeData(), grown) << "remembering grows nothing";
        EXPECT_EQ(lab->memoryDots[0].GetState(), CUIMemoryDot::kSelected);
        ClickSlider(*lab, lab->gravity, 0.2);
        ASSERT_TRUE(BeatUntil([&] { return tree->TreeData() != grown && !lab->pending; }, 20000));
        const double rememberedGravity = lab->memories[1].gravity;
        EXPECT_NE(lab->working.gravity, rememberedGravity);
        EXPECT_EQ(lab->memoryDots[0].GetState(), CUIMemoryDot::kOn) << "a change leaves the dot plain on";
        C3dTreeData* changed = tree->TreeData();
        input_.MoveTo(dotAt.x, dotAt.y);
        Beat(100);
        input_.Click(dotAt.x, dotAt.y);
        ASSERT_TRUE(BeatUntil([&] { return tree->TreeData() != changed && !lab->pending; }, 20000))
            << "the full dot recalls and regrows";
        EXPECT_EQ(lab->working.gravity, rememberedGravity);
        EXPECT_EQ(lab->gravity.Value(), float(rememberedGravity * 100.0));
        EXPECT_TRUE(BeatUntil([&] { return lab->preview.RaytracePreview().renderPending == 0; }, 30000))
            << "the preview renders to its end";
        Shot(*lab, "tree-lab.png");

        // A drag in the preview turns its camera 0.01 radian a pixel, and the render starts again.
        C3dCamera* camera = lab->preview.CurrentCamera();
        ASSERT_NE(camera, nullptr);
        const double yaw = camera->yaw;
        CElement* view = lab->previewElement;
        ASSERT_NE(view, nullptr);
        const CiRect v = view->Translate(view->LocalLocation(), nullptr);
        const POINT viewAt = platform::ClientToScreen(lab->DestWindow(), POINT{(v.left + v.right) / 2, (v.top + v.bottom) / 2});
        input_.HandDragBy(viewAt.x, viewAt.y, 100, 0, 10, 30);
        Beat(200);
        EXPECT_NEAR(camera->yaw - yaw, 1.0, 1e-9) << "100 pixels right";
        EXPECT_NE(lab->preview.RaytracePreview().renderPending, 0) << "the preview renders again";

        // Escape is Cancel: the tree's own data and parameters come back, its flag too.
        input_.Key(XK_Escape);
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); })) << "Escape cancels";
        EXPECT_EQ(tree->TreeData(), own);
        EXPECT_TRUE(C3dTreeParms::IsEqual(*tree->Parms(), before)) << "the parameters match the restored tree";
        EXPECT_NE(tree->Flags() & 0x8u, 0u) << "the flag is back";
        EXPECT_EQ(lab->tree, nullptr);
    }));
}

// OK keeps the regrown tree; with a second tree selected, that tree shares the new data, and a
// Cancel of a later session gives the second tree its own data back.
TEST_F(StartupTreeLabDesktop, OkKeepsTheNewTreeAndASecondSelectedTreeSharesIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        ASSERT_NE(app.PaletteManager().DocWindow(), nullptr);
        Beat(300);
        CQuarn3dDocument& document = app.PaletteManager().DocWindow()->Document();
        AddTree(app);
        AddTree(app);
        C3dTree* first = Trees(document)[0];
        C3dTree* second = Trees(document)[1];
        // The first tree is edited; the second stays selected after it.
        ASSERT_NE(SelectObject(document.Selection(), first, true), 0u);
        ASSERT_NE(SelectObject(document.Selection(), second, false), 0u);
        ASSERT_EQ(document.SelectionTable().Used(), 2u);
        ASSERT_EQ(*document.SelectionTable()[0], first);

        CTreeLab* lab = OpenLab(app);
        ASSERT_NE(lab, nullptr);
        ASSERT_EQ(lab->tree, first);
        Beat(300);
        // The radios answer clicks: a colouring mode, and a leaf formation that regrows.
        ClickElement(lab, "trunck uniform radio");
        ASSERT_TRUE(BeatUntil([&] { return lab->trunkMode == CTreeLab::kUniformColour; }));
        EXPECT_TRUE(lab->trunkRadio[0].IsChecked());
        EXPECT_FALSE(lab->trunkRadio[2].IsChecked());
        ClickElement(lab, "stacked radio");
        ASSERT_TRUE(BeatUntil([&] { return lab->working.LeafFormation == 3 && !lab->pending; }, 20000));
        EXPECT_EQ(first->Parms()->LeafFormation, 3);
        C3dTreeData* formed = first->TreeData();
        ClickSlider(*lab, lab->randomness, 0.9);
        ASSERT_TRUE(BeatUntil([&] { return first->TreeData() != formed && !lab->pending; }, 20000));
        EXPECT_EQ(second->TreeData(), first->TreeData()) << "the second tree shares the new data";
        const double randomness = lab->working.randomness;
        EXPECT_EQ(randomness, double(lab->randomness.Value() / 100.0f));
        ClickElement(lab, "ok");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); }));
        EXPECT_EQ(first->Parms()->randomness, randomness) << "OK keeps the new tree";
        EXPECT_EQ(second->TreeData(), first->TreeData());

        // A second session shares again and is cancelled: both trees get back what they had.
        C3dTreeData* kept = first->TreeData();
        ASSERT_EQ(OpenLab(app), lab);
        ClickSlider(*lab, lab->randomness, 0.1);
        ASSERT_TRUE(BeatUntil([&] { return first->TreeData() != kept && !lab->pending; }, 20000));
        ASSERT_EQ(second->TreeData(), first->TreeData());
        ClickElement(lab, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); }));
        EXPECT_EQ(first->TreeData(), kept);
        EXPECT_EQ(second->TreeData(), kept) << "the shared tree is given back its data too";
        EXPECT_EQ(first->Parms()->randomness, randomness);
    }));
}

// A drag from the trunk's swatch shows the colour field beside it; the colour under the pointer
// where the button is let go colours the swatch and the trunk, and the field goes.
TEST_F(StartupTreeLabDesktop, ADragFromTheTrunkSwatchPicksAColourFromTheFieldBesideIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CTreeLab* lab = LabOnANewTree(app);
        ASSERT_NE(lab, nullptr);
        CColorPicker* picker = CColorPicker::Current();
        ASSERT_TRUE(picker && picker->HueStrip() && picker->HueStrip()->Image());
        CElement* swatch = lab->trunkColour.Element();
        ASSERT_NE(swatch, nullptr);
        const CiRect r = swatch->Translate(swatch->LocalLocation(), nullptr);
        const POINT from = platform::ClientToScreen(lab->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        const POINT corner = platform::ClientToScreen(lab->DestWindow(), POINT{r.right, r.top});
        // The field's column 140, row 40: a strong colour of the field.
        const POINT to{corner.x + 4 + 140, corner.y + 40};
        input_.SetPumping(false);
        input_.MoveTo(from.x, from.y);
        Beat(200);
        input_.HandDrag(from.x, from.y, to.x, to.y, 10, 40);
        Beat(300);
        EXPECT_FALSE(picker->HueStrip()->Visible()) << "the field goes with the release";
        CImNavigator field(picker->HueStrip()->Image(), nullptr, false, false);
        ASSERT_TRUE(field.IsValid());
        const uint32_t expected = field.AtAbs(140, 40)->Get() & 0xFFFFFFu;
        EXPECT_NE(expected, 0u);
        ASSERT_TRUE(BeatUntil([&] { return lab->trunkColour.Color() == expected; }))
            << std::hex << lab->trunkColour.Color() << " for " << expected;
        EXPECT_EQ(lab->trunkMode, CTreeLab::kUniformColour);
        ClickElement(lab, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); }));
    }));
}

// An Option-click on the trunk's colour swatch opens the colour picker on its colour with the keys
// in the first field: a typed 300 is held at 255, a drag on the third bar sets blue, the HSV
// model keeps the colour, and OK colours the swatch and the trunk.
TEST_F(StartupTreeLabDesktop, AnOptionClickOnTheTrunkSwatchOpensThePickerWhoseOkColoursTheTrunk)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CTreeLab* lab = LabOnANewTree(app);
        ASSERT_NE(lab, nullptr);
        CColorPicker* picker = CColorPicker::Current();
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(picker, app.PaletteManager().Window(CPaletteManager::kColorPicker));
        const uint32_t opening = lab->trunkColour.Color();

        // Option is Alt: held around the click.
        ::Display* x = input_.Display();
        const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L);
        XTestFakeKeyEvent(x, alt, 1, 0);
        XSync(x, 0);
        Beat(100);
        ClickElement(lab, "bt uniform color");
        Beat(200);
        XTestFakeKeyEvent(x, alt, 0, 0);
        XSync(x, 0);
        ASSERT_TRUE(BeatUntil([&] { return picker->Visible(); })) << "the picker opens";
        EXPECT_EQ(picker->Swatch(), lab->trunkColour.Element());
        EXPECT_EQ(picker->Colour(), opening);
        ASSERT_TRUE(BeatUntil([&] { return platform::GetFocus() == picker->Field(0)->Window(); }))
            << "the first field takes the keys";

        // The whole text is selected: the typed number replaces it and is held at 255.
        input_.SetPumping(false);
        input_.Type("300");
        ASSERT_TRUE(BeatUntil([&] { return picker->Component(0) == 255; }));
        EXPECT_STREQ(picker->Field(0)->GetText(), "255");
        EXPECT_EQ(picker->Colour() >> 16, 0xFFu);

        // A drag along the blue bar to its 64th pixel.
        CElement* bar = nullptr;
        ASSERT_EQ(picker->HoElement()->FindByPathName("bar image 2", bar), kNoErr);
        const CiRect b = bar->Translate(bar->LocalLocation(), nullptr);
        const POINT from = platform::ClientToScreen(picker->DestWindow(), POINT{b.left + 200, (b.top + b.bottom) / 2});
        input_.MoveTo(from.x, from.y);
        Beat(100);
        input_.HandDragBy(from.x, from.y, 64 - 200, 0, 8, 30);
        ASSERT_TRUE(BeatUntil([&] { return picker->Component(2) == 64; }));
        EXPECT_STREQ(picker->Field(2)->GetText(), "64");
        const uint32_t chosen = 0xFF0000u | (opening & 0x00FF00u) | 64u;
        EXPECT_EQ(picker->Colour(), chosen);

        ClickElement(picker, "hsv button");
        ASSERT_TRUE(BeatUntil([&] { return picker->Model() == CColorPicker::kHSV; }));
        EXPECT_EQ(picker->Colour(), chosen) << "the model changes, the colour stays";
        EXPECT_STREQ(picker->Field(2)->GetText(), "255") << "value: the largest component";
        Beat(200);
        if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
            const RECT placed = platform::GetWindowRect(picker->DestWindow());
            const CiRect size = picker->HoElement()->Location();
            (void)uires::WritePng((std::string(dir) + "/color-picker.png").c_str(),
                                  GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height()));
        }

        ClickElement(picker, "ok");
        ASSERT_TRUE(BeatUntil([&] { return !picker->Visible(); }));
        EXPECT_EQ(lab->trunkColour.Color(), chosen) << "OK colours the swatch";
        EXPECT_EQ(lab->trunkMode, CTreeLab::kUniformColour);
        EXPECT_TRUE(lab->Visible()) << "the lab stays open";
        ClickElement(lab, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); }));
    }));
}

// A drag from the colour picker's colour box samples the screen with the colour field shown
// beside the box while the button is held: let go over the field, the picker takes its colour.
TEST_F(StartupTreeLabDesktop, ADragFromThePickersColourBoxSamplesTheFieldShownBesideIt)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CTreeLab* lab = LabOnANewTree(app);
        ASSERT_NE(lab, nullptr);
        CColorPicker* picker = CColorPicker::Current();
        ASSERT_TRUE(picker && picker->HueStrip() && picker->HueStrip()->Image());
        ::Display* x = input_.Display();
        const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L);
        XTestFakeKeyEvent(x, alt, 1, 0);
        XSync(x, 0);
        Beat(100);
        ClickElement(lab, "bt uniform color");
        Beat(200);
        XTestFakeKeyEvent(x, alt, 0, 0);
        XSync(x, 0);
        ASSERT_TRUE(BeatUntil([&] { return picker->Visible(); }));

        CElement* box = nullptr;
        ASSERT_EQ(picker->HoElement()->FindByPathName("color box", box), kNoErr);
        const CiRect b = box->Translate(box->LocalLocation(), nullptr);
        const POINT from = platform::ClientToScreen(picker->DestWindow(), POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
        const POINT topLeft = platform::ClientToScreen(picker->DestWindow(), POINT{b.left, b.top});
        const POINT topRight = platform::ClientToScreen(picker->DestWindow(), POINT{b.right, b.top});
        const int32_t w = int32_t(picker->HueStrip()->Image()->UnitsPerRow());
        // The field goes right of the box, or left of it when the desktop ends first.
        const int32_t left = topRight.x + 4 + w > app.FulcrumDesktop().right ? topLeft.x - 4 - w : topRight.x + 4;
        const POINT to{left + 140, topLeft.y + 40};
        input_.SetPumping(false);
        input_.MoveTo(from.x, from.y);
        Beat(200);
        input_.HandDrag(from.x, from.y, to.x, to.y, 10, 40);
        Beat(300);
        EXPECT_FALSE(picker->HueStrip()->Visible()) << "the field goes with the release";
        CImNavigator field(picker->HueStrip()->Image(), nullptr, false, false);
        ASSERT_TRUE(field.IsValid());
        const uint32_t expected = field.AtAbs(140, 40)->Get() & 0xFFFFFFu;
        EXPECT_NE(expected, 0u);
        ASSERT_TRUE(BeatUntil([&] { return picker->Colour() == expected; }))
            << std::hex << picker->Colour() << " for " << expected;
        ClickElement(picker, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !picker->Visible(); }));
        ClickElement(lab, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); }));
    }));
}
