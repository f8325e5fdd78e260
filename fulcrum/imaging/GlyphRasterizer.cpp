// The glyph rasteriser of outline fonts. A glyph's lines and quadratic curves are mapped to a
// work buffer with a one-pixel margin around the image area they cover and intersected in
// closed form with the sample lines through the pixel centres: every row (y = r) and every
// column (x = c). Each line's sorted crossings pair up into inside spans (even-odd); a coverage
// byte per pixel (255 uncovered, 0 covered) takes the part of the pixel inside a span at 1/256
// pixel. The row pass fills the interiors, the column pass mends the pixels at nearly horizontal
// edges. The coverage is then blended into the image in a colour or merged into its alpha.
//
// The work buffers are seven blocks of the discard environment shared by every font: they grow
// to the largest glyph box drawn so far and are held only while one glyph is drawn.

#include "fulcrum/imaging/OutlineFont.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The crossings of one glyph's segments with the buffer's sample lines.
struct SCrossings {
    uint32_t width = 0;          // W, columns of the buffer
    uint32_t height = 0;         // H, rows of the buffer
    uint8_t* numsX = nullptr;    // crossings per column
    float** solnsX = nullptr;    // the y of each crossing of a column
    uint8_t* numsY = nullptr;    // crossings per row
    float** solnsY = nullptr;    // the x of each crossing of a row
};

// A sample line keeps at most kMaxCrossings values; further ones are dropped.
inline void Append(uint8_t& count, float* values, float v)
{
    if (count < COutlineFont::kMaxCrossings)
        values[count++] = v;
}

// An end point lying within 1/256 of a sample line moves off it by 1/64, so that no crossing
// falls exactly on a shared end point.
inline float Adjust(float v)
{
    const float below = v - 1.0f / 256.0f;
    const float above = v + 1.0f / 256.0f;
    if (std::trunc(below) != std::trunc(above))
        v = v + 1.0f / 64.0f;
    return v;
}

void AddLine_(SCrossings& x, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0, dy = y1 - y0;
    if (dx != 0) {
        const float k = 1.0f / dx;
        float t = -x0 * k;
        for (uint32_t c = 0; c < x.width; ++c, t += k)
            if (t > 0 && t < 1)
                Append(x.numsX[c], x.solnsX[c], y0 + t * dy);
    }
    if (dy != 0) {
        const float k = 1.0f / dy;
        float t = -y0 * k;
        for (uint32_t r = 0; r < x.height; ++r, t += k)
            if (t > 0 && t < 1)
                Append(x.numsY[r], x.solnsY[r], x0 + t * dx);
    }
}

void AddLine(SCrossings& x, float x0, float y0, float x1, float y1)
{
    AddLine_(x, Adjust(x0), Adjust(y0), Adjust(x1), Adjust(y1));
}

// The crossings of one coordinate of a quadratic, p0 + b t + a t^2, with the sample lines
// 0 .. lines - 1; each appends the other coordinate, q0 + t (qb + t qa). Columns take a root at
// t = 1, rows do not.
void QuadCrossings(uint32_t lines, uint8_t* nums, float** solns, float p0, float a, float b, float q0, float qa,
                   float qb, bool takeEnd)
{
    const float g = b / a, step = 1.0f / a;
    float f = p0 / a;
    for (uint32_t l = 0; l < lines; ++l, f -= step) {
        if (!(4 * f < g * g))
            continue;
        const float root = std::sqrt(g * g - 4 * f);
        const float t1 = (-g - root) / 2, t2 = (root - g) / 2;
        for (float t : {t1, t2})
            if (t > 0 && (t < 1 || (takeEnd && t == 1)))
                Append(nums[l], solns[l], q0 + t * (qb + t * qa));
    }
}

void AddQuad(SCrossings& x, float x0, float y0, float x1, float y1, float x2, float y2)
{
    x0 = Adjust(x0), y0 = Adjust(y0), x2 = Adjust(x2), y2 = Adjust(y2);
    const float ax = x0 + x2 - 2 * x1, bx = 2 * (x1 - x0);
    const float ay = y0 + y2 - 2 * y1, by = 2 * (y1 - y0);
    if (std::fabs(ax) < 0.01f || std::fabs(ay) < 0.01f) {
        AddLine_(x, x0, y0, x2, y2);
        return;
    }
    QuadCrossings(x.width, x.numsX, x.solnsX, x0, ax, bx, y0, ay, by, true);
    QuadCrossings(x.height, x.numsY, x.solnsY, y0, ay, by, x0, ax, bx, false);
}

void SortSolns(uint32_t lines, const uint8_t* nums, float** solns)
{
    for (uint32_t l = 0; l < lines; ++l) {
        float* v = solns[l];
        const uint32_t n = nums[l];
        for (uint32_t j = 0; j + 1 < n; ++j) {
            uint32_t best = j;
            for (uint32_t i = j + 1; i < n; ++i)
                if (v[i] < v[best])
                    best = i;
            std::swap(v[j], v[best]);
        }
    }
}

// Pixel p of a line: a row of the buffer (stride 1) or a column (stride W).
struct SLine {
    uint8_t* first;
    size_t stride;
    uint32_t length;
    void Min(int32_t p, int32_t v) const
    {
        if (uint32_t(p) < length) {
            uint8_t& b = first[size_t(p) * stride];
            b = uint8_t(std::min<int32_t>(b, v));
        }
    }
    void Max(int32_t p, int32_t v) const
    {
        if (uint32_t(p) < length) {
            uint8_t& b = first[size_t(p) * stride];
            b = uint8_t(std::max<int32_t>(b, v));
        }
    }
    void Zero(int32_t p) const
    {
        if (uint32_t(p) < length)
            first[size_t(p) * stride] = 0;
    }
};

// 256 * v truncated toward zero, kept within reach of the line.
inline int32_t GlyphRasterizerFixed(float v)
{
    const float s = 256.0f * v;
    if (!(s == s))
        return INT32_MIN / 2;
    return int32_t(std::clamp(s, -1.0e9f, 1.0e9f));
}

// The fill passes: each pair of crossings is a span.
void ScanLine(const SLine& line, const float* values, uint32_t count, bool rowPass)
{
    const int32_t L = int32_t(line.length);
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        int32_t s = GlyphRasterizerFixed(values[i]), e = GlyphRasterizerFixed(values[i + 1]);
        if (e < 0 || s > 256 * L - 1)
            continue;
        s = std::max(s, -256);
        e = std::min(e, 256 * L + 255);
        const int32_t m = s >> 8, fs = s & 255, o = e >> 8, fe = e & 255;
        const int32_t vm = std::min(fs + 128, 255), vm1 = std::max(fs - 128, 0);
        const int32_t vo = std::max(127 - fe, 0), vo1 = std::min(383 - fe, 255);
        if (rowPass) {
            if (o == m) {
                line.Min(m, vm);
                line.Min(m + 1, vo1);
            } else if (o > m) {
                line.Min(m, vm);
                line.Min(m + 1, vm1);
                for (int32_t p = std::max(m + 2, 0); p < std::min(o, L); ++p)
                    line.Zero(p);
                line.Min(o, vo);
                line.Min(o + 1, vo1);
            }
        } else {
            line.Min(m, vm);
            line.Max(m + 1, vm1);
            line.Max(o, vo);
            line.Min(o + 1, vo1);
        }
    }
}

// The outline passes: every crossing is a one-pixel line shared by the two pixels around it.
void MultLine(const SLine& line, const float* values, uint32_t count)
{
    const int32_t L = int32_t(line.length);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t b = GlyphRasterizerFixed(values[i]);
        if (b < 0 || b > 256 * L - 257)
            continue;
        line.Min(b >> 8, b & 255);
        line.Min((b >> 8) + 1, 255 - (b & 255));
    }
}

} // namespace

// --- Scratch blocks ---------------------------------------------------------------------

bool COutlineFont::Initialize()
{
    CSpoolSys* env = HostDiscardSpool();
    bool ok = env != nullptr;
    for (CSubscriber** block : {&dalpha, &dnumsox, &dsolnsx, &dsolnpx, &dnumsoy, &dsolnsy, &dsolnpy}) {
        if (!env)
            break;
        CSuParms parms(false, CResRef(), CSmRef(), &CSpoolMem::StorageP, &CSpoolSys::SSCFProc,
                       CSuParms::kDefaultPriority);
        *block = new CSubscriber(CSuCreation(env, 0), parms);
        ok = ok && (*block)->IsValid();
    }
    if (!ok)
        Terminate();
    return ok;
}

void COutlineFont::Terminate()
{
    for (CSubscriber** block : {&dalpha, &dnumsox, &dsolnsx, &dsolnpx, &dnumsoy, &dsolnsy, &dsolnpy}) {
        delete *block;
        *block = nullptr;
    }
}

bool COutlineFont::HoldBuffers(uint32_t width, uint32_t height)
{
    CSubscriber* const blocks[] = {dalpha, dnumsox, dsolnsx, dsolnpx, dnumsoy, dsolnsy, dsolnpy};
    for (CSubscriber* block : blocks)
        if (!block)
            return false;
    const uint64_t w = width, h = height;
    const uint64_t needed[] = {w * h, w, (w + 3) * 128, sizeof(float*) * w, h, (h + 3) * 128, sizeof(float*) * h};
    for (int i = 0; i < 7; ++i) {
        if (needed[i] > 0x7FFFFFFF)
            return false;
        if (blocks[i]->Size() < needed[i] && !blocks[i]->Resize(uint32_t(needed[i]), true, false))
            return false;
    }
    int held = 0;
    for (; held < 7; ++held)
        if (!blocks[held]->Hold())
            break;
    if (held < 7) {
        for (int i = 0; i < held; ++i)
            blocks[i]->Release(false, false);
        return false;
    }
    std::memset(dalpha->Get(), 255, size_t(w * h));
    std::memset(dnumsox->Get(), 0, size_t(w));
    std::memset(dnumsoy->Get(), 0, size_t(h));
    return true;
}

void COutlineFont::ReleaseBuffers()
{
    for (CSubscriber* block : {dalpha, dnumsox, dsolnsx, dsolnpx, dnumsoy, dsolnsy, dsolnpy})
        if (block)
            block->Release(false, false);
}

// --- One glyph --------------------------------------------------------------------------

bool COutlineFont::RasterizeGlyph(uint16_t glyph, const C2Vector& pos, const C22Matrix& m, CImage* image,
                                  const CImVector* colour, uint8_t outline) const
{
    if (!image)
        return false;
    const CiRect box = GlyphIBounds(glyph, pos, m);
    const CiRect savedArea = image->ActiveArea();
    struct SRestore {
        CImage* image;
        CiRect area;
        ~SRestore() { image->SetActiveArea(area); }
    } restore{image, savedArea};

    const CiRect logical = image->LogicalActiveArea();
    if (!image->SetActiveArea(image->LogicalToActive(CiRect::Intersection(box, logical))))
        return false;
    const CiRect area = image->LogicalActiveArea();
    CImNavigator nav(image, nullptr, true);
    if (!nav.IsValid())
        return false;
    const uint32_t w = uint32_t(area.Width()), h = uint32_t(area.Height());
    const uint32_t W = w + 2, H = h + 2;
    const float X0 = pos.x - float(area.left) + 1, Y0 = pos.y - float(area.top) + 1;

    if (!HoldBuffers(W, H))
        return false;
    SCrossings x;
    x.width = W;
    x.height = H;
    x.numsX = reinterpret_cast<uint8_t*>(dnumsox->Get());
    x.solnsX = reinterpret_cast<float**>(dsolnpx->Get());
    x.numsY = reinterpret_cast<uint8_t*>(dnumsoy->Get());
    x.solnsY = reinterpret_cast<float**>(dsolnpy->Get());
    auto* columnValues = reinterpret_cast<float*>(dsolnsx->Get());
    auto* rowValues = reinterpret_cast<float*>(dsolnsy->Get());
    for (uint32_t c = 0; c < W; ++c)
        x.solnsX[c] = columnValues + kMaxCrossings * c;
    for (uint32_t r = 0; r < H; ++r)
        x.solnsY[r] = rowValues + kMaxCrossings * r;

    const uint32_t n = GlyphPointCount(glyph);
    const uint8_t* flags = n ? Flag(glyph) : nullptr;
    const C2Vector* points = n ? Glyf(glyph) : nullptr;
    auto T = [&](uint32_t i) {
        C2Vector p;
        std::memcpy(&p.x, reinterpret_cast<const char*>(points) + 8 * size_t(i), 4);
        std::memcpy(&p.y, reinterpret_cast<const char*>(points) + 8 * size_t(i) + 4, 4);
        return C2Vector(X0 + m.m00 * p.x + m.m01 * p.y, Y0 + m.m10 * p.x + m.m11 * p.y);
    };
    // The glyph's last point also ends its last contour; a run cut short ends where it stops.
    auto ends = [&](uint32_t i) { return i + 1 >= n || (flags[i] & (kContourEnd | kGlyphEnd)) != 0; };
    auto on = [&](uint32_t i) { return (flags[i] & kOnCurve) != 0; };

    if (flags && points && n > 1) {
        uint32_t first = 0;
        while (first < n) {
            C2Vector S, C;
            uint32_t i;   // the point reached so far; the next one looked at is i + 1
            bool ended = false;
            if (on(first)) {
                S = T(first);
                i = first;
                ended = ends(first);   // a lone on-curve point has no edges
            } else {
                uint32_t last = first;
                while (!ends(last))
                    ++last;
                const C2Vector a = T(first), b = T(last);
                S = C2Vector((a.x + b.x) / 2, (a.y + b.y) / 2);
                i = first - 1;   // wraps for point 0: i + 1 is first again
            }
            C = S;
            while (!ended) {
                const uint32_t k = i + 1;
                if (on(k)) {
                    const C2Vector p = T(k);
                    AddLine(x, C.x, C.y, p.x, p.y);
                    C = p;
                    i = k;
                    if (ends(k)) {
                        AddLine(x, C.x, C.y, S.x, S.y);
                        ended = true;
                    }
                } else if (ends(k)) {
                    const C2Vector q = T(k);
                    AddQuad(x, C.x, C.y, q.x, q.y, S.x, S.y);
                    i = k;
                    ended = true;
                } else if (on(k + 1)) {
                    const C2Vector q = T(k), p = T(k + 1);
                    AddQuad(x, C.x, C.y, q.x, q.y, p.x, p.y);
                    C = p;
                    i = k + 1;
                    if (ends(k + 1)) {
                        AddLine(x, C.x, C.y, S.x, S.y);
                        ended = true;
                    }
                } else {
                    const C2Vector q = T(k), r = T(k + 1);
                    const C2Vector mid((q.x + r.x) / 2, (q.y + r.y) / 2);
                    AddQuad(x, C.x, C.y, q.x, q.y, mid.x, mid.y);
                    C = mid;
                    i = k;
                }
            }
            if (flags[i] & kGlyphEnd)
                break;
            first = i + 1;
        }
    }

    SortSolns(W, x.numsX, x.solnsX);
    SortSolns(H, x.numsY, x.solnsY);
    auto* buffer = reinterpret_cast<uint8_t*>(dalpha->Get());
    for (uint32_t r = 0; r < H; ++r) {
        const SLine row{buffer + size_t(r) * W, 1, W};
        if (outline)
            MultLine(row, x.solnsY[r], x.numsY[r]);
        else
            ScanLine(row, x.solnsY[r], x.numsY[r], true);
    }
    for (uint32_t c = 0; c < W; ++c) {
        const SLine column{buffer + c, W, H};
        if (outline)
            MultLine(column, x.solnsX[c], x.numsX[c]);
        else
            ScanLine(column, x.solnsX[c], x.numsX[c], false);
    }

    // The buffer's interior onto the image's active area.
    for (uint32_t r = 0; r < h; ++r) {
        const uint8_t* cover = buffer + size_t(r + 1) * W + 1;
        CImVector* d = nav.AtAbs(0, int32_t(r));
        for (uint32_t c = 0; c < w; ++c) {
            const uint32_t e = cover[c];
            if (e == 255)
                continue;
            uint32_t p = d[c].Get();
            if (colour) {
                const uint32_t C = colour->Get();
                const int32_t wt = int32_t(((C >> 24) + 1) * ((258 * e) ^ 0xFFFF)) >> 8;
                uint32_t out = p & 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int32_t dv = int32_t(p >> shift & 0xFF), cv = int32_t(C >> shift & 0xFF);
                    const int32_t v = (dv + ((int64_t(wt) * (cv - dv)) >> 16)) & 0xFF;
                    out |= uint32_t(v) << shift;
                }
                p = out;
            } else {
                const uint32_t a = std::max(p >> 24, 255 - e);
                p = (p & 0x00FFFFFFu) | a << 24;
            }
            d[c] = CImVector(p);
        }
    }
    ReleaseBuffers();
    return true;
}
