// Lazy vertex lighting (colour and intensity) and the colour ramps of the rendering context.
#include "plugins/terrainsaver/render/Context3d.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/SpanRoutines.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLightingCeiling = 0.96484375f;  // 255/256 - 1/32

float LightingDot_(const CPB_Point3d& a, const CPB_Point3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Folds a colour into one float so that a single comparison detects a change: (0.5, 0.5, 0.5)
// gives 2048 + 32 + 0.5 = 2080.5. Non-negative channels cannot produce the negative kCPB_StaleKey.
float LightingKey_(const float* c)
{
    return c[2] * 4096 + c[1] * 64 + c[0];
}

// A zero or non-finite normal lights as none rather than spreading NaN into the colours.
CPB_Point3d LightingRescale_(const CPB_Context3d& c, CPB_Point3d n)
{
    // Without a non-uniform scale the normal passes through untouched, so it must already have
    // unit length for the dot products to be cosines.
    if (!c.nonUniformScale)
        return n;
    n = {n.x * c.normalScale.x, n.y * c.normalScale.y, n.z * c.normalScale.z};
    const float length2 = LightingDot_(n, n);
    // The negated comparison also catches NaN, which fails every ordered test; isfinite catches a
    // squared length that has overflowed.
    if (!(length2 > 0) || !std::isfinite(length2))
        return {0, 0, 0};
    const float inverse = CPB_InvSqrt(length2);
    return {n.x * inverse, n.y * inverse, n.z * inverse};
}

} // namespace

int CPB_Context3d::LightVertices(const int32_t* indices, int32_t count, const float* colour)
{
    if (!lightKeys || !litColours)
        return 0;
    // A null colour selects defaultColour, read through c[0] to c[2]. A bound colour array takes
    // precedence over both.
    const float* c = colour ? colour : &defaultColour.x;
    const bool perVertex = colours != nullptr;
    const float fixedKey = LightingKey_(c);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = indices ? indices[i] : i;
        // cornerLightIndices is indexed by the corner i, not by the vertex, so corners sharing a
        // position can use different normals.
        const int32_t k = cornerLightIndices ? cornerLightIndices[i] : v;
        if (v < 0 || v >= cacheRoom || k < 0 || k >= cacheRoom)
            continue;
        // Vertices past the end of the colour array fall back to the common colour.
        const float* vc = perVertex && v < colourCount ? colours + ptrdiff_t(v) * colourStride : c;
        const float key = perVertex ? LightingKey_(vc) : fixedKey;
        // The key records only the colour. Changes to lights, normals or fog do not show in it, so
        // the keys must be made stale before such a change can take effect.
        if (key == lightKeys[k])
            continue;
        lightKeys[v] = key;
        CPB_Point3d normal;
        if (normals && k < normalCount) {
            const float* n = normals + ptrdiff_t(k) * normalStride;
            normal = {n[0], n[1], n[2]};
        }
        litColours[v] = LightVertexColour(v, normal, {vc[0], vc[1], vc[2]});
    }
    return 0;
}

// Here lightKeys holds finished intensities instead of colour keys, and anything but kCPB_StaleKey
// counts as done. Results are at least 1/128, so none looks stale. Keys left by LightVertices
// would pass for intensities, hence the array must be reset when switching between the two.
int CPB_Context3d::ComputeIntensities(const int32_t* indices, int32_t count)
{
    if (!lightKeys)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = indices ? indices[i] : i;
        const int32_t k = cornerLightIndices ? cornerLightIndices[i] : v;
        if (v < 0 || v >= cacheRoom || k < 0 || k >= cacheRoom || lightKeys[k] != kCPB_StaleKey)
            continue;
        CPB_Point3d normal;
        if (normals && k < normalCount) {
            const float* n = normals + ptrdiff_t(k) * normalStride;
            normal = {n[0], n[1], n[2]};
        }
        lightKeys[v] = LightVertexIntensity(normal);
    }
    return 0;
}

// Starts from baseColour, sums diffuse and specular light separately, clamps their sum, and blends
// in the fog last. The index v supplies the position and the screen depth; the normal arrives
// separately because it may come from another index.
CPB_Point3d CPB_Context3d::LightVertexColour(int32_t v, CPB_Point3d n, const CPB_Point3d& colour) const
{
    CPB_Point3d diffuse = baseColour, spec;
    const bool specularOn = specularStrength != 0 && (specularColour.x != 0 || specularColour.y != 0 || specularColour.z != 0);
    n = LightingRescale_(*this, n);
    for (uint32_t li = 0; li < lights.count; ++li) {
        const CPB_Light& light = lights.data[li];
        if (light.off)
            continue;
        CPB_Point3d l = light.objectDirection;
        float f = 1, a = 1;
        if (light.type == 2 || light.type == 3) {
            // The vertex position read with its stride.
            CPB_Point3d p;
            if (positions && v < vertexCount) {
                const float* pp = positions + ptrdiff_t(v) * positionStride;
                p = {pp[0], pp[1], pp[2]};
            }
            l = {light.objectPosition.x - p.x * inverseScale.x, light.objectPosition.y - p.y * inverseScale.y,
                 light.objectPosition.z - p.z * inverseScale.z};
            const float length = l.Length();
            // The vector l keeps its full length, and f = r later normalises its dot product with
            // the normal. At distance 4, r is 0.25 and the attenuation a is 0.25, 0.0625 or 1 for
            // modes 0, 1 and 2. At distance zero r is 0, so the light adds nothing.
            const float r = length > 0 ? 1 / length : 0;
            a = light.attenuation == 1 ? r * r : light.attenuation == 2 ? 1 : r;
            f = r;
            if (light.type == 3) {
                const float s = LightingDot_(light.objectDirection, l) * r;
                if (s < light.coneOuter) {
                    f = 0;
                } else if (s < light.coneInner) {
                    // The falloff is cubic from the outer edge. With coneOuter 0.5 and coneFactor
                    // 2, a cosine of 0.75 gives t = 0.5 and one eighth of the light.
                    const float t = (s - light.coneOuter) * light.coneFactor;
                    f = t * t * t * r;
                }
            }
        }
        float d = f * LightingDot_(l, n);
        const bool flipped = twoSided && d < 0;
        if (flipped)
            d = -d;
        if (d > 0) {
            const float w = a * d;
            diffuse.x += colour.x * w * light.diffuse.x;
            diffuse.y += colour.y * w * light.diffuse.y;
            diffuse.z += colour.z * w * light.diffuse.z;
            if (flipped)
                d = -d;
            if (specularOn) {
                const CPB_Point3d reflected{l.x - 2 * d * n.x, l.y - 2 * d * n.y, l.z - 2 * d * n.z};
                const float h = f * LightingDot_(reflected, viewDirection);
                const float q = specularExponent - h * specularExponent + h;
                if (h > 0 && q > 0) {
                    const float a2 = a * specularStrength * h / q;
                    spec.x += specularColour.x * a2 * light.specular.x;
                    spec.y += specularColour.y * a2 * light.specular.y;
                    spec.z += specularColour.z * a2 * light.specular.z;
                }
            }
        }
    }
    const bool half = shadeMode == kCPB_ShadeTextureColour;
    // In texture-colour mode diffuse light is capped at 1 and halved, which leaves the upper half
    // for highlights: diffuse 0.8 with specular 0.3 gives 0.4 + 0.3 = 0.7.
    auto finish = [&](float dc, float sc) {
        const float value = half ? std::min(dc, 1.0f) * 0.5f + sc : dc + sc;
        return std::min(std::max(value, 3.0f / 256), kLightingCeiling);
    };
    CPB_Point3d out{finish(diffuse.x, spec.x), finish(diffuse.y, spec.y), finish(diffuse.z, spec.z)};
    const float zs = screenVertices && v < cacheRoom ? screenVertices[v].z : 0;
    // The depth is a divisor further down, so zero, negative and NaN depths leave the colour
    // unfogged.
    if (!fog || !(zs > 0))
        return out;
    if (fogMode == 2) {
        const float e = nearClipping ? zs : 1 / zs;
        // With fogStart 1 and fogScale 4, e = 1.125 is half fogged and anything from 1.25 up takes
        // the full fog colour.
        const float amount = std::clamp((e - fogStart) * fogScale, 0.0f, 1.0f);
        const CPB_Point3d t = half ? CPB_Point3d{0.5f + 0.5f * fogColour.x, 0.5f + 0.5f * fogColour.y,
                                                  0.5f + 0.5f * fogColour.z}
                                   : fogColour;
        return {t.x + (out.x - t.x) * (1 - amount), t.y + (out.y - t.y) * (1 - amount), t.z + (out.z - t.z) * (1 - amount)};
    }
    float a = nearClipping ? hazeDensity / zs : zs * hazeDensity;
    if (a >= 1)
        return out;
    a = std::max(a, 0.0f);
    // Bends the linear factor while keeping its ends: 0 stays 0, 1 stays 1, and 0.5 becomes 0.9,
    // so haze sets in slowly and then thickens fast.
    const float g = a / (1 - (1 - a) * 0.8888888594544957f);
    auto haze = [&](float channel, float factor, float fogChannel) {
        // The factor tunes haze per channel: 2 leaves h equal to g, 1 keeps the channel clear for
        // any g above 0, and larger values thicken it. For g = 0.9, a factor of 3 gives about
        // 0.82.
        const float h = g / ((factor - 2) * (1 - g) + 1);
        return fogChannel + (channel - fogChannel) * h;
    };
    return {haze(out.x, hazeFactor.x, fogColour.x), haze(out.y, hazeFactor.y, fogColour.y),
            haze(out.z, hazeFactor.z, fogColour.z)};
}

// The single-channel counterpart of LightVertexColour: it uses only the red components and treats
// every accepted light as directional, without position, attenuation or fog.
float CPB_Context3d::LightVertexIntensity(CPB_Point3d n) const
{
    float diffuse = baseColour.x, spec = 0;
    const bool specularOn = specularStrength != 0 && (specularColour.x != 0 || specularColour.y != 0 || specularColour.z != 0);
    n = LightingRescale_(*this, n);
    for (uint32_t li = 0; li < lights.count; ++li) {
        const CPB_Light& light = lights.data[li];
        if (light.type < 0 || light.type > 3)
            continue;
        float d = LightingDot_(light.objectDirection, n);
        const bool flipped = twoSided && d < 0;
        if (flipped)
            d = -d;
        if (d > 0) {
            diffuse += d * light.diffuse.x;
            // The sign must return before the reflection, because l - 2dn is right only when d
            // belongs to this n.
            if (flipped)
                d = -d;
            if (specularOn) {
                const CPB_Point3d& l = light.objectDirection;
                const CPB_Point3d reflected{l.x - 2 * d * n.x, l.y - 2 * d * n.y, l.z - 2 * d * n.z};
                const float h = LightingDot_(reflected, viewDirection);
                const float q = specularExponent - h * specularExponent + h;
                if (h > 0 && q != 0)
                    spec += light.specular.x * specularColour.x * specularStrength * h / q;
            }
        }
    }
    // Diffuse light fills at most the lower half and highlights add to it: diffuse 0.6 with
    // specular 0.1 gives 0.4.
    return std::min(std::max(std::min(diffuse, 1.0f) * 0.5f + spec, 1.0f / 128), kLightingCeiling);
}

// ---- Colour ramps --------------------------------------------------------------------------

namespace {

// The end points bypass the blend so that they come out exact.
uint32_t RampBlend_(uint32_t x, uint32_t y, int32_t i)
{
    if (i == 0)
        return y;
    if (i >= 255)
        return x;
    return BlendPixel32(x, y, uint32_t(i + 1));
}

// Needs key, red, green and blue set beforehand. The 16-bit tables bake in the current pixel
// layout, so ramps built earlier do not follow a layout change.
void RampBuild_(CPB_ColorRamp& ramp)
{
    const CPB_Layout16& layout = CPB_Get16BitLayout();
    auto pack16 = [&](uint32_t c) {
        return uint16_t(((c >> 19) & 31) << layout.redShift | ((c >> 11) & 31) << layout.greenShift | ((c >> 3) & 31));
    };
    for (int32_t i = 0; i < 256; ++i) {
        ramp.shade[i] = RampBlend_(ramp.key, 0, i);
        // Halving the index limits the lift to about half of white: a channel at 200 saturates at
        // 255, while one at 0 ends near 127.
        const uint32_t lift = RampBlend_(0xFFFFFF, 0, i >> 1);
        const uint32_t r = uint32_t(std::min(255, ramp.red + int32_t((lift >> 16) & 0xFF)));
        const uint32_t g = uint32_t(std::min(255, ramp.green + int32_t((lift >> 8) & 0xFF)));
        const uint32_t b = uint32_t(std::min(255, ramp.blue + int32_t(lift & 0xFF)));
        ramp.highlight[i] = 0xFF000000u | r << 16 | g << 8 | b;
        ramp.shade16[i] = pack16(ramp.shade[i]);
        ramp.highlight16[i] = pack16(ramp.highlight[i]);
    }
}

int32_t RampChannel_(float c)
{
    return CPB_RoundScaled_(double(c) * 255.0, 65536.0) >> 16;
}

} // namespace

// The scale does not influence the ramp; it is only remembered as the key by which FindColourRamp
// recognises the current one.
CPB_ColorRamp* CPB_Context3d::GetColorRamp(const float* colour, float scale)
{
    const int32_t r = std::clamp(RampChannel_(colour[0]), 0, 255);
    const int32_t g = std::clamp(RampChannel_(colour[1]), 0, 255);
    const int32_t b = std::clamp(RampChannel_(colour[2]), 0, 255);
    const uint32_t key = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    // The sum is at most 7 x 255 = 1785, below the bucket count. Different colours can share a
    // bucket, such as (0, 1, 0) and (0, 0, 2), so the chain is searched by full key.
    CPB_ColorRamp** link = &rampBuckets[(b + 2 * g + 4 * r) % kCPB_RampBuckets];
    for (; *link; link = &(*link)->next) {
        if ((*link)->key == key) {
            currentRamp = *link;
            currentRampKey = scale;
            return currentRamp;
        }
    }
    auto* ramp = static_cast<CPB_ColorRamp*>(CPB_Alloc(int32_t(sizeof(CPB_ColorRamp)), true));
    if (!ramp)
        return nullptr;
    // Construction sets next to null, which ends the chain once the ramp is linked at its tail.
    ramp = new (ramp) CPB_ColorRamp;
    ramp->red = r;
    ramp->green = g;
    ramp->blue = b;
    ramp->key = key;
    RampBuild_(*ramp);
    *link = ramp;
    currentRamp = ramp;
    currentRampKey = scale;
    return ramp;
}

CPB_ColorRamp* CPB_Context3d::FindColourRamp(const float* colour)
{
    const float key = colour[0] * 4096 + colour[1] * 64 + colour[2];
    // Repeated requests for one colour skip the rounding and the bucket search. The result can be
    // null when GetColorRamp fails to allocate.
    if (currentRamp && currentRampKey == key)
        return currentRamp;
    return GetColorRamp(colour, key);
}

void CPB_Context3d::ClearColorRamps()
{
    for (CPB_ColorRamp*& head : rampBuckets) {
        while (head) {
            CPB_ColorRamp* next = head->next;
            CPB_Free(head);
            head = next;
        }
    }
    // Without this reset FindColourRamp could return a freed ramp; the old key may stay, since the
    // pointer is tested first.
    currentRamp = nullptr;
}
