/*
 * Converts the sun and moon phase directions to angles and back, and brings the page's checks,
 * labels, sliders and pictures in line with lab.edited. The directions are the source: the angles
 * are worked out from them, and setting an azimuth turns the direction. A group refresh combines a
 * setting with the switch above it, so a dependent control shows as off while the stored setting
 * stays as it was. The celestial refresh also runs stars and comets, and the visible refresh runs
 * illusion and rings. The hover procedure keeps one element pointer for the whole lab, and the
 * wash-out works on pixels already drawn.
 */
#include "quarn/skyui/SkyLabSunMoon.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImageRows.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/math/ScalarMath.h"
#include "quarn/skyui/SkyLab.h"
#include "quarn/skyui/SkyLabSliders.h"
#include "quarn/skyui/SkyLabSpheres.h"

namespace {

constexpr double kSkyLabSunMoonDegrees = 180.0 / 3.14159265358979323846;

// asin with its argument kept in range: a ratio that rounding carried past 1 is 1.
double SkyLabSunMoonAsin(double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }

float SkyLabSunMoonRounded(float v)
{
    // v is a copy rounded in place, so the caller's full-precision angle is not changed; just the
    // shown angles pass through here.
    RoundToStep(v, 0.1f);
    return v;
}

void SkyLabSunMoonDisable(CSkyLab& lab, const char* name) { SkyLabDisableSlider(lab.Find(name), false); }

void SkyLabSunMoonActivate(CSkyLab& lab, const char* name, bool on, bool refresh)
{
    if (CElement* element = lab.Find(name))
        element->SetActive(on, refresh);
}

void SkyLabSunMoonCheck(CSkyLab& lab, const char* name, bool on, bool refresh)
{
    SkyLabSetCheckImage(lab.Find(name), on ? 1 : 0, refresh);
}

void SkyLabSunMoonLabel(CSkyLab& lab, const char* name, bool available, bool refresh)
{
    SkyLabSetCheckLabel(lab.Find(name), available, refresh);
}

// Shows the group's sliders or disables them.
void SkyLabSunMoonSliders(CSkyLab& lab, bool enabled, std::initializer_list<const char*> names)
{
    // A disabled group needs no values. An enabled one reads each current value through
    // SkyLabFindControl, and a name that it cannot resolve is skipped without stopping the rest.
    for (const char* name : names) {
        if (!enabled) {
            SkyLabSunMoonDisable(lab, name);
            continue;
        }
        CElement* control = nullptr;
        float value = 0.0f;
        if (SkyLabFindControl(lab, name, control, value) == kNoErr)
            SkyLabSetSliderValue(lab.Find(name), value, false);
    }
}

// The one element whose hover cursor is in effect, or null. It owns nothing, so an element that
// goes away has to be passed to SkyLabForgetHover first.
CElement* sSkyLabHover = nullptr;

} // namespace

bool SkyLabHorizontalAngle(double x, double z, double& degrees)
{
    const double r = std::sqrt(x * x + z * z);
    if (std::fabs(r) < 1e-10)
        return false;
    // The arcsine covers just -90 to 90, so the signs of z and x choose the quadrant. (0.5, 0.5)
    // gives 45, (0.5, -0.5) gives 180 - 45 = 135, (-0.5, -0.5) gives 180 + 45 = 225 and (-0.5,
    // 0.5) gives -45 + 360 = 315.
    double a = SkyLabSunMoonAsin(x / r) * kSkyLabSunMoonDegrees;
    if (z < 0.0)
        a = 180.0 - a;
    else if (x < 0.0)
        a += 360.0;
    degrees = a;
    return true;
}

// Only d[1] is read, so the old x and z do not matter. With a height of 0.6 the horizontal length
// is 0.8, and 90 degrees gives (0.8, 0.6, 0). A vertical direction has length 0 there and stays
// vertical at every azimuth.
void SkyLabTurnToAzimuth(double d[3], float degrees)
{
    const double a = double(degrees) / kSkyLabSunMoonDegrees;
    // The lower bound of 0 matters when rounding has left the height slightly beyond 1; the root
    // of a negative number would put NaN in the direction.
    const double r = std::sqrt(std::max(0.0, 1.0 - d[1] * d[1]));
    C3dVector v(std::sin(a) * r, d[1], std::cos(a) * r);
    v.Normalize();
    d[0] = v.x;
    d[1] = v.y;
    d[2] = v.z;
}

void SkyLabComputeAzimuth(CSkyLab& lab)
{
    SSkySettings& s = lab.edited;
    // Preset for a vertical sun, where SkyLabHorizontalAngle fails: the last stored azimuth is
    // shown again instead of an arbitrary one. The stored azimuth keeps full precision and only
    // the shown one is rounded.
    lab.shownAzimuth = s.sunAzimuth;
    double a = 0.0;
    if (SkyLabHorizontalAngle(s.sunDirection[0], s.sunDirection[2], a)) {
        s.sunAzimuth = float(a);
        lab.shownAzimuth = float(a);
    }
    lab.shownAzimuth = SkyLabSunMoonRounded(lab.shownAzimuth);
}

// Takes the direction to have length 1, so its y is the sine of the altitude: 0.5 gives 30 degrees
// and -1 gives -90.
void SkyLabComputeAltitude(CSkyLab& lab)
{
    const float a = float(SkyLabSunMoonAsin(lab.edited.sunDirection[1]) * kSkyLabSunMoonDegrees);
    lab.edited.sunAltitude = a;
    lab.shownAltitude = SkyLabSunMoonRounded(a);
}

// Without recompute the shown angles are written as they stand, which suits callers that have just
// set them.
void SkyLabShowSunAngles(CSkyLab& lab, bool recompute, bool refresh)
{
    if (recompute) {
        SkyLabComputeAzimuth(lab);
        SkyLabComputeAltitude(lab);
    }
    SkyLabSetValueText(dynamic_cast<CTxElement*>(lab.Find("azimuth text")), lab.shownAzimuth, refresh);
    SkyLabSetValueText(dynamic_cast<CTxElement*>(lab.Find("altitude text")), lab.shownAltitude, refresh);
}

void SkyLabSetAzimuth(CSkyLab& lab, float degrees)
{
    lab.shownAzimuth = degrees;
    SkyLabTurnToAzimuth(lab.edited.sunDirection, degrees);
    // Stored beside the direction because a vertical sun cannot give its azimuth back;
    // SkyLabComputeAzimuth falls back on this value.
    lab.edited.sunAzimuth = degrees;
}

void SkyLabSetSunIndicator(CSkyLab& lab, bool above, bool refresh)
{
    // The setting is written even when the page has no indicator element.
    lab.edited.sunAboveHorizon = above ? 1 : 0;
    if (auto* indicator = dynamic_cast<CImElement*>(lab.Find("sun / moon")))
        CUIHostCanvas::SetImage(indicator, above ? 0u : 1u, refresh);
}

void SkyLabComputeMoonPhaseAngles(CSkyLab& lab)
{
    const double* d = lab.moonPhaseDirection;
    // acos gives 0 to 180 degrees; a negative x picks the other half of the circle, where sin t is
    // negative. (-0.8, 0.6, 0) gives t = 270 and sin t = -1, so the tilt is asin(-0.6), about
    // -36.9. SkyLabMoonPhaseDirection turns these two angles back into the same direction.
    double t = std::acos(std::clamp(d[2], -1.0, 1.0));
    if (d[0] < 0.0)
        t = 2.0 * 3.14159265358979323846 - t;
    lab.edited.moonPhaseAngle = float(t * 57.29577951);
    // Facing straight at or away from the viewer the tilt has no meaning; it is 0 there
    // rather than the arcsine of 0 / 0.
    const double s = std::sin(t);
    lab.edited.moonTilt = std::fabs(s) < 1e-12 ? 0.0f : float(SkyLabSunMoonAsin(d[1] / s) * 57.29577951);
}

void SkyLabMoonPhaseDirection(const CSkyLab& lab, double out[3])
{
    // The tilt from SkyLabComputeMoonPhaseAngles lies within -90 to 90, so cos p is not negative
    // and the sign of x comes from sin t alone.
    const double t = DegreesToRadians(lab.edited.moonPhaseAngle), p = DegreesToRadians(lab.edited.moonTilt);
    out[0] = std::cos(p) * std::sin(t);
    out[1] = std::sin(p) * std::sin(t);
    out[2] = std::cos(t);
}

int64_t CurrentCalendarTime() { return int64_t(std::time(nullptr)); }

// The result must not be negative, because SkyLabRefreshCelestial shows a negative seed as the
// custom sky. A low word of -5 becomes 5.
int32_t SkyLabRandomStarSeed(int64_t seconds)
{
    const int32_t low = int32_t(uint32_t(uint64_t(seconds) & 0xFFFFFFFFu));
    if (low >= 0)
        return low;
    // The one value without a positive twin gets the largest positive one.
    return low == INT32_MIN ? INT32_MAX : -low;
}

void SkyLabRefreshStars(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool celestial = lab.celestialOn != 0;
    // The check shows the effective state: stars that are switched on still appear unchecked while
    // the celestial sphere is off, and come back with it.
    const bool enabled = s.starsOn && celestial;
    SkyLabSunMoonCheck(lab, "stars check", enabled, refresh);
    SkyLabSunMoonLabel(lab, "stars check", celestial, refresh);
    SkyLabSunMoonSliders(lab, enabled, {"stars i slider", "stars a slider"});
    SkyLabSunMoonActivate(lab, "stars item", enabled, true);
}

void SkyLabRefreshComets(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool celestial = lab.celestialOn != 0;
    const bool enabled = s.cometsOn && celestial;
    SkyLabSunMoonCheck(lab, "comets check", enabled, refresh);
    SkyLabSunMoonLabel(lab, "comets check", celestial, refresh);
    SkyLabSunMoonSliders(lab, enabled, {"comets i slider", "comets a slider"});
    SkyLabSunMoonActivate(lab, "comets item", enabled, true);
}

void SkyLabRefreshCelestial(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool celestial = lab.celestialOn != 0;
    SkyLabSunMoonCheck(lab, "celestial check", celestial, refresh);
    // The sign of the seed selects the sky, 0 or more random and below 0 custom, so exactly one of
    // the two checks is set while the sphere is on and neither while it is off.
    SkyLabSunMoonCheck(lab, "random check", celestial && s.starSeed >= 0, refresh);
    SkyLabSunMoonCheck(lab, "custom check", celestial && s.starSeed < 0, refresh);
    SkyLabSunMoonLabel(lab, "random check", celestial, refresh);
    SkyLabSunMoonLabel(lab, "custom check", celestial, refresh);
    SkyLabSunMoonActivate(lab, "celestial control", celestial, false);
    SkyLabSunMoonActivate(lab, "celestial option", celestial, false);
    if (auto* option = dynamic_cast<CImElement*>(lab.Find("celestial option")))
        option->SetImOpacity(celestial ? 1.0f : 0.5f, refresh);
    SkyLabDrawSphere(lab, kSkyLabCelestialSphere, refresh);
    SkyLabRefreshStars(lab, refresh);
    SkyLabRefreshComets(lab, refresh);
}

void SkyLabRefreshMoonPhase(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool enabled = s.moonPhaseOn != 0;
    SkyLabSunMoonCheck(lab, "phase check", enabled, refresh);
    SkyLabSunMoonCheck(lab, "moon image check", s.moonPictureOn != 0, refresh);
    // The sliders and the control follow the phase switch, but the moon picture check above does
    // not, since the picture can be chosen with the phase off.
    SkyLabSunMoonSliders(lab, enabled, {"phase e slider", "phase s slider"});
    SkyLabSunMoonActivate(lab, "moon phase control", enabled, false);
    SkyLabDrawMoonPhase(lab, refresh);
}

void SkyLabRefreshShadow(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool shadows = s.skyShadows != 0;
    SkyLabSunMoonCheck(lab, "shadow check", shadows, refresh);
    SkyLabSunMoonCheck(lab, "soft shadow check", shadows && s.softShadows, refresh);
    SkyLabSunMoonSliders(lab, shadows, {"shadow slider"});
    // Softness needs both switches: soft shadows left on under disabled shadows keep their setting
    // but show a disabled slider.
    SkyLabSunMoonSliders(lab, shadows && s.softShadows, {"shadow softness slider"});
}

void SkyLabRefreshVisible(CSkyLab& lab, bool refresh)
{
    const bool visible = lab.edited.sunAndMoonHidden == 0;
    SkyLabSunMoonCheck(lab, "visible check", visible, refresh);
    SkyLabSunMoonSliders(lab, visible, {"disk i slider", "glow i slider"});
    SkyLabSunMoonActivate(lab, "visible item", visible, true);
    // Both groups depend on the sun and moon being shown, so they have to be refreshed whenever
    // that switch changes.
    SkyLabRefreshIllusion(lab, refresh);
    SkyLabRefreshRings(lab, refresh);
}

void SkyLabRefreshIllusion(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool visible = s.sunAndMoonHidden == 0;
    const bool enabled = visible && s.illusionOn;
    SkyLabSunMoonCheck(lab, "illusion check", enabled, refresh);
    SkyLabSunMoonLabel(lab, "illusion check", visible, refresh);
    SkyLabSunMoonSliders(lab, enabled, {"illusion a slider", "illusion s slider"});
    SkyLabSunMoonActivate(lab, "illusion item", enabled, true);
}

void SkyLabRefreshRings(CSkyLab& lab, bool refresh)
{
    const SSkySettings& s = lab.edited;
    const bool visible = s.sunAndMoonHidden == 0;
    const bool enabled = visible && s.ringsOn;
    SkyLabSunMoonCheck(lab, "rings check", enabled, refresh);
    SkyLabSunMoonLabel(lab, "rings check", visible, refresh);
    // Third level of the chain: secondary rings need the rings, and the rings need the sun and
    // moon to be shown.
    SkyLabSunMoonCheck(lab, "secondary rings check", enabled && s.secondaryRingsOn, refresh);
    SkyLabSunMoonLabel(lab, "secondary rings check", enabled, refresh);
    SkyLabSunMoonSliders(lab, enabled, {"ring a slider", "ring r slider"});
    SkyLabSunMoonActivate(lab, "ring item", enabled, refresh);
}

int32_t SkyLabHoverProc(CElement* element, const C2iVector& point)
{
    if (!element)
        return 0;
    const CiRect r = element->Location();
    // Location is in the parent's space while point is in the element's own, so only the width and
    // height are used. The right and bottom edges are outside.
    const bool inside = point.x >= 0 && point.x < r.right - r.left && point.y >= 0 && point.y < r.bottom - r.top;
    if (!element->Active())
        return 0;
    if (inside) {
        if (sSkyLabHover == element)
            return kStatusHandled;
        sSkyLabHover = element;
        const intptr_t cursor = element->UserData1();
        CCursor::SetCursor(cursor ? int32_t(cursor) : int32_t(CCursor::kArrow));
        return kStatusHandled;
    }
    // Only the element that holds the hover may reset the cursor. Otherwise an element the pointer
    // left earlier would undo the cursor its neighbour has just set.
    if (sSkyLabHover == element) {
        sSkyLabHover = nullptr;
        // With user datum 1 at zero the arrow was already set on entry, so there is nothing to
        // restore.
        if (element->UserData1() != 0)
            CCursor::SetCursor(CCursor::kArrow);
    }
    return 0;
}

CElement* SkyLabHoverElement() { return sSkyLabHover; }

void SkyLabForgetHover(const CElement* element)
{
    if (sSkyLabHover == element)
        sSkyLabHover = nullptr;
}

// A channel of 0 becomes 127, 200 becomes 227 and 255 becomes 254, so no channel can carry into
// the next. The mask removes the bit that the shift moves in from the neighbouring channel.
// Running it again on the same pixels lightens them further: 127 becomes 190.
int32_t SkyLabWashOutImage(CImage* image)
{
    if (!image)
        return kErrOutOfMemory;
    CImage* const images[1] = {image};
    const bool done = ForEachRow(images, [](CImVector* row, int32_t width) {
        for (int32_t x = 0; x < width; ++x) {
            // All four channels halved at once; 127 then added to each.
            const uint32_t halved = (row[x].Get() >> 1) & 0x7F7F7F7Fu;
            row[x] = CImVector(halved + 0x7F7F7F7Fu);
        }
    });
    return done ? kNoErr : kErrOutOfMemory;
}

int32_t SkyLabWashOutInactive(CElement* element, uint32_t, CImage* image)
{
    if (!element || element->Active())
        return kNoErr;
    const int32_t err = SkyLabWashOutImage(image);
    return err == kErrOutOfMemory ? err : kNoErr;
}
