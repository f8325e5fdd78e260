#pragma once
// CDiElement: an element that shows one image placed freely in its parent, turned about a
// pivot, scaled, stretched along its own axes and colour-adjusted, optionally cut out by an
// 8-bit mask and hit-tested by the opacity of its pixels, so that clicks pass through its
// transparent parts. Its location always follows the box of the transformed image.

#include "fulcrum/core/SpoolGrid.h"
#include "fulcrum/ui/Element.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class CCFEntryData;
class CCFEntryParms;
class CElRegistrar;
class CImNavigator;
class CIxImage;
class CResourceEnv;

// The 'diel' record: 180 bytes, big-endian.
struct SDiElementRecord {
    static constexpr uint32_t kSize = 180;
    static constexpr uint32_t kNameSize = 32;

    enum EFlags : uint32_t {
        kHasImage = 0x001,
        kByName = 0x002,
        kSelf = 0x004,           // the identity or name of this very record
        kAutoDestroy = 0x008,
        kImageShared = 0x010,
        kImagePrivate = 0x020,
        kUseCache = 0x040,
        kHasIxImage = 0x080,
        kImageFromIxImage = 0x400,
    };

    // 0 "diel", 4 "0100", 8..23 not read
    int32_t imageIdentity = 0;     // 24
    std::string imageName;         // 28, 32 bytes
    int32_t ixImageIdentity = 0;   // 60
    std::string ixImageName;       // 64, 32 bytes
    uint32_t ixImageIndex = 0;     // 96; 100..135 not read
    uint32_t imageLayer = 0;       // 136
    float pivotRel[2] = {};        // 140, 144
    float pivotAbs[2] = {};        // 148, 152
    float opacity = 0;             // 156
    float gamma = 0;               // 160
    float scaling = 0;             // 164
    float rotation = 0;            // 168: radians; 172..174 not read
    uint8_t opacityTest = 0;       // 175
    uint32_t flags = 0;            // 176

    // 2 for a record of another length, type or version, which is never read.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint64_t size, SDiElementRecord& record);
    static void Write(const SDiElementRecord& record, uint8_t (&bytes)[kSize]);
};

class CDiElement : public CElement {
public:
    static constexpr uint32_t kDiel = FourCC("diel");
    static constexpr float kDeg2Rad = 0.0174532924f;
    static constexpr float kRad2Deg = 57.2957802f;
    using CMask = CSpoolGridT<uint8_t>;

    explicit CDiElement(const CElemCreate& creation);
    ~CDiElement() override;

    bool IsValid() const;
    uint32_t Identity() const override { return kDiel; }

    // ---- Images ----
    int32_t SetImage(CImage* image, bool shared, bool releaseOld, bool redraw);
    int32_t SetImage(CResourceEnv& env, int32_t identity, bool shared, bool privateCopy, bool releaseOld, bool redraw);
    int32_t SetImage(CResourceEnv& env, const char* name, bool shared, bool privateCopy, bool releaseOld, bool redraw);
    // The list's image at index, or its current one; 15 without a list.
    int32_t SetImage(uint32_t index, bool releaseOld, bool redraw);
    int32_t SetImage(bool releaseOld, bool redraw);
    int32_t SetIxImage(CIxImage* list, bool releaseOld);
    int32_t SetIxImage(CResourceEnv& env, int32_t identity, uint32_t index, bool releaseOld);
    int32_t SetIxImage(CResourceEnv& env, const char* name, uint32_t index, bool releaseOld);
    void ImResetImage(bool release);
    void ImResetIxImage(bool release);
    void ImResetImages();
    // The image's pixels changed: the corner cuts again.
    int32_t ImChanged(bool redraw);
    int32_t InvalidatedIm();

    // ---- Settings ----
    int32_t SetImOpacity(float v, bool redraw);
    int32_t SetImGamma(float v, bool redraw);
    int32_t SetImHueAdj(float v, bool redraw);
    int32_t SetImSatAdj(float v, bool redraw);
    int32_t SetImScaling(float v, bool redraw);
    int32_t SetImRotation(float radians, bool redraw);
    int32_t SetImRotationDeg(float degrees, bool redraw);
    int32_t SetImStretchX(float v, bool redraw);
    int32_t SetImStretchY(float v, bool redraw);
    int32_t SetImUseCache(bool on, bool redraw);
    int32_t SetImLayer(uint32_t layer, bool redraw);
    void SetImOpacityTest(uint8_t threshold) { opacityTest_ = threshold; }
    void SetImAutoDestroy(bool on) { autoDestroy_ = on; }
    int32_t SetMask(CMask* mask, bool releaseOld, bool redraw);

    CImage* Image() const { return image_; }
    CImage* ImPrep() const { return prep_; }
    CImage* ImCache() const { return cache_; }
    CMask* Mask() const { return mask_; }
    CIxImage* IxImage() const { return ixImage_; }
    uint32_t ImLayer() const { return layer_; }
    const C2Vector& ImPivRel() const { return pivRel_; }
    const C2Vector& ImPivAbs() const { return pivAbs_; }
    float ImOpacity() const { return opacity_; }
    float ImGamma() const { return gamma_; }
    float ImHueAdj() const { return hueAdj_; }
    float ImSatAdj() const { return satAdj_; }
    float ImScaling() const { return scaling_; }
    float ImRotation() const { return rotation_; }
    float ImRotationDeg() const { return rotation_ * kRad2Deg; }
    float ImStretchX() const { return stretchX_; }
    float ImStretchY() const { return stretchY_; }
    uint8_t ImOpacityTest() const { return opacityTest_; }
    bool ImUseCache() const { return useCache_; }
    bool ImIsSharedRes() const { return shared_; }
    bool ImAutoDestroy() const { return autoDestroy_; }
    const C2Vector& ImLocation() const { return location_; }
    const uint32_t* CornerCuts() const { return cuts_; }
    const CiRect& MaskBounds() const { return maskBounds_; }
    bool PrepareNeeded() const { return prepareNeeded_; }
    bool TransformChanged() const { return transformChanged_; }

    // ---- Placement ----
    // The pivot in image pixels; the relative part counts for nothing without an image.
    C2Vector ImPivLocIm() const;
    int32_t SetImPivot(const C2Vector& relative, const C2Vector& absolute, bool keepLocation, bool redraw);
    int32_t SetImPivotPr(const C2iVector& point, bool keepLocation, bool redraw);
    int32_t SetImLocation(const C2Vector& location, bool redraw);
    int32_t OffsetImLocation(const C2Vector& delta, bool redraw);
    int32_t OffsetImLocation(const C2iVector& delta, bool redraw);
    // The box the transformed image covers in the parent: top, left, bottom, right.
    CRect ImBoundsPr() const;
    int32_t ResizeAroundIm(bool redraw);
    bool TranslateLocation(const C2iVector& local, C2iVector& imagePoint) const;
    bool TestOpacity(const C2iVector& local, uint8_t unused = 0) const;
    // The corner cuts of the image: 9 when it cannot be held.
    int32_t CalcHull();

    // Image to parent and back.
    C2Vector Im2Pr_(const C2Vector& p) const;
    C2Vector Pr2Im_(const C2Vector& q) const;
    // The parent-to-image map for local pixel coordinates, in 16.16 fixed point.
    void Affine_(int32_t& a, int32_t& b, int32_t& c, int32_t& d, int32_t& tx, int32_t& ty) const;

    // ---- Resources ----
    int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    [[nodiscard]] static int32_t CreateFromRes(CDiElement*& element, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CDiElement*& element, CResourceEnv& env, const char* name);
    static int32_t RegistryP(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CElRegistrar sregistrar;
    using CElement::FindByPathName;
    [[nodiscard]] int32_t FindByPathName(const char* path, CDiElement*& element) const;

    // ---- Hit testing ----
    int32_t ProButton(bool& hit, const C2iVector& point, CPlatformData& event) override;

    // ---- Drawing ----
    // The bound render procedure first; when it answers 0, the element's own drawing.
    int32_t Render(uint32_t layer, CImage* image) override;
    // Draws the image into target (logical coordinates: the element's local ones) when layer
    // is the image's and the opacity is not nil.
    int32_t ImRendering(uint32_t layer, CImage* target);
    // Recomputes the prepared image: wholly, or inside area (image coordinates).
    int32_t PrepRender(const CiRect* area = nullptr);
    // Samples the prepared image into target: stored, or composited over what is there.
    int32_t CacheRender(CImage* target) const;
    int32_t CacheRenderMerge(CImage* target) const;
    // Draws the element into target from large, a larger version of its image, scaled by
    // factor; every setting is as before afterwards.
    int32_t HiResRip(CImage* large, CImage* target, float factor, bool merge);
    bool ImMergeMode() const { return mergeMode_; }

    // ---- Mask ----
    enum EBrushMode : int32_t { kBrushPaint = 0, kBrushErase = 1 };
    // The box of the prepared image's visible pixels, which drawing keeps to.
    int32_t CalcMaskOpt();
    int32_t InvertMask(bool update);
    // A mask of the image's size when there is none; every value visible or hidden.
    int32_t FillMask(bool visible);
    // One dab of the brush at centre (image pixels); strength 0 to 1.
    int32_t PaintDab(const C2Vector& centre, float radius, float strength);
    int32_t EraseDab(const C2Vector& centre, float radius, float strength);
    // Paints or erases the mask along the pointer while the button is held.
    int32_t DoBrushStroke(EBrushMode mode, float size, float strength);

protected:
    // The pixel passes of preparing: colour-adjusting source into prepared (source pixel
    // (x, y) at (x + 1, y + 1)), with the transparent border when borders is set; and the
    // mask's cut of the prepared alpha, the interior starting at image pixel at and the mask
    // navigator covering the whole mask.
    void PrepRender_(CImNavigator& prepared, CImNavigator& source, bool borders) const;
    void ApplyMask_(CImNavigator& prepared, CSgNavigatorT<uint8_t>& mask, const C2iVector& at) const;
    int32_t SetupDiFromRes_(CResourceEnv& env, int32_t identity, const char* name);
    // Redraws the old and new physical locations: their union when they overlap, else each.
    int32_t RedrawMove_(const CiRect& oldPh);

private:
    template <class KeyT>
    int32_t SetImageFromRes_(CResourceEnv& env, KeyT key, bool shared, bool privateCopy, bool releaseOld, bool redraw);
    template <class KeyT> int32_t SetIxImageFromRes_(CResourceEnv& env, KeyT key, uint32_t index, bool releaseOld);
    int32_t SetColour_(float& field, float v, float lo, float hi, bool redraw);
    int32_t SetTransform_(float& field, float v, bool redraw);
    int32_t Dab_(const C2Vector& centre, float radius, float strength, bool paint);
    int32_t Sample_(CImage* target, bool merge) const;
    int32_t NewMask_();

    CImage* image_ = nullptr;
    CImage* prep_ = nullptr;
    CImage* cache_ = nullptr;
    CMask* mask_ = nullptr;
    CIxImage* ixImage_ = nullptr;
    uint32_t layer_ = 1;
    C2Vector pivRel_{0.5f, 0.5f};
    C2Vector pivAbs_{0.0f, 0.0f};
    C2Vector location_{0.0f, 0.0f};
    uint32_t cuts_[4] = {};
    CiRect maskBounds_{-65535, -65535, 65535, 65535};
    float opacity_ = 1;
    float gamma_ = 1;
    float hueAdj_ = 0;
    float satAdj_ = 1;
    float scaling_ = 1;
    float rotation_ = 0;
    float stretchX_ = 1;
    float stretchY_ = 1;
    uint8_t opacityTest_ = 0;
    bool useCache_ = false;
    bool shared_ = false;
    bool autoDestroy_ = true;
    bool prepareNeeded_ = true;
    bool transformChanged_ = true;
    bool mergeMode_ = false;
    // The image belongs to the list, which gives it back itself.
    bool fromList_ = false;
    // During a rip: the size of the image the mask was made for, which it is scaled from.
    C2iVector ripMaskOf_{0, 0};
};
