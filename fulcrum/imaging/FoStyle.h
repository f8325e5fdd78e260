#pragma once
// CFoStyle: everything needed to draw a text: an outline font, a 2x2 transform that sets size,
// slant and rotation, a colour, the justification of the text box around the drawing position,
// letter spacing, leading, a wrap width and its drawing flags. A style can be read from a 'fost'
// resource, which also names the font resource to use.
//
// 'fost' record (exactly 104 bytes, numbers big-endian):
//   0   4   tag "fost"
//   4   4   version "0100"
//   8   16  reserved
//   24  4   u32 font resource identity
//   28  32  font resource name, zero-terminated
//   60  16  f32 transform m00, m01, m10, m11
//   76  4   u32 colour 0xAARRGGBB
//   80  8   f32 justification x, y
//   88  4   f32 spacing (font units)
//   92  4   f32 leading (font units)
//   96  4   u32 wrap width (pixels)
//   100 4   u32 flags: 1 outline, 2 alpha, 4 a font is given, 8 by name, 16 the font resource
//           has the style's own name or identity, 32 ignore descent
//
// A style owns one share of its font (a shared resource object); a copy takes a share of its own.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/Matrix.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>

class CImage;
class COutlineFont;
class CResourceEnv;

extern const char* const kCFoStyleResType;

// The 'fost' record as plain fields, for code that writes or reads records itself.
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

    int32_t fontIdentity = 0;          // 24
    char fontName[kNameSize + 1] = {}; // 28, 32 bytes, zero-terminated (kept terminated here)
    float transform[4] = {};           // 60: m00, m01, m10, m11
    uint32_t color = 0;                // 76: 0xAARRGGBB
    float justification[2] = {};       // 80: x, y
    float spacing = 0;                 // 88: font units
    float leading = 0;                 // 92: font units
    uint32_t wrapWidth = 0;            // 96: pixels
    uint32_t flags = 0;                // 100

    // 2 unless the bytes are exactly one record with its tag and version.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, SFoStyleRecord& record);
    static void Write(const SFoStyleRecord& record, uint8_t (&bytes)[kSize]);
};

class CFoStyle : public CBaseObject {
public:
    static constexpr uint32_t kRecordSize = 104;
    enum EFlags : uint32_t {
        kOutlineFlag = 1,
        kAlphaFlag = 2,
        kHasFontFlag = 4,
        kFontByNameFlag = 8,
        kFontIsOwnFlag = 16,
        kIgDescFlag = 32,
    };

    CFoStyle() = default;
    // The last argument has no effect.
    CFoStyle(const C22Matrix& transform, const CImVector& color, bool alpha, bool);
    CFoStyle(const C22Matrix& transform, const CImVector& color, const C2Vector& justification, float spacing,
             float leading, bool alpha, bool outline, bool);
    CFoStyle(const CFoStyle& other);
    CFoStyle& operator=(const CFoStyle& other);
    ~CFoStyle() override;

    // False exactly when a font is set that has not been restored.
    bool IsValid() const;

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

    // Makes font current; the old one is given back when releaseOld is set. Always 0.
    int32_t SetFont(COutlineFont* font, bool releaseOld);
    // Obtains the "OutlineFont" resource of that identity or name shared (looked for in the
    // application's resource environment too) and makes it current; on failure the code (also in
    // err_) and the font is unchanged.
    [[nodiscard]] int32_t SetFont(CResourceEnv& env, int32_t identity, bool releaseOld);
    [[nodiscard]] int32_t SetFont(CResourceEnv& env, const char* name, bool releaseOld);

    // Reads a 'fost' resource, by name when name is given, else by identity.
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A new style read from a 'fost' resource; null and the code on failure.
    [[nodiscard]] static int32_t CreateFromRes(CFoStyle*& style, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CFoStyle*& style, CResourceEnv& env, const char* name);
    // The storage procedure of 'fost' records: byte order and the tag and version checked.
    static bool StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);

    // The pixel box the text covers drawn at origin; empty without a font.
    CiRect Bounds(const char* text, const C2Vector& origin, CIntlSupport::EEncoding encoding) const;
    // Rasterises the text into the image: 0 (also without a font, drawing nothing), 9 when
    // drawing failed.
    [[nodiscard]] int32_t Draw(const char* text, const C2Vector& origin, CImage* image,
                               CIntlSupport::EEncoding encoding) const;

private:
    template <class KeyT>
    int32_t SetSharedFont_(CResourceEnv& env, KeyT key, bool releaseOld);
    void GiveBackFont_();
    // A share of the font for this style when the font is a shared resource object.
    void TakeShare_();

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
