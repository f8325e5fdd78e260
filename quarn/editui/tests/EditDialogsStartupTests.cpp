// The attributes and 3D transformation dialogs and the instancing lab of the started program,
// opened from the palettes and the chiclets and driven on a private X server.

#include "quarn/shell/tests/StartupFixture.h"

// Objects > Attributes opens the dialog on the two spheres: the shared x origin is shown, the
// differing y is empty. A name typed to the field's 32 characters is cut to 31 with a beep; Tab
// walks from the name to "size z", where a typed 50 sets the size of both and nothing else; a
// click locks both. OK applies as one step and one undo puts both spheres back, each to its own
// size.
TEST_F(StartupAttributesDesktop, TheAttributesDialogEditsBothSpheresAndOneUndoTakesItBack)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        std::vector<C3dSphere*> spheres = TwoSpheres(app, *doc);
        ASSERT_EQ(spheres.size(), 2u);
        spheres[1]->FitObjectToBox(C3dVector(4.0, 6.0, 2.0));
        const C3dVector before0 = spheres[0]->GetScaledExtent(), before1 = spheres[1]->GetScaledExtent();
        C3dVector at0, at1;
        spheres[0]->GetWorldPosition(at0);
        spheres[1]->GetWorldPosition(at1);

        StartupChooseCommand(app, kCommandAttributes);
        auto* dialog = dynamic_cast<CEditObjAttrs*>(app.PaletteManager().Window(CPaletteManager::kEditObjAttrs));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(BeatUntil([&] { return dialog->Visible(); })) << "Objects > Attributes opens the dialog";
        EXPECT_EQ(dialog->geometry.Used(), 2u);
        EXPECT_NE(Text(dialog->Field("origin x")), "") << "the same x";
        EXPECT_EQ(Text(dialog->Field("origin y")), "") << "different heights";

        // The name first: typed to the field's 32 characters, 31 kept, with a beep.
        ClickElement(dialog, "tab 1 container|object name");
        Beat(100);
        const int beeps = dialog->beeps;
        input_.Type("abcdefghijabcdefghijabcdefghijab");
        ASSERT_TRUE(BeatUntil([&] { return dialog->beeps > beeps; })) << "the long name beeps";
        EXPECT_EQ(Text(dialog->Field("object name")).size(), 31u);
        // Tab walks to "size z": origin, offset, rotation and size x and y lie between.
        for (int i = 0; i < 12; ++i)
            Keys({XK_Tab});
        input_.Type("50");
        ASSERT_TRUE(BeatUntil([&] { return dialog->state.size.Valid(2) && dialog->state.size.z == 50.0; }))
            << "the typed size: " << dialog->state.size.z;
        EXPECT_EQ(dialog->state.size.Valid(0), 0) << "the x sizes still differ";
        // A click on "locked" turns it on for both.
        ClickElement(dialog, "tab 1 container|locked check");
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return dialog->state.locked == 1;
        })) << "the check goes on";
        Beat(200);
        (void)StartupGrab(input_, WindowOnScreen(*dialog), "attributes");

        const CUndoableAction* last = doc->Document().UndoManager().LastAction();
        ClickElement(dialog, "ok");
        // The idle step sends what the button posted.
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return !dialog->Visible();
        })) << "OK closes the dialog";
        EXPECT_NE(doc->Document().UndoManager().LastAction(), last) << "one step in the undo ring";
        for (auto [s, before] : {std::pair{spheres[0], before0}, {spheres[1], before1}}) {
            const C3dVector now = s->GetScaledExtent();
            EXPECT_NEAR(now.z, 50.0 / 10.24, 1e-6);
            EXPECT_NEAR(now.x, before.x, 1e-6);
            EXPECT_NEAR(now.y, before.y, 1e-6);
            EXPECT_EQ(std::string(s->Name()).size(), 31u) << "both take the typed name";
            EXPECT_TRUE(s->Flags() & 0x2) << "locked";
        }
        C3dVector moved1;
        spheres[1]->GetWorldPosition(moved1);
        EXPECT_NEAR(moved1.y, at1.y, 1e-6) << "each keeps its own height";

        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_NEAR(spheres[0]->GetScaledExtent().z, before0.z, 1e-6);
        EXPECT_NEAR(spheres[1]->GetScaledExtent().z, before1.z, 1e-6);
        EXPECT_NEAR(spheres[1]->GetScaledExtent().x, before1.x, 1e-6) << "each gets its own size back";
        EXPECT_FALSE(spheres[0]->Flags() & 0x2) << "unlocked again";
        C3dVector back0;
        spheres[0]->GetWorldPosition(back0);
        EXPECT_NEAR(back0.y, at0.y, 1e-6);
    }));
}

// A click on the attributes chiclet of two selected spheres opens the attributes dialog on both;
// Cancel closes it and leaves the spheres and the undo ring as they were.
TEST_F(StartupAttributesDesktop, AClickOnTheAttributesChicletOpensTheDialogOnTheSelection)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        std::vector<C3dSphere*> spheres = TwoSpheres(app, *doc);
        ASSERT_EQ(spheres.size(), 2u);
        doc->InvalidateViews(true, true);
        ASSERT_EQ(doc->UpdateViews(), kNoErr);
        CElement* chiclet = doc->Chiclet(1);
        ASSERT_NE(chiclet, nullptr);
        ASSERT_STREQ(CDocWindow::kChicletNames[1], "attr chiclet");
        ASSERT_TRUE(chiclet->Visible()) << "a selection shows the attributes chiclet";
        const C3dVector size0 = spheres[0]->GetScaledExtent();
        const CUndoableAction* last = doc->Document().UndoManager().LastAction();

        const CiRect c = chiclet->Location();
        const C2iVector at = OnScreen(*doc, C2iVector((c.left + c.right) / 2, (c.top + c.bottom) / 2));
        input_.SetPumping(false);
        input_.MoveTo(at.x, at.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(doc->DestWindow()); }, 5000);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        auto* dialog = dynamic_cast<CEditObjAttrs*>(app.PaletteManager().Window(CPaletteManager::kEditObjAttrs));
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            dialog = dynamic_cast<CEditObjAttrs*>(app.PaletteManager().Window(CPaletteManager::kEditObjAttrs));
            return dialog && dialog->Visible();
        })) << "the chiclet opens the attributes dialog";
        EXPECT_EQ(dialog->geometry.Used(), 2u) << "on both spheres";
        EXPECT_NE(Text(dialog->Field("origin x")), "") << "the same x";
        EXPECT_EQ(Text(dialog->Field("origin y")), "") << "different heights";

        ClickElement(dialog, "cancel");
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return !dialog->Visible();
        })) << "Cancel closes the dialog";
        EXPECT_EQ(doc->Document().UndoManager().LastAction(), last) << "nothing recorded";
        EXPECT_NEAR(spheres[0]->GetScaledExtent().x, size0.x, 1e-12);
    }));
}

// The edit palette's "3d transformation" opens the dialog at offset 0, rotation 0 and scale 100
// with the offset focused; Command+Shift+Up on "offset z" gives 10.24; 1000 typed into "rotate
// y" shows 999 with a beep; scale 50 on every axis halves the sphere. OK moves it by one scene
// unit in z as one undo step.
TEST_F(StartupAttributesDesktop, TheTransformDialogMovesAndHalvesTheSelectionAsOneStep)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        ASSERT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        std::vector<C3dSphere*> spheres = StartupSpheres(doc->Document());
        ASSERT_EQ(spheres.size(), 1u);
        C3dSphere* sphere = spheres[0];
        ClearSelection(doc->Document().Selection());
        ASSERT_NE(SelectObject(doc->Document().Selection(), sphere, false), 0u);
        const C3dVector size = sphere->GetScaledExtent();
        C3dVector at;
        sphere->GetWorldPosition(at);

        CUIMessage open(CUIMessage::kUIMsgNotify, "3d transformation", nullptr, "edit palette", CUIMessage::kMsgGlobal);
        open.SetPar2(2);
        (void)app.PaletteManager().Commands().SendUIMessage(&open);
        auto* dialog = dynamic_cast<CEdit3dTrans*>(app.PaletteManager().Window(CPaletteManager::kEdit3dTrans));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(BeatUntil([&] { return dialog->Visible(); }));
        for (const char* name : CEdit3dTrans::kFieldNames)
            EXPECT_EQ(Text(dialog->Field(name)), std::strncmp(name, "scale", 5) == 0 ? "100" : "0") << name;
        EXPECT_TRUE(dialog->Field("offset x")->IsFocused());

        ClickElement(dialog, "offset z");
        Beat(100);
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Control_L, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Shift_L, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Up, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Up, false, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Shift_L, false, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30}});
        ASSERT_TRUE(BeatUntil([&] { return std::fabs(dialog->offset[2] - 10.24) < 1e-4; }))
            << "Command+Shift+Up: " << dialog->offset[2];
        EXPECT_EQ(Text(dialog->Field("offset z")), "10.24");
        Keys({XK_Tab, XK_Tab});
        const int beeps = dialog->beeps;
        input_.Type("1000");
        ASSERT_TRUE(BeatUntil([&] { return dialog->beeps > beeps; })) << "1000 degrees beeps";
        EXPECT_EQ(Text(dialog->Field("rotate y")), "999");
        input_.Type("0");
        ASSERT_TRUE(BeatUntil([&] { return dialog->rotation[1] == 0.0; })) << "the selected 999 is replaced";
        Keys({XK_Tab, XK_Tab});
        for (int i = 0; i < 3; ++i) {
            input_.Type("50");
            Beat(100);
            if (i < 2)
                Keys({XK_Tab});
        }
        ASSERT_TRUE(BeatUntil([&] { return dialog->scale[0] == 50.0 && dialog->scale[1] == 50.0 && dialog->scale[2] == 50.0; }));
        Beat(200);
        (void)StartupGrab(input_, WindowOnScreen(*dialog), "transform");

        const CUndoableAction* last = doc->Document().UndoManager().LastAction();
        ClickElement(dialog, "ok");
        ASSERT_TRUE(BeatUntil([&] {
            (void)app.Process();
            return !dialog->Visible();
        }));
        EXPECT_NE(doc->Document().UndoManager().LastAction(), last);
        C3dVector moved;
        sphere->GetWorldPosition(moved);
        EXPECT_NEAR(moved.z - at.z, 1.0, 1e-6) << "10.24 display units";
        EXPECT_NEAR(moved.x, at.x, 1e-6);
        const C3dVector halved = sphere->GetScaledExtent();
        EXPECT_NEAR(halved.x, size.x / 2, 1e-6);
        EXPECT_NEAR(halved.z, size.z / 2, 1e-6);

        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        C3dVector back;
        sphere->GetWorldPosition(back);
        EXPECT_NEAR(back.z, at.z, 1e-9);
        EXPECT_NEAR(sphere->GetScaledExtent().x, size.x, 1e-9);
    }));
}

namespace {

class StartupInstancingLabDesktop : public StartupFamilyDesktop {
protected:
    // A cube to paint on and a sphere to paint with (the cube selected first), among enough
    // objects for the lab's chiclet to show; the chiclet clicked and the lab open.
    CInstancingLab* OpenLab(CStartupTestApp& app, CDocWindow& doc)
    {
        EXPECT_EQ(StartupSend(app, "cube", "create palette"), kStatusHandled);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(StartupSend(app, "sphere", "create palette"), kStatusHandled);
        cube_ = nullptr;
        for (uint32_t i = 0; i < doc.Document().Database()->Count(); ++i)
            if (auto* c = dynamic_cast<C3dCube*>(doc.Document().Database()->Entity(i)))
                cube_ = c;
        sphere_ = StartupSpheres(doc.Document()).front();
        EXPECT_TRUE(cube_ && sphere_);
        if (!cube_ || !sphere_)
            return nullptr;
        // The sphere stands beside the cube, away from its top.
        C3dVector at;
        cube_->GetWorldPosition(at);
        EXPECT_EQ(sphere_->PlaceAtWorldPosition(C3dVector(at.x + 6.0, at.y, at.z), false, false), kNoErr);
        return Reopen(app, doc);
    }
    CInstancingLab* Reopen(CStartupTestApp& app, CDocWindow& doc)
    {
        ClearSelection(doc.Document().Selection());
        EXPECT_NE(SelectObject(doc.Document().Selection(), cube_, false), 0u);
        EXPECT_NE(SelectObject(doc.Document().Selection(), sphere_, false), 0u);
        doc.InvalidateViews(true, true);
        EXPECT_EQ(doc.UpdateViews(), kNoErr);
        CElement* chiclet = doc.Chiclet(12);
        EXPECT_STREQ(CDocWindow::kChicletNames[12], "instlab chiclet");
        EXPECT_TRUE(chiclet && chiclet->Visible()) << "the selection shows the lab's chiclet";
        if (!chiclet)
            return nullptr;
        const CiRect c = chiclet->Location();
        const C2iVector on = OnScreen(doc, C2iVector((c.left + c.right) / 2, (c.top + c.bottom) / 2));
        PointAt(doc, on);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kButton, 1, false, 0, 0, 60}});
        auto* lab = dynamic_cast<CInstancingLab*>(app.PaletteManager().Window(CPaletteManager::kInstancingLab));
        EXPECT_TRUE(lab && BeatUntil([&] { return lab->Visible(); })) << "the chiclet opens the lab";
        Beat(200);
        return lab && lab->Visible() ? lab : nullptr;
    }
    // A press in the middle of the top view, a short move and the release.
    void SprayStroke(CInstancingLab& lab)
    {
        const C2iVector middle = ElementOnScreen(lab, lab.painterPage.topViewElement);
        input_.SetPumping(false);
        input_.MoveTo(middle.x, middle.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(lab.DestWindow()); }, 5000);
        StartupStrokes(input_, {{SStartupStroke::kButton, 1, true, 0, 0, 30},
                                {SStartupStroke::kMove, 0, false, middle.x + 10, middle.y + 2, 150},
                                {SStartupStroke::kButton, 1, false, 0, 0, 200}});
    }
    uint32_t Objects(CDocWindow& doc) { return doc.Document().Database()->Count(); }

    C3dCube* cube_ = nullptr;
    C3dSphere* sphere_ = nullptr;
};

} // namespace

// The lab opens on the cube with the sphere as the brush. A spray stroke in the top view paints
// copies of the sphere standing on the cube's top, linked under one new group in the document;
// Control+Z takes the stroke back and puts it back again. OK keeps them as two undo steps (the
// creation and the grouping) that the Edit menu takes back to the scene as it was. Opened again,
// a stroke and Cancel leave the scene as before.
TEST_F(StartupInstancingLabDesktop, ASprayStrokePaintsCopiesOnTheSurfaceOkKeepsThemAndCancelTakesThemOut)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        CInstancingLab* lab = OpenLab(app, *doc);
        ASSERT_NE(lab, nullptr);
        CPainterPage& page = lab->painterPage;
        EXPECT_EQ(page.surface, cube_);
        EXPECT_EQ(page.brushName, sphere_->Name()) << "the other selected object is the brush";
        ASSERT_EQ(page.brush.species.size(), 1u);
        EXPECT_EQ(page.brush.species.begin()->second.object, sphere_);
        (void)StartupGrab(input_, WindowOnScreen(*lab), "instlab");
        const uint32_t before = Objects(*doc);
        const CUndoableAction* last = doc->Document().UndoManager().LastAction();

        ClickElement(lab, "painter page|spray hilite");
        ASSERT_TRUE(BeatUntil([&] { return page.tool == CPainterPage::kSprayTool; })) << "the spray tool";
        SprayStroke(*lab);
        ASSERT_TRUE(BeatUntil([&] { return !page.samples.empty() && !page.stroking; })) << "the stroke paints";
        (void)StartupGrab(input_, WindowOnScreen(*lab), "instlab-painted");
        C3dGroup* group = page.paintGroup;
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Owner(), doc->Document().Database()) << "the paint group is in the document";
        const size_t painted = page.samples.size();
        EXPECT_EQ(Objects(*doc), before + painted + 1);
        EXPECT_EQ(group->CountChildren(false), painted);
        const double top = cube_->WorldBounds().max.y;
        const SBoundingBox cubeBox = cube_->WorldBounds();
        for (const SPaintSample& s : page.samples) {
            ASSERT_NE(s.object, nullptr);
            EXPECT_EQ(s.object->Parent(), group);
            EXPECT_NE(s.object, sphere_);
            const SBoundingBox& b = s.object->WorldBounds();
            EXPECT_NEAR(b.min.y, top, 1e-6) << "standing on the cube";
            const C3dVector c = GetBoxCenter(b);
            EXPECT_TRUE(c.x >= cubeBox.min.x - 1e-9 && c.x <= cubeBox.max.x + 1e-9 && c.z >= cubeBox.min.z - 1e-9 &&
                        c.z <= cubeBox.max.z + 1e-9)
                << "on the top face";
        }
        EXPECT_EQ(doc->Document().UndoManager().LastAction(), last) << "nothing is posted before OK";

        // Control+Z takes the stroke back and, again, puts it back: the keys go to the lab once it
        // has the keyboard (the pointer rests in it after the stroke).
        (void)BeatUntil([&] { return SDL_GetKeyboardFocus() == platform::DisplayWindow_(lab->DestWindow()); }, 3000);
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Control_L, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_z, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_z, false, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30}});
        ASSERT_TRUE(BeatUntil([&] { return Objects(*doc) == before; })) << "the stroke taken back: " << Objects(*doc);
        StartupStrokes(input_, {{SStartupStroke::kKey, XK_Control_L, true, 0, 0, 0},
                                {SStartupStroke::kKey, XK_z, true, 0, 0, 30},
                                {SStartupStroke::kKey, XK_z, false, 0, 0, 30},
                                {SStartupStroke::kKey, XK_Control_L, false, 0, 0, 30}});
        ASSERT_TRUE(BeatUntil([&] { return Objects(*doc) == before + painted + 1; })) << "and put back";
        EXPECT_EQ(group->CountChildren(false), painted) << "back in the paint group";

        ClickElement(lab, "ok");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); })) << "OK closes the lab";
        EXPECT_EQ(Objects(*doc), before + painted + 1);
        EXPECT_NE(dynamic_cast<const CGroupAction*>(doc->Document().UndoManager().LastAction()), nullptr)
            << "the grouping is the last step";
        int32_t result = 0;
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        ASSERT_TRUE(doc->HandleMenuCommand(CDocWindow::kMenuUndo, result));
        EXPECT_EQ(Objects(*doc), before) << "two undos take everything painted back";
        EXPECT_EQ(doc->Document().UndoManager().LastAction(), last);

        // A second session: a stroke, then Cancel.
        lab = Reopen(app, *doc);
        ASSERT_NE(lab, nullptr);
        if (lab->painterPage.tool != CPainterPage::kSprayTool)
            ClickElement(lab, "painter page|spray hilite");
        ASSERT_TRUE(BeatUntil([&] { return page.tool == CPainterPage::kSprayTool; }));
        SprayStroke(*lab);
        ASSERT_TRUE(BeatUntil([&] { return !page.samples.empty() && !page.stroking; }));
        EXPECT_GT(Objects(*doc), before);
        ClickElement(lab, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); })) << "Cancel closes the lab";
        EXPECT_EQ(Objects(*doc), before) << "Cancel leaves the scene as it was";
        EXPECT_EQ(doc->Document().UndoManager().LastAction(), last) << "and posts nothing";
        EXPECT_EQ(cube_->Parent(), nullptr);
    }));
}

// On the brush page, a press on a sector of the pie chart makes its species current and the
// sliders show it; dragging up 50 pixels raises its share from 0.25 to 0.3, the others making room
// (still summing to 1), and the chart is drawn again with the new sectors.
TEST_F(StartupInstancingLabDesktop, DraggingAPieChartSectorUpRaisesItsSpeciesShare)
{
    if (!onServer_)
        GTEST_SKIP() << why_;
    if (!input_.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    EXPECT_TRUE(Run([&](CStartupTestApp& app) {
        CDocWindow* doc = app.PaletteManager().DocWindow();
        ASSERT_NE(doc, nullptr);
        Beat(300);
        CInstancingLab* lab = OpenLab(app, *doc);
        ASSERT_NE(lab, nullptr);
        ClickElement(lab, "brushed tab hilite");
        CBrushEdPage& page = lab->brushPage;
        ASSERT_TRUE(BeatUntil([&] { return page.Container() && page.Container()->Visible(); })) << "the brush page";
        BrushSpeciesMap& species = page.Species();
        species.clear();
        for (const auto& [name, share] : {std::pair{"a", 1.0f}, std::pair{"b", 1.0f / 3.0f}, std::pair{"c", 0.25f}}) {
            SBrushSpecies s;
            s.name = name;
            s.element.proportion = share;
            AddBrushSpecies(species, s);
        }
        ASSERT_NEAR(species["b"].proportion, 0.25f, 1e-6f);
        page.pieChart.Invalidate();
        CImage* picture = page.pieChart.Picture();
        CImElement* chart = page.pieChart.Background();
        ASSERT_TRUE(picture && chart);
        auto pixel = [&](double turn) {
            CImNavigator nav(picture, nullptr, true, false);
            const double angle = turn * 6.283185307179586;
            const int32_t x = int32_t((std::cos(angle) * 0.8 + 1.0) * 0.5 * nav.TotalX());
            const int32_t y = int32_t((std::sin(angle) * 0.8 + 1.0) * 0.5 * nav.TotalY());
            return nav.AtAbs(x, y)->Get() & 0x00FFFFFFu;
        };
        const uint32_t before = pixel(0.74);
        EXPECT_EQ(pixel(0.625), 0x4040FFu) << "b: hue 240, saturation 0.75";
        // The middle of b's sector (a turn of 0.625: up and to the left), then 50 pixels up.
        const CiRect r = chart->Translate(chart->LocalLocation(), nullptr);
        const double angle = 0.625 * 6.283185307179586;
        const POINT press = platform::ClientToScreen(
            lab->DestWindow(), POINT{int32_t((r.left + r.right) / 2 + std::cos(angle) * r.Width() * 0.3),
                                     int32_t((r.top + r.bottom) / 2 + std::sin(angle) * r.Height() * 0.3)});
        input_.SetPumping(false);
        input_.MoveTo(press.x, press.y);
        Beat(200);
        (void)BeatUntil([&] { return SDL_GetMouseFocus() == platform::DisplayWindow_(lab->DestWindow()); }, 5000);
        std::vector<SStartupStroke> drag = {{SStartupStroke::kButton, 1, true, 0, 0, 60}};
        for (int step = 1; step <= 5; ++step)
            drag.push_back({SStartupStroke::kMove, 0, false, press.x, press.y - 10 * step, 40});
        drag.push_back({SStartupStroke::kButton, 1, false, 0, 0, 100});
        StartupStrokes(input_, drag);
        ASSERT_TRUE(BeatUntil([&] { return species.count("b") && std::fabs(species["b"].proportion - 0.3f) < 2e-3f; }))
            << "b's share: " << (species.count("b") ? species["b"].proportion : -1.0f);
        SBrushSpecies current;
        EXPECT_EQ(page.pieChart.CurrentSpecies(current).name, "b");
        EXPECT_NEAR(page.proportionSlider.Value(), 30.0f, 0.2f) << "the share slider shows it";
        // Each step spreads b's old share equally over a and c and then scales them by 1 - b's
        // new share: a stays the larger, the two of them 0.7.
        EXPECT_GT(species["a"].proportion, species["c"].proportion);
        EXPECT_GT(species["c"].proportion, 0.25f);
        EXPECT_NEAR(species["a"].proportion + species["b"].proportion + species["c"].proportion, 1.0f, 1e-5f);
        EXPECT_NE(pixel(0.74), before) << "drawn again: a turn of 0.74 now lies in c's sector";
        (void)StartupGrab(input_, WindowOnScreen(*lab), "instlab-pie");
        ClickElement(lab, "cancel");
        ASSERT_TRUE(BeatUntil([&] { return !lab->Visible(); }));
    }));
}
