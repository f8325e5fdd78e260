/*
 * Exercises the edits behind the sky lab's pages: cloud noise and turbulence, the wind dial, the
 * HDRI angles, menu choices, atmosphere and cloud switches, and cloud colours. The fixture tests
 * set fields in `lab` or add named elements under `rootElement`, call a page function, then read
 * back the settings, the shown values or the elements. The elements are created under particular
 * names because the page functions are handed the lab, not the elements. For the wind dial,
 * `lab.moves` scripts the pointer positions, while `lab.warps` and `lab.hidden` record what was
 * done to the pointer.
 */
#include "quarn/skyui/SkyLabPages.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/skyui/tests/SkyLabTestLab.h"

namespace {

class SkyLabPages : public SkyLabTest {};

// Packs a texture code: flags in the low two bits, kind from bit 2, number from bit 8. The parts
// are added, so flags must stay below 4 and kind below 64 or they carry into the next part. For
// example (3, 6, 2) gives 768 + 24 + 2 = 794, whose low byte is 26.
int32_t SkyLabPagesCode(uint32_t number, uint32_t kind, uint32_t flags)
{
    return int32_t((number << 8) + (kind << 2) + flags);
}

} // namespace

TEST(SkyLabWindDial, AnglesRunCounterClockwiseFromTheRight)
{
    const double h = std::sqrt(0.5);
    // The second component grows downward on the dial, so (0, -1) is up, at 90 degrees, and (h, h)
    // is down and to the right, at 315.
    const struct {
        double u, w;
        float angle;
    } cases[] = {{0, -1, 90}, {0, 1, 270}, {-h, -h, 135}, {1, 0, 0}, {-1, 0, 180}, {h, h, 315}, {h, -h, 45}};
    for (const auto& c : cases)
        EXPECT_NEAR(SkyLabWindDialAngle(c.u, c.w), c.angle, 1e-4) << c.u << "," << c.w;
}

TEST(SkyLabCloudSteps, ComplexityMovesTheOctaveDigitAndTheFrequencies)
{
    // The octave is the last decimal digit of the number: 13 steps to 14 or 12 while the frequency
    // of 4 doubles to 8 or halves to 2. When the digit is already at its limit, the frequency must
    // stay as well, otherwise the two would drift apart. Kind 0 has no noise to step, so nothing
    // changes.
    const struct {
        int32_t code;
        bool up;
        int32_t expectedCode;
        float frequency;
    } cases[] = {
        {SkyLabPagesCode(13, 5, 1), true, SkyLabPagesCode(14, 5, 1), 8},
        {SkyLabPagesCode(13, 5, 1), false, SkyLabPagesCode(12, 5, 1), 2},
        {SkyLabPagesCode(28, 5, 2), true, SkyLabPagesCode(28, 5, 2), 4},  // octave 8 is the most
        {SkyLabPagesCode(20, 5, 2), false, SkyLabPagesCode(20, 5, 2), 4}, // octave 0 the least
        {SkyLabPagesCode(13, 0, 3), true, SkyLabPagesCode(13, 0, 3), 4},  // no noise kind
    };
    for (const auto& c : cases) {
        STextureNoiseFields noise{c.code, 10, 20, {4, 4, 4}};
        SkyLabStepComplexity(noise, c.up);
        EXPECT_EQ(noise.code, c.expectedCode) << c.code << (c.up ? " up" : " down");
        EXPECT_EQ(noise.frequency[2], c.frequency);
        EXPECT_EQ(noise.angle1, 10.0f);
    }
}

TEST(SkyLabCloudSteps, TurbulenceGivesAnEmptyDistortionANoise)
{
    STextureDisplaceFields distortion{SkyLabPagesCode(3, 0, 1), 0, 45, 7, {1, 2, 3}};
    // Kind 0 means there is no distortion yet. The first step up therefore supplies kind 6 with
    // flags 2, clears the first angle, sets the frequencies to 60 and raises the amount from 0 to
    // 20. The second angle and the number 3 survive.
    SkyLabStepTurbulence(distortion, true, true);
    EXPECT_EQ(distortion.code, SkyLabPagesCode(3, 6, 2)) << "code 26 with the number kept";
    EXPECT_EQ(distortion.angle1, 0.0f);
    EXPECT_EQ(distortion.angle2, 7.0f);
    EXPECT_EQ(distortion.frequency[0], 60.0f);
    EXPECT_EQ(distortion.frequency[2], 60.0f);
    EXPECT_EQ(distortion.amount, 20.0f);
    // The kind is now set, so the code stays and the amount grows by another 20.
    SkyLabStepTurbulence(distortion, true, true);
    EXPECT_EQ(distortion.amount, 40.0f);
    EXPECT_EQ(distortion.code, SkyLabPagesCode(3, 6, 2));

    // 15 - 20 is held at 0, and an amount of 0 takes the kind away again: (3, 9, 1) becomes (3, 0,
    // 1).
    STextureDisplaceFields low{SkyLabPagesCode(3, 9, 1), 15, 0, 0, {1, 1, 1}};
    SkyLabStepTurbulence(low, false, true);
    EXPECT_EQ(low.amount, 0.0f);
    EXPECT_EQ(low.code, SkyLabPagesCode(3, 0, 1)) << "the kind cleared, flags and number kept";

    // A phase record keeps its kind either way.
    STextureDisplaceFields phase{SkyLabPagesCode(0, 0, 0), 30, 0, 0, {1, 1, 1}};
    // With the last argument false the record is treated as a phase: 30 + 20 = 50, and kind 0 is
    // not replaced by a noise.
    SkyLabStepTurbulence(phase, true, false);
    EXPECT_EQ(phase.code, 0);
    EXPECT_EQ(phase.amount, 50.0f);
    phase.code = SkyLabPagesCode(1, 4, 0);
    phase.amount = 10;
    // 10 - 20 is held at 0 here too, but kind 4 stays, where a distortion would have lost its
    // kind.
    SkyLabStepTurbulence(phase, false, false);
    EXPECT_EQ(phase.amount, 0.0f);
    EXPECT_EQ(phase.code, SkyLabPagesCode(1, 4, 0));
}

TEST_F(SkyLabPages, TheLayerButtonsStepEveryComponentInUseAndTheDistortion)
{
    C3dTexture texture;
    lab.cloudTextures[1] = &texture;
    STextureDescription& t = texture.data;
    t.componentCount = 2;
    // Components beyond `componentCount` get the same values, so a step that wrongly reached them
    // would show up below.
    for (STextureComponent& c : t.components) {
        c.noise = {SkyLabPagesCode(0, 5, 0), 0, 0, {1, 1, 1}};
        c.phase = {SkyLabPagesCode(0, 5, 0), 0, 0, 0, {1, 1, 1}};
    }
    t.distortion = {SkyLabPagesCode(0, 5, 0), 0, 0, 0, {1, 1, 1}};
    // One press more than the octave digit allows: it stops at 8, so the frequency ends at 2^8 =
    // 256 and the ninth press changes nothing.
    for (int i = 0; i < 9; ++i)
        SkyLabStepLayerComplexity(lab, 1, true);
    EXPECT_EQ(t.components[0].noise.code, SkyLabPagesCode(8, 5, 0));
    EXPECT_EQ(t.components[0].noise.frequency[0], 256.0f) << "doubled eight times";
    EXPECT_EQ(t.components[1].phase.frequency[1], 256.0f);
    EXPECT_EQ(t.distortion.frequency[2], 256.0f);
    EXPECT_EQ(t.components[2].noise.frequency[0], 1.0f) << "component C is not in use";
    EXPECT_EQ(lab.previewResetPending[1], 1);
    EXPECT_EQ(lab.previewResetPending[0], 0);
    EXPECT_TRUE(lab.edited.lowerCloudTexture == texture.data) << "the description goes to the settings";

    // Back to kind 0, so that the layer's turbulence step has to give the distortion its noise, as
    // it does for a single record: number 2 kept, kind 6, flags 2.
    t.distortion = {SkyLabPagesCode(2, 0, 0), 0, 0, 0, {1, 1, 1}};
    SkyLabStepLayerTurbulence(lab, 1, true);
    EXPECT_EQ(t.components[0].phase.amount, 20.0f);
    EXPECT_EQ(t.distortion.code, SkyLabPagesCode(2, 6, 2));
    EXPECT_EQ(t.components[2].phase.amount, 0.0f);
    SkyLabStepLayerTurbulence(lab, 0, true);  // no texture: nothing
    // The texture is local to this test while the lab belongs to the fixture, so the pointer is
    // cleared before the texture goes out of scope.
    lab.cloudTextures[1] = nullptr;
}

TEST_F(SkyLabPages, TheWindDialFollowsThePointerAroundItsCentre)
{
    CElement* page = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 200, 200))), "tab 2 container");
    CElement* dial = Add(*page, new CElement(CElemCreate(CiRect(50, 50, 100, 100))), "cloud dir active s");
    CElement* knob = Add(*page, new CElement(CElemCreate(CiRect(0, 0, 6, 6))), "cloud dir scrubber s");
    // The dial is 50 pixels wide and high, so (25, 25) is its middle. It is converted to desktop
    // coordinates because the pointer moves and warps are given in them.
    const C2iVector centre = dial->LocalToFulcrumDesktop(C2iVector(25, 25));
    // First straight up, which is 90 degrees, then equally far left and up, which is 135. The
    // setting ends at the angle of the last move.
    lab.moves = {C2iVector(centre.x, centre.y - 40), C2iVector(centre.x - 30, centre.y - 30)};
    EXPECT_EQ(SkyLabTrackWindDial(lab, C2iVector(0, 0), true), kNoErr);
    EXPECT_NEAR(lab.edited.windDirection, 135.0f, 1e-3);
    ASSERT_EQ(lab.warps.size(), 2u);
    EXPECT_EQ(lab.warps[0].x, centre.x);
    // The pointer went 40 pixels up but is put back to 20, the radius of the knob's track.
    EXPECT_EQ(lab.warps[0].y, centre.y - 20) << "held on the knob's track";
    EXPECT_EQ(lab.hidden, 0);
    // The knob's middle has to coincide with the last warped pointer position, so that the two do
    // not separate during a drag.
    const CiRect k = knob->LocalToFulcrumDesktop(knob->LocalLocation());
    EXPECT_EQ((k.left + k.right) / 2, lab.warps[1].x);
    EXPECT_EQ((k.top + k.bottom) / 2, lab.warps[1].y);

    // Angle 0 is to the right, so the knob's middle lands 20 pixels right of the centre at the
    // same height.
    SkyLabPlaceWindKnob(lab, 0.0f, true);
    const CiRect right = knob->LocalToFulcrumDesktop(knob->LocalLocation());
    EXPECT_EQ((right.left + right.right) / 2, centre.x + 20);
    EXPECT_EQ((right.top + right.bottom) / 2, centre.y);
}

TEST_F(SkyLabPages, HdriAnglesAndTheirDirection)
{
    // Start toward +z, which is angle 0. The X angle turns from +z toward +x, so 90 gives (1, 0,
    // 0).
    lab.edited.hdriDirection[0] = 0, lab.edited.hdriDirection[1] = 0, lab.edited.hdriDirection[2] = 1;
    SkyLabSetHdriX(lab, 90);
    EXPECT_NEAR(lab.edited.hdriDirection[0], 1.0, 1e-12);
    EXPECT_NEAR(lab.edited.hdriDirection[1], 0.0, 1e-12);
    EXPECT_NEAR(lab.edited.hdriDirection[2], 0.0, 1e-12);
    EXPECT_EQ(lab.edited.hdriAngles[0], 90.0f);

    // The height angle keeps the X angle of 90: y becomes sin 30 = 0.5 and x shrinks to cos 30 =
    // 0.866, which keeps the length at 1.
    SkyLabSetHdriY(lab, 30);
    EXPECT_NEAR(lab.edited.hdriDirection[1], 0.5, 1e-7);
    EXPECT_NEAR(lab.edited.hdriDirection[0], 0.8660254, 1e-6);
    EXPECT_FLOAT_EQ(lab.shownHdri[0], 90.0f);
    // Works the other way, from the direction to the shown angle: a y of 0.5 is 30 degrees.
    SkyLabComputeHdriY(lab);
    EXPECT_FLOAT_EQ(lab.shownHdri[1], 30.0f);

    // Half a degree per pixel, in the sense of the drag around the centre.
    lab.edited.hdriDirection[0] = 1, lab.edited.hdriDirection[1] = 0, lab.edited.hdriDirection[2] = 0;
    // The first vector is the drag and the second the pointer's offset from the centre. Below the
    // centre, a drag of 180 pixels to the right turns by -90 degrees, from +x to +z.
    SkyLabRotateHdri(lab, C2iVector(180, 0), C2iVector(0, 10));
    EXPECT_NEAR(lab.edited.hdriDirection[0], 0.0, 1e-12);
    EXPECT_NEAR(lab.edited.hdriDirection[2], 1.0, 1e-12);
    EXPECT_FLOAT_EQ(lab.shownHdri[0], 0.0f);
    // The same drag above the centre turns the opposite way, from 0 back to 90.
    SkyLabRotateHdri(lab, C2iVector(180, 0), C2iVector(0, -10));
    EXPECT_NEAR(lab.edited.hdriDirection[0], 1.0, 1e-12);
    EXPECT_FLOAT_EQ(lab.shownHdri[0], 90.0f);
    // Straight up only the shown angle turns, wrapped into 0..360.
    lab.edited.hdriDirection[0] = 0, lab.edited.hdriDirection[1] = 1, lab.edited.hdriDirection[2] = 0;
    lab.shownHdri[0] = 10;
    // Right of the centre, 40 pixels down add 20 degrees: 10 becomes 30.
    SkyLabRotateHdri(lab, C2iVector(0, 40), C2iVector(10, 0));
    EXPECT_FLOAT_EQ(lab.shownHdri[0], 30.0f);
    // Left of the centre, 80 pixels down take off 40 degrees: 30 - 40 = -10, which wraps to 350.
    SkyLabRotateHdri(lab, C2iVector(0, 80), C2iVector(-10, 0));
    EXPECT_FLOAT_EQ(lab.shownHdri[0], 350.0f);

    // Setting rounds to a tenth first, so the shown and the stored angle agree.
    SkyLabSetHdriZ(lab, 12.36f);
    EXPECT_FLOAT_EQ(lab.shownHdri[2], 12.4f);
    EXPECT_FLOAT_EQ(lab.edited.hdriAngles[2], 12.4f);
    // Storing copies the shown angle before rounding it: the settings receive 7.77 while the
    // display becomes 7.8.
    lab.shownHdri[2] = 7.77f;
    SkyLabStoreHdriZ(lab);
    EXPECT_FLOAT_EQ(lab.edited.hdriAngles[2], 7.77f);
    EXPECT_FLOAT_EQ(lab.shownHdri[2], 7.8f);

    CTxElement* x = NewText(*rootElement, "HDRI x position text", CiRect(0, 0, 16, 40));
    NewText(*rootElement, "HDRI y position text", CiRect(0, 0, 16, 40));
    // Toward -x the X angle is 270, which is the text expected once the flag is set.
    lab.edited.hdriDirection[0] = -1, lab.edited.hdriDirection[1] = 0, lab.edited.hdriDirection[2] = 0;
    lab.edited.hdriFlags[1] = 0;
    SkyLabShowHdriAngles(lab, true, false);
    EXPECT_EQ(x->TxString(), nullptr) << "shown only while the second HDRI flag is set";
    lab.edited.hdriFlags[1] = 1;
    SkyLabShowHdriAngles(lab, true, false);
    EXPECT_STREQ(x->TxString(), "270");
}

TEST(SkyLabHdriMenus, ChoicesEditTheirWords)
{
    // "sclr" stands for both bits together and "blnd" for 4096 alone, so with both bits set both
    // items are marked.
    int32_t mode = 4096 | 16384;
    EXPECT_TRUE(SkyLabBlendModeChecked(mode, int32_t(FourCC("sclr"))));
    EXPECT_TRUE(SkyLabBlendModeChecked(mode, int32_t(FourCC("blnd"))));
    // A choice assigns its whole word instead of adding bits: "blnd" drops 16384, and "adds" below
    // leaves 2048 alone.
    SkyLabBlendModeChoose(mode, int32_t(FourCC("blnd")));
    EXPECT_EQ(mode, 4096);
    EXPECT_FALSE(SkyLabBlendModeChecked(mode, int32_t(FourCC("sclr")))) << "the whole word replaced";
    SkyLabBlendModeChoose(mode, int32_t(FourCC("sclr")));
    EXPECT_EQ(mode, 4096 | 16384);
    SkyLabBlendModeChoose(mode, int32_t(FourCC("adds")));
    EXPECT_EQ(mode, 2048);
    SkyLabBlendModeChoose(mode, int32_t(FourCC("blsk")));
    EXPECT_EQ(mode, 8192);

    int32_t flags = 0;
    EXPECT_TRUE(SkyLabLabFlagChecked(flags, int32_t(FourCC("pltl")))) << "marked while 64 is clear";
    // Unlike the blend mode, a flag choice changes its own bit and leaves the others: "pltl" sets
    // 64, and "gntm" then adds 256. The mark of "pltl" is inverted, so setting the bit removes it.
    SkyLabLabFlagChoose(flags, int32_t(FourCC("pltl")));
    EXPECT_EQ(flags, 64);
    EXPECT_FALSE(SkyLabLabFlagChecked(flags, int32_t(FourCC("pltl"))));
    SkyLabLabFlagChoose(flags, int32_t(FourCC("gntm")));
    EXPECT_TRUE(SkyLabLabFlagChecked(flags, int32_t(FourCC("gntm"))));
    EXPECT_FALSE(SkyLabLabFlagChecked(flags, int32_t(FourCC("tmpt"))));
    EXPECT_EQ(flags, 64 | 256);

    // 0x10 with bit 2 set is 0x12. Clearing 0x10 then leaves 2, so bits outside the mask are
    // preserved.
    uint32_t word = 0x10;
    SetFlagBits(2, word, true);
    EXPECT_EQ(word, 0x12u);
    SetFlagBits(0x10, word, false);
    EXPECT_EQ(word, 0x2u);

    CTestSkyLab lab;
    EXPECT_EQ(SkyLabBlendModeMenu(lab, C2iVector()), kNoErr) << "no menu resource";
}

TEST_F(SkyLabPages, AtmosphereGroupsFollowTheirSwitches)
{
    CTxElement* blend = NewText(*rootElement, "atmos check blend", CiRect(0, 0, 10, 40));
    CTxElement* blendFog = NewText(*rootElement, "atmos check blend fog", CiRect(0, 0, 10, 40));
    CElement* colour = NewSlider(*rootElement, "atmos slider color");
    CElement* item = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "atmos item blend");
    lab.page = 3;
    // The refresh takes the switch from the mark on the "atmos check blend" element, so the mark
    // must be set before the call.
    SkyLabSetCheckImage(blend, 1, false);
    SkyLabRefreshBlend(lab, false);
    EXPECT_EQ(lab.edited.blendFog, 1);
    EXPECT_EQ(lab.edited.blendHaze, 1) << "neither on: both switched on";
    EXPECT_TRUE(SkyLabIsCheckOn(blendFog));
    EXPECT_TRUE(colour->Active() && item->Active());
    lab.edited.blendHaze = 0;
    SkyLabRefreshBlend(lab, false);
    EXPECT_EQ(lab.edited.blendHaze, 0) << "one on is kept as it is";
    // Taking the mark off clears the fog setting and its check, and makes the slider and the item
    // inactive.
    SkyLabSetCheckImage(blend, 0, false);
    SkyLabRefreshBlend(lab, false);
    EXPECT_EQ(lab.edited.blendFog, 0);
    EXPECT_FALSE(SkyLabIsCheckOn(blendFog));
    EXPECT_FALSE(colour->Active() || item->Active());

    CTxElement* persR = NewText(*rootElement, "atmos text pers r", CiRect(0, 0, 16, 40));
    CElement* persSlider = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "atmos slider pers r");
    lab.edited.perspective[0] = 42;
    // Here the settings drive the elements: `perspectiveOn` decides whether the number is visible
    // and its slider active.
    lab.edited.perspectiveOn = 1;
    SkyLabRefreshPerspective(lab, false);
    EXPECT_STREQ(persR->TxString(), "42");
    EXPECT_TRUE(persSlider->Active());
    lab.edited.perspectiveOn = 0;
    SkyLabRefreshPerspective(lab, false);
    EXPECT_FALSE(persR->Visible());
    EXPECT_FALSE(persSlider->Active());

    CElement* fogColour = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "atmos color fog");
    lab.edited.fogOn = 0;
    SkyLabRefreshFog(lab, false);
    // For the fog colour, the switch is seen in whether the element still asks for button events.
    EXPECT_FALSE(fogColour->Wanted(CElement::kWantsButton));
    lab.edited.fogOn = 1;
    SkyLabRefreshFog(lab, false);
    EXPECT_TRUE(fogColour->Wanted(CElement::kWantsButton));
}

TEST_F(SkyLabPages, CloudsWithBothLayersOffGreyTheirSliders)
{
    BuildControls();
    CElement* knob = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 6, 6))), "cloud dir scrubber c");
    lab.page = 2;
    lab.edited.lowerLayerOn = 1;
    lab.edited.lowerLayerFixed = 1;
    SkyLabRefreshClouds(lab, false);
    // Pages are numbered from 1 and the control arrays from 0, so `controls[1]` belongs to page 2.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(lab.controls[1][size_t(i)]->Active()) << i;
    EXPECT_TRUE(knob->Visible());
    lab.edited.lowerLayerOn = 0;
    SkyLabRefreshClouds(lab, false);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(lab.controls[1][size_t(i)]->Active()) << i;
    EXPECT_FALSE(knob->Visible());
}

TEST_F(SkyLabPages, CloudColoursAndPendingPreviewResets)
{
    STextureDescription t{};
    SkyLabSetCloudColor(CImVector(0x123456u), t, 2);
    // Indices 3 and -1 lie outside the colours and must be ignored, not written past the array.
    SkyLabSetCloudColor(CImVector(0x654321u), t, 3);
    SkyLabSetCloudColor(CImVector(0x654321u), t, -1);
    EXPECT_EQ(t.outputColour.colors[2].Get(), 0x123456u);
    EXPECT_EQ(t.outputColour.colors[0].Get(), 0u);

    // The number in the element's name is the colour index, counted from 0, so this swatch
    // receives `colors[2]`. It is kept in the user data as well as in the fill.
    CImElement* swatch = NewPicture(*rootElement, "cloud color 2 cumulus", 4, 4);
    // This element is never given an image, so painting it reports an error.
    CImElement bare(CElemCreate(CiRect(0, 0, 4, 4)));
    EXPECT_EQ(SkyLabPaintColorSwatch(CImVector(0xFF00FF00u), &bare, false), kErrUnexpectedStatus);
    SkyLabShowCloudColors(lab, 1, t);
    EXPECT_EQ(uint32_t(swatch->UserData0()), 0x123456u);
    EXPECT_EQ(swatch->FillColor().Get(), 0x123456u);

    CElement* preview = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "cloud preview cumulus");
    (void)preview->SetUserData1(9);
    // A pending reset is carried out by `SkyLabBeforeApply`: it puts 4 and 0 into the preview's
    // user data and clears the flag, so that the reset is not repeated.
    lab.previewResetPending[1] = 1;
    lab.edited.moonPhaseOn = 1;
    lab.moonPhaseDirectionChanged = 1;
    // The phase angle is derived from the direction at apply time. Toward +x, with z at 0, it is
    // 90 degrees.
    lab.moonPhaseDirection[0] = 1, lab.moonPhaseDirection[2] = 0;
    SkyLabBeforeApply(lab);
    EXPECT_EQ(preview->UserData0(), 4);
    EXPECT_EQ(preview->UserData1(), 0);
    EXPECT_EQ(lab.previewResetPending[1], 0);
    EXPECT_NEAR(lab.edited.moonPhaseAngle, 90.0f, 1e-4);
}
