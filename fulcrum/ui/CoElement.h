#pragma once
// CCoElement: an element that paints itself with up to three composited pieces, each on a layer
// of its own: a solid fill of its location, a drop shadow cast into its physical margin and a
// glow around it, shown always or only while the element is highlighted. One opacity weighs all
// three. Shadow and glow are blurred masks computed on first need and kept until something that
// shapes them changes. The image and text elements build on it. Element procedures written for
// one of these kinds are bound through elkind::KindProc (ElKindProc.h).

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/imaging/ShadowData.h"
#include "fulcrum/ui/ElKindRecord.h"
#include "fulcrum/ui/Element.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class CCFEntryData;
class CElRegistrar;
class CIxColor;
class CResourceEnv;

// The 'coel' record: 160 bytes, big-endian, colours 0xAARRGGBB.
struct SCoElementRecord {
    static constexpr uint32_t kSize = 160;
    static constexpr uint32_t kNameSize = 32;

    enum EFlags : uint32_t {
        kSolidFill = 0x1,
        kHasShadow = 0x2,
        kSetupDeltas = 0x4,     // set the physical margin for shadow and glow
        kHasIxColor = 0x8,
        kIxColorByName = 0x10,
        kIxColorSelf = 0x20,    // the list has the identity or name of this very record
        kFillFromIxColor = 0x40,
        kHasGlow = 0x400,
        kGlowUseFill = 0x800,
        kGlowAuto = 0x1000,
    };

    // 0 "coel", 4 "0100", 8..23 not read
    uint32_t fillColor = 0;          // 24
    int32_t ixColorIdentity = 0;     // 28
    std::string ixColorName;         // 32, 32 bytes, zero-terminated
    uint32_t ixColorIndex = 0;       // 64; 68..103 not read
    uint32_t fillLayer = 0;          // 104
    elkind::SPieces pieces;          // 108: shadow, glow and opacity, 48 bytes
    uint32_t flags = 0;              // 156

    // 2 unless the bytes are exactly one record with its type and version.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, SCoElementRecord& record);
    static void Write(const SCoElementRecord& record, uint8_t (&bytes)[kSize]);
};

std::ostream& operator<<(std::ostream& out, const SCoElementRecord& record);

class CCoElement : public CElement {
public:
    static constexpr uint32_t kCoel = FourCC("coel");
    // The largest blur radius kept: a mask grows by twice the radius on every side.
    static constexpr uint32_t kMaxBlurRadius = 256;

    explicit CCoElement(const CElemCreate& creation);
    ~CCoElement() override;

    bool IsValid() const;

    // ---- Queries ----
    uint32_t Category() const override { return kElem; }
    uint32_t Identity() const override { return kCoel; }
    const CImVector& FillColor() const { return fillColor_; }
    uint32_t FillLayer() const { return fillLayer_; }
    CIxColor* IxColor() const { return ixColor_; }
    const CShadowData& ShadowData() const { return shadowData_; }
    uint32_t ShadowLayer() const { return shadowLayer_; }
    const CShadowData& GlowData() const { return glowData_; }
    const CImVector& GlowColor() const { return glowColor_; }
    uint32_t GlowLayer() const { return glowLayer_; }
    float Opacity() const { return opacity_; }
    bool SolidFill() const { return solidFill_; }
    bool HasShadow() const { return hasShadow_; }
    bool HasGlow() const { return hasGlow_; }
    bool GlowUseFillColor() const { return glowUseFill_; }
    bool GlowAuto() const { return glowAuto_; }
    bool ImTranspDisabled() const { return transpDisabled_; }
    // Whether what lies behind shows through the fill.
    bool SeeThrough() const { return !solidFill_ || opacity_ < 1.0f; }
    // The cached masks; none until drawing or validation makes them.
    CImage* ShadowImage() const { return shadowImage_; }
    CImage* GlowImage() const { return glowImage_; }

    // ---- Fill, colour list and opacity ----
    int32_t SetSolidFill(bool solid, bool invalidate);
    int32_t SetFillColor(const CImVector& color, bool invalidate);
    // The colour at index of the colour list, or its current entry; 15 without a list.
    int32_t SetFillColor(uint32_t index, bool invalidate);
    int32_t SetFillColor(bool invalidate);
    int32_t SetIxColor(CIxColor* list, bool releaseOld);
    int32_t SetIxColor(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld);
    int32_t SetIxColor(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld);
    int32_t ResetIxColor(bool release);
    int32_t SetFillLayer(uint32_t layer, bool invalidate);
    // Clamped to 0..1; NaN counts as 0.
    int32_t SetOpacity(float opacity, bool invalidate);
    void SetImTranspDisable(bool disabled) { transpDisabled_ = disabled; }

    // ---- Shadow and glow ----
    int32_t SetHasShadow(bool on, bool invalidate);
    // Takes offset, blur radius (at most kMaxBlurRadius) and opacity.
    int32_t SetShadowData(const CShadowData& data, bool invalidate);
    int32_t SetShadowLayer(uint32_t layer, bool invalidate);
    int32_t ResetShadow();
    int32_t SetHasGlow(bool on, bool invalidate);
    int32_t SetGlowData(const CShadowData& data, bool invalidate);
    int32_t SetGlowColor(const CImVector& color, bool invalidate);
    int32_t SetGlowUseFillColor(bool on, bool invalidate);
    int32_t SetGlowLayer(uint32_t layer, bool invalidate);
    int32_t SetGlowAuto(bool on, bool invalidate);
    int32_t ResetGlow();
    // The glow shows: always, or with glow auto only in states 1 to 3.
    bool Glowing_() const;
    bool Glowing() const { return hasGlow_ && Glowing_(); }
    // The glow's colour; with glow auto in state 1, its colour halved and transparent.
    CImVector GlowingColor() const;

    // ---- Physical margin around shadow and glow ----
    int32_t SetupDeltasForShadow(bool invalidate);
    int32_t SetupDeltasForGlow(bool invalidate);
    int32_t SetupDeltasForShadowAndGlow(bool invalidate);

    // ---- Resources ----
    // The element's 'elem' record, then its 'coel' record of the same identity or name (the name
    // when one is given); a missing 'coel' record keeps the defaults.
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A new hidden, inactive element set up from its records, owned by the caller; none on failure.
    [[nodiscard]] static int32_t CreateFromRes(CCoElement*& element, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CCoElement*& element, CResourceEnv& env, const char* name);
    // The element type registry's procedure of the type "coel".
    static int32_t RegistryP(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CElRegistrar sregistrar;
    // 14 when nothing is found or what is found is not of this kind.
    using CElement::FindByPathName;
    [[nodiscard]] int32_t FindByPathName(const char* path, CCoElement*& element) const;

    // ---- Drawing ----
    int32_t LocationChanging(const CiRect& location) override;
    int32_t PhDeltaChanging(const C2iVector& upper, const C2iVector& lower) override;
    bool Transparent(CiRect& opaque) override;
    int32_t Render(uint32_t layer, CImage* target) override;
    int32_t CoRendering(uint32_t layer, CImage* target);
    int32_t ComputeShadow();
    int32_t ComputeGlow();
    int32_t ValidateShadow();
    int32_t ValidateGlow();

    // An opacity as an image weight, 0 to 256.
    static uint32_t Weight(float opacity);
    // An opacity clamped to 0..1, NaN to 0.
    static float ClampOpacity(float opacity);
    // Offset, blur radius (clamped) and opacity of from into to; whether any of them changed.
    static bool TakeShadowData(CShadowData& to, const CShadowData& from);

protected:
    // The image and text elements' shadows and glows use the glow rules and image errors below.
    friend class CElEffects;

    // Reads and applies the 'coel' record alone; a missing record keeps the defaults.
    int32_t SetupCoFromRes_(CResourceEnv& env, int32_t identity, const char* name);
    // Redraws the physical location when invalidate is set and the element is visible.
    int32_t Redraw_(bool invalidate);
    // A new image of the application's spool system, width x height, its logical origin at
    // origin: 9 without a spool system or for a size too large to hold, 13 when not valid.
    [[nodiscard]] static int32_t NewImage_(uint32_t width, uint32_t height, const C2iVector& origin, CImage*& image);
    // The error of an image, or 1 when it has none.
    static int32_t ImageError_(const CImage* image);
    // The glow's state condition and colour for a glow-auto flag and two colours.
    bool GlowState_(bool glowAuto) const;
    CImVector GlowingColor_(bool glowAuto, bool useFill, const CImVector& glow) const;

private:
    int32_t ComputePiece_(CImage*& image, CShadowData& data, bool has);
    int32_t ValidatePiece_(CImage*& image, CShadowData& data, bool has);
    // The physical deltas a shadow or glow of that data needs around the location.
    void Deltas_(const CShadowData& data, C2iVector& upper, C2iVector& lower) const;

    CImVector fillColor_ = 0u;
    uint32_t fillLayer_ = 1;
    CIxColor* ixColor_ = nullptr;
    CImage* shadowImage_ = nullptr;
    CShadowData shadowData_;
    uint32_t shadowLayer_ = 1;
    CImage* glowImage_ = nullptr;
    CShadowData glowData_;
    CImVector glowColor_ = 0xFFFFFFFFu;
    uint32_t glowLayer_ = 1;
    float opacity_ = 1.0f;
    bool solidFill_ = false;
    bool hasShadow_ = false;
    bool hasGlow_ = false;
    bool glowUseFill_ = false;
    bool glowAuto_ = false;
    bool transpDisabled_ = false;
};
