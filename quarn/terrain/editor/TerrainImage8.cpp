/*
 * Draws an 8-bit picture to a device context and paints the background and outline of a frame
 * grid. The 8-bit picture goes through a temporary 32-bit picture, which is then copied to the
 * context. The two painting functions write straight into a held picture and cut their work to its
 * bounds, so callers may pass rectangles that reach outside it.
 */
#include "quarn/terrain/editor/TerrainImage8.h"

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/Image8.h"
#include "platform/Bitmap.h"
#include "platform/GdiDraw.h"

namespace {

constexpr uint32_t kImage8Grey = 0xFF808080u;
constexpr uint32_t kImage8FrameGrey = 0xFF404040u;

} // namespace

bool DrawImage8(CImage8* picture, HDC dc)
{
    CAppl* appl = CAppl::Appl();
    if (!picture || !appl || !appl->SpoolEnv())
        return false;
    const CiRect area = picture->LogicalActiveArea();
    const int32_t w = area.Width(), h = area.Height();
    // An empty active area counts as drawn, not as a failure.
    if (w <= 0 || h <= 0)
        return true;
    CImParms parms;
    std::unique_ptr<CImage> pixels(
        new (std::nothrow) CImage(CImCreation(appl->SpoolEnv(), uint32_t(w), uint32_t(h)), parms));
    if (!pixels || !pixels->IsValid() || !picture->Draw(pixels.get(), CiRect(0, 0, h, w)))
        return false;
    CHolder hold(pixels.get());
    if (!hold.IsHeld())
        return false;
    BITMAPINFOHEADER header;
    header.biWidth = w;
    header.biHeight = -h; // rows from the top
    header.biBitCount = 32;
    return platform::StretchDIBits(dc, area.left, area.top, w, h, 0, 0, w, h, pixels->Get(), header) > 0;
}

void TilePatternIntoRect(CImage* picture, CImage* pattern, const CiRect& rect)
{
    if (!picture)
        return;
    CHolder hold(picture, true);
    if (!hold.IsHeld())
        return;
    const auto width = int32_t(picture->UnitsPerRow()), height = int32_t(picture->TotalRows());
    // Only the painted area is cut; the pattern's phase below is still counted from the uncut
    // rect.
    const CiRect r = CiRect::Intersection(rect, CiRect(0, 0, height, width));
    if (r.Empty())
        return;
    CImVector* base = picture->Get();
    const auto row = [&](int32_t y) { return base + size_t(y) * size_t(width); };
    if (!pattern) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                row(y)[x] = CImVector(kImage8Grey);
        return;
    }
    CHolder holdPattern(pattern);
    const auto pw = int32_t(pattern->UnitsPerRow()), ph = int32_t(pattern->TotalRows());
    if (!holdPattern.IsHeld() || pw <= 0 || ph <= 0)
        return;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const int32_t dy = y - rect.top;
        // With rect.top 10 and a pattern 4 rows high, rows 10 to 13 come from the pattern and row
        // 14 copies row 10. The second test matters when rect starts above the picture: with
        // rect.top -6, row 0 has dy 6, but row -4 does not exist, so pattern row 6 % 4 = 2 is
        // used.
        if (dy >= ph && y - ph >= r.top) {
            std::memcpy(static_cast<void*>(row(y) + r.left), row(y - ph) + r.left, size_t(r.Width()) * sizeof(CImVector));
            continue;
        }
        const CImVector* from = pattern->Get() + size_t(dy % ph) * size_t(pw);
        // x starts at r.left, which is not less than rect.left, so the remainder cannot be
        // negative.
        for (int32_t x = r.left; x < r.right; ++x)
            row(y)[x] = from[(x - rect.left) % pw];
    }
}

void DrawSelectionFrame(CImage* picture, const CiRect& grid, const CiRect& clip)
{
    if (!picture)
        return;
    CHolder hold(picture, true);
    if (!hold.IsHeld())
        return;
    const auto width = int32_t(picture->UnitsPerRow()), height = int32_t(picture->TotalRows());
    const CiRect inside = CiRect::Intersection(clip, CiRect(0, 0, height, width));
    // Right and bottom are exclusive: a grid over columns 10 to 19 has left 10 and right 20, the
    // outline spans 9 to 21, and the lines fall on columns 9 and 20, leaving the grid's own pixels
    // untouched.
    const CiRect outline(grid.top - 1, grid.left - 1, grid.bottom + 1, grid.right + 1);
    const auto put = [&](int32_t x, int32_t y) {
        if (y >= inside.top && y < inside.bottom && x >= inside.left && x < inside.right)
            picture->Get()[size_t(y) * size_t(width) + size_t(x)] = CImVector(kImage8FrameGrey);
    };
    for (int32_t x = outline.left; x < outline.right; ++x) {
        put(x, outline.top);
        put(x, outline.bottom - 1);
    }
    for (int32_t y = outline.top; y < outline.bottom; ++y) {
        put(outline.left, y);
        put(outline.right - 1, y);
    }
}
