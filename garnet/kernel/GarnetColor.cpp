/*
 * Converts colours between hexadecimal text, packed integers, float channels and
 * hue-saturation-value, and holds small geometry helpers for clipping, frusta, normals and texture
 * coordinates. The functions are free and keep no state: each writes its result through an output
 * argument. The text readers share one parser and one byte writer, the packed-integer writers
 * share one channel scaler, and the two clip functions share GarnetClipLine.
 */
#include "garnet/kernel/GarnetColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "garnet/kernel/GarnetMath.h"

namespace {

// Null reads as 0. Parsing stops at the first character that is not a hexadecimal digit, and a
// value wider than 32 bits keeps its low 32 bits.
uint32_t GarnetColorHexValue(const char* text)
{
    if (text == nullptr)
        return 0;
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

// Each argument is cut to its low byte here, so callers pass shifted values without masking them.
void GarnetColorBytes(unsigned char rgba[4], uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    rgba[0] = static_cast<unsigned char>(r & 0xFF);
    rgba[1] = static_cast<unsigned char>(g & 0xFF);
    rgba[2] = static_cast<unsigned char>(b & 0xFF);
    rgba[3] = static_cast<unsigned char>(a & 0xFF);
}

// Cuts towards zero: 0.5 x 255 = 127.5 gives 127. Nothing is clamped, so a channel above 1 carries
// into the next higher one when packed.
int32_t GarnetColorChannel(float v, float scale) { return static_cast<int32_t>(v * scale); }

} // namespace

void unpackColor1(const char* hexText, unsigned char rgba[4])
{
    const uint32_t v = GarnetColorHexValue(hexText);
    GarnetColorBytes(rgba, v, v, v, 255);
}

// "80FF" gives grey 128 with alpha 255.
void unpackColor2(const char* hexText, unsigned char rgba[4])
{
    const uint32_t v = GarnetColorHexValue(hexText);
    GarnetColorBytes(rgba, v >> 8, v >> 8, v >> 8, v);
}

// "FF8000" gives 255, 128, 0 and full alpha.
void unpackColor3(const char* hexText, unsigned char rgba[4])
{
    const uint32_t v = GarnetColorHexValue(hexText);
    GarnetColorBytes(rgba, v >> 16, v >> 8, v, 255);
}

void unpackColor4(const char* hexText, unsigned char rgba[4])
{
    const uint32_t v = GarnetColorHexValue(hexText);
    GarnetColorBytes(rgba, v >> 24, v >> 16, v >> 8, v);
}

void vertToGlColor(int32_t packed, float rgba[4]) { nffToGlColor6(packed, rgba); }

// The unsigned copy keeps sign bits out of the shifts when packed is negative; bits 24 to 31 are
// ignored.
void nffToGlColor6(int32_t packed, float rgba[4])
{
    const uint32_t v = static_cast<uint32_t>(packed);
    rgba[0] = ((v >> 16) & 0xFF) / 255.0f;
    rgba[1] = ((v >> 8) & 0xFF) / 255.0f;
    rgba[2] = (v & 0xFF) / 255.0f;
    rgba[3] = 1.0f;
}

// 0xF80 gives 15/15 = 1 for red, 8/15 = 0.533 for green and 0 for blue.
void nffToGlColor3(int32_t packed, float rgba[4])
{
    const uint32_t v = static_cast<uint32_t>(packed);
    rgba[0] = ((v >> 8) & 0xF) / 15.0f;
    rgba[1] = ((v >> 4) & 0xF) / 15.0f;
    rgba[2] = (v & 0xF) / 15.0f;
    rgba[3] = 1.0f;
}

// (1, 0.5, 0) packs as 255 x 65536 + 127 x 256 + 0 = 0xFF7F00.
void glToNffColor6(int32_t* packed, const float rgba[4])
{
    *packed = GarnetColorChannel(rgba[0], 255.0f) * 65536 + GarnetColorChannel(rgba[1], 255.0f) * 256 +
              GarnetColorChannel(rgba[2], 255.0f);
}

void glToNffColor3(int32_t* packed, const float rgba[4])
{
    *packed = GarnetColorChannel(rgba[0], 15.0f) * 256 + GarnetColorChannel(rgba[1], 15.0f) * 16 +
              GarnetColorChannel(rgba[2], 15.0f);
}

void glColorToVert(int32_t& packed, const float rgba[4]) { glToNffColor6(&packed, rgba); }

void RGBtoHSV(const float in[3], float out[3])
{
    const float r = in[0], g = in[1], b = in[2];
    const float v = std::max({r, g, b});
    // Black is settled first because the saturation divides by v.
    if (v == 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const float delta = v - std::min({r, g, b});
    const float s = delta / v;
    float h = 0.0f;
    // A grey has delta 0 and no hue: h stays 0 and the divisions by delta are skipped.
    if (s != 0.0f) {
        // The largest channel picks a third of the circle, in units of 60 degrees: pure blue gives
        // 4, so 240 degrees or 0.667. Between red and magenta the value is negative: (1, 0, 0.5)
        // gives -30, which is turned into 330.
        if (r == v)
            h = (g - b) / delta;
        else if (g == v)
            h = 2.0f + (b - r) / delta;
        else
            h = 4.0f + (r - g) / delta;
        h *= 60.0f;
        if (h < 0.0f)
            h += 360.0f;
        h /= 360.0f;
    }
    out[0] = h;
    out[1] = s;
    out[2] = v;
}

void HSVtoRGB(const float in[3], float out[3])
{
    const float h = in[0], s = in[1], v = in[2];
    if (s == 0.0f) {
        out[0] = out[1] = out[2] = v;
        return;
    }
    float d = h * 360.0f;
    // Hue 1 is the same red as hue 0.
    if (d >= 360.0f)
        d -= 360.0f;
    d /= 60.0f;
    float i = std::floor(d);
    // A hue outside [0, 2) lands outside the six sectors: wrap it round the circle so that
    // every hue gives a colour.
    if (i < 0.0f || i > 5.0f || !std::isfinite(d)) {
        // Hue -0.25 gives d = -1.5; adding one turn of 6 makes it 4.5, in sector 4.
        d = std::isfinite(d) ? d - 6.0f * std::floor(d / 6.0f) : 0.0f;
        // Rounding can lift a tiny negative hue to exactly 6. The cap keeps the table index at 5,
        // and f = 1 then gives the same red.
        i = std::min(std::floor(d), 5.0f);
    }
    // f is the position within the sector. Hue 0.25 with s = v = 1 gives d = 1.5, sector 1 and f =
    // 0.5, so row {q, v, p} is (0.5, 1, 0).
    const float f = d - i;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const int sector = static_cast<int>(i);
    out[0] = table[sector][0];
    out[1] = table[sector][1];
    out[2] = table[sector][2];
}

namespace {

// Moves `from` towards `to` so that its coordinate on axis equals limit.
void GarnetClipMoveEnd(float from[3], const float to[3], uint32_t axis, float limit)
{
    // The divisor is not zero: GarnetClipLine calls this with one end strictly beyond the limit
    // and the other not. From 10 towards 0 with limit 4, t = -6 / -10 = 0.6.
    const float t = (limit - from[axis]) / (to[axis] - from[axis]);
    for (uint32_t k = 0; k < 3; ++k)
        if (k != axis)
            from[k] += t * (to[k] - from[k]);
    // Set exactly rather than interpolated, so that rounding cannot leave the end just beyond the
    // limit.
    from[axis] = limit;
}

// A point lying on the limit counts as inside. An axis above 2 changes nothing and returns 0.
uint32_t GarnetClipLine(float p[3], float q[3], uint32_t axis, float limit, bool keepBelow)
{
    if (axis > 2)
        return 0;
    const bool pOut = keepBelow ? p[axis] > limit : p[axis] < limit;
    const bool qOut = keepBelow ? q[axis] > limit : q[axis] < limit;
    if (!pOut && !qOut)
        return 0;
    if (pOut && qOut)
        return 2;
    if (pOut) {
        GarnetClipMoveEnd(p, q, axis, limit);
        return 17;
    }
    GarnetClipMoveEnd(q, p, axis, limit);
    return 257;
}

} // namespace

uint32_t ClipLineMax(float p[3], float q[3], uint32_t axis, const float& limit)
{
    return GarnetClipLine(p, q, axis, limit, true);
}

uint32_t ClipLineMin(float p[3], float q[3], uint32_t axis, const float& limit)
{
    return GarnetClipLine(p, q, axis, limit, false);
}

void computeFrustumExtents(float fieldOfView, float aspect, float zNear, float out[4])
{
    const float half = fieldOfView / 2.0f;
    // That is zNear x tan(half): an angle of 90 degrees, zNear 1 and aspect 2 give about -2, 2,
    // -1, 1.
    const float h = zNear / (std::cos(half) / std::sin(half));
    out[0] = -h * aspect;
    out[1] = h * aspect;
    out[2] = -h;
    out[3] = h;
}

// The normal points to the side from which a, b, c run counter-clockwise: (1,0,0), (0,0,0),
// (0,1,0) give (0,0,-1).
void computeNormalizedVector(const float a[3], const float b[3], const float c[3], float n[3])
{
    const double u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double v[3] = {b[0] - c[0], b[1] - c[1], b[2] - c[2]};
    const double x = u[1] * v[2] - u[2] * v[1];
    const double y = u[2] * v[0] - u[0] * v[2];
    const double z = u[0] * v[1] - u[1] * v[0];
    const double len = CGarnetMath::sqrt_(x * x + y * y + z * z);
    if (len == 0.0) {
        n[0] = n[1] = n[2] = 0.0f;
        return;
    }
    n[0] = static_cast<float>(x / len);
    n[1] = static_cast<float>(y / len);
    n[2] = static_cast<float>(z / len);
}

void posToUV(const float direction[3], float uv[2])
{
    const double len = std::sqrt(double(direction[0]) * direction[0] + double(direction[1]) * direction[1] +
                                 double(direction[2]) * direction[2]);
    if (len == 0.0) {
        uv[0] = uv[1] = 0.0f;
        return;
    }
    // The clamp keeps a rounded quotient inside the domain of acos, which would otherwise give
    // NaN.
    const double x = direction[0] / len, y = std::clamp(direction[1] / len, -1.0, 1.0), z = direction[2] / len;
    // The z axis maps to the middle, (0.5, 0.5); u runs once round the y axis, and v goes from 0
    // at -y to 1 at +y.
    uv[0] = static_cast<float>((std::atan2(x, z) + CGarnetMath::pi_) / CGarnetMath::_2pi_);
    uv[1] = static_cast<float>(1.0 - std::acos(y) / CGarnetMath::pi_);
}

void constructTorusVertices(COptVertex*, float, float) {}
