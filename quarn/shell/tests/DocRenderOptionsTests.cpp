// The document window's render option command, the two options that set render flags directly,
// the camera modes and the control palette's hand-over of all its options.

#include "quarn/shell/DocRenderOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/shell/DocWindow.h"

namespace {

// Opens a real document window and puts the options object under test on top of it.
class DocRenderOptionsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        // The window is given the command object, which therefore has to exist first. The window
        // comes back as a raw pointer that TearDown deletes.
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        options_ = std::make_unique<CDocRenderOptions>(*window_);
    }
    void TearDown() override
    {
        // The options refer to the window, so they go before it, and the command object goes after
        // it. If the window was never made, deleting the null pointer does nothing.
        options_.reset();
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        HostTest::TearDown();
    }
    // Returns a copy, so a value kept by a test does not follow later changes.
    uint32_t Flags() { return options_->RenderFlags(); }
    int32_t Quality() { return options_->Choices().quality; }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
    std::unique_ptr<CDocRenderOptions> options_;
};

} // namespace

// Each code writes its flag and answers as the options table says: the tail-A codes answer 0,
// the tail-B codes 26, both ask for a render from scratch; the structure and switch codes
// answer 26 and leave the render as it was.
TEST_F(DocRenderOptionsTest, EachOptionCodeSetsItsFlagAndAnswersAndRestartsAsItsRowSays)
{
    struct SCase {
        // Four characters and the closing zero, which lets the code be printed when a check fails.
        const char code[5];
        int32_t value;
        uint32_t set, cleared;
        int32_t result;
        bool restarts;
    } cases[] = {
        {"dist", 1, 0x800, 0x400 | 0x1000, 0, true},  {"mask", 1, 0x400, 0x800 | 0x1000, 0, true},
        {"alti", 1, 0x1000, 0x400 | 0x800, 0, true},  {"alti", 0, 0, 0x1000, 0, true},
        {"gamc", 0, 0, 0x80000, 0, true},             {"dith", 1, 0x40000, 0, 0, true},
        {"sosh", 1, 0x40, 0, 0, true},                {"blre", 1, 0x800000, 0, 0, true},
        {"bltr", 1, 0x1000000, 0, 0, true},           {"defi", 1, 0x2000000, 0, 0, true},
        {"tram", 1, 0x4000000, 0, 0, true},           {"agol", 0, 0, 0, 0, true},
        {"regq", 0, 0x2000, 0, 26, true},             {"supq", 0, 0, 0x2000, 26, true},
        {"Lowp", 0, 0, 0, 26, true},                  {"bspo", 0, 0x80, 0, 26, false},
        {"grio", 0, 0x80, 0, 26, false},              {"rfcr", 1, 0x10, 0, 26, false},
        {"tscr", 1, 0x20000000, 0, 26, false},        {"fcsr", 1, 0, 0x8000000, 26, false},
        {"fcsr", 0, 0x8000000, 0, 26, false},         {"trlm", 1, 0, 0, 26, false},
        {"rprt", 1, 0, 0, 0, false},                  {"zzzz", 1, 0, 0, 0, false},
    };
    // The flags are not reset between rows, so each row starts from what the earlier ones left.
    // That is how 'mask' can be seen to clear the 0x800 that 'dist' has just set.
    for (const SCase& c : cases) {
        window_->SetRenderRequest(0);
        C3dRaytraceParm* p = options_->RaytraceParm();
        // A marker that a restart overwrites with 16; if it is still -1, the option left the
        // render alone.
        p->progress[C3dRaytraceParm::kSavedBlockSize] = -1;
        // 'bspo' and 'grio' both set 0x80. Without this reset the 'grio' row would pass on the bit
        // left by 'bspo'.
        options_->RenderFlags() &= ~0x80u;
        EXPECT_EQ(options_->ApplyRenderOption(FourCC(c.code), c.value), c.result) << c.code;
        // Compares with the whole mask, so every listed bit must be on; a zero mask checks
        // nothing.
        EXPECT_EQ(Flags() & c.set, c.set) << c.code;
        EXPECT_EQ(Flags() & c.cleared, 0u) << c.code;
        EXPECT_EQ((window_->RenderRequest() & CDocRenderOptions::kRequestRestart) != 0, c.restarts) << c.code;
        EXPECT_EQ(p->progress[C3dRaytraceParm::kSavedBlockSize], c.restarts ? 16 : -1) << c.code;
    }
    EXPECT_EQ(options_->reportOption, 1);
    EXPECT_EQ(options_->RaytraceParm()->legacyTransmission, 1);
    EXPECT_EQ(Quality(), 2);
    // The quality choice is kept in two places, the options' own choices and the raytrace
    // parameters, and both must change to 4.
    ASSERT_EQ(options_->ApplyRenderOption(FourCC("preq"), 0), kStatusHandled);
    EXPECT_EQ(Quality(), 4);
    EXPECT_EQ(options_->RaytraceParm()->qualityPreset, 4) << "the raytrace parameters the scene file keeps";
    EXPECT_EQ(options_->Choices().optimizerLevel, 2);
    ASSERT_EQ(options_->ApplyRenderOption(FourCC("bspo"), 0), kStatusHandled);
    // The code stored is not the code sent: 'bspo' is kept as 'bspT'.
    EXPECT_EQ(options_->Choices().optimizerCode, FourCC("bspT"));
}

// What the options menu reads back is what the codes wrote: the code of each choice and the
// state of each switch, 'fcsr' inverted.
TEST_F(DocRenderOptionsTest, TheMenuReadsBackTheChoicesAndSwitches)
{
    constexpr char kCodes[][5] = {"supq", "nool", "grio", "high", "dist", "dith", "bltr", "bslg", "rfcr"};
    for (const char(&code)[5] : kCodes)
        (void)options_->ApplyRenderOption(FourCC(code), 1);
    (void)options_->ApplyRenderOption(FourCC("fcsr"), 1);
    (void)options_->ApplyRenderOption(FourCC("gamc"), 0);
    (void)options_->ApplyRenderOption(FourCC("rprt"), 1);
    // Selectors 0, 1, 2 and 15 give back a four-character code, the others in the table 0 or 1. A
    // selector that names nothing, here -1, reads as 0.
    struct SCase {
        int32_t selector;
        uint32_t state;
    } cases[] = {{0, FourCC("supq")}, {1, FourCC("nool")}, {2, FourCC("grio")}, {3, 1}, {5, 0}, {6, 1}, {7, 0},
                 {9, 1}, {8, 0}, {12, 1}, {11, 0}, {15, FourCC("high")}, {17, 1}, {19, 1}, {20, 1}, {18, 0},
                 {21, 0}, {-1, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(uint32_t(options_->GetRenderOptionState(c.selector)), c.state) << c.selector;
    (void)options_->ApplyRenderOption(FourCC("fcsr"), 0);
    // 'fcsr' with 1 clears flag 0x8000000 and with 0 sets it, so the menu has to turn the bit
    // round: flag on reads as 0.
    EXPECT_EQ(options_->GetRenderOptionState(17), 0);
}

// The resolution presets size both the window's image and the render image.
TEST_F(DocRenderOptionsTest, AResolutionPresetSizesTheViewAndTheRender)
{
    // Cleared first, so the restart bit checked at the end can only come from the preset.
    window_->SetRenderRequest(0);
    ASSERT_EQ(options_->ApplyRenderOption(FourCC("res0"), 0), kStatusHandled);
    CImage* render = window_->Document().RenderImage();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->UnitsPerRow(), 540u);
    EXPECT_EQ(render->TotalRows(), 405u);
    ASSERT_NE(window_->ViewImage(), nullptr);
    // The view has to get the same width as the render image, here 540.
    EXPECT_EQ(window_->ViewImage()->UnitsPerRow(), 540u);
    EXPECT_NE(window_->RenderRequest() & CDocRenderOptions::kRequestRestart, 0u);
}

TEST_F(DocRenderOptionsTest, TheRenderOptionsMessageCarriesTheCodeAndValue)
{
    const CUIMessage message = MakeRenderOptionMessage(FourCC("dith"), 0);
    // The option's own answer is passed through: 'dith' gives kNoErr and 'supq' further down gives
    // kStatusHandled.
    EXPECT_EQ(DispatchRenderOptionMessage(*options_, message), kNoErr);
    EXPECT_EQ(Flags() & 0x40000u, 0u);
    EXPECT_EQ(DispatchRenderOptionMessage(*options_, MakeRenderOptionMessage(FourCC("dith"), 1)), kNoErr);
    EXPECT_NE(Flags() & 0x40000u, 0u);
    EXPECT_EQ(DispatchRenderOptionMessage(*options_, MakeRenderOptionMessage(FourCC("supq"), 1)), kStatusHandled);
    CUIMessage other(CUIMessage::kUIMsgNotify, "render options menu", "", "control palette", CUIMessage::kMsgGlobal);
    // The message holds a valid option code, so it is the group name that makes the dispatcher
    // pass it over.
    other.SetPar2(int32_t(FourCC("supq")));
    EXPECT_EQ(DispatchRenderOptionMessage(*options_, other), 0) << "another group";
}

TEST_F(DocRenderOptionsTest, SubdivisionAndTexturesSetTheirFlagsDirectly)
{
    EXPECT_EQ(options_->SetSubdivisionRender(true), kStatusHandled);
    EXPECT_NE(Flags() & 0x4000u, 0u);
    EXPECT_EQ(options_->SetSubdivisionRender(false), kStatusHandled);
    EXPECT_EQ(Flags() & 0x4000u, 0u);
    EXPECT_EQ(options_->SetTexturesOff(true), kStatusHandled);
    // The sense is reversed: textures off clears 0x200 in the render flags and at the same time
    // sets kViewUntextured for the view. The two must change together.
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
    // Alternating values, so that a switch sent to the wrong neighbour would show up.
    const uint8_t switches[10] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    std::copy(switches, switches + 10, o.switches);
    o.report = 1;
    o.viewMode = FourCC("wire");
    o.wireFrame = 1;
    ApplyRenderOptions(o, *options_, true);
    // Kept for comparison: a second call with the same options must end on exactly these flags.
    const uint32_t once = Flags();
    EXPECT_EQ(Quality(), 2);
    EXPECT_EQ(options_->reportOption, 1);
    // This bit belongs to secondFlags. The 0x200 in the render flags is a different one, which
    // goes with the textures.
    EXPECT_NE(options_->secondFlags & 0x200u, 0u) << "wire-frame view with the switch on";
    EXPECT_NE(once & 0x800u, 0u);
    EXPECT_NE(once & 0x80000u, 0u);
    ApplyRenderOptions(o, *options_, true);
    EXPECT_EQ(Flags(), once) << "every switch is sent with its value, not toggled";

    // Without the report the first code is not sent; with the switch off the bit goes.
    o.optionCodes[0] = FourCC("preq");
    o.wireFrame = 0;
    ApplyRenderOptions(o, *options_, false);
    // 'preq' would have made this 4, as the option table test shows, so 2 proves that the code was
    // held back.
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
        // 0x3E000 covers five bits. 'cnts', for example, keeps 0x20000 and 0x4000, which make
        // 0x24000, while 'free' keeps 0x10000 alone.
        uint32_t on;  // of the mode flags 0x3E000; the others off
    } cases[] = {{"cnts", 1, 0x24000}, {"free", 3, 0x10000}, {"trak", 0, 0x22000}, {"trpd", 2, 0x28000}};
    for (const SCase& c : cases) {
        // Starting with every bit on shows that a mode also clears the bits of the others and does
        // not merely add its own.
        C3dObject::SetObjectFlags(0x3E000, camera, true);  // every mode flag on before
        EXPECT_EQ(SetCameraMode(*window_, FourCC(c.code)), kStatusHandled) << c.code;
        EXPECT_EQ(camera->cameraMode, c.mode) << c.code;
        EXPECT_EQ(camera->Flags() & 0x3E000u, c.on) << c.code;
    }
    const uint32_t before = camera->Flags();
    // An unknown code is answered as handled too, so the result does not tell whether the mode
    // changed.
    EXPECT_EQ(SetCameraMode(*window_, FourCC("xxxx")), kStatusHandled);
    EXPECT_EQ(camera->Flags(), before) << "other codes change nothing";
    // The document lets go of the camera before the test, which owns it, deletes it; otherwise it
    // would keep a pointer to a dead object.
    window_->Document().SetCurrentCamera(nullptr);
    delete camera;
}
