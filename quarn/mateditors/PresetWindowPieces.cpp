/*
 * Works out a scroller's geometry, renames entries in a table, makes thumbnails opaque, turns an
 * image into a bitmap, copies an element's pixels and asks whether a library is read-only. The
 * functions share no state and can be called in any order. Those that touch pixels first take a
 * CHolder on the image and give up with a failure result when the hold is refused, so pixel
 * pointers are used only while their holder lives.
 */
#include "quarn/mateditors/PresetWindowPieces.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"

SPresetScroller LayoutPresetScroller(int32_t presets, int32_t scrollPosition)
{
    SPresetScroller out;
    double factor = 1.0;
    if (presets >= 51) {
        // Rows that do not fit in the five shown, with a part-filled row counted whole: 73 presets
        // make 8 rows, so 3 here. At scroll position 30 the factor is 30 / 10 / 3 = 1, the thumb
        // is 214 - 30 = 184 high and its top is 30 + 10 = 40.
        out.rows = std::max(1, (presets + 9) / 10 - 5);
        factor = double(scrollPosition) / 10.0 / double(out.rows);
    }
    // The floor of 40 takes over from 18 hidden rows, where 214 - 180 would leave 34.
    out.thumbHeight = std::max(214 - 10 * out.rows, 40);
    out.thumbTop = int32_t(double(214 - out.thumbHeight) * factor + 10.0);
    return out;
}

bool RenameTableEntry(SNamedEntry* entries, uint32_t count, int32_t id, const char* name)
{
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].id == id) {
            std::strncpy(entries[i].name, name ? name : "", sizeof entries[i].name - 1);
            // strncpy writes no terminator when the name fills the space, so the last byte is set
            // by hand.
            entries[i].name[sizeof entries[i].name - 1] = 0;
            return true;
        }
    return false;
}

bool MakeThumbnailOpaque(CImage& image)
{
    CHolder hold(&image, true, true);
    if (!hold.IsHeld())
        return false;
    const uint32_t count = image.UnitsPerRow() * image.TotalRows();
    // An empty image leaves here, before the count is used as a divisor below.
    if (count == 0)
        return false;
    CImVector* pixels = image.Get();
    // One non-zero alpha is enough to treat the alpha as meaningful and leave the image untouched.
    for (int32_t probe = 0; probe < 10000; ++probe)
        if (uint32_t(pixels[CRandom::uint32_(CRandom::gs) % count]) >> 24)
            return false;
    for (uint32_t i = 0; i < count; ++i)
        pixels[i] = CImVector(uint32_t(pixels[i]) | 0xFF000000u);
    return true;
}

namespace {

void PutDibLE(std::vector<uint8_t>& out, size_t at, uint32_t value, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

} // namespace

std::vector<uint8_t> ImageToDIB(CImage& image)
{
    CHolder hold(&image);
    if (!hold.IsHeld() || !image.Get())
        return {};
    const uint32_t w = image.UnitsPerRow(), h = image.TotalRows();
    // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and gets 16. The padding stays
    // zero from the vector's fill.
    const uint32_t rowBytes = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> out(40 + size_t(rowBytes) * h, 0);
    PutDibLE(out, 0, 40, 4);          // header size
    PutDibLE(out, 4, w, 4);           // width
    PutDibLE(out, 8, h, 4);           // height: positive, rows bottom-up
    PutDibLE(out, 12, 1, 2);          // planes
    PutDibLE(out, 14, 24, 2);         // bits a pixel
    PutDibLE(out, 16, 0, 4);          // no compression
    PutDibLE(out, 20, rowBytes * h, 4);  // image bytes
    for (uint32_t y = 0; y < h; ++y) {
        const CImVector* in = image.Get() + size_t(y) * w;
        // Source row 0 lands in the last bitmap row.
        uint8_t* row = out.data() + 40 + size_t(h - 1 - y) * rowBytes;
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = uint32_t(in[x]);
            row[3 * x] = uint8_t(p);
            row[3 * x + 1] = uint8_t(p >> 8);
            row[3 * x + 2] = uint8_t(p >> 16);
        }
    }
    return out;
}

int32_t CopyImagePixels(CImElement* element, CImage& out)
{
    CImage* picture = element ? element->Image() : nullptr;
    if (!picture)
        return kErrOutOfMemory;
    CHolder from(picture);
    if (!from.IsHeld() || !picture->Get())
        return kErrOutOfMemory;
    const uint32_t w = picture->UnitsPerRow(), h = picture->TotalRows();
    if (!out.Resize(w, h, w * 4, false, false))
        return kErrOutOfMemory;
    CHolder to(&out, true, true);
    if (!to.IsHeld() || !out.Get())
        return kErrOutOfMemory;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            out.Get()[size_t(y) * out.UnitsPerRow() + x] = picture->Get()[size_t(y) * w + x];
    return kNoErr;
}

bool IsLibraryReadOnly(CQuarnDataFile5* library)
{
    uint8_t readOnly = 0;
    // A failed query counts as not read-only, as does a null library.
    return library && library->IsReadOnly(readOnly) == 0 && readOnly != 0;
}
