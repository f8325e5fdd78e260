// An HDRI image in another projection: light probe, longitude-latitude map and cube layouts,
// row by row in the shared-exponent form.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/SkyConvert.h"

namespace {

// Resamples the image by asking, for each output pixel, which direction it shows and what colour
// lies there. ProjectionSize gives the output size, ProjectRow fills one row of that size by way
// of LookupDirection and EncodeHDRIColor, and IsOutsideLayout tells which pixels belong to no part
// of the picture. Type 0 is the probe, 1 the longitude-latitude map, and 2 to 4 are the cube
// layouts, whose cells come from one table that drawing and testing share.
constexpr double kProjPi = 3.14159265358979323846;

// A face cell of a cube layout: its cell column and row, the face, and whether s and t run
// backwards.
struct SCubeCell {
    int8_t column, row, face;
    bool flipS, flipT;
};
struct SCubeLayout {
    int32_t columns, rows;
    SCubeCell cells[6];
};

// Indexed by type - 2. The entry {0, 1, 2, false, true} puts face 2 into column 0 of row 1 with t
// reversed.
const SCubeLayout kCubeLayouts[3] = {
    // Horizontal cross.
    {4, 3, {{1, 0, 4, false, false}, {0, 1, 2, false, true}, {1, 1, 0, false, true},
            {2, 1, 3, true, true}, {3, 1, 1, true, true}, {1, 2, 5, false, true}}},
    // Vertical cross.
    {3, 4, {{1, 0, 4, false, false}, {0, 1, 2, false, true}, {1, 1, 0, false, true},
            {2, 1, 3, true, true}, {1, 2, 5, false, true}, {1, 3, 1, false, false}}},
    // Strip with the top and bottom faces in the first column.
    {4, 3, {{0, 0, 4, false, false}, {0, 1, 0, false, true}, {1, 1, 3, true, true},
            {2, 1, 1, true, true}, {3, 1, 2, false, true}, {0, 2, 5, false, true}}},
};

void PutHDRIColor(uint8_t* p, const C3dHDRIColor& c)
{
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.e;
}

} // namespace

C3dHDRIColor EncodeHDRIColor(float red, float green, float blue)
{
    C3dHDRIColor c;
    const float m = std::fmax(red, std::fmax(green, blue));
    int e = 0;
    const float mantissa = std::isfinite(m) ? std::frexp(m, &e) : 0.0f;
    // Black, and colours too faint or too bright for the exponent byte, keep exponent 128
    // with zero mantissas or saturate.
    if (!(m > 0.0f) || !std::isfinite(m) || e + 128 < 1) {
        c.e = 128;
        if (std::isinf(m) && m > 0.0f)
            c.r = c.g = c.b = 255, c.e = 255;
        return c;
    }
    if (e + 128 > 255) {
        c.r = c.g = c.b = 255;
        c.e = 255;
        return c;
    }
    // The factor is a power of two that brings the largest channel into 128 to 255. For (1.0, 0.5,
    // 0.0), frexp gives 0.5 and e = 1, so k is 128 and the bytes are 128, 64, 0 and 129.
    const float k = mantissa * 256.0f / m;
    c.r = uint8_t(SkyTruncate(red * k));
    c.g = uint8_t(SkyTruncate(green * k));
    c.b = uint8_t(SkyTruncate(blue * k));
    c.e = uint8_t(e + 128);
    return c;
}

// Both s and t run from 0 to 1 across a face half a unit from the centre; s = t = 0.5 on face 0
// gives (0, 0, 1). On the side faces t = 0 is the lower edge, which is why their upright cells
// flip t.
void CubeFaceDirection(int32_t face, float s, float t, C3dVector& out)
{
    const double c = s - 0.5, d = t - 0.5;
    switch (face) {
    case 0: out = C3dVector(c, d, 0.5); break;
    case 1: out = C3dVector(c, d, -0.5); break;
    case 2: out = C3dVector(-0.5, d, c); break;
    case 3: out = C3dVector(0.5, d, c); break;
    case 4: out = C3dVector(c, 0.5, d); break;
    default: out = C3dVector(c, -0.5, d); break;
    }
    out.Normalize();
}

int32_t C3dHDRImage::OwnProjection() const
{
    if (width == height)
        return 0;
    if (int64_t(width) == 2 * int64_t(height))
        return 1;
    return -1;
}

// False means the image already has this projection, with its own size returned. An unknown type
// returns true and leaves w and h alone, so callers set them beforehand.
bool C3dHDRImage::ProjectionSize(int32_t type, int32_t& w, int32_t& h) const
{
    if (type == OwnProjection()) {
        w = width;
        h = height;
        return false;
    }
    // Sized in 64 bits: a side near 2^31 gives no projection rather than an overflow.
    int64_t W = 0, H = 0;
    switch (type) {
    case 0:
        W = width / 2;
        H = height;
        break;
    case 1: {
        const int64_t half = int64_t(double(width) * 0.62);
        W = 2 * half;
        H = half;
        break;
    }
    case 2:
    case 4: {
        // One cell side, from which both dimensions are built so that the cells divide the picture
        // evenly: height 1024 gives f = 368 and a 1472 x 1104 picture.
        const int64_t f = int64_t(std::floor(double(height) * 0.36));
        W = 4 * f;
        H = 3 * f;
        break;
    }
    case 3: {
        const int64_t f = int64_t(std::floor(double(height) * 0.36));
        W = 3 * f;
        H = 4 * f;
        break;
    }
    default:
        return true;
    }
    if (W < 0 || H < 0 || W > INT32_MAX || H > INT32_MAX)
        W = H = 0;
    w = int32_t(W);
    h = int32_t(H);
    return true;
}

bool C3dHDRImage::ProjectRow(int32_t type, uint8_t* row, uint32_t rowBytes, int32_t rowIndex) const
{
    int32_t W = width, H = height;
    // ProjectionSize has to run first, as it fills the H that rowIndex is checked against. Asking
    // for the image's own projection fails here, since nothing needs converting.
    if (!ProjectionSize(type, W, H) || !row || rowIndex < 0 || rowIndex >= H)
        return false;
    // An unknown type counts as done, with the row left unwritten.
    if (type < 0 || type > 4)
        return true;
    if (W <= 0 || uint64_t(W) * 4 > rowBytes)
        return false;
    C3dColor colour;
    auto lookup = [&](const C3dVector& d, uint8_t* p) {
        // Reads the HDR pixels without the saturation change. The intensity is still baked into
        // the row unless kNoIntensity is set.
        LookupDirection(d, colour, false, false);
        PutHDRIColor(p, EncodeHDRIColor(colour.r, colour.g, colour.b));
    };

    if (type == 0) {
        const float y = 2.0f * float(rowIndex) / float(H) - 1.0f;
        for (int32_t c = 0; c < W; ++c) {
            const float x = 2.0f * float(c) / float(W) - 1.0f;
            const float r = std::sqrt(x * x + y * y);
            if (r > 1.0f) {
                // Zero bytes, exponent included, mark a pixel outside the circle; black inside it
                // is encoded with exponent 128.
                std::memset(row + 4 * c, 0, 4);
                continue;
            }
            const double theta = r * kProjPi, a = std::atan2(double(y), double(x));
            C3dVector d(std::cos(a) * std::sin(theta), -std::sin(a) * std::sin(theta), std::cos(theta));
            d.Normalize();
            lookup(d, row + 4 * c);
        }
        return true;
    }
    if (type == 1) {
        const double theta = rowIndex * kProjPi / H;
        for (int32_t c = 0; c < W; ++c) {
            // Columns run against the azimuth and are shifted a quarter turn to agree with
            // LookupDirection. With W = 360, column 179 is at 90 degrees, towards +z, and column
            // 269 at 0, towards +x.
            const double phi = (W - 1 - c) * 2.0 * kProjPi / W - kProjPi / 2.0;
            C3dVector d(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
            d.Normalize();
            lookup(d, row + 4 * c);
        }
        return true;
    }

    // Cleared first because the cells need not fill the row: the top of a cross has a single face.
    std::memset(row, 0, size_t(W) * 4);
    const SCubeLayout& layout = kCubeLayouts[type - 2];
    const int32_t cellW = W / layout.columns, cellH = H / layout.rows;
    if (cellW <= 0 || cellH <= 0)
        return true;
    int32_t cellRow = rowIndex / cellH;
    if (cellRow >= layout.rows)
        cellRow = type == 4 ? layout.rows : 0;
    // Position inside the cell: with cellH = 368, row 500 lies in cell row 1 at t = 132 / 368,
    // about 0.36.
    const float t = float(rowIndex - cellRow * cellH) / float(cellH);
    for (const SCubeCell& cell : layout.cells) {
        if (cell.row != cellRow)
            continue;
        for (int32_t x = 0; x < cellW; ++x) {
            const float s = float(x) / float(cellW);
            C3dVector d;
            CubeFaceDirection(cell.face, cell.flipS ? 1.0f - s : s, cell.flipT ? 1.0f - t : t, d);
            lookup(d, row + 4 * (cell.column * cellW + x));
        }
    }
    return true;
}

bool C3dHDRImage::IsOutsideLayout(int32_t type, int32_t column, int32_t row) const
{
    int32_t W = width, H = height;
    // The return value does not matter here, because W and H are right for the image's own
    // projection too.
    ProjectionSize(type, W, H);
    if (type == 0) {
        if (W <= 0 || H <= 0)
            return true;
        const double x = 2.0 * column / W - 1.0, y = 2.0 * row / H - 1.0;
        return std::sqrt(x * x + y * y) > 1.0;
    }
    if (type < 2 || type > 4)
        return false;
    const SCubeLayout& layout = kCubeLayouts[type - 2];
    const int32_t cellW = W / layout.columns, cellH = H / layout.rows;
    if (cellW <= 0 || cellH <= 0)
        return true;
    // Whole cells are compared, so this agrees with the cells ProjectRow draws. A column past the
    // last cell matches none and counts as outside.
    const int32_t cx = column / cellW, cy = row / cellH;
    for (const SCubeCell& cell : layout.cells)
        if (cell.column == cx && cell.row == cy)
            return false;
    return true;
}
