/*
 * Renders textures into preview rows and applies them to 16-bit grids. A raster source binds one
 * texture to its context and output; the row functions set the wanted outputs, fill the context
 * for each pixel, evaluate, and read the result back from the source's output. The texture members
 * at the end only choose which source to use. Evaluation runs with downward rounding, restored on
 * leaving, and coarse passes draw blocks of four by four pixels.
 */
#include "quarn/material/TexturePreviews.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "fulcrum/core/Navigator.h"
#include "fulcrum/imaging/ImVector.h"
#include "quarn/material/3dTexture.h"

// ==== Raster sources ===========================================================================

CTextureRasterST::CTextureRasterST(C3dTexture& texture)
    : CTextureRasterSource(texture.data, gTextureContextST, texture.data.output), texture_(texture)
{
}

void CTextureRasterST::Evaluate(double x, double y, double z) { texture_.EvaluateST(x, y, z); }

void CTextureRasterST::EvaluateComponent(int32_t component, double x, double y, double z)
{
    EvaluateComponentST(texture_, component, x, y, z);
}

// Context, output and evaluation all name slot 0. They must stay the same slot, or the row loops
// would read an output that the evaluation never wrote.
CTextureRasterMT::CTextureRasterMT(C3dTexture& texture)
    : CTextureRasterSource(texture.data, gTextureContextMT[0], texture.OutputMT(0)), texture_(texture)
{
}

void CTextureRasterMT::Evaluate(double x, double y, double z) { texture_.EvaluateMT(x, y, z, 0); }

void CTextureRasterMT::EvaluateComponent(int32_t component, double x, double y, double z)
{
    EvaluateComponentMT(texture_, component, x, y, z, 0);
}

namespace {

// ==== Shared helpers ===========================================================================

// Rounds toward minus infinity for its life, then restores the mode it found.
class TexturePreviewsRounding {
public:
    TexturePreviewsRounding() : saved_(std::fegetround()) { std::fesetround(FE_DOWNWARD); }
    // fegetround reports a negative value when the mode cannot be determined; round-to-nearest is
    // then restored instead.
    ~TexturePreviewsRounding() { std::fesetround(saved_ >= 0 ? saved_ : FE_TONEAREST); }
    TexturePreviewsRounding(const TexturePreviewsRounding&) = delete;
    TexturePreviewsRounding& operator=(const TexturePreviewsRounding&) = delete;

private:
    int saved_;
};

// Truncation to an integer that stays defined for values far outside the int range (and NaN).
int64_t TexturePreviewsTrunc(double v)
{
    // Only NaN differs from itself. It has to be caught here because clamp would pass it on to an
    // undefined conversion.
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -1e15, 1e15));
}

uint32_t TexturePreviewsGrey(uint32_t g)
{
    // Only the low byte counts, so values past 255 wrap: 381 becomes 125. Callers that want
    // saturation clamp first.
    g &= 0xFF;
    return g << 16 | g << 8 | g;
}

CImVector* TexturePreviewsRow(const CNavigator& nav, int32_t row)
{
    // A row outside the image gives null, which lets block copies run past the bottom edge without
    // a check of their own.
    if (!nav.IsValid() || row < 0 || row >= nav.TotalY())
        return nullptr;
    return reinterpret_cast<CImVector*>(nav.AtAbs(0, row));
}

// Writes pixel at c, four times for block steps, inside the row.
void TexturePreviewsPut(CImVector* row, int32_t width, int32_t c, int32_t step, uint32_t pixel)
{
    // Any step of 2 or more means blocks four wide. The last block is trimmed: at width 10 and
    // column 8 only two pixels are written.
    const int32_t n = step >= 2 ? std::min(4, width - c) : 1;
    for (int32_t i = 0; i < n; ++i)
        row[c + i] = pixel;
}

// Copies a finished block row into the next three rows that exist.
void TexturePreviewsCopyBlock(const CNavigator& nav, int32_t row, int32_t step)
{
    if (step < 2)
        return;
    const CImVector* source = TexturePreviewsRow(nav, row);
    if (!source)
        return;
    const size_t bytes = size_t(nav.TotalX()) * sizeof(CImVector);
    for (int32_t r = row + 1; r <= row + 3; ++r)
        if (CImVector* target = TexturePreviewsRow(nav, r))
            std::memcpy(target, source, bytes);
}

// Kept within 1 to 3 because the result bounds loops over the three-element component array.
int32_t TexturePreviewsCount(const STextureDescription& d) { return std::clamp(d.componentCount, 1, 3); }

// ==== Swatch row ===============================================================================

struct TexturePreviewsPoint {
    // Where the texture is evaluated.
    double p[3] = {0, 0, 0};
    // The surface normal used for lighting.
    double n[3] = {0, 0, 0};
};

// The point, normal and context of column c of a swatch row by shape; other shapes keep the
// previous pixel's point and normal.
void TexturePreviewsShape(int32_t shape, int32_t c, int32_t rowPosition, double w, int32_t half,
                          double altitude, STextureContext& ctx, TexturePreviewsPoint& pt)
{
    switch (shape) {
    case kSwatchFlat: {
        // A flat patch facing the viewer that spans 0.2 texture units across the width.
        pt = {{0.2 * c / w, 0.2 * altitude, 0.0}, {0.0, 0.0, 1.0}};
        const double slope = std::fabs(c / w);
        ctx.a = slope;
        ctx.c = 1.0 - slope;
        ctx.d = float(1.0 - slope);
        break;
    }
    case kSwatchCube: {
        const double r = half;
        // x and y are measured from the corner where the three visible faces meet. At width 100
        // that corner is column 62, row 38.
        const double x = (c - half - 12) / r;
        const double y = (half - 12 - rowPosition) / r;
        double m = 0.0, k = 0.0;
        // Below and left of the corner is the front face; of the rest, x > y is the right face and
        // the remainder the top. At width 100, column 30, row 70 gives x = y = -0.64, the front.
        if (x < 0 && y < 0) {
            pt = {{0.2 * x, 0.2 * y, 0.0}, {0.0, 0.0, 1.0}};
            k = 0.2 * y;
        } else if (x > y) {
            pt = {{0.0, 0.2 * (y - x), 0.2 * x}, {1.0, 0.0, 0.0}};
            k = 0.2 * (y - x);
        } else {
            pt = {{0.2 * (x - y), 0.0, 0.2 * y}, {0.0, 1.0, 0.0}};
            m = 1.0;
        }
        ctx.a = 1.0 - m;
        ctx.c = m;
        ctx.d = float(m);
        ctx.b = 1.0 + 3.0 * k;
        break;
    }
    case kSwatchDome: {
        const float x = float(c - half), y = float(half - rowPosition);
        const float r = std::sqrt(x * x + y * y);
        // The normal points at the viewer in the centre and lies flat at radius half, where the
        // third part reaches 0.
        float n[3] = {x, y, float(half) - r};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The length is 0 only for a tiny image with half = 0, where dividing would give NaN.
        if (len > 0)
            for (float& v : n)
                v /= len;
        for (int i = 0; i < 3; ++i) {
            pt.n[i] = n[i];
            // Outside the disc the texture is evaluated at the origin, while the normal still
            // varies.
            pt.p[i] = float(half) < r ? 0.0 : 0.2 * n[i];
        }
        ctx.a = 1.0 - std::fabs(pt.n[1]);
        ctx.c = std::clamp(pt.n[0], 0.0, 1.0);
        ctx.d = float(ctx.c);
        break;
    }
    default:
        break;
    }
}

// The light of the fixed swatch light on a colour, alpha kept.
uint32_t TexturePreviewsLit(uint32_t colour, const double* n)
{
    // A normal facing the viewer gives 0.5 + 0.5 = 1 and leaves the colour as it is; one facing up
    // gives 1.3 and one facing right 0.5. At 1.3 a channel of 200 becomes 260 and is capped at
    // 255.
    const double s = std::clamp(0.8 * n[1] + 0.5 * n[2] + 0.5, 0.0, 2.0);
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double v = double((colour >> shift) & 0xFF) * s;
        out |= uint32_t(std::clamp<int64_t>(TexturePreviewsTrunc(v), 0, 255)) << shift;
    }
    return out;
}

} // namespace

int32_t DrawTexturePreviewRow(CTextureRasterSource& source, const CNavigator& image, int32_t rowPosition,
                              int32_t rowIndex, int32_t step, int32_t what, int32_t shape)
{
    CImVector* row = TexturePreviewsRow(image, rowIndex);
    if (!row)
        return 0;
    const int32_t width = image.TotalX();
    STextureDescription& d = source.data;
    // An index from 0 to 2 shows one component alone; anything else shows the whole texture.
    const bool whole = what < 0 || what > 2;

    bool g = false, h = false, o = false;
    if (!whole) {
        const int32_t kinds = d.components[what].outputKinds;
        g = kinds & kTextureOutputGradient;
        h = kinds & kTextureOutputValue;
        o = kinds & kTextureOutputColour;
    } else {
        int32_t kinds = 0, gradients = 0;
        for (int32_t k = 0; k < TexturePreviewsCount(d); ++k) {
            kinds |= d.components[k].outputKinds;
            gradients |= d.components[k].gradientFlag;
        }
        h = kinds & kTextureOutputValue;
        o = kinds & kTextureOutputColour;
        d.gradientComponents = gradients;
        g = gradients != 0;
        // A value that goes through an output colour mode is shown as colour rather than grey.
        if (h && d.outputColour.mode != 0)
            o = true;
        // Only the three kind bits are replaced and the others are kept. The new set stays in the
        // source's description after the call.
        int32_t wanted = d.wantedOutputs & ~(kTextureOutputValue | kTextureOutputColour | kTextureOutputGradient);
        if (g)
            wanted |= kTextureOutputGradient;
        if (h)
            wanted |= kTextureOutputValue;
        if (o)
            wanted |= kTextureOutputColour;
        d.wantedOutputs = wanted;
    }
    if (!g && !h && !o) {
        // Nothing to show: the row is cleared, and so is the block under it on a coarse pass.
        std::fill(row, row + width, CImVector(0u));
        TexturePreviewsCopyBlock(image, rowIndex, step);
        return 0;
    }

    TexturePreviewsRounding rounding;
    const double w = width;
    const int32_t half = width / 2;
    // Height is measured in units of the width: at width 100, row position 25 gives 0.75.
    const double altitude = 1.0 - rowPosition / w;
    STextureContext& ctx = source.context;
    ctx.b = altitude;
    // Lives outside the loop because an unknown shape reuses it; its zero start then evaluates the
    // origin for the whole row.
    TexturePreviewsPoint pt;
    const int32_t advance = step >= 2 ? 4 : 1;
    for (int32_t c = 0; c < width; c += advance) {
        TexturePreviewsShape(shape, c, rowPosition, w, half, altitude, ctx, pt);
        // EvaluateComponent counts components from 1, while what counts from 0.
        if (whole)
            source.Evaluate(pt.p[0], pt.p[1], pt.p[2]);
        else
            source.EvaluateComponent(what + 1, pt.p[0], pt.p[1], pt.p[2]);
        double n[3] = {pt.n[0], pt.n[1], pt.n[2]};
        // The gradient tilts the normal, which is not normalised again. On a flat patch a y
        // gradient of 0.05 gives n.y = -0.5, so the light factor drops from 1 to 0.6.
        if (g)
            for (int i = 0; i < 3; ++i)
                n[i] -= 10.0 * source.output.gradient[i];
        uint32_t colour;
        // Without colour the value becomes grey, 0.5 giving 127. A texture with only a gradient is
        // lit on the same middle grey, so just its relief shows.
        if (whole && !o)
            colour = h ? TexturePreviewsGrey(uint32_t(TexturePreviewsTrunc(source.output.value * 254.0))) : 0x7F7F7Fu;
        else
            colour = source.output.colour.Get();
        TexturePreviewsPut(row, width, c, step, TexturePreviewsLit(colour, n));
    }
    TexturePreviewsCopyBlock(image, rowIndex, step);
    return 0;
}

// ==== Three-image row ==========================================================================

void DrawTexturePreviewRows(CTextureRasterSource& source, const CNavigator& colour, const CNavigator& value,
                            const CNavigator& relief, int32_t row, int32_t step)
{
    CImVector* colourRow = TexturePreviewsRow(colour, row);
    CImVector* valueRow = TexturePreviewsRow(value, row);
    CImVector* reliefRow = TexturePreviewsRow(relief, row);
    // All three rows must exist; leaving here comes before any change to the description, so
    // nothing needs restoring.
    if (!colourRow || !valueRow || !reliefRow)
        return;
    const int32_t width = std::min({colour.TotalX(), value.TotalX(), relief.TotalX()});
    STextureDescription& d = source.data;

    // The gradient flags and their union are changed for this row only and put back at the end.
    // The colour bit added to the wanted outputs stays.
    int32_t savedFlags[3];
    const int32_t savedComponents = d.gradientComponents;
    bool wantRelief = false;
    int32_t gradients = 0;
    d.wantedOutputs |= kTextureOutputColour;
    for (int32_t k = 0; k < 3; ++k) {
        savedFlags[k] = d.components[k].gradientFlag;
        // Each flag is set from what the component can deliver, so a gradient switched off for
        // normal use still appears in the relief image.
        const int32_t flag = d.components[k].outputKinds & kTextureOutputGradient;
        wantRelief = wantRelief || flag != 0;
        d.components[k].gradientFlag = flag;
        if (k < TexturePreviewsCount(d))
            gradients |= flag;
    }
    d.gradientComponents = gradients;

    {
        // The inner block ends the downward rounding before the copies and the restoring of the
        // flags.
        TexturePreviewsRounding rounding;
        // Sampling follows the colour image's width even when a narrower image limits how many
        // columns are drawn.
        const double w = colour.TotalX();
        STextureContext& ctx = source.context;
        const double altitude = 1.0 - row / w;
        ctx.b = altitude;
        const int32_t advance = step >= 2 ? 4 : 1;
        for (int32_t c = 0; c < width; c += advance) {
            const double slope = std::fabs(c / w);
            ctx.a = slope;
            ctx.c = 1.0 - slope;
            source.Evaluate(0.2 * c / w, 0.2 * altitude, 0.0);
            const STextureOutput& out = source.output;
            TexturePreviewsPut(colourRow, width, c, step, out.colour.Get());
            TexturePreviewsPut(valueRow, width, c, step,
                               TexturePreviewsGrey(uint32_t(TexturePreviewsTrunc(out.value * 254.0))));
            uint32_t pixel;
            const double t = 5.0 * out.gradient[2] + 8.0 * out.gradient[1] + out.gradient[0];
            if (step < 2) {
                // Without slope t is 0, q is 128 and the grey is 127, the same grey as for a
                // texture without a gradient. t = 0.1 gives q = 134 and grey 121.
                const int64_t q = std::clamp<int64_t>(TexturePreviewsTrunc(64.0 * t + 128.0), 0, 255);
                pixel = wantRelief ? TexturePreviewsGrey(uint32_t(255 - q)) : 0x7F7F7Fu;
            } else {
                // The coarse pass uses four times the contrast and a different base: t = 0 gives q
                // = 64 and grey 191. Steep positive values turn black and negative ones white.
                const int64_t q = TexturePreviewsTrunc(256.0 * t + 64.0);
                if (!wantRelief || q > 255)
                    pixel = 0;
                else
                    pixel = TexturePreviewsGrey(q < 0 ? 255u : uint32_t(255 - q));
            }
            TexturePreviewsPut(reliefRow, width, c, step, pixel);
        }
    }
    TexturePreviewsCopyBlock(colour, row, step);
    TexturePreviewsCopyBlock(value, row, step);
    TexturePreviewsCopyBlock(relief, row, step);

    for (int32_t k = 0; k < 3; ++k)
        d.components[k].gradientFlag = savedFlags[k];
    d.gradientComponents = savedComponents;
}

// ==== Texture to grid ==========================================================================

namespace {

// The 32-bit result of signed arithmetic done in 64 bits, wrapped as the stored grids expect.
int32_t TexturePreviewsWrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

} // namespace

// Combines a texture value u with the grid's cell v at strength a, in fixed point where 65535
// stands for one. Mode 0 and unknown modes take u and ignore the strength.
uint16_t CombineGridCell(int32_t mode, uint32_t u32, uint32_t v32, uint32_t a32)
{
    const int64_t u = u32, v = v32, a = a32;
    int32_t r;
    switch (mode) {
    case 1:
        // Halving the strength keeps the product of 16-bit inputs within 32 signed bits. It also
        // means that full strength moves v only half way: u = 65535 over v = 0 gives 32766.
        r = TexturePreviewsWrap(v + (TexturePreviewsWrap((u - v) * (a >> 1)) >> 16));
        break;
    case 2:
        // The same blend with a shift smaller by three, thus eight times stronger: u = 1000 over v
        // = 0 at full strength gives 3999. Overshoot is clamped.
        r = std::clamp(TexturePreviewsWrap(v + (TexturePreviewsWrap((u - v) * (a >> 1)) >> 13)), 0, 65535);
        break;
    case 3:
        r = TexturePreviewsWrap(v + (TexturePreviewsWrap(((65535 - u) - v) * a) >> 16));
        break;
    case 4:
        // The higher of the two, with u lowered as the strength falls: u = 40000 at a = 32768
        // competes as 7232. Mode 5 mirrors this with the lower of the two and u raised.
        r = int32_t(std::max(v, u + a - 65536));
        break;
    case 5:
        r = int32_t(std::min(v, u - a + 65536));
        break;
    case 6: {
        // Multiplies v by a factor that weaker strength pulls towards one. u = 0 at a = 32768
        // gives inner = 32768, which halves v. Unsigned arithmetic is needed, as 65535 squared
        // exceeds the signed range.
        const uint32_t inner = (0xFFFFFFFFu - (65535u - u32) * a32) >> 16;
        r = int32_t((v32 * inner) >> 16);
        break;
    }
    case 7: {
        // The complement of mode 6: the distances to white are multiplied, so a bright u lifts v
        // and u = 0 leaves it within one step.
        const uint32_t inner = (0xFFFFFFFFu - u32 * a32) >> 16;
        r = int32_t((0xFFFFFFFFu - (65535u - v32) * inner) >> 16);
        break;
    }
    case 8: {
        // c is the distance of v to its nearer end, which limits the change where v has little
        // room. With v = 16384 and a = 32768, k is 8192: u = 0 gives 8192 and u = 65535 gives
        // 24575.
        const int64_t c = v < 32767 ? v : 65535 - v;
        const int64_t k = TexturePreviewsWrap(c * a) >> 16;
        r = TexturePreviewsWrap(v + (TexturePreviewsWrap(k * u) >> 15) - k);
        break;
    }
    case 9: {
        // A dark u heads for twice the product of u and v, a bright u for the matching screen; the
        // strength then sets how far v moves there.
        const int64_t c = u < 32767 ? u : 65535 - u;
        const int64_t inner = (TexturePreviewsWrap(c * v) >> 15) - c - v + u;
        r = TexturePreviewsWrap(v + (TexturePreviewsWrap(inner * a) >> 16));
        break;
    }
    case 10:
        // The difference is amplified about sixteen times at full strength: 1000 gives 15999. Mode
        // 11 inverts the result, so equal inputs give 65535; modes 12 and 13 do the same two with
        // u inverted.
        r = std::min(65535, TexturePreviewsWrap(std::llabs(v - u) * a) >> 12);
        break;
    case 11: {
        const int32_t d = TexturePreviewsWrap(std::llabs(v - u) * a) >> 12;
        r = d > 65535 ? 0 : 65535 - d;
        break;
    }
    case 12: {
        const int32_t d = TexturePreviewsWrap(std::llabs(65535 - v - u) * a) >> 12;
        r = d > 65535 ? 0 : 65535 - d;
        break;
    }
    case 13:
        r = std::min(65535, TexturePreviewsWrap(std::llabs(65535 - v - u) * a) >> 12);
        break;
    default:
        r = int32_t(u);
        break;
    }
    // Only the low 16 bits are stored, so modes that do not clamp wrap around here.
    return uint16_t(uint32_t(r));
}

void ApplyTextureToGrid(CTextureRasterSource& source, const CNavigator& grid)
{
    STextureDescription& d = source.data;
    const int32_t mode = d.outputColour.mode;
    const float strength = float(d.outputColour.colors[0].R_()) / 255.0f;
    // The strength is the red channel of the first output colour: 0 gives 0 and 255 gives 65535.
    const uint32_t a = uint32_t(strength * 65535.0f);
    // At zero strength the grid must stay as it is; the difference modes would otherwise fill it
    // with 0 or 65535. Mode 0 ignores strength and goes on.
    if (mode != 0 && a == 0)
        return;
    // The cells are written as 16-bit integers, so any other unit size would corrupt the grid.
    if (!grid.IsValid() || grid.BytesPerUnit() != sizeof(uint16_t))
        return;
    d.wantedOutputs = (d.wantedOutputs | kTextureOutputValue) & ~(kTextureOutputColour | kTextureOutputGradient);

    TexturePreviewsRounding rounding;
    const int32_t width = grid.TotalX();
    const double w = width;
    STextureContext& ctx = source.context;
    for (int32_t r = grid.TotalY() - 1; r >= 0; --r) {
        // Height grows with the row index here, the reverse of the preview rows, where row 0 is at
        // height 1.
        const double altitude = r / w;
        ctx.b = altitude;
        auto* cells = reinterpret_cast<uint16_t*>(grid.AtAbs(0, r));
        for (int32_t c = 0; c < width; ++c) {
            const double slope = std::fabs(c / w);
            ctx.a = slope;
            ctx.c = 1.0 - slope;
            source.Evaluate(0.2 * c / w, 0.2 * altitude, 0.0);
            const uint32_t u = uint32_t(TexturePreviewsTrunc(source.output.value * 65535.0));
            // The old cell is an input of the blend, so applying a texture twice generally differs
            // from applying it once.
            cells[c] = CombineGridCell(mode, u, cells[c], a);
        }
    }
}

// ==== Texture members ==========================================================================

int32_t C3dTexture::DrawPreviewST(C3dTexture& texture, const CNavigator& image, int32_t rowPosition,
                                  int32_t rowIndex, int32_t step, int32_t what, int32_t shape)
{
    // The source lives on the stack for this one row and refers to the texture, which must outlast
    // the call.
    CTextureRasterST source(texture);
    return DrawTexturePreviewRow(source, image, rowPosition, rowIndex, step, what, shape);
}

int32_t C3dTexture::DrawPreviewMT(C3dTexture& texture, const CNavigator& image, int32_t rowPosition,
                                  int32_t rowIndex, int32_t step, int32_t what, int32_t shape)
{
    CTextureRasterMT source(texture);
    return DrawTexturePreviewRow(source, image, rowPosition, rowIndex, step, what, shape);
}

void C3dTexture::DrawPreviewRowsST(C3dTexture& texture, const CNavigator& colour, const CNavigator& value,
                                   const CNavigator& relief, int32_t row, int32_t step)
{
    CTextureRasterST source(texture);
    DrawTexturePreviewRows(source, colour, value, relief, row, step);
}

void C3dTexture::DrawPreviewRowsMT(C3dTexture& texture, const CNavigator& colour, const CNavigator& value,
                                   const CNavigator& relief, int32_t row, int32_t step)
{
    CTextureRasterMT source(texture);
    DrawTexturePreviewRows(source, colour, value, relief, row, step);
}

void C3dTexture::ApplyToGridST(C3dTexture& texture, const CNavigator& grid)
{
    CTextureRasterST source(texture);
    ApplyTextureToGrid(source, grid);
}

void C3dTexture::ApplyToGridMT(C3dTexture& texture, const CNavigator& grid)
{
    CTextureRasterMT source(texture);
    ApplyTextureToGrid(source, grid);
}
