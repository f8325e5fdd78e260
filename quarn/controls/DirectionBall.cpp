/*
 * Draws a shaded ball whose highlight follows a direction, and turns that direction by mouse drags
 * or by angles. Setup must run before Draw, which only reads the tables, so a ball set up once can
 * be drawn for many directions. For each drawing LightVector gives an integer light, one eighth of
 * the disc is shaded and the rest is mirrored from it. The drag and angle functions share no state
 * with the ball: they work on the caller's vector, which should have length 1.
 */
#include "quarn/controls/DirectionBall.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"

namespace {

constexpr double kBallDegrees = 180.0 / 3.14159265358979323846;

// The root is taken on 32 bits, so v must stay below 2^32; a negative v gives 0 instead of
// wrapping to a huge unsigned number.
int32_t BallIsqrt(int64_t v) { return v <= 0 ? 0 : int32_t(CMath::isqrt_(uint32_t(v), false)); }

// c moved w/256 of the way towards white, alpha kept.
CImVector BallTowardsWhite(CImVector c, uint32_t w)
{
    c.BlendRGB(w, 0xFFFFFFFFu);
    return c;
}

// c moved w/256 of the way towards transparent black, alpha included.
CImVector BallTowardsClear(CImVector c, uint32_t w)
{
    c.BlendARGB(std::min<uint32_t>(w, 256), 0u);
    return c;
}

} // namespace

double QuantizeToStep(double x, double step)
{
    // Halves go away from zero on both sides: with step 0.5, 0.25 becomes 0.5 and -0.25 becomes
    // -0.5.
    const double q = x >= 0.0 ? std::trunc(x / step + 0.5) : std::trunc(x / step - 0.5);
    return step * q;
}

bool SDirectionBall::Setup(int32_t elementWidth, int32_t elementHeight)
{
    *this = SDirectionBall();
    width = elementWidth;
    height = elementHeight;
    centreX = width / 2 + 1;
    centreY = height / 2 + 1;
    radius = width / 2;
    if (radius < 1 || height < 1)
        return false;
    step = (1 << 18) / radius;
    // Shifted in 64 bits, since the product leaves the int32_t range from radius 2050 on. At
    // radius 50 the fade starts at 1006632 and its weight grows to 245 at 2^20.
    edge = int32_t((int64_t(radius - 2) << 20) / radius);
    fade = (1 << 18) / std::max<int32_t>(1, (1 << 20) - edge);
    // Entry i is the sphere's height where the squared distance from the centre is i * 1024, which
    // spares Draw a root for each point.
    for (int32_t i = 0; i < kDepthEntries; ++i)
        depth[i] = BallIsqrt(1048000 - 1024 * int64_t(i));
    const int64_t d = 1024 - radius / 1024, e = d * d / 1024, f = e * e / 1024;
    ambient = (1536 - depth[std::clamp<int64_t>(1024 - f, 0, kDepthEntries - 1)]) * 64;

    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t a = uint32_t(double(i) / 1.5);
        const uint8_t rg = uint8_t(a * 128 / 256), b = uint8_t(a * 154 / 256), grey = uint8_t(a * 100 / 256);
        lit[i] = CImVector(255, rg, rg, b);
        shadow[i] = CImVector(255, grey, grey, grey);
    }
    // Highlight ramps; lit[255] is read afresh at each step, after it was itself blended at k = 1.
    for (uint32_t k = 0; k < 20; ++k)
        lit[254 + k] = BallTowardsWhite(lit[255], 256 * k / 20);
    const CImVector shadowTop = shadow[255];
    for (uint32_t k = 0; k < 10; ++k)
        shadow[244 + k] = BallTowardsWhite(shadowTop, 256 * k / 10);
    return true;
}

// Mirrors the view axis y in the direction, roughly (2xy, 2yy - 1, 2zy) times 1024. Straight up
// gives (0, 1022, 0), so the brightest spot lies at the centre.
void SDirectionBall::LightVector(const C3dVector& direction, int32_t& lightX, int32_t& lightY, int32_t& lightZ) const
{
    const int32_t xi = int32_t(direction.x * 100.0), zi = int32_t(direction.z * 100.0);
    const float r = float(radius);
    const double g = double(r) - 5.33333333;
    const int32_t a = int32_t(xi * g / 100.0), b = int32_t(zi * g / 100.0);
    int64_t hx = int64_t(double(a) * 1024.0 / r), hz = int64_t(double(b) * 1024.0 / r);
    // A horizontal part that is too long is cut to about 1000 of 1024, which keeps m below
    // positive.
    if (hx * hx + hz * hz > 1048000) {
        const int64_t n = BallIsqrt(hx * hx + hz * hz);
        hx = hx * 1000 / n;
        hz = hz * 1000 / n;
    }
    const int64_t m = 1048000 - hx * hx - hz * hz;
    const int64_t o = BallIsqrt(m);
    lightX = int32_t((o * hx) >> 9);
    lightZ = int32_t((o * hz) >> 9);
    lightY = int32_t((m >> 9) - 1024);
    if (direction.y < 0.0)
        lightY = -lightY;
}

void SDirectionBall::Draw(const C3dVector& direction, CImVector* pixels, int32_t rowPixels) const
{
    if (!pixels || radius < 1)
        return;
    int32_t lightX = 0, lightY = 0, lightZ = 0;
    LightVector(direction, lightX, lightY, lightZ);
    // p is a cosine times 2^20 plus the ambient part, so 4096 units make one table entry. With
    // radius 50 and light from straight up the centre gets entry 263, inside the highlight ramp.
    const auto shade = [&](int64_t p) {
        if (p >= 0)
            return lit[std::min<int64_t>(p / 4096, kMaxColourIndex)];
        return shadow[std::min<int64_t>(-p / 4096, kMaxColourIndex)];
    };
    const auto put = [&](int32_t x, int32_t y, CImVector c) {
        // The ball's centre lies one pixel right of and below the element's middle, so its last
        // row and column can fall outside the element.
        if (x >= 0 && x < width && x < rowPixels && y >= 0 && y < height)
            pixels[int64_t(y) * rowPixels + x] = c;
    };
    // Only points with 0 <= col <= row are computed; the signs and the swap of col and row give
    // the other seven eighths. Points on an axis or diagonal are written more than once, in the
    // same colour.
    for (int32_t row = radius - 1; row >= 0; --row) {
        const int64_t Y = int64_t(row) * step / 256;
        for (int32_t col = 0; col <= row; ++col) {
            const int64_t X = int64_t(col) * step / 256;
            const int64_t J = X * X + Y * Y;
            if (J >= 1048577)
                continue;
            // J reaches 2^20 on the rim itself, one past the table's last entry.
            const int64_t z = depth[std::min<int64_t>(J / 1024, kDepthEntries - 1)];
            const int64_t N = ambient + z * lightY;
            const uint32_t rim = J > edge ? uint32_t((J - edge) * fade / 1024) : 0;
            const int32_t offsets[2][2] = {{col, row}, {row, col}};
            for (const auto& o : offsets)
                for (int32_t sx = -1; sx <= 1; sx += 2)
                    for (int32_t sy = -1; sy <= 1; sy += 2) {
                        const int64_t dx = int64_t(sx) * o[0], dy = int64_t(sy) * o[1];
                        const int64_t ux = dx * step / 256, uy = dy * step / 256;
                        CImVector c = shade(N + ux * lightX + uy * lightZ);
                        if (rim)
                            c = BallTowardsClear(c, rim);
                        put(centreX + int32_t(dx), centreY + int32_t(dy), c);
                    }
        }
    }
}

bool SDirectionBall::Contains(double whereX, double whereY) const
{
    const double dx = whereX - width / 2.0, dy = whereY - height / 2.0;
    return std::sqrt(dx * dx + dy * dy) <= width / 2.0;
}

int32_t DrawDirectionBall(const SDirectionBall& ball, const C3dVector& direction, CImElement* element)
{
    CImage* image = element ? element->Image() : nullptr;
    if (!image)
        return kErrUnexpectedStatus;
    {
        // Held for writing while the ball is drawn.
        CImNavigator held(image, nullptr, true, true);
        const int32_t rowPixels = int32_t(image->BytesPerRow() / sizeof(CImVector));
        if (int32_t(image->TotalRows()) >= ball.height && int32_t(image->UnitsPerRow()) >= ball.width)
            ball.Draw(direction, image->Get(), rowPixels);
    }
    // Runs after the block has ended, so the write hold is gone before the change is reported.
    return element->ImChanged(false, false, true);
}

void DragDirection(C3dVector& direction, double dx, double dy)
{
    const double s = direction.y >= 0.0 ? 1.0 : -1.0;
    const double ex = s * dx / 200.0, ez = -s * dy / 200.0;
    const double X = direction.x + ex, Z = direction.z + ez;
    const double S = std::sqrt(X * X + Z * Z);
    double x = X, z = Z, y = 0.0;
    if (S <= 1.0) {
        y = std::sqrt(1.0 - S * S);
        if (direction.y < 0.0)
            y = -y;
    } else {
        // Past the rim the horizontal length S is folded back to 2 - S and the step is taken off
        // again. From x 0.9, y above 0 and dx 40, X is 1.1, folded to 0.9, and x ends at 0.7 with
        // y about -0.71.
        const double t = (2.0 - S) / S;
        x = t * X - ex;
        z = t * Z - ez;
        y = 1.0 - x * x - z * z;
        if (y < 0.0) {
            // A long step over the rim: the horizontal part would exceed 1 (and y be the
            // root of a negative number); it is put on the equator instead.
            const double h = std::sqrt(x * x + z * z);
            x /= h;
            z /= h;
            y = 0.0;
        }
        y = std::sqrt(y);
        if (direction.y > 0.0)
            y = -y;
    }
    direction = C3dVector(x, y, z);
}

double GetAltitude(const C3dVector& direction)
{
    return QuantizeToStep(std::asin(std::clamp(direction.y, -1.0, 1.0)) * kBallDegrees, 0.1);
}

double GetAzimuth(const C3dVector& direction)
{
    const double s = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    if (std::fabs(s) < 1e-10)
        return 0.0;
    // asin answers only -90 to 90, so the signs of z and x choose the quadrant: D = -30 becomes
    // 210 for z below 0 and 330 otherwise. Rounding can also give 360, as for 359.97.
    const float D = float(std::asin(std::clamp(direction.x / s, -1.0, 1.0)) * kBallDegrees);
    double a = D;
    if (direction.z < 0.0)
        a = 180.0 - D;
    else if (direction.x < 0.0)
        a = double(D) + 360.0;
    return QuantizeToStep(a, 0.1);
}

void SetAltitude(C3dVector& direction, double degrees)
{
    // Already rounded to 0.1, so that is the azimuth kept; a vertical direction has none and
    // continues from 0.
    const double azimuth = GetAzimuth(direction);
    direction.y = std::sin(degrees / kBallDegrees);
    SetAzimuth(direction, azimuth);
}

void SetAzimuth(C3dVector& direction, double degrees)
{
    // The horizontal length that y leaves on the unit sphere: y 0.6 leaves 0.8, so 90 degrees
    // gives x 0.8. The max covers a y slightly beyond 1.
    const double h = std::sqrt(std::max(0.0, 1.0 - direction.y * direction.y));
    direction.x = std::sin(degrees / kBallDegrees) * h;
    direction.z = std::cos(degrees / kBallDegrees) * h;
    direction.Normalize();
}
