#pragma once
// CShadowData: the parameters of a drop shadow or a glow, as elements keep them and hand them to
// CImage::MakeShadow whenever the shadow picture has to be rebuilt. The record computes nothing.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>

class CShadowData : public CBaseObject {
public:
    // The form of the picture MakeShadow builds.
    enum EShadowStyle : int32_t {
        kShadowComposited = 0, // the image composited over its shadow
        kShadowInAlpha = 1,    // a copy of the image whose alpha holds the shadow
        kShadowCompressed = 2, // the shadow's alpha only, four pixels to a 32-bit unit
    };

    CShadowData(const C2iVector& offset, uint32_t blurRadius, float opacity, const CiRect& bounds, bool normalize,
                EShadowStyle style, bool noAlphaOpt);
    CShadowData(const CShadowData& other) = default;
    CShadowData& operator=(const CShadowData& other) = default;

    const C2iVector& Offset() const { return offset_; }
    uint32_t BlurRadius() const { return blurRadius_; }
    float Opacity() const { return opacity_; }
    const CiRect& Bounds() const { return bounds_; }
    bool Normalize() const { return normalize_ != 0; }
    EShadowStyle Style() { return style_; }
    EShadowStyle Style() const { return style_; }
    bool NoAlphaOpt() const { return noAlphaOpt_ != 0; }

    void SetOffset(const C2iVector& offset) { offset_ = offset; }
    void SetBlurRadius(uint32_t radius) { blurRadius_ = radius; }
    void SetOpacity(float opacity) { opacity_ = opacity; }
    void SetBounds(const CiRect& bounds) { bounds_ = bounds; }
    void SetNormalize(bool on) { normalize_ = on; }
    void SetStyle(EShadowStyle style) { style_ = style; }
    void SetNoAlphaOpt(bool on) { noAlphaOpt_ = on; }

private:
    C2iVector offset_;         // pixels, x to the right, y downwards
    uint32_t blurRadius_;      // pixels
    float opacity_;            // 0.0 .. 1.0
    CiRect bounds_;            // logical; empty: no bounds
    uint8_t normalize_;        // fade the shadow to zero where the bounds cut it
    EShadowStyle style_;
    uint8_t noAlphaOpt_;       // styles 1 and 2: keep shadow under opaque pixels
};
