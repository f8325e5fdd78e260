/*
 * Ties the sky lab's named controls to the settings they edit and draws sliders, value texts and
 * check marks. A name leads through kSkyLabControls to a row, the row to a field in the lab, and
 * the field is read according to the row's kind. Two HDRI sliders store a bar position that is
 * converted to another number for display. The appearance of a control carries state: a check's
 * mark opacity is its on or off value, and disabled sliders have their bar and text hidden.
 */
#include "quarn/skyui/SkyLabSliders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/skyui/SkyLab.h"

// The index of a row is also its place in the field array of its page in SkyLabControlValue, and
// the kind has to match the type of that field, because it is read through a void pointer.
// Inserting or reordering rows therefore means changing those arrays in step. The azimuth and
// altitude texts occur on each page with a different index and are recognised by name.
const SSkyLabControl kSkyLabControls[] = {
    {1, 0, "stars i slider", kSkyLabFloat, 0, 100, kSkyLabStarsOn},
    {1, 1, "stars a slider", kSkyLabInteger, 1, 15000, kSkyLabStarsOn},
    {1, 2, "comets i slider", kSkyLabFloat, 0, 100, kSkyLabCometsOn},
    {1, 3, "comets a slider", kSkyLabInteger, 1, 500, kSkyLabCometsOn},
    {1, 4, "phase e slider", kSkyLabFloat, 0, 100, kSkyLabMoonPhaseOn},
    {1, 5, "phase s slider", kSkyLabFloat, 1, 100, kSkyLabMoonPhaseOn},
    {1, 6, "disk i slider", kSkyLabFloat, 1, 100, kSkyLabSunAndMoonShown},
    {1, 7, "glow i slider", kSkyLabFloat, 1, 100, kSkyLabSunAndMoonShown},
    {1, 8, "illusion s slider", kSkyLabFloat, 1, 100, kSkyLabIllusionOn},
    {1, 9, "illusion a slider", kSkyLabFloat, 1, 100, kSkyLabIllusionOn},
    {1, 10, "ring a slider", kSkyLabFloat, 0, 100, kSkyLabRingsOn},
    {1, 11, "ring r slider", kSkyLabFloat, 1, 100, kSkyLabRingsOn},
    {1, 12, "shadow slider", kSkyLabFloat, 1, 100, kSkyLabAlways},
    {1, 13, "shadow softness slider", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {1, 14, "sun diffuse intensity slider", kSkyLabFloat, -999, 999, kSkyLabAlways},
    {1, 15, "sun specular intensity slider", kSkyLabFloat, -999, 999, kSkyLabAlways},
    {1, 16, "azimuth text", kSkyLabFloat, 0, 360, kSkyLabAlways},
    {1, 17, "altitude text", kSkyLabFloat, -90, 90, kSkyLabAlways},
    {2, 0, "cloud dir speed s", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 1, "cloud dir turbulence s", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 2, "cloud dir speed c", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 3, "cloud dir turbulence c", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 4, "cloud cover slider s", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 5, "cloud height slider s", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 6, "cloud freq slider s", kSkyLabFloat, 0, 200, kSkyLabAlways},
    {2, 7, "cloud amp slider s", kSkyLabFloat, -500, 500, kSkyLabAlways},
    {2, 8, "cloud cover slider c", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 9, "cloud height slider c", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {2, 10, "cloud freq slider c", kSkyLabFloat, 0, 200, kSkyLabAlways},
    {2, 11, "cloud amp slider c", kSkyLabFloat, -500, 500, kSkyLabAlways},
    {2, 12, "azimuth text", kSkyLabFloat, 0, 360, kSkyLabAlways},
    {2, 13, "altitude text", kSkyLabFloat, -90, 90, kSkyLabAlways},
    {3, 0, "atmos slider fog density", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 1, "atmos slider fog thick", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 2, "atmos slider fog height", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 3, "atmos slider haze density", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 4, "atmos slider haze thick", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 5, "atmos slider haze height", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 6, "atmos text pers r", kSkyLabByte, 0, 100, kSkyLabAlways},
    {3, 7, "atmos text pers g", kSkyLabByte, 0, 100, kSkyLabAlways},
    {3, 8, "atmos text pers b", kSkyLabByte, 0, 100, kSkyLabAlways},
    {3, 9, "atmos slider radius", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 10, "atmos slider opacity", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {3, 11, "atmos slider color", kSkyLabByte, 0, 100, kSkyLabAlways},
    {3, 12, "atmos slider luminance", kSkyLabByte, 0, 100, kSkyLabAlways},
    {3, 13, "atmos slider density", kSkyLabFloat, 1, 100, kSkyLabAlways},
    {3, 14, "atmos slider quality", kSkyLabUnsigned, 1, 100, kSkyLabAlways},
    {3, 15, "azimuth text", kSkyLabFloat, 0, 360, kSkyLabAlways},
    {3, 16, "altitude text", kSkyLabFloat, -90, 90, kSkyLabAlways},
    {4, 0, "HDRI slider quality", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 1, "HDRI slider saturation", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 2, "HDRI slider intensity", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 3, "HDRI slider specularity", kSkyLabFloat, -1000, 1000, kSkyLabAlways},
    {4, 4, "HDRI slider effect", kSkyLabFloat, -999, 999, kSkyLabAlways},
    {4, 5, "HDRI slider radius", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 6, "HDRI slider transparency", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 7, "HDRI slider shadow softness", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 8, "HDRI slider shadow intensity", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 9, "HDRI slider phong exponent", kSkyLabFloat, 1, 100, kSkyLabAlways},
    {4, 10, "HDRI slider background dof", kSkyLabFloat, 0, 100, kSkyLabAlways},
    {4, 11, "azimuth text", kSkyLabFloat, 0, 360, kSkyLabAlways},
    {4, 12, "altitude text", kSkyLabFloat, -90, 90, kSkyLabAlways},
    {4, 13, "HDRI x position text", kSkyLabFloat, 0, 360, kSkyLabAlways},
    {4, 14, "HDRI y position text", kSkyLabFloat, -90, 90, kSkyLabAlways},
    {4, 15, "HDRI z position text", kSkyLabFloat, 0, 360, kSkyLabAlways},
};
const int32_t kSkyLabControlCount = int32_t(sizeof kSkyLabControls / sizeof kSkyLabControls[0]);

namespace {

// These names can be resolved from any page. The three HDRI position texts have rows on page 4
// alone, so on page 1 they still lead to the page 4 row.
bool SkyLabSlidersEverywhere(const char* name)
{
    for (const char* n : {"azimuth text", "altitude text", "HDRI x position text", "HDRI y position text",
                          "HDRI z position text"})
        if (UINameIs(name, n))
            return true;
    return false;
}

// Gives null both for a missing slider and for a part that is not found; callers test the result
// or pass it through dynamic_cast, which accepts null.
CElement* SkyLabSlidersPart(const CElement* slider, const char* name)
{
    CElement* found = nullptr;
    if (!slider || slider->FindByPathName(name, found) != kNoErr)
        return nullptr;
    return found;
}

// Separates sliders built from parts from plain elements such as a single value text, which are
// shown and hidden as a whole.
bool SkyLabSlidersHasParts(const CElement* element) { return element && element->Descendency() != nullptr; }

} // namespace

const SSkyLabControl* SkyLabControlRow(int32_t page, int32_t index)
{
    for (const SSkyLabControl& row : kSkyLabControls)
        if (row.page == page && row.index == index)
            return &row;
    return nullptr;
}

const SSkyLabControl* SkyLabControlByName(int32_t page, const char* name)
{
    const bool everywhere = SkyLabSlidersEverywhere(name);
    const SSkyLabControl* elsewhere = nullptr;
    for (const SSkyLabControl& row : kSkyLabControls) {
        // A row of the asked page wins even if it comes later: for "azimuth text" on page 3 the
        // page 1 row is only remembered, and the scan goes on to the page 3 row. The remembered
        // row is returned when the page has none of its own.
        if (!UINameIs(row.name, name))
            continue;
        if (row.page == page)
            return &row;
        if (everywhere && !elsewhere)
            elsewhere = &row;
    }
    return elsewhere;
}

void* SkyLabControlValue(CSkyLab& lab, const SSkyLabControl& row)
{
    SSkySettings& s = lab.edited;
    // Negative, so they cannot collide with a row's real index, which starts at 0.
    static constexpr int32_t kAzimuth = -1, kAltitude = -2;
    int32_t index = row.index;
    if (UINameIs(row.name, "azimuth text"))
        index = kAzimuth;
    else if (UINameIs(row.name, "altitude text"))
        index = kAltitude;
    // Decided before the page switch because all pages share these two fields, whatever index the
    // row has there.
    if (index == kAzimuth)
        return &lab.shownAzimuth;
    if (index == kAltitude)
        return &lab.shownAltitude;
    switch (row.page) {
    case 1: {
        // The entries follow the row order of the table. They differ in type, so a swapped pair
        // would not only edit the wrong setting but could also be read as the wrong kind.
        void* const fields[] = {&s.starIntensity,  &s.starCount,     &s.cometIntensity, &s.cometCount,
                                &s.earthShine,     &s.phaseHardness, &s.sunDisc,        &s.sunGlow,
                                &s.illusionBase,   &s.illusionMaximum, &s.ringIntensity, &s.ringWidth,
                                &s.shadow,         &s.shadowSoftness, &s.sunDiffuse,    &s.sunSpecular};
        return index < 16 ? fields[index] : nullptr;
    }
    case 2: {
        void* const fields[] = {&s.windSpeed,       &s.windTurbulence,   &s.lowerWindSpeed,   &s.lowerWindTurbulence,
                                &s.upperCover,      &s.upperCloudHeight, &s.upperFrequency,   &s.upperAmplitude,
                                &s.lowerCover,      &s.lowerCloudHeight, &s.lowerFrequency,   &s.lowerAmplitude};
        return index < 12 ? fields[index] : nullptr;
    }
    case 3: {
        void* const fields[] = {&s.fogDensity,     &s.fogThickness,   &s.fogHeight,      &s.hazeDensity,
                                &s.hazeThickness,  &s.hazeHeight,     &s.perspective[0], &s.perspective[1],
                                &s.perspective[2], &s.rainbowRadius,  &s.rainbowOpacity, &s.colorBlend,
                                &s.luminanceBlend, &s.airDensity,     &s.scatteringQuality};
        return index < 15 ? fields[index] : nullptr;
    }
    case 4: {
        // The two null entries hold the places of the azimuth and altitude rows, 11 and 12, which
        // were answered above; without them the three shown angles would no longer sit at 13 to
        // 15.
        void* const fields[] = {&s.hdriQuality,        &s.hdriSaturation,      &s.hdriIntensity,
                                &s.hdriSpecularity,    &s.hdriEffect,          &s.hdriRadius,
                                &s.hdriTransparency,   &s.hdriShadowSoftness,  &s.hdriShadowIntensity,
                                &s.hdriPhongExponent,  &s.hdriBackgroundDof,   nullptr,
                                nullptr,               &lab.shownHdri[0],      &lab.shownHdri[1],
                                &lab.shownHdri[2]};
        return index < 16 ? fields[index] : nullptr;
    }
    default:
        return nullptr;
    }
}

// Field must not be null and must have the type that the row's kind names; any kind other than the
// three listed is read as a float.
float SkyLabStoredValue(const SSkyLabControl& row, const void* field)
{
    switch (row.kind) {
    case kSkyLabInteger:
        return float(*static_cast<const int32_t*>(field));
    case kSkyLabUnsigned:
        return float(*static_cast<const uint32_t*>(field));
    case kSkyLabByte:
        return float(*static_cast<const uint8_t*>(field));
    default:
        return *static_cast<const float*>(field);
    }
}

// The value at which a slider's bar fills its whole width, passed on to SkyLabSetSliderBar. Every
// name outside the list gets 100.
float SkyLabSliderMaximum(const char* name)
{
    static const struct {
        const char* name;
        float maximum;
    } kSkyLabMaxima[] = {
        {"stars a slider", 15000.0f},
        {"comets a slider", 500.0f},
        {"cloud freq slider s", 200.0f},
        {"cloud freq slider c", 200.0f},
        {"cloud amp slider s", 500.0f},
        {"cloud amp slider c", 500.0f},
        {"sun diffuse intensity slider", 999.0f},
        {"sun specular intensity slider", 999.0f},
        {"HDRI slider effect", 999.0f},
        {"HDRI slider specularity", 999.0f},
    };
    for (const auto& m : kSkyLabMaxima)
        if (UINameIs(name, m.name))
            return m.maximum;
    return 100.0f;
}

// The star count runs up to 15000, so its drag moves in tens; the other controls move by one.
float SkyLabSliderDragStep(const char* name) { return UINameIs(name, "stars a slider") ? 10.0f : 1.0f; }

namespace {

// The quality's step: 0 for 16 texels up to 8 for 4096.
int32_t SkyLabSlidersQualityStep(float v)
{
    // Values below 4 count as 4, and each 12 units of the slider make one step, rounded to the
    // nearest. For example 50 gives 46 / 12 + 0.5 = 4.33, so step 4, and 100 gives step 8.
    return int32_t(std::trunc((std::max(v, 4.0f) - 4.0f) / 12.0f + 0.5f));
}

} // namespace

// A power of two, from 16 at step 0: a stored 50 is step 4 and shows 256, a stored 100 shows 4096.
float SkyLabHdriQualityDisplay(float v) { return std::ldexp(1.0f, SkyLabSlidersQualityStep(v) + 4); }

float SkyLabHdriRadiusDisplay(float v)
{
    if (v < 5.0f)
        return 10.0f;
    // The two lines meet at 50, where both give 100; above it the scale is steeper, so 75 shows
    // 550 and 100 shows 1000.
    return v <= 50.0f ? 2.0f * v : 18.0f * v - 800.0f;
}

// Control and value are written only on success. Success means that the setting was found; control
// may still be null when no element with that name exists.
int32_t SkyLabFindControl(CSkyLab& lab, const char* name, CElement*& control, float& value)
{
    const SSkyLabControl* row = SkyLabControlByName(lab.page, name);
    if (!row)
        return kErrNotFound;
    const void* field = SkyLabControlValue(lab, *row);
    if (!field)
        return kErrNotFound;
    // Quality and radius leave here as display numbers, not as stored ones. SkyLabSetSliderValue
    // does the same conversion itself, so feeding it this result for those two sliders would
    // convert twice.
    float v = SkyLabStoredValue(*row, field);
    if (row->page == 4 && row->index == 0)
        v = SkyLabHdriQualityDisplay(v);
    else if (row->page == 4 && row->index == 5)
        v = SkyLabHdriRadiusDisplay(v);
    CElement* element = nullptr;
    // Pages count from 1 and the lists from 0, so lab.page has to be a real page here.
    const auto& list = lab.controls[size_t(lab.page - 1)];
    // The index is valid only within the row's own page, so a row taken from another page skips
    // the list and is looked up by name.
    if (row->page == lab.page && size_t(row->index) < list.size())
        element = list[size_t(row->index)];
    if (!element)
        element = lab.Find(name);
    control = element;
    value = v;
    return kNoErr;
}

// Expects the stored value. An element without parts is ignored, so plain value texts have to go
// through SkyLabSetValueText.
void SkyLabSetSliderValue(CElement* slider, float value, bool refresh)
{
    if (!SkyLabSlidersHasParts(slider))
        return;
    const float maximum = SkyLabSliderMaximum(slider->Name());
    const bool quality = UINameIs(slider->Name(), "HDRI slider quality");
    float v = value;
    // Snaps the bar to the middle of its step: 50 becomes 4 x 12 + 4 = 52. The text, derived from
    // the snapped value, stays in the same step and shows 256.
    if (quality)
        v = float(SkyLabSlidersQualityStep(v) * 12 + 4);
    // The bar gets the value cut to a whole number, the text below the uncut one.
    SkyLabSetSliderBar(dynamic_cast<CImElement*>(SkyLabSlidersPart(slider, "slider bar")), std::trunc(v), maximum);
    if (quality)
        v = SkyLabHdriQualityDisplay(v);
    else if (UINameIs(slider->Name(), "HDRI slider radius"))
        v = SkyLabHdriRadiusDisplay(v);
    SkyLabSetValueText(dynamic_cast<CTxElement*>(SkyLabSlidersPart(slider, "slider text")), v, false);
    // Giving a disabled slider a value enables it again, so callers do not need a separate call.
    if (!slider->Active())
        SkyLabEnableSlider(slider);
    // The parts were updated without a repaint, and this one request covers them all.
    if (refresh)
        slider->Invalidated(true);
}

void SkyLabSetSliderBar(CImElement* bar, float value, float maximum)
{
    // Written as a negated comparison so that a NaN maximum is turned away as well as zero and
    // negative ones.
    if (!bar || !(maximum > 0.0f))
        return;
    // The sign selects the picture, 1 for negative and 0 otherwise, while the length below uses
    // only the magnitude, so -30 and 30 give bars of equal length.
    if (bar->IxImage())
        CUIHostCanvas::SetImage(bar, value < 0.0f ? 1u : 0u, false);
    const float magnitude = std::fabs(value);
    const CiRect location = bar->Location();
    // Read before SetLocation changes the bar. A physical width of 80 with value 25 and maximum
    // 100 puts the new edge 20 pixels from the left, and the remaining 60 go into the lower delta.
    const CiRect physical = bar->PhLocation();
    const int32_t width = physical.right - physical.left;
    const int32_t right = physical.left + int32_t(std::trunc(double(width) * magnitude / maximum));
    // The location is cut at the new edge and the lower delta keeps the rest, so that the
    // physical rectangle still spans the full width at the next call.
    bar->SetLocation(CiRect(location.top, location.left, location.bottom, right), false);
    bar->SetPhDelta(bar->PhDeltaUpper(), C2iVector(physical.right - right, bar->PhDeltaLower().y), false);
}

void SkyLabSetValueText(CTxElement* text, float value, bool refresh)
{
    if (!text)
        return;
    // The value is about to be shown, so a disabled text is first made visible and active again.
    if (!text->Active())
        SkyLabEnableSlider(text);
    char buffer[64];
    const float whole = std::trunc(value);
    // Whole values are written without a decimal, 30 as "30", and others with one, 12.34 as
    // "12.3". The test looks at the value and not at the printed result, so 99.96 comes out as
    // "100.0".
    if (value == whole && std::fabs(whole) < 9.2e18f)
        std::snprintf(buffer, sizeof buffer, "%ld", long(whole));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", double(value));
    CUIHostCanvas::SetTxLocalString(text, buffer, false, -1);
    CUIHostCanvas::AlignTxEl(text, 0, 0);
    if (refresh)
        text->Invalidated(true);
}

namespace {

void SkyLabSlidersOpacity(CElement* element, float opacity)
{
    // An element that is null or no image fails the cast and is left alone.
    if (auto* image = dynamic_cast<CImElement*>(element))
        image->SetImOpacity(opacity, false);
}

} // namespace

// The counterpart of SkyLabDisableSlider: each thing hidden, dimmed or deactivated there is
// restored here. It requests no repaint of its own, which is left to the caller.
void SkyLabEnableSlider(CElement* slider)
{
    if (!slider)
        return;
    if (SkyLabSlidersHasParts(slider)) {
        for (const char* name : {"slider bar", "slider text"})
            if (CElement* part = SkyLabSlidersPart(slider, name))
                part->Show(false);
        SkyLabSlidersOpacity(SkyLabSlidersPart(slider, "slider bar back"), 1.0f);
    } else {
        slider->Show(false);
    }
    slider->Activate(false);
}

void SkyLabDisableSlider(CElement* slider, bool refresh)
{
    if (!slider)
        return;
    if (SkyLabSlidersHasParts(slider)) {
        for (const char* name : {"slider bar", "slider text"})
            if (CElement* part = SkyLabSlidersPart(slider, name))
                part->Hide(false);
        // The bar's background stays visible at a third of its opacity, so a disabled slider still
        // marks its place, whereas a plain element vanishes completely.
        SkyLabSlidersOpacity(SkyLabSlidersPart(slider, "slider bar back"), 0.33f);
    } else {
        slider->Hide(false);
    }
    slider->Deactivate(false);
    if (refresh)
        slider->Invalidated(true);
}

namespace {

// A check's mark: its "check mark" descendant when it has one (a labelled check), else the
// check's own image.
CImElement* SkyLabSlidersMark(const CElement* check)
{
    if (auto* mark = dynamic_cast<CImElement*>(SkyLabSlidersPart(check, "check mark")))
        return mark;
    // The const is cast away because SkyLabIsCheckOn searches through a const pointer and
    // SkyLabSetCheckImage needs a mark it can change.
    return dynamic_cast<CImElement*>(const_cast<CElement*>(check));
}

} // namespace

// Only exactly 1 turns the mark on; any other number makes it transparent, so callers with a
// general flag have to reduce it to 0 or 1 first.
void SkyLabSetCheckImage(CElement* check, int32_t on, bool refresh)
{
    if (CImElement* mark = SkyLabSlidersMark(check))
        mark->SetImOpacity(on == 1 ? 1.0f : 0.0f, refresh);
}

// Reads back what SkyLabSetCheckImage wrote: any opacity other than 0 is on. A missing check or
// one without an image reads as off.
bool SkyLabIsCheckOn(const CElement* check)
{
    const CImElement* mark = SkyLabSlidersMark(check);
    return mark && mark->ImOpacity() != 0.0f;
}

// Only fades the label to half; neither the mark nor the element's active state changes.
void SkyLabSetCheckLabel(CElement* check, bool available, bool refresh)
{
    auto* text = dynamic_cast<CTxElement*>(check);
    if (!text)
        return;
    text->SetTxOpacity(available ? 1.0f : 0.5f, false);
    if (refresh)
        text->Invalidated(true);
}

float SkyLabClickValue(int32_t x, int32_t barWidth, float maximum, float current)
{
    if (barWidth <= 0)
        return 0.0f;
    // Takes the middle of the clicked pixel: with a width of 80 and a maximum of 100, x = 39 gives
    // 39.5 / 80 x 100 = 49.375, cut to 49.
    const float v = std::trunc(float((double(x) + 0.5) / double(barWidth) * double(maximum)));
    // A click sets only the magnitude. The sign comes from the current value, so the same click on
    // a slider at -10 gives -49, matching the bar, which draws both signs from the left.
    return current < 0.0f ? -v : v;
}
