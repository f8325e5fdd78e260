/*
 * Turns a shape's radius and settings into integer offsets and hands them to a callback one at a
 * time. None of the enumerations reads the centre, so the offsets stay relative to it. The evenly
 * spaced circle and the spiral cut fractions toward zero, while the outline rounds its rows to the
 * nearest integer.
 */
#include "quarn/tree/PointPatterns.h"

#include <cmath>

#include "fulcrum/core/ResultCodes.h"

namespace {

constexpr float kPointPatternPi = 3.14159265358979f;

} // namespace

CAbstractShape* CAbstractShape::sCurrent = nullptr;

CAbstractShape::CAbstractShape() { sCurrent = this; }

CAbstractShape::CAbstractShape(int32_t centreX, int32_t centreY, int32_t shapeRadius)
    : centre{centreX, centreY}, radius(shapeRadius)
{
}

CAbstractShape::~CAbstractShape()
{
    // A newer shape may have become the current one since; it must stay so when an older one goes.
    if (sCurrent == this)
        sCurrent = nullptr;
}

int32_t CMathCircleShape::Enumerate(CPointProc proc, void* userDatum)
{
    if (includeCentre)
        if (int32_t answer = proc(0, 0, userDatum))
            return answer;
    const float r = float(radius);
    for (int32_t i = 0; i < count; ++i) {
        // The angle runs from the y axis: count 4 with radius 50 starts (0, 50), (50, 0).
        const float t = 2.0f * kPointPatternPi / float(count) * float(i);
        if (int32_t answer = proc(int32_t(std::sin(t) * r), int32_t(std::cos(t) * r), userDatum))
            return answer;
    }
    return kNoErr;
}

int32_t CMidPointCircleShape::Enumerate(CPointProc proc, void* userDatum)
{
    const int32_t r = radius;
    const int32_t first[][2] = {{0, r}, {0, -r}, {r, 0}, {-r, 0}};
    if (includeCentre)
        if (int32_t answer = proc(0, 0, userDatum))
            return answer;
    for (const auto& p : first)
        if (int32_t answer = proc(p[0], p[1], userDatum))
            return answer;
    auto rowOf = [r](int32_t i) { return int32_t(std::sqrt(double(r) * r - double(i) * i) + 0.5); };
    int32_t i = 1;
    int32_t j = rowOf(i);
    // Radius 4 gives j = 4 and 3 for i = 1 and 2, then stops at i = j = 3. There the eight mirrors
    // would fall together in pairs, so the block below sends four.
    for (; i < j; ++i, j = rowOf(i)) {
        const int32_t eight[][2] = {{i, j}, {-i, j}, {i, -j}, {-i, -j}, {j, i}, {-j, i}, {j, -i}, {-j, -i}};
        for (const auto& p : eight)
            if (int32_t answer = proc(p[0], p[1], userDatum))
                return answer;
    }
    if (i == j) {
        const int32_t diagonal[][2] = {{i, i}, {-i, i}, {i, -i}, {-i, -i}};
        for (const auto& p : diagonal)
            if (int32_t answer = proc(p[0], p[1], userDatum))
                return answer;
    }
    return kNoErr;
}

int32_t CPhylotacticShape::Enumerate(CPointProc proc, void* userDatum)
{
    if (count < 1)
        return kNoErr;
    float s = std::sqrt(float(count - 1));
    // A single point gives a root of 0, which would divide the radius by zero.
    if (s == 0.0f)
        s = 1.0f;
    const float R = float(radius);
    const float c = R / s;
    const float d = s * c;
    for (int32_t i = 0; i < count; ++i) {
        const float g = std::sqrt(float(i)) * c + 3.0f;
        // A shape of radius 0 puts every point at the centre.
        const float h = d > 0.0f ? g / d * kPointPatternPi : 0.0f;
        const float w = wobbleMode == 0 ? std::sin(h) : wobbleMode == 1 ? std::cos(h) : 0.0f;
        float r = R * amplitude / 100.0f * w * 4.0f + g;
        // The 3 added to g pushes the outermost points past the disc: with radius 50 and count 40
        // the last g is 53, cut to 50.
        if (r > d)
            r = d;
        const float t = divergence * kPointPatternPi / 180.0f * float(i);
        if (int32_t answer = proc(int32_t(std::sin(t) * r), int32_t(std::cos(t) * r), userDatum))
            return answer;
    }
    return kNoErr;
}
