/*
 * Turns pictures into 24-bit or 32-bit bitmap bytes for the clipboard and brings clipboard bitmaps
 * back, as a new document picture or merged into the colour or alpha of an existing one. Both
 * paste routes go through one helper that fetches the image and settles its alpha before the
 * pixels are used. Pixels are 32-bit values with alpha in the top byte, then red, green and blue.
 */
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

// The weights add up to 100, so the result stays within 0 to 255 and fits the alpha byte: pure red
// gives 255 * 30 / 100 = 76, and three equal channels give that same value back. An alpha copied
// as three equal bytes therefore pastes back unchanged.
uint32_t PictureClipboardGrey(uint32_t p)
{
    return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
}

} // namespace

int32_t gPictureClipboardOSType = 1;

std::vector<uint8_t> EncodePictureDib(CImage* image, EClipPart part)
{
    std::vector<uint8_t> out;
    if (!image)
        return out;
    CImNavigator nav(image, nullptr, false, false);
    if (!nav.IsValid() || nav.TotalX() <= 0 || nav.TotalY() <= 0)
        return out;
    const uint32_t w = uint32_t(nav.TotalX()), h = uint32_t(nav.TotalY());
    // A large whole picture on the family whose clipboard cannot take it goes as its colour.
    if (part == kClipWhole && gPictureClipboardOSType == 3 && uint64_t(w) * h > 4410000u)
        part = kClipColour;
    const uint32_t bits = part == kClipWhole ? 32 : 24;
    // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes with 3 of padding.
    const size_t stride = size_t((uint64_t(w) * bits + 31) / 32) * 4;
    try {
        // Zero filling supplies the row padding and the header fields that are not set below.
        out.assign(kPictureClipboardHeader + stride * h, 0);
    } catch (const std::bad_alloc&) {
        out.clear();
        return out;
    }
    PictureClipboardPut32(out, 0, kPictureClipboardHeader);
    PictureClipboardPut32(out, 4, w);
    PictureClipboardPut32(out, 8, h);
    out[12] = 1;             // planes
    out[14] = uint8_t(bits); // compression, sizes, resolutions and colour counts stay 0
    uint8_t* at = out.data() + kPictureClipboardHeader;
    for (uint32_t row = h; row-- > 0; at += stride) {
        const CImVector* pixels = nav.AtAbs(0, int32_t(row));
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = pixels[x].Get();
            if (part == kClipWhole) {
                PictureClipboardPut32(out, size_t(at - out.data()) + 4 * x, p);
            } else if (part == kClipColour) {
                at[3 * x] = uint8_t(p), at[3 * x + 1] = uint8_t(p >> 8), at[3 * x + 2] = uint8_t(p >> 16);
            } else {
                at[3 * x] = at[3 * x + 1] = at[3 * x + 2] = uint8_t(p >> 24);
            }
        }
    }
    return out;
}

bool EnsureTwoRows(CImage* image)
{
    if (!image || !image->IsValid())
        return false;
    const CiRect area = image->TotalArea();
    if (area.Height() <= 0 || area.Width() <= 0)
        return false;
    if (area.Height() != 1)
        return true;
    if (!image->Resize(uint32_t(area.Width()), 2, 0, true, false))
        return false;
    // Made after the resize, because the walk has to cover the new second row.
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid() || nav.TotalY() < 2)
        return false;
    for (int32_t x = 0; x < nav.TotalX(); ++x)
        *nav.AtAbs(x, 1) = *nav.AtAbs(x, 0);
    return true;
}

bool CopyPictureToClipboard(CImage* image, EClipPart part, HWND window)
{
    // Encoding comes before the clipboard is opened, so a picture that cannot be encoded leaves it
    // untouched.
    std::vector<uint8_t> dib = EncodePictureDib(image, part);
    if (dib.empty() || !platform::OpenClipboard(window))
        return false;
    const bool taken = platform::SetClipboardDib(std::move(dib));
    platform::CloseClipboard();
    return taken;
}

namespace {

// The clipboard's bitmap as a new image (null when there is none or it is damaged); a bitmap
// without any alpha becomes opaque.
CImage* PictureClipboardImage(HWND window)
{
    CImage* image = ImageFromClipboard(window);
    if (image && !MakeOpaqueWithoutAlpha(image)) {
        delete image;
        return nullptr;
    }
    return image;
}

} // namespace

bool MakeOpaqueWithoutAlpha(CImage* image)
{
    CImNavigator nav(image, nullptr, true, true);
    if (!image || !nav.IsValid())
        return false;
    // One pixel with nonzero alpha is enough to leave the whole picture as it is, and the search
    // stops there.
    bool anyAlpha = false;
    for (int32_t y = 0; y < nav.TotalY() && !anyAlpha; ++y)
        for (int32_t x = 0; x < nav.TotalX() && !anyAlpha; ++x)
            anyAlpha = nav.AtAbs(x, y)->A_() != 0;
    if (!anyAlpha)
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                *nav.AtAbs(x, y) = CImVector(nav.AtAbs(x, y)->Get() | 0xFF000000u);
    return true;
}

C3dCImage* PasteClipboardPicture(HWND window)
{
    return AdoptDocumentPicture(PictureClipboardImage(window));
}

bool PastePartFromClipboard(CImage* image, EClipPart part)
{
    if (!image)
        return false;
    // The unique_ptr frees the image on each return. It is declared before the navigator that
    // reads it, so that navigator is destroyed first.
    std::unique_ptr<CImage> pasted(PictureClipboardImage(0));
    if (!pasted)
        return false;
    CImNavigator from(pasted.get(), nullptr, false, false);
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid() || !from.IsValid())
        return false;
    // Both pictures are aligned at their top left: 64 x 64 pasted into 256 x 32 changes 64 x 32
    // pixels and the rest stays.
    const int32_t cw = std::min(nav.TotalX(), from.TotalX()), ch = std::min(nav.TotalY(), from.TotalY());
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            CImVector& target = *nav.AtAbs(x, y);
            const uint32_t p = from.AtAbs(x, y)->Get();
            // kClipWhole does not take this branch; it is handled like kClipColour and keeps the
            // target's alpha.
            if (part == kClipAlpha)
                target = CImVector((target.Get() & 0xFFFFFFu) | PictureClipboardGrey(p) << 24);
            else
                target = CImVector((target.Get() & 0xFF000000u) | (p & 0xFFFFFFu));
        }
    return true;
}
