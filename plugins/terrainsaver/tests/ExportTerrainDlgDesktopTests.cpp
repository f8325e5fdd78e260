// The terrain export's options dialog built from the compiled exportterrain.dat over a small
// host of fakes, and run on a real X server with pointer and key events sent from a second
// connection while its modal loop runs.

#include "plugins/terrainsaver/ExportTerrainDlg.h"
#include "plugins/terrainsaver/TerrainExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/WinShim.h"
#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/HeldPixels.h"
#include "ui/tests/ScreenGrab.h"
#include "ui/tests/UiDataFixture.h"
// The X server's headers come last: their macros would rewrite names above.
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"
#include "platform/tests/XPopupMenuPick.h"

namespace {

// An odd width gives the ridge a middle column: the grid stands at 40000 at x 8 and falls by 2500
// a column to 20000 at x 0 and x 16.
constexpr int32_t kExportDlgGrid = 17;

// What the fake host saw.
struct SExportDlgHost {
    int formatInfoCalls = 0;
    int renderedMaps = 0;
    int freedMaps = 0;
    float base = 0.0f;  // the object's low cut, a fraction of the height range
    int32_t objectType = 0x68666C64;  // 'hfld'; 'symh' for a symmetric terrain
    int32_t mapsAnswer = 0;           // what rendering the preview maps answers
    // The fake lends these pixels to the dialog by pointer instead of copying them, so the vector
    // must not be resized while a textured preview is using them.
    std::vector<uint32_t> texture = std::vector<uint32_t>(256 * 256, 0xFF20C040u);
    PluginHostTable table{};
    // The host's entries are plain function pointers whose arguments do not lead back to the test,
    // so they reach its data through this one pointer. SetUp sets it and TearDown clears it; a
    // fake that reads it outside that span would follow null.
    static SExportDlgHost*& Current()
    {
        static SExportDlgHost* current = nullptr;
        return current;
    }
};

// Its address serves as the document handle. The fakes ignore the value; it matters only that it
// is not null.
int ExportDlgDocument;

PluginDoc ExportDlgGetDocument()
{
    return &ExportDlgDocument;
}

int32_t ExportDlgObjectType(PluginDoc, PluginObject, int32_t* type)
{
    *type = SExportDlgHost::Current()->objectType;
    return 0;
}

// Selector 12 is the one answered here: a box from -8 to 8 on each axis. Its edge of 16 is where
// the camera test's scale of 1/16 comes from. Another selector gets an error and leaves the data
// unwritten.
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
    // Counted before the refusal below, so a rendering that the test lets fail is counted as well.
    ++host->renderedMaps;
    if (host->mapsAnswer)
        return host->mapsAnswer;
    maps[0].pixels = host->texture.data();
    maps[0].width = maps[0].height = 256;
    return 0;
}

int32_t ExportDlgFreeMaps(PluginImageRecord maps[10], PluginImageRecord*)
{
    ++SExportDlgHost::Current()->freedMaps;
    // Nothing is released, since the pixels belong to the fake host's vector. Clearing the pointer
    // takes them out of the record.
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

int32_t ExportDlgDataFolder(char* path, int32_t size)
{
    // snprintf returns the length the whole path would have, so a result of size or more means it
    // was cut, and the call then answers with an error.
    return std::snprintf(path, size_t(size), "%s/", QUARN_PLUGIN_DATA_DIR) < size ? 0 : kPlugErrNullArg;
}

int32_t ExportDlgValue(PluginDoc, PluginObject, int32_t id, float* value)
{
    *value = id == 1 ? SExportDlgHost::Current()->base : 1.0f;
    return 0;
}

int32_t ExportDlgObjectAttributes(PluginDoc doc, PluginObject object, int32_t selector, float* data)
{
    if (selector == 0 || selector == 5) {
        // Three axis rows of three numbers and then the move. The vertical axis is scaled by
        // 1/4096, so 4096 elevation steps make one unit of height.
        const float identity[12] = {1, 0, 0, 0, 1.0f / 4096, 0, 0, 0, 1, 0, 0, 0};
        std::memcpy(data, identity, sizeof identity);
        return 0;
    }
    return ExportDlgAttributes(doc, object, selector, data);
}

// The host's image-type menu answers with the next of these names, extensions and options.
struct SExportDlgImageType {
    const char* name;
    const char* extension;
    int32_t option;
};
// Filled by a test before its clicks. It outlives the fixture, so answers left unused would be
// given to the next test that asks for a type.
std::vector<SExportDlgImageType> gExportDlgImageTypes;

int32_t ExportDlgChooseImageType(char* name, int32_t size, char* extension, int32_t* option)
{
    if (gExportDlgImageTypes.empty())
        return kPlugErrNullArg;
    // Copied out before the erase, which would leave a reference to the front element dangling.
    // One answer is used up per call, and an empty list answers with an error, after which the
    // dialog gets no name.
    const SExportDlgImageType next = gExportDlgImageTypes.front();
    gExportDlgImageTypes.erase(gExportDlgImageTypes.begin());
    std::snprintf(name, size_t(size), "%s", next.name);
    std::snprintf(extension, 8, "%s", next.extension);
    *option = next.option;
    return 0;
}

// The plug-in's own format: no delegate.
int32_t ExportDlgOwnFormat(SIOFormatItem* item, int32_t)
{
    *item = SIOFormatItem{};
    return 0;
}

// Holds the fake host, an export record and a dialog built over them. Tests of the drawing call
// the dialog's methods directly; tests of input need a server and the input extension, skip
// without them, and run the modal loop while a driver sends events. A test through the export
// selector does not build the dialog, because the module makes its own.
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
        t.HostChooseImageType = &ExportDlgChooseImageType;
        // A ridge along x: heights rise towards the middle column.
        for (int32_t z = 0; z < kExportDlgGrid; ++z)
            for (int32_t x = 0; x < kExportDlgGrid; ++x)
                grid_[size_t(z * kExportDlgGrid + x)] = uint16_t(20000 + 2500 * (8 - std::abs(x - 8)));
        // The fakes ignore the object handle, so the record's own address will do. One map, the
        // first, is offered; a test that needs others sets them before it builds or runs a dialog.
        record_.object = &record_;
        record_.objectType = 0x68666C64;
        record_.maps[0].valid = 1;
    }
    void TearDown() override
    {
        // The dialog goes first, while the resource it was built from and the host it is attached
        // to are still there. The fakes' pointer is cleared only after it, and windowing is reset
        // last.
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
        // The placement is set before the grid is attached. In this call width 0 and false mean a
        // terrain that is not symmetric; BuildWide passes the real width.
        dialog_->SetTerrainTransform(placement, 0, false);
        return dialog_->AttachTerrainGrid(kExportDlgGrid, kExportDlgGrid, grid_) == 0;
    }
    // Evaluated from left to right, so no dialog is built when there is no server or no test
    // input.
    bool Ready() { return onServer_ && input_.Ok() && Build(); }
    // A ridge of any width, plain or symmetric.
    bool BuildWide(int32_t width, bool symmetric)
    {
        // Kept in a member because the dialog is given a pointer to it. Heights rise from 20000 at
        // the edge to the middle: with a width of 100, column 50 stands at 20000 + 20000 x 50 /
        // 100 = 30000.
        wide_.assign(size_t(width) * size_t(width), 0);
        for (int32_t z = 0; z < width; ++z)
            for (int32_t x = 0; x < width; ++x)
                wide_[size_t(z) * size_t(width) + size_t(x)] = uint16_t(20000 + 20000 * (x < width / 2 ? x : width - x) / width);
        dialog_.reset(CreateExportDialog(env_.get()));
        if (!dialog_)
            return false;
        dialog_->AttachHost(&record_, &host_.table);
        const float placement[12] = {1, 0, 0, 0, 1.0f / 4096, 0, 0, 0, 1, 0, 0, 0};
        dialog_->SetTerrainTransform(placement, width, symmetric);
        return dialog_->AttachTerrainGrid(width, width, wide_.data()) == 0;
    }
    // Runs the dialog while steps send their input, then Escape.
    int32_t RunWith(const std::function<void(xtest::CXInput&)>& steps)
    {
        // Escape ends the run; on a busy machine a key can come before the dialog takes keys
        // again, so it is sent again until the run has ended (at most ten times).
        std::atomic<bool> ended{false};
        // The steps run beside the modal loop, which holds this thread until the dialog closes.
        // The flag is atomic because both sides use it, and it is declared before the driver so
        // that it outlives it.
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            steps(input);
            for (int i = 0; i < 10 && !ended; ++i) {
                input.Key(XK_Escape);
                // Waits in slices of 50 ms, about a second between two Escapes, and stops early
                // once the run has ended so that no spare key is sent.
                for (int k = 0; k < 20 && !ended; ++k)
                    Settle(50);
            }
        });
        const int32_t result = dialog_->Run();
        ended = true;
        return result;
    }
    static void Settle(int milliseconds = 300) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    // Measured from the groove's left end, not from the dialog's, so a desktop position adds the
    // window's left and the groove's left to it.
    int32_t BallLeft() const { return dialog_->sliderBall->Location().left; }
    // The host services the export selector asks for, with the ridge as the record's height field
    // and the plug-in's own format.
    void UseModuleHost()
    {
        // Call it after SetUp, whose table it partly replaces. The attribute fake is exchanged for
        // one that also answers the transforms, and the format fake for one that succeeds, so that
        // an export runs past the format.
        PluginHostTable& t = host_.table;
        t.HostGetPlugInDataFolder = &ExportDlgDataFolder;
        t.HostGetObjectValue = &ExportDlgValue;
        t.HostGetObjectAttributes = &ExportDlgObjectAttributes;
        t.HostGetFormatInfo = &ExportDlgOwnFormat;
        field_.width = field_.height = kExportDlgGrid;
        field_.bytesPerSample = 2;
        field_.maximum = 65535;
        field_.samples = grid_;
        record_.data = &field_;
    }
    // The desktop point of an element's middle, once the dialog has been shown where it runs.
    POINT MiddleOf(const char* name)
    {
        // Place must have run, since the element's location is relative to the window and is moved
        // by where that stood. A missing name is reported with EXPECT because ASSERT cannot be
        // used in a function that returns a value.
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
            // Read while the window is shown; the second pass overwrites the first, whose position
            // is not yet the final one.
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
        // The alpha byte is masked off, so a difference there alone does not count as terrain.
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
    PluginHeightFieldRecord field_{};
    uint16_t grid_[kExportDlgGrid * kExportDlgGrid] = {};
    std::vector<uint16_t> wide_;
    // Filled by Place and all zero until then; positions taken earlier would be relative to the
    // desktop's corner.
    RECT placed_{};
};

TEST_F(ExportTerrainDlgDesktop, IsBuiltFromItsResourceWithEveryNameOrNotAtAll)
{
    ASSERT_TRUE(env_ && env_->IsValid());
    EXPECT_EQ(CreateExportDialog(nullptr), nullptr);
    {
        // Setting up a bare dialog gives the result code that CreateExportDialog reduces to null
        // or not null. The block ends the probe before the real dialog is built and the current
        // one is looked at.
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
    // Element 4 is the vertical scale, 1/4096 in the placement, so its inverse is 4096.
    EXPECT_FLOAT_EQ(dialog_->inverseTerrainTransform.m[4], 4096.0f);
    // A layout without the names is no dialog.
    std::unique_ptr<CResourceEnv> other = OpenData("objloader");
    EXPECT_EQ(CreateExportDialog(other.get()), nullptr);

    // Never attached to a host, so Run has no document to ask for and returns at once without
    // opening a window. The test therefore needs no X server.
    CExportTerrain unattached;
    EXPECT_EQ(unattached.Run(), 13) << "no document";
}

TEST_F(ExportTerrainDlgDesktop, ThePreviewDrawsTheTerrainAndNavigationFollowsTheModifiers)
{
    ASSERT_TRUE(Build());
    ASSERT_EQ(dialog_->CreatePreview(), 0);
    dialog_->InitCamera();
    // The box's edge of 16 is scaled to 1. The camera looks at a third of that height and stands
    // back 1.25 times the diagonal of the ground: sqrt(512) / 16 is about 1.414, which gives a
    // distance of about 1.77.
    EXPECT_FLOAT_EQ(dialog_->uniformScale, 1.0f / 16);
    EXPECT_FLOAT_EQ(dialog_->target.y, 16.0f / 16 / 3);
    EXPECT_FLOAT_EQ(dialog_->pan.z, -1.25f * std::sqrt(2.0f * 256) / 16);
    CPB_Point3d z;
    // The third row is the camera's z axis in the world, and the light is compared with its
    // negative.
    dialog_->cameraToWorld.Row2(z);
    EXPECT_FLOAT_EQ(dialog_->context->Light(0)->direction.x, -z.x) << "the headlight looks along the camera";
    dialog_->mesh.SetResolutionFraction(1, false);
    ASSERT_EQ(dialog_->RenderPreview(), 0);
    const int shaded = TerrainPixels();
    EXPECT_GT(shaded, 2000) << "the terrain covers a good part of the 320 x 240 preview";
    ASSERT_EQ(dialog_->SetRenderMode(0, false, true), 0);
    EXPECT_LT(TerrainPixels(), shaded) << "wire draws lines only";
    dialog_->showNormals = 1;
    ASSERT_EQ(dialog_->SetRenderMode(1, false, true), 0);
    int yellow = 0;
    CImage* image = dialog_->previewElement->Image();
    for (uint32_t p = 0; p < image->UnitsPerRow() * image->TotalRows(); ++p) {
        // Both red and green must pass 200. The background has 178 in each channel and the surface
        // colour has 139 in green, so neither counts as yellow by itself.
        const uint32_t c = image->Get()[p].Get();
        yellow += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 100 ? 1 : 0;
    }
    EXPECT_GT(yellow, 20) << "the vertex normals drawn in yellow";
    dialog_->showNormals = 0;

    // The modifiers choose what a movement of 10 across and 5000 down does. Ten pixels turn by
    // 0.052 radians, or 3 degrees, and pan by 10 x 0.004; the image moves or stretches by 10
    // itself. The huge vertical part drives the zoom into its limit, which is checked after the
    // loop.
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
        // The cases share one camera and run one after another, so each compares the change it
        // made and not the absolute values.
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
    // Compared exactly: with Option held the light must keep its value, not merely come out close
    // to it.
    EXPECT_EQ(dialog_->context->Light(0)->direction.x, light.x) << "rotating with Option keeps the headlight";
    // The swatches and the picker.
    ASSERT_EQ(dialog_->UpdateSwatches(), 0);
    // The pixels may be read only while they are held, so the value is copied out before the
    // holder goes. An image that cannot be held gives 0, which matches none of the colours
    // expected below.
    auto first = [](CImElement* e) {
        const CHeldPixels held(e->Image());
        return held.IsValid() ? e->Image()->Get()[0].Get() & 0xFFFFFFu : 0u;
    };
    EXPECT_EQ(first(dialog_->backSwatch), 0xB2B2B2u);
    EXPECT_EQ(first(dialog_->shadedSwatch), 0xE78B68u);
    EXPECT_EQ(first(dialog_->wireSwatch), 0x333333u);
    CImage* field = dialog_->picker->Image();
    const CHeldPixels heldField(field);
    ASSERT_TRUE(heldField.IsValid());
    const uint32_t w = field->UnitsPerRow();
    // The picker's image starts with the hue strip. The field begins at row 10, where saturation
    // grows from 0 at the left to full at the right.
    EXPECT_EQ(field->Get()[0].Get() & 0xFFFFFFu, 0xFF0000u) << "the strip starts red";
    EXPECT_EQ(field->Get()[10 * w].Get() & 0xFFFFFFu, 0xFFFFFFu) << "saturation 0, value 1";
    EXPECT_EQ(field->Get()[99 * w + w - 1].Get() & 0xFF000000u, 0xFF000000u);
    EXPECT_EQ(dialog_->ApplyColour("back color", 0xFFFFFF), 26);
    // White comes out as 255 / 256 and not as 1, because a colour byte is divided by 256. An
    // unknown element name answers 0, a known one does not.
    EXPECT_EQ(dialog_->context->GetBackgroundColor().x, 0.99609375f);
    EXPECT_EQ(dialog_->ApplyColour("other", 0xFFFFFF), 0);
    // This is the dialog's own TearDown, which gives up the preview's context, and not the
    // fixture's.
    EXPECT_EQ(dialog_->TearDown(), 0);
    EXPECT_EQ(dialog_->context, nullptr);
}

// A cancelled rendering of the preview maps leaves the mode and its checks; the wire overlay
// is drawn over shaded surfaces only; after a symmetric terrain's mirrored half the winding is
// back.
TEST_F(ExportTerrainDlgDesktop, TheModesKeepTheirChecksAndTheOverlayDrawsOverSurfacesOnly)
{
    host_.objectType = 0x73796D68;  // 'symh'
    ASSERT_TRUE(BuildWide(kExportDlgGrid, true));
    dialog_->symmetric = 1;  // as Run takes it from the object's type
    dialog_->mesh.SetSymmetric(true);
    ASSERT_EQ(dialog_->CreatePreview(), 0);
    dialog_->InitCamera();
    dialog_->mesh.SetResolutionFraction(1, false);
    ASSERT_EQ(dialog_->SetRenderMode(1, true, true), 0);
    // Taken after one complete drawing of both halves; the mirrored half needs the opposite
    // winding, so a later difference would mean that it was left turned round.
    const uint8_t winding = dialog_->context->frontFace;
    // Cancelling is no error: SetRenderMode still answers 0, but mode 1, its check and the missing
    // texture stay as they were.
    host_.mapsAnswer = 10022;  // the user cancels the maps' progress
    EXPECT_EQ(dialog_->SetRenderMode(2, true, true), 0);
    EXPECT_EQ(dialog_->renderMode, 1);
    EXPECT_EQ(dialog_->previewTexture, nullptr);
    EXPECT_FLOAT_EQ(dialog_->shadedCheck->ImOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(dialog_->texturedCheck->ImOpacity(), 0.0f);

    CImage* image = dialog_->previewElement->Image();
    // Returns a copy, because each drawing goes into the same image and would otherwise change the
    // result kept from the one before.
    const auto pixels = [image] {
        return std::vector<CImVector>(image->Get(), image->Get() + image->UnitsPerRow() * image->TotalRows());
    };
    const auto drawn = [&](int32_t mode, uint8_t overlay) {
        // Set before the mode, since SetRenderMode draws at once and the overlay has to be known
        // by then.
        dialog_->wireOverlay = overlay;
        EXPECT_EQ(dialog_->SetRenderMode(mode, true, true), 0);
        return pixels();
    };
    const auto same = [](const std::vector<CImVector>& a, const std::vector<CImVector>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), [](CImVector x, CImVector y) { return x.Get() == y.Get(); });
    };
    // These are evaluated from left to right, so the last drawing is the shaded one with the
    // overlay on. The overlay's check, tested below, depends on that order.
    const std::vector<CImVector> wire = drawn(0, 0), wireCombo = drawn(0, 1), shaded = drawn(1, 0),
                                 shadedCombo = drawn(1, 1);
    EXPECT_TRUE(same(wire, wireCombo)) << "wire mode draws no overlay";
    EXPECT_FALSE(same(shaded, shadedCombo)) << "shaded mode does";
    EXPECT_FLOAT_EQ(dialog_->comboCheck->ImOpacity(), 1.0f);
    EXPECT_EQ(dialog_->context->frontFace, winding) << "the winding is back after the mirrored half";
    EXPECT_EQ(dialog_->TearDown(), 0);
}

// The 17 x 17 terrain drawn shaded into a 64 x 48 target matches the stored image pixel for
// pixel (QUARN_WRITE_GOLDEN=1 writes the stored image again after a deliberate change).
TEST_F(ExportTerrainDlgDesktop, TheSmallTerrainDrawsItsStoredImageExactly)
{
    ASSERT_TRUE(Build());
    ASSERT_EQ(dialog_->CreatePreview(), 0);
    constexpr int32_t kW = 64, kH = 48;
    std::vector<uint32_t> pixels(size_t(kW) * kH, 0);
    CPB_PixelDesc target;
    target.Init(reinterpret_cast<uint8_t*>(pixels.data()), kW * 4, kW, kH, 32, 32, 4, true, 0);
    ASSERT_TRUE(dialog_->context->SetTarget(target));
    // The preview's depth buffer belongs to the 320 x 240 target, so one for the new size is made
    // once the target has been exchanged and before anything is drawn.
    ASSERT_TRUE(dialog_->context->CreateDepthBuffer());
    dialog_->InitCamera();
    // The camera framed for the 320 x 240 preview, scaled to the small target.
    dialog_->screenCentre = {kW * 0.5f, kH * 0.5f, 0};
    // The scale becomes 300 x 64 / 320 = 60. The vertical one is negative because y grows
    // downwards on the screen and upwards in the terrain.
    dialog_->projection = {300.0f * kW / 320, -300.0f * kW / 320, 1};
    dialog_->mesh.SetResolutionFraction(1, false);
    ASSERT_EQ(dialog_->RenderPreview(), 0);
    std::vector<uint8_t> rgb;
    // Bytes go out in the order red, green, blue that a binary PPM wants; alpha is dropped and so
    // is not compared.
    for (uint32_t p : pixels) {
        rgb.push_back(uint8_t(p >> 16));
        rgb.push_back(uint8_t(p >> 8));
        rgb.push_back(uint8_t(p));
    }
    // The size is spelled out in the text and must be changed together with kW and kH. The header
    // has 13 bytes and the pixels 64 x 48 x 3 = 9216.
    const std::string header = "P6\n64 48\n255\n";
    const std::string golden = std::string(QUARN_TERRAINSAVER_TEST_DIR) + "/data/terrain17_64x48.ppm";
    const auto write = [&](const std::string& path) {
        // The ASSERT in this lambda leaves only the lambda, so the test itself goes on when the
        // file cannot be opened.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(header.data(), 1, header.size(), f);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    };
    // Written before the stored image is read, so a run that renews it then compares with the new
    // file.
    if (const char* again = std::getenv("QUARN_WRITE_GOLDEN"); again && std::strcmp(again, "1") == 0)
        write(golden);
    std::vector<uint8_t> stored;
    if (FILE* f = std::fopen(golden.c_str(), "rb")) {
        uint8_t buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            stored.insert(stored.end(), buffer, buffer + n);
        std::fclose(f);
    }
    // A file that cannot be opened leaves the vector empty and ends the test here, before the
    // comparisons below index into it.
    ASSERT_EQ(stored.size(), header.size() + rgb.size()) << golden;
    EXPECT_EQ(std::memcmp(stored.data(), header.data(), header.size()), 0);
    size_t differing = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        differing += stored[header.size() + i] != rgb[i];
    if (differing)
        write(::testing::TempDir() + "terrain17_64x48.ppm");
    EXPECT_EQ(differing, 0u) << "the image drawn is in " << ::testing::TempDir() << "terrain17_64x48.ppm";
    // Guards the stored image too: a blank one, once written, would match a blank drawing in every
    // pixel. 300 of the 3072 pixels must differ from the background.
    size_t terrain = 0;
    for (uint32_t p : pixels)
        terrain += (p & 0xFFFFFFu) != 0xB2B2B2u;
    EXPECT_GT(terrain, 300u) << "the terrain fills a good part of the target";
    EXPECT_EQ(dialog_->TearDown(), 0);
}

TEST_F(ExportTerrainDlgDesktop, ClicksAndKeysChangeTheModeAndEscapeCancels)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    const POINT wire = MiddleOf("wire");
    int32_t result = -1;
    {
        // The driver lives in a block of its own that ends before the checks, so no more input is
        // being sent when the dialog's state is read. The pauses give the modal loop time to
        // handle one event before the next.
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            input.Click(wire.x, wire.y);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            input.Key(XK_Tab);  // wire to shaded
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            input.Key(XK_Tab);  // shaded to textured: the preview map is rendered
            // Tab goes through the modes in order, 0 to 1 to 2. Only mode 2 needs the host's map,
            // hence exactly one rendering is expected.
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

// A drag of the slider ball is relative: the pointer is put back at the press after every move,
// the ball travels by the movement, and on release the pointer stands on the ball's centre.
TEST_F(ExportTerrainDlgDesktop, DraggingTheBallMovesItByThePointersMovementAndLeavesThePointerOnIt)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    const CiRect groove = dialog_->sliderGroove->Location();
    int32_t leftBefore = -1, leftAfter = -1, leftClicked = -1;
    int pointerX = -1, pointerY = -1, heldX = -1;
    int32_t result = -1;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            leftBefore = dialog_->sliderBall->Location().left;  // where Run put it (0.4 of the travel)
            // The ball is 12 pixels wide, so 6 is added to its left edge to press on its centre.
            const int x = placed_.left + groove.left + leftBefore + 6, y = placed_.top + groove.top + 6;
            std::thread watch([&] {
                // Half-way through the drag the pointer still stands at the press.
                std::this_thread::sleep_for(std::chrono::milliseconds(100 + 3 * 40 + 20));
                Window root, child;
                int rx = 0, ry = 0, wx = 0, wy = 0;
                unsigned mask = 0;
                // A connection of its own, since the driver's is busy sending the drag at the same
                // time.
                Display* own = XOpenDisplay(nullptr);
                // The drag goes 30 pixels in 6 steps of 5. The pointer is put back after each, so
                // halfway through it may stand at most one step away from the press.
                if (own && XQueryPointer(own, DefaultRootWindow(own), &root, &child, &rx, &ry, &wx, &wy, &mask))
                    heldX = rx - x;
                if (own)
                    XCloseDisplay(own);
            });
            input.HandDragBy(x, y, 30, 0, 6, 40);
            // Joined before anything else is done, because the thread writes to variables of this
            // function.
            watch.join();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            leftAfter = dialog_->sliderBall->Location().left;
            Window root, child;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            if (XQueryPointer(input.Display(), DefaultRootWindow(input.Display()), &root, &child, &rx, &ry, &wx, &wy,
                              &mask))
                pointerX = rx, pointerY = ry;
            // A click in the groove centres the ball on it.
            input.Click(placed_.left + groove.left + 40, placed_.top + groove.top + 6);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            leftClicked = dialog_->sliderBall->Location().left;
            input.Key(XK_Escape);
        });
        result = dialog_->Run();
    }
    EXPECT_EQ(result, 0);
    ASSERT_GE(leftBefore, 0);
    EXPECT_GT(leftAfter, leftBefore) << "the ball followed the movement";
    EXPECT_LE(leftAfter - leftBefore, 30) << "by no more than the pointer moved";
    EXPECT_LE(std::abs(heldX), 5) << "during the drag the pointer is put back at the press";
    EXPECT_NEAR(pointerX, placed_.left + groove.left + leftAfter + 6, 1) << "released on the ball's centre";
    EXPECT_NEAR(pointerY, placed_.top + groove.top + 6, 1);
    // A click at 40 in the groove puts the ball's centre there, so its left edge is 40 - 6 = 34.
    EXPECT_EQ(leftClicked, 40 - 6);
}

// The triangulation and polygon menus pop up where they are clicked: "Adaptive Triangulation"
// switches the builder to its adaptive triangulation; with the plug-in's own format "Maximum Is
// Current" takes the level the builder stands at as the upper limit.
TEST_F(ExportTerrainDlgDesktop, TheTriangulationAndPolygonMenusPopUpAndTheirChoicesApply)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    // The modal loop is not run here. The dialog is only shown, and pumping messages on this
    // thread handles the click and the menu.
    dialog_->ShowDialog(false);
    xtest::Pump(200);
    ASSERT_EQ(dialog_->gridMode, 1);
    const auto pick = [&](const char* element, int row) {
        const POINT at = MiddleOf(element);
        // Made before the click, so that it is ready to choose the row when the menu opens. Rows
        // count from 0.
        xtest::CPopupMenuPick menu(input_, row);
        input_.Click(at.x, at.y);
        xtest::Pump(900);
        EXPECT_TRUE(xtest::CPopupMenuPick::Picked()) << element << " pops up its menu";
        const RECT r = xtest::CPopupMenuPick::Menu();
        EXPECT_LE(std::abs(r.left - at.x), 2) << "at the pointer";
    };
    pick("render options", 1);
    // Menu rows and grid modes are numbered the opposite way: row 1 is adaptive and stands for
    // mode 0, row 0 is the grid and stands for mode 1.
    EXPECT_EQ(dialog_->gridMode, 0) << "adaptive";
    EXPECT_EQ(dialog_->mesh.gridMode, 0);
    dialog_->ownFormat = 1;  // as the export driver sets it for the plug-in's own format
    // An arbitrary level the builder does not stand at, so a choice that changed nothing would
    // show. Without a history the current level counts as 0.
    dialog_->mesh.maxLevel = 12345;
    pick("poly options", 1);
    EXPECT_EQ(dialog_->mesh.maxLevel, dialog_->mesh.history ? dialog_->mesh.history->GetLevel() : 0)
        << "the maximum is the current level";
    pick("render options", 0);
    EXPECT_EQ(dialog_->gridMode, 1) << "back to the grid";
    dialog_->HideDialog();
}

// Where Run starts the slider, and the polygon count it shows: 0.4 of a grid up to 128 samples
// wide, 64 (32 when symmetric) samples of a wider one; a symmetric terrain counts both halves.
TEST_F(ExportTerrainDlgDesktop, TheFirstResolutionFollowsTheWidthAndSymmetricCountsAreDoubled)
{
    if (!onServer_ || !input_.Ok())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    // Up to 128 wide the start is 0.4 of the width with the fraction cut: 100 gives 40, and 17
    // gives 6.8 and so 6. At 1025 the fixed 64 or 32 applies.
    struct Case {
        int32_t width;
        bool symmetric;
        int32_t samples;
    } cases[] = {{100, false, 40}, {1025, false, 64}, {1025, true, 32}, {17, true, 6}};
    for (const Case& c : cases) {
        // Set before the run, because Run asks the host for the type and takes the symmetry from
        // it.
        host_.objectType = c.symmetric ? 0x73796D68 : 0x68666C64;
        ASSERT_TRUE(BuildWide(c.width, c.symmetric)) << c.width;
        int32_t samples = -1;
        std::string count;
        long faces = -1;
        EXPECT_EQ(RunWith([&](xtest::CXInput&) {
                      // Read while the dialog is running, as Run sets the first resolution itself,
                      // and copied into variables of the test for the checks afterwards.
                      samples = dialog_->mesh.pointsPerRow;
                      faces = long(dialog_->mesh.FaceCount());
                      count = dialog_->polyCountText->TxString();
                  }),
                  0);
        EXPECT_EQ(samples, c.samples) << c.width;
        EXPECT_EQ(count, std::to_string(faces * (c.symmetric ? 2 : 1)) + " Polygons") << c.width;
    }
}

// "#" and "$" take the slider to its ends; "+" at the finest grid and "-" at two samples stay
// where they are. A Shift-drag of the ball steps the resolution by one a movement and stops at
// two samples.
TEST_F(ExportTerrainDlgDesktop, TheBudgetKeysAndTheShiftDragStopAtTheGridsLimits)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    const CiRect groove = dialog_->sliderGroove->Location();
    const int32_t travel = dialog_->SliderTravel();
    struct Seen {
        int32_t samples = -1, left = -1;
        float fraction = -1;
    } finest, plus, coarsest, minus, up, down;
    // Waits first, so that the key or drag just sent has been handled before the state is read.
    auto look = [&](Seen& seen) {
        Settle();
        seen = {dialog_->mesh.pointsPerRow, BallLeft(), dialog_->mesh.ResolutionFraction()};
    };
    auto shiftDrag = [&](xtest::CXInput& input, int dx, int steps) {
        // Shift is held through test events for the whole drag. It is synchronised and given 100
        // ms, so that the dialog knows of it when the button goes down.
        const KeyCode shift = XKeysymToKeycode(input.Display(), XK_Shift_L);
        XTestFakeKeyEvent(input.Display(), shift, 1, 0);
        XSync(input.Display(), 0);
        Settle(100);
        // The ball's position is asked for anew, since the keys or the drag before have moved it.
        const int x = placed_.left + groove.left + BallLeft() + 6, y = placed_.top + groove.top + 6;
        input.HandDragBy(x, y, dx, 0, steps, 60);
        XTestFakeKeyEvent(input.Display(), shift, 0, 0);
        XSync(input.Display(), 0);
    };
    EXPECT_EQ(RunWith([&](xtest::CXInput& input) {
                  input.Key(XK_numbersign, true);
                  look(finest);
                  // The key of "+" without Shift. It is sent while the grid is already at its
                  // finest, as "-" is sent below at the coarsest, so both must change nothing.
                  input.Key(XK_equal);
                  look(plus);
                  input.Key(XK_dollar, true);
                  look(coarsest);
                  input.Key(XK_minus);
                  look(minus);
                  shiftDrag(input, 24, 4);
                  look(up);
                  shiftDrag(input, -60, 10);
                  look(down);
              }),
              0);
    EXPECT_EQ(finest.samples, kExportDlgGrid);
    EXPECT_EQ(finest.left, travel);
    EXPECT_EQ(plus.samples, kExportDlgGrid) << "no finer than the grid";
    EXPECT_EQ(plus.left, travel);
    EXPECT_EQ(coarsest.samples, 2);
    EXPECT_EQ(coarsest.left, 0);
    EXPECT_EQ(minus.samples, 2) << "no coarser than two samples";
    // "$" puts the ball at the very left although two samples remain; "-" then places it by the
    // real resolution, 2 / 17 of the travel.
    EXPECT_EQ(minus.left, int32_t(float(travel) * 2 / kExportDlgGrid)) << "the slider at 2 of 17";
    // Four movements of 6 pixels: a plain drag that far stays at 2 samples; with Shift each
    // movement is one step.
    EXPECT_GE(up.samples, 3);
    EXPECT_LE(up.samples, 6);
    EXPECT_EQ(up.left, int32_t(float(travel) * up.fraction)) << "the ball shows the resolution";
    EXPECT_EQ(down.samples, 2) << "never past the coarsest";
}

// A channel the host does not offer stays unchecked and cannot be changed; pressing on box 2 and
// going over boxes 3 and 4 and back onto 2 toggles 2 twice, and each record's wanted flag ends as
// its box shows.
TEST_F(ExportTerrainDlgDesktop, MapBoxesToggleAsThePointerEntersThemAndOnlyWhereOffered)
{
    if (!onServer_ || !input_.Ok())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    // On the way in the flag says whether the host offers the channel, on the way out whether the
    // user wants it. It is therefore set before Build attaches the record. Channel 1 is the one
    // missing.
    for (int i = 0; i < 5; ++i)
        record_.maps[i].valid = i == 1 ? 0 : 1;
    ASSERT_TRUE(Build());
    Place();
    const POINT box1 = MiddleOf("map 1"), box2 = MiddleOf("map 2"), box3 = MiddleOf("map 3"), box4 = MiddleOf("map 4");
    float offeredOpacity = -1, missingOpacity = -1;
    EXPECT_EQ(RunWith([&](xtest::CXInput& input) {
                  offeredOpacity = dialog_->mapTexts[0]->TxOpacity();
                  missingOpacity = dialog_->mapTexts[1]->TxOpacity();
                  input.Click(box1.x, box1.y);
                  Settle();
                  input.MoveTo(box2.x, box2.y);
                  input.Button(1, true);
                  // Pressing on 2 clears it, entering 3 and 4 clears those, and coming back sets 2
                  // again. The pause before each move lets the dialog see the pointer in every
                  // box, instead of one jump across them.
                  for (const POINT& p : {box3, box4, box2}) {
                      Settle(150);
                      input.MoveTo(p.x, p.y);
                  }
                  Settle(150);
                  input.Button(1, false);
                  Settle();
              }),
              0);
    EXPECT_FLOAT_EQ(offeredOpacity, 1.0f);
    EXPECT_FLOAT_EQ(missingOpacity, 0.3f);
    const struct {
        int box;
        bool checked;
    } expected[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, false}};
    // Box 0 was never touched and stays set; box 1 was clicked, but it is not offered and stays
    // clear.
    for (const auto& e : expected) {
        EXPECT_EQ(dialog_->MapBoxChecked(e.box), e.checked) << e.box;
        EXPECT_EQ(record_.maps[e.box].valid, e.checked ? 1 : 0) << e.box;
    }
    EXPECT_FALSE(dialog_->MapBoxChecked(10)) << "the extra map is never offered here";
}

// The host's image type: a long label with an extension takes the small font, a short one the
// normal font; every record takes the extension and option, and a type without an extension
// clears them. The size menu's item for 1024 sets maps of 2048 when the sixth is chosen.
TEST_F(ExportTerrainDlgDesktop, TheImageTypeAndTheSizeMenuGoIntoEveryRecord)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    dialog_->ShowDialog(false);
    xtest::Pump(200);
    const POINT size = MiddleOf("size options");
    {
        // Row 5 counted from 0 is the sixth item, and it sets width and height together.
        xtest::CPopupMenuPick menu(input_, 5);
        input_.Click(size.x, size.y);
        xtest::Pump(900);
        EXPECT_TRUE(xtest::CPopupMenuPick::Picked());
    }
    EXPECT_EQ(dialog_->mapWidth, 2048);
    EXPECT_EQ(dialog_->mapHeight, 2048);
    EXPECT_STREQ(dialog_->resXText->TxString(), "2048");
    dialog_->HideDialog();
    // One answer for each of the three clicks below, so the list is empty again when the test
    // ends.
    gExportDlgImageTypes = {{"Windows Bitmap (*.bmp)", "bmp", 3}, {"Targa (*.tga)", "tga", 5}, {"Default", "", 7}};
    const POINT format = MiddleOf("format options");
    struct Seen {
        std::string label, extension;
        bool small = false;
        std::string recordExtension;
        int32_t option = -1;
    } seen[3];
    EXPECT_EQ(RunWith([&](xtest::CXInput& input) {
                  for (Seen& s : seen) {
                      input.Click(format.x, format.y);
                      Settle();
                      s.label = dialog_->formatText->TxString();
                      s.extension = dialog_->formatExtText->TxString();
                      // The 14 letters of "Windows Bitmap" with an extension beside them take the
                      // small font, the 5 of "Targa" do not.
                      s.small = dialog_->formatText->TxStyle() == dialog_->smallFormatFont;
                      // The extension is read from one of the numbered maps and the option from
                      // the extra map, so both kinds of record are covered.
                      s.recordExtension = record_.maps[4].extension;
                      s.option = record_.extraMap.formatOption;
                  }
              }),
              0);
    EXPECT_EQ(seen[0].label, "Windows Bitmap");
    EXPECT_EQ(seen[0].extension, "*.bmp");
    EXPECT_TRUE(seen[0].small);
    EXPECT_EQ(seen[0].recordExtension, "bmp");
    EXPECT_EQ(seen[0].option, 3);
    EXPECT_EQ(seen[1].label, "Targa");
    EXPECT_FALSE(seen[1].small);
    EXPECT_EQ(seen[1].recordExtension, "tga");
    EXPECT_EQ(seen[2].label, "Default");
    EXPECT_EQ(seen[2].extension, " ");
    EXPECT_EQ(seen[2].recordExtension, "") << "no extension clears the records";
    // The host answered option 7 for this type, but without an extension it is not taken over.
    EXPECT_EQ(seen[2].option, 0);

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
            // Read between the two clicks, while the dialog is still open; after the run it could
            // no longer be told which of them exported.
            callsAfterOutside = SExportDlgHost::Current()->formatInfoCalls;
            // No Escape follows, because a click on "ok" ends the run by itself, even though the
            // fake refuses the format.
            input.Click(ok.x, ok.y);
        });
        result = dialog_->Run();
    }
    EXPECT_EQ(callsAfterOutside, 0);
    EXPECT_EQ(host_.formatInfoCalls, 1) << "the second click exported once";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record_.maps[0].width, 256) << "the map size went into the records";
}

// Control+N cancels like Escape; "ok" clicked with Alt held asks for the extra texture map, and
// without Alt it does not.
TEST_F(ExportTerrainDlgDesktop, ControlNCancelsAndAltOnOkAsksForTheExtraMap)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    const auto holding = [](xtest::CXInput& input, KeySym modifier, const std::function<void()>& act) {
        // The modifier is pressed before the action and released after it. The pauses on both
        // sides keep the three from arriving so close together that the dialog misses the
        // modifier.
        const KeyCode code = XKeysymToKeycode(input.Display(), modifier);
        XTestFakeKeyEvent(input.Display(), code, 1, 0);
        XSync(input.Display(), 0);
        Settle(150);
        act();
        Settle(150);
        XTestFakeKeyEvent(input.Display(), code, 0, 0);
        XSync(input.Display(), 0);
    };
    int32_t result = -1;
    bool stillOpen = false;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            holding(input, XK_Control_L, [&] { input.Key(XK_n); });
            Settle();
            // If the shortcut did not work, Escape still ends the run, so the test fails with a
            // message instead of hanging in the modal loop.
            if (dialog_->Visible()) {
                stillOpen = true;
                input.Key(XK_Escape);
            }
        });
        result = dialog_->Run();
    }
    EXPECT_FALSE(stillOpen) << "Control+N closed the dialog";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host_.formatInfoCalls, 0) << "cancelled";
    EXPECT_FALSE(dialog_->Visible());

    for (const bool alt : {true, false}) {
        ASSERT_TRUE(Build());
        Place();
        const POINT ok = MiddleOf("ok");
        // Starts as the opposite of what is expected, so the check below passes only if the dialog
        // has written the flag itself.
        record_.extraMap.valid = alt ? 0 : 1;
        const int before = host_.formatInfoCalls;
        {
            xtest::CDelayedInput driver([&](xtest::CXInput& input) {
                if (alt)
                    holding(input, XK_Alt_L, [&] { input.Click(ok.x, ok.y); });
                else
                    input.Click(ok.x, ok.y);
            });
            (void)dialog_->Run();
        }
        EXPECT_EQ(host_.formatInfoCalls, before + 1) << (alt ? "with Alt" : "without") << ": exported";
        EXPECT_EQ(record_.extraMap.valid, alt ? 1 : 0) << (alt ? "with Alt" : "without");
    }
}

TEST_F(ExportTerrainDlgDesktop, ASwatchDraggedOntoThePickerTakesThePixelUnderThePointer)
{
    if (!Ready())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    Place();
    const POINT swatch = MiddleOf("shaded color");
    uint32_t seen = 0, middleHue = 0, leftHue = 0;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            input.MoveTo(swatch.x, swatch.y);
            // The button stays down from here until the release over the field: the press opens
            // the picker, moves in it show colours, and the release takes one.
            input.Button(1, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            // The picker opens below the swatch. Along its hue strip: the middle is cyan, the
            // left end red (hue 360), as the field's most saturated column shows.
            const CiRect p = dialog_->picker->Location();
            const auto fieldCorner = [&] {
                const CHeldPixels held(dialog_->pickerImage);
                // Row 10 is the field's first and 149 the last column of its 150. Saturation and
                // value are full there, so the pixel shows the pure colour of the hue last chosen.
                return held.IsValid() ? dialog_->pickerImage->Get()[10 * 150 + 149].Get() & 0xFFFFFFu : 0u;
            };
            // Five pixels down lies within the hue strip, which is 10 rows high; moving there
            // changes the field's hue.
            input.MoveTo(placed_.left + (p.left + p.right) / 2, placed_.top + p.top + 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            middleHue = fieldCorner();
            input.MoveTo(placed_.left + p.left, placed_.top + p.top + 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            leftHue = fieldCorner();
            // Into its field of hue 360, 30 pixels down its middle.
            const POINT at{placed_.left + (p.left + p.right) / 2, placed_.top + p.top + 40};
            input.MoveTo(at.x, at.y);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (const char* dir = std::getenv("QUARN_SHOT_DIR"))
                (void)uires::WritePng((std::string(dir) + "/export-terrain-picker.png").c_str(),
                                      GrabScreen(input.Display(), placed_.left - 10, placed_.top - 10,
                                                 placed_.right - placed_.left + 20, placed_.bottom - placed_.top + 20));
            input.MoveTo(at.x + 1, at.y);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            input.Button(1, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            {
                // Held in a block of its own, so that the pixels are given back before Escape
                // closes the dialog.
                const CHeldPixels held(dialog_->shadedSwatch->Image());
                seen = held.IsValid() ? dialog_->shadedSwatch->Image()->Get()[0].Get() & 0xFFFFFFu : 0;
            }
            input.Key(XK_Escape);
        });
        (void)dialog_->Run();
    }
    const CPB_Point3d c = dialog_->shadedColour;
    EXPECT_NE(seen, 0xE78B68u) << "the swatch took another colour";
    // Channels run from 0 to 1 and are rounded to bytes by adding a half, so the swatch must agree
    // with the surface colour to the last bit.
    EXPECT_EQ(seen, (uint32_t(c.x * 255 + 0.5f) << 16) | (uint32_t(c.y * 255 + 0.5f) << 8) | uint32_t(c.z * 255 + 0.5f))
        << "and the surface colour is the swatch's";
    EXPECT_GT(c.x, c.y) << "a reddish pick from the hue-0 field";
    EXPECT_EQ(middleHue, 0x01FFFFu) << "hue 180 at the strip's middle";
    EXPECT_EQ(leftHue, 0xFF0101u) << "hue 360 at its left end";
    EXPECT_EQ(dialog_->picker->Image(), dialog_->pickerImage) << "the picker shows its own image";
}

TEST_F(ExportTerrainDlgDesktop, TheExportSelectorRunsTheDialogFromThePlugInDataFolder)
{
    if (!onServer_ || !input_.Ok())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    PluginHostTable& t = host_.table;
    UseModuleHost();
    bool shown = false;
    int32_t result = -1;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            // The fixture has built no dialog here, so the current one can only be the one the
            // selector made. It is looked at 800 ms into the run, and stays unseen if there is
            // none.
            CExportTerrain* dialog = CExportTerrain::Current();
            shown = dialog && dialog->Visible();
            input.Key(XK_Escape);
        });
        // Takes the whole way of an export: the module finds its resource in the data folder,
        // builds the dialog, runs it and deletes it before returning.
        result = TerrainSaverDispatch(16, &t, &record_);
    }
    EXPECT_TRUE(shown) << "the options dialog opened";
    EXPECT_EQ(result, 0) << "cancelled: nothing written, no error";
    EXPECT_EQ(CExportTerrain::Current(), nullptr) << "and it was deleted";
    EXPECT_EQ(host_.formatInfoCalls, 0);
}

// The cut falls inside the grid: columns 2 and 14 stand at 25000, below the base of 26214, and
// columns 3 and 13 at 27500, above it. Part of the terrain is left and part is gone.
TEST_F(ExportTerrainDlgDesktop, ATerrainCutAtItsBaseIsExportedThroughTheSelector)
{
    if (!onServer_ || !input_.Ok())
        GTEST_SKIP() << (onServer_ ? "no test extension" : why_);
    PluginHostTable& t = host_.table;
    UseModuleHost();
    // The ridge runs from 20000 to 40000: a base at 0.4 (26214) cuts its flanks away.
    host_.base = 0.4f;
    // Takes back the one map that SetUp offers, so that the terrain is exported without texture
    // maps.
    record_.maps[0].valid = 0;
    // The process number keeps test runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("export-dlg-cut-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "ridge.vrn").string();
    std::snprintf(record_.fileType.path, sizeof record_.fileType.path, "%s", path.c_str());
    int32_t result = -1;
    {
        xtest::CDelayedInput driver([&](xtest::CXInput& input) {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            // Return accepts the dialog as "ok" does, and the export then runs before the selector
            // returns.
            input.Key(XK_Return);
        });
        result = TerrainSaverDispatch(16, &t, &record_);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record_.done, 1) << "a cut terrain is exported with its levels";
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(CExportTerrain::Current(), nullptr);
    std::filesystem::remove_all(folder);
}

} // namespace
