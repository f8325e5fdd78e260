// The terrain export's options dialog built from the compiled exportterrain.dat over a small
// host of fakes, and run on a real X server with pointer and key events sent from a second
// connection while its modal loop runs.

#include "plugins/terrainsaver/ExportTerrainDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "plugins/terrainsaver/render/Context3d.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

constexpr int32_t kExportDlgGrid = 17;

// What the fake host saw.
struct SExportDlgHost {
    int formatInfoCalls = 0;
    int renderedMaps = 0;
    int freedMaps = 0;
    std::vector<uint32_t> texture = std::vector<uint32_t>(256 * 256, 0xFF20C040u);
    PluginHostTable table{};
    static SExportDlgHost*& Current()
    {
        static SExportDlgHost* current = nullptr;
        return current;
    }
};

int ExportDlgDocument;

PluginDoc ExportDlgGetDocument()
{
    return &ExportDlgDocument;
}

int32_t ExportDlgObjectType(PluginDoc, PluginObject, int32_t* type)
{
    *type = 0x68666C64;  // 'hfld'
    return 0;
}

int32_t ExportDlgAttributes(PluginDoc, PluginObject, int32_t selector, float* data)
{
    if (selector != 12)
        return kPlugErrNullArg;
    const float box[6] = {-8, -8, -8, 8, 8, 8};
    std::memcpy(data, box, sizeof box);
    return 0;
}

int32_t ExportDlgModality(int32_t* count)
{
    *count = 0;
    return 0;
}

int32_t ExportDlgChangeModality()
{
    return 0;
}

int32_t ExportDlgRenderMaps(PluginObject, PluginImageRecord maps[10], int32_t, PluginImageRecord*)
{
    SExportDlgHost* host = SExportDlgHost::Current();
    ++host->renderedMaps;
    maps[0].pixels = host->texture.data();
    maps[0].width = maps[0].height = 256;
    return 0;
}

int32_t ExportDlgFreeMaps(PluginImageRecord maps[10], PluginImageRecord*)
{
    ++SExportDlgHost::Current()->freedMaps;
    maps[0].pixels = nullptr;
    return 0;
}

int32_t ExportDlgProgress(const char*, int32_t, int32_t)
{
    return 0;
}

// The export run stops at the format: enough to tell that "ok" exported.
int32_t ExportDlgFormatInfo(SIOFormatItem*, int32_t)
{
    ++SExportDlgHost::Current()->formatInfoCalls;
    return kPlugErrNullArg;
}

class ExportTerrainDlgDesktop : public HostTest {
protected:
    void SetUp() override
    {
        onServer_ = xtest::UseXServer(why_);
        HostTest::SetUp();
        UseSystemFile(*appl_);
        env_ = OpenData("exportterrain");
        SExportDlgHost::Current() = &host_;
        PluginHostTable& t = host_.table;
        t.HostGetDocument = &ExportDlgGetDocument;
        t.HostGetObjectType = &ExportDlgObjectType;
        t.HostGetObjectAttributes = &ExportDlgAttributes;
        t.HostGetModality = &ExportDlgModality;
        t.HostIncreaseModality = &ExportDlgChangeModality;
        t.HostDecreaseModality = &ExportDlgChangeModality;
        t.HostRenderTextureMaps = &ExportDlgRenderMaps;
        t.HostFreeTextureMaps = &ExportDlgFreeMaps;
        t.HostShowProgress = &ExportDlgProgress;
        t.HostGetFormatInfo = &ExportDlgFormatInfo;
        // A ridge along x: heights rise towards the middle column.
        for (int32_t z = 0; z < kExportDlgGrid; ++z)
            for (int32_t x = 0; x < kExportDlgGrid; ++x)
                grid_[size_t(z * kExportDlgGrid + x)] = uint16_t(20000 + 2500 * (8 - std::abs(x - 8)));
        record_.object = &record_;
        record_.objectType = 0x68666C64;
        record_.maps[0].valid = 1;
    }
    void TearDown() override
    {
        dialog_.reset();
        env_.reset();
        SExportDlgHost::Current() = nullptr;
        HostTest::TearDown();
        platform::ResetWindowing();
    }
    // The dialog attached to the host, the record and the grid, in the driver's order.
    bool Build()
    {
        dialog_.reset(CreateExportDialog(env_.get()));
        if (!dialog_)
            return false;
        dialog_->AttachHost(&record_, &host_.table);
        const float placement[12] = {1, 0, 0, 0, 1.0f / 4096, 0, 0, 0, 1, 0, 0, 0};
        dialog_->SetTerrainTransform(placement, 0, false);
        return dialog_->AttachTerrainGrid(kExportDlgGrid, kExportDlgGrid, grid_) == 0;
    }
    bool Ready() { return onServer_ && input_.Ok() && Build(); }
    // The desktop point of an element's middle, once the dialog has been shown where it runs.
    POINT MiddleOf(const char* name)
    {
        CElement* element = nullptr;
        EXPECT_EQ(dialog_->HoElement()->FindByPathName(name, element), kNoErr) << name;
        const CiRect at = element ? element->Location() : CiRect();
        return POINT{placed_.left + (at.left + at.right) / 2, placed_.top + (at.top + at.bottom) / 2};
    }
    void Place()
    {
        // Shown and hidden twice, so that it stands where the run shows it (the first show
        // centres it before it grows by its shadow).
        for (int i = 0; i < 2; ++i) {
            dialog_->ShowDialog(false);
            xtest::Pump(200);
            placed_ = platform::GetWindowRect(dialog_->DestWindow());
            dialog_->HideDialog();
            xtest::Pump(100);
        }
    }
    // Pixels of the preview's image that are not the background grey (0.7 of 255, 178).
    int TerrainPixels() const
    {
        CImage* image = dialog_->previewElement->Image();
        int n = 0;
        for (uint32_t y = 0; y < image->TotalRows(); ++y)
            for (uint32_t x = 0; x < image->UnitsPerRow(); ++x)
                n += (image->Get()[y * image->UnitsPerRow() + x].Get() & 0xFFFFFFu) != 0xB2B2B2u ? 1 : 0;
        return n;
    }

    bool onServer_ = false;
    std::string why_;
    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CExportTerrain> dialog_;
    SExportDlgHost host_;
    PluginExportRecord record_{};
    uint16_t grid_[kExportDlgGrid * kExportDlgGrid] = {};
    RECT placed_{};
};

TEST_F(ExportTerrainDlgDesktop, IsBuiltFromItsResourceWithEveryNameOrNotAtAll)
{
    ASSERT_TRUE(env_ && env_->IsValid());
    EXPECT_EQ(CreateExportDialog(nullptr), nullptr);
    {
        CExportTerrain probe;
        EXPECT_EQ(probe.SetupElements(env_.get()), kNoErr);
    }
    ASSERT_TRUE(Build());
    EXPECT_EQ(CExportTerrain::Current(), dialog_.get());
    for (int i = 0; i < CExportTerrain::kMapBoxes; ++i) {
        ASSERT_NE(dialog_->mapBoxes[i], nullptr) << i;
        ASSERT_NE(dialog_->mapTexts[i], nullptr) << i;
    }
    EXPECT_NE(dialog_->sliderBall, nullptr);
    EXPECT_STREQ(dialog_->polygonFormat, "%ld Polygons");
    EXPECT_STREQ(dialog_->modeNames[1], "Adaptive Triangulation");
    EXPECT_EQ(dialog_->mapWidth, 256);
    // The placement moved by -32767 elevation units along its own vertical.
    EXPECT_FLOAT_EQ(dialog_->terrainTransform.m[10], -32767.0f / 4096);
    EXPECT_FLOAT_EQ(dialog_->inverseTerrainTransform.m[4], 4096.0f);
    // A layout without the names is no dialog.
    std::unique_ptr<CResourceEnv> other = OpenData("objloader");
    EXPECT_EQ(CreateExportDialog(other.get()), nullptr);

    CExportTerrain unattached;
    EXPECT_EQ(unattached.Run(), 13) << "no document";
}

TEST_F(ExportTerrainDlgDesktop, ThePreviewDrawsTheTerrainAndNavigationFollowsTheModifiers)
{
    ASSERT_TRUE(Build());
    ASSERT_EQ(dialog_->CreatePreview(), 0);
    dialog_->InitCamera();
    EXPECT_FLOAT_EQ(dialog_->uniformScale, 1.0f / 16);
    EXPECT_FLOAT_EQ(dialog_->target.y, 16.0f / 16 / 3);
    EXPECT_FLOAT_EQ(dialog_->pan.z, -1.25f * std::sqrt(2.0f * 256) / 16);
    CPB_Point3d z;
    dialog_->cameraToWorld.Row2(z);
    EXPECT_FLOAT_EQ(dialog_->context->Light(0)->direction.x, -z.x) << "the headlight looks along the camera";
    dialog_->mesh.SetResolutionFraction(1, false);
    ASSERT_EQ(dialog_->RenderPreview(), 0);
    const int shaded = TerrainPixels();
    EXPECT_GT(shaded, 2000) << "the terrain covers a good part of the 320 x 240 preview";
    ASSERT_EQ(dialog_->SetRenderMode(0, false, true), 0);
    EXPECT_LT(TerrainPixels(), shaded) << "wire draws lines only";

    struct Case {
        bool command, shift, option, space;
        float dYaw, dPanX, dPanZ, dCentreX, dProjectionX;
    } cases[] = {
        {false, false, false, false, 10 * 0.0052359867f, 0, 0, 0, 0},  // rotate
        {true, false, false, false, 0, 0, 0, 0, 0},                    // zoom, capped at 0.1 below
        {true, false, false, true, 0, -0.04f, 0, 0, 0},                // pan
        {false, false, false, true, 0, 0, 0, 10, 0},                   // move the image
        {false, false, true, true, 0, 0, 0, 0, 10},                    // stretch it
    };
    for (const Case& c : cases) {
        const float yaw = dialog_->yaw, panX = dialog_->pan.x, centre = dialog_->screenCentre.x,
                    projection = dialog_->projection.x;
        ASSERT_EQ(dialog_->NavigateStep(10, 5000, c.command, c.shift, c.option, c.space), 0);
        EXPECT_FLOAT_EQ(dialog_->yaw - yaw, c.dYaw);
        EXPECT_NEAR(dialog_->pan.x - panX, c.dPanX, 1e-6);
        EXPECT_FLOAT_EQ(dialog_->screenCentre.x - centre, c.dCentreX);
        EXPECT_FLOAT_EQ(dialog_->projection.x - projection, c.dProjectionX);
    }
    EXPECT_LE(dialog_->pan.z, 0.1f) << "zooming cannot pass the distance 0.1";
    const CPB_Point3d light = dialog_->context->Light(0)->direction;
    ASSERT_EQ(dialog_->NavigateStep(30, 0, false, false, true, false), 0);
    EXPECT_EQ(dialog_->context->Light(0)->direction.x, light.x) << "rotating with Option keeps the headlight";
    EXPECT_EQ(dialog_->TearDown(), 0);
    EXPECT_EQ(dialog_->context, nullptr);
}

TEST_F(ExportTerrainDlgDesktop, ClicksAndKeysChangeTheModeAndEscapeCancels)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    const POINT wire = MiddleOf("wire");
    int32_t result = -1;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            input.Click(wire.x, wire.y);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            input.Key(XK_Tab);  // wire to shaded
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            input.Key(XK_Tab);  // shaded to textured: the preview map is rendered
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (const char* dir = std::getenv("QUARN_SHOT_DIR"))
                (void)uires::WritePng((std::string(dir) + "/export-terrain.png").c_str(),
                                      GrabScreen(input.Display(), placed_.left - 10, placed_.top - 10,
                                                 placed_.right - placed_.left + 20, placed_.bottom - placed_.top + 20));
            input.Type("5");    // maps of 1024
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            input.Key(XK_Escape);
        });
        result = dialog_->Run();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog_->renderMode, 2);
    EXPECT_EQ(host_.renderedMaps, 1);
    EXPECT_GE(host_.freedMaps, 1) << "the preview maps go back to the host";
    EXPECT_EQ(dialog_->mapWidth, 1024);
    EXPECT_EQ(host_.formatInfoCalls, 0) << "cancelled: nothing exported";
    EXPECT_FALSE(dialog_->Visible());
}

TEST_F(ExportTerrainDlgDesktop, OkReleasedOutsideDoesNothingAndAClickExports)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    const POINT ok = MiddleOf("ok");
    int32_t result = -1;
    int callsAfterOutside = -1;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            input.MoveTo(ok.x, ok.y);
            input.Button(1, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            input.MoveTo(ok.x - 200, ok.y - 150);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            input.Button(1, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            callsAfterOutside = SExportDlgHost::Current()->formatInfoCalls;
            input.Click(ok.x, ok.y);
        });
        result = dialog_->Run();
    }
    EXPECT_EQ(callsAfterOutside, 0);
    EXPECT_EQ(host_.formatInfoCalls, 1) << "the second click exported once";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record_.maps[0].width, 256) << "the map size went into the records";
}

} // namespace
