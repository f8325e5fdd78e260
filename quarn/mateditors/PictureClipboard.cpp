#include "quarn/mateditors/PictureClipboard.h"

#include <algorithm>
#include <memory>
#include <new>

#include "fulcrum/imaging/Image.h"
#include "platform/Clipboard.h"
#include "quarn/material/3dCImage.h"
#include "quarn/terrain/TerrainExport.h"

namespace {

constexpr uint32_t kPictureClipboardHeader = 40;


void PictureClipboardPut32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t PictureClipboardGrey(uint32_t p)
{
    return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
}

} // namespace

std::vector<uint8_t> EncodePictureDib(CImage* image, EClipPart part)
{
    std::vector<uint8_t> out;
    if (!image)
        return out;
    CImNavigator nav(image, nullptr, false, false);
    if (!nav.IsValid() || nav.TotalX() <= 0 || nav.TotalY() <= 0)
        return out;
    const uint32_t w = uint32_t(nav.TotalX()), h = uint32_t(nav.TotalY());
    out.assign(kPictureClipboardHeader + size_t(w) * h * 4, 0);
    PictureClipboardPut32(out, 0, kPictureClipboardHeader);
    PictureClipboardPut32(out, 4, w);
    PictureClipboardPut32(out, 8, h);
    out[12] = 1;   // planes
    out[14] = 32;  // bits per pixel; compression 0
    PictureClipboardPut32(out, 20, w * h * 4);
    size_t at = kPictureClipboardHeader;
    for (uint32_t row = h; row-- > 0;)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t p = nav.AtAbs(int32_t(x), int32_t(row))->Get();
            if (part == kClipColour)
                p |= 0xFF000000u;
            else if (part == kClipAlpha) {
                const uint32_t a = p >> 24;
                p = 0xFF000000u | a << 16 | a << 8 | a;
            }
            PictureClipboardPut32(out, at, p);  // little-endian: blue, green, red, alpha
            at += 4;
        }
    return out;
}

bool CopyPictureToClipboard(CImage* image, EClipPart part)
{
    std::vector<uint8_t> dib = EncodePictureDib(image, part);
    return !dib.empty() && platform::SetClipboardDib(std::move(dib));
}

namespace {

// The clipboard's bitmap as a new image (null when there is none or it is damaged); a bitmap
// without any alpha becomes opaque.
CImage* PictureClipboardImage()
{
    CImage* image = nullptr;
    if (PasteClipboardImage(image) != 0 || !image)
        return nullptr;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid()) {
        delete image;
        return nullptr;
    }
    bool anyAlpha = false;
    for (int32_t y = 0; y < nav.TotalY() && !anyAlpha; ++y)
        for (int32_t x = 0; x < nav.TotalX() && !anyAlpha; ++x)
            anyAlpha = nav.AtAbs(x, y)->A_() != 0;
    if (!anyAlpha)
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                *nav.AtAbs(x, y) = CImVector(nav.AtAbs(x, y)->Get() | 0xFF000000u);
    return image;
}

} // namespace

C3dCImage* PastePictureFromClipboard()
{
    return AdoptDocumentPicture(PictureClipboardImage());
}

bool PastePartFromClipboard(CImage* image, EClipPart part)
{
    if (!image)
        return false;
    std::unique_ptr<CImage> pasted(PictureClipboardImage());
    if (!pasted)
        return false;
    CImNavigator from(pasted.get(), nullptr, false, false);
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid() || !from.IsValid())
        return false;
    const int32_t cw = std::min(nav.TotalX(), from.TotalX()), ch = std::min(nav.TotalY(), from.TotalY());
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            CImVector& target = *nav.AtAbs(x, y);
            const uint32_t p = from.AtAbs(x, y)->Get();
            if (part == kClipAlpha)
                target = CImVector((target.Get() & 0xFFFFFFu) | PictureClipboardGrey(p) << 24);
            else
                target = CImVector((target.Get() & 0xFF000000u) | (p & 0xFFFFFFu));
        }
    return true;
}
