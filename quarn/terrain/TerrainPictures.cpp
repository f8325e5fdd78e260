// Conversions between a terrain's elevation grid and pictures: the 8-bit grey raster of the
// editor's previews, the 32-bit grey picture for image filters, and pictures read as grids.

#include "quarn/terrain/HeightField.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/ImVector8.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/terrain/HFNavigator.h"

namespace {

// A framework error of the grid, 1 when it carries none.
int32_t PictureErrorOf(const CSpoolMem* grid)
{
    // A null object counts as carrying no error and so gives kErrGeneric. Callers come here only
    // after a failure, so kNoErr must never leave this function, or that failure would read as
    // success.
    const int32_t err = grid ? grid->lastError() : kNoErr;
    return err != kNoErr ? err : kErrGeneric;
}

// The grid row and the grid column for each raster row and column of a W x H raster of an
// n x n grid.
struct SGreyRasterMap {
    std::vector<int32_t> column; // W entries
    std::vector<int32_t> row;    // H entries, the r-th row produced
};

// Each raster cell takes exactly one grid sample; nothing is blended. The case is chosen by
// proportion: equal size, both sides at least n, exactly half, and everything else. n, W and H
// must be positive because they serve as divisors; RenderToGreyGrid checks that before calling.
void MapGreyRaster(int32_t n, int32_t W, int32_t H, SGreyRasterMap& map)
{
    map.column.assign(size_t(W), 0);
    map.row.assign(size_t(H), 0);
    if (W == n && H == n) {
        for (int32_t k = 0; k < n; ++k)
            map.column[size_t(k)] = map.row[size_t(k)] = k;
    } else if (W >= n && H >= n) {
        // Exact doubling or quadrupling repeats every sample f times: n = 4 and W = 8 give 0 0 1 1
        // 2 2 3 3.
        if ((W == 2 * n && H == 2 * n) || (W == 4 * n && H == 4 * n)) {
            const int32_t f = W / n;
            for (int32_t k = 0; k < W; ++k)
                map.column[size_t(k)] = map.row[size_t(k)] = k / f;
        } else {
            const int32_t times = W / n, extra = W % n;
            // When the width leaves a remainder, rows are spread so that the first is grid row 0
            // and the last is n - 1: n = 4 and H = 6 give 0 0 1 1 2 3. The max keeps a one-row
            // raster from dividing by 0.
            for (int32_t r = 0; r < H; ++r)
                map.row[size_t(r)] = extra != 0 ? int32_t(int64_t(r) * (n - 1) / std::max(H - 1, 1)) : r / times;
            // The remainder is carried from sample to sample, and a sample is repeated once more
            // whenever the carry reaches n. For n = 4 and W = 6, times is 1 and extra is 2, so the
            // columns become 0 1 1 2 3 3.
            int32_t x = 0, remainder = extra;
            for (int32_t i = 0; i < n && x < W; ++i) {
                int32_t repeat = times;
                if (remainder >= n) {
                    ++repeat;
                    remainder -= n;
                }
                remainder += extra;
                for (; repeat > 0 && x < W; --repeat)
                    map.column[size_t(x++)] = i;
            }
            for (; x < W; ++x)
                map.column[size_t(x)] = n - 1;
        }
    } else if (2 * W == n && 2 * H == n) {
        for (int32_t k = 0; k < W; ++k)
            map.column[size_t(k)] = map.row[size_t(k)] = 2 * k;
    } else {
        for (int32_t r = 0; r < H; ++r)
            map.row[size_t(r)] = int32_t(int64_t(r) * n / H);
        // The same carry in the other direction yields c * n / W by additions alone: n = 5 and W =
        // 3 give 0 1 3. If W exceeds n while H does not, step is 0 and only the carry advances i.
        const int32_t step = n / W, extra = n % W;
        int32_t i = 0, remainder = extra;
        for (int32_t c = 0; c < W; ++c) {
            map.column[size_t(c)] = i;
            i += step;
            if (remainder >= W) {
                ++i;
                remainder -= W;
            }
            remainder += extra;
        }
    }
    // Rows of rasters taller than the grid in odd proportions would run past the grid.
    for (int32_t& r : map.row)
        r = std::min(r, n - 1);
    for (int32_t& c : map.column)
        c = std::min(c, n - 1);
}

// The picture resampled into a new side x side picture of the application's spool system:
// 16-bit colour when asked. A picture without pixels or that cannot be navigated gives its
// error (1 when it has none); 9 when the new picture cannot be made.
int32_t ResampledPicture(CImage* picture, int32_t side, bool colour16, std::unique_ptr<CImage>& out)
{
    {
        // The navigator lives only in this block, so it is gone before the picture is handed to
        // the resampler.
        CImNavigator source(picture);
        if (!source.IsValid() || source.TotalX() < 1 || source.TotalY() < 1)
            return PictureErrorOf(picture);
    }
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch)
        return kErrOutOfMemory;
    CImParms parms;
    std::unique_ptr<CImage> square(new CImage(CImCreation(scratch, uint32_t(side), uint32_t(side)), parms));
    if (!square || !square->IsValid())
        return kErrOutOfMemory;
    const bool done = colour16 ? square->Resample16(picture, CImage::kFilterBilinear)
                               : square->Resample(picture, CImage::kFilterBilinear);
    if (!done)
        return PictureErrorOf(picture);
    // out is set only on success; on every error path it keeps what it held.
    out = std::move(square);
    return kNoErr;
}

// The square picture into the grid, its last row as grid row 0, each pixel through code.
template <class Code>
int32_t PictureIntoGrid(C3dHeightField* terrain, CImage* square, int32_t side, Code code)
{
    // The picture is opened before the terrain is resized, so an unreadable picture leaves the
    // terrain as it was.
    CImNavigator nav(square);
    if (!nav.IsValid())
        return PictureErrorOf(square);
    int32_t err = terrain->SetGridSide(side);
    if (err != kNoErr)
        return err;
    // The first argument is true where the grid is written and false where it is only read. The
    // grid pointer is fetched after the holder has succeeded and after the side was set, never
    // carried over from before.
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    uint16_t* grid = terrain->Grid();
    for (int32_t j = 0; j < side; ++j) {
        const CImVector* in = nav.AtAbs(0, side - 1 - j);
        uint16_t* out = grid + size_t(j) * size_t(side);
        for (int32_t c = 0; c < side; ++c)
            out[c] = code(in[c]);
    }
    // The bounds depend on the elevations just written, so they are renewed last, while the holder
    // still has the grid.
    terrain->UpdateBounds();
    return kNoErr;
}

} // namespace

int32_t C3dHeightField::PictureGridSide(uint32_t width, uint32_t height)
{
    // The shorter side decides, rounded down to a power of two between 16 and 4096: 1000 x 700
    // gives 512, and 10 x 10 gives 16, so small pictures are enlarged.
    const uint32_t m = std::clamp<uint32_t>(std::min(width, height), 16, 4096);
    return int32_t(std::bit_floor(m));
}

bool C3dHeightField::RenderToGreyGrid(C3dHeightField* terrain, CIm8Grid* raster)
{
    if (!terrain || !raster)
        return false;
    // Declared before the block and the navigator that use the grid's memory, so it is destroyed
    // after them.
    CMemHolder holder(false, terrain);
    const int32_t n = terrain->GridSide();
    if (!holder.IsHeld() || !terrain->Grid() || n <= 0)
        return false;
    CHFMemBlock block(terrain->Grid(), n);
    CHFNavigator grid(&block, n);
    CIm8Navigator out(raster, nullptr, true, true);
    if (!grid.IsValid() || !out.IsValid())
        return false;
    // A raster without cells leaves nothing to draw and counts as success; returning here also
    // keeps zero divisors out of MapGreyRaster.
    const int32_t W = out.TotalX(), H = out.TotalY();
    if (W <= 0 || H <= 0)
        return true;
    SGreyRasterMap map;
    MapGreyRaster(n, W, H, map);
    for (int32_t r = 0; r < H; ++r) {
        const uint16_t* from = grid.Row(map.row[size_t(r)]);
        // Grid row 0 lands on the bottom raster row, the orientation PictureIntoGrid also uses.
        CImVector8* to = out.AtAbs(0, H - 1 - r);
        for (int32_t c = 0; c < W; ++c)
            to[c] = CImVector8(uint8_t(from[map.column[size_t(c)]] >> 8));
    }
    return true;
}

int32_t C3dHeightField::RenderToGreyImage(CImage* image, C3dHeightField* terrain)
{
    if (!image || !terrain)
        return kErrInvalidParameter;
    CImNavigator out(image, nullptr, true, true);
    if (!out.IsValid())
        return PictureErrorOf(image);
    CMemHolder holder(false, terrain);
    const int32_t n = terrain->GridSide();
    if (!holder.IsHeld() || !terrain->Grid() || n <= 0)
        return kErrOutOfMemory;
    CHFMemBlock block(terrain->Grid(), n);
    CHFFrNavigator sampler(&block, n);
    if (!sampler.IsValid())
        return kErrOutOfMemory;
    const int32_t W = out.TotalX(), H = out.TotalY();
    for (int32_t i = 0; i < H; ++i) {
        CImVector* row = out.AtAbs(0, i);
        // Image row 0 samples v = 1 and later rows move down towards 1 / H: for H = 4 the values
        // are 1, 0.75, 0.5 and 0.25. An empty image never enters the loops, so neither division
        // meets a zero.
        const float v = 1.0f - float(i) / float(H);
        for (int32_t k = 0; k < W; ++k) {
            sampler.SetPosition(float(k) / float(W), v);
            // 257 maps the full 16-bit range onto a byte, since 65535 / 257 is exactly 255.
            const uint8_t grey = uint8_t(sampler.SampleWrapped() / 257);
            row[k] = CImVector(0, grey, grey, grey);
        }
    }
    return kNoErr;
}

int32_t C3dHeightField::SetElevationsFromPicture(int32_t side, C3dHeightField* terrain, CImage* picture, int32_t bits)
{
    if (!terrain || !picture)
        return kErrInvalidParameter;
    // Only a side of 0 is derived from the picture. A side given by the caller is used as it is,
    // from 1 to 4096, and need not be a power of two.
    if (side == 0)
        side = PictureGridSide(picture->UnitsPerRow(), picture->TotalRows());
    if (side < 1 || side > 4096)
        return kErrInvalidParameter;
    std::unique_ptr<CImage> square;
    if (bits == 16) {
        if (const int32_t err = ResampledPicture(picture, side, true, square); err != kNoErr)
            return err;
        // The pixel is packed as 5 bits of red, 6 of green and 5 of blue, red on top: R = 0x80, G
        // = 0x40, B = 0x08 give 0x8201.
        return PictureIntoGrid(terrain, square.get(), side, [](const CImVector& p) {
            return uint16_t((p.R_() & 0xF8u) << 8 | (p.G_() & 0xFCu) << 3 | p.B_() >> 3);
        });
    }
    if (const int32_t err = ResampledPicture(picture, side, false, square); err != kNoErr)
        return err;
    // This works on the resampled copy, and the terrain has not been touched yet if it fails.
    if (!square->DesaturateIVs())
        return PictureErrorOf(square.get());
    // Red alone supplies the high byte and the low byte stays 0, so the highest elevation on this
    // path is 65280.
    return PictureIntoGrid(terrain, square.get(), side, [](const CImVector& p) { return uint16_t(p.R_() << 8); });
}

int32_t C3dHeightField::SetElevationsFromPicture16(C3dHeightField* terrain, CImage* picture)
{
    if (!terrain || !picture)
        return kErrInvalidParameter;
    const int32_t side = PictureGridSide(picture->UnitsPerRow(), picture->TotalRows());
    std::unique_ptr<CImage> square;
    if (const int32_t err = ResampledPicture(picture, side, true, square); err != kNoErr)
        return err;
    // Red is the high byte and alpha the low one: R = 0x12 and A = 0x34 give 0x1234. Green and
    // blue are ignored.
    return PictureIntoGrid(terrain, square.get(), side,
                           [](const CImVector& p) { return uint16_t(p.R_() << 8 | p.A_()); });
}

int32_t C3dHeightField::RegenerateFromTexture()
{
    if (!texture)
        return kErrNotFound;
    const int32_t n = GridSide();
    if (!Grid() || n <= 0)
        return kErrOutOfMemory;
    // Preparation comes before either evaluation path reads the texture.
    texture->PrepareEvaluation(false);
    // The grid is lent to the navigator, not copied.
    CHFMemBlock block(Grid(), n);
    CHFNavigator grid(&block, n);
    if (GetProcessorCount() < 2)
        C3dTexture::ApplyToGridST(*texture, grid);
    else
        C3dTexture::ApplyToGridMT(*texture, grid);
    return kNoErr;
}
