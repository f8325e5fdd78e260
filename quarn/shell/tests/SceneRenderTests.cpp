// Scenes made the way a user makes them, through the document window's own commands (the create
// palette's objects and lights, the default ground and sun, the camera aimed at the scene, the
// document's sky), rendered through the render command at 1, 2 and 8 threads. Each image is
// checked for what must hold: every object where the camera's projection puts it, lit on the
// light's side, its shadow on the ground where the light puts it, the sky behind, no NaN, and
// the same image for every thread count. The images are kept as PNG files beside the test
// program (scene-renders/), to be looked at.

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>

#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "garnet/kernel/GarnetContext.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/ImageQ.h"
#include "garnet/kernel/GarnetMaterial.h"
#include "garnet/kernel/GarnetObject.h"
#include "platform/GLContext.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/Antialias.h"
#include "quarn/render/LightFlares.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/mateditors/ComposerTrays.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/mateditors/tests/TwoColourNoise.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocRenderOptions.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/sky/3dSky.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/view/PreviewScreen.h"
#include "tools/uires/UiArt.h"
#include "platform/tests/AviBuilder.h"
#include "platform/tests/JpegFrames.h"

namespace {

constexpr int32_t kSceneWidth = 160;
constexpr int32_t kSceneHeight = 120;

// The render command's view of the document window: the whole render image of the document.
class CSceneRenderWindow : public CRenderWindow {
public:
    explicit CSceneRenderWindow(C3dDocument& document) : document_(document) {}
    int32_t PrepareRender() override { return document_.PrepareRender(); }
    C3dRaytraceParm* RaytraceParm() override { return document_.GetRaytraceParm(); }
    CImage* RenderImage() override { return document_.RenderImage(); }
    SFloatColorBuffer* FloatBuffer() override { return document_.RenderBuffer(); }
    CiRect& RenderRect() override { return rect_; }
    int32_t ImageWidth() override { return RenderImage()->TotalArea().Width(); }
    int32_t ImageHeight() override { return RenderImage()->TotalArea().Height(); }
    void ViewRects(CiRect& view, CiRect& source, CiRect& display) override
    {
        view = source = display = RenderImage()->TotalArea();
    }
    void FinishRender() override { (void)document_.EndRender(); }
    int32_t SendStatus(const char*, const char*) override { return 0; }
    void DocumentName(char* out, uint32_t size) override { std::snprintf(out, size, "%s", "scene"); }
    void WaitForButtonUp() override {}
    bool ShiftDown() override { return shift; }

    bool shift = true;  // one full-resolution pass; false: the progressive passes

private:
    C3dDocument& document_;
    CiRect rect_{0, 0, kSceneHeight, kSceneWidth};
};

// The window's command host that also remembers the object a command made last.
class CSceneCommandHost : public CDocWindowCommandHost {
public:
    using CDocWindowCommandHost::CDocWindowCommandHost;
    int32_t ObjectCreated(C3dObject* object) override
    {
        last = object;
        return CDocWindowCommandHost::ObjectCreated(object);
    }
    C3dObject* last = nullptr;
};

// One rendered image: its 8-bit pixels and whether every float pixel was finite.
struct SSceneImage {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool finite = true;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu; }
    double Brightness(int32_t x, int32_t y) const
    {
        const uint32_t p = At(x, y);
        return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
    }
    // Mean brightness of the 3 x 3 pixels around (x, y).
    double Around(double fx, double fy) const
    {
        const int32_t cx = int32_t(std::floor(fx)), cy = int32_t(std::floor(fy));
        double sum = 0.0;
        int n = 0;
        for (int32_t y = cy - 1; y <= cy + 1; ++y)
            for (int32_t x = cx - 1; x <= cx + 1; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height) {
                    sum += Brightness(x, y);
                    ++n;
                }
        return n ? sum / n : -1.0;
    }
};

C3dVector SceneScaled(const C3dVector& v, double s) { return C3dVector(v.x * s, v.y * s, v.z * s); }

int SceneChannelDifference(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s <= 16; s += 8)
        d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    return d;
}

// Where the projection of the document's view grid puts a world point, in pixels (continuous:
// pixel i spans [i, i + 1)); false behind the eye.
bool SceneProject(const C3dViewgrid& view, int32_t width, int32_t height, const C3dVector& p, double& px,
                  double& py)
{
    const C3dVector eye(view.frame.m[3][0], view.frame.m[3][1], view.frame.m[3][2]);
    const C3dVector d = p - eye;
    const auto row = [&](int r) { return C3dVector(view.frame.m[r][0], view.frame.m[r][1], view.frame.m[r][2]); };
    const double x = C3dVector::Dot(d, row(0)), y = C3dVector::Dot(d, row(1)), z = C3dVector::Dot(d, row(2));
    if (z <= 0.0)
        return false;
    const double f = x * view.eyeDistance / z, e = y * view.eyeDistance / z;
    const double u = (f + view.horizontalOffset) / view.viewPlaneWidth;
    const double v = (e - view.verticalOffset) / view.viewPlaneHeight;
    px = (u + 0.5) * width;
    py = (0.5 - v) * height;
    return true;
}

// Points on an object's surface in world space: a sphere and a cube fill their own box, a torus
// is its ring swept by its tube; a group is its members.
void SceneSurfacePoints(C3dObject* object, std::vector<C3dVector>& out)
{
    if (auto* group = dynamic_cast<C3dGroup*>(object)) {
        for (uint32_t i = 0; i < group->CountChildren(false); ++i)
            SceneSurfacePoints(group->GetChild(i), out);
        return;
    }
    const C34Matrix& world = object->GetWorldMatrix();
    const SBoundingBox& box = object->LocalBounds();
    const C3dVector c((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
    const C3dVector h((box.max.x - box.min.x) / 2, (box.max.y - box.min.y) / 2, (box.max.z - box.min.z) / 2);
    constexpr int kSteps = 96;
    constexpr double kPi = 3.141592653589793;
    const uint32_t type = object->TypeCode();
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const double a = kPi * i / kSteps, b = 2.0 * kPi * j / kSteps;
            C3dVector p;
            if (type == FourCC("blob")) {
                // A lone metaball shows the sphere of half its local unit sphere.
                p = C3dVector(0.5 * std::sin(a) * std::cos(b), 0.5 * std::cos(a), 0.5 * std::sin(a) * std::sin(b));
            } else if (type == FourCC("sphr")) {
                p = C3dVector(c.x + h.x * std::sin(a) * std::cos(b), c.y + h.y * std::cos(a),
                              c.z + h.z * std::sin(a) * std::sin(b));
            } else if (auto* torus = dynamic_cast<C3dTorus*>(object)) {
                const double ring = torus->RingRadius(), tube = torus->TubeRadius();
                const double t = 2.0 * a;  // around the tube
                p = C3dVector((ring + tube * std::cos(t)) * std::cos(b), tube * std::sin(t),
                              (ring + tube * std::cos(t)) * std::sin(b));
            } else {
                // A box: its corners and edges are enough for the silhouette.
                const double s = double(i) / kSteps;
                const int k = j % 12;
                const double xs[2] = {box.min.x, box.max.x}, ys[2] = {box.min.y, box.max.y},
                             zs[2] = {box.min.z, box.max.z};
                if (k < 4)
                    p = C3dVector(box.min.x + s * (box.max.x - box.min.x), ys[k & 1], zs[k >> 1]);
                else if (k < 8)
                    p = C3dVector(xs[k & 1], box.min.y + s * (box.max.y - box.min.y), zs[(k >> 1) & 1]);
                else
                    p = C3dVector(xs[k & 1], ys[(k >> 1) & 1], box.min.z + s * (box.max.z - box.min.z));
            }
            out.push_back(world.TransformPoint(p));
        }
}

std::string SceneArtefactFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = ".";
    if (n > 0) {
        path[n] = 0;
        folder = path;
        folder = folder.substr(0, folder.rfind('/'));
    }
    folder += "/scene-renders";
    (void)mkdir(folder.c_str(), 0755);
    return folder;
}

class SceneRenderTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The program's own resources: the render reads its texts from them.
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(appl_->SetupResEnv(&system));
        savedSky_ = C3dDocument::sSkyServices;
        savedLights_ = C3dDocument::sLightMakers;
        savedShading_ = ShadingServices();
        savedTextureOps_ = &MaterialTextureOps();
        savedThreads_ = gDefaultRenderThreadCount;
        // Nothing installed: the document window's set-up installs what its document needs.
        C3dDocument::sSkyServices = SDocumentSkyServices();
        C3dDocument::sLightMakers = SDocumentLightMakers();
        SetMaterialTextureOps(nullptr);
        commands_ = std::make_unique<CUICmFunction>();
    }
    void TearDown() override
    {
        if (composer_)
            composer_->SetWorkingMaterial(nullptr);
        CloseDocument();
        composer_.reset();
        commands_.reset();
        (void)CUIHostCanvas::Terminate();
        gDefaultRenderThreadCount = savedThreads_;
        SetShadingServices(savedShading_);
        SetMaterialTextureOps(savedTextureOps_);
        gSkyVisibleAir = nullptr;
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        HostTest::TearDown();
    }

    void CloseDocument()
    {
        renderWindow_.reset();
        host_.reset();
        delete window_;
        window_ = nullptr;
    }

    // A new document in a new document window, its render image of the test's size, its camera
    // moved to the point and aimed at the target. (A camera's place is its pivot; the eye lies
    // at the camera's own offset from it, so the tests project through the document's grid.)
    void NewDocument(const C3dVector& eye, const C3dVector& target)
    {
        CloseDocument();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        C3dDocument& doc = window_->Document();
        {
            CHolder hold(doc.GetDocSettings(), true);
            ASSERT_TRUE(hold.IsHeld());
            doc.GetDocSettings()->Record()->renderWidth = kSceneWidth;
            doc.GetDocSettings()->Record()->renderHeight = kSceneHeight;
        }
        ASSERT_EQ(doc.PrepareDocument(false, false), kNoErr);
        ASSERT_NE(doc.RenderImage(), nullptr);
        ASSERT_EQ(doc.RenderImage()->TotalArea().Width(), kSceneWidth);
        host_ = std::make_unique<CSceneCommandHost>(*window_);
        renderWindow_ = std::make_unique<CSceneRenderWindow>(doc);
        auto* camera = dynamic_cast<C3dCamera*>(doc.CurrentCamera());
        ASSERT_NE(camera, nullptr);
        // The scenes were laid out for the eye 3 above and 14.1421 behind (-z) the frame's
        // place: that offset, unturned, whatever the director's own turn.
        camera->yaw = camera->pitch = 0.0;
        camera->UpdateOrientation();
        camera->SetOriginOffset(C3dVector(0, 3, -14.1421));
        ASSERT_EQ(camera->PlaceAtWorldPosition(eye, false, false), kNoErr);
        ASSERT_EQ(camera->AimAt(target, false), kNoErr);
    }
    C3dDocument& Document() { return window_->Document(); }

    // The create palette's plain command for the element, its object moved to the point.
    C3dObject* Create(const char* element, const C3dVector& at)
    {
        host_->last = nullptr;
        int32_t err = kNoErr;
        if (std::string(element) == "torus") {
            err = CreateTorusCommand(*host_);
        } else if (std::string(element) == "tree") {
            err = CreateTreeCommand(*host_);
        } else {
            const SCreatePaletteEntry* entry = FindCreatePaletteEntry(element, false, false);
            EXPECT_NE(entry, nullptr) << element;
            if (!entry)
                return nullptr;
            err = RunCreatePaletteCommand(*host_, *entry);
        }
        EXPECT_EQ(err, kNoErr) << element;
        C3dObject* made = host_->last;
        EXPECT_NE(made, nullptr) << element;
        if (made) {
            EXPECT_EQ(host_->PlaceAtWorldPosition(made, at, false, false), kNoErr) << element;
        }
        return made;
    }
    C3dObject* CreateLight(const char* element, const C3dVector& at)
    {
        host_->last = nullptr;
        CLightCommandHost lights;
        EXPECT_EQ(CreateLightCommand(*host_, lights, element), kNoErr) << element;
        C3dObject* made = host_->last;
        EXPECT_NE(made, nullptr) << element;
        if (made) {
            EXPECT_EQ(host_->PlaceAtWorldPosition(made, at, false, false), kNoErr) << element;
        }
        return made;
    }
    // A terrain made as the edit palette's "convert to terrain" makes it: a fresh grid of the
    // program's terrain class in the document, 8 x 2 x 8, placed at (0, 0, 1). (The command's fit
    // to the box reads the terrain's frame bounds, which stay empty: the terrain is scaled here
    // from its own box.)
    C3dHeightField* CreateTerrain()
    {
        C3dHeightField* terrain = CreateQuarnHeightField(false);
        EXPECT_NE(terrain, nullptr);
        if (!terrain)
            return nullptr;
        EXPECT_EQ(AddToBaseSystem(host_->Database(), terrain), kNoErr);
        EXPECT_EQ(terrain->InitGrid(nullptr), kNoErr);
        terrain->SetMaterial(CreateMaterial());  // what a created object is given
        const SBoundingBox b = terrain->LocalBounds();
        C34Matrix& origin = terrain->GetTransform().originMatrix;
        origin = C34Matrix();
        origin.m[0][0] = 8.0 / (b.max.x - b.min.x);
        origin.m[1][1] = 2.0 / (b.max.y - b.min.y);
        origin.m[2][2] = 8.0 / (b.max.z - b.min.z);
        terrain->GetTransform().validBits = 0;
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale | C3dObject::kWorldBoundsStale, terrain, true);
        EXPECT_EQ(host_->PlaceAtWorldPosition(terrain, {0.0, 0.0, 1.0}, false, false), kNoErr);
        EXPECT_EQ(host_->ObjectCreated(terrain), kNoErr);
        return terrain;
    }
    // The first object of the type in the document's object table; null when there is none.
    C3dObject* FindObjectOfType(uint32_t type)
    {
        (void)Document().RebuildSpools(false);
        C3dObjectSpoolTable& table = Document().ObjectTable();
        CHolder hold(&table);
        for (uint32_t i = 0; i < table.Used(); ++i)
            if (auto* o = dynamic_cast<C3dObject*>(*table[i]); o && o->TypeCode() == type)
                return o;
        return nullptr;
    }
    void AddGround() { ASSERT_EQ(AddDefaultGround(*host_, true), kNoErr); }

    // A new document with a sphere at c seen from the eye through a long lens, its material a picture
    // material as the material composer makes one: a texture in the diffuse colour, then the
    // composer's picture slot takes a new 8 x 8 picture of the document's list (the list made
    // first when there is none). The picture texture, null on failure; the picture in picture.
    CPictTexture* NewPictureSphere(const C3dVector& eye, const C3dVector& c, C3dCImage*& picture)
    {
        NewDocument(eye, c);
        dynamic_cast<C3dCamera*>(Document().CurrentCamera())->viewAngle = 0.35;  // a long lens
        C3dObject* sphere = Create("sphere", c);
        auto* material = sphere ? dynamic_cast<C3dMaterial*>(sphere->Material()) : nullptr;
        EXPECT_NE(material, nullptr);
        ownPictureList_ = gPictureList == nullptr;
        if (!material || (ownPictureList_ && CreatePictureList() != kNoErr))
            return nullptr;
        picture = nullptr;
        EXPECT_EQ(NewPictureInList(appl_->SpoolEnv(), 8, 8, picture), kNoErr);
        C3dTexture working;
        working.SetDefaults();
        EXPECT_EQ(ApplyNewTextureToMaterial(nullptr, working, *material), kNoErr);
        composer_ = std::make_unique<CSceneSphereComposer>();
        composer_->SetWorkingMaterial(material);
        EXPECT_EQ(PictureSlotTexture(*composer_, 0, int32_t(gPictureList->Used()) - 1), kNoErr);
        return picture ? dynamic_cast<CPictTexture*>(material->ChannelTextures(kMatDiffuseC)[0]) : nullptr;
    }
    // Closes the picture sphere's document and takes its pictures out of the list.
    void ClosePictureSphere(std::initializer_list<C3dCImage*> pictures)
    {
        composer_->SetWorkingMaterial(nullptr);
        CloseDocument();
        for (C3dCImage* picture : pictures)
            EXPECT_EQ(gPictureList->Remove(picture), kNoErr);
        if (ownPictureList_)
            DestroyPictureList();
        composer_.reset();
    }

    // Renders through the render command on the number of threads; the image kept as a PNG.
    SSceneImage Render(uint32_t threads, const std::string& name, bool shift = true)
    {
        SSceneImage out;
        gDefaultRenderThreadCount = threads;
        // A fresh render of the whole image, as after a change of the scene.
        (void)window_->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        renderWindow_->shift = shift;
        renderWindow_->renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage;
        EXPECT_EQ(RenderCommand(*renderWindow_), kRenderDone) << name;
        CImage& image = *Document().RenderImage();
        out.width = image.TotalArea().Width();
        out.height = image.TotalArea().Height();
        {
            CHolder hold(&image);
            for (int32_t y = 0; y < out.height; ++y)
                for (int32_t x = 0; x < out.width; ++x)
                    out.pixels.push_back(uint32_t(image.Get()[uint32_t(y) * image.UnitsPerRow() + uint32_t(x)]));
        }
        if (const SFloatColorBuffer* floats = Document().RenderBuffer())
            for (int32_t y = 0; y < floats->height; ++y)
                for (int32_t x = 0; x < floats->width; ++x) {
                    const float* f = FloatPixelAddress(*floats, x, y);
                    for (int k = 0; k < 4; ++k)
                        out.finite = out.finite && std::isfinite(f[k]);
                }
        uires::SPixels png;
        png.width = uint32_t(out.width);
        png.height = uint32_t(out.height);
        for (uint32_t p : out.pixels)
            png.argb.push_back(0xFF000000u | (p & 0xFFFFFFu));
        const std::string path = SceneArtefactFolder() + "/" + name + "-" + std::to_string(threads) + ".png";
        EXPECT_TRUE(uires::WritePng(path, png)) << path;
        return out;
    }

    // Renders at 1, 2 and 8 threads: the images agree, hold only finite colours; the first.
    SSceneImage RenderOnEveryThreadCount(const std::string& name)
    {
        const SSceneImage one = Render(1, name);
        EXPECT_TRUE(one.finite) << name;
        for (uint32_t threads : {2u, 8u}) {
            const SSceneImage other = Render(threads, name);
            EXPECT_TRUE(other.finite) << name << " on " << threads;
            int differing = 0;
            for (size_t i = 0; i < one.pixels.size() && i < other.pixels.size(); ++i)
                differing += (one.pixels[i] & 0xFFFFFFu) != (other.pixels[i] & 0xFFFFFFu);
            EXPECT_EQ(differing, 0) << name << ": " << threads << " threads against 1";
        }
        return one;
    }

    // The box of the pixels where the image differs from the empty scene's by more than a
    // little; false when none does.
    static bool DifferingBox(const SSceneImage& image, const SSceneImage& empty, int32_t box[4])
    {
        box[0] = box[1] = 1 << 30;
        box[2] = box[3] = -1;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x)
                if (SceneChannelDifference(image.At(x, y), empty.At(x, y)) > 12) {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
        return box[2] >= 0;
    }

    // The pixels whose sample falls inside the projected points' extent: pixel i samples at
    // i + the sampler's offset.
    bool ProjectedBox(const std::vector<C3dVector>& points, int32_t box[4])
    {
        const C3dViewgrid& view = Document().Viewgrid();
        const double offset = Document().GetRaytraceParm()->qualityMode == 0 ? 0.0 : 0.5;
        double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
        for (const C3dVector& p : points) {
            double px, py;
            if (!SceneProject(view, kSceneWidth, kSceneHeight, p, px, py))
                return false;
            lo[0] = std::min(lo[0], px);
            lo[1] = std::min(lo[1], py);
            hi[0] = std::max(hi[0], px);
            hi[1] = std::max(hi[1], py);
        }
        box[0] = int32_t(std::ceil(lo[0] - offset));
        box[1] = int32_t(std::ceil(lo[1] - offset));
        box[2] = int32_t(std::floor(hi[0] - offset));
        box[3] = int32_t(std::floor(hi[1] - offset));
        return true;
    }

    bool Project(const C3dVector& p, double& px, double& py)
    {
        return SceneProject(Document().Viewgrid(), kSceneWidth, kSceneHeight, p, px, py);
    }

    SDocumentSkyServices savedSky_;
    SDocumentLightMakers savedLights_;
    SShadingServices savedShading_;
    const CMaterialTextureOps* savedTextureOps_ = nullptr;
    uint32_t savedThreads_ = 1;
    // The composer of the picture sphere's document window: its selected object is the sphere.
    struct CSceneSphereComposer : CComposerTrays {
        uint32_t SelectedObjectType() const override { return FourCC("sphr"); }
    };
    std::unique_ptr<CSceneSphereComposer> composer_;
    bool ownPictureList_ = false;
    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CSceneCommandHost> host_;
    std::unique_ptr<CSceneRenderWindow> renderWindow_;
};

const C3dVector kSceneEye(0.0, 3.0, -10.0);
const C3dVector kSceneTarget(0.0, 1.0, 0.0);

} // namespace

// Each object alone in front of the sky: the pixels it changes form its silhouette, whose box is
// the box of its projected surface within a pixel. The empty scene shows the sky everywhere.
TEST_F(SceneRenderTest, EveryObjectStandsWhereTheCamerasProjectionPutsIt)
{
    NewDocument(kSceneEye, kSceneTarget);
    const SSceneImage empty = RenderOnEveryThreadCount("empty");
    // Sky: no pixel is black, and the top row is the sky's colour, not the ground's.
    for (int32_t x = 0; x < empty.width; x += 7)
        EXPECT_GT(empty.Brightness(x, 0), 10.0) << "sky at " << x;

    // Each case makes its objects and gives those whose surfaces make the silhouette (exact), or
    // whose world boxes hold it (a terrain, whose heights are its own).
    struct Case {
        const char* name;
        std::function<std::vector<C3dObject*>()> make;
        bool exact;
    };
    const auto group = [this](const std::vector<C3dObject*>& parts) {
        C3dGroup* made = nullptr;
        EXPECT_EQ(GroupObjects(*host_, &made, parts, "group", true, false), kNoErr);
        EXPECT_NE(made, nullptr);
        for (C3dObject* part : parts)
            EXPECT_EQ(part->Parent(), made) << "the parts are the group's";
        return made;
    };
    const Case cases[] = {
        {"sphere", [this] { return std::vector<C3dObject*>{Create("sphere", {-2.0, 1.0, 0.0})}; }, true},
        {"cube", [this] { return std::vector<C3dObject*>{Create("cube", {2.0, 1.0, 1.0})}; }, true},
        {"torus", [this] { return std::vector<C3dObject*>{Create("torus", {0.5, 1.5, 2.0})}; }, true},
        {"group",
         [&] {
             std::vector<C3dObject*> parts = {Create("sphere", {-1.5, 0.5, -1.0}), Create("cube", {1.5, 2.0, 1.0})};
             (void)group(parts);
             return parts;
         },
         true},
        // The "stone" command's mesh, whose shape is its own.
        {"mesh",
         [this] {
             host_->last = nullptr;
             EXPECT_EQ(CreateStoneCommand(*host_), kNoErr);
             C3dObject* stone = host_->last;
             EXPECT_TRUE(stone && stone->TypeCode() == FourCC("tmsh"));
             if (stone) {
                 EXPECT_EQ(host_->PlaceAtWorldPosition(stone, {0.5, 1.0, 0.0}, false, false), kNoErr);
             }
             return std::vector<C3dObject*>{stone};
         },
         false},
        // A terrain as "convert to terrain" makes it.
        {"terrain", [this] { return std::vector<C3dObject*>{CreateTerrain()}; }, false},
        // A metaball of the palette: the sphere of half its size.
        {"metaball", [this] { return std::vector<C3dObject*>{Create("metaball", {-1.0, 1.5, 0.5})}; }, true},
        // A tree of the create command, whose wood and leaves lie within its box.
        {"tree", [this] { return std::vector<C3dObject*>{Create("tree", {0.5, 0.0, 0.0})}; }, false},
    };
    for (const Case& c : cases) {
        NewDocument(kSceneEye, kSceneTarget);
        const std::vector<C3dObject*> made = c.make();
        ASSERT_TRUE(std::all_of(made.begin(), made.end(), [](C3dObject* o) { return o != nullptr; })) << c.name;
        const SSceneImage image = RenderOnEveryThreadCount(c.name);
        std::vector<C3dVector> points;
        for (C3dObject* part : made) {
            if (c.exact) {
                SceneSurfacePoints(part, points);
                continue;
            }
            const SBoundingBox& b = part->WorldBounds();
            for (int k = 0; k < 8; ++k)
                points.emplace_back(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z);
        }
        int32_t seen[4], expected[4];
        ASSERT_TRUE(DifferingBox(image, empty, seen)) << c.name << ": not in the image";
        ASSERT_TRUE(ProjectedBox(points, expected)) << c.name;
        for (int k = 0; k < 4; ++k) {
            if (c.exact)
                EXPECT_NEAR(seen[k], expected[k], 1) << c.name << " box side " << k;
            else if (k < 2)
                EXPECT_GE(seen[k], expected[k] - 1) << c.name << " box side " << k;
            else
                EXPECT_LE(seen[k], expected[k] + 1) << c.name << " box side " << k;
        }
    }
}

// A sphere of the palette (radius 1) on the default ground, lit by the document's sun, then by
// a light added through its command. What the added light gives is the image with it less the
// image without it; the sun's own part is the image. That part is larger on the sphere's side
// towards the light than on its side away from it, and on the ground it is smaller where the
// sphere's shadow falls (the sphere's centre carried along the light onto the ground) than at an
// unshadowed point that the light reaches alike.
TEST_F(SceneRenderTest, ObjectsAreLitOnTheLightsSideAndShadowTheGroundWhereTheLightSays)
{
    const C3dVector c(0.0, 1.0, 0.0);
    struct Case {
        const char* name;
        const char* light;  // a light command, or null: the document's sun
        C3dVector at;
        C3dVector unshadowed;  // a ground point the light reaches as it reaches the shadow's centre
    } cases[] = {
        // The radial light shines from (-3, 4, 0): the shadow's centre lies at (1, 0, 0), 4 from
        // the light's foot, and so does (-3 + 4 cos 40, 0, -4 sin 40).
        {"radial-light", "radial light", {-3.0, 4.0, 0.0}, {-3.0 + 4.0 * 0.76604444, 0.0, -4.0 * 0.64278761}},
        // The distant light shines along its default direction from any place.
        {"distant-light", "distant light", {3.0, 4.0, -2.0}, {}},
        {"sun", nullptr, {}, {}},
    };
    for (const Case& k : cases) {
        NewDocument(kSceneEye, kSceneTarget);
        AddGround();
        ASSERT_NE(Create("sphere", c), nullptr);
        C3dObject* light = dynamic_cast<C3dObject*>(Document().SunLight());
        ASSERT_NE(light, nullptr);
        SSceneImage without;
        if (k.light) {
            without = RenderOnEveryThreadCount(std::string(k.name) + "-without");
            light = CreateLight(k.light, k.at);
            ASSERT_NE(light, nullptr);
        }
        const SSceneImage image = RenderOnEveryThreadCount(k.name);
        const auto gain = [&](double x, double y) {
            return image.Around(x, y) - (without.pixels.empty() ? 0.0 : without.Around(x, y));
        };

        C3dVector towards;
        if (auto* distant = dynamic_cast<C3dDistantLight*>(light))
            towards = distant->direction;
        else if (auto* sun = dynamic_cast<C3dSunLight*>(light))
            towards = sun->sunDirection;
        else
            towards = k.at - c;
        towards.Normalize();
        ASSERT_GT(towards.y, 0.1) << k.name << ": the light shines from above";

        // Lit and unlit sides, both facing the camera.
        const C3dViewgrid& grid = Document().Viewgrid();
        C3dVector view = C3dVector(grid.frame.m[3][0], grid.frame.m[3][1], grid.frame.m[3][2]) - c;
        view.Normalize();
        C3dVector n1 = towards + view, n2 = view - towards;
        n1.Normalize();
        n2.Normalize();
        double x1, y1, x2, y2;
        ASSERT_TRUE(Project(c + SceneScaled(n1, 0.8), x1, y1));
        ASSERT_TRUE(Project(c + SceneScaled(n2, 0.8), x2, y2));
        EXPECT_GT(gain(x1, y1), gain(x2, y2) + 10.0)
            << k.name << ": lit side at (" << x1 << ", " << y1 << "), away side at (" << x2 << ", " << y2 << ")";

        // The shadow: the centre carried along the light onto the ground.
        C3dVector s = c - SceneScaled(towards, c.y / towards.y);
        if (k.light && !dynamic_cast<C3dDistantLight*>(light)) {
            const C3dVector d = c - k.at;
            s = k.at + SceneScaled(d, k.at.y / (k.at.y - c.y));
        }
        C3dVector free = k.unshadowed;
        if (!k.light || dynamic_cast<C3dDistantLight*>(light)) {
            // A light from infinitely far reaches the flat ground alike everywhere: a point
            // beside the shadow, across the light's horizontal direction.
            C3dVector across(-towards.z, 0.0, towards.x);
            across.Normalize();
            free = s + SceneScaled(across, 3.0);
        }
        double sx, sy, fx, fy;
        ASSERT_TRUE(Project(s, sx, sy));
        ASSERT_TRUE(Project(free, fx, fy));
        ASSERT_TRUE(sx >= 1 && sy >= 1 && sx < kSceneWidth - 1 && sy < kSceneHeight - 1) << k.name << " shadow";
        ASSERT_TRUE(fx >= 1 && fy >= 1 && fx < kSceneWidth - 1 && fy < kSceneHeight - 1) << k.name << " free";
        EXPECT_GT(gain(fx, fy), 10.0) << k.name << ": the light reaches the ground";
        EXPECT_LT(gain(sx, sy), 0.5 * gain(fx, fy))
            << k.name << ": shadow at (" << sx << ", " << sy << "), unshadowed ground at (" << fx << ", " << fy << ")";
    }
}

// The acceleration structure changes no pixel of the scene. A new window renders through the
// grid; the render options' 'grio' and 'bspo' choose the grid and the tree, code 0 the flat list
// (which tests every object's box, the ground's too: it shows the ground only over the square the
// ground is drawn in, so the three are compared there). The objects span several grid cells, and
// the ground under the sphere is shadowed from a distant light: its shadow rays leave the ground
// and meet the sphere only in a cell after the first one they cross (where the grid lost the hit
// the sphere held from the first cell).
TEST_F(SceneRenderTest, TheGridAndTheTreeRenderTheScenesPixelsAsTheFlatList)
{
    const C3dVector c(0.0, 1.0, 0.0);
    NewDocument(kSceneEye, kSceneTarget);
    EXPECT_EQ(Document().OptimizerCode(), FourCC("grid")) << "a new window renders through the grid";
    AddGround();
    ASSERT_NE(Create("sphere", c), nullptr);
    ASSERT_NE(Create("cube", {2.5, 1.0, 1.5}), nullptr);
    ASSERT_NE(Create("torus", {-3.5, 0.5, 2.5}), nullptr);
    const SSceneImage without = Render(2, "acceleration-without");
    auto* light = dynamic_cast<C3dDistantLight*>(CreateLight("distant light", {3.0, 4.0, -2.0}));
    ASSERT_NE(light, nullptr);
    CDocRenderOptions options(*window_);
    struct Mode {
        const char* name;
        uint32_t menuCode;  // 0: the flat list
        uint32_t code;
    } modes[] = {{"list", 0, 0}, {"grid", FourCC("grio"), FourCC("grid")}, {"tree", FourCC("bspo"), FourCC("bspT")}};
    std::vector<SSceneImage> images;
    for (const Mode& m : modes) {
        if (m.menuCode)
            (void)options.ApplyRenderOption(m.menuCode, 1);
        else
            Document().SetOptimizerCode(0);
        EXPECT_EQ(Document().OptimizerCode(), m.code) << m.name;
        images.push_back(RenderOnEveryThreadCount(std::string("acceleration-") + m.name));
    }

    // The pixels whose centre lies inside the ground's square, 1.5 pixels or more from its edges.
    C3dObject* ground = FindObjectOfType(FourCC("plne"));
    ASSERT_NE(ground, nullptr);
    const SBoundingBox& g = ground->WorldBounds();
    const C3dVector corners[4] = {{g.min.x, 0, g.min.z}, {g.max.x, 0, g.min.z}, {g.max.x, 0, g.max.z}, {g.min.x, 0, g.max.z}};
    double px[4], py[4];
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(Project(corners[k], px[k], py[k]));
    const auto onGround = [&](double x, double y) {
        int side = 0;
        for (int k = 0; k < 4; ++k) {
            const double ex = px[(k + 1) % 4] - px[k], ey = py[(k + 1) % 4] - py[k];
            const double d = (ex * (y - py[k]) - ey * (x - px[k])) / std::hypot(ex, ey);
            if (std::fabs(d) < 1.5)
                return false;
            side += d > 0 ? 1 : -1;
        }
        return side == 4 || side == -4;
    };
    int compared = 0;
    int differing[3] = {0, 0, 0};
    for (int32_t y = 0; y < kSceneHeight; ++y)
        for (int32_t x = 0; x < kSceneWidth; ++x) {
            if (!onGround(x + 0.5, y + 0.5))
                continue;
            ++compared;
            for (size_t k = 1; k < images.size(); ++k)
                differing[k] += images[0].At(x, y) != images[k].At(x, y);
        }
    EXPECT_GT(compared, kSceneWidth * kSceneHeight / 8);
    for (size_t k = 1; k < images.size(); ++k)
        EXPECT_EQ(differing[k], 0) << modes[k].name << " against the flat list, of " << compared;
    // The grid and the tree treat the ground alike everywhere.
    int treeDiffering = 0;
    for (size_t i = 0; i < images[1].pixels.size(); ++i)
        treeDiffering += (images[1].pixels[i] & 0xFFFFFFu) != (images[2].pixels[i] & 0xFFFFFFu);
    EXPECT_EQ(treeDiffering, 0) << "the tree against the grid";

    // The sphere's shadow on the ground: the light's gain there is less than half its gain
    // beside the shadow, in the grid's image.
    C3dVector towards = light->direction;
    towards.Normalize();
    ASSERT_GT(towards.y, 0.1);
    const C3dVector s = c - SceneScaled(towards, c.y / towards.y);
    C3dVector across(-towards.z, 0.0, towards.x);
    across.Normalize();
    const C3dVector free = s + SceneScaled(across, -3.0);
    double sx, sy, fx, fy;
    ASSERT_TRUE(Project(s, sx, sy));
    ASSERT_TRUE(Project(free, fx, fy));
    const auto gain = [&](double x, double y) { return images[1].Around(x, y) - without.Around(x, y); };
    EXPECT_GT(gain(fx, fy), 10.0) << "the light reaches the ground at (" << fx << ", " << fy << ")";
    EXPECT_LT(gain(sx, sy), 0.5 * gain(fx, fy)) << "shadow at (" << sx << ", " << sy << ")";
}

// The scene with everything at once (ground, sphere, cube, torus, a group, a radial and a distant
// light, the sun, the document's sky with its clouds): the same image at every thread count, in
// one pass and in the progressive passes; the sky above the horizon.
TEST_F(SceneRenderTest, AFullSceneRendersAlikeOnEveryThreadCountAndInEitherPass)
{
    NewDocument(kSceneEye, kSceneTarget);
    AddGround();
    ASSERT_NE(Create("sphere", {-2.5, 1.0, 0.0}), nullptr);
    ASSERT_NE(Create("cube", {2.5, 1.0, 1.0}), nullptr);
    ASSERT_NE(Create("torus", {0.0, 0.5, -1.5}), nullptr);
    std::vector<C3dObject*> parts = {Create("sphere", {-1.0, 3.0, 3.0}), Create("cube", {1.0, 3.0, 3.0})};
    C3dGroup* group = nullptr;
    ASSERT_EQ(GroupObjects(*host_, &group, parts, "group", true, false), kNoErr);
    ASSERT_NE(CreateLight("radial light", {-4.0, 5.0, -3.0}), nullptr);
    ASSERT_NE(CreateLight("distant light", {3.0, 4.0, -2.0}), nullptr);
    const SSceneImage image = RenderOnEveryThreadCount("full-scene");
    const SSceneImage progressive = Render(8, "full-scene-progressive", false);
    int differing = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i)
        differing += (image.pixels[i] & 0xFFFFFFu) != (progressive.pixels[i] & 0xFFFFFFu);
    EXPECT_EQ(differing, 0) << "the progressive passes end in the one pass's image";
    // Above the horizon the sky: the top row is neither black nor the ground.
    for (int32_t x = 0; x < image.width; x += 9)
        EXPECT_GT(image.Brightness(x, 0), 10.0) << x;
}


// The sky with a cloud texture in its upper layer (a new document's sky has the layer on; the
// program's reset reads the texture from its cloud file, which the tests do not have, so the
// texture here is a plain noise as the sky's texture editor makes one): above the horizon the
// sky is not a smooth gradient but shows the clouds' structure (pixels that stand out from their
// neighbourhood's mean by more than dithering and a gradient give).
TEST_F(SceneRenderTest, TheSkyShowsItsClouds)
{
    for (bool clouds : {false, true}) {
        NewDocument(kSceneEye, C3dVector(0.0, 6.0, 10.0));  // looking up a little: sky only
        auto* sky = dynamic_cast<C3dSky*>(Document().Sky());
        ASSERT_NE(sky, nullptr);
        if (clouds) {
            auto* texture = new C3dTexture;
            texture->SetDefaults();
            texture->scale.Set(1, 1, 1);
            STextureComponent& c = texture->data.components[0];
            c.outputKinds = kTextureOutputValue;
            c.noise.code = 6 << 2 | 2 | 2 << 8;
            c.noise.frequency[0] = c.noise.frequency[1] = c.noise.frequency[2] = 1.0f;
            texture->data.wantedOutputs = kTextureOutputValue;
            texture->PrepareEvaluation(true);
            ASSERT_TRUE(sky->SetTexture(0, texture));
            ASSERT_TRUE(sky->SkyFlags & 0x20) << "the upper cloud layer is on";
        }
        const SSceneImage image = RenderOnEveryThreadCount(clouds ? "sky-clouds" : "sky-clear");
        int standing = 0, counted = 0;
        for (int32_t y = 4; y < image.height / 2; ++y)
            for (int32_t x = 4; x < image.width - 4; ++x) {
                double sum = 0.0;
                for (int32_t j = -4; j <= 4; ++j)
                    for (int32_t i = -4; i <= 4; ++i)
                        sum += image.Brightness(x + i, y + j);
                standing += std::fabs(image.Brightness(x, y) - sum / 81.0) > 4.0 ? 1 : 0;
                ++counted;
            }
        if (clouds)
            EXPECT_GT(standing, counted / 50) << "of " << counted << " sky pixels";
        else
            EXPECT_LT(standing, counted / 200) << "a clear sky is smooth: of " << counted << " sky pixels";
    }
}

// A procedural texture applied to the sphere's material as the texture editor applies it (into
// the diffuse colour): the sphere shows the noise's pattern where the plain sphere is smooth.
TEST_F(SceneRenderTest, AProceduralMaterialShowsItsPattern)
{
    const C3dVector c(0.0, 1.0, 0.0);
    for (bool textured : {false, true}) {
        NewDocument(kSceneEye, c);
        // A long lens, as the camera's dialog sets it: the sphere fills much of the image.
        dynamic_cast<C3dCamera*>(Document().CurrentCamera())->viewAngle = 0.35;
        C3dObject* sphere = Create("sphere", c);
        ASSERT_NE(sphere, nullptr);
        auto* material = dynamic_cast<C3dMaterial*>(sphere->Material());
        ASSERT_NE(material, nullptr);
        if (textured) {
            // The noise's value blends a dark and a light colour.
            ASSERT_EQ(ApplyTwoColourNoise(*material, 40.0f), kNoErr);
            ASSERT_TRUE(material->IsTextured());
        }
        const SSceneImage image = RenderOnEveryThreadCount(textured ? "procedural-sphere" : "plain-sphere");
        double cx, cy, ex, ey;
        ASSERT_TRUE(Project(c, cx, cy));
        ASSERT_TRUE(Project(c + C3dVector(1.0, 0.0, 0.0), ex, ey));
        const double r = 0.6 * std::fabs(ex - cx);  // well inside the silhouette
        // How yellow each pixel is, whatever its lighting: the noise blends grey and yellow.
        double lo = 1.0, hi = -1.0;
        int counted = 0;
        for (int32_t y = int32_t(cy - r); y <= int32_t(cy + r); ++y)
            for (int32_t x = int32_t(cx - r); x <= int32_t(cx + r); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                    continue;
                const uint32_t p = image.At(x, y);
                const double red = p >> 16 & 0xFF, green = p >> 8 & 0xFF, blue = p & 0xFF;
                const double yellow = (red - blue) / (red + green + blue + 1.0);
                lo = std::min(lo, yellow);
                hi = std::max(hi, yellow);
                ++counted;
            }
        ASSERT_GT(counted, 50);
        if (textured)
            EXPECT_GT(hi - lo, 0.08) << "the pattern's colours vary over " << counted << " pixels";
        else
            EXPECT_LT(hi - lo, 0.03) << "a plain sphere is one colour over " << counted << " pixels";
    }
}

// A picture material as the material composer makes one: a texture in the diffuse colour, then
// the composer's picture slot takes a picture of the document's list (a red and white checker
// of 8 x 8 pixels, as if imported). The sphere shows both colours of the picture, mapped round
// it as the composer maps a picture onto a sphere.
TEST_F(SceneRenderTest, APictureMaterialShowsItsPicture)
{
    const C3dVector c(0.0, 1.0, 0.0);
    C3dCImage* picture = nullptr;
    ASSERT_NE(NewPictureSphere(kSceneEye, c, picture), nullptr);
    {
        CImage& image = *picture->Image();
        CHolder hold(&image, true, true);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                image.Get()[y * image.UnitsPerRow() + x] = CImVector(((x + y) & 1) ? 0xFFFF0000u : 0xFFFFFFFFu);
    }

    const SSceneImage image = RenderOnEveryThreadCount("picture-sphere");
    double cx, cy, ex, ey;
    ASSERT_TRUE(Project(c, cx, cy));
    ASSERT_TRUE(Project(c + C3dVector(1.0, 0.0, 0.0), ex, ey));
    const double r = 0.6 * std::fabs(ex - cx);
    // The picture is filtered between its pixels: red squares give reddish pixels, white ones
    // grey to white ones, lit or not.
    int reddish = 0, neutral = 0, counted = 0;
    for (int32_t y = int32_t(cy - r); y <= int32_t(cy + r); ++y)
        for (int32_t x = int32_t(cx - r); x <= int32_t(cx + r); ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r)
                continue;
            const uint32_t p = image.At(x, y);
            const double rd = p >> 16 & 0xFF, gn = p >> 8 & 0xFF, bl = p & 0xFF;
            reddish += rd > 1.4 * gn + 10.0 && rd > 1.4 * bl + 10.0 ? 1 : 0;
            neutral += rd < 1.15 * gn + 10.0 && rd < 1.15 * bl + 10.0 ? 1 : 0;
            ++counted;
        }
    EXPECT_GT(reddish, counted / 20) << "reddish pixels of " << counted;
    EXPECT_GT(neutral, counted / 20) << "white to grey pixels of " << counted;
    ClosePictureSphere({picture});
}

// A picture material playing a Motion-JPEG movie (a red frame, then a blue one, a second each),
// keyed nowhere: the sphere shows the first frame once the movie opens, then the frame of the
// document's time as the time palette moves it (the last one past the end).
TEST_F(SceneRenderTest, AMovieMaterialShowsTheFrameOfTheDocumentsTime)
{
    const C3dVector c(0.0, 1.0, 0.0);
    C3dCImage* picture = nullptr;
    CPictTexture* texture = NewPictureSphere(kSceneEye, c, picture);
    ASSERT_NE(texture, nullptr);

    SAviSpec movie;
    movie.width = movie.height = 8;
    movie.compression = 0x47504A4Du;  // 'MJPG'
    movie.rate = 1;
    movie.frames = {SolidJpeg(8, 8, 0xE01010u), SolidJpeg(8, 8, 0x1010E0u)};
    const std::string path = SceneArtefactFolder() + "/movie.avi";
    std::ofstream(path, std::ios::binary) << BuildAvi(movie);
    ASSERT_EQ(texture->OpenMovie(path, appl_->SpoolEnv()), kNoErr);

    // The time palette moves the time of a document in animation mode.
    Document().SetAutoKey(true);
    // Red against blue in the middle of the sphere (projected through the grid of a render).
    const SSceneImage opened = Render(1, "movie-opened");
    double cx, cy;
    ASSERT_TRUE(Project(c, cx, cy));
    auto redOverBlue = [&](const SSceneImage& image) {
        int red = 0, blue = 0;
        for (int32_t y = int32_t(cy) - 2; y <= int32_t(cy) + 2; ++y)
            for (int32_t x = int32_t(cx) - 2; x <= int32_t(cx) + 2; ++x) {
                const uint32_t p = image.At(x, y);
                red += int(p >> 16 & 0xFF);
                blue += int(p & 0xFF);
            }
        return red - blue;
    };
    EXPECT_GT(redOverBlue(opened), 0) << "the first frame as the movie opens";
    for (const auto& [time, red] : {std::pair{1.5, false}, std::pair{0.4, true}, std::pair{7.0, false}}) {
        ASSERT_EQ(Document().SetTime(time, true), kNoErr);
        const int difference = redOverBlue(Render(1, "movie-" + std::to_string(time)));
        EXPECT_EQ(difference > 0, red) << time << ": " << difference;
    }
    Document().SetAutoKey(false);
    ClosePictureSphere({picture, dynamic_cast<C3dCImage*>(texture->Picture())});
}

// ---- The OpenGL preview of a scene made through the document ----

namespace {

// The pixel's three channels, read from the frame of the current context (origin bottom left).
std::array<int, 3> ScenePreviewPixel(int32_t x, int32_t y)
{
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// Window coordinates of a world point under the context's matrices (OpenGL's column order).
bool ScenePreviewProject(const CGarnetContext& context, const C3dVector& p, int32_t width, int32_t height,
                         int32_t& x, int32_t& y)
{
    const float* mv = context.ModelViewMatrix().Access();
    const float* pr = context.ProjectionMatrix().Access();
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
    x = int32_t((clip[0] / clip[3] * 0.5f + 0.5f) * float(width));
    y = int32_t((clip[1] / clip[3] * 0.5f + 0.5f) * float(height));
    return true;
}

} // namespace

// A terrain and a distant light made through the document, drawn by the preview kernel into an
// offscreen OpenGL surface from the document's camera: the terrain stands where the camera looks,
// the sky colour around it, its lit side brighter than unlit, in its preview material's colour.
// The frame is kept as scene-renders/preview-terrain.png.
TEST_F(SceneRenderTest, ThePreviewKernelDrawsTheDocumentsTerrainLitInItsMaterial)
{
    NewDocument(kSceneEye, kSceneTarget);
    C3dHeightField* terrain = CreateTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(CreateLight("distant light", {0.0, 6.0, -6.0}), nullptr);

    CGarnetContext::Release();
    HGLOFFSCREEN surface = platform::CreateGLOffscreen(kSceneWidth, kSceneHeight);
    ASSERT_NE(surface, nullptr);
    CGarnetContext* context = CGarnetContext::Context();
    if (!context->Create(surface, kGarnetDrawingSurface)) {
        CGarnetContext::Release();
        platform::DeleteGLOffscreen(surface);
        GTEST_SKIP() << "no offscreen OpenGL here";
    }
    CPreviewScreenFrame screen;
    screen.ready = 1;
    CPreviewScreenFrame* savedScreen = CPreviewScreenFrame::sCurrent;
    CPreviewScreenFrame::sCurrent = &screen;
    C3dDocument::sCurrentDocument = &Document();

    // The camera's frame as the kernel camera sets it up: a perspective projection, then the
    // mirror of z and the document camera's view.
    CMatrix projection;
    projection.SetPerspective(0.8f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 200.0f);
    const float bounds[4] = {};
    const int32_t viewport[4] = {0, 0, kSceneWidth, kSceneHeight};
    context->Perspective(bounds, viewport, 0.5f, 200.0f, projection);
    const C34Matrix& view = Document().CurrentCamera()->GetInverseWorldMatrix();
    CMatrix viewMatrix;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            viewMatrix.Access()[i * 4 + j] = float(view.m[i][j]);
    const float sky[4] = {0.4f, 0.6f, 0.9f, 1.0f};
    context->SetClearColor(sky);

    const auto frame = [&](bool lightsOn) {
        context->ResetStates();
        const float ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
        context->SetAmbientLight(ambient);
        SetupPreviewLights(&Document());
        if (!lightsOn)
            context->DisableAllLights();
        context->Clear();
        context->PushMatrix();
        context->ResetModelViewMatrix();
        context->MultModelViewMatrix(context->GetInvertFrameMatrix());
        context->MultModelViewMatrix(viewMatrix);
        context->GarnetRenderLights();
        context->OpaqueRenderPass();
        EXPECT_EQ(RenderPreviewObjects(0), kNoErr);
        context->TransparentRenderPass();
        EXPECT_EQ(RenderPreviewObjects(0), kNoErr);
        context->EndRenderPass();
        context->EndRenderLights();
    };
    const auto brightness = [](const std::array<int, 3>& p) { return p[0] + p[1] + p[2]; };

    frame(true);
    int32_t cx = 0, cy = 0;
    // The middle of the terrain's fresh, flat grid.
    ASSERT_TRUE(ScenePreviewProject(*context, C3dVector(0.0, 0.0, 1.0), kSceneWidth, kSceneHeight, cx, cy));
    context->PopMatrix();
    ASSERT_NE(terrain->PreviewObject(), nullptr) << "the terrain built its preview object";
    const std::array<int, 3> skyPixel{102, 153, 230};
    EXPECT_EQ(ScenePreviewPixel(2, kSceneHeight - 3), skyPixel) << "above the terrain, the sky colour";
    const std::array<int, 3> grey = ScenePreviewPixel(cx, cy);
    EXPECT_NE(grey, skyPixel) << "the terrain where the camera looks";

    frame(false);
    context->PopMatrix();
    const std::array<int, 3> unlit = ScenePreviewPixel(cx, cy);
    EXPECT_LT(brightness(unlit) + 60, brightness(grey)) << "lit brighter than unlit";

    // The terrain's material with a preview material baked for it (here a plain green one),
    // which the terrain's preview object takes up at its next build.
    auto* material = dynamic_cast<C3dMaterial*>(terrain->Material());
    ASSERT_NE(material, nullptr);
    auto* green = new CGarnetMaterial;
    green->SetDiffuse(CRGBAColor(0.0f, 0.7f, 0.0f, 1.0f));
    green->SetAmbient(CRGBAColor(0.0f, 0.7f, 0.0f, 1.0f));
    green->SetSpecular(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    green->SetEmissive(CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f));
    material->SetPreviewMaterial(green);
    frame(true);
    context->PopMatrix();
    const std::array<int, 3> colored = ScenePreviewPixel(cx, cy);
    EXPECT_GT(colored[1], colored[0] + 40) << "green over red";
    EXPECT_GT(colored[1], colored[2] + 40) << "green over blue";

    uires::SPixels png;
    png.width = uint32_t(kSceneWidth);
    png.height = uint32_t(kSceneHeight);
    for (int32_t y = kSceneHeight - 1; y >= 0; --y)
        for (int32_t x = 0; x < kSceneWidth; ++x) {
            const std::array<int, 3> p = ScenePreviewPixel(x, y);
            png.argb.push_back(0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]));
        }
    EXPECT_TRUE(uires::WritePng(SceneArtefactFolder() + "/preview-terrain.png", png));

    material->ReleasePreviewMaterial();
    terrain->PreviewObject()->SetGarnetMaterial(nullptr);
    CPreviewScreenFrame::sCurrent = savedScreen;
    CloseDocument();
    CGarnetContext::Release();
    platform::DeleteGLOffscreen(surface);
}

// A tree exported as meshes covers in the render the pixels the tree covered, where the tree
// stood: the trunk and leaves come in as a group "Tree" of two meshes and the tree stays.
TEST_F(SceneRenderTest, ATreeExportedAsMeshesRendersWhereTheTreeStood)
{
    NewDocument(kSceneEye, kSceneTarget);
    C3dObject* tree = Create("tree", {0.5, 0.0, 0.0});
    ASSERT_NE(tree, nullptr);
    C3dObject::SetAttributeFlag(ObjectTestBits::kHidden, tree, true);
    const SSceneImage empty = Render(2, "tree-export-empty");
    C3dObject::SetAttributeFlag(ObjectTestBits::kHidden, tree, false);
    const SSceneImage grown = Render(2, "tree-export-tree");

    const uint32_t before = Document().Database()->Count();
    gBlobShiftDown = [] { return false; };
    ASSERT_EQ(ExportTreeAsMeshes(*host_, dynamic_cast<C3dTree*>(tree), 0.8f, true, true), kNoErr);
    ASSERT_EQ(Document().Database()->Count(), before + 3);
    auto* group = dynamic_cast<C3dGroup*>(Document().Database()->Entity(Document().Database()->Count() - 1));
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->Name(), "Tree");
    ASSERT_EQ(group->CountChildren(false), 2u);
    EXPECT_STREQ(group->GetChild(0)->Name(), "Leaves");
    EXPECT_STREQ(group->GetChild(1)->Name(), "Trunk");
    EXPECT_EQ(tree->Owner(), Document().Database()) << "the tree stays";

    // Out of the way (a hidden object still casts its shadow).
    EXPECT_EQ(host_->PlaceAtWorldPosition(tree, {400.0, 0.0, -400.0}, false, false), kNoErr);
    const SSceneImage meshes = Render(2, "tree-export-meshes");
    int treePixels = 0, meshPixels = 0, both = 0;
    for (int32_t y = 0; y < kSceneHeight; ++y)
        for (int32_t x = 0; x < kSceneWidth; ++x) {
            const bool t = grown.At(x, y) != empty.At(x, y), m = meshes.At(x, y) != empty.At(x, y);
            treePixels += t;
            meshPixels += m;
            both += t && m;
        }
    ASSERT_GT(treePixels, 200);
    EXPECT_GT(both, treePixels * 8 / 10) << meshPixels << " mesh pixels";
    EXPECT_GT(both, meshPixels * 8 / 10) << treePixels << " tree pixels";

    // Lit alike: without shadows (the two meshes shade each other, the tree's wood and leaves do
    // not) the meshes are about as bright over their pixels as the tree was over its own.
    auto* sun = dynamic_cast<C3dLight*>(Document().SunLight());
    ASSERT_NE(sun, nullptr);
    C3dObject::SetAttributeFlag(C3dLight::kNoShadows, sun, true);
    const SSceneImage meshesLit = Render(2, "tree-export-meshes-lit");
    C3dVector groupAt;
    group->GetWorldPosition(groupAt);
    EXPECT_EQ(host_->PlaceAtWorldPosition(group, {400.0, 0.0, 400.0}, false, false), kNoErr);
    EXPECT_EQ(host_->PlaceAtWorldPosition(tree, {0.5, 0.0, 0.0}, false, false), kNoErr);
    const SSceneImage treeLit = Render(2, "tree-export-tree-lit");
    const auto mean = [&empty](const SSceneImage& image) {
        double sum = 0.0;
        int n = 0;
        for (int32_t y = 0; y < kSceneHeight; ++y)
            for (int32_t x = 0; x < kSceneWidth; ++x)
                if (image.At(x, y) != empty.At(x, y)) {
                    sum += image.Brightness(x, y);
                    ++n;
                }
        return n ? sum / n : 0.0;
    };
    const double treeMean = mean(treeLit), meshMean = mean(meshesLit);
    EXPECT_GT(treeMean, 40.0);
    EXPECT_NEAR(meshMean, treeMean, treeMean * 0.1) << "the exported leaves as bright as the tree's";
}

// The object index of a pixel (its alpha byte) marks a selected object's pixels. A metaball's
// and a tree's hits are reported on a stand-in shared by many objects (the render thread's
// scratch blob for every metaball and tree's wood, a tree's leaf mesh for the tree and its
// instances); the selection of each hit is its own, whatever the hit's shadow rays then meet
// towards the light: a metaball or a tree under another metaball, and a tree beside its
// instance, the light beyond, each way round (the first object selected, then the second).
// The marked pixels are exactly those the selected object marks with the other out of the
// way, on one and two threads, with the render option "defq" (no antialiasing phase).
TEST_F(SceneRenderTest, ASelectedMetaballOrTreeIsMarkedWhateverItsShadowRaysMeet)
{
    struct SMade {
        C3dObject* first = nullptr;
        C3dObject* second = nullptr;
    };
    struct Case {
        const char* name;
        std::function<SMade()> make;  // the two objects and the light
    };
    // The object, then a metaball 1.5 above it and a radial light 6 above it.
    const auto underMetaball = [this](const char* element, const C3dVector& at) {
        SMade m;
        m.first = Create(element, at);
        const double top = m.first ? m.first->WorldBounds().max.y : 0.0;
        m.second = Create("metaball", {0.0, top + 1.5, 0.0});
        EXPECT_NE(CreateLight("radial light", {0.0, top + 6.0, 0.0}), nullptr);
        return m;
    };
    const Case cases[] = {
        {"selmark-metaball", [&] { return underMetaball("metaball", {0.0, 1.0, 0.0}); }},
        {"selmark-tree", [&] { return underMetaball("tree", {0.0, 0.0, 0.0}); }},
        // The tree duplicated as an instance (the document's duplicate command), 4.4 to its
        // right, a radial light low beyond the instance.
        {"selmark-tree-instance",
         [this] {
             SMade m;
             m.first = Create("tree", {-2.2, 0.0, 0.0});
             std::vector<C3dObject*> copies;
             ClearSelection(Document().Selection());
             (void)SelectObject(Document().Selection(), m.first, true);
             EXPECT_EQ(Document().DuplicateSelection(false, true, &copies), kNoErr);
             m.second = copies.size() == 1 ? copies[0] : nullptr;
             EXPECT_TRUE(m.second && (m.second->StateFlags() & C3dObject::kIsInstance));
             if (m.second) {
                 EXPECT_EQ(host_->PlaceAtWorldPosition(m.second, {2.2, 0.0, 0.0}, false, false), kNoErr);
             }
             EXPECT_NE(CreateLight("radial light", {12.0, 2.0, 0.0}), nullptr);
             return m;
         }},
    };
    const auto marks = [](const SSceneImage& image) {
        std::vector<bool> out;
        for (uint32_t p : image.pixels)
            out.push_back((p & kPixelIndexBits) != 0);
        return out;
    };
    for (const Case& c : cases) {
        for (const bool firstSelected : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (firstSelected ? ": first" : ": second") << " selected");
            NewDocument(kSceneEye, kSceneTarget);
            CDocRenderOptions options(*window_);
            ASSERT_EQ(options.ApplyRenderOption(FourCC("defq"), 1), kStatusHandled);
            const SMade made = c.make();
            ASSERT_TRUE(made.first && made.second);
            C3dObject* selected = firstSelected ? made.first : made.second;
            C3dObject* other = firstSelected ? made.second : made.first;
            ClearSelection(Document().Selection());
            ASSERT_NE(SelectObject(Document().Selection(), selected, true), 0u);
            ASSERT_TRUE(C3dObject::IsSelected(selected));
            ASSERT_FALSE(C3dObject::IsSelected(other));
            C3dVector home;
            (void)other->GetWorldPosition(home);
            for (const uint32_t threads : {1u, 2u}) {
                const std::vector<bool> shown = marks(Render(threads, c.name));
                EXPECT_EQ(host_->PlaceAtWorldPosition(other, {400.0, 0.0, -400.0}, false, false), kNoErr);
                const std::vector<bool> alone = marks(Render(threads, std::string(c.name) + "-alone"));
                EXPECT_EQ(host_->PlaceAtWorldPosition(other, home, false, false), kNoErr);
                int marked = 0, wrong = 0;
                for (size_t i = 0; i < shown.size(); ++i) {
                    marked += alone[i];
                    wrong += shown[i] != alone[i];
                }
                EXPECT_GT(marked, 30) << threads << " threads";
                EXPECT_EQ(wrong, 0) << threads << " threads: of " << marked << " marked pixels";
            }
        }
    }
}

// The antialiasing phase ("regq") refines some pixels from a frozen copy of the image whose
// alpha it resets; every pixel it leaves keeps the object index its sample marked, as the
// render without the phase ("defq") marks it: a selected sphere beside an unselected cube on
// the ground, on one and two threads.
TEST_F(SceneRenderTest, TheAntialiasingPhaseKeepsTheObjectIndexOfThePixelsItLeaves)
{
    NewDocument(kSceneEye, kSceneTarget);
    AddGround();
    C3dObject* sphere = Create("sphere", {0.0, 1.0, 0.0});
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(Create("cube", {2.5, 1.0, 0.0}), nullptr);
    ClearSelection(Document().Selection());
    ASSERT_NE(SelectObject(Document().Selection(), sphere, true), 0u);
    CDocRenderOptions options(*window_);
    for (const uint32_t threads : {1u, 2u}) {
        ASSERT_EQ(options.ApplyRenderOption(FourCC("regq"), 1), kStatusHandled);
        const SSceneImage refined = Render(threads, "aa-index-regq");
        const uint32_t refinedCount = Document().GetRaytraceParm()->statistics.pixelsAntialiased;
        ASSERT_EQ(options.ApplyRenderOption(FourCC("defq"), 1), kStatusHandled);
        const SSceneImage plain = Render(threads, "aa-index-defq");
        EXPECT_GT(refinedCount, 0u);
        int left = 0, marked = 0, wrong = 0;
        for (size_t i = 0; i < plain.pixels.size(); ++i) {
            if ((refined.pixels[i] & 0xFFFFFFu) != (plain.pixels[i] & 0xFFFFFFu))
                continue;  // refined
            ++left;
            marked += (plain.pixels[i] & kPixelIndexBits) != 0;
            wrong += (refined.pixels[i] & kPixelIndexBits) != (plain.pixels[i] & kPixelIndexBits);
        }
        EXPECT_GT(left, int(plain.pixels.size()) / 2) << threads << " threads";
        EXPECT_GT(marked, 30) << threads << " threads";
        EXPECT_EQ(wrong, 0) << threads << " threads: of " << marked << " marked pixels left";
    }
}

// The render image's fourth byte holds the renderer's marks: a save of it through the library's
// 32-bit front writes every pixel opaque for other readers, while a picture that has alpha keeps it.
TEST_F(SceneRenderTest, ASavedRenderIsOpaqueForOtherReadersAndAPictureKeepsItsAlpha)
{
    NewDocument(kSceneEye, kSceneTarget);
    AddGround();
    C3dObject* sphere = Create("sphere", {0.0, 1.0, 0.0});
    ASSERT_NE(sphere, nullptr);
    ClearSelection(Document().Selection());
    ASSERT_NE(SelectObject(Document().Selection(), sphere, true), 0u);
    const SSceneImage render = Render(1, "saved-render");
    int marked = 0;
    for (uint32_t p : render.pixels)
        marked += (p & kPixelMarks) != 0;
    ASSERT_GT(marked, 30) << "the render leaves marks in its fourth byte";

    CImage* image = Document().RenderImage();
    std::unique_ptr<CImage> copy(NewLibraryImage(render.width, render.height));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->CopyIVs(image));
    struct SCase {
        const char* name;
        CImage* picture;
        bool opaque;
    };
    for (const SCase& c : {SCase{"render", image, true}, SCase{"picture", copy.get(), false}}) {
        const std::string path = SceneArtefactFolder() + "/saved-" + c.name + ".bmp";
        (void)std::remove(path.c_str());
        const CFileSp spec(path.c_str());
        ASSERT_EQ(imGt::SaveImage(&spec, c.picture, ".bmp", 0, nullptr), kNoErr) << c.name;
        SDL_Surface* read = SDL_LoadBMP(path.c_str());
        ASSERT_NE(read, nullptr) << SDL_GetError();
        ASSERT_EQ(read->w, render.width);
        ASSERT_EQ(read->h, render.height);
        ASSERT_EQ(SDL_LockSurface(read), 0);
        int wrongColour = 0, wrongAlpha = 0;
        for (int32_t y = 0; y < read->h; ++y)
            for (int32_t x = 0; x < read->w; ++x) {
                const uint8_t* at = static_cast<const uint8_t*>(read->pixels) + y * read->pitch;
                uint32_t value = 0;
                std::memcpy(&value, at + x * read->format->BytesPerPixel, read->format->BytesPerPixel);
                uint8_t r = 0, g = 0, b = 0, a = 0;
                SDL_GetRGBA(value, read->format, &r, &g, &b, &a);
                const uint32_t p = render.pixels[size_t(y) * size_t(render.width) + size_t(x)];
                wrongColour += (uint32_t(r) << 16 | uint32_t(g) << 8 | b) != (p & 0xFFFFFFu);
                wrongAlpha += a != (c.opaque ? 0xFFu : p >> 24);
            }
        SDL_UnlockSurface(read);
        SDL_FreeSurface(read);
        EXPECT_EQ(wrongColour, 0) << c.name;
        EXPECT_EQ(wrongAlpha, 0) << c.name << ": of " << render.width * render.height << " pixels";
    }
}

// A flare light paints its flare material over the camera rays round it, on top of the sphere
// that stands between the camera and the light; the rest of the image is as without the flare,
// and with the flag cleared the whole image is as before.
TEST_F(SceneRenderTest, AFlareLightPaintsItsMaterialRoundItOverWhateverStandsBetween)
{
    NewDocument(kSceneEye, kSceneTarget);
    ASSERT_NE(Create("sphere", kSceneTarget), nullptr);
    const C3dVector behind(0.0, 0.6, 5.0);
    auto* light = dynamic_cast<C3dLight*>(CreateLight("radial light", behind));
    ASSERT_NE(light, nullptr);
    const SSceneImage plain = Render(2, "flare-without");

    C3dMaterial* flare = CreateMaterial();
    flare->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 0.0f, 0.0f);
    light->SetFlareMaterial(flare);
    C3dObject::SetStateFlags(C3dLight::kShownAsFlare, light, true);
    const SSceneImage flared = RenderOnEveryThreadCount("flare-with");
    double lx = 0, ly = 0, sx = 0, sy = 0;
    ASSERT_TRUE(Project(behind, lx, ly));
    ASSERT_TRUE(Project(kSceneTarget, sx, sy));
    const uint32_t centre = flared.At(int32_t(lx), int32_t(ly));
    EXPECT_EQ(centre, 0xFF0000u) << "the flare's colour where the light stands, behind the sphere";
    EXPECT_NE(plain.At(int32_t(lx), int32_t(ly)), 0xFF0000u);
    EXPECT_EQ(flared.At(int32_t(sx), int32_t(sy)), 0xFF0000u) << "the sphere in front does not hide it";
    // Every other pixel is the flare's or as it was, but for the disc's antialiased rim; the
    // flare is a disc round the light.
    const auto nextToFlare = [&](int32_t x, int32_t y) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < kSceneWidth && ny < kSceneHeight && flared.At(nx, ny) == 0xFF0000u)
                    return true;
            }
        return false;
    };
    int red = 0, other = 0;
    double cx = 0, cy = 0;
    for (int32_t y = 0; y < kSceneHeight; ++y)
        for (int32_t x = 0; x < kSceneWidth; ++x) {
            if (flared.At(x, y) == 0xFF0000u) {
                ++red;
                cx += x + 0.5;
                cy += y + 0.5;
            } else {
                other += flared.At(x, y) != plain.At(x, y) && !nextToFlare(x, y);
            }
        }
    EXPECT_EQ(other, 0);
    ASSERT_GT(red, 100);
    ASSERT_LT(red, kSceneWidth * kSceneHeight) << "the disc ends within the image";
    EXPECT_NEAR(cx / red, lx, 8.0);
    EXPECT_NEAR(cy / red, ly, 8.0);

    C3dObject::SetStateFlags(C3dLight::kShownAsFlare, light, false);
    const SSceneImage cleared = Render(2, "flare-cleared");
    EXPECT_EQ(cleared.pixels, plain.pixels);
}

// The camera rays of a render thread's runs of pixels go through the scene's structure in
// packets of eight, and so do their hits' shadow rays towards each light; then each hit is
// shaded alone: every pixel word is that of the render that traces each ray alone. Shadowed
// scenes of every object kind on the ground under the sun and several lights (radial, distant,
// spot, parallel), with a glass sphere the shadow rays pass through and a textured cube, all
// together (the scene grid walks its cells: no packets), and a mesh or a terrain alone under
// the sun and distant lights, which the grid does not hold (it hands the lanes to the object's
// batched test together), the terrain also under more lights than a packet keeps answers for;
// with the centre-sample and the sub-pixel presets and the four quarter centres a pixel of a
// stored quality mode (a preset outside the list keeps the parameters' mode), on 2 and 8 threads.
TEST_F(SceneRenderTest, CameraRayPacketsRenderEveryObjectKindAsSingleRaysDo)
{
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const auto stone = [this] {
        host_->last = nullptr;
        ASSERT_EQ(CreateStoneCommand(*host_), kNoErr);
        ASSERT_NE(host_->last, nullptr);
        EXPECT_EQ(host_->PlaceAtWorldPosition(host_->last, {0.5, 1.0, 0.0}, false, false), kNoErr);
    };
    const auto twoLights = [this] {
        ASSERT_NE(CreateLight("radial light", {-3.0, 4.0, 0.0}), nullptr);
        ASSERT_NE(CreateLight("distant light", {3.0, 4.0, -2.0}), nullptr);
    };
    // A light the structure does not hold: the object stays the grid's only one.
    const auto distantLight = [this](const C3dVector& at) { ASSERT_NE(CreateLight("distant light", at), nullptr); };
    const Case cases[] = {
        {"packets-every-kind",
         [&] {
             C3dObject* glass = Create("sphere", {-2.0, 1.0, 0.0});
             ASSERT_NE(glass, nullptr);
             C3dMaterial* clear = CreateMaterial();
             clear->ValueChannel(kMatTrans).constantA = 0.6f;
             glass->SetMaterial(clear);
             C3dObject* cube = Create("cube", {2.0, 1.0, 1.0});
             ASSERT_NE(cube, nullptr);
             ASSERT_EQ(ApplyTwoColourNoise(*dynamic_cast<C3dMaterial*>(cube->Material()), 40.0f), kNoErr);
             ASSERT_NE(Create("torus", {0.5, 1.5, 2.0}), nullptr);
             std::vector<C3dObject*> parts = {Create("sphere", {-1.5, 0.5, -1.0}), Create("cube", {1.5, 2.0, -1.0})};
             C3dGroup* made = nullptr;
             ASSERT_EQ(GroupObjects(*host_, &made, parts, "group", true, false), kNoErr);
             stone();
             ASSERT_NE(CreateTerrain(), nullptr);
             ASSERT_NE(Create("metaball", {-1.0, 1.5, 0.5}), nullptr);
             ASSERT_NE(Create("tree", {0.5, 0.0, 0.0}), nullptr);
             twoLights();
             ASSERT_NE(CreateLight("spotlight", {1.0, 5.0, 1.0}), nullptr);
             ASSERT_NE(CreateLight("parallel light round", {-1.0, 5.0, -1.0}), nullptr);
         }},
        {"packets-mesh",
         [&] {
             stone();
             distantLight({-3.0, 4.0, 0.0});
             distantLight({3.0, 4.0, -2.0});
         }},
        {"packets-terrain",
         [&] {
             ASSERT_NE(CreateTerrain(), nullptr);
             for (int32_t k = 0; k < 10; ++k) {
                 const double a = 0.628319 * k;
                 distantLight({5.0 * std::cos(a), 3.0 + 0.25 * k, 5.0 * std::sin(a)});
             }
         }},
    };
    const bool before = UsePrimaryRayPackets(true);
    for (const Case& c : cases) {
        for (const int32_t preset : {0, 3, 9}) {
            SCOPED_TRACE(::testing::Message() << c.name << " preset " << preset);
            NewDocument(kSceneEye, kSceneTarget);
            {
                CHolder hold(Document().GetDocSettings(), true);
                ASSERT_TRUE(hold.IsHeld());
                Document().GetDocSettings()->Record()->qualityPreset = preset;
            }
            if (preset == 9) {
                Document().GetRaytraceParm()->qualityMode = 7;
                Document().GetRaytraceParm()->aaRays = 2;
            }
            AddGround();
            ASSERT_NO_FATAL_FAILURE(c.make());
            for (const uint32_t threads : {2u, 8u}) {
                UsePrimaryRayPackets(false);
                const SSceneImage single = Render(threads, std::string(c.name) + "-single");
                const SRenderStatistics singleCounts = Document().GetRaytraceParm()->statistics;
                UsePrimaryRayPackets(true);
                const SSceneImage packets = Render(threads, std::string(c.name) + "-packets");
                // The render's report counts the rays and tests the single rays count: none of a
                // shadow ray traced ahead that the shading did not cast.
                const SRenderStatistics& counts = Document().GetRaytraceParm()->statistics;
                EXPECT_EQ(counts.primaryRays, singleCounts.primaryRays);
                EXPECT_EQ(counts.shadowRays, singleCounts.shadowRays);
                EXPECT_EQ(counts.tests, singleCounts.tests);
                EXPECT_EQ(counts.hits, singleCounts.hits);
                EXPECT_EQ(counts.misses, singleCounts.misses);
                EXPECT_GT(counts.shadowRays, 0u);
                ASSERT_EQ(packets.pixels.size(), single.pixels.size());
                int differing = 0, lit = 0;
                for (size_t i = 0; i < single.pixels.size(); ++i) {
                    differing += packets.pixels[i] != single.pixels[i];
                    lit += (single.pixels[i] & 0xFFFFFFu) != 0;
                }
                EXPECT_EQ(differing, 0) << threads << " threads";
                EXPECT_GT(lit, int(single.pixels.size()) / 2);
                if (preset == 9) {
                    EXPECT_EQ(C3dRaytraceParm::RaysPerPixel(*Document().GetRaytraceParm()), 4);
                }
            }
        }
    }
    UsePrimaryRayPackets(before);
}
