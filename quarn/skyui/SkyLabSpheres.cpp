/*
 * Draws four shaded direction balls and turns them under the pointer. SkyLabInitSphere has to run
 * first for a ball, since it sizes the globe in the lab and fills its colour ramps or phase table,
 * which drawing then only reads. To draw, a direction becomes an integer light, the ball is walked
 * an octant at a time, and each pixel's shading value picks a ramp entry. The moon phase ball
 * takes its own path: the same walk produces a black overlay that is blended over a moon picture.
 * Dragging alters the direction in place in the lab and redraws after each pointer movement.
 */
#include "quarn/skyui/SkyLabSpheres.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/skyui/SkyLabSunMoon.h"

namespace {

// plane and depth are indices into a direction's three components, so one routine serves balls
// with different up axes. inset is in pixels and is taken off the radius when the light is placed.
struct SSkyLabSphereLook {
    const char* element;
    double inset;
    int32_t plane[2];  // direction components across and up the ball
    int32_t depth;
    bool nearWhenPositive;  // the near side is depth >= 0 (else depth <= 0)
};

// Indexed directly by ESkyLabSphere, so the rows must stay in the order of that enum.
const SSkyLabSphereLook kSkyLabSphereLooks[kSkyLabSphereCount] = {
    {"sun light control", 8.0, {0, 2}, 1, true},
    {"celestial control", 5.33333333, {0, 2}, 1, true},
    {"Hdri control", 8.0, {0, 2}, 1, true},
    {"moon phase control", 5.33333333, {0, 1}, 2, false},
};

// The root is taken of a 32-bit value, so arguments must stay below 2^32; zero and negative ones
// give 0.
int32_t SkyLabSpheresIsqrt(int64_t v) { return v <= 0 ? 0 : int32_t(CMath::isqrt_(uint32_t(v), false)); }

bool SkyLabSpheresNear(const SSkyLabSphereLook& look, double depth)
{
    return look.nearWhenPositive ? depth >= 0.0 : depth <= 0.0;
}

CImVector SkyLabSpheresTowardsWhite(CImVector c, uint32_t w)
{
    c.BlendRGB(w, 0xFFFFFFFFu);
    return c;
}

// Lit ramp entries 256 + k (k < 16) and dark ramp entries 244 + k (k < 12) as the sun globe has
// them; the rest of both ramps is cleared.
void SkyLabSpheresGlobeHighlights(SDirectionBall& g)
{
    // Entries 0 to 255 must already be filled, because both highlight runs start from entry 255.
    for (int32_t i = 256; i < SDirectionBall::kColourEntries; ++i)
        g.lit[i] = g.shadow[i] = CImVector();
    const CImVector lit255 = g.lit[255], dark255 = g.shadow[255];
    for (uint32_t k = 0; k < 16; ++k)
        g.lit[256 + k] = SkyLabSpheresTowardsWhite(lit255, 16 * k);
    // These twelve overwrite the top of the dark ramp, entry 255 included. For k = 3 the weight is
    // 256 * 3 / 12 = 64, stored in entry 247.
    for (uint32_t k = 0; k < 12; ++k)
        g.shadow[244 + k] = SkyLabSpheresTowardsWhite(dark255, 256 * k / 12);
}

// Keeps a very dark sun colour from turning the lit ramp black and a very bright one from using
// the full range.
uint8_t SkyLabSpheresLimit(uint8_t c) { return std::clamp<uint8_t>(c, 32, 232); }

void SkyLabSpheresHdriRamps(SDirectionBall& g)
{
    for (uint32_t i = 0; i < 256; ++i) {
        // Entry 255 gives e = 170, hence lit 29 * 170 / 32 = 154 and dark 170 / 4 = 42. The factor
        // 29 / 32 equals 232 / 256, so the lit greys match those of a white sun after its limit.
        const uint32_t e = uint32_t(double(i) / 1.5);
        const uint8_t lit = uint8_t(29 * e / 32), dark = uint8_t(e / 4);
        g.lit[i] = CImVector(255, lit, lit, lit);
        g.shadow[i] = CImVector(255, dark, dark, dark);
    }
    SkyLabSpheresGlobeHighlights(g);
}

// Visits the ball one octant at a time: fn(x, y, value, s) for every pixel of the ball, with
// (x, y) in element pixels, value the shading value and s the squared fixed-point radius.
template <class F>
void SkyLabSpheresWalk(const SDirectionBall& g, int32_t lightA, int32_t lightB, int32_t lightDepth, F&& fn)
{
    for (int32_t row = g.radius - 1; row >= 0; --row) {
        const int64_t rowFixed = int64_t(row) * g.step / 256;
        for (int32_t col = 0; col <= row; ++col) {
            const int64_t colFixed = int64_t(col) * g.step / 256;
            const int64_t s = colFixed * colFixed + rowFixed * rowFixed;
            // The ball's radius is 1024 in fixed point, and 0x100000 is its square.
            if (s > 0x100000)
                continue;
            // Depth depends only on s, so one lookup serves all eight mirrored pixels. At the rim
            // s >> 10 reaches 1024, hence the cap on the index.
            const int64_t n = g.depth[std::min<int64_t>(s >> 10, SDirectionBall::kDepthEntries - 1)];
            const int64_t base = g.ambient + n * lightDepth;
            const int32_t offsets[2][2] = {{col, row}, {row, col}};
            // Pixels on an axis or a diagonal are visited more than once with the same value, so
            // fn must overwrite a pixel; one that blended into it would apply twice there.
            for (const auto& o : offsets)
                for (int32_t sx = -1; sx <= 1; sx += 2)
                    for (int32_t sy = -1; sy <= 1; sy += 2) {
                        const int64_t u = int64_t(sx) * o[0], v = int64_t(sy) * o[1];
                        const int64_t U = u * g.step / 256, V = v * g.step / 256;
                        // The V term is subtracted because y grows downwards while lightB points
                        // up.
                        fn(g.centreX + int32_t(u), g.centreY + int32_t(v), base + U * lightA - V * lightB, s);
                    }
        }
    }
}

} // namespace

const char* SkyLabSphereElementName(ESkyLabSphere widget) { return kSkyLabSphereLooks[widget].element; }

// The pointer leads into the lab itself, so writing through it changes the live direction. The
// moon phase direction lives in the lab, outside the edited snapshot.
double* SkyLabSphereDirection(CSkyLab& lab, ESkyLabSphere widget)
{
    switch (widget) {
    case kSkyLabSunSphere:
        return lab.edited.sunDirection;
    case kSkyLabCelestialSphere:
        return lab.edited.starOrientation;
    case kSkyLabHdriSphere:
        return lab.edited.hdriDirection;
    default:
        return lab.moonPhaseDirection;
    }
}

int32_t SkyLabInitSphere(CSkyLab& lab, ESkyLabSphere widget)
{
    CElement* element = lab.Find(SkyLabSphereElementName(widget));
    if (!element)
        return kErrNotFound;
    const CiRect r = element->Location();
    SDirectionBall& g = lab.spheres[widget].globe;
    // The set-up's own ramps are the celestial sphere's.
    if (!g.Setup(r.right - r.left, r.bottom - r.top))
        return kErrInvalidParameter;
    // This has to follow Setup, which writes ramps of its own that would replace these.
    switch (widget) {
    case kSkyLabSunSphere:
        SkyLabSunSphereRamps(lab);
        break;
    case kSkyLabHdriSphere:
        SkyLabSpheresHdriRamps(g);
        break;
    case kSkyLabMoonPhaseSphere:
        SkyLabBuildPhaseTable(lab);
        break;
    default:
        break;
    }
    return kNoErr;
}

// Only the lit ramp takes the sun's colour; the dark one stays grey. The ramps are computed from
// the colour at the time of the call, so a changed colour shows only after another call and a
// redraw.
void SkyLabSunSphereRamps(CSkyLab& lab)
{
    SDirectionBall& g = lab.spheres[kSkyLabSunSphere].globe;
    const CImVector c = lab.edited.sunColor;
    const uint32_t r = SkyLabSpheresLimit(uint8_t(c.R_())), gr = SkyLabSpheresLimit(uint8_t(c.G_())),
                   b = SkyLabSpheresLimit(uint8_t(c.B_()));
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t e = uint32_t(double(i) / 1.5);
        g.lit[i] = CImVector(255, uint8_t((r * e) >> 8), uint8_t((gr * e) >> 8), uint8_t((b * e) >> 8));
        g.shadow[i] = CImVector(255, uint8_t(e >> 2), uint8_t(e >> 2), uint8_t(e >> 2));
    }
    SkyLabSpheresGlobeHighlights(g);
}

// Treats (a, b) as the point on the ball whose normal lies halfway between viewer and light, and
// mirrors the view direction about that normal, which doubles the tilt. With l = 512 and h = 0, a
// tilt of 30 degrees, m is 785856 and o is 886, giving lightA 886 and lightDepth 510, a light at
// about 60 degrees. A centred point gives 0, 0 and 1022.
void SkyLabSphereLight(const SDirectionBall& g, double inset, double a, double b, bool farSide, int32_t& lightA,
                       int32_t& lightB, int32_t& lightDepth)
{
    const double R = g.radius;
    // The component is first cut to whole hundredths, so 0.567 counts as 0.56.
    const int64_t pa = int64_t(std::trunc(double(int64_t(100.0 * a)) * (R - inset) / 100.0));
    const int64_t pb = int64_t(std::trunc(double(int64_t(100.0 * b)) * (R - inset) / 100.0));
    int64_t l = g.radius ? 1024 * pa / g.radius : 0, h = g.radius ? 1024 * pb / g.radius : 0;
    // Points at or past the rim are pulled back to a length of about 1000, which keeps m positive
    // for the root below.
    if (l * l + h * h > 1048000) {
        const int64_t n = SkyLabSpheresIsqrt(l * l + h * h);
        l = l * 1000 / n;
        h = h * 1000 / n;
    }
    const int64_t m = 1048000 - l * l - h * h;
    const int64_t o = SkyLabSpheresIsqrt(m);
    lightA = int32_t((o * l) >> 9);
    lightB = int32_t((o * h) >> 9);
    lightDepth = int32_t((m >> 9) - 1024);
    if (farSide)
        lightDepth = -lightDepth;
}

int32_t SkyLabDrawSphere(CSkyLab& lab, ESkyLabSphere widget, bool refresh)
{
    if (widget == kSkyLabMoonPhaseSphere)
        return SkyLabDrawMoonPhase(lab, refresh);
    auto* element = dynamic_cast<CImElement*>(lab.Find(SkyLabSphereElementName(widget)));
    CImage* image = element ? element->Image() : nullptr;
    if (!image)
        return kErrUnexpectedStatus;
    const SSkyLabSphereLook& look = kSkyLabSphereLooks[widget];
    const SDirectionBall& g = lab.spheres[widget].globe;
    const double* d = SkyLabSphereDirection(lab, widget);
    int32_t la = 0, lb = 0, ld = 0;
    SkyLabSphereLight(g, look.inset, d[look.plane[0]], d[look.plane[1]], d[look.depth] < 0.0, la, lb, ld);
    {
        CImNavigator pixels(image, nullptr, true, true);
        // The globe's size was fixed at set-up and the image may differ, so drawing is limited to
        // the smaller of the two.
        const int32_t w = std::min<int32_t>(g.width, int32_t(image->UnitsPerRow()));
        const int32_t h = std::min<int32_t>(g.height, int32_t(image->TotalRows()));
        SkyLabSpheresWalk(g, la, lb, ld, [&](int32_t x, int32_t y, int64_t value, int64_t s) {
            if (x < 0 || x >= w || y < 0 || y >= h)
                return;
            // Two fixed-point factors near 1024 multiply to about 2^20, so the shift by 12 puts
            // full light near entry 256, where the lit highlights begin. Negative values index the
            // dark ramp by their magnitude.
            CImVector c = value >= 0 ? g.lit[std::min<int64_t>(value >> 12, SDirectionBall::kMaxColourIndex)]
                                     : g.shadow[std::min<int64_t>((-value) >> 12, SDirectionBall::kMaxColourIndex)];
            // Past the edge radius the colour fades towards transparent as s grows, which smooths
            // the rim.
            if (s > g.edge)
                c.BlendARGB(std::min<uint32_t>(uint32_t(((s - g.edge) * g.fade) >> 10), 256), 0u);
            if (CImVector* p = pixels.AtAbs(x, y))
                *p = c;
        });
    }
    return element->ImChanged(false, false, refresh && element->Visible());
}

// The alpha is 256 * (i / 256)^a, stored in reverse so that entry 0, next to the boundary of the
// black side, is the most opaque. Hardness 100 gives a = 1 and a straight ramp; hardness 50 gives
// a = 6, where i = 128 puts only 4 in entry 127.
void SkyLabBuildPhaseTable(CSkyLab& lab)
{
    uint32_t* t = lab.spheres[kSkyLabMoonPhaseSphere].phaseAlpha;
    const double a = 11.0 - double(lab.edited.phaseHardness) / 10.0;
    for (int32_t i = 0; i < 256; ++i) {
        const double v = std::pow(double(i), a) / std::pow(256.0, a - 1.0);
        // With a negative exponent i = 0 yields infinity, which is stored as alpha 0.
        const uint32_t alpha = std::isfinite(v) ? uint32_t(std::clamp(std::trunc(v), 0.0, 255.0)) : 0u;
        // Shifted in unsigned arithmetic: alphas from 128 up do not fit a signed word.
        t[255 - i] = alpha << 24;
    }
}

int32_t SkyLabDrawMoonPhase(CSkyLab& lab, bool refresh)
{
    auto* element = dynamic_cast<CImElement*>(lab.Find("moon phase control"));
    CImage* image = element ? element->Image() : nullptr;
    const uint32_t index = lab.edited.moonPictureOn ? 1u : 0u;
    CImage* picture = lab.MoonPicture(index);
    if (!image || !picture)
        return kErrUnexpectedStatus;
    // The overlay is blended into the image in place, so each draw starts from a fresh copy of the
    // picture; otherwise the shading would build up.
    if (!image->CopyIVs(picture))
        return kErrOutOfMemory;
    if (lab.edited.moonPhaseOn) {
        SSkyLabSphere& sphere = lab.spheres[kSkyLabMoonPhaseSphere];
        const SDirectionBall& g = sphere.globe;
        // Created on the first draw with the phase on, then kept in the sphere and reused.
        if (!sphere.scratch) {
            CAppl* appl = CAppl::Appl();
            CSpoolEnv* spool = appl ? appl->SpoolEnv() : nullptr;
            if (!spool)
                return kErrOutOfMemory;
            CImParms parms;
            sphere.scratch = new CImage(CImCreation(spool, image->UnitsPerRow(), image->TotalRows()), parms);
        }
        CImage* overlay = sphere.scratch;
        {
            CImNavigator pixels(overlay, nullptr, true, true);
            const int32_t w = int32_t(overlay->UnitsPerRow()), h = int32_t(overlay->TotalRows());
            // The walk visits only pixels on the ball, so the rest of the reused overlay has to be
            // cleared here.
            for (int32_t y = 0; y < h; ++y)
                if (CImVector* row = pixels.AtAbs(0, y))
                    std::fill(row, row + w, CImVector(0u));
            const SSkyLabSphereLook& look = kSkyLabSphereLooks[kSkyLabMoonPhaseSphere];
            const double* d = lab.moonPhaseDirection;
            int32_t la = 0, lb = 0, ld = 0;
            // The depth test is the reverse of the one in SkyLabDrawSphere, as this ball's near
            // side has a negative depth.
            SkyLabSphereLight(g, look.inset, d[0], d[1], d[2] > 0.0, la, lb, ld);
            SkyLabSpheresWalk(g, la, lb, ld, [&](int32_t x, int32_t y, int64_t value, int64_t) {
                if (x < 0 || x >= w || y < 0 || y >= h)
                    return;
                // Here positive values mean shade: that side is opaque black, and the other side
                // thins out through the phase table.
                const uint32_t c = value >= 0 ? 0xFF000000u : sphere.phaseAlpha[std::min<int64_t>((-value) >> 12, 255)];
                if (CImVector* p = pixels.AtAbs(x, y))
                    *p = CImVector(c);
            });
        }
        const float e = std::clamp(lab.edited.earthShine, 0.0f, 100.0f);
        // Earthshine weakens the whole overlay: 50 gives weight 127, and 100 gives 0.
        const uint32_t w = uint32_t(std::trunc((100.0 - e) * 2.55));
        if (!image->BlendScaledAlphaIVsRGB(w, overlay))
            return kErrOutOfMemory;
    }
    return element->ImChanged(false, false, refresh && element->Visible());
}

// Moves the direction by a pointer step, 200 pixels to one radius, keeping it at unit length. On
// the far side the step is reversed, as the back of a ball moves against its front.
void SkyLabTrackballStep(ESkyLabSphere widget, double direction[3], double dx, double dy)
{
    const SSkyLabSphereLook& look = kSkyLabSphereLooks[widget];
    double& a = direction[look.plane[0]];
    double& b = direction[look.plane[1]];
    double& h = direction[look.depth];
    const double s = SkyLabSpheresNear(look, h) ? 1.0 : -1.0;
    const double da = s * dx / 200.0, db = s * (-dy / 200.0);
    const double a1 = a + da, b1 = b + db, r = std::sqrt(a1 * a1 + b1 * b1);
    // Read before h is overwritten, since a, b and h refer into the caller's array.
    const bool wasNegative = std::signbit(h);
    if (r > 1.0) {
        // The point crossed the rim: it is mirrored back inside, the step is taken off again and
        // the depth changes sign. On the near side with a = 0.95, b = 0 and da = 0.1, r is 1.05,
        // the mirrored point 0.95 and the new a 0.85.
        const double k = (2.0 - r) / r;
        double a2 = k * a1 - da, b2 = k * b1 - db;
        double rest = 1.0 - a2 * a2 - b2 * b2;
        if (rest < 0.0) {
            // A step so long that the mirrored point lies off the ball: it is put on the rim
            // rather than given the root of a negative number.
            const double n = std::sqrt(a2 * a2 + b2 * b2);
            a2 /= n;
            b2 /= n;
            rest = 0.0;
        }
        a = a2;
        b = b2;
        h = wasNegative ? std::sqrt(rest) : -std::sqrt(rest);
    } else {
        a = a1;
        b = b1;
        const double depth = std::sqrt(std::max(0.0, 1.0 - r * r));
        h = wasNegative ? -depth : depth;
    }
}

// Returns 1 without tracking when the element is missing or the press is outside the ball, and 0
// once a drag has ended. It does not return while TrackPointer keeps reporting the drag.
int32_t SkyLabTrackSphere(CSkyLab& lab, ESkyLabSphere widget, const C2iVector& press)
{
    CElement* element = lab.Find(SkyLabSphereElementName(widget));
    if (!element)
        return 1;
    const CiRect r = element->Location();
    const double halfWidth = (r.right - r.left) / 2.0, halfHeight = (r.bottom - r.top) / 2.0;
    const double px = press.x - halfWidth, py = press.y - halfHeight;
    if (std::sqrt(px * px + py * py) > halfWidth)
        return 1;
    const C2iVector start = element->LocalToFulcrumDesktop(press);
    double* direction = SkyLabSphereDirection(lab, widget);
    lab.HidePointer(true);
    C2iVector now;
    while (lab.TrackPointer(now)) {
        const int32_t dx = now.x - start.x, dy = now.y - start.y;
        // Putting the pointer back at the start can itself be read as a position, which must not
        // count as a step.
        if (dx == 0 && dy == 0)
            continue;
        SkyLabTrackballStep(widget, direction, dx, dy);
        if (widget == kSkyLabSunSphere)
            SkyLabSetSunIndicator(lab, direction[1] > 0.0, true);
        if (widget == kSkyLabMoonPhaseSphere)
            lab.moonPhaseDirectionChanged = 1;
        SkyLabDrawSphere(lab, widget, true);
        // Returning the pointer makes each offset the movement since the last step, and lets a
        // drag go on past the edge of the screen.
        lab.MovePointer(start);
    }
    lab.MovePointer(start);
    lab.HidePointer(false);
    return 0;
}
