#include "plugins/terrainsaver/render/TextureScanners.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kTexSegment = 16;
constexpr int32_t kTexHalf = 1 << 20;

inline int32_t TexClamp_(int32_t v, int32_t hi)
{
    return v < 0 ? 0 : v > hi ? hi : v;
}

// Texture coordinates along one row: affine steps, or perspective segments of 16 pixels whose
// ends are divided exactly and stepped linearly in between.
struct TexCoordWalk_ {
    const CPB_ScannerTextureRGB& s;
    bool perspective;
    int32_t u = 0, v = 0, du = 0, dv = 0, left = 0;
    float z = 0, uz = 0, vz = 0;

    TexCoordWalk_(const CPB_ScannerTextureRGB& scanner, int32_t x, int32_t y)
        : s(scanner), perspective(scanner.flag != 0)
    {
        if (!perspective) {
            u = int32_t(uint32_t(s.u0) + uint32_t(x) * uint32_t(s.uStepX) + uint32_t(y) * uint32_t(s.uStepY));
            v = int32_t(uint32_t(s.v0) + uint32_t(x) * uint32_t(s.vStepX) + uint32_t(y) * uint32_t(s.vStepY));
            du = s.uStepX;
            dv = s.vStepX;
            left = INT32_MAX;
            return;
        }
        z = s.zAt0 + float(x) * s.depthGradX + float(y) * s.depthGradY;
        uz = s.uzAt0 + float(x) * s.uzGradX + float(y) * s.uzGradY;
        vz = s.vzAt0 + float(x) * s.vzGradX + float(y) * s.vzGradY;
        u = Divide_(uz, z);
        v = Divide_(vz, z);
        NextSegment_();
    }
    static int32_t Divide_(float a, float z) { return z != 0 ? CPB_To9_23(a / z) : 0; }
    void NextSegment_()
    {
        z += kTexSegment * s.depthGradX;
        uz += kTexSegment * s.uzGradX;
        vz += kTexSegment * s.vzGradX;
        const int32_t u1 = Divide_(uz, z), v1 = Divide_(vz, z);
        du = int32_t(uint32_t(u1) - uint32_t(u)) >> 4;
        dv = int32_t(uint32_t(v1) - uint32_t(v)) >> 4;
        left = s.depthStepX != 0 ? kTexSegment : INT32_MAX;
        if (s.depthStepX == 0) {
            // A constant depth along the row: one segment for the whole span.
            du = CPB_To9_23(s.uzGradX / (z - kTexSegment * s.depthGradX));
            dv = CPB_To9_23(s.vzGradX / (z - kTexSegment * s.depthGradX));
        }
    }
    void Step()
    {
        u = int32_t(uint32_t(u) + uint32_t(du));
        v = int32_t(uint32_t(v) + uint32_t(dv));
        if (--left == 0) {
            // Restart the segment from its exact end.
            u = Divide_(uz, z);
            v = Divide_(vz, z);
            NextSegment_();
        }
    }
};

struct TexChannels_ {
    int32_t r, g, b;
};

inline TexChannels_ TexFetch5_(const CPB_PixelDesc& t, int32_t column, int32_t row, int TexelBits, int32_t shift16)
{
    const uint8_t* line = t.firstRow + ptrdiff_t(row) * t.rowStep;
    if (TexelBits == 32) {
        uint32_t texel;
        memcpy(&texel, line + 4 * column, 4);
        return {int32_t((texel >> 19) & 31), int32_t((texel >> 11) & 31), int32_t((texel >> 3) & 31)};
    }
    uint16_t texel;
    memcpy(&texel, line + 2 * column, 2);
    const uint32_t normalised = uint32_t(texel) >> shift16;
    return {int32_t((normalised >> 10) & 31), int32_t((normalised >> 5) & 31), int32_t(texel & 31)};
}

inline int32_t TexBilinear8_(const CPB_ScannerTextureRGB& s, int32_t u, int32_t v)
{
    const CPB_PixelDesc& t = *s.texture;
    const int32_t c = (u >> 21) & s.widthMask, r = (v >> 21) & s.heightMask;
    const int32_t wu = (u >> 19) & 3, wv = (v >> 19) & 3;
    const int32_t c1 = c == s.widthMask ? c : c + 1, r1 = r == s.heightMask ? r : r + 1;
    const uint8_t* top = t.firstRow + ptrdiff_t(r) * t.rowStep;
    const uint8_t* bottom = t.firstRow + ptrdiff_t(r1) * t.rowStep;
    const int32_t upper = ((top[c] / 4) * (4 - wu) + (top[c1] / 4) * wu) >> 2;
    const int32_t lower = ((bottom[c] / 4) * (4 - wu) + (bottom[c1] / 4) * wu) >> 2;
    return upper * (4 - wv) + lower * wv;
}

template <bool Coloured, int TexelBits, int TargetBits, bool Depth>
void TexSpanRow_(CPB_ScannerTextureRGB& s, int32_t y, int32_t xl, int32_t xr)
{
    const CPB_PixelDesc& target = s.target;
    const CPB_PixelDesc& tex = *s.texture;
    const CPB_Layout16& layout = CPB_Get16BitLayout();
    const CPB_ModulationTables& mod = CPB_GetModulationTables();
    const int32_t shift16 = TargetBits == 16 && Coloured ? layout.greenShift - 5 : 0;
    uint8_t* row = target.firstRow + ptrdiff_t(y) * target.rowStep;
    int32_t* depthRow = Depth ? s.depthBuffer + ptrdiff_t(y) * target.width : nullptr;
    uint32_t z = uint32_t(s.depthAtOrigin) + uint32_t(xl) * uint32_t(s.depthStepX) + uint32_t(y) * uint32_t(s.depthStepY) +
                 uint32_t(s.depthOffset);
    uint32_t r = uint32_t(s.red0) + uint32_t(xl) * uint32_t(s.colourStep[0]) + uint32_t(y) * uint32_t(s.colourStep[1]);
    uint32_t g = uint32_t(s.green0) + uint32_t(xl) * uint32_t(s.colourStep[2]) + uint32_t(y) * uint32_t(s.colourStep[3]);
    uint32_t b = uint32_t(s.blue0) + uint32_t(xl) * uint32_t(s.colourStep[4]) + uint32_t(y) * uint32_t(s.colourStep[5]);
    TexCoordWalk_ walk(s, xl, y);
    for (int32_t x = xl; x < xr; ++x, walk.Step(), z += uint32_t(s.depthStepX)) {
        if (Coloured) {
            r += x > xl ? uint32_t(s.colourStep[0]) : 0;
            g += x > xl ? uint32_t(s.colourStep[2]) : 0;
            b += x > xl ? uint32_t(s.colourStep[4]) : 0;
        }
        if constexpr (Depth) {
            if (depthRow[x] >= int32_t(z))
                continue;
            if (Coloured || TexelBits != 8)
                depthRow[x] = int32_t(z);
        }
        const int32_t d = kCPB_DitherTable[y & 3][x & 3];
        uint32_t pixel;
        if constexpr (TexelBits == 8) {
            const int32_t filtered = TexBilinear8_(s, walk.u, walk.v);
            if constexpr (Coloured) {
                const int32_t l = filtered + 1;
                if constexpr (TargetBits == 32) {
                    pixel = 0xFF000000u | uint32_t((l * TexClamp_(int32_t(r) >> 15, 255)) >> 8) << 16 |
                            uint32_t((l * TexClamp_(int32_t(g) >> 15, 255)) >> 8) << 8 |
                            uint32_t((l * TexClamp_(int32_t(b) >> 15, 255)) >> 8);
                } else {
                    auto channel = [&](uint32_t c) {
                        return uint32_t(TexClamp_((d + int32_t((int64_t(int32_t(c)) * l) >> 8)) >> 18, 31));
                    };
                    pixel = channel(r) << layout.redShift | channel(g) << layout.greenShift | channel(b);
                }
            } else if constexpr (TargetBits == 32) {
                pixel = BlendPixel32(0, reinterpret_cast<uint32_t*>(row)[x], uint32_t(filtered));
            } else {
                pixel = BlendPixel16(0, reinterpret_cast<uint16_t*>(row)[x], uint32_t(filtered) >> 3, layout.redBlueMask);
            }
        } else {
            const int32_t column = ((walk.u + kTexHalf) >> 21) & s.widthMask;
            const int32_t texRow = ((walk.v + kTexHalf) >> 21) & s.heightMask;
            if constexpr (Coloured) {
                const TexChannels_ c = TexFetch5_(tex, column, texRow, TexelBits, shift16);
                if constexpr (TargetBits == 32) {
                    pixel = mod.mod8[2][c.r][TexClamp_(int32_t(r) >> 15, 255)] |
                            mod.mod8[1][c.g][TexClamp_(int32_t(g) >> 15, 255)] |
                            mod.mod8[0][c.b][TexClamp_(int32_t(b) >> 15, 255)];
                } else {
                    pixel = uint32_t(mod.mod5[0][c.r][TexClamp_((int32_t(r) + d) >> 17, 63)] |
                                     mod.mod5[1][c.g][TexClamp_((int32_t(g) + d) >> 17, 63)] |
                                     mod.mod5[2][c.b][TexClamp_((int32_t(b) + d) >> 17, 63)]);
                }
            } else {
                const uint8_t* line = tex.firstRow + ptrdiff_t(texRow) * tex.rowStep;
                if constexpr (TexelBits == 32) {
                    uint32_t texel;
                    memcpy(&texel, line + 4 * column, 4);
                    pixel = TargetBits == 32 ? texel
                                             : ((texel >> 19) & 31) << layout.redShift |
                                                   ((texel >> 11) & 31) << layout.greenShift | ((texel >> 3) & 31);
                } else {
                    uint16_t texel;
                    memcpy(&texel, line + 2 * column, 2);
                    const uint32_t r5 = (texel >> 10) & 31, g5 = (texel >> 5) & 31, b5 = texel & 31;
                    pixel = TargetBits == 32 ? 0xFF000000u | (r5 * 8) << 16 | (g5 * 8 + (g5 & 7)) << 8 | (b5 * 8)
                                             : texel;
                }
            }
        }
        if constexpr (TargetBits == 32)
            reinterpret_cast<uint32_t*>(row)[x] = pixel;
        else
            reinterpret_cast<uint16_t*>(row)[x] = uint16_t(pixel);
    }
}

template <bool Coloured, int TexelBits>
void TexSpanRowFor_(CPB_ScannerTextureRGB& s, int32_t y, int32_t xl, int32_t xr)
{
    const bool depth = s.depthBuffer != nullptr;
    if (s.target.bitsPerPixel == 32)
        depth ? TexSpanRow_<Coloured, TexelBits, 32, true>(s, y, xl, xr) : TexSpanRow_<Coloured, TexelBits, 32, false>(s, y, xl, xr);
    else
        depth ? TexSpanRow_<Coloured, TexelBits, 16, true>(s, y, xl, xr) : TexSpanRow_<Coloured, TexelBits, 16, false>(s, y, xl, xr);
}

using TexRow_ = void (*)(CPB_ScannerTextureRGB&, int32_t, int32_t, int32_t);

TexRow_ TexRowRoutine_(const CPB_ScannerTextureRGB& s)
{
    const int32_t texel = s.texture->bitsPerPixel;
    if (s.coloured_)
        return texel == 32 ? TexSpanRowFor_<true, 32> : texel == 16 ? TexSpanRowFor_<true, 16> : TexSpanRowFor_<true, 8>;
    return texel == 32 ? TexSpanRowFor_<false, 32> : texel == 16 ? TexSpanRowFor_<false, 16> : TexSpanRowFor_<false, 8>;
}

} // namespace

void CPB_ScannerTextureRGB::SelectSpanRoutine()
{
    BuildModulationTables();
}

void CPB_ScannerTextureRGB::SetScannerTexture(const CPB_PixelDesc* tex)
{
    if (tex == texture)
        return;
    texture = tex;
    if (!tex)
        return;
    widthMask = tex->width - 1;
    heightMask = tex->height - 1;
    widthF = float(widthMask);
    heightF = float(heightMask);
}

int32_t CPB_ScannerTextureRGB::FillSpans(int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo)
{
    if (yFrom >= yTo)
        return yTo;
    const int32_t bits = target.bitsPerPixel, texel = texture ? texture->bitsPerPixel : 0;
    const bool drawable = (bits == 16 || bits == 32) && (texel == 8 || texel == 16 || texel == 32);
    const TexRow_ rowRoutine = drawable ? TexRowRoutine_(*this) : nullptr;
    int32_t left = ea, right = eb;
    if (!(edgeX[ea] < edgeX[eb] || (edgeX[ea] == edgeX[eb] && edgeStep[ea] <= edgeStep[eb])))
        std::swap(left, right);
    uint32_t xL = uint32_t(edgeX[left]), xR = uint32_t(edgeX[right]);
    for (int32_t y = yFrom; y < yTo; ++y, xL += uint32_t(edgeStep[left]), xR += uint32_t(edgeStep[right])) {
        const int32_t xl = std::max(clip.left, (int32_t(xL) + 512) >> 10);
        const int32_t xr = std::min(clip.right, (int32_t(xR) + 512) >> 10);
        if (rowRoutine && xl < xr)
            rowRoutine(*this, y, xl, xr);
    }
    edgeX[left] = int32_t(xL);
    edgeX[right] = int32_t(xR);
    return yTo;
}

void CPB_ScannerTextureRGB::SetTexturePlanes_(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                              const int32_t* indices, const int32_t* uvIndices)
{
    const int32_t* t = uvIndices ? uvIndices : indices;
    const CPB_Point3d &p0 = points[indices[0]], &p1 = points[indices[1]], &p2 = points[indices[2]];
    const CPB_Point2d &t0 = uv[t[0]], &t1 = uv[t[1]], &t2 = uv[t[2]];
    const CPB_PlaneSetup plane(p0, p1, p2);
    SetDepthPlane(p0, p1, p2);
    planeX0 = planeY0 = 0;
    depthAtOrigin = CPB_To9_23(p0.z + (0.5f - p0.x) * depthGradX + (0.5f - p0.y) * depthGradY);
    zAt0 = p0.z + (0.5f - p0.x) * depthGradX + (0.5f - p0.y) * depthGradY;
    if (colours) {
        int32_t* origins[3] = {&red0, &green0, &blue0};
        for (int c = 0; c < 3; ++c) {
            const float q0 = colours[3 * indices[0] + c], q1 = colours[3 * indices[1] + c], q2 = colours[3 * indices[2] + c];
            colourGrad[2 * c] = plane.GradX(q0, q1, q2);
            colourGrad[2 * c + 1] = plane.GradY(q0, q1, q2);
            colourStep[2 * c] = CPB_To9_23(colourGrad[2 * c]);
            colourStep[2 * c + 1] = CPB_To9_23(colourGrad[2 * c + 1]);
            *origins[c] = CPB_To9_23(q0 + (0.5f - p0.x) * colourGrad[2 * c] + (0.5f - p0.y) * colourGrad[2 * c + 1]);
        }
    }
    // Affine planes in texels.
    uGradX = plane.GradX(t0.u, t1.u, t2.u) * widthF;
    uGradY = plane.GradY(t0.u, t1.u, t2.u) * widthF;
    vGradX = plane.GradX(t0.v, t1.v, t2.v) * heightF;
    vGradY = plane.GradY(t0.v, t1.v, t2.v) * heightF;
    uStepX = CPB_To9_23(uGradX);
    uStepY = CPB_To9_23(uGradY);
    vStepX = CPB_To9_23(vGradX);
    vStepY = CPB_To9_23(vGradY);
    u0 = CPB_To9_23(t0.u * widthF + (0.5f - p0.x) * uGradX + (0.5f - p0.y) * uGradY);
    v0 = CPB_To9_23(t0.v * heightF + (0.5f - p0.x) * vGradX + (0.5f - p0.y) * vGradY);
    // Perspective planes of u z and v z.
    const float uz0 = t0.u * p0.z * widthF, uz1 = t1.u * p1.z * widthF, uz2 = t2.u * p2.z * widthF;
    const float vz0 = t0.v * p0.z * heightF, vz1 = t1.v * p1.z * heightF, vz2 = t2.v * p2.z * heightF;
    uzGradX = plane.GradX(uz0, uz1, uz2);
    uzGradY = plane.GradY(uz0, uz1, uz2);
    vzGradX = plane.GradX(vz0, vz1, vz2);
    vzGradY = plane.GradY(vz0, vz1, vz2);
    uzAt0 = uz0 + (0.5f - p0.x) * uzGradX + (0.5f - p0.y) * uzGradY;
    vzAt0 = vz0 + (0.5f - p0.x) * vzGradX + (0.5f - p0.y) * vzGradY;
}

void CPB_ScannerTextureRGB::FillTriangle_(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                          const int32_t* indices, const int32_t* uvIndices)
{
    if (!texture || !uv)
        return;
    const int32_t n = BuildEdges(points, indices, 3, false);
    if (n < 2)
        return;
    float minX = points[indices[0]].x, maxX = minX;
    for (int i = 1; i < 3; ++i) {
        minX = std::min(minX, points[indices[i]].x);
        maxX = std::max(maxX, points[indices[i]].x);
    }
    // Small triangles are drawn affinely.
    const uint8_t perspective = flag;
    if (maxX - minX < 16.0f && maxEndRow - minFirstRow < 16)
        flag = 0;
    SetTexturePlanes_(points, colours, uv, indices, uvIndices);
    WalkEdges(minFirstRow, maxEndRow, minFirstEdge, maxEndEdge, n);
    flag = perspective;
}

void CPB_ScannerTextureRGB::FillColouredTexturedTriangle(const CPB_Point3d* points, const float* colours,
                                                         const CPB_Point2d* uv, const int32_t* indices,
                                                         const int32_t* uvIndices, int32_t)
{
    FillTriangle_(points, colours, uv, indices, uvIndices);
}

void CPB_ScannerTextureRGB::FillColouredTexturedFan(const CPB_Point3d* points, const float* colours,
                                                    const CPB_Point2d* uv, const int32_t* indices,
                                                    const int32_t* uvIndices, int32_t count)
{
    for (int32_t k = 2; k < count; ++k) {
        const int32_t corners[3] = {indices[0], indices[k - 1], indices[k]};
        const int32_t uvCorners[3] = {uvIndices ? uvIndices[0] : 0, uvIndices ? uvIndices[k - 1] : 0,
                                      uvIndices ? uvIndices[k] : 0};
        FillTriangle_(points, colours, uv, corners, uvIndices ? uvCorners : nullptr);
    }
}

void CPB_ScannerTexture::FillTexturedTriangle(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                                              const int32_t* uvIndices, int32_t)
{
    FillTriangle_(points, nullptr, uv, indices, uvIndices);
}

void CPB_ScannerTexture::FillTexturedFan(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                                         const int32_t* uvIndices, int32_t count)
{
    FillColouredTexturedFan(points, nullptr, uv, indices, uvIndices, count);
}
