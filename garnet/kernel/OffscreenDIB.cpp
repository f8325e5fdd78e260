#include "garnet/kernel/OffscreenDIB.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kOffscreenDIBMaxSide = 16384;

} // namespace

COffscreenDIB::~COffscreenDIB()
{
    Release_();
}

void COffscreenDIB::Release_()
{
    if (dc_) {
        if (selected_)
            platform::SelectObject(dc_, previous_);
        platform::DeleteDC(dc_);
    }
    if (bitmap_)
        platform::DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    selected_ = false;
    bits_ = nullptr;
    shadow_ = nullptr;
    memory_.clear();
    memory_.shrink_to_fit();
    width_ = height_ = bitsPerPixel_ = 0;
}

bool COffscreenDIB::Create(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    Release_();
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width < 1 || height < 1 || width > kOffscreenDIBMaxSide ||
        height > kOffscreenDIBMaxSide)
        return false;
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    // The context draws on a 32-bit bitmap; it is the pixel memory itself for a 32-bit image.
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = 32;
    void* pixels = nullptr;
    dc_ = platform::CreateCompatibleDC(nullptr);
    bitmap_ = dc_ ? platform::CreateDIBSection(header, &pixels) : nullptr;
    if (!bitmap_) {
        Release_();
        return false;
    }
    shadow_ = static_cast<uint32_t*>(pixels);
    if (bitsPerPixel == 32) {
        bits_ = static_cast<uint8_t*>(pixels);
        return true;
    }
    try {
        memory_.assign(size_t(ComputeRowBytes()) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        Release_();
        return false;
    }
    bits_ = memory_.data();
    return true;
}

int32_t COffscreenDIB::ComputeRowBytes() const
{
    return int32_t(((int64_t(bitsPerPixel_) * width_ + 31) / 32) * 4);
}

void COffscreenDIB::BitsToShadow_()
{
    if (bitsPerPixel_ != 24 || !bits_ || !shadow_)
        return;
    const int32_t row = ComputeRowBytes();
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* in = bits_ + size_t(y) * size_t(row);
        uint32_t* out = shadow_ + size_t(y) * size_t(width_);
        for (int32_t x = 0; x < width_; ++x, in += 3)
            out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
}

void COffscreenDIB::ShadowToBits_()
{
    if (bitsPerPixel_ != 24 || !bits_ || !shadow_)
        return;
    const int32_t row = ComputeRowBytes();
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* out = bits_ + size_t(y) * size_t(row);
        const uint32_t* in = shadow_ + size_t(y) * size_t(width_);
        for (int32_t x = 0; x < width_; ++x, out += 3) {
            out[0] = uint8_t(in[x]);
            out[1] = uint8_t(in[x] >> 8);
            out[2] = uint8_t(in[x] >> 16);
        }
    }
}

bool COffscreenDIB::Select()
{
    if (!dc_ || !bitmap_)
        return false;
    if (selected_)
        return true;
    BitsToShadow_();
    previous_ = platform::SelectObject(dc_, bitmap_);
    selected_ = true;
    return true;
}

bool COffscreenDIB::Restore()
{
    if (!dc_ || !selected_)
        return false;
    platform::SelectObject(dc_, previous_);
    previous_ = nullptr;
    selected_ = false;
    ShadowToBits_();
    return true;
}

bool COffscreenDIB::Draw(HDC target, int32_t x, int32_t y)
{
    if (!dc_ || !selected_ || !target)
        return false;
    BitsToShadow_();
    return platform::StretchBlt(target, x, y, width_, height_, dc_, 0, 0, width_, height_, platform::SRCCOPY);
}

void COffscreenDIB::DownSample(COffscreenDIB* target) const
{
    if (!target || !bits_ || !target->bits_ || bitsPerPixel_ != 24 || target->bitsPerPixel_ != 24 || height_ < 2 ||
        target->width_ < width_ / 2 || target->height_ < height_ / 2)
        return;
    const size_t in = size_t(ComputeRowBytes()), out = size_t(target->ComputeRowBytes());
    for (int32_t r = 0; r < height_ / 2; ++r) {
        const uint8_t* a = bits_ + size_t(2 * r) * in;
        const uint8_t* b = a + in;
        uint8_t* t = target->bits_ + size_t(r) * out;
        for (int32_t c = 0; c < width_ / 2; ++c, a += 6, b += 6, t += 3)
            for (int32_t k = 0; k < 3; ++k)
                t[k] = uint8_t((a[k] + a[k + 3] + b[k] + b[k + 3]) / 4);
    }
}

void COffscreenDIB::FlipRB()
{
    if (bitsPerPixel_ != 24 || !bits_)
        return;
    const size_t row = size_t(ComputeRowBytes());
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* p = bits_ + size_t(y) * row;
        for (int32_t x = 0; x < width_; ++x, p += 3) {
            const uint8_t blue = p[0];
            p[0] = p[2];
            p[2] = blue;
        }
    }
}

int32_t CAccum::Clear()
{
    count_ = 0;
    width_ = height_ = 0;
    words_ = 0;
    sums_.clear();
    sums_.shrink_to_fit();
    return 1;
}

int32_t CAccum::Add(const COffscreenDIB& image)
{
    if (count_ >= 256 || !image.Bits())
        return 0;
    const int32_t kind = image.BitsPerPixel() == 24 ? 0 : image.BitsPerPixel() == 32 ? 1 : -1;
    if (kind < 0)
        return 0;
    if (count_ == 0) {
        // Every byte of the pixel memory is summed, the rows' padding with them: a count of
        // pixel bytes alone would leave the tail of the last row out where rows are padded.
        const uint64_t words = uint64_t(image.ComputeRowBytes()) * uint64_t(image.Height()) / 4;
        try {
            sums_.assign(size_t(words) * 2, 0u);
        } catch (const std::bad_alloc&) {
            Clear();
            return 0;
        }
        kind_ = kind;
        words_ = uint32_t(words);
        width_ = image.Width();
        height_ = image.Height();
    } else if (kind != kind_ || image.Width() != width_ || image.Height() != height_) {
        return 0;
    }
    const uint8_t* bytes = image.Bits();
    for (uint32_t w = 0; w < words_; ++w, bytes += 4) {
        sums_[2 * w] += uint32_t(bytes[0]) + (uint32_t(bytes[1]) << 16);
        sums_[2 * w + 1] += uint32_t(bytes[2]) + (uint32_t(bytes[3]) << 16);
    }
    ++count_;
    return 1;
}

int32_t CAccum::Result(COffscreenDIB& out) const
{
    if (count_ == 0)
        return 0;
    const int32_t depth = kind_ == 0 ? 24 : 32;
    if (out.Width() != width_ || out.Height() != height_ || out.BitsPerPixel() != depth)
        if (!out.Create(width_, height_, depth))
            return 0;
    const uint32_t k = 65536u / count_;
    // The average rounded to the nearest: (L x k + L / 2 + 32768) / 65536 of each 16-bit lane.
    const auto lane = [k](uint32_t sum) { return uint8_t((uint64_t(sum) * k + sum / 2 + 32768u) >> 16); };
    uint8_t* bytes = out.Bits();
    for (uint32_t w = 0; w < words_; ++w, bytes += 4) {
        const uint32_t low = sums_[2 * w], high = sums_[2 * w + 1];
        bytes[0] = lane(low & 0xFFFFu);
        bytes[1] = lane(low >> 16);
        bytes[2] = lane(high & 0xFFFFu);
        bytes[3] = lane(high >> 16);
    }
    return 1;
}
