/*
 * Writes the pixels of a band between two edges, in one variant per shading kind, target depth and
 * depth test. SpanBand_ holds the common loop: it finds each row's columns, tests depth and asks a
 * shader struct for the pixel, all settled at compile time. The shaders read the planes stored in
 * the scanner, and the textured ones also use the shared modulation tables, which
 * BuildModulationTables must have filled before such a span runs. The two blend functions stand
 * apart from the loop and mix packed pixels.
 */
#include "plugins/terrainsaver/render/SpanRoutines.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/Scanner.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

// Offsets added before a colour is cut to 5 bits, picked by the low two bits of row and column.
// They all stay below 0x40000, one step of the 18-bit shift, so a channel rises by at most one
// level.
const int32_t kCPB_DitherTable[4][4] = {
    {0x2000, 0x2E000, 0x1A000, 0x36000},
    {0x26000, 0xA000, 0x3E000, 0x14800},
    {0x32000, 0x1E000, 0x2A000, 0x6000},
    {0x16000, 0x3A000, 0xE000, 0x22000},
};

// ---- Modulation tables ---------------------------------------------------------------------

namespace {

CPB_ModulationTables gSpanModulation;

inline int32_t SpanClamp_(int32_t v, int32_t hi)
{
    return v < 0 ? 0 : v > hi ? hi : v;
}

} // namespace

const CPB_ModulationTables& CPB_GetModulationTables()
{
    return gSpanModulation;
}

// The first call fills both tables whatever refresh says. Later calls rebuild mod5 only, and only
// when refresh is set and a shift of the 16-bit layout has changed; mod8 does not depend on that
// layout.
void BuildModulationTables(bool refresh)
{
    CPB_ModulationTables& t = gSpanModulation;
    const bool first = !t.built8;
    if (first) {
        for (int c = 0; c < 32; ++c) {
            for (int s = 0; s < 256; ++s) {
                // Shade 128 is neutral, lower shades darken towards 0 and higher ones add light up
                // to 255. For c = 16, shade 64 gives 64, 128 gives 128, 160 gives 192 and 200 is
                // capped at 255.
                const uint32_t v = s < 128 ? uint32_t(c * s) >> 4 : uint32_t(std::min(255, c * 8 + 2 * s - 256));
                // mod8 runs blue, green, red, while mod5 below runs red, green, blue. Entries are
                // already shifted into place, so a pixel is three lookups joined by OR.
                t.mod8[0][c][s] = v;
                t.mod8[1][c][s] = v << 8;
                t.mod8[2][c][s] = v << 16;
            }
        }
        t.built8 = true;
    }
    const CPB_Layout16& layout = CPB_Get16BitLayout();
    if (!first && (!refresh || (t.redShift == layout.redShift && t.greenShift == layout.greenShift)))
        return;
    for (int c = 0; c < 32; ++c) {
        for (int s = 0; s < 64; ++s) {
            // Here 32 is the neutral shade: c = 16 gives 8 at shade 16, 16 at 32 and 24 at 40.
            const uint32_t v = s < 32 ? uint32_t(c * s) >> 5 : uint32_t(std::min(31, c + s - 32));
            t.mod5[0][c][s] = uint16_t(v << layout.redShift);
            t.mod5[1][c][s] = uint16_t(v << layout.greenShift);
            t.mod5[2][c][s] = uint16_t(v);
        }
    }
    t.redShift = layout.redShift;
    t.greenShift = layout.greenShift;
}

// ---- Blends --------------------------------------------------------------------------------

uint32_t BlendPixel32(uint32_t s, uint32_t d, uint32_t w)
{
    const uint32_t lowS = s & 0x00FF00FFu, lowD = d & 0x00FF00FFu;
    const uint32_t highS = (s >> 8) & 0x00FF00FFu, highD = (d >> 8) & 0x00FF00FFu;
    const uint32_t low = (lowD + (((lowS - lowD) * w) >> 8)) & 0x00FF00FFu;
    const uint32_t high = (highD + (((highS - highD) * w) >> 8)) & 0x00FF00FFu;
    return low | (high << 8);
}

// Mixes s into d by w / 32, where m marks the red and blue bits. Green is shifted down by 5 and
// blended on its own, so that carries cannot run between neighbouring fields. With m = 0xF81F,
// green 40 over 20 at w = 16 gives 20 + (20 * 16 >> 5) = 30.
uint32_t BlendPixel16(uint32_t s, uint32_t d, uint32_t w, uint32_t m)
{
    const uint32_t redBlue = m & ((d & m) + ((((s & m) - (d & m)) * w) >> 5));
    const uint32_t gm = (~m >> 5) & 0x7FFu;
    const uint32_t gs = (s >> 5) & gm, gd = (d >> 5) & gm;
    const uint32_t green = ((gd + (((gs - gd) * w) >> 5)) << 5) & ~m & 0xFFFFu;
    return (redBlue | green) & 0xFFFFu;
}

// ---- The band walk -------------------------------------------------------------------------

namespace {

// One pixel value for the whole band.
struct SpanFlatShader_ {
    uint32_t pixel;
    explicit SpanFlatShader_(const CPB_Scanner& s) : pixel(uint32_t(s.flatPixel)) {}
    void Row(int32_t, int32_t) {}
    uint32_t Get32(int32_t, int32_t) const { return pixel; }
    uint32_t Get16(int32_t, int32_t) const { return pixel; }
    void Step() {}
};

// Three 9.23 planes stepped along the row.
struct SpanPlanes_ {
    const CPB_ScannerGouraud& g;
    uint32_t r = 0, gr = 0, b = 0;
    // The cast requires a CPB_ScannerGouraud, so routines built on these planes may only be set on
    // such a scanner.
    explicit SpanPlanes_(const CPB_Scanner& s) : g(static_cast<const CPB_ScannerGouraud&>(s)) {}
    // Each row starts afresh from the origin, so no error builds up from row to row. Unsigned
    // arithmetic makes overflow wrap, which the texture coordinates rely on.
    void Row(int32_t y, int32_t x)
    {
        r = uint32_t(g.red0) + uint32_t(x) * uint32_t(g.colourStep[0]) + uint32_t(y) * uint32_t(g.colourStep[1]);
        gr = uint32_t(g.green0) + uint32_t(x) * uint32_t(g.colourStep[2]) + uint32_t(y) * uint32_t(g.colourStep[3]);
        b = uint32_t(g.blue0) + uint32_t(x) * uint32_t(g.colourStep[4]) + uint32_t(y) * uint32_t(g.colourStep[5]);
    }
    void Step()
    {
        r += uint32_t(g.colourStep[0]);
        gr += uint32_t(g.colourStep[2]);
        b += uint32_t(g.colourStep[4]);
    }
};

struct SpanShadeShader_ : SpanPlanes_ {
    int32_t redShift, greenShift;
    explicit SpanShadeShader_(const CPB_Scanner& s)
        : SpanPlanes_(s), redShift(CPB_Get16BitLayout().redShift), greenShift(CPB_Get16BitLayout().greenShift)
    {
    }
    uint32_t Get32(int32_t, int32_t) const
    {
        // A plane value of 0.5 is 0x400000 and becomes 128; 1.0 becomes 256 and is clamped to 255.
        // Clamping also catches pixels at the rim whose centre lies outside the triangle, where a
        // plane can fall below 0 or pass the top.
        return 0xFF000000u | uint32_t(SpanClamp_(int32_t(r) >> 15, 255)) << 16 |
               uint32_t(SpanClamp_(int32_t(gr) >> 15, 255)) << 8 | uint32_t(SpanClamp_(int32_t(b) >> 15, 255));
    }
    uint32_t Get16(int32_t x, int32_t y) const
    {
        const int32_t d = kCPB_DitherTable[y & 3][x & 3];
        // A red of 0x320000 is 12.5 steps of 5 bits: offset 0x2000 at pixel (0, 0) gives 12, and
        // 0x2E000 at column 1 gives 13.
        return uint32_t(SpanClamp_((int32_t(r) + d) >> 18, 31)) << redShift |
               uint32_t(SpanClamp_((int32_t(gr) + d) >> 18, 31)) << greenShift |
               uint32_t(SpanClamp_((int32_t(b) + d) >> 18, 31));
    }
};

// u in the red plane, v in the green one (27 fraction bits, wrapping), the shade in the blue.
template <int TexelBits>
struct SpanTexShader_ : SpanPlanes_ {
    const CPB_ModulationTables& mod = CPB_GetModulationTables();
    const uint8_t* texels;
    int32_t rowBytes, shiftU, shiftV;
    explicit SpanTexShader_(const CPB_Scanner& s)
        : SpanPlanes_(s), texels(g.texture->bits), rowBytes(g.texture->rowBytes),
          shiftU(27 - g.textureLog2Width), shiftV(27 - g.textureLog2Height)
    {
    }
    void Channels(int32_t& red, int32_t& green, int32_t& blue) const
    {
        // The low 27 bits span the texture once and the higher bits are dropped, so it repeats. At
        // width 256 the shift is 19, and 0x4000000 selects column 128. The result stays below the
        // power of two given by the log, so no range check is needed.
        const uint32_t column = (r & 0x7FFFFFFu) >> shiftU;
        const uint32_t row = (gr & 0x7FFFFFFu) >> shiftV;
        const uint8_t* texel = texels + ptrdiff_t(row) * rowBytes;
        // The tables take 5-bit channels, so a 32-bit texel gives the top five bits of each. A
        // 16-bit texel is read as 5-5-5 whatever the layout of the target.
        if constexpr (TexelBits == 32) {
            uint32_t t;
            memcpy(&t, texel + 4 * column, 4);
            red = int32_t((t >> 19) & 31);
            green = int32_t((t >> 11) & 31);
            blue = int32_t((t >> 3) & 31);
        } else {
            uint16_t t;
            memcpy(&t, texel + 2 * column, 2);
            red = (t >> 10) & 31;
            green = (t >> 5) & 31;
            blue = t & 31;
        }
    }
    uint32_t Get32(int32_t, int32_t) const
    {
        int32_t red, green, blue;
        Channels(red, green, blue);
        // A shade of 0.5 lands on 128, the neutral entry of mod8. The pixel's top byte stays 0.
        const int32_t i = SpanClamp_(int32_t(b) >> 15, 255);
        return mod.mod8[2][red][i] | mod.mod8[1][green][i] | mod.mod8[0][blue][i];
    }
    uint32_t Get16(int32_t x, int32_t y) const
    {
        int32_t red, green, blue;
        Channels(red, green, blue);
        // The shift by 17 leaves a 6-bit shade, so 0.5 gives the neutral 32 before the dither
        // offset. The dither acts on the shade, not on the texel.
        const int32_t i = SpanClamp_((int32_t(b) + kCPB_DitherTable[y & 3][x & 3]) >> 17, 63);
        return uint32_t(mod.mod5[0][red][i] | mod.mod5[1][green][i] | mod.mod5[2][blue][i]);
    }
};

// Rows must already lie inside the clip rectangle, as BuildEdges leaves them; only columns are cut
// here.
template <class Shader, bool Depth, int Bits>
int32_t SpanBand_(CPB_Scanner* s, int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo)
{
    if (yFrom >= yTo)
        return yTo;
    int32_t left = ea, right = eb;
    // Edges leaving the same point have equal x, so the smaller step decides which one is on the
    // left.
    if (!(s->edgeX[ea] < s->edgeX[eb] || (s->edgeX[ea] == s->edgeX[eb] && s->edgeStep[ea] <= s->edgeStep[eb])))
        std::swap(left, right);
    uint32_t xL = uint32_t(s->edgeX[left]), xR = uint32_t(s->edgeX[right]);
    const uint32_t stepL = uint32_t(s->edgeStep[left]), stepR = uint32_t(s->edgeStep[right]);
    Shader shader(*s);
    const CPB_PixelDesc& target = s->target;
    for (int32_t y = yFrom; y < yTo; ++y, xL += stepL, xR += stepR) {
        // Rounding to the nearest column with an open right end lets polygons with equal edge x
        // meet without gap or overlap. Edges at 10.25 and 13.5 fill columns 10 to 13.
        const int32_t xl = std::max(s->clip.left, (int32_t(xL) + 512) >> 10);
        const int32_t xr = std::min(s->clip.right, (int32_t(xR) + 512) >> 10);
        if (xl >= xr)
            continue;
        uint8_t* row = target.firstRow + ptrdiff_t(y) * target.rowStep;
        if constexpr (Bits == 8) {
            memset(row + xl, s->flatPixel & 0xFF, size_t(xr - xl));
            continue;
        }
        shader.Row(y, xl);
        [[maybe_unused]] int32_t* depthRow = nullptr;
        [[maybe_unused]] uint32_t z = 0;
        if constexpr (Depth) {
            // The depth buffer has one entry per target pixel and no padding, so its rows are
            // target.width apart, not rowStep.
            depthRow = s->depthBuffer + ptrdiff_t(y) * target.width;
            z = uint32_t(s->depthAtOrigin) + uint32_t(xl - s->planeX0) * uint32_t(s->depthStepX) +
                uint32_t(y - s->planeY0) * uint32_t(s->depthStepY) + uint32_t(s->depthOffset);
        }
        for (int32_t x = xl; x < xr; ++x, shader.Step()) {
            if constexpr (Depth) {
                const int32_t depth = int32_t(z);
                // z moves on before the test, and the shader steps in the loop header, so a hidden
                // pixel does not shift the values of those after it.
                z += uint32_t(s->depthStepX);
                // The larger depth wins, and at equal depth the pixel drawn first stays.
                if (depthRow[x] >= depth)
                    continue;
                depthRow[x] = depth;
            }
            if constexpr (Bits == 32)
                reinterpret_cast<uint32_t*>(row)[x] = shader.Get32(x, y);
            else
                reinterpret_cast<uint16_t*>(row)[x] = uint16_t(shader.Get16(x, y));
        }
    }
    // The advanced x is stored because the longer edge goes on into the next band, which starts
    // from this value.
    s->edgeX[left] = int32_t(xL);
    s->edgeX[right] = int32_t(xR);
    return yTo;
}

} // namespace

// In these names Z stands for the depth test and the last number for the target depth; for
// textures the number after Tex is the texel size.
int32_t SpanFlatZ32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanFlatShader_, true, 32>(s, a, b, f, t); }
int32_t SpanFlatZ16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanFlatShader_, true, 16>(s, a, b, f, t); }
int32_t SpanFlat32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanFlatShader_, false, 32>(s, a, b, f, t); }
int32_t SpanFlat16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanFlatShader_, false, 16>(s, a, b, f, t); }
int32_t SpanShadeZ32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanShadeShader_, true, 32>(s, a, b, f, t); }
int32_t SpanShadeZ16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanShadeShader_, true, 16>(s, a, b, f, t); }
int32_t SpanShade32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanShadeShader_, false, 32>(s, a, b, f, t); }
int32_t SpanShade16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanShadeShader_, false, 16>(s, a, b, f, t); }
int32_t SpanTex32Z32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<32>, true, 32>(s, a, b, f, t); }
int32_t SpanTex32Z16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<32>, true, 16>(s, a, b, f, t); }
int32_t SpanTex32To32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<32>, false, 32>(s, a, b, f, t); }
int32_t SpanTex32To16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<32>, false, 16>(s, a, b, f, t); }
int32_t SpanTex16Z32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<16>, true, 32>(s, a, b, f, t); }
int32_t SpanTex16Z16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<16>, true, 16>(s, a, b, f, t); }
int32_t SpanTex16To32(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<16>, false, 32>(s, a, b, f, t); }
int32_t SpanTex16To16(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanTexShader_<16>, false, 16>(s, a, b, f, t); }

// The 8-bit branch fills rows with the low byte of flatPixel and never asks the shader for a
// pixel.
int32_t SpanFill8(CPB_Scanner* s, int32_t a, int32_t b, int32_t f, int32_t t) { return SpanBand_<SpanFlatShader_, false, 8>(s, a, b, f, t); }
