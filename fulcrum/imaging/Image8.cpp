#include "fulcrum/imaging/Image8.h"

#include <new>

#include "fulcrum/imaging/Image.h"

CImage8::CImage8(const CIm8Creation& creation) : CIm8Grid(creation), display_(new (std::nothrow) uint32_t[kColours]())
{
}

CImage8::~CImage8() = default;

namespace {

// The source coordinate of destination coordinate i when n source units span m.
int32_t Image8NearestIndex(int32_t i, int32_t n, int32_t m)
{
    return m > 0 ? int32_t(int64_t(i) * n / m) : 0;
}

} // namespace

bool CImage8::CopyFrom(CImage8& source)
{
    CIm8Navigator from(&source);
    CIm8Navigator to(this, nullptr, true, true);
    if (!from.IsValid() || !to.IsValid())
        return false;
    const int32_t sw = from.TotalX(), sh = from.TotalY(), dw = to.TotalX(), dh = to.TotalY();
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = Image8NearestIndex(y, sh, dh);
        for (int32_t x = 0; x < dw; ++x)
            *to.AtAbs(x, y) = *from.AtAbs(Image8NearestIndex(x, sw, dw), sy);
    }
    for (uint32_t i = 0; i < kColours; ++i)
        palette[i] = source.palette[i];
    return true;
}

bool CImage8::Draw(CImage* destination, const CiRect& rect)
{
    if (!destination || !display_ || rect.Empty())
        return false;
    const CiRect area = CiRect::Intersection(rect, destination->TotalArea());
    if (area.Empty())
        return true;
    CIm8Navigator from(this);
    CiRect whole = destination->TotalArea();
    CImNavigator to(destination, &whole, true, true);
    if (!from.IsValid() || !to.IsValid())
        return false;
    const int32_t sw = from.TotalX(), sh = from.TotalY();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const int32_t sy = Image8NearestIndex(y - rect.top, sh, rect.Height());
        for (int32_t x = area.left; x < area.right; ++x) {
            const uint8_t index = from.AtAbs(Image8NearestIndex(x - rect.left, sw, rect.Width()), sy)->Get();
            to.AtAbs(x, y)->Set(0xFF000000u | (display_[index] & 0x00FFFFFFu));
        }
    }
    return true;
}

bool PushPalette(CImage8* image)
{
    uint32_t* display = image ? image->DisplayTable() : nullptr;
    if (!display)
        return false;
    for (uint32_t i = 0; i < CImage8::kColours; ++i)
        display[i] = image->palette[i] & 0x00FFFFFFu;
    return true;
}
