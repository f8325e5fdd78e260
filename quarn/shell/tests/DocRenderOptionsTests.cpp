// The document window's render option command, the two options that set render flags directly,
// the camera modes and the control palette's hand-over of all its options.

#include "quarn/shell/DocRenderOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/shell/DocWindow.h"

namespace {

class DocRenderOptionsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        options_ = std::make_unique<CDocRenderOptions>(*window_);
    }
    void TearDown() override
    {
        options_.reset();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        HostTest::TearDown();
    }
    uint32_t Flags() { return options_->RenderFlags(); }
    int32_t Quality() { return options_->Choices().quality; }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CDocRenderOptions> options_;
};

} // namespace

TEST_F(DocRenderOptionsTest, OptionCodesSetTheirFlagsAndRestartTheRender)
{
    struct SCase {
        const char code[5];
        int32_t value;
        uint32_t set, cleared;
    } cases[] = {
        {"dist", 1, 0x800, 0x400 | 0x1000}, {"mask", 1, 0x400, 0x800 | 0x1000}, {"alti", 1, 0x1000, 0x400 | 0x800},
        {"alti", 0, 0, 0x1000},             {"gamc", 0, 0, 0x80000},            {"dith", 1, 0x40000, 0},
        {"sosh", 1, 0x40, 0},               {"blre", 1, 0x800000, 0},           {"bltr", 1, 0x1000000, 0},
        {"defi", 1, 0x2000000, 0},          {"tram", 1, 0x4000000, 0},          {"regq", 0, 0x2000, 0},
        {"supq", 0, 0, 0x2000},
    };
    for (const SCase& c : cases) {
        window_->SetRenderRequest(0);
        C3dRaytraceParm* p = options_->RaytraceParm();
        p->progress[C3dRaytraceParm::kSavedBlockSize] = -1;
        EXPECT_EQ(options_->ApplyRenderOption(FourCC(c.code), c.value), kStatusHandled) << c.code;
        EXPECT_EQ(Flags() & c.set, c.set) << c.code;
        EXPECT_EQ(Flags() & c.cleared, 0u) << c.code;
        EXPECT_EQ(window_->RenderRequest() & CDocRenderOptions::kRequestRestart, CDocRenderOptions::kRequestRestart);
        EXPECT_EQ(p->progress[C3dRaytraceParm::kSavedBlockSize], 16) << c.code << ": the next render starts afresh";
    }
    EXPECT_EQ(Quality(), 2);
    ASSERT_EQ(options_->ApplyRenderOption(FourCC("preq"), 0), kStatusHandled);
    EXPECT_EQ(Quality(), 4);
    ASSERT_EQ(options_->ApplyRenderOption(FourCC("agol"), 0), kStatusHandled);
    EXPECT_EQ(options_->Choices().optimizerLevel, 2);
    ASSERT_EQ(options_->ApplyRenderOption(FourCC("bspo"), 0), kStatusHandled);
    EXPECT_EQ(options_->Choices().optimizerCode, FourCC("bspT"));

    // The report option changes no render state.
    window_->SetRenderRequest(0);
    EXPECT_EQ(options_->ApplyRenderOption(FourCC("rprt"), 1), kStatusHandled);
    EXPECT_EQ(options_->reportOption, 1);
    EXPECT_EQ(window_->RenderRequest(), 0u);
    EXPECT_EQ(options_->ApplyRenderOption(FourCC("zzzz"), 1), kNoErr) << "unknown codes are not handled";
    EXPECT_EQ(window_->RenderRequest(), 0u);
}

TEST_F(DocRenderOptionsTest, TheRenderOptionsMessageCarriesTheCodeAndValue)
{
    const CUIMessage message = MakeRenderOptionMessage(FourCC("dith"), 0);
    EXPECT_EQ(DispatchRenderOptionMessage(*options_, message), kStatusHandled);
    EXPECT_EQ(Flags() & 0x40000u, 0u);
    EXPECT_EQ(DispatchRenderOptionMessage(*options_, MakeRenderOptionMessage(FourCC("dith"), 1)), kStatusHandled);
    EXPECT_NE(Flags() & 0x40000u, 0u);
    CUIMessage other(CUIMessage::kUIMsgNotify, "render options menu", "", "control palette", CUIMessage::kMsgGlobal);
    other.SetPar2(int32_t(FourCC("dith")));
    EXPECT_EQ(DispatchRenderOptionMessage(*options_, other), 0) << "another group";
}

TEST_F(DocRenderOptionsTest, SubdivisionAndTexturesSetTheirFlagsDirectly)
{
    EXPECT_EQ(options_->SetSubdivisionRender(true), kStatusHandled);
    EXPECT_NE(Flags() & 0x4000u, 0u);
    EXPECT_EQ(options_->SetSubdivisionRender(false), kStatusHandled);
    EXPECT_EQ(Flags() & 0x4000u, 0u);
    EXPECT_EQ(options_->SetTexturesOff(true), kStatusHandled);
    EXPECT_EQ(Flags() & 0x200u, 0u);
    EXPECT_EQ(options_->viewDrawingFlags, CDocRenderOptions::kViewUntextured);
    EXPECT_EQ(options_->SetTexturesOff(false), kStatusHandled);
    EXPECT_NE(Flags() & 0x200u, 0u);
    EXPECT_EQ(options_->viewDrawingFlags, 0u);
}

TEST_F(DocRenderOptionsTest, ApplyingThePaletteOptionsTwiceLeavesTheSameFlags)
{
    SControlPaletteRenderOptions o;
    o.cameraMode = FourCC("free");
    o.optionCodes[0] = FourCC("supq");
    o.optionCodes[1] = FourCC("high");
    o.optionCodes[2] = FourCC("grio");
    o.optionCodes[3] = FourCC("nool");
    const uint8_t switches[10] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    std::copy(switches, switches + 10, o.switches);
    o.report = 1;
    o.viewMode = FourCC("wire");
    o.wireFrame = 1;
    ApplyRenderOptions(o, *options_, true);
    const uint32_t once = Flags();
    EXPECT_EQ(Quality(), 2);
    EXPECT_EQ(options_->reportOption, 1);
    EXPECT_NE(options_->secondFlags & 0x200u, 0u) << "wire-frame view with the switch on";
    EXPECT_NE(once & 0x800u, 0u);
    EXPECT_NE(once & 0x80000u, 0u);
    ApplyRenderOptions(o, *options_, true);
    EXPECT_EQ(Flags(), once) << "every switch is sent with its value, not toggled";

    // Without the report the first code is not sent; with the switch off the bit goes.
    o.optionCodes[0] = FourCC("preq");
    o.wireFrame = 0;
    ApplyRenderOptions(o, *options_, false);
    EXPECT_EQ(Quality(), 2);
    EXPECT_EQ(options_->secondFlags & 0x200u, 0u);
}

TEST_F(DocRenderOptionsTest, CameraModesSetTheirFlags)
{
    C3dCamera* camera = nullptr;
    ASSERT_EQ(CreateCamera(camera, nullptr), kNoErr);
    window_->Document().SetCurrentCamera(camera);
    struct SCase {
        const char code[5];
        int32_t mode;
        uint32_t on;  // of the mode flags 0x3E000; the others off
    } cases[] = {{"cnts", 1, 0x24000}, {"free", 3, 0x10000}, {"trak", 0, 0x22000}, {"trpd", 2, 0x28000}};
    for (const SCase& c : cases) {
        C3dObject::SetObjectFlags(0x3E000, camera, true);  // every mode flag on before
        EXPECT_EQ(SetCameraMode(*window_, FourCC(c.code)), kStatusHandled) << c.code;
        EXPECT_EQ(camera->cameraMode, c.mode) << c.code;
        EXPECT_EQ(camera->Flags() & 0x3E000u, c.on) << c.code;
    }
    const uint32_t before = camera->Flags();
    EXPECT_EQ(SetCameraMode(*window_, FourCC("xxxx")), kStatusHandled);
    EXPECT_EQ(camera->Flags(), before) << "other codes change nothing";
    window_->Document().SetCurrentCamera(nullptr);
    delete camera;
}
