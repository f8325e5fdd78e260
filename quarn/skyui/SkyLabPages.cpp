/*
 * Carries out the actions of the sky lab's cloud, atmosphere and HDRI pages on lab.edited and
 * brings the controls into line with it. The cloud texture steps change a layer's texture in
 * place, copy its data into lab.edited and flag a preview reset, which SkyLabBeforeApply later
 * carries out. The group refreshes derive check marks, sliders and active states from the
 * settings, going through the slider helpers by control name. HDRI angles exist twice, as stored
 * angles and as shown values, and the functions differ in which of the two gets rounded. The three
 * option menus share one runner that takes a check function, a choose function and the word they
 * work on.
 */
#include "quarn/skyui/SkyLabPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/material/3dTexture.h"
#include "quarn/math/ScalarMath.h"
#include "quarn/skyui/SkyFogPalette.h"
#include "quarn/skyui/SkyLab.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/skyui/SkyLabSunMoon.h"

namespace {

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kSkyLabPagesDegrees = 180.0 / 3.14159265358979323846;
// Used both when placing a knob and when dragging it, so that a knob stays on the same ring either
// way.
constexpr double kSkyLabPagesKnobRadius = 20.5;

// RoundToStep changes its argument in place, which is why the by-value parameter is returned.
float SkyLabPagesRounded(float v)
{
    RoundToStep(v, 0.1f);
    return v;
}

// Half the width and height form a point in the element's own coordinates, which is then converted
// to the desktop. The integer division drops the half pixel of an odd size.
C2iVector SkyLabPagesDesktopCentre(const CElement* element)
{
    const CiRect r = element->Location();
    return element->LocalToFulcrumDesktop(C2iVector((r.right - r.left) / 2, (r.bottom - r.top) / 2));
}

// Moves the knob so that its centre lies on the desktop point.
void SkyLabPagesPutKnob(CElement* knob, const C2iVector& desktop, bool refresh)
{
    if (!knob)
        return;
    const CiRect r = knob->Location();
    C2iVector p = desktop;
    // SetLocation gets coordinates relative to the parent, so the desktop point is converted
    // first; an element without a parent takes it as it is.
    if (CElement* parent = knob->Parent())
        p = parent->FulcrumDesktopToLocal(desktop);
    knob->SetLocation(C2iVector(p.x - (r.right - r.left) / 2, p.y - (r.bottom - r.top) / 2), refresh);
}

// Entry 0 belongs to the upper layer and entry 1 to the lower; both arrays must keep the same
// order.
const char* const kSkyLabPagesDials[2] = {"cloud dir active s", "cloud dir active c"};
const char* const kSkyLabPagesKnobs[2] = {"cloud dir scrubber s", "cloud dir scrubber c"};

// Bounds the loops over a texture's components: a count of 0 still reaches the first component,
// and a count above 3 stops at the third.
int32_t SkyLabPagesComponents(const STextureDescription& t) { return std::clamp(t.componentCount, 1, 3); }

// Has to follow every edit of a layer's texture. The copy into lab.edited is taken after
// PrepareEvaluation, so it includes whatever that call changes in the data.
void SkyLabPagesTextureChanged(CSkyLab& lab, int32_t layer)
{
    C3dTexture* texture = lab.cloudTextures[layer];
    texture->PrepareEvaluation(false);
    (layer == 0 ? lab.edited.upperCloudTexture : lab.edited.lowerCloudTexture) = texture->data;
    lab.previewResetPending[layer] = 1;
}

void SkyLabPagesCheck(CSkyLab& lab, const char* name, bool on, bool refresh)
{
    SkyLabSetCheckImage(lab.Find(name), on ? 1 : 0, refresh);
}

void SkyLabPagesActivate(CSkyLab& lab, const char* name, bool on, bool refresh)
{
    if (CElement* element = lab.Find(name))
        element->SetActive(on, refresh);
}

// Shows the sliders' values or disables them.
void SkyLabPagesSliders(CSkyLab& lab, bool enabled, std::initializer_list<const char*> names)
{
    // Disabling works by name alone, but enabling needs SkyLabFindControl, which looks for the row
    // on lab.page. A name that belongs to another page is then not found, and its slider stays as
    // it was.
    for (const char* name : names) {
        if (!enabled) {
            SkyLabDisableSlider(lab.Find(name), false);
            continue;
        }
        CElement* control = nullptr;
        float value = 0.0f;
        if (SkyLabFindControl(lab, name, control, value) == kNoErr)
            SkyLabSetSliderValue(lab.Find(name), value, false);
    }
}

// Switches whether the element asks for button events; the fog and haze colour swatches do so only
// while their group is on.
void SkyLabPagesWanted(CSkyLab& lab, const char* name, bool on)
{
    if (CElement* element = lab.Find(name))
        element->SetWanted(CElement::kWantsButton, on);
}

} // namespace

float SkyLabWindDialAngle(double u, double w)
{
    // With u near 0 a unit vector points straight up or down, so w alone decides: -1 is up on the
    // screen and gives 90, otherwise 270.
    if (std::fabs(u) < 1e-10)
        return std::fabs(w + 1.0) < 0.01 ? 90.0f : 270.0f;
    if (std::fabs(w) < 1e-10)
        return std::fabs(u - 1.0) < 0.01 ? 0.0f : 180.0f;
    // acos(w) measures from straight down, hence the mirroring for the left half and the final
    // shift by 90. For (0.6, -0.8), up and to the right, acos gives 143.13 and the result is
    // 53.13; for (-0.6, -0.8) it is 360 - 143.13 - 90 = 126.87. The clamp keeps a w that rounding
    // pushed slightly past 1 from turning into NaN.
    double a = std::acos(std::clamp(w, -1.0, 1.0)) * kSkyLabPagesDegrees;
    if (u < 0.0)
        a = 360.0 - a;
    a -= 90.0;
    if (a < 0.0)
        a += 360.0;
    return float(a);
}

void SkyLabPlaceWindKnob(CSkyLab& lab, float degrees, bool upperLayer)
{
    CElement* dial = lab.Find(kSkyLabPagesDials[upperLayer ? 0 : 1]);
    CElement* knob = lab.Find(kSkyLabPagesKnobs[upperLayer ? 0 : 1]);
    if (!dial || !knob)
        return;
    // The casts cut towards zero, so at 90 degrees the knob goes to 0 across and 20 up, not 20.5.
    // The sine is negated because y grows downwards.
    const double a = double(degrees) / kSkyLabPagesDegrees;
    const C2iVector centre = SkyLabPagesDesktopCentre(dial);
    SkyLabPagesPutKnob(knob,
                       C2iVector(centre.x + int32_t(kSkyLabPagesKnobRadius * std::cos(a)),
                                 centre.y + int32_t(-kSkyLabPagesKnobRadius * std::sin(a))),
                       true);
}

// The press position is not used: the angle comes from the tracked pointer alone, and it is
// written to lab.edited at each step. A missing knob does not stop the drag, since
// SkyLabPagesPutKnob ignores null.
int32_t SkyLabTrackWindDial(CSkyLab& lab, const C2iVector&, bool upperLayer)
{
    CElement* dial = lab.Find(kSkyLabPagesDials[upperLayer ? 0 : 1]);
    if (!dial)
        return kNoErr;
    CElement* knob = lab.Find(kSkyLabPagesKnobs[upperLayer ? 0 : 1]);
    const C2iVector centre = SkyLabPagesDesktopCentre(dial);
    // The pointer is hidden for the whole drag and shown again after the loop, so any new exit
    // from the loop has to reach that second call too.
    lab.HidePointer(true);
    C2iVector now;
    while (lab.TrackPointer(now)) {
        const double vx = now.x - centre.x, vy = now.y - centre.y;
        const double length = std::sqrt(vx * vx + vy * vy);
        // At the exact centre there is no direction; skipping the step avoids dividing by zero and
        // keeps the last angle.
        if (length == 0.0)
            continue;
        const double u = vx / length, w = vy / length;
        const float angle = SkyLabWindDialAngle(u, w);
        const C2iVector onTrack(centre.x + int32_t(kSkyLabPagesKnobRadius * u),
                                centre.y + int32_t(kSkyLabPagesKnobRadius * w));
        // Puts the real pointer back on the ring, so the next movement is measured from the knob
        // and not from wherever the hand had drifted.
        lab.MovePointer(onTrack);
        (upperLayer ? lab.edited.windDirection : lab.edited.lowerWindDirection) = angle;
        SkyLabPagesPutKnob(knob, onTrack, true);
    }
    lab.HidePointer(false);
    return kNoErr;
}

void SkyLabStepComplexity(STextureNoiseFields& noise, bool up)
{
    const uint32_t code = uint32_t(noise.code);
    // Takes the code apart. For example 5914 is 23 x 256 + 26: flags 2, kind 6 and the number 23,
    // which splits into d = 3 and t = 2.
    const uint32_t kind = (code >> 2) & 0x3F, flags = code & 3;
    if (kind == 0)
        return;
    uint32_t d = (code >> 8) % 10;
    const uint32_t t = (code >> 8) / 10;
    // Frequencies and digit move together or not at all. At 8 a step up changes neither, and at 0
    // a step down changes neither, so equal numbers of steps up and down cancel out as long as no
    // limit was hit.
    if (up && d < 8) {
        for (float& f : noise.frequency)
            f *= 2.0f;
        ++d;
    } else if (!up && d > 0) {
        for (float& f : noise.frequency)
            f /= 2.0f;
        --d;
    }
    // Puts the code together again with t, kind and flags as they were: one step up turns 5914
    // into 24 x 256 + 26 = 6170.
    noise.code = int32_t(((10 * t + d) << 8) + (kind << 2) + flags);
}

void SkyLabStepTurbulence(STextureDisplaceFields& record, bool up, bool isDistortion)
{
    if (up) {
        // Only a distortion without a noise kind is seeded; otherwise its amount would grow with
        // no noise to apply it to. The components' phase records come with isDistortion false and
        // are never given a kind here.
        if (isDistortion && ((uint32_t(record.code) >> 2) & 0x3F) == 0) {
            record.angle1 = 0.0f;
            record.code = int32_t((uint32_t(record.code) & ~0xFFu) | 26u);
            for (float& f : record.frequency)
                f = 60.0f;
        }
        record.amount += 20.0f;
        return;
    }
    record.amount -= 20.0f;
    if (record.amount < 0.0f)
        record.amount = 0.0f;
    // The clamp above yields exactly 0, so the comparison is reliable: 30 goes to 10, then to 0.
    // Clearing just the kind bits keeps flags and number, and the next step up seeds the record
    // anew.
    if (isDistortion && record.amount == 0.0f)
        record.code = int32_t(uint32_t(record.code) & ~0xFCu);
}

// The amount of the displacement record is left alone in both directions, so a round trip through
// a noise record cannot change it.
void SkyLabCopyNoiseFields(STextureNoiseFields& noise, STextureDisplaceFields& phase, bool toNoise)
{
    if (toNoise) {
        noise.code = phase.code;
        noise.angle1 = phase.angle1;
        noise.angle2 = phase.angle2;
        std::copy(phase.frequency, phase.frequency + 3, noise.frequency);
    } else {
        phase.code = noise.code;
        phase.angle1 = noise.angle1;
        phase.angle2 = noise.angle2;
        std::copy(noise.frequency, noise.frequency + 3, phase.frequency);
    }
}

namespace {

// Lets SkyLabStepComplexity work on a displacement record by way of a temporary noise record. A
// record of kind 0 comes back unchanged.
void SkyLabPagesStepDisplace(STextureDisplaceFields& record, bool up)
{
    STextureNoiseFields scratch{};
    SkyLabCopyNoiseFields(scratch, record, true);
    SkyLabStepComplexity(scratch, up);
    SkyLabCopyNoiseFields(scratch, record, false);
}

} // namespace

void SkyLabStepLayerComplexity(CSkyLab& lab, int32_t layer, bool up)
{
    // The index is tested before it is used on the array, and a layer without a texture is skipped
    // without an error.
    if (layer < 0 || layer > 1 || !lab.cloudTextures[layer])
        return;
    // A reference, so the steps edit the texture's own data; the copy in lab.edited catches up
    // only in SkyLabPagesTextureChanged.
    STextureDescription& t = lab.cloudTextures[layer]->data;
    for (int32_t i = 0; i < SkyLabPagesComponents(t); ++i) {
        SkyLabStepComplexity(t.components[i].noise, up);
        SkyLabPagesStepDisplace(t.components[i].phase, up);
    }
    SkyLabPagesStepDisplace(t.distortion, up);
    SkyLabPagesTextureChanged(lab, layer);
}

void SkyLabStepLayerTurbulence(CSkyLab& lab, int32_t layer, bool up)
{
    if (layer < 0 || layer > 1 || !lab.cloudTextures[layer])
        return;
    STextureDescription& t = lab.cloudTextures[layer]->data;
    for (int32_t i = 0; i < SkyLabPagesComponents(t); ++i)
        SkyLabStepTurbulence(t.components[i].phase, up, false);
    // The distortion is passed as such, which allows the step to seed or clear its noise kind; the
    // components above only change their amount.
    SkyLabStepTurbulence(t.distortion, up, true);
    SkyLabPagesTextureChanged(lab, layer);
}

void SkyLabSetCloudColor(CImVector colour, STextureDescription& texture, int32_t which)
{
    if (which >= 0 && which < 3)
        texture.outputColour.colors[which] = colour;
}

void SkyLabShowCloudColors(CSkyLab& lab, int32_t layer, const STextureDescription& texture)
{
    for (int32_t i = 0; i < 3; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, layer == 0 ? "cloud color %d stratus" : "cloud color %d cumulus", i);
        // The result is ignored, so a swatch that is not on the page is passed over and the others
        // are still painted.
        SkyLabPaintColorSwatch(texture.outputColour.colors[i], lab.Find(name), true);
    }
}

int32_t SkyLabPaintColorSwatch(CImVector colour, CElement* swatch, bool refresh)
{
    // The cast of a null swatch gives null too, so a missing element and one that is no image end
    // in the same error.
    auto* image = dynamic_cast<CImElement*>(swatch);
    if (!image || !image->Image())
        return kErrUnexpectedStatus;
    FillSwatch(colour, refresh, image);
    return image->SetFillColor(colour, false);
}

void SkyLabBeforeApply(CSkyLab& lab)
{
    if (lab.edited.moonPhaseOn && lab.moonPhaseDirectionChanged)
        SkyLabComputeMoonPhaseAngles(lab);
    const char* const previews[2] = {"cloud preview stratus", "cloud preview cumulus"};
    for (int32_t layer = 0; layer < 2; ++layer) {
        // Several texture edits before one apply lead to a single reset per layer. The flag is
        // cleared even when the preview element is not found, so the request does not linger.
        if (!lab.previewResetPending[layer])
            continue;
        if (CElement* preview = lab.Find(previews[layer])) {
            preview->SetUserData0(4);
            preview->SetUserData1(0);
        }
        lab.previewResetPending[layer] = 0;
    }
}

void SkyLabRefreshClouds(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    SkyLabPagesCheck(lab, "cloud check stratus", s.upperLayerOn, refresh);
    SkyLabPagesCheck(lab, "cloud check cumulus", s.lowerLayerOn, refresh);
    SetControlCover(lab.Find("cloud preview stratus"), s.upperLayerOn != 0, false);
    SetControlCover(lab.Find("cloud preview cumulus"), s.lowerLayerOn != 0, false);
    const struct {
        const char* name;
        uint8_t on;
    } options[] = {
        {"cloud check shadows s", s.upperLayerShadows},      {"cloud check shadows c", s.lowerLayerShadows},
        {"cloud check link s", s.upperLayerFollowsCamera}, {"cloud check link c", s.lowerLayerFollowsCamera},
        {"cloud check fixed s", s.upperLayerFixed},          {"cloud check fixed c", s.lowerLayerFixed},
        {"cloud check sphere s", s.upperLayerOnShell},       {"cloud check sphere c", s.lowerLayerOnShell},
    };
    for (const auto& o : options)
        SkyLabPagesCheck(lab, o.name, o.on, false);
    // One layer being on is enough to enable the sliders and knobs of both layers.
    const bool any = s.upperLayerOn || s.lowerLayerOn;
    SkyLabPagesSliders(lab, any,
                       {"cloud dir speed s", "cloud dir turbulence s", "cloud dir speed c", "cloud dir turbulence c",
                        "cloud cover slider s", "cloud height slider s", "cloud freq slider s", "cloud amp slider s",
                        "cloud cover slider c", "cloud height slider c", "cloud freq slider c", "cloud amp slider c"});
    // The knobs are placed before they are shown below, so they do not appear at an old position
    // first.
    if (any) {
        SkyLabPlaceWindKnob(lab, s.windDirection, true);
        SkyLabPlaceWindKnob(lab, s.lowerWindDirection, false);
    }
    for (const char* knob : kSkyLabPagesKnobs)
        if (CElement* element = lab.Find(knob))
            element->SetShown(any, refresh);
    // The option checks and sliders above were changed without a repaint; this single invalidation
    // of the page covers them.
    if (refresh)
        if (CElement* page = lab.Find("tab 2 container"))
            page->Invalidated(true);
}

void SkyLabRefreshRainbows(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool on = s.rainbows != 0;
    SkyLabPagesCheck(lab, "atmos check rainbows", on, refresh);
    // The secondary mark shows only while rainbows are on, but its setting is kept, so the mark
    // returns when they are switched on again.
    SkyLabPagesCheck(lab, "atmos check secondary", on && s.secondaryRainbow, refresh);
    SkyLabPagesSliders(lab, on, {"atmos slider radius", "atmos slider opacity"});
    SkyLabPagesActivate(lab, "atmos item rainbows", on, refresh);
}

void SkyLabRefreshVolumetric(CSkyLab& lab, bool refresh)
{
    const bool on = lab.edited.volumetricOn != 0;
    SkyLabPagesCheck(lab, "atmos check vol", on, refresh);
    SkyLabPagesSliders(lab, on, {"atmos slider density", "atmos slider quality"});
    SkyLabPagesActivate(lab, "atmos item vol", on, refresh);
}

void SkyLabRefreshBlend(CSkyLab& lab, bool refresh)
{
    SSkySettings& s = lab.edited;
    // Here the check's own mark is the input, not a setting, so the caller has to set the mark
    // before this refresh. A check that cannot be found counts as off and clears both blend
    // settings.
    const bool on = SkyLabIsCheckOn(lab.Find("atmos check blend"));
    // Switching blending on with neither target chosen selects both; if one was already set, the
    // pair stays as it is.
    if (on && !s.blendFog && !s.blendHaze)
        s.blendFog = s.blendHaze = 1;
    if (!on)
        s.blendFog = s.blendHaze = 0;
    SkyLabPagesCheck(lab, "atmos check blend fog", s.blendFog, refresh);
    SkyLabPagesCheck(lab, "atmos check blend haze", s.blendHaze, refresh);
    SkyLabPagesSliders(lab, on, {"atmos slider color", "atmos slider luminance"});
    SkyLabPagesActivate(lab, "atmos item blend", on, refresh);
}

void SkyLabRefreshFog(CSkyLab& lab, bool refresh)
{
    const bool on = lab.edited.fogOn != 0;
    SkyLabPagesCheck(lab, "atmos check fog", on, refresh);
    SkyLabPagesSliders(lab, on, {"atmos slider fog density", "atmos slider fog thick", "atmos slider fog height"});
    SkyLabPagesActivate(lab, "atmos item fog", on, refresh);
    // The colour swatch reacts to the button only while fog is on.
    SkyLabPagesWanted(lab, "atmos color fog", on);
}

void SkyLabRefreshHaze(CSkyLab& lab, bool refresh)
{
    const bool on = lab.edited.hazeOn != 0;
    SkyLabPagesCheck(lab, "atmos check haze", on, refresh);
    SkyLabPagesSliders(lab, on, {"atmos slider haze density", "atmos slider haze thick", "atmos slider haze height"});
    SkyLabPagesActivate(lab, "atmos item haze", on, refresh);
    SkyLabPagesWanted(lab, "atmos color haze", on);
}

void SkyLabRefreshPerspective(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool on = s.perspectiveOn != 0;
    SkyLabPagesCheck(lab, "atmos check pers", on, refresh);
    const char* const texts[3] = {"atmos text pers r", "atmos text pers g", "atmos text pers b"};
    const char* const sliders[3] = {"atmos slider pers r", "atmos slider pers g", "atmos slider pers b"};
    for (int32_t i = 0; i < 3; ++i) {
        // SkyLabSetValueText also enables a text that was disabled, so the on branch undoes the
        // off branch without a separate call.
        if (on)
            SkyLabSetValueText(dynamic_cast<CTxElement*>(lab.Find(texts[i])), float(s.perspective[i]), refresh);
        else
            SkyLabDisableSlider(lab.Find(texts[i]), refresh);
        SkyLabPagesActivate(lab, sliders[i], on, refresh);
    }
}

void SkyLabComputeHdriX(CSkyLab& lab)
{
    double a = 0.0;
    // A direction without a horizontal angle makes the call answer false, and the angle shown last
    // is kept.
    if (SkyLabHorizontalAngle(lab.edited.hdriDirection[0], lab.edited.hdriDirection[2], a))
        lab.shownHdri[0] = float(a);
    // The stored angle is taken before rounding: 123.456 is stored as it is and shown as 123.5.
    // Swapping these two lines would lose the precision.
    lab.edited.hdriAngles[0] = lab.shownHdri[0];
    lab.shownHdri[0] = SkyLabPagesRounded(lab.shownHdri[0]);
}

void SkyLabComputeHdriY(CSkyLab& lab)
{
    // The vertical component is the sine of the angle, so 0.5 gives 30 degrees; the clamp keeps
    // asin defined when the component is slightly beyond 1.
    const float a = float(std::asin(std::clamp(lab.edited.hdriDirection[1], -1.0, 1.0)) * kSkyLabPagesDegrees);
    lab.edited.hdriAngles[1] = a;
    lab.shownHdri[1] = SkyLabPagesRounded(a);
}

void SkyLabShowHdriAngles(CSkyLab& lab, bool recompute, bool refresh)
{
    if (recompute) {
        SkyLabComputeHdriX(lab);
        SkyLabComputeHdriY(lab);
    }
    // The flag holds back only the texts; the angles above are recomputed regardless.
    if (!lab.edited.hdriFlags[1])
        return;
    SkyLabSetValueText(dynamic_cast<CTxElement*>(lab.Find("HDRI x position text")), lab.shownHdri[0], refresh);
    SkyLabSetValueText(dynamic_cast<CTxElement*>(lab.Find("HDRI y position text")), lab.shownHdri[1], refresh);
}

void SkyLabSetHdriX(CSkyLab& lab, float degrees)
{
    lab.shownHdri[0] = degrees;
    // Turns the direction itself to the new angle, so a later SkyLabComputeHdriX starts from it.
    // Both stored angles are then taken from the shown values.
    SkyLabTurnToAzimuth(lab.edited.hdriDirection, degrees);
    lab.edited.hdriAngles[0] = lab.shownHdri[0];
    lab.edited.hdriAngles[1] = lab.shownHdri[1];
}

void SkyLabSetHdriZ(CSkyLab& lab, float degrees)
{
    // Rounds first and stores the rounded value: 100.26 is stored as 100.3. SkyLabStoreHdriZ works
    // the other way round, storing 100.26 and rounding only what is shown.
    lab.shownHdri[2] = SkyLabPagesRounded(degrees);
    lab.edited.hdriAngles[2] = lab.shownHdri[2];
}

void SkyLabStoreHdriZ(CSkyLab& lab)
{
    lab.edited.hdriAngles[2] = lab.shownHdri[2];
    lab.shownHdri[2] = SkyLabPagesRounded(lab.shownHdri[2]);
}

void SkyLabRotateHdri(CSkyLab& lab, const C2iVector& drag, const C2iVector& pointer)
{
    const double length = std::sqrt(double(drag.x) * drag.x + double(drag.y) * drag.y);
    // Half a degree per pixel in radians: a drag of 90 pixels gives pi / 4, or 45 degrees.
    double theta = length * 3.14159265358979323846 / 360.0;
    // The cross product of pointer and drag gives the sense of rotation. With the pointer at (10,
    // 0) and a drag of (0, 5), downwards on the right side, it is -50, so theta becomes negative.
    if (double(pointer.y) * drag.x - double(pointer.x) * drag.y < 0.0)
        theta = -theta;
    double* d = lab.edited.hdriDirection;
    const double x = d[0] * std::cos(theta) - d[2] * std::sin(theta);
    const double z = d[0] * std::sin(theta) + d[2] * std::cos(theta);
    d[0] = x;
    d[2] = z;
    // A vertical direction has no horizontal part to take an angle from, so the shown angle itself
    // is turned and brought back into one turn. It is stored without rounding here.
    if (std::sqrt(x * x + z * z) < 1e-10) {
        float a = lab.shownHdri[0] - float(theta * kSkyLabPagesDegrees);
        if (a >= 360.0f)
            a -= 360.0f;
        else if (a <= 0.0f)
            a += 360.0f;
        lab.shownHdri[0] = a;
        lab.edited.hdriAngles[0] = a;
        return;
    }
    SkyLabComputeHdriX(lab);
}

bool SkyLabBlendModeChecked(int32_t blendMode, int32_t code)
{
    const uint32_t mode = uint32_t(blendMode);
    if (code == int32_t(FourCC("blnd")))
        return (mode & 4096) != 0;
    if (code == int32_t(FourCC("blsk")))
        return (mode & 8192) != 0;
    if (code == int32_t(FourCC("adds")))
        return (mode & 2048) != 0;
    if (code == int32_t(FourCC("sclr")))
        return (mode & 16384) != 0;
    return false;
}

void SkyLabBlendModeChoose(int32_t& blendMode, int32_t code)
{
    // The first three codes replace the whole word, so they exclude each other and also drop the
    // 16384 bit, while 'sclr' toggles that bit beside the chosen mode. From 20480 (4096 + 16384),
    // 'adds' gives 2048; from 2048, 'sclr' gives 18432.
    if (code == int32_t(FourCC("adds")))
        blendMode = 2048;
    else if (code == int32_t(FourCC("blnd")))
        blendMode = 4096;
    else if (code == int32_t(FourCC("blsk")))
        blendMode = 8192;
    else if (code == int32_t(FourCC("sclr")))
        blendMode ^= 16384;
}

namespace {

int32_t SkyLabPagesLabFlag(int32_t code)
{
    if (code == int32_t(FourCC("pltl")))
        return 64;
    if (code == int32_t(FourCC("tmpt")))
        return 128;
    if (code == int32_t(FourCC("gntm")))
        return 256;
    // An unknown code maps to 0, which reads as unchecked in SkyLabLabFlagChecked and makes the
    // toggle in SkyLabLabFlagChoose do nothing.
    return 0;
}

} // namespace

bool SkyLabLabFlagChecked(int32_t labFlags, int32_t code)
{
    const int32_t flag = SkyLabPagesLabFlag(code);
    // With labFlags 0 the 'pltl' item is checked and the other two are not.
    if (flag == 64)
        return (labFlags & 64) == 0;  // the item names what the flag switches off
    return flag != 0 && (labFlags & flag) != 0;
}

void SkyLabLabFlagChoose(int32_t& labFlags, int32_t code) { labFlags ^= SkyLabPagesLabFlag(code); }

namespace {

int32_t SkyLabPagesRunMenu(CSkyLab& lab, int32_t identity, const C2iVector& where, bool (*checked)(int32_t, int32_t),
                           void (*choose)(int32_t&, int32_t), int32_t& word)
{
    CResourceEnv* env = lab.ResEnv();
    if (!env)
        return kNoErr;
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(env, identity, loaded, HWND(0)))
        return err;
    if (!loaded)
        return kNoErr;
    // Takes ownership of the loaded menu, so it is deleted on every way out from here.
    const std::unique_ptr<CMenu> menu(loaded);
    menu->SetFlag(CMenu::kIndependentChecks);
    for (uint32_t position = 0;; ++position) {
        // Identity counts positions from 0 and CheckItem from 1. The first item with identity 0
        // ends the marking.
        const int32_t code = menu->Identity(position);
        if (code == 0)
            break;
        menu->CheckItem(position + 1, checked(word, code), nullptr, true);
    }
    const int32_t code = lab.TrackMenu(*menu, where);
    // A cancelled menu returns before choose, so the word keeps its value.
    if (code == 0)
        return kStatusCancelled;
    choose(word, code);
    return kNoErr;
}

} // namespace

int32_t SkyLabBlendModeMenu(CSkyLab& lab, const C2iVector& where)
{
    return SkyLabPagesRunMenu(lab, 1300, where, SkyLabBlendModeChecked, SkyLabBlendModeChoose,
                              lab.edited.combinationMode);
}

int32_t SkyLabIntensityModeMenu(CSkyLab& lab, const C2iVector& where)
{
    return SkyLabPagesRunMenu(lab, 1301, where, SkyLabLabFlagChecked, SkyLabLabFlagChoose, lab.edited.labFlags);
}

// Works on the same word as SkyLabIntensityModeMenu; since a choice toggles one bit, the two menus
// do not disturb each other's flags.
int32_t SkyLabEffectModeMenu(CSkyLab& lab, const C2iVector& where)
{
    return SkyLabPagesRunMenu(lab, 1302, where, SkyLabLabFlagChecked, SkyLabLabFlagChoose, lab.edited.labFlags);
}

void SetFlagBits(uint32_t mask, uint32_t& flags, bool on)
{
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
}
