#include "quarn/mateditors/PictureClipboard.h"

#include <algorithm>

#include "fulcrum/imaging/Image.h"
#include "platform/Clipboard.h"
#include "quarn/material/3dCImage.h"

namespace {

constexpr uint32_t kPictureClipboardHeader = 40;
constexpr int64_t kPictureClipboardMaxSide = 32768;

uint32_t PictureClipboardU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t PictureClipboardU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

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

bool DecodePictureDib(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& argb)
{
    if (!data || size < kPictureClipboardHeader)
        return false;
    const uint32_t headerSize = PictureClipboardU32(data);
    const int64_t w = int32_t(PictureClipboardU32(data + 4));
    const int64_t hSigned = int32_t(PictureClipboardU32(data + 8));
    const uint16_t planes = PictureClipboardU16(data + 12);
    const uint16_t depth = PictureClipboardU16(data + 14);
    const uint32_t compression = PictureClipboardU32(data + 16);
    const uint32_t coloursUsed = PictureClipboardU32(data + 32);
    const int64_t h = hSigned < 0 ? -hSigned : hSigned;
    if (headerSize < kPictureClipboardHeader || headerSize > size || w <= 0 || h <= 0 ||
        w > kPictureClipboardMaxSide || h > kPictureClipboardMaxSide || planes != 1 || (depth != 24 && depth != 32) ||
        (compression != 0 && !(compression == 3 && depth == 32)) || coloursUsed > 256)
        return false;
    uint64_t offset = headerSize;
    if (compression == 3 && headerSize == kPictureClipboardHeader)
        offset += 12;  // the three colour masks
    offset += uint64_t(coloursUsed) * 4;
    const uint64_t stride = (uint64_t(w) * depth + 31) / 32 * 4;
    if (offset > size || stride * uint64_t(h) > size - offset)
        return false;
    width = uint32_t(w);
    height = uint32_t(h);
    argb.assign(size_t(w) * size_t(h), 0);
    bool anyAlpha = false;
    for (int64_t y = 0; y < h; ++y) {
        const int64_t fileRow = hSigned < 0 ? y : h - 1 - y;
        const uint8_t* row = data + offset + uint64_t(fileRow) * stride;
        for (int64_t x = 0; x < w; ++x) {
            uint32_t p;
            if (depth == 32) {
                p = PictureClipboardU32(row + x * 4);
                anyAlpha = anyAlpha || (p >> 24) != 0;
            } else {
                const uint8_t* b = row + x * 3;
                p = 0xFF000000u | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
            }
            argb[size_t(y * w + x)] = p;
        }
    }
    if (depth == 32 && !anyAlpha)
        for (uint32_t& p : argb)
            p |= 0xFF000000u;
    return true;
}

bool CopyPictureToClipboard(CImage* image, EClipPart part)
{
    std::vector<uint8_t> dib = EncodePictureDib(image, part);
    return !dib.empty() && platform::SetClipboardDib(std::move(dib));
}

C3dCImage* PastePictureFromClipboard(CSpoolSys* system)
{
    if (!system || !platform::ClipboardHasDib())
        return nullptr;
    const std::vector<uint8_t> dib = platform::GetClipboardDib();
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!DecodePictureDib(dib.data(), dib.size(), w, h, pixels))
        return nullptr;
    C3dCImage* picture = NewDocumentPicture(system, w, h);
    if (!picture)
        return nullptr;
    CImNavigator nav(picture->Image(), nullptr, true, true);
    if (!nav.IsValid() || uint32_t(nav.TotalX()) != w || uint32_t(nav.TotalY()) != h) {
        CPictureHolder::DropUse(picture);
        return nullptr;
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            *nav.AtAbs(int32_t(x), int32_t(y)) = CImVector(pixels[size_t(y) * w + x]);
    return picture;
}

bool PastePartFromClipboard(CImage* image, EClipPart part)
{
    if (!image || !platform::ClipboardHasDib())
        return false;
    const std::vector<uint8_t> dib = platform::GetClipboardDib();
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!DecodePictureDib(dib.data(), dib.size(), w, h, pixels))
        return false;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return false;
    const int32_t cw = std::min(nav.TotalX(), int32_t(w)), ch = std::min(nav.TotalY(), int32_t(h));
    for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
            CImVector& target = *nav.AtAbs(x, y);
            const uint32_t p = pixels[size_t(y) * w + size_t(x)];
            if (part == kClipAlpha)
                target = CImVector((target.Get() & 0xFFFFFFu) | PictureClipboardGrey(p) << 24);
            else
                target = CImVector((target.Get() & 0xFF000000u) | (p & 0xFFFFFFu));
        }
    return true;
}
