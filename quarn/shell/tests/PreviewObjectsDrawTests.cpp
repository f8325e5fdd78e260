// Objects made by the document window's commands, drawn by the preview kernel into an
// offscreen OpenGL surface from the window's camera: each class's preview object stands where
// the camera sees the object, an instance where the instance stands, and the selection's box is
// drawn over the selected object. The frame is kept as preview-objects.png in QUARN_SHOT_DIR.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "garnet/kernel/GarnetContext.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/GLContext.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/Quarn3dObjectUI.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/PreviewScreen.h"
#include "quarn/sky/3dSky.h"
#include "quarn/view/PreviewOverlays.h"
#include "quarn/view/PreviewScreen.h"
#include "tools/uires/UiArt.h"

namespace {

constexpr int32_t kPreviewDrawWidth = 160, kPreviewDrawHeight = 120;

class PreviewObjectsDrawTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->InitDocument({kPreviewDrawWidth, kPreviewDrawHeight}, {kPreviewDrawWidth, kPreviewDrawHeight}, true),
                  kNoErr);
        C3dDocument::sCurrentDocument = &window_->Document();
        SceneCameraBehindTheDirector();
    }
    // The scene camera, which the director's view shows, stands behind the director: the
    // pictures here are of the objects before it.
    void SceneCameraBehindTheDirector()
    {
        C3dObject* director = window_->Document().CurrentCamera();
        C3dObject* scene = window_->Document().StandardCamera(0);
        if (!director || !scene || scene == director)
            return;
        const C34Matrix& w = director->GetWorldMatrix();
        const C3dVector behind(w.m[3][0] - w.m[2][0] * 10, w.m[3][1] - w.m[2][1] * 10, w.m[3][2] - w.m[2][2] * 10);
        ASSERT_EQ(scene->PlaceAtWorldPosition(behind, false, false), kNoErr);
    }
    void TearDown() override
    {
        DeleteSharedPreviewGeometries();
        CGarnetContext::Release();
        if (surface_)
            platform::DeleteGLOffscreen(surface_);
        CPreviewScreenFrame::sCurrent = savedScreen_;
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        if (windowEnv_) {
            windowEnv_.reset();
            CAppl::Appl()->ReleaseResEnv();
        }
        ApplSpoolTest::TearDown();
    }
    C3dObject* Create(const char* element, const C3dVector& at)
    {
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry(element, false, false);
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        EXPECT_EQ(RunCreatePaletteCommand(window_->CommandHost(), *entry), kNoErr);
        C3dObjectTable& selection = window_->Document().SelectionTable();
        C3dObject* made = selection.Used() ? *selection[selection.Used() - 1] : nullptr;
        if (made) {
            EXPECT_EQ(made->PlaceAtWorldPosition(at, false, false), kNoErr);
        }
        return made;
    }
    // The kernel on an offscreen surface; false (the test skipped) where there is none.
    bool MakeKernel()
    {
        CGarnetContext::Release();
        surface_ = platform::CreateGLOffscreen(kPreviewDrawWidth, kPreviewDrawHeight);
        if (!surface_)
            return false;
        context_ = CGarnetContext::Context();
        if (!context_->Create(surface_, kGarnetDrawingSurface))
            return false;
        // The views' detail counts, as the preferences give them to the kernel.
        context_->GetRenderStyle().SetDetails(16, 24, 8);
        savedScreen_ = CPreviewScreenFrame::sCurrent;
        screen_.ready = 1;
        CPreviewScreenFrame::sCurrent = &screen_;
        return true;
    }
    // One frame from the document's camera, the objects' pass, and the selection over them.
    void Frame(bool withSelection)
    {
        CMatrix projection;
        projection.SetPerspective(0.8f, float(kPreviewDrawWidth) / float(kPreviewDrawHeight), 0.5f, 500.0f);
        const float bounds[4] = {};
        const int32_t viewport[4] = {0, 0, kPreviewDrawWidth, kPreviewDrawHeight};
        context_->Perspective(bounds, viewport, 0.5f, 500.0f, projection);
        const C34Matrix& view = window_->Document().CurrentCamera()->GetInverseWorldMatrix();
        CMatrix viewMatrix;
        C34MatrixToGarnetMatrix(viewMatrix, view);
        const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        context_->SetClearColor(background);
        context_->ResetStates();
        const float ambient[4] = {0.6f, 0.6f, 0.6f, 1.0f};
        context_->SetAmbientLight(ambient);
        context_->DisableAllLights();
        context_->Clear();
        context_->PushMatrix();
        context_->ResetModelViewMatrix();
        context_->MultModelViewMatrix(context_->GetInvertFrameMatrix());
        context_->MultModelViewMatrix(viewMatrix);
        screen_.selectedCount = 0;
        screen_.lastSelected = nullptr;
        context_->OpaqueRenderPass();
        EXPECT_EQ(RenderPreviewObjects(0), kNoErr);
        context_->TransparentRenderPass();
        EXPECT_EQ(RenderPreviewObjects(1), kNoErr);
        context_->EndRenderPass();
        if (withSelection) {
            SPreviewSelection selection;
            selection.drawnSelected = uint32_t(screen_.selectedCount);
            selection.lastSelected = screen_.lastSelected;
            DrawPreviewSelection(window_->Draw(), window_->Document(), selection);
        }
        glFinish();
    }
    // Window coordinates (origin bottom left) of a world point under the context's matrices.
    bool Project(const C3dVector& p, int32_t& x, int32_t& y)
    {
        const float* mv = context_->ModelViewMatrix().Access();
        const float* pr = context_->ProjectionMatrix().Access();
        const float in[4] = {float(p.x), float(p.y), float(p.z), 1.0f};
        float eye[4] = {}, clip[4] = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                eye[i] += mv[j * 4 + i] * in[j];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                clip[i] += pr[j * 4 + i] * eye[j];
        if (clip[3] <= 0.0f)
            return false;
        x = int32_t((clip[0] / clip[3] * 0.5f + 0.5f) * float(kPreviewDrawWidth));
        y = int32_t((clip[1] / clip[3] * 0.5f + 0.5f) * float(kPreviewDrawHeight));
        return true;
    }
    static uint32_t Pixel(int32_t x, int32_t y)
    {
        uint8_t p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // Pixels of the frame in the selection's red.
    static int RedPixels()
    {
        int n = 0;
        for (int32_t y = 0; y < kPreviewDrawHeight; ++y)
            for (int32_t x = 0; x < kPreviewDrawWidth; ++x) {
                const uint32_t p = Pixel(x, y);
                n += (p >> 16) > 150 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
            }
        return n;
    }
    void KeepFrame(const char* name)
    {
        const char* dir = std::getenv("QUARN_SHOT_DIR");
        if (!dir)
            return;
        uires::SPixels png;
        png.width = uint32_t(kPreviewDrawWidth);
        png.height = uint32_t(kPreviewDrawHeight);
        for (int32_t y = kPreviewDrawHeight - 1; y >= 0; --y)
            for (int32_t x = 0; x < kPreviewDrawWidth; ++x)
                png.argb.push_back(0xFF000000u | Pixel(x, y));
        EXPECT_TRUE(uires::WritePng(std::string(dir) + "/" + name, png));
    }

    // The window laid out from its compiled resource file, with its chiclets, in place of the
    // bare one.
    void UseLaidOutWindow()
    {
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        windowEnv_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/docwindow.dat").c_str()),
                                                    CFile::kPermRead, CResourceEnv::DefFormat(),
                                                    CResourceEnv::DefCreator(), nullptr, nullptr,
                                                    CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                    CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(windowEnv_->IsValid());
        delete window_;
        window_ = nullptr;
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), windowEnv_.get()), kNoErr);
        ASSERT_EQ(window_->InitDocument({kPreviewDrawWidth, kPreviewDrawHeight}, {kPreviewDrawWidth, kPreviewDrawHeight}, true),
                  kNoErr);
        C3dDocument::sCurrentDocument = &window_->Document();
        SceneCameraBehindTheDirector();
    }

    std::unique_ptr<CResourceEnv> windowEnv_;
    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    HGLOFFSCREEN surface_ = nullptr;
    CGarnetContext* context_ = nullptr;
    CPreviewScreenFrame screen_;
    CPreviewScreenFrame* savedScreen_ = nullptr;
};

} // namespace

TEST_F(PreviewObjectsDrawTest, EachObjectIsDrawnWhereItStandsAndTheSelectionBoxOverIt)
{
    // Spread out in front of the director camera.
    C3dObject* camera = window_->Document().CurrentCamera();
    ASSERT_NE(camera, nullptr);
    const C34Matrix& w = camera->GetWorldMatrix();
    const C3dVector eye(w.m[3][0], w.m[3][1], w.m[3][2]);
    const C3dVector ahead(w.m[2][0], w.m[2][1], w.m[2][2]);
    const C3dVector right(w.m[0][0], w.m[0][1], w.m[0][2]);
    auto at = [&](double side, double distance) {
        return C3dVector(eye.x + ahead.x * distance + right.x * side, eye.y + ahead.y * distance + right.y * side,
                         eye.z + ahead.z * distance + right.z * side);
    };
    C3dObject* sphere = Create("sphere", at(-6, 30));
    C3dObject* cube = Create("cube", at(0, 30));
    C3dObject* cone = Create("cone", at(6, 30));
    ASSERT_TRUE(sphere && cube && cone);
    ClearSelection(window_->Document().Selection());

    if (!MakeKernel())
        GTEST_SKIP() << "no offscreen OpenGL here";
    Frame(false);
    KeepFrame("preview-objects-plain.png");
    for (C3dObject* o : {sphere, cube, cone}) {
        ASSERT_NE(o->PreviewObject(), nullptr) << o->Name() << " built its preview object";
        int32_t x = 0, y = 0;
        const C34Matrix& ow = o->GetWorldMatrix();
        ASSERT_TRUE(Project(C3dVector(ow.m[3][0], ow.m[3][1], ow.m[3][2]), x, y));
        EXPECT_NE(Pixel(x, y), 0u) << o->Name() << " is drawn at its centre";
    }
    // Halfway between two objects lies background.
    int32_t gx = 0, gy = 0;
    ASSERT_TRUE(Project(at(-3, 30), gx, gy));
    EXPECT_EQ(Pixel(gx, gy + 12), 0u);
    context_->PopMatrix();
    EXPECT_EQ(RedPixels(), 0) << "nothing selected";

    // The selected cube gets its box drawn over it: more pixels lit around it.
    (void)SelectObject(window_->Document().Selection(), cube, true);
    Frame(true);
    KeepFrame("preview-objects.png");
    context_->PopMatrix();
    EXPECT_GT(RedPixels(), 8) << "the selection box";
    EXPECT_TRUE(window_->Draw().selectionValid);
    EXPECT_NEAR(window_->Draw().selectionBox.max.x - window_->Draw().selectionBox.min.x, 2.0, 1e-6);
}

// A mesh instance is drawn with its master's geometry where the instance stands, in its own
// place, while the master stays where it is.
TEST_F(PreviewObjectsDrawTest, AnInstanceIsDrawnWhereTheInstanceStands)
{
    C3dObject* camera = window_->Document().CurrentCamera();
    ASSERT_NE(camera, nullptr);
    const C34Matrix& w = camera->GetWorldMatrix();
    const C3dVector eye(w.m[3][0], w.m[3][1], w.m[3][2]);
    const C3dVector ahead(w.m[2][0], w.m[2][1], w.m[2][2]);
    const C3dVector right(w.m[0][0], w.m[0][1], w.m[0][2]);
    auto at = [&](double side) {
        return C3dVector(eye.x + ahead.x * 25 + right.x * side, eye.y + ahead.y * 25 + right.y * side,
                         eye.z + ahead.z * 25 + right.z * side);
    };
    // A mesh of two triangles facing the camera, 4 units across.
    auto* mesh = new C3dTriangleMesh;
    const C3dVector u(right.x * 2, right.y * 2, right.z * 2);
    const C3dVector v(w.m[1][0] * 2, w.m[1][1] * 2, w.m[1][2] * 2);
    ASSERT_EQ(mesh->AddTriangle(C3dVector() - u - v, u - v, u + v), 0);
    ASSERT_EQ(mesh->AddTriangle(C3dVector() - u - v, u + v, C3dVector() - u + v), 0);
    mesh->ComputeBounds();
    ASSERT_EQ(mesh->RecomputeFlatNormals(false), 0);
    ASSERT_EQ(mesh->RebuildFaceTable(), 0);
    ASSERT_EQ(AddToBaseSystem(window_->Document().Database(), mesh), kNoErr);
    ASSERT_EQ(window_->Document().RebuildSpools(false), kNoErr);
    auto* material = new C3dMaterial;
    material->SetDefaults();
    mesh->SetMaterial(material);
    ASSERT_EQ(mesh->PlaceAtWorldPosition(at(-5), false, false), kNoErr);
    C3dObject* instance = mesh->CreateInstance(window_->Document().Database(), true);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(window_->Document().RebuildSpools(false), kNoErr);
    ASSERT_EQ(instance->PlaceAtWorldPosition(at(5), false, false), kNoErr);

    if (!MakeKernel())
        GTEST_SKIP() << "no offscreen OpenGL here";
    Frame(false);
    int32_t mx = 0, my = 0, ix = 0, iy = 0, cx = 0, cy = 0;
    ASSERT_TRUE(Project(at(-5), mx, my));
    ASSERT_TRUE(Project(at(5), ix, iy));
    ASSERT_TRUE(Project(at(0), cx, cy));
    EXPECT_NE(Pixel(mx, my), 0u) << "the master";
    EXPECT_NE(Pixel(ix, iy), 0u) << "the instance, where it stands";
    EXPECT_EQ(Pixel(cx, cy), 0u) << "nothing between them";
    KeepFrame("preview-instance.png");
    context_->PopMatrix();
}

// The window's chiclets drawn beside a selection of two families: only those of the mask are
// shown, in the drawing order, each 2 pixels up over the one before; the family chiclet paints
// the mixed value 256, (0, 1, 0), and a stack too tall for the view moves up out of it.
TEST_F(PreviewObjectsDrawTest, ChicletsStackInTheirOrderAndAMixedFamilyPaintsItsMark)
{
    UseLaidOutWindow();
    ASSERT_NE(window_, nullptr);
    CElement* chiclets[kPreviewChicletCount] = {};
    for (int32_t i = 0; i < kPreviewChicletCount; ++i) {
        chiclets[i] = window_->Chiclet(i);
        ASSERT_NE(chiclets[i], nullptr) << CDocWindow::kChicletNames[i];
    }
    // The program's companions, which answer the family colours.
    struct SCompanions {
        C3dObjectUICreator saved = C3dObject::sDefaultCompanionCreator;
        SCompanions() { C3dObject::sDefaultCompanionCreator = &CQuarn3dObjectUI::Create; }
        ~SCompanions() { C3dObject::sDefaultCompanionCreator = saved; }
    } companions;
    C3dObject* cube = Create("cube", C3dVector(0, 1, 0));
    C3dObject* sphere = Create("sphere", C3dVector(3, 1, 0));
    ASSERT_TRUE(cube && sphere);
    // Two families of their own colours, as the family editor leaves them.
    SFamilyTable& families = window_->Document().Families();
    families.entries[1].colour = 0x3366CC;
    families.entries[2].colour = 0xCC3300;
    cube->SetFamily(1);
    sphere->SetFamily(2);
    ASSERT_EQ(cube->FamilyEntry() & 0xFFFFFF, 0x3366CCu);
    ClearSelection(window_->Document().Selection());
    (void)SelectObject(window_->Document().Selection(), cube, false);
    (void)SelectObject(window_->Document().Selection(), sphere, false);
    if (!MakeKernel())
        GTEST_SKIP() << "no offscreen OpenGL here";

    // Chiclets 0, 1, 5, 6 and 9 shown: drawn as 1, 5, 9, 0, 6.
    const uint32_t mask = 1u << 0 | 1u << 1 | 1u << 5 | 1u << 6 | 1u << 9;
    DrawPreviewChiclets(chiclets, mask, 5, C2iVector(10, 4), kPreviewDrawWidth, 400, window_->Document());
    int32_t y = 4;
    for (int32_t index : {1, 5, 9, 0, 6}) {
        EXPECT_TRUE(chiclets[index]->Visible()) << index;
        EXPECT_EQ(chiclets[index]->UserData1(), 1) << index;
        EXPECT_EQ(chiclets[index]->Location().top, y) << index;
        EXPECT_EQ(chiclets[index]->Location().left, 10) << index;
        y += chiclets[index]->Location().Height() - 2;
    }
    for (int32_t index : {2, 3, 4, 7, 8, 10, 11, 12}) {
        EXPECT_FALSE(chiclets[index]->Visible()) << index;
        EXPECT_EQ(chiclets[index]->UserData1(), 0) << index;
    }
    EXPECT_EQ(chiclets[5]->UserData0(), 256);
    auto* family = dynamic_cast<CImElement*>(chiclets[5]);
    ASSERT_TRUE(family && family->Image());
    auto swatch = [family](int32_t r, int32_t c) {
        const CiRect all = family->Image()->TotalArea();
        CImNavigator pixels(family->Image(), &all, true, false);
        if (!pixels.IsValid())
            return 0xFFFFFFFFu;
        const auto* row0 = reinterpret_cast<const CImVector*>(pixels.B_());
        return row0[int64_t(r) * int32_t(pixels.BytesPerRow() / 4) + c].Get() & 0xFFFFFFu;
    };
    for (int32_t r : {3, 10})
        for (int32_t c : {0, 7})
            EXPECT_EQ(swatch(r, c), 0x000100u) << r << " " << c;

    // One family: its own colour. A stack of all thirteen in a short view starts above it.
    (void)DeselectObject(sphere, window_->Document().Selection());
    const int32_t h = chiclets[1]->Location().Height();
    DrawPreviewChiclets(chiclets, 0x1FFFu, 13, C2iVector(10, 30), kPreviewDrawWidth, kPreviewDrawHeight,
                        window_->Document());
    EXPECT_EQ(uint32_t(chiclets[5]->UserData0()), 0x3366CCu);
    EXPECT_EQ(swatch(3, 0), 0x3366CCu);
    EXPECT_EQ(chiclets[1]->Location().top, kPreviewDrawHeight - 13 * h);
    for (int32_t i = 0; i < kPreviewChicletCount; ++i)
        EXPECT_TRUE(chiclets[i]->Visible()) << i;
}

// The object pass clears the changed mark of what it drew, so that the next move marks the object
// changed again: an object moved twice, with a frame between, is drawn where it was moved last.
TEST_F(PreviewObjectsDrawTest, AnObjectMovedAgainAfterAFrameIsDrawnWhereItWasMovedLast)
{
    constexpr uint32_t kChanged = 0x100000;  // attribute flag word
    C3dObject* camera = window_->Document().CurrentCamera();
    ASSERT_NE(camera, nullptr);
    const C34Matrix& w = camera->GetWorldMatrix();
    auto at = [&](double side) {
        return C3dVector(w.m[3][0] + w.m[2][0] * 30 + w.m[0][0] * side, w.m[3][1] + w.m[2][1] * 30 + w.m[0][1] * side,
                         w.m[3][2] + w.m[2][2] * 30 + w.m[0][2] * side);
    };
    C3dObject* cube = Create("cube", at(-6));
    ASSERT_NE(cube, nullptr);
    ClearSelection(window_->Document().Selection());
    if (!MakeKernel())
        GTEST_SKIP() << "no offscreen OpenGL here";
    Frame(false);
    context_->PopMatrix();
    EXPECT_FALSE(C3dObject::TestAttributeFlag(cube, kChanged)) << "the pass saw it";
    for (double side : {0.0, 6.0}) {
        ASSERT_EQ(cube->PlaceAtWorldPosition(at(side), false, false), kNoErr);
        EXPECT_TRUE(C3dObject::TestAttributeFlag(cube, kChanged)) << "moved to " << side;
        Frame(false);
        int32_t x = 0, y = 0, ox = 0, oy = 0;
        ASSERT_TRUE(Project(at(side), x, y));
        ASSERT_TRUE(Project(at(side - 6.0), ox, oy));
        EXPECT_NE(Pixel(x, y), 0u) << "drawn at " << side;
        EXPECT_EQ(Pixel(ox, oy), 0u) << "no longer at " << side - 6.0;
        context_->PopMatrix();
        EXPECT_FALSE(C3dObject::TestAttributeFlag(cube, kChanged));
    }
}

// The frame draws the sky dome about the camera with the texture the sky rendered for the window's
// dome, in that sky's colours: the first frame renders it (the preview shown before any sky
// change), a sky change while the preview is up renders it again.
TEST_F(PreviewObjectsDrawTest, TheFrameDrawsTheSkyDomeWithTheTextureTheSkyRenderedForIt)
{
    CQuarn3dDocument& doc = window_->Document();
    if (!doc.Sky()) {
        ASSERT_EQ(doc.PrepareDocument(false, false), kNoErr);
    }
    auto* sky = dynamic_cast<C3dSky*>(doc.Sky());
    ASSERT_NE(sky, nullptr);
    if (!MakeKernel())
        GTEST_SKIP() << "no offscreen OpenGL here";
    window_->Draw().backgroundColour = 0;
    CPreviewScreen screen;
    CPreviewScreen::sScreen = &screen;
    ASSERT_TRUE(screen.Show(false));
    const int32_t x = kPreviewDrawWidth / 2, top = kPreviewDrawHeight - 2;

    EXPECT_EQ(window_->PreviewSkyTexture(), nullptr);
    ASSERT_EQ(window_->RenderPreviewFrame(false), kNoErr);
    glFinish();
    ASSERT_NE(window_->PreviewSkyTexture(), nullptr) << "the first frame rendered the sky";
    const uint32_t first = Pixel(x, top);
    EXPECT_NE(first, 0u) << "the first frame shows the dome, not the background";
    EXPECT_GT(first & 0xFF, first >> 16) << "a blue sky";

    window_->SkyChangeHost().RenderPreviewSky(*sky);
    CGarnetTexture* texture = window_->PreviewSkyTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 512u);
    ASSERT_EQ(window_->RenderPreviewFrame(false), kNoErr);
    glFinish();
    const uint32_t sky1 = Pixel(x, top);
    EXPECT_NE(sky1, 0u);
    EXPECT_GT(sky1 & 0xFF, sky1 >> 16) << "a blue sky";
    KeepFrame("preview-sky-dome.png");
    CPreviewScreen::sScreen = nullptr;
    (void)screen.Hide(false);
}

// A frame over a selected object places the window's bounds handles on the box it draws (their
// squares in the view, for the presses) and shows the chiclets beside them, last.
TEST_F(PreviewObjectsDrawTest, TheFramePlacesTheBoundsHandlesAndShowsTheChiclets)
{
    UseLaidOutWindow();
    ASSERT_NE(window_, nullptr);
    C3dObject* camera = window_->Document().CurrentCamera();
    ASSERT_NE(camera, nullptr);
    const C34Matrix& w = camera->GetWorldMatrix();
    C3dObject* sphere =
        Create("sphere", C3dVector(w.m[3][0] + w.m[2][0] * 20, w.m[3][1] + w.m[2][1] * 20, w.m[3][2] + w.m[2][2] * 20));
    ASSERT_NE(sphere, nullptr);
    ClearSelection(window_->Document().Selection());
    ASSERT_TRUE(SelectObject(window_->Document().Selection(), sphere, true));
    if (!MakeKernel())
        GTEST_SKIP() << "no offscreen OpenGL here";
    CPreviewScreen screen;
    CPreviewScreen::sScreen = &screen;
    ASSERT_TRUE(screen.Show(false));
    for (int32_t i = 0; i < CDocWindow::kChicletCount; ++i)
        if (CElement* c = window_->Chiclet(i))
            (void)c->Hide(false);
    ASSERT_EQ(window_->RenderPreviewFrame(false), kNoErr);
    CPreviewScreen::sScreen = nullptr;
    (void)screen.Hide(false);

    CBoundsManipObj* bounds = window_->BoundsManipulation();
    ASSERT_NE(bounds, nullptr);
    EXPECT_FALSE(bounds->handleTable.disabled);
    // The +X face handle lies right of the -X one, both in the view.
    const CiRect& left = bounds->handles[0].rect;
    const CiRect& right = bounds->handles[1].rect;
    EXPECT_LT(left.left, right.left);
    for (const CiRect* r : {&left, &right}) {
        EXPECT_GT(r->left, 0);
        EXPECT_LT(r->right, window_->Draw().width);
        EXPECT_GT(r->top, 0);
        EXPECT_LT(r->bottom, window_->Draw().height);
        EXPECT_EQ(r->right - r->left, 2);
    }
    EXPECT_EQ(bounds->selectionBounds.min.x, window_->Draw().selectionBox.min.x) << "the window's handle bounds";
    // A sphere: Material, Attributes, Family, Track and Link, the column right of the handles.
    for (int32_t i : {0, 1, 5, 8, 9}) {
        CElement* chiclet = window_->Chiclet(i);
        ASSERT_NE(chiclet, nullptr) << i;
        EXPECT_TRUE(chiclet->Visible()) << i;
        EXPECT_EQ(chiclet->UserData1(), 1) << i;
    }
    EXPECT_FALSE(window_->Chiclet(3)->Visible()) << "one object: no group chiclet";
    EXPECT_GE(window_->Chiclet(1)->Location().left, right.right) << "beside the box";

    // A lone selected camera: the handles go around its own bounds, which the view then keeps as
    // the selection's box.
    C3dObject* scene = window_->Document().StandardCamera(0);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->PlaceAtWorldPosition(C3dVector(w.m[3][0] + w.m[2][0] * 12, w.m[3][1] + w.m[2][1] * 12,
                                                    w.m[3][2] + w.m[2][2] * 12),
                                          false, false),
              kNoErr);
    ClearSelection(window_->Document().Selection());
    ASSERT_TRUE(SelectObject(window_->Document().Selection(), scene, true));
    CPreviewScreen::sScreen = &screen;
    ASSERT_TRUE(screen.Show(false));
    ASSERT_EQ(window_->RenderPreviewFrame(false), kNoErr);
    CPreviewScreen::sScreen = nullptr;
    (void)screen.Hide(false);
    ASSERT_EQ(screen_.selectedCount, 1) << "the frame drew the camera";
    ASSERT_EQ(screen_.lastSelected, scene);
    // The box is the camera's own world box (it holds the camera's place), with no matrix, and
    // the handles stand on its corners.
    const SBoundingBox& box = window_->Draw().selectionBox;
    C3dVector at;
    scene->GetWorldPosition(at);
    EXPECT_TRUE(box.min.x <= at.x && at.x <= box.max.x && box.min.y <= at.y && at.y <= box.max.y &&
                box.min.z <= at.z && at.z <= box.max.z);
    EXPECT_EQ(window_->Draw().selectionMatrix.m[3][0], 0.0);
    EXPECT_EQ(window_->Draw().selectionMatrix.m[0][0], 1.0);
    for (const auto& [index, corner] : {std::pair{6, box.min}, std::pair{13, box.max}}) {
        EXPECT_NEAR(bounds->handles[index].point.x, corner.x, 1e-9) << index;
        EXPECT_NEAR(bounds->handles[index].point.y, corner.y, 1e-9) << index;
        EXPECT_NEAR(bounds->handles[index].point.z, corner.z, 1e-9) << index;
    }
}
