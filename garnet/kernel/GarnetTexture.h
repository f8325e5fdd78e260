#pragma once
// CGarnetTexture: an RGBA texture of the preview, four bytes per texel (red, green, blue,
// alpha), row after row; texel (x, y) lies at index x + y x width. The context uploads it as a
// mipmapped OpenGL texture the first time it is drawn, and again when OpenGL has lost it. Its
// last release deletes the OpenGL texture, so it must come while the context is current.

#include <cstdint>
#include <memory>

#include "garnet/kernel/Referenced.h"

class CGarnetTexture : public CReferenced {
public:
    CGarnetTexture() = default;
    ~CGarnetTexture() override;
    CGarnetTexture(const CGarnetTexture&) = delete;
    CGarnetTexture& operator=(const CGarnetTexture&) = delete;

    // A texture of width x height texels, all 0. When the texel count stays the same the texels
    // are kept (even if the shape changes); a count of 0 leaves none.
    void AllocTexture(uint32_t width, uint32_t height);
    // Stores the four bytes at (x, y); coordinates outside the texture are ignored.
    void SetTexel(uint32_t x, uint32_t y, const uint8_t* rgba);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    const uint8_t* Texels() const { return texels_.get(); }
    uint32_t GetTexId() const { return texId_; }
    void SetTexId(uint32_t id) { texId_ = id; }

    // Uploads the texels through the context (when there are texels and a size).
    void GenerateTexture();
    // Binds the texture for drawing; without texels, switches texturing off.
    void ActiveTexture();
    // Deletes the OpenGL texture and frees the texels; the size stays.
    void ReleaseTexture();
    // Whether every texel's alpha is 255 (true without texels); found once per change.
    bool IsOpaque() const;

private:
    std::unique_ptr<uint8_t[]> texels_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t texId_ = 0;  // the uploaded texture's name; 0 until uploaded
    // 0 not known, 1 opaque, 2 some texel is not.
    mutable uint8_t opacity_ = 0;
};
