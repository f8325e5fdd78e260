/*
 * Computes and paints the palette's shaded sun globe in integer arithmetic. Setup must run first,
 * since the other steps rely on its radius and tables, and BuildRamps must run before Draw and
 * again whenever the sun colour changes. Draw asks LightVector for the light, then looks up a
 * normal by squared distance and a colour by brightness for each point. Dragging is separate: it
 * changes only the direction passed in, and the globe has to be drawn again to show it.
 */
#include "quarn/skyui/SkyFogPaletteGlobe.h"

#include <algorithm>
#include <cmath>

#include "quarn/controls/DirectionBall.h"
#include "quarn/math/3dVector.h"

int32_t SunGlobeIsqrt(int32_t n)
{
    if (n <= 0)
        return 0;
    // The floating-point root is only a first guess; the loops settle it exactly. Products are
    // 64-bit because for n = 2147483647 the root is 46340 and 46341 squared no longer fits 32
    // bits.
    int32_t r = int32_t(std::sqrt(double(n)));
    while (int64_t(r) * r > n)
        --r;
    while (int64_t(r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

void SunPositionPercent(const double direction[3], int32_t& x, int32_t& z)
{
    // A sun without a direction (a zero vector normalised) is shown at the globe's centre.
    const auto percent = [](double c) { return std::isfinite(c) ? int32_t(100.0 * c) : 0; };
    x = percent(direction[0]);
    z = percent(direction[2]);
}

double SphereDepth(double a, double b, double c)
{
    return std::sqrt(c * c - (a * a + b * b));
}

void SSunGlobe::Setup(int32_t elementWidth, int32_t elementHeight)
{
    width = elementWidth;
    height = elementHeight;
    halfWidth1 = width / 2 + 1;
    halfHeight1 = height / 2 + 1;
    radius = width / 2;
    // Indexed by squared distance from the centre divided by 1024: entry 0 is 1023, the last is
    // isqrt(448) = 21.
    for (int32_t i = 0; i < kNormals; ++i)
        normals[i] = SunGlobeIsqrt(kRimSquare - 1024 * i);
    if (radius < 1) {
        radius = step = rimStart = rimFactor = ambient = 0;
        return;
    }
    step = 0x40000 / radius;
    // (R - 2) x 2^20 leaves 32 bits for globes wider than 4096 pixels: the product is taken wide.
    rimStart = int32_t((int64_t(radius - 2) << 20) / radius);
    // For radius 50, rimStart is 1006632 and rimFactor 262144 / 41944 = 6. At the very edge the
    // fade is then 41944 x 6 >> 10 = 245 of 256.
    rimFactor = 0x40000 / (0x100000 - rimStart);
    const int32_t d = 1024 - radius / 1024;
    const int32_t e = d * d / 1024;
    const int32_t q = e * e / 1024;
    // Below radius 1024 the index is 0, which gives (1536 - 1023) x 64 = 32832, or 8 ramp steps.
    ambient = (1536 - normals[std::clamp(1024 - q, 0, kNormals - 1)]) * 64;
}

void SSunGlobe::BuildRamps(CImVector sunColour)
{
    const uint32_t r = std::clamp<uint32_t>(sunColour.R_(), 32, 232);
    const uint32_t g = std::clamp<uint32_t>(sunColour.G_(), 32, 232);
    const uint32_t b = std::clamp<uint32_t>(sunColour.B_(), 32, 232);
    std::fill(lit, lit + kRampSize, 0u);
    std::fill(dark, dark + kRampSize, 0u);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t e = uint32_t(double(i) / 1.5);
        lit[i] = ((r * e) >> 8) << 16 | ((g * e) >> 8) << 8 | ((b * e) >> 8);
        const uint32_t grey = e >> 2;
        dark[i] = grey << 16 | grey << 8 | grey;
    }
    // Sixteen entries beyond the plain ramp run toward white for the highlight; the weight goes
    // from 0 to 240.
    for (uint32_t k = 0; k < 16; ++k) {
        CImVector c(lit[255]);
        c.Blend(16 * k, 0xFFFFFFu);
        lit[256 + k] = c.Get() & 0xFFFFFFu;
    }
    for (uint32_t k = 0; k < 12; ++k) {
        // dark[255] is the base of all twelve entries and is itself replaced only in the last
        // round, after it has been copied.
        CImVector c(dark[255]);
        c.Blend(256 * k / 12, 0xFFFFFFu);
        dark[244 + k] = c.Get() & 0xFFFFFFu;
    }
}

void SSunGlobe::LightVector(const double sun[3], int32_t& lx, int32_t& ly, int32_t& lz) const
{
    lx = ly = lz = 0;
    if (radius < 1)
        return;
    int32_t x = 0, z = 0;
    SunPositionPercent(sun, x, z);
    // The sun's point on the globe in pixels, 8 pixels inside the rim.
    const int32_t px = int32_t(double(radius - 8) * x / 100.0);
    const int32_t pz = int32_t(double(radius - 8) * z / 100.0);
    int32_t l = int32_t(1024.0 * px / radius);
    int32_t h = int32_t(1024.0 * pz / radius);
    const int64_t squared = int64_t(l) * l + int64_t(h) * h;
    // Pulls a point near or past the rim back to length 1000, which keeps m below positive for the
    // square root.
    if (squared > kRimSquare) {
        const int32_t length = SunGlobeIsqrt(int32_t(std::min<int64_t>(squared, INT32_MAX)));
        l = l * 1000 / length;
        h = h * 1000 / length;
    }
    const int32_t m = kRimSquare - l * l - h * h;
    const int32_t o = SunGlobeIsqrt(m);
    // This mirrors the viewing axis about the normal (l, h, o), with 1024 as unit length. A sun
    // straight up has l = h = 0 and gives (0, 0, 1022); below the horizon lz becomes -1022.
    lx = (o * l) >> 9;
    ly = (o * h) >> 9;
    lz = (m >> 9) - 1024;
    if (sun[1] < 0.0)
        lz = -lz;
}

void SSunGlobe::Draw(const double sun[3], CImVector* pixels, int32_t rowPixels, int32_t pixelsWide,
                     int32_t pixelsHigh) const
{
    if (!pixels || radius < 1)
        return;
    int32_t lx, ly, lz;
    LightVector(sun, lx, ly, lz);
    const int32_t cx = width / 2, cy = height / 2;
    auto colourAt = [&](int32_t U, int32_t V, int32_t n, int32_t fade) {
        // V counts downward in the image while ly counts upward, hence the minus. A full product
        // is near 2^20, so the shift by 12 gives about 256 and, with the ambient part, reaches the
        // highlight entries.
        const int32_t value = ambient + n * lz + U * lx - V * ly;
        uint32_t c = value >= 0 ? lit[std::min(value >> 12, 270)] : dark[std::min((-value) >> 12, 270)];
        CImVector pixel(c | 0xFF000000u);
        if (fade > 0)
            pixel.BlendARGB(uint32_t(std::min(fade, 256)), 0u);
        return pixel;
    };
    auto put = [&](int32_t u, int32_t v, const CImVector& c) {
        const int32_t x = cx + u, y = cy + v;
        if (x >= 0 && y >= 0 && x < pixelsWide && y < pixelsHigh)
            pixels[size_t(y) * size_t(rowPixels) + size_t(x)] = c;
    };
    // Rows from the top edge to the centre, columns from the centre out to the diagonal; every
    // computed point is written at its eight mirror positions with its own signs.
    for (int32_t v = radius - 1; v >= 0; --v) {
        const int32_t V = (v * step) >> 8;
        for (int32_t u = 0; u <= v; ++u) {
            const int32_t U = (u * step) >> 8;
            const int32_t s = U * U + V * V;
            if (s > 0x100000)
                continue;
            // At the edge s >> 10 is 1024, one past the table, so the index is limited.
            const int32_t n = normals[std::min(s >> 10, kNormals - 1)];
            const int32_t fade = s > rimStart ? ((s - rimStart) * rimFactor) >> 10 : 0;
            const int32_t mirrors[8][4] = {{u, v, U, V},   {-u, v, -U, V},   {u, -v, U, -V},   {-u, -v, -U, -V},
                                           {v, u, V, U},   {-v, u, -V, U},   {v, -u, V, -U},   {-v, -u, -V, -U}};
            // The normal and the fade depend only on s and are shared by the eight points; the
            // light terms change with the signs, so the colour is worked out for each.
            for (const auto& m : mirrors)
                put(m[0], m[1], colourAt(m[2], m[3], n, fade));
        }
    }
}

bool SunGlobeMoveDirection(double sun[3], int32_t dx, int32_t dy)
{
    // The light editor's direction ball turns its direction the same way.
    C3dVector direction(sun[0], sun[1], sun[2]);
    DragDirection(direction, dx, dy);
    sun[0] = direction.x;
    sun[1] = direction.y;
    sun[2] = direction.z;
    return direction.y > 0.0;
}
