/*
 * Mixes two sources, p (source 0) and q (source 1), by a mode and a factor that gives p's share in
 * 256ths. ComposePictures runs ComposePixel over the shared area for display, while
 * BlendElevations applies matching formulas to 16-bit grids. BlendSourcesIntoTerrain fills the
 * terrain and a temporary one, holds both and blends into the first.
 */
#include "quarn/terrainui/TerrainPictureBlend.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

int32_t PictureBlendChannel(int32_t p, int32_t q, int32_t mode, float t)
{
    const float s = 1.0f - t;
    float v = 0.0f;
    switch (mode) {
    case 2: {
        // w is 1 at either end of the factor and 0 in the middle, where the darker value stands
        // alone: p = 200, q = 100, t = 0.75 gives w = 0.5 and 150.
        const float w = std::fabs(1.0f - 2.0f * t);
        const float low = float(std::min(p, q));
        v = (t > 0.5f ? float(p) : float(q)) * w + low * (1.0f - w);
        break;
    }
    case 3:
        v = float(p) - float(q) * s;
        break;
    case 4:
        v = float(p) + float(q) * s;
        break;
    default: // 5
        v = float(p) * (float(q) / 255.0f * s + t);
        break;
    }
    return std::clamp(int32_t(v), 0, 255);
}

} // namespace

uint32_t ComposePixel(uint32_t p, uint32_t q, int32_t mode, int32_t factor)
{
    if (mode == 1) {
        CImVector d(q);
        // Clamped before the cast, which would turn a negative factor into a huge unsigned one.
        d.BlendRGB(uint32_t(std::clamp(factor, 0, 256)), p);
        return d.Get();
    }
    if (mode < 2 || mode > 5)
        return 0;
    const float t = float(factor) / 256.0f;
    uint32_t out = 0;
    // Modes 2 to 4 work on all four bytes; multiply leaves the top byte 0.
    for (int32_t shift = 0; shift < (mode == 5 ? 24 : 32); shift += 8) {
        const int32_t c = PictureBlendChannel(int32_t((p >> shift) & 0xFFu), int32_t((q >> shift) & 0xFFu), mode, t);
        out |= uint32_t(c) << shift;
    }
    return out;
}

bool ComposePictures(CImage* destination, CImage* source1, int32_t mode, CImage* source0, int32_t factor)
{
    if (!destination || !source1 || !source0)
        return false;
    CImNavigator to(destination, nullptr, true, true);
    // The parameters list source1 ahead of source0; p must be source0, since subtract and multiply
    // are not symmetric in p and q.
    CImNavigator p(source0);
    CImNavigator q(source1);
    if (!to.IsValid() || !p.IsValid() || !q.IsValid())
        return false;
    const int32_t w = std::min({to.TotalX(), p.TotalX(), q.TotalX()});
    const int32_t h = std::min({to.TotalY(), p.TotalY(), q.TotalY()});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            to.AtAbs(x, y)->Set(ComposePixel(p.AtAbs(x, y)->Get(), q.AtAbs(x, y)->Get(), mode, factor));
    return true;
}

void BlendElevations(uint16_t* a, const uint16_t* b, size_t count, int32_t mode, int32_t factor)
{
    if (mode < 1 || mode > 5)
        return;
    const float e = float(factor) / 256.0f;
    const float s = 1.0f - e;
    // Truncates, then clamps in 64 bits, so a negative difference from mode 3 becomes 0 and does
    // not wrap.
    auto clamp16 = [](float v) { return uint16_t(std::clamp<int64_t>(int64_t(v), 0, 65535)); };
    for (size_t k = 0; k < count; ++k) {
        const uint32_t va = a[k], vb = b[k];
        switch (mode) {
        case 1:
            // Each share is truncated before the sum: 101 and 101 at factor 128 give 50 + 50 =
            // 100.
            a[k] = clamp16(float(int64_t(s * float(vb)) + int64_t(e * float(va))));
            break;
        case 2: {
            const float w = e > 0.5f ? 2.0f * e - 1.0f : 1.0f - 2.0f * e;
            const float c = float(e > 0.5f ? va : vb);
            a[k] = clamp16((1.0f - w) * float(std::min(va, vb)) + w * c);
            break;
        }
        case 3:
            a[k] = clamp16(float(va) - s * float(vb));
            break;
        case 4:
            a[k] = clamp16(float(va) + s * float(vb));
            break;
        default: // 5: the product stays within 32 bits
            a[k] = clamp16(float(va * vb) * s / 65535.0f + float(va) * e);
            break;
        }
    }
}

int32_t StepBlendFactor(int32_t factor, int32_t dx)
{
    // From 100, dx = 5 gives 102.5 and so 102; dx = -5 gives 97.5 and so 97.
    return std::clamp(int32_t(double(factor) + double(dx) * 0.5), 0, 256);
}

int32_t BlendSourcesIntoTerrain(C3dHeightField* terrain, CTerrainEditor& editor)
{
    if (!terrain)
        return kErrInvalidParameter;
    // Source 0 goes straight into the terrain, so a later error leaves it there unblended.
    if (const int32_t err = editor.FillFromPictureSource(0, terrain))
        return err;
    const int32_t n = terrain->GridSide();
    C3dHeightField* made = nullptr;
    if (NewTerrainOfSide(made, n) != kNoErr || !made)
        return kErrOutOfMemory;
    std::unique_ptr<C3dHeightField> other(made);
    if (const int32_t err = editor.FillFromPictureSource(1, other.get()))
        return err;
    // Declared after other, so both holds end before the temporary terrain is deleted.
    C3dHeightField::CMemHolder into(true, terrain);
    C3dHeightField::CMemHolder from(false, other.get());
    // BlendElevations reads n x n cells from both grids, so filling source 1 must not have changed
    // the side.
    if (!terrain->Grid() || !other->Grid() || other->GridSide() != n)
        return kErrOutOfMemory;
    BlendElevations(terrain->Grid(), other->Grid(), size_t(n) * size_t(n), editor.blendMode, editor.blendFactor);
    return kNoErr;
}
