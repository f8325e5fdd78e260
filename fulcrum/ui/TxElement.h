#pragma once
// CTxElement: an image element that also shows one line or block of text in an outline-font
// style. The text is a string (the caller's, or a private copy in a buffer of a chosen size, in
// any of the framework's encodings) or, without one, the current entry of a text list. It is
// drawn at the text logical origin with its own opacity, shadow and glow, by default through a
// cache of the rendered glyphs that a colour change only recolours. A style without an outline
// font shows nothing.
//
// Strings: the element frees only the private copies it made itself, when a release argument
// asks and always when it is destroyed. A caller's string stays the caller's, whatever the
// release arguments say, so that a string kept by the caller (or not from the framework pool at
// all) is never freed, and replacing a string by itself never frees it.

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/ui/ImElement.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class CFoStyle;
class CIxText;

// The 'txel' record: 268 bytes, big-endian; a 16-bit string big-endian too.
struct STxElementRecord {
    static constexpr uint32_t kSize = 268;
    static constexpr uint32_t kStringSize = 64;
    static constexpr uint32_t kNameSize = 32;

    enum EFlags : uint32_t {
        kHasString = 0x1,        // the record's string becomes a private copy
        kDestructString = 0x2,
        kHasText = 0x4,          // a text list
        kTextByName = 0x8,
        kTextSelf = 0x10,        // the list has the identity or name of this very record
        kHasStyle = 0x20,
        kStyleByName = 0x40,
        kStyleSelf = 0x80,
        kHasShadow = 0x100,
        kShadowOnPhysical = 0x200,
        kResize = 0x400,         // resize the element around its text
        kResizeDeltas = 0x800,   // the resize also sets the physical margin
        kHasGlow = 0x8000,
        kGlowOnPhysical = 0x10000,
        kGlowUseFill = 0x20000,
        kGlowAuto = 0x40000,
    };

    // 0 "txel", 4 "0100", 8..22 not read
    uint8_t encoding = 0;            // 23: CIntlSupport::EEncoding
    std::string string;              // 24, 64 bytes: zero-terminated bytes, or with encoding 1
                                     // at most 32 16-bit units, held here in the machine's order
    uint32_t bufferSize = 0;         // 88, bytes
    int32_t textIdentity = 0;        // 92
    std::string textName;            // 96, 32 bytes
    uint32_t textIndex = 0;          // 128
    int32_t styleIdentity = 0;       // 132
    std::string styleName;           // 136, 32 bytes; 168..203 not read
    float lorg[2] = {};              // 204, 208: text logical origin
    uint32_t textLayer = 0;          // 212
    elkind::SPieces pieces;          // 216: shadow, glow and opacity, 48 bytes
    uint32_t flags = 0;              // 264

    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, STxElementRecord& record);
    static void Write(const STxElementRecord& record, uint8_t (&bytes)[kSize]);
};

std::ostream& operator<<(std::ostream& out, const STxElementRecord& record);

class CTxElement : public CImElement {
public:
    static constexpr uint32_t kTxel = FourCC("txel");
    using EEncoding = CIntlSupport::EEncoding;

    explicit CTxElement(const CElemCreate& creation);
    ~CTxElement() override;

    bool IsValid() const;

    // ---- Queries ----
    uint32_t Identity() const override { return kTxel; }
    const char* TxString() const { return string_; }
    CIxText* TxText() const { return text_; }
    CFoStyle* TxStyle() const { return style_; }
    EEncoding TxStringEncoding() const { return encoding_; }
    const C2Vector& TxLogicalOrigin() const { return lorg_; }
    uint32_t TxLayer() const { return layer_; }
    const CShadowData& TxShadowData() const { return txFx_.shadow.data; }
    uint32_t TxShadowLayer() const { return txFx_.shadow.layer; }
    const CShadowData& TxGlowData() const { return txFx_.glow.data; }
    const CImVector& TxGlowColor() const { return txFx_.glowColor; }
    uint32_t TxGlowLayer() const { return txFx_.glow.layer; }
    float TxOpacity() const { return txFx_.opacity; }
    bool TxHasShadow() const { return txFx_.shadow.has; }
    bool TxShadowOnPhysical() const { return txFx_.shadow.onPhysical; }
    bool TxHasGlow() const { return txFx_.glow.has; }
    bool TxGlowOnPhysical() const { return txFx_.glow.onPhysical; }
    bool TxGlowUseFillColor() const { return txFx_.glowUseFill; }
    bool TxGlowAuto() const { return txFx_.glowAuto; }
    bool TxDestructString() const { return destructString_; }
    bool TxCache() const { return cacheOn_; }
    // The masks and the text cache; none until drawing makes them.
    CImage* TxShadow() const { return txFx_.shadow.mask; }
    CImage* TxGlow() const { return txFx_.glow.mask; }
    CImage* TxCacheImage() const { return cache_; }
    // Whether the element holds its string's buffer.
    bool TxOwnsString() const { return ownString_; }
    void SetTxDestructString(bool on) { destructString_ = on; }
    // A string or a list, and a style.
    bool TxCanRender() const;
    bool TxSeeThrough() const { return txFx_.opacity < 1.0f; }

    // ---- Texts ----
    // Shows the caller's text, which the caller keeps alive.
    int32_t SetTxString(const char* text, bool releaseOld, bool shadow, bool glow, bool invalidate, EEncoding encoding);
    // A private copy in a zero-filled buffer of bufferSize bytes, raised to what the text needs.
    int32_t SetTxLocalString(const char* text, uint32_t bufferSize, bool releaseOld, bool shadow, bool glow,
                             bool invalidate, EEncoding encoding);
    // A private copy of the list's text at index (or, without a list, an empty buffer).
    int32_t SetTxLocalString(uint32_t index, uint32_t bufferSize, bool releaseOld, bool shadow, bool glow,
                             bool invalidate);
    // The same with the list's current text.
    int32_t SetTxLocalString(uint32_t bufferSize, bool releaseOld, bool shadow, bool glow, bool invalidate);
    int32_t SetTxTextIndex(uint32_t index, bool resetString, bool releaseString, bool shadow, bool glow,
                           bool invalidate);
    int32_t SetTxText(CIxText* list, bool releaseOld, bool invalidate);
    int32_t SetTxText(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld, bool invalidate);
    int32_t SetTxText(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld, bool invalidate);
    int32_t SetTxStyle(CFoStyle* style, bool releaseOld, bool shadow, bool glow, bool invalidate);
    // A new style from the 'fost' resource of that identity or name.
    int32_t SetTxStyle(CResourceEnv& env, int32_t identity, bool releaseOld, bool shadow, bool glow, bool invalidate);
    int32_t SetTxStyle(CResourceEnv& env, const char* name, bool releaseOld, bool shadow, bool glow, bool invalidate);
    void TxResetString(bool release, bool shadow, bool glow);
    void TxResetText(bool release, bool shadow, bool glow);
    void TxResetStyle(bool release, bool shadow, bool glow);

    // ---- Placement and appearance ----
    int32_t SetTxLogicalOrigin(const C2Vector& origin, bool shadow, bool glow, bool invalidate);
    // Recolours the style and, in place, the text cache.
    int32_t SetTxColor(CImVector color, bool invalidate);
    int32_t SetTxCache(bool on, bool invalidate);
    void ResetTxCache();
    int32_t ResetTxShadow() { return txFx_.ResetShadow(); }
    int32_t ResetTxGlow() { return txFx_.ResetGlow(); }
    int32_t SetTxLayer(uint32_t layer, bool invalidate);
    int32_t SetTxHasShadow(bool on, bool invalidate) { return txFx_.SetHasShadow(on, invalidate); }
    int32_t SetTxShadowOnPhysical(bool on, bool invalidate) { return txFx_.SetShadowOnPhysical(on, invalidate); }
    // Takes offset, blur radius and opacity; a change deletes the mask.
    int32_t SetTxShadowData(const CShadowData& data, bool invalidate) { return txFx_.SetShadowData(data, invalidate); }
    int32_t SetTxShadowLayer(uint32_t layer, bool invalidate) { return txFx_.SetShadowLayer(layer, invalidate); }
    int32_t SetTxHasGlow(bool on, bool invalidate) { return txFx_.SetHasGlow(on, invalidate); }
    int32_t SetTxGlowOnPhysical(bool on, bool invalidate) { return txFx_.SetGlowOnPhysical(on, invalidate); }
    int32_t SetTxGlowData(const CShadowData& data, bool invalidate) { return txFx_.SetGlowData(data, invalidate); }
    int32_t SetTxGlowColor(const CImVector& color, bool invalidate) { return txFx_.SetGlowColor(color, invalidate); }
    int32_t SetTxGlowUseFillColor(bool on, bool invalidate) { return txFx_.SetGlowUseFillColor(on, invalidate); }
    int32_t SetTxGlowAuto(bool on, bool invalidate) { return txFx_.SetGlowAuto(on, invalidate); }
    int32_t SetTxGlowLayer(uint32_t layer, bool invalidate) { return txFx_.SetGlowLayer(layer, invalidate); }
    // Clamped to 0..1 first.
    int32_t SetTxOpacity(float opacity, bool invalidate) { return txFx_.SetOpacity(opacity, invalidate); }
    bool TxGlowing_() const { return txFx_.Glowing_(); }
    bool TxGlowing() const { return txFx_.Glowing(); }
    CImVector TxGlowingColor() const { return txFx_.GlowingColor(); }

    // ---- Coverage and redraw ----
    // The rectangle the text covers; empty when it cannot be drawn.
    int32_t TxBounds(CiRect& area);
    int32_t TxCoverage(CiRect& area, bool shadow, bool glow, EClipType clip);
    // Drops the cache (when caching) and redraws the coverage.
    int32_t InvalidatedTx(bool shadow, bool glow) { return txFx_.Invalidated(shadow, glow); }
    int32_t TxUpdateAfterChange(const CiRect& old, bool shadow, bool glow)
    {
        return txFx_.UpdateAfterChange(old, shadow, glow);
    }
    // The text changed in place.
    int32_t TxChanged(bool shadow, bool glow, bool invalidate);
    // Nothing (0) when the element cannot draw text.
    int32_t ResizeAroundTx(bool setDeltas, bool includeLocation, bool invalidate, const C2iVector& upperMargin,
                           const C2iVector& lowerMargin)
    {
        return txFx_.ResizeAround(setDeltas, includeLocation, invalidate, upperMargin, lowerMargin);
    }

    // ---- Resources ----
    // The element's 'elem' record, then its 'txel' record of the same identity or name (the name
    // when one is given); a missing 'txel' record keeps the defaults.
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A new hidden, inactive element set up from its records, owned by the caller; none on failure.
    [[nodiscard]] static int32_t CreateFromRes(CTxElement*& element, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CTxElement*& element, CResourceEnv& env, const char* name);
    // The element type registry's procedure of the type "txel".
    static int32_t RegistryP(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CElRegistrar sregistrar;
    using CImElement::FindByPathName;
    [[nodiscard]] int32_t FindByPathName(const char* path, CTxElement*& element) const;

    // ---- Drawing ----
    int32_t Render(uint32_t layer, CImage* target) override;
    int32_t TxRendering(uint32_t layer, CImage* target);
    int32_t TxCacheRender(uint32_t layer, CImage* target);
    int32_t TxComputeShadow();
    int32_t TxComputeGlow();
    int32_t TxValidateShadow();
    int32_t TxValidateGlow();

    // The text alpha of an opacity, 0 to 255.
    static uint32_t TextAlpha(float opacity);

protected:
    // Reads and applies the 'txel' record alone.
    int32_t SetupTxFromRes_(CResourceEnv& env, int32_t identity, const char* name);

private:
    class CTextRef;
    // The text's shadow and glow: masks made from the glyphs, placed in local coordinates.
    class CTxEffects final : public CElEffects {
    public:
        explicit CTxEffects(CTxElement& element) : CElEffects(element), e_(element) {}

    protected:
        bool HasContent() const override { return e_.TxCanRender(); }
        int32_t Coverage(CiRect& area, bool shadow, bool glow, EClipType clip) override
        {
            return e_.TxCoverage(area, shadow, glow, clip);
        }
        int32_t ValidateMask(bool shadow) override { return shadow ? e_.TxValidateShadow() : e_.TxValidateGlow(); }
        void Invalidating() override
        {
            if (e_.cacheOn_)
                e_.ResetTxCache();
        }

    private:
        CTxElement& e_;
    };

    CiRect StyleBounds_(const CTextRef& text) const;
    int32_t StyleDraw_(const CTextRef& text, CImage* image) const;
    int32_t SetString_(const char* text, bool own, bool releaseOld, bool shadow, bool glow, bool invalidate,
                       EEncoding encoding);
    // Drops the masks as asked and the cache when caching.
    void Drop_(bool shadow, bool glow);
    // Gives the string up (its buffer freed when release and the element owns it).
    void ReleaseString_(bool release);
    int32_t TxComputePiece_(CElEffects::SPiece& piece);
    // Draws the text into image with the style's alpha flag set.
    int32_t DrawCoverage_(const CTextRef& text, CImage* image);
    template <class KeyT>
    int32_t SetTxStyleFromRes_(CResourceEnv& env, KeyT key, bool releaseOld, bool shadow, bool glow,
                               bool invalidate);

    const char* string_ = nullptr;
    CIxText* text_ = nullptr;
    CFoStyle* style_ = nullptr;
    EEncoding encoding_ = CIntlSupport::kDefaultEncoding;
    C2Vector lorg_{0.0f, 0.0f};
    uint32_t layer_ = 1;
    CTxEffects txFx_{*this};
    CImage* cache_ = nullptr;
    bool destructString_ = false;
    bool cacheOn_ = true;
    // The string is a private copy in a buffer of the element's own.
    bool ownString_ = false;
    // That buffer came from the framework pool (else from the heap, before a pool existed).
    bool pooledString_ = false;
};
