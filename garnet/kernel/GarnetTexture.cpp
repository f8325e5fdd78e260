/*
 * Keeps a texel buffer in main memory and leaves upload, binding and deletion to the context. The
 * texel pointer steers it: without a buffer, writes and uploads do nothing and activation turns
 * texturing off. Calls that may change texels clear a cached opacity verdict, which IsOpaque works
 * out again when next asked.
 */
#include "garnet/kernel/GarnetTexture.h"

#include <cstring>
#include <new>

#include "garnet/kernel/GarnetContext.h"

CGarnetTexture::~CGarnetTexture()
{
    ReleaseTexture();
}

void CGarnetTexture::AllocTexture(uint32_t width, uint32_t height)
{
    opacity_ = 0;
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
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
    opacity_ = 0;
    // In a texture 4 wide, texel (1, 2) has index 9 and fills bytes 36 to 39.
    std::memcpy(texels_.get() + (uint64_t(y) * width_ + x) * 4, rgba, 4);
}

void CGarnetTexture::GenerateTexture()
{
    if (!width_ || !height_ || !texels_)
        return;
    if (CGarnetContext* context = CGarnetContext::Context())
        context->GenerateTexture(*this);
}

void CGarnetTexture::ActiveTexture()
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    if (!texels_)
        context->DeactivateTexture();
    else
        context->ActivateTexture(*this);
}

void CGarnetTexture::ReleaseTexture()
{
    if (!texels_)
        return;
    // Without a context (it went first) there is no OpenGL texture left to delete.
    if (CGarnetContext* context = CGarnetContext::m_pGarnetContext)
        context->DeleteTexture(texId_);
    texId_ = 0;
    texels_.reset();
    opacity_ = 0;
}

bool CGarnetTexture::IsOpaque() const
{
    if (opacity_ == 0) {
        // Presumed opaque, which is also the answer without texels; the scan ends at the first
        // alpha other than 255.
        opacity_ = 1;
        if (texels_) {
            const uint64_t count = uint64_t(width_) * height_;
            for (uint64_t i = 0; i < count && opacity_ == 1; ++i)
                if (texels_[i * 4 + 3] != 255)
                    opacity_ = 2;
        }
    }
    return opacity_ == 1;
}
