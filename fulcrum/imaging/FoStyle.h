#pragma once
// CFoStyle: everything needed to draw a text: an outline font, a 2x2 transform that sets size,
// slant and rotation, a colour, the justification of the text box around the drawing position,
// letter spacing, leading, a wrap width and its drawing flags.
//
// Outline fonts are not part of the framework yet: a style holds no font, measures every text
// as the empty rectangle and draws nothing, as a style without a font does.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/Matrix.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>

class CImage;
class COutlineFont;
class CResourceEnv;

// The 'fost' record: 104 bytes, big-endian.
struct SFoStyleRecord {
    static constexpr uint32_t kSize = 104;
    static constexpr uint32_t kNameSize = 32;
    enum EFlags : uint32_t {
        kOutline = 0x1,
        kAlpha = 0x2,
        kHasFont = 0x4,
        kFontByName = 0x8,
        kFontSelf = 0x10, // the font has the identity or name of this very record
        kIgnoreDescent = 0x20,
    };

    // 0 "fost", 4 "0100", 8..23 not read
    int32_t fontIdentity = 0;    // 24
    char fontName[kNameSize + 1] = {}; // 28, 32 bytes, zero-terminated (kept terminated here)
    float transform[4] = {};     // 60: m00, m01, m10, m11
    uint32_t color = 0;          // 76: 0xAARRGGBB
    float justification[2] = {}; // 80: x, y
    float spacing = 0;           // 88: font units
    float leading = 0;           // 92: font units
    uint32_t wrapWidth = 0;      // 96: pixels
    uint32_t flags = 0;          // 100

    // 2 unless the bytes are exactly one record with its tag and version.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, SFoStyleRecord& record);
    static void Write(const SFoStyleRecord& record, uint8_t (&bytes)[kSize]);
};

class CFoStyle : public CBaseObject {
public:
    CFoStyle() = default;
    // The last argument has no effect.
    CFoStyle(const C22Matrix& transform, const CImVector& color, bool alpha, bool);

    COutlineFont* Font() const { return font_; }
    const C22Matrix& Trans() const { return transform_; }
    void SetTrans(const C22Matrix& transform) { transform_ = transform; }
    const CImVector& Color() const { return color_; }
    void SetColor(const CImVector& color) { color_ = color; }
    const C2Vector& Just() const { return justification_; }
    void SetJust(const C2Vector& justification) { justification_ = justification; }
    float Spacing() const { return spacing_; }
    void SetSpacing(float spacing) { spacing_ = spacing; }
    float Leading() const { return leading_; }
    void SetLeading(float leading) { leading_ = leading; }
    uint32_t WrapWidth() const { return wrapWidth_; }
    void SetWrapWidth(uint32_t width) { wrapWidth_ = width; }
    bool Alpha() const { return alpha_; }
    void SetAlpha(bool alpha) { alpha_ = alpha; }
    bool Outline() const { return outline_; }
    void SetOutline(bool outline) { outline_ = outline; }
    bool IgDesc() const { return ignoreDescent_; }
    void SetIgDesc(bool ignore) { ignoreDescent_ = ignore; }

    // Subscribes the outline font resource of that name or identity: 28 (not implemented) while
    // the framework has no outline fonts.
    [[nodiscard]] int32_t SetFont(CResourceEnv& env, const char* name, bool releaseOld);
    [[nodiscard]] int32_t SetFont(CResourceEnv& env, int32_t identity, bool releaseOld);
    // Reads the 'fost' record of that name, or of that identity without a name: the transform,
    // colour, layout and flags, then the font it names (its code is returned).
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A new style read from a 'fost' record, owned by the caller; none on failure.
    [[nodiscard]] static int32_t CreateFromRes(CFoStyle*& style, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CFoStyle*& style, CResourceEnv& env, const char* name);
    // The rectangle the text covers drawn at the origin; empty without a font.
    CiRect Bounds(const char* text, const C2Vector& origin, CIntlSupport::EEncoding encoding) const;
    // Rasterises the text into the image: 0 (also without a font, drawing nothing), 9 when
    // rasterising failed.
    [[nodiscard]] int32_t Draw(const char* text, const C2Vector& origin, CImage* image,
                               CIntlSupport::EEncoding encoding) const;

private:
    COutlineFont* font_ = nullptr;
    C22Matrix transform_{12, 0, 0, 12};
    CImVector color_{0xFF000000u};
    C2Vector justification_;
    float spacing_ = 0;
    float leading_ = 1;
    uint32_t wrapWidth_ = 0;
    bool alpha_ = false;
    bool outline_ = false;
    bool ignoreDescent_ = false;
};
