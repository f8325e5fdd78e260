#pragma once
// C3dMaterial: how a surface and the volume behind it answer light. Its look is 15 channels
// (6 colour, 9 value), each a constant or driven by up to three textures, beside six scalars,
// the flag word and the illumination model. It is an animated entity of 22 channels; while a
// textured channel passes between two keys whose textures differ, the key blend record holds
// the next key's record and the fraction towards it, and hits blend the two.

#include <cstdint>

#include "fulcrum/core/FcTypes.h"
#include "garnet/kernel/KernelTypes.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dAnimBase.h"

class C3dIllumModel;
class C3dObject;
class CGarnetMaterial;
class CResourceEnv;
class CSpoolSys;
class CTxtRepTable;
struct SSurfaceSample;
struct SHitPoint;

// Channel ids.
enum EMaterialChannel : int32_t {
    kMatDiffuseC = 0,
    kMatAmbientC,
    kMatSpecularC,
    kMatAnisotropicC,
    kMatSpecExp,
    kMatTransC,
    kMatDiffuse,
    kMatAmbient,
    kMatSpecular,
    kMatTrans,
    kMatReflect,
    kMatBump,
    kMatDisplace,
    kMatMetallic,
    kMatHTDensity,
    kMatFlags,
    kMatVolC,
    kMatRefract,
    kMatHTEdge,
    kMatHTSharp,
    kMatHTQuality,
    kMatAnisotropic,
};

// The next key's record of each channel between two keys with different textures, and the
// fraction of the way towards it (0: not blended).
struct SKeyBlendRecord {
    static constexpr int32_t kChannels = 15;
    CColorComponent colors[6];
    CValueComponent values[9];
    double fraction[kChannels] = {};

    SKeyBlendRecord() = default;
    // Releases the textures, channel 14 first.
    ~SKeyBlendRecord();
    SKeyBlendRecord(const SKeyBlendRecord&) = delete;
    SKeyBlendRecord& operator=(const SKeyBlendRecord&) = delete;

    CBaseTexture* const (&Textures(int32_t c) const)[3] { return c < 6 ? colors[c].components : values[c - 6].components; }
    int32_t Mode(int32_t c) const { return c < 6 ? colors[c].blendMode : values[c - 6].blendMode; }
};

class C3dMaterial : public C3dAnimBase {
public:
    C3dMaterial* AsMaterial() final { return this; }
    using CColorComponent = ::CColorComponent;
    using CValueComponent = ::CValueComponent;
    using CTextureCache = ::CTextureCache;

    static constexpr uint32_t kChannelCount = 22;
    static constexpr uint32_t kRecordSize = 1024;
    static constexpr uint32_t kDefaultFlags = 0x38010000;

    // Flag bits the material itself acts on.
    enum : uint32_t {
        kAlphaFromTransOnly = 0x8,
        kTextured = 0x40,
        kAlphaByBrightness = 0x2000,
        kDistanceFadedBump = 0x10,
        kOlderMapping = 0x4000000,   // world-space tangents and bump
        kMappingVariant = 0x8000000,
        kAnisotropic = 0x20000000,   // anisotropic highlights
        // A volume material's kind (one of three; none for a surface material), lit for uniform.
        kVolumeUniform = 0x100,
        kVolumeFuzzy = 0x200,
        kVolumeHypertexture = 0x400,
        kVolumeKinds = 0x700,
        kVolumeLit = 0x400000,
        // The kind a volume material had when it became a surface material, for its way back.
        kSavedUniform = 0x20000,
        kSavedFuzzy = 0x40000,
        kSavedHypertexture = 0x80000,
        kSavedKindMark = 0x100000,
    };

    // The program-wide default name of new materials; start-up fills it from entry 0 of the
    // text list "Default material".
    static char sDefaultName[kNameSize];

    C3dMaterial();
    ~C3dMaterial() override;

    uint32_t FamilyCode() const override { return FourCC("matr"); }
    uint32_t TypeCode() const override { return FourCC("base"); }
    bool IsFamily(uint32_t code) const override { return code == FourCC("matr"); }
    const char* ResourceTypeName() const override { return "C3dBaseMaterial"; }
    void SetDefaults() override;
    void DropLoadLink() override;
    uint32_t PersistentSize() const override { return kHeaderSize + kRecordSize; }
    // The header, then the version-3 record; the timeline ids come from the load link
    // (C3dMaterialLink): 15 without one (the record is written, the ids are not).
    int32_t WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const override;
    // The header and a record of version 1, 2 or 3 (swapped when the header's order word is not
    // 1): the channels' modes and constants, the scalars and the timeline ids, channel numbers
    // of older versions converted; the textures and timeline ids wait in a new load link. 8 for
    // a record shorter than its version's size.
    int32_t ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset) override;
    // The record, then what its link names: each texture once (a missing one leaves its
    // component empty), the channel timelines with the textures of their keys. An older
    // record's value channels 6-13 get second value and mix 1. The link is dropped. A failed
    // timeline read does not stop the others; the first such failure is the answer.
    int32_t Load(C3dEntityStore& store, int32_t id) override;
    // The textures' resources, the keyed channel timelines under fresh ids, then the record.
    int32_t AddResEntries(C3dEntityStore& store) override;
    // The material written into a resource file (through a store on env, scratch holding what
    // it reads): AddResEntries' answer, 9 without a valid file.
    int32_t WriteResources(CResourceEnv* env, CSpoolSys* scratch);
    // The textures' resources of the channels and their keys, then the record's entry.
    int32_t RemoveResEntries(C3dEntityStore& store, int32_t id) override;
    int32_t CreateChannelTimeline(uint32_t channel) override;
    void BindTimelines() override;
    uint32_t ChannelCount() const override { return kChannelCount; }
    int32_t GetChannelName(uint32_t channel, char* text, uint32_t size) const override;
    // In animation mode: with timelines, every channel and every texture that has timelines or
    // plays a movie; without, only the textures that play a movie (they show the time's frame).
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override;
    // Timelines, or a texture that plays a movie.
    bool ChangesWithTime() const override;
    int32_t RemoveKeysAt(const double* t) override;
    int32_t DeleteAllTimelines(bool recurse) override;
    int32_t NextKeyTime(double* result, const double* t, int32_t unused, bool recurse) override;
    int32_t PreviousKeyTime(double* result, const double* t, bool recurse) override;

    // The hit evaluation: the textured channels replace the sample's constants.
    virtual void EvaluateHitST(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds);
    virtual void EvaluateHitMT(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds);
    // Evaluates every cached texture once at the hit into the cache (single slot, or the hit's
    // thread slot): its mapping, its answer, and the gradient the bump reads.
    virtual void MapTexturesST(SHitPoint& hit);
    virtual void MapTexturesMT(SHitPoint& hit);

    // The name of channel c (one of the 22 parameter names); null for the flag word and ids
    // above 21.
    static const char* ChannelName(uint32_t c);

    // Channels 0-5 are colour records, 6-14 value records.
    CColorComponent& ColorChannel(int32_t c) { return colorChannels_[c]; }
    const CColorComponent& ColorChannel(int32_t c) const { return colorChannels_[c]; }
    CValueComponent& ValueChannel(int32_t c) { return valueChannels_[c - 6]; }
    const CValueComponent& ValueChannel(int32_t c) const { return valueChannels_[c - 6]; }
    // The record head (components and mode) of channel 0-14, colour or value.
    CChannelRecord& ChannelRecord(int32_t c)
    {
        return c < 6 ? static_cast<CChannelRecord&>(colorChannels_[c]) : static_cast<CChannelRecord&>(valueChannels_[c - 6]);
    }
    const CChannelRecord& ChannelRecord(int32_t c) const { return const_cast<C3dMaterial*>(this)->ChannelRecord(c); }
    // The textures and mode of channel 0-14.
    CBaseTexture* const (&ChannelTextures(int32_t c) const)[3] { return ChannelRecord(c).components; }
    int32_t ChannelMode(int32_t c) const { return ChannelRecord(c).blendMode; }
    void SetChannelMode(int32_t c, int32_t mode);

    // Puts texture (null: removes) into component k (0-2) of channel c; a removal adjusts the
    // mode (A: constant; B: no blend; C: no blend by value). Then the textured flag and the
    // cache. A new texture does not set a mode.
    void SetChannelTexture(int32_t c, int32_t k, CBaseTexture* texture);
    // Flag 0x40: set when a key blend record exists or a channel with a non-zero mode holds a
    // texture; a channel whose mode is non-zero but which holds no texture becomes constant.
    void UpdateTexturedFlag();
    // Rebuilds the texture cache from channels 0-14 and the key blend record (slots 15-29).
    void RebindChannelTextures();
    // Readies the procedural textures of the cache, then those of the Bump channels.
    void RefreshTextures();
    // The four last Fresnel terms from Trans and Refract: strength 1 - exp(-10 (Refract - 1)),
    // 0.8f, the strength again and 4; all 0 when Trans is 0 or Refract is at most 1.
    void PrepareFresnelTerms();
    // Rebuilds the key blend record for time t from the channels' changed words; 9 when the
    // record cannot be made.
    int32_t BuildKeyBlendRecord(const double* t);

    // The material's part of SetDefaults: the values of a new material, every channel
    // constant, the Fresnel terms 0 and no texture cache.
    void ResetValues();
    // For every channel record of the material and of every key of its channel timelines: a
    // record whose mode is exactly 2 (component 1) or exactly 4 (components 1 and 2) gets the
    // texture in that component. Component 0 is never replaced.
    void ReplaceBlendComponent(CBaseTexture* texture, int32_t component);

    // This material becomes a full copy of source, timelines included; every texture of the
    // source (channels and keys) is duplicated once. 0 (nothing done) when source is this
    // material; 9 when a duplicate cannot be made (the values stay copied, the textures are the
    // source's); a failed timeline copy leaves the defaults.
    int32_t CopyFrom(const C3dMaterial& source);
    // The values and the channels' textures (duplicated) of source, without clearing this
    // material first; its own timelines stay.
    int32_t CopyChannels(const C3dMaterial& source);
    // Into another material: its values and duplicates of its textures (CopyChannels), so that
    // object copies, a triangle cache's own material and every other value copy render alike;
    // into anything else: the name.
    int32_t CopyValuesTo(C3dBase* other) const override;

    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    void SetFlag(uint32_t bits, bool on) { flags_ = on ? flags_ | bits : flags_ & ~bits; }
    int32_t ShadingWord() const { return shadingWord_; }
    void SetShadingWord(int32_t w) { shadingWord_ = w; }
    // The shading word holds the second flags word's bits (stored beside the flags).
    uint32_t Flags2() const { return uint32_t(shadingWord_); }
    static void SetFlag2(uint32_t bits, C3dMaterial* material, bool on)
    {
        if (material)
            material->shadingWord_ = int32_t(on ? uint32_t(material->shadingWord_) | bits : uint32_t(material->shadingWord_) & ~bits);
    }
    uint32_t ModelCode() const { return modelCode_; }
    C3dIllumModel* Model() const { return model_; }
    bool IsTextured() const { return (flags_ & kTextured) != 0; }
    uint8_t PreviewStale() const { return previewStale_; }
    void SetPreviewStale(uint8_t on) { previewStale_ = on; }

    C3dColor volumeColor;  // VolC
    float refract = 0.0f;
    float anisotropic = 0.0f;
    float htEdge = 0.0f;
    float htSharp = 0.0f;
    float htQuality = 0.0f;
    // A factor (the metallic exponent) and the four terms PrepareFresnelTerms derives.
    double fresnel[5] = {};

    const SKeyBlendRecord* KeyBlendRecord() const { return keyBlend_; }
    CTextureCache* TextureCache() const { return cache_; }
    double Altitude() const { return altitude_; }
    double AltitudeMT(int32_t thread) const { return altitudeMT_[thread]; }
    int32_t ChannelRecordId(uint32_t c) const { return channelRecordIds_[c]; }
    void SetChannelRecordId(uint32_t c, int32_t id) { channelRecordIds_[c] = id; }
    // The preview kernel's material made from this one; the material owns it.
    CGarnetMaterial* PreviewMaterial() const { return previewMaterial_; }
    CGarnetMaterial* PreviewKernelMaterial() const override { return previewMaterial_; }
    void SetPreviewMaterial(CGarnetMaterial* m);
    // Deletes the preview kernel's material and clears the reference.
    void ReleasePreviewMaterial() { SetPreviewMaterial(nullptr); }
    // The kernel material, made when there is none; null without memory.
    CGarnetMaterial* EnsureGarnetMaterial();
    // While the preview is stale: the kernel material takes the preview's transparency and
    // colours from the channels, and its texture is baked over the object (or its image let go
    // when no channel holds a procedural or picture texture); the stale mark is cleared.
    CGarnetMaterial* RefreshPreviewKernelMaterial(C3dObject& object) override;
    // The preview's transparency: Trans, raised by 0.2 below 0.01 or with flag 0x2000, times
    // 0.4, once anything makes the material transparent; else Trans as it is.
    float PreviewTransparency() const;
    // The preview's colours before clamping: diffuse (alpha 1 - transparency without textures,
    // else 1), specular and emissive.
    CRGBAColor PreviewDiffuseColor(float transparency) const;
    CRGBAColor PreviewSpecularColor() const;
    CRGBAColor PreviewEmissiveColor() const;
    // Whether any of the 15 channels holds a texture in any component.
    bool HasAnyChannelTexture() const;
    C3dBase::CLink* LoadLink() const { return loadLink_; }
    void SetLoadLink(C3dBase::CLink* link);

    // One channel record evaluated from the cache slot's results over the hit's altitude: the
    // single-thread results, or those of a render thread.
    void EvaluateColorChannelST(int32_t slot, C3dColor& color, const CColorComponent& record) const
    {
        EvaluateColorChannel_(slot, record, color, -1);
    }
    void EvaluateColorChannelMT(int32_t slot, C3dColor& color, const CColorComponent& record, int32_t thread) const
    {
        EvaluateColorChannel_(slot, record, color, thread);
    }
    void EvaluateValueChannelST(int32_t slot, const CValueComponent& record, double& value) const
    {
        EvaluateValueChannel_(slot, record, value, -1);
    }
    void EvaluateValueChannelMT(int32_t slot, const CValueComponent& record, double& value, int32_t thread) const
    {
        EvaluateValueChannel_(slot, record, value, thread);
    }
    // Colour channel c blended with the key blend record's channel c by w.
    void BlendColorChannel(int32_t c, float w, C3dColor& color, int32_t thread) const;
    void BlendValueChannel(int32_t c, float w, double& value, int32_t thread) const;
    void BlendColorChannelST(int32_t c, float w, C3dColor& color) const { BlendColorChannel(c, w, color, -1); }
    void BlendColorChannelMT(int32_t c, float w, C3dColor& color, int32_t thread) const
    {
        BlendColorChannel(c, w, color, thread);
    }
    void BlendValueChannelST(int32_t c, float w, double& value) const { BlendValueChannel(c, w, value, -1); }
    void BlendValueChannelMT(int32_t c, float w, double& value, int32_t thread) const
    {
        BlendValueChannel(c, w, value, thread);
    }

protected:
    // Bump mapping of the hit's shading normal by the Bump channel's texture gradients (and,
    // blended by w, by the key blend record's Bump channel). thread -1: the single-thread slots.
    void ApplyBump(SHitPoint& hit, SSurfaceSample& sample, int32_t thread);
    void BlendBump(SHitPoint& hit, SSurfaceSample& sample, float w, int32_t thread);
    // The bump of one Bump channel record whose textures sit in cache slot slot.
    void ApplyBumpChannel(int32_t slot, const CValueComponent& record, SHitPoint& hit, int32_t thread) const;

private:
    // thread -1: the single-thread results and altitude.
    void EvaluateColorChannel_(int32_t slot, const CColorComponent& record, C3dColor& color, int32_t thread) const;
    void EvaluateValueChannel_(int32_t slot, const CValueComponent& record, double& value, int32_t thread) const;
    void EvaluateHit_(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds, int32_t thread);
    void MapTextures_(SHitPoint& hit, int32_t thread);
    void DeleteKeyBlendRecord_();
    void DeleteTextureCache_();
    // The name, flags, shading word, model, scalars and the 15 channel records (textures by
    // counted reference) of source.
    void CopyValues_(const C3dMaterial& source);
    // The channels' textures, and with keys those of the channel timelines, become duplicates.
    void ReplaceTexturesByDuplicates_(const CTxtRepTable& table, bool keys);
    // The textured flag, the texture cache and the procedural textures made ready.
    void FinishCopy_();
    // Calls f on the entity of every cached texture; its first error.
    template <class F>
    int32_t ForEachCachedTexture_(F&& f);
    // A cached texture plays a movie.
    bool PlaysMovie_() const;

    uint32_t modelCode_;
    C3dIllumModel* model_;
    CColorComponent colorChannels_[6];
    CValueComponent valueChannels_[9];
    uint32_t flags_ = 0;
    int32_t shadingWord_ = 0;
    uint8_t previewStale_ = 1;
    C3dBase::CLink* loadLink_ = nullptr;
    SKeyBlendRecord* keyBlend_ = nullptr;
    CTextureCache* cache_ = nullptr;
    double altitude_ = 0.0;
    double altitudeMT_[kRenderThreadSlots] = {};
    int32_t channelRecordIds_[kChannelCount] = {};
    CGarnetMaterial* previewMaterial_ = nullptr;
};

// A new material with the defaults, or null (out of memory, or not valid).
C3dMaterial* CreateMaterial();
// Stores CreateMaterial's result in *out; 9 when it is null.
int32_t CreateMaterialRef(C3dMaterial** out);
