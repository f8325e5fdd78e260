#pragma once
// CImElement: a composited element that also shows one image: the caller's own, a resource read
// shared or as a private copy, an entry of its image list, or a blank image made at set-up. The
// image's pixel (0, 0) lies at the absolute logical origin: the logical origin less the origin
// map's share of the image's size. Fitting stretches a resampled copy (the rendered image) to
// the element's width or height. The image is drawn with its own opacity, with or without its
// alpha, tinted, tiled, in grey, or in reverse (the canvas copied into the image), with a shadow
// and a glow made from the rendered image. It answers the host's transparency report, offers
// its image for a direct blit and hit-tests by the image's alpha.

#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/ElementEffects.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class CIxImage;

// The 'imel' record: 212 bytes, big-endian.
struct SImElementRecord {
    static constexpr uint32_t kSize = 212;
    static constexpr uint32_t kNameSize = 32;

    enum EFlags : uint32_t {
        kHasImage = 1u << 0,
        kImageByName = 1u << 1,
        kImageShared = 1u << 2,
        kImagePrivate = 1u << 3,
        kImageSelf = 1u << 4,       // the image has the identity or name of this very record
        kAutoDestroy = 1u << 5,
        kHasShadow = 1u << 6,
        kShadowOnPhysical = 1u << 7,
        kUseAlpha = 1u << 8,
        kResize = 1u << 9,          // resize the element around its image
        kResizeDeltas = 1u << 10,   // the resize also sets the physical margin
        kHasIxImage = 1u << 11,
        kIxImageByName = 1u << 12,
        kIxImageSelf = 1u << 13,
        kImageFromIxImage = 1u << 14,
        kBlankImage = 1u << 15,     // no image set: a blank one of the element's size
        kAutoTile = 1u << 16,
        kAutoTint = 1u << 17,
        kFitH = 1u << 18,
        kFitV = 1u << 19,
        kHasGlow = 1u << 23,
        kGlowOnPhysical = 1u << 24,
        kGlowUseFill = 1u << 25,
        kGlowAuto = 1u << 26,
    };

    // 0 "imel", 4 "0100", 8..23 not read
    int32_t imageIdentity = 0;       // 24
    std::string imageName;           // 28, 32 bytes, zero-terminated
    int32_t ixImageIdentity = 0;     // 60
    std::string ixImageName;         // 64, 32 bytes
    uint32_t ixImageIndex = 0;       // 96; 100..135 not read
    int32_t lorg[2] = {};            // 136, 140: logical origin
    float lorgMap[2] = {};           // 144, 148: logical origin map
    uint32_t imageLayer = 0;         // 152
    elkind::SPieces pieces;          // 156: shadow, glow and opacity, 48 bytes; 204..206 not read
    uint8_t opacityTest = 0;         // 207: hit threshold, 0 none
    uint32_t flags = 0;              // 208

    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, SImElementRecord& record);
    static void Write(const SImElementRecord& record, uint8_t (&bytes)[kSize]);
};

std::ostream& operator<<(std::ostream& out, const SImElementRecord& record);

class CImElement : public CCoElement {
public:
    static constexpr uint32_t kImel = FourCC("imel");

    // How a coverage rectangle is clipped, through every ancestor up to the root.
    using EClipType = CElEffects::EClipType;
    using enum CElEffects::EClipType;

    explicit CImElement(const CElemCreate& creation);
    // Releases the image only with auto destroy set.
    ~CImElement() override;

    bool IsValid() const;

    // ---- Queries ----
    uint32_t Identity() const override { return kImel; }
    CImage* Image() const { return image_; }
    CImage* ImRender() const { return render_; }
    const C2iVector& ImLogicalOrigin() const { return lorg_; }
    const C2Vector& ImLogicalOriginMap() const { return lorgMap_; }
    uint32_t ImLayer() const { return imLayer_; }
    CIxImage* IxImage() const { return ixImage_; }
    CImage* Shadow() const { return imFx_.shadow.mask; }
    CImage* Glow() const { return imFx_.glow.mask; }
    const CShadowData& ImShadowData() const { return imFx_.shadow.data; }
    uint32_t ImShadowLayer() const { return imFx_.shadow.layer; }
    const CShadowData& ImGlowData() const { return imFx_.glow.data; }
    const CImVector& ImGlowColor() const { return imFx_.glowColor; }
    uint32_t ImGlowLayer() const { return imFx_.glow.layer; }
    float ImOpacity() const { return imFx_.opacity; }
    uint8_t ImOpacityTest() const { return opacityTest_; }
    bool ImHasShadow() const { return imFx_.shadow.has; }
    bool ImShadowOnPhysical() const { return imFx_.shadow.onPhysical; }
    bool ImHasGlow() const { return imFx_.glow.has; }
    bool ImGlowOnPhysical() const { return imFx_.glow.onPhysical; }
    bool ImGlowUseFillColor() const { return imFx_.glowUseFill; }
    bool ImGlowAuto() const { return imFx_.glowAuto; }
    bool ImUseAlpha() const { return useAlpha_; }
    bool ImIsSharedRes() const { return shared_; }
    // Whether the shown image is an entry of the element's image list.
    bool ImFromList() const { return fromList_; }
    bool ImAutoDestroy() const { return autoDestroy_; }
    // Whether the image is the blank one the element made itself, which no one else
    // holds: the element releases it whatever auto-destroy says.
    bool ImOwnsBlank() const { return ownsBlank_; }
    bool ImAutoTile() const { return autoTile_; }
    bool ImAutoTint() const { return autoTint_; }
    bool ImFitH() const { return fitH_; }
    bool ImFitV() const { return fitV_; }
    bool ImFit() const { return fitH_ || fitV_; }
    bool ImRendReverse() const { return rendReverse_; }
    bool ImGray() const { return gray_; }
    // Whether the image leaves what lies behind showing.
    bool ImSeeThrough() const;
    void SetImOpacityTest(uint8_t threshold) { opacityTest_ = threshold; }
    void SetImAutoDestroy(bool on) { autoDestroy_ = on; }

    // ---- Images ----
    // 0 at once for the image already shown.
    int32_t SetImage(CImage* image, bool shared, bool releaseOld, bool shadow, bool glow, bool invalidate);
    // The image resource of that identity or name: shared, a private copy or subscribed.
    int32_t SetImage(CResourceEnv& env, int32_t identity, bool shared, bool isPrivate, bool releaseOld, bool shadow,
                     bool glow, bool invalidate);
    int32_t SetImage(CResourceEnv& env, const char* name, bool shared, bool isPrivate, bool releaseOld, bool shadow,
                     bool glow, bool invalidate);
    // Entry index, or the current entry, of the image list (15 without one). The list keeps
    // its images: the element never releases them.
    int32_t SetImage(uint32_t index, bool releaseOld, bool shadow, bool glow, bool invalidate);
    int32_t SetImage(bool releaseOld, bool shadow, bool glow, bool invalidate);
    int32_t SetIxImage(CIxImage* list, bool releaseOld);
    int32_t SetIxImage(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld);
    int32_t SetIxImage(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld);
    void ImResetIxImage(bool release);
    void ImResetImage(bool release, bool shadow, bool glow);
    // The image's pixels changed.
    int32_t ImChanged(bool shadow, bool glow, bool invalidate);
    int32_t ImRenderingIm(CImage*& image, bool validate);

    // ---- Placement ----
    int32_t ImAbsoluteLorg(C2iVector& origin);
    int32_t SetImLogicalOrigin(const C2iVector& origin, bool invalidate);
    int32_t SetImLogicalOriginMap(const C2Vector& map, bool invalidate);

    // ---- Appearance ----
    int32_t SetImLayer(uint32_t layer, bool invalidate);
    int32_t SetImGray(bool on, bool invalidate);
    int32_t SetImHasShadow(bool on, bool invalidate) { return imFx_.SetHasShadow(on, invalidate); }
    int32_t SetImShadowOnPhysical(bool on, bool invalidate) { return imFx_.SetShadowOnPhysical(on, invalidate); }
    // Takes offset, blur radius and opacity; a change deletes the mask.
    int32_t SetImShadowData(const CShadowData& data, bool invalidate) { return imFx_.SetShadowData(data, invalidate); }
    int32_t SetImShadowLayer(uint32_t layer, bool invalidate) { return imFx_.SetShadowLayer(layer, invalidate); }
    int32_t SetImHasGlow(bool on, bool invalidate) { return imFx_.SetHasGlow(on, invalidate); }
    int32_t SetImGlowOnPhysical(bool on, bool invalidate) { return imFx_.SetGlowOnPhysical(on, invalidate); }
    int32_t SetImGlowData(const CShadowData& data, bool invalidate) { return imFx_.SetGlowData(data, invalidate); }
    int32_t SetImGlowColor(const CImVector& color, bool invalidate) { return imFx_.SetGlowColor(color, invalidate); }
    int32_t SetImGlowUseFillColor(bool on, bool invalidate) { return imFx_.SetGlowUseFillColor(on, invalidate); }
    int32_t SetImGlowLayer(uint32_t layer, bool invalidate) { return imFx_.SetGlowLayer(layer, invalidate); }
    int32_t SetImGlowAuto(bool on, bool invalidate) { return imFx_.SetGlowAuto(on, invalidate); }
    int32_t SetImUseAlpha(bool on, bool invalidate);
    // Clamped to 0..1 first.
    int32_t SetImOpacity(float opacity, bool invalidate) { return imFx_.SetOpacity(opacity, invalidate); }
    int32_t SetImAutoTile(bool on, bool invalidate);
    int32_t SetImAutoTint(bool on, bool invalidate);
    int32_t SetImFitH(bool on, bool invalidate);
    int32_t SetImFitV(bool on, bool invalidate);
    int32_t SetImRendReverse(bool on, bool invalidate);
    int32_t ResetImShadow() { return imFx_.ResetShadow(); }
    int32_t ResetImGlow() { return imFx_.ResetGlow(); }
    bool ImGlowing_() const { return imFx_.Glowing_(); }
    // Never while tiling.
    bool ImGlowing() const { return imFx_.Glowing(); }
    CImVector ImGlowingColor() const { return imFx_.GlowingColor(); }

    // ---- Coverage and redraw ----
    // The local rectangle the image covers, with its shadow and glow when asked.
    int32_t ImCoverage(CiRect& area, bool shadow, bool glow, EClipType clip);
    int32_t InvalidatedIm(bool shadow, bool glow) { return imFx_.Invalidated(shadow, glow); }
    int32_t ImUpdateAfterChange(const CiRect& old, bool shadow, bool glow)
    {
        return imFx_.UpdateAfterChange(old, shadow, glow);
    }
    // Fits the element's location (and, asked, its margin) around its image, keeping the
    // image's place in local coordinates.
    int32_t ResizeAroundIm(bool setDeltas, bool includeLocation, bool invalidate, const C2iVector& upperMargin,
                           const C2iVector& lowerMargin)
    {
        return imFx_.ResizeAround(setDeltas, includeLocation, invalidate, upperMargin, lowerMargin);
    }

    // ---- Resources ----
    // The element's 'elem' record, then its 'imel' record of the same identity or name (the name
    // when one is given); a missing 'imel' record keeps the defaults.
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // A new hidden, inactive element set up from its records, owned by the caller; none on failure.
    [[nodiscard]] static int32_t CreateFromRes(CImElement*& element, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CImElement*& element, CResourceEnv& env, const char* name);
    // The element type registry's procedure of the type "imel".
    static int32_t RegistryP(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CElRegistrar sregistrar;
    using CCoElement::FindByPathName;
    [[nodiscard]] int32_t FindByPathName(const char* path, CImElement*& element) const;

    // ---- Drawing, transparency, direct blit and hit test ----
    int32_t LocationChanging(const CiRect& location) override;
    int32_t DirectBlitImage(CImage*& image, C2iVector& origin, CiRect& area) override;
    bool Transparent(CiRect& opaque) override;
    int32_t ProButton(bool& hit, const C2iVector& point, CPlatformData& event) override;
    int32_t Render(uint32_t layer, CImage* target) override;
    int32_t ImRendering(uint32_t layer, CImage* target);
    int32_t ImValidateRendering(bool force);
    void ImResetRendering();
    int32_t ImComputeShadow();
    int32_t ImComputeGlow();
    int32_t ImValidateShadow();
    int32_t ImValidateGlow();
    // Point in local coordinates.
    bool TestOpacity(const C2iVector& point, uint8_t threshold);
    bool InternalTestOpacity(const C2iVector& point, uint8_t threshold);

protected:
    // Reads and applies the 'imel' record alone.
    int32_t SetupImFromRes_(CResourceEnv& env, int32_t identity, const char* name);

private:
    // The image's shadow and glow: masks made from the rendered image, placed relative to the
    // absolute logical origin.
    class CImEffects final : public CElEffects {
    public:
        explicit CImEffects(CImElement& element) : CElEffects(element), e_(element) {}

    protected:
        bool HasContent() const override { return e_.image_ != nullptr; }
        int32_t Coverage(CiRect& area, bool shadow, bool glow, EClipType clip) override
        {
            return e_.ImCoverage(area, shadow, glow, clip);
        }
        int32_t ValidateMask(bool shadow) override { return shadow ? e_.ImValidateShadow() : e_.ImValidateGlow(); }
        bool Tiling() const override { return e_.autoTile_; }
        // Nothing where the element's own opaque part covers the area.
        int32_t PrepareMask(const CiRect& area, bool& skip) override;
        C2iVector MaskOrigin() const override { return e_.AbsLorg_(); }

    private:
        CImElement& e_;
    };

    C2iVector AbsLorg_() const;
    int32_t ImComputePiece_(CElEffects::SPiece& piece);
    int32_t ImValidatePiece_(CElEffects::SPiece& piece);
    int32_t DrawImage_(CImage* target, uint32_t w);
    int32_t SetFit_(bool& fit, bool on, bool invalidate);
    template <class KeyT>
    int32_t SetImageFromRes_(CResourceEnv& env, KeyT key, bool shared, bool isPrivate, bool releaseOld, bool shadow,
                             bool glow, bool invalidate);

    CImage* image_ = nullptr;
    CImage* render_ = nullptr;
    C2iVector lorg_;
    C2Vector lorgMap_{0.0f, 0.0f};
    uint32_t imLayer_ = 1;
    CIxImage* ixImage_ = nullptr;
    CImEffects imFx_{*this};
    uint8_t opacityTest_ = 0;
    bool useAlpha_ = false;
    bool shared_ = false;
    // The image belongs to the image list, which gives it back itself.
    bool fromList_ = false;
    bool ownsBlank_ = false;
    bool autoDestroy_ = true;
    bool autoTile_ = false;
    bool autoTint_ = false;
    bool fitH_ = false;
    bool fitV_ = false;
    bool rendReverse_ = false;
    bool gray_ = false;
};
