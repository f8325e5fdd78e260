#include "garnet/kernel/GarnetTexture.h"

#include <cstring>
#include <new>

void CGarnetTexture::AllocTexture(uint32_t width, uint32_t height)
{
    const uint64_t count = uint64_t(width) * height;
    if (count != uint64_t(width_) * height_) {
        texels_.reset();
        if (count) {
            texels_.reset(new (std::nothrow) uint8_t[count * 4]);
            if (!texels_) {
                width_ = height_ = 0;
                return;
            }
            std::memset(texels_.get(), 0, count * 4);
        }
    }
    width_ = width;
    height_ = height;
}

void CGarnetTexture::SetTexel(uint32_t x, uint32_t y, const uint8_t* rgba)
{
    if (x >= width_ || y >= height_ || !texels_)
        return;
    std::memcpy(texels_.get() + (uint64_t(y) * width_ + x) * 4, rgba, 4);
}
