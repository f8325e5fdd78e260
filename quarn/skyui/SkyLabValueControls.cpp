/*
 * Turns clicks, drags and typed numbers into edited settings. The gestures all end in
 * CSkyLab::SetControlValue, which finds the control's table row, checks its switch, clamps and
 * stores the value, and then updates what depends on it, such as the moon picture, the HDRI image
 * or the slider. The sun and HDRI angles take their own route because they turn a direction as
 * well. Drag loops save the undo state first, change values without applying them, put the pointer
 * back to its start after a step, and apply when TrackPointer ends.
 */
#include "quarn/skyui/SkyLabValueControls.h"

#include <cmath>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/skyui/SkyLab.h"
#include "quarn/skyui/SkyLabPages.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/skyui/SkyLabSpheres.h"
#include "quarn/skyui/SkyLabSunMoon.h"
#include "quarn/skyui/SkyLabValueEntry.h"

namespace {

bool SkyLabValueNamed(const SSkyLabControl& row, const char* name) { return UINameIs(row.name, name); }

// Tells whether the feature that a row belongs to is on; a row with no listed condition can always
// be changed.
bool SkyLabValueSwitchOn(const CSkyLab& lab, ESkyLabSwitch condition)
{
    const SSkySettings& s = lab.edited;
    switch (condition) {
    case kSkyLabStarsOn:
        return s.starsOn != 0;
    case kSkyLabCometsOn:
        return s.cometsOn != 0;
    case kSkyLabMoonPhaseOn:
        return s.moonPhaseOn != 0;
    case kSkyLabSunAndMoonShown:
        return s.sunAndMoonHidden != 1;
    case kSkyLabIllusionOn:
        return s.illusionOn != 0;
    case kSkyLabRingsOn:
        return s.ringsOn != 0;
    default:
        return true;
    }
}

// Clamped to the row's range, the lower bound tested first; a value that is not a number takes
// the lower bound. Whole-number rows are truncated toward zero first.
float SkyLabValueClamped(const SSkyLabControl& row, float v)
{
    // Truncation comes before the range test, so a bound that has a fraction is returned as it is.
    if (row.kind != kSkyLabFloat)
        v = std::trunc(v);
    if (!(v >= row.minimum))
        return row.minimum;
    return v > row.maximum ? row.maximum : v;
}

// The value must have been clamped to the row first: converting a float that the integer type
// cannot hold is undefined in C++.
void SkyLabValueStore(const SSkyLabControl& row, void* field, float v)
{
    switch (row.kind) {
    case kSkyLabInteger:
        *static_cast<int32_t*>(field) = int32_t(v);
        break;
    case kSkyLabUnsigned:
        *static_cast<uint32_t*>(field) = uint32_t(v);
        break;
    case kSkyLabByte:
        *static_cast<uint8_t*>(field) = uint8_t(v);
        break;
    default:
        *static_cast<float*>(field) = v;
        break;
    }
}

bool SkyLabValueInside(const CiRect& r, const C2iVector& p)
{
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

void SkyLabValueShowText(CSkyLab& lab, const char* name, float value)
{
    SkyLabSetValueText(dynamic_cast<CTxElement*>(lab.Find(name)), value, true);
}

int32_t SkyLabValueSunPosition(CSkyLab& lab, const SSkyLabControl& row, float v, bool apply)
{
    v = SkyLabValueClamped(row, v);
    // Turning the azimuth keeps the sun's height, so only its own text is rewritten. The altitude
    // branch can take the sun across the horizon and therefore updates the indicator as well.
    if (SkyLabValueNamed(row, "azimuth text")) {
        SkyLabSetAzimuth(lab, v);
        SkyLabDrawSphere(lab, kSkyLabSunSphere, true);
        SkyLabValueShowText(lab, "azimuth text", lab.shownAzimuth);
    } else {
        SkyLabSetSunAltitude(lab, v);
        SkyLabDrawSphere(lab, kSkyLabSunSphere, true);
        SkyLabShowSunAngles(lab, false, true);
        // A sun exactly on the horizon, with y = 0, counts as not above it and shows the moon
        // image.
        SkyLabSetSunIndicator(lab, lab.edited.sunDirection[1] > 0.0, true);
    }
    if (apply)
        lab.ApplyWorkingSettings(true, true);
    return kNoErr;
}

int32_t SkyLabValueHdriRotation(CSkyLab& lab, const SSkyLabControl& row, float v, bool apply)
{
    // The caller passes rows from 13 up: 13 turns X, 14 turns Y and whatever remains is Z. Y
    // rewrites the HDRI angle texts together, while X and Z write just their own.
    if (row.index == 13) {
        SkyLabSetHdriX(lab, SkyLabValueClamped(row, v));
        SkyLabValueShowText(lab, row.name, lab.shownHdri[0]);
    } else if (row.index == 14) {
        SkyLabSetHdriY(lab, SkyLabValueClamped(row, v));
        SkyLabShowHdriAngles(lab, false, true);
    } else {
        // Minus zero as the lower bound: -0 stays as typed.
        SkyLabSetHdriZ(lab, v < -0.0f || !(v == v) ? -0.0f : std::fmin(v, 360.0f));
        SkyLabValueShowText(lab, row.name, lab.shownHdri[2]);
    }
    SkyLabDrawSphere(lab, kSkyLabHdriSphere, true);
    // Skipped during a drag step, where only the sphere and the texts follow the value.
    if (apply) {
        lab.RefreshHdriTab();
        lab.ApplyWorkingSettings(true, true);
        lab.RedrawHdriPreview();
    }
    return kNoErr;
}

// The HDRI page's values also go into the lab's image and the document's HDRI light.
void SkyLabValueHdriImage(CSkyLab& lab, int32_t index, float v)
{
    C3dHDRImage* image = lab.hdri;
    // The light takes softness and intensity as a pair, so a change of one passes the stored other
    // along. Its intensity runs the opposite way: a slider at 30 gives the light 0.7, while the
    // image below gets 0.3. This happens before the image test, so the light is updated without an
    // image too.
    switch (index) {
    case 7:
        lab.SetHdriLightShadow(v / 100.0f, 1.0f - lab.edited.hdriShadowIntensity / 100.0f);
        return;
    case 8:
        lab.SetHdriLightShadow(lab.edited.hdriShadowSoftness / 100.0f, 1.0f - v / 100.0f);
        break;
    default:
        break;
    }
    if (!image)
        return;
    // Slider units differ from image units: quality 80 becomes 0.8, intensity 5 becomes 1,
    // specularity 50 becomes 100 and effect 10 becomes 1.
    switch (index) {
    case 0:
        image->quality = v / 100.0;
        break;
    case 1:
        image->saturation = v / 100.0f;
        break;
    case 2:
        image->intensity = v / 5.0;
        break;
    case 3:
        image->specularity = v * 2.0f;
        break;
    case 4:
        image->effect = v / 10.0;
        break;
    case 5:
        image->SetRadiusFromSlider(v);
        break;
    case 6:
        image->transparency = v / 100.0f;
        break;
    case 8:
        image->shadowIntensity = v / 100.0f;
        break;
    case 10:
        image->backgroundDof = v / 100.0f;
        break;
    default:
        break;
    }
}

} // namespace

// The count is rounded to the nearest power of two on the log scale, and each doubling is worth 12
// slider units. 64 gives 6 x 12 - 44 = 28; 100 counts as 128 and gives 40; 8 gives -8, raised to
// 0; 4096 reaches 100.
float SkyLabTypedHdriQuality(float n)
{
    // log2 of a count below 1 is negative or not a number; such counts give the least quality.
    if (!(n >= 1.0f))
        return 0.0f;
    const float v = std::trunc(std::log2(n) + 0.5f) * 12.0f - 44.0f;
    return v < 0.0f ? 0.0f : (v > 100.0f ? 100.0f : v);
}

// The pieces meet at their borders: 10 gives 5, 100 gives 900 / 18 = 50 from either formula, and
// 1000 gives 100.
float SkyLabTypedHdriRadius(float n)
{
    if (n < 10.0f)
        return 5.0f;
    if (n < 100.0f)
        return n / 2.0f;
    if (n < 1000.0f)
        return (n + 800.0f) / 18.0f;
    return 100.0f;
}

// A switched-off feature returns kStatusHandled, which the slider drag uses to stop; a missing
// control, row or field returns kNoErr and changes nothing.
int32_t CSkyLab::SetControlValue(CElement* control, float value, bool relative, bool apply, bool typed)
{
    if (!control)
        return kNoErr;
    const SSkyLabControl* row = SkyLabControlRow(page, int32_t(control->UserData0()));
    if (!row)
        return kNoErr;
    if (!SkyLabValueSwitchOn(*this, row->condition))
        return kStatusHandled;
    void* field = SkyLabControlValue(*this, *row);
    if (!field)
        return kNoErr;
    const bool hdriPage = row->page == 4;
    // These two HDRI rows are typed as a sample count and a radius, not as slider positions, so
    // they are converted before the offset and the clamp.
    if (typed && hdriPage && row->index == 0)
        value = SkyLabTypedHdriQuality(value);
    else if (typed && hdriPage && row->index == 5)
        value = SkyLabTypedHdriRadius(value);
    // The offset is added to the stored value, which is already clamped. With a range of 0 to 100,
    // 95 plus 10 stops at 100, and a later step of -1 gives 99 at once.
    const float v = relative ? SkyLabStoredValue(*row, field) + value : value;

    if (SkyLabValueNamed(*row, "azimuth text") || SkyLabValueNamed(*row, "altitude text"))
        return SkyLabValueSunPosition(*this, *row, v, apply);
    if (hdriPage && row->index >= 13)
        return SkyLabValueHdriRotation(*this, *row, v, apply);

    const float stored = SkyLabValueClamped(*row, v);
    // Stored before the follow-up work, because the phase table, the moon drawing and the apply
    // step read the setting and not this local value.
    SkyLabValueStore(*row, field, stored);
    if (row->page == 1) {
        // The table has to be rebuilt before the moon is drawn, or the overlay would use the old
        // hardness. Row 4 needs only the redraw.
        if (row->index == 5)
            SkyLabBuildPhaseTable(*this);
        if (row->index == 4 || row->index == 5)
            SkyLabDrawMoonPhase(*this, true);
        // One slider serves both bodies, so the moon's disc follows the sun's; the glow below
        // works the same way.
        if (row->index == 6)
            edited.moonDisc = edited.sunDisc;
        if (row->index == 7)
            edited.moonGlow = edited.sunGlow;
    }
    // For these rows the control is itself the text element, so the number is written directly and
    // no slider is set.
    if (row->page == 3 && row->index >= 6 && row->index <= 8) {
        SkyLabSetValueText(dynamic_cast<CTxElement*>(control), stored, true);
        if (apply)
            ApplyWorkingSettings(true, false);
        return kNoErr;
    }
    if (hdriPage) {
        // The image must hold the new value before the preview is redrawn from it.
        SkyLabValueHdriImage(*this, row->index, stored);
        if (apply && row->index <= 6)
            RedrawHdriPreview();
        else if (apply && (row->index == 7 || row->index == 8 || row->index == 10))
            ApplyWorkingSettings(true, true);
    }
    SkyLabSetSliderValue(control, stored, true);
    if (apply)
        ApplyWorkingSettings(true, true);
    return kNoErr;
}

int32_t SkyLabSliderButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    hit = element;
    auto* lab = element ? reinterpret_cast<CSkyLab*>(element->UserData2()) : nullptr;
    if (!lab || !element->Active())
        return kNoErr;
    CElement* bar = nullptr;
    CElement* text = nullptr;
    element->FindByPathName("slider bar", bar);
    element->FindByPathName("slider text", text);
    if (bar && SkyLabValueInside(bar->PhLocation(), point)) {
        const CiRect full = bar->PhLocation();
        const C2iVector start = element->LocalToFulcrumDesktop(point);
        lab->HidePointer(true);
        const float scale = SkyLabSliderMaximum(element->Name());
        CElement* found = nullptr;
        float current = 0.0f;
        (void)SkyLabFindControl(*lab, element->Name(), found, current);
        const float clicked = SkyLabClickValue(point.x - full.left, full.right - full.left, scale, current);
        // Saved once, before the click changes the value, so undo takes back the click and the
        // drag together.
        lab->SaveUndoState();
        SkyLabBackupHDRI(*lab);
        lab->SetControlValue(element, clicked, false, false, false);
        const float step = SkyLabSliderDragStep(element->Name());
        C2iVector now;
        while (lab->TrackPointer(now)) {
            // The distance is measured from the start, and the pointer is put back there after the
            // step. Without that move the same offset would be added again on every pass. At 0.5 a
            // pixel, 4 pixels right add 2.
            const int32_t d = now.x - start.x;
            if (d == 0)
                continue;
            if (lab->SetControlValue(element, float(d) * step, true, false, false) == kStatusHandled) {
                lab->HidePointer(false);
                return kNoErr;
            }
            lab->MovePointer(start);
        }
        // The pointer was held at the press during the drag, so it is placed at the bar's right
        // edge before it becomes visible.
        lab->MovePointer(element->LocalToFulcrumDesktop(C2iVector(full.right, point.y)));
        lab->HidePointer(false);
        // Row 9 is convolved only here, on release; SetControlValue merely stores the exponent
        // while the drag runs.
        if (lab->page == 4 && element->UserData0() == 9)
            lab->ConvolveHdri(lab->edited.hdriPhongExponent);
        lab->RedrawHdriPreview();
        lab->ApplyWorkingSettings(true, false);
        hit = bar;
        return kNoErr;
    }
    if (text && SkyLabValueInside(text->PhLocation(), point))
        return SkyLabNumberProc(element, hit, point, event);
    return kNoErr;
}

void SkyLabTrackItemLabel(CSkyLab& lab, const C2iVector& start, CElement* horizontal, CElement* vertical)
{
    // Tested before the pointer is hidden, so this early return cannot leave it hidden.
    if (!horizontal && !vertical)
        return;
    lab.HidePointer(true);
    const bool across = horizontal && horizontal->Active(), down = vertical && vertical->Active();
    lab.SaveUndoState();
    C2iVector now;
    while (lab.TrackPointer(now)) {
        const int32_t dx = now.x - start.x, dy = now.y - start.y;
        if (dx != 0 && across)
            lab.SetControlValue(horizontal, float(dx), true, false, false);
        // Desktop y grows downward: 5 pixels up is dy = -5 and adds 5.
        if (dy != 0 && down)
            lab.SetControlValue(vertical, float(-dy), true, false, false);
        lab.MovePointer(start);
    }
    lab.ApplyWorkingSettings(true, false);
    lab.HidePointer(false);
}

void SkyLabTrackDragLabel(CSkyLab& lab, const C2iVector& start, CElement* control)
{
    if (!control)
        return;
    lab.HidePointer(true);
    // Read once for the whole drag. With an inactive control the loop still follows the button and
    // holds the pointer in place, but changes no value.
    const bool active = control->Active();
    lab.SaveUndoState();
    C2iVector now;
    while (lab.TrackPointer(now)) {
        const int32_t d = now.x - start.x;
        if (d != 0 && active)
            lab.SetControlValue(control, float(d), true, false, false);
        lab.MovePointer(start);
    }
    lab.ApplyWorkingSettings(true, false);
    lab.MovePointer(start);
    lab.HidePointer(false);
}
