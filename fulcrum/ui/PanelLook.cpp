/*
 * Draws a rounded panel with a frame, title band and body, and the soft shadow around it, straight
 * into an image's pixels. Both renderers clip to the image's active area and work out each pixel
 * from its distance to the panel's edges or corner centres, so any part can be drawn alone and
 * still fit the rest. The shadow pass leaves out the core that the body covers, but it does shade
 * the panel's rim, so the body has to be drawn after it.
 */
#include "fulcrum/ui/PanelLook.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

#include <algorithm>
#include <cmath>

void SPanelLook::Sanitize()
{
    // The negated comparison also catches NaN, which would pass through a plain radius < 0 test
    // and on into the min below.
    if (!(radius >= 0))
        radius = 0;
    radius = std::min(radius, 1.0e6f);
    shadowRadius = std::clamp(shadowRadius, 0, 65535);
    if (!(shadowOpacity > 0))
        shadowOpacity = 0;
    shadowOpacity = std::min(shadowOpacity, 1.0f);
}

// The inset that keeps a rectangle's corners inside the rounded ones. For a radius of 10 it is
// ceil(4.14) = 5; the inset corner then lies 5 * sqrt(2) = 7.07 from the arc's centre, well within
// 10.
int32_t SPanelLook::OpaqueInset() const
{
    const float r = std::max(0.0f, std::trunc(radius >= 0 ? std::min(radius, 1.0e6f) : 0.0f));
    return int32_t(std::ceil((std::sqrt(2.0f) - 1.0f) * r));
}

CiRect SPanelLook::Opaque(const CiRect& location) const
{
    if (body.A_() == 0)
        return CiRect();
    const int32_t m = OpaqueInset();
    // The constructor takes top, left, bottom, right. On a small panel the insets can cross, which
    // gives the empty rectangle.
    CiRect r(location.top + m, location.left + m, location.bottom - m, location.right - m);
    return r.Empty() ? CiRect() : r;
}

namespace panellook {

namespace {

// An alpha of the anti-aliased edges: a scaled by a coverage in 0..1 (x 256), never outside
// 0..255 whatever the constants of a degenerate radius give.
uint32_t EdgeAlpha(uint32_t a, float coverage256)
{
    // Stops NaN and negative coverage before lround. Full coverage is 256, so an alpha of 255
    // comes out as 255 * 256 >> 8 = 255.
    if (!(coverage256 > 0))
        return 0;
    const uint32_t c = uint32_t(std::lround(std::min(coverage256, 256.0f)));
    return std::min<uint32_t>((a * c) >> 8, 255);
}

float Smoothstep(float u)
{
    u = std::clamp(u, 0.0f, 1.0f);
    return (3.0f - 2.0f * u) * u * u;
}

} // namespace

// Moves d towards s by alpha / 256, red and blue together in one word and green in another. A
// negative difference wraps, and the mask removes the excess: green 200 towards 100 at alpha 128
// gives 150. The top byte of the result is 0, whatever d and s held there.
uint32_t Blend(uint32_t d, uint32_t s, uint32_t alpha)
{
    const uint32_t drb = d & 0x00FF00FFu, dg = d & 0x0000FF00u;
    const uint32_t srb = s & 0x00FF00FFu, sg = s & 0x0000FF00u;
    const uint32_t rb = (drb + (((srb - drb) * alpha) >> 8)) & 0x00FF00FFu;
    const uint32_t g = (dg + (((sg - dg) * alpha) >> 8)) & 0x0000FF00u;
    return rb | g;
}

int32_t RenderBody(const SPanelLook& look, const CiRect& L, CImage* image)
{
    if (!image)
        return kErrOutOfMemory;
    const CiRect C = CiRect::Intersection(image->LogicalActiveArea(), L);
    if (C.Empty())
        return 0;
    // From here rows and columns count from the corner of C, not of the image, hence the
    // subtractions of C.top and x0 below.
    CImAcSaver saver(image, C);
    CImNavigator nav(image, nullptr, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;

    const int64_t W = int64_t(L.right) - L.left, H = int64_t(L.bottom) - L.top;
    const float r = look.radius;
    const float b = float(look.border);
    const float R = r - 0.5f;
    // Squared radii of the frame's soft edges, compared with d2 to spare a square root per pixel.
    // With radius 10 and border 2, A1 to A4 are the squares of 6.9, 8.1, 8.9 and 10.1: the body
    // blends into the frame between the first two, and the frame fades out between the last two.
    const float A1 = (R - b - 0.6f) * (R - b - 0.6f);
    const float A2 = (R - b + 0.6f) * (R - b + 0.6f);
    const float A3 = (R - 0.6f) * (R - 0.6f);
    const float A4 = (R + 0.6f) * (R + 0.6f);
    const float Kin = 1.0f / (A2 - A1);
    const float Kout = 1.0f / (A4 - A3);
    const int64_t bw = look.border;
    // The middle region, filled in runs, holds neither corner nor frame: a border wider than
    // the radius keeps its sides out of it.
    const int64_t xlim = std::min(int64_t(std::trunc(float(W) - r - 1)), W - bw);
    const int64_t ylim = std::min(int64_t(std::trunc(float(H) - r - 1)), H - bw);
    const uint32_t frame = look.frame.Get(), body = look.body.Get();
    const uint32_t fa = look.frame.A_(), ba = look.body.A_();
    const int64_t t = look.titleHeight;

    // How far a pixel lies beyond the nearer corner centre along one axis, 0 between the centres.
    // With radius 10 and size 100, positions 3 and 96 both give 7.
    auto dist = [r](int64_t p, int64_t size) {
        if (float(p) <= r)
            return r - float(p);
        const int64_t q = size - p - 1;
        return float(q) > r ? 0.0f : r - float(q);
    };

    const int64_t x0 = int64_t(C.left) - L.left, x1 = int64_t(C.right) - L.left;
    for (int64_t y = int64_t(C.top) - L.top; y < int64_t(C.bottom) - L.top; ++y) {
        CImVector* row = nav.AtAbs(0, int32_t(y - (int64_t(C.top) - L.top)));
        const bool middleBand = r < float(y) && y < ylim;
        const int64_t xlo = bw;
        const bool title = y < t;
        const float dy = dist(y, H);
        for (int64_t x = x0; x < x1; ++x) {
            CImVector& px = row[x - x0];
            if (middleBand && r < float(x) && x >= xlo && x < xlim) {
                const int64_t end = std::min(xlim, x1);
                if (title) {
                    for (; x < end; ++x)
                        row[x - x0].Set(frame);
                } else if (ba != 0) {
                    for (; x < end; ++x)
                        row[x - x0].Set(body);
                } else {
                    x = end;
                }
                // The run ended with x at end; the loop's own increment brings it back there.
                --x;
                continue;
            }
            const float dx = dist(x, W);
            const float d2 = dx * dx + dy * dy;
            uint32_t s, a;
            // The tests go from the outside inwards, each relying on the ones before it having
            // failed. With radius 0, d2 is 0 everywhere and the straight border test below draws
            // the frame.
            if (d2 > A4) {
                s = frame;
                a = 0;
            } else if (d2 > A3) {
                s = frame;
                a = EdgeAlpha(fa, (A4 - d2) * Kout * 256.0f);
            } else if (d2 > A2) {
                s = frame;
                a = fa;
            } else if (d2 > A1) {
                if (title) {
                    s = frame;
                    a = fa;
                } else {
                    // The frame is mixed into the body colour first, then the result is laid on
                    // the image with the body's alpha.
                    CImVector mixed(body);
                    const uint32_t e = EdgeAlpha(fa, (d2 - A1) * Kin * 256.0f);
                    if (e != 0)
                        mixed.Blend255(e, frame);
                    s = (mixed.Get() & 0x00FFFFFFu) | (body & 0xFF000000u);
                    a = ba;
                }
            } else if (x < bw || x >= W - bw || title || y >= H - bw) {
                s = frame;
                a = fa;
            } else {
                if (ba == 0)
                    continue;
                s = body;
                a = ba;
            }
            px.Set(Blend(px.Get(), s, a));
        }
    }
    return 0;
}

int32_t RenderShadow(const SPanelLook& look, const CiRect& L, const CiRect& area, CImage* image)
{
    if (!image || !(look.shadowOpacity > 0))
        return image ? 0 : kErrOutOfMemory;
    const int64_t v = std::max(look.shadowRadius, 0);
    const int64_t ox = look.shadowOffset.x, oy = look.shadowOffset.y;
    auto clip = [](int64_t n) { return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)); };
    const CiRect S(clip(L.top + oy - v), clip(L.left + ox - v), clip(L.bottom + oy + v), clip(L.right + ox + v));
    const CiRect D = CiRect::Intersection(image->LogicalActiveArea(), S, area);
    if (D.Empty())
        return 0;
    CImAcSaver saver(image, D);
    CImNavigator nav(image, nullptr, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;

    const uint32_t W = uint32_t(int64_t(L.right) - L.left), H = uint32_t(int64_t(L.bottom) - L.top);
    const float hw = float(W >> 1), hh = float(H >> 1);
    // A radius of 0 would divide by zero: the softness never goes below one pixel.
    const float vs = float(std::max<int64_t>(v, 1));
    const float r = look.radius;
    // Along a side the shadow fades over 4 * vs pixels centred on the shifted panel's edge: with
    // vs 8, from 16 inside to 16 outside, at half strength on the edge itself.
    const float ex = hw - 2 * vs, ey = hh - 2 * vs;
    const float cx = hw - r - 2 * vs, cy = hh - r - 2 * vs;
    const float k = 1.0f / (4 * vs), q = 1.0f / (r + 4 * vs);
    // In a corner, rho is the distance from (cx, cy) scaled to reach 1 at r + 4 * vs. With r 8 and
    // vs 4, c0 is 1/3 and c1 is 1.5, so rho 2/3 gives Smoothstep(0.5) = 0.5. As cx + r equals ex,
    // the corner and side formulas agree where they meet.
    const float c0 = r / (r + 4 * vs), c1 = (r + 4 * vs) / (4 * vs);
    const float opacity = look.shadowOpacity;

    for (int64_t Y = D.top; Y < D.bottom; ++Y) {
        CImVector* row = nav.AtAbs(0, int32_t(Y - D.top));
        const float fy = std::fabs(float(Y - L.top - oy) - hh);
        const float ty = std::max(0.0f, fy - ey) * k;
        for (int64_t X = D.left; X < D.right; ++X) {
            const float fx = std::fabs(float(X - L.left - ox) - hw);
            float strength;
            if (fy - cy > 0 && fx - cx > 0) {
                const float a = (fx - cx) * q, b = (fy - cy) * q;
                const float rho = std::sqrt(a * a + b * b);
                if (rho > 1)
                    continue;
                strength = rho < c0 ? 1.0f : Smoothstep(1 - (rho - c0) * c1);
            } else {
                const float tx = std::max(0.0f, fx - ex) * k;
                strength = Smoothstep((1 - tx) * (1 - ty));
            }
            const uint32_t a = uint32_t(std::lround(std::clamp(strength * opacity, 0.0f, 1.0f) * 255.0f));
            if (a != 0) {
                CImVector& px = row[X - D.left];
                px.Set(Blend(px.Get(), 0, a));
            }
        }
    }
    return 0;
}

int32_t RenderShadowPass(const SPanelLook& look, const CiRect& L, const CiRect& P, CImage* image)
{
    if (!(look.shadowOpacity > 0))
        return 0;
    CiRect pieces[4];
    const CiRect core = look.Opaque(L);
    // The pieces must not overlap, or a pixel would be darkened twice. Each is computed from the
    // whole L, so no seams show between them. An empty core leaves P as the single piece.
    const int32_t n = core.Empty() ? (pieces[0] = P, 1) : CiRect::Difference(P, core, pieces);
    for (int32_t i = 0; i < n; ++i) {
        if (const int32_t error = RenderShadow(look, L, pieces[i], image))
            return error;
    }
    return 0;
}

} // namespace panellook
