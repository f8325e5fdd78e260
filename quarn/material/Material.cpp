/*
 * Builds, resets, animates and tears down a material, and keeps its derived state in step with its
 * channels. Channel timelines write straight into the channel records and scalars, and everything
 * else is worked out from those: the key blend record, then the textured flag, then the texture
 * cache. That order matters, because the flag and the cache both read the blend record, and walks
 * over the textures go through the cache. Code that changes a channel's textures must therefore
 * rebuild the cache before textures are evaluated or prepared again. Channel ids 0-5 index the
 * colour records directly, while ids 6-14 index the value records after subtracting 6.
 */
#include "quarn/material/Material.h"

#include <cstring>

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetMaterial.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/MaterialServices.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/scene/IllumModel.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/ResourceEntityStore.h"

char C3dMaterial::sDefaultName[kNameSize] = {};

namespace {

// Indexed by channel id, so the order must follow EMaterialChannel. The flag word's entry is not
// handed out by ChannelName, but it keeps the later names at their own index.
const char* const kMaterialChannelNames[C3dMaterial::kChannelCount] = {
    "Mat_eDiffuseC", "Mat_eAmbientC",  "Mat_eSpecularC", "Mat_eAnisotropicC", "Mat_eSpecExp",   "Mat_eTransC",
    "Mat_eDiffuse",  "Mat_eAmbient",   "Mat_eSpecular",  "Mat_eTrans",        "Mat_eReflect",   "Mat_eBump",
    "Mat_eDisplace", "Mat_eMetallic",  "Mat_eHTDensity", "Mat_eMatFlags",     "Mat_eVolC",      "Mat_eRefract",
    "Mat_eHTEdge",   "Mat_eHTSharp",   "Mat_eHTQuality", "Mat_eAnisotropic",
};

// The cast yields null for a channel without a timeline and for a timeline of another class, and
// both are left as they are.
template <class TL, class V>
void RebindMaterialTimeline(w3dCTimelineList& list, int32_t channel, V* member)
{
    if (auto* t = dynamic_cast<TL*>(list.Timeline(channel)))
        t->BindValue(member);
}

bool AnyChannelTexture(CBaseTexture* const (&textures)[3])
{
    return textures[0] || textures[1] || textures[2];
}

}  // namespace

SKeyBlendRecord::~SKeyBlendRecord()
{
    // Ids 14 to 6 map to values[8] down to values[0]; the colour records follow with their ids
    // unshifted.
    for (int32_t c = kChannels - 1; c >= 6; --c)
        ReleaseComponentTextures(values[c - 6]);
    for (int32_t c = 5; c >= 0; --c)
        ReleaseComponentTextures(colors[c]);
}

// Sets only the model and the name. The scalars keep the zeros of their declarations (refract 0,
// not 1) until SetDefaults runs, so a material made without CreateMaterial needs that call before
// use.
C3dMaterial::C3dMaterial() : modelCode_(FourCC("phex")), model_(PhongExtModel())
{
    SetName(sDefaultName);
}

// The blend record and the cache go before the channel textures, since the cache entries refer to
// textures that the channels hold.
C3dMaterial::~C3dMaterial()
{
    DropLoadLink();
    DeleteKeyBlendRecord_();
    DeleteTextureCache_();
    ReleasePreviewMaterial();
    for (int32_t c = 14; c >= 6; --c)
        ReleaseComponentTextures(valueChannels_[c - 6]);
    for (int32_t c = 5; c >= 0; --c)
        ReleaseComponentTextures(colorChannels_[c]);
}

// The caller owns the result. Validity is tested before the defaults are set, and an invalid
// object is deleted here, so null leaves nothing to free.
C3dMaterial* CreateMaterial()
{
    C3dMaterial* m = NewOrNull_<C3dMaterial>();
    if (!m)
        return nullptr;
    if (!m->IsValid()) {
        delete m;
        return nullptr;
    }
    m->SetDefaults();
    return m;
}

int32_t CreateMaterialRef(C3dMaterial** out)
{
    *out = CreateMaterial();
    return *out ? kNoErr : kErrOutOfMemory;
}

void C3dMaterial::SetDefaults()
{
    C3dAnimBase::SetDefaults();
    ResetValues();
}

void C3dMaterial::ResetValues()
{
    modelCode_ = FourCC("phex");
    model_ = PhongExtModel();
    // 0x38010000 contains kAnisotropic (0x20000000) and kMappingVariant (0x8000000), but neither
    // kOlderMapping nor a volume kind, so a new material is a surface material.
    flags_ = kDefaultFlags;
    shadingWord_ = 0;
    for (CColorComponent& c : colorChannels_)
        ClearChannelTextures(c);
    for (CValueComponent& c : valueChannels_)
        ClearChannelTextures(c);
    colorChannels_[kMatDiffuseC].constantA.SetAll(0.499f);
    colorChannels_[kMatAmbientC].constantA.SetAll(1.0f);
    colorChannels_[kMatSpecularC].constantA.SetAll(1.0f);
    colorChannels_[kMatAnisotropicC].constantA.SetRGB(0.5f, 0.5f, 0.2f);
    colorChannels_[kMatSpecExp].constantA.SetAll(0.8f);
    colorChannels_[kMatTransC].constantA.SetAll(1.0f);
    for (CValueComponent& c : valueChannels_)
        c.constantA = 0.0f;
    // The loop above zeroed the nine value channels; diffuse alone goes back to 1.
    ValueChannel(kMatDiffuse).constantA = 1.0f;
    volumeColor.SetAll(1.0f);
    refract = 1.0f;
    anisotropic = 0.0f;
    htEdge = 0.0f;
    htSharp = 1.0f;
    htQuality = 0.75f;
    // Entry 0 is an independent factor. Entries 1 to 4 are derived and stay 0 until
    // PrepareFresnelTerms fills them.
    fresnel[0] = 0.8;
    fresnel[1] = fresnel[2] = fresnel[3] = fresnel[4] = 0.0;
    flags_ &= ~kTextured;
    DeleteTextureCache_();
}

void C3dMaterial::DropLoadLink()
{
    delete loadLink_;
    loadLink_ = nullptr;
}

// Takes ownership of link. Setting the link already held does not delete it, and any other value,
// null included, deletes the old one first.
void C3dMaterial::SetLoadLink(C3dBase::CLink* link)
{
    if (link != loadLink_)
        DropLoadLink();
    loadLink_ = link;
}

// Ownership passes to the material; handing in the pointer already held keeps the object alive.
void C3dMaterial::SetPreviewMaterial(CGarnetMaterial* m)
{
    if (m != previewMaterial_)
        delete previewMaterial_;
    previewMaterial_ = m;
}

// The id is unsigned, so a negative id converted by the caller becomes a large number and also
// gives null.
const char* C3dMaterial::ChannelName(uint32_t c)
{
    return c < kChannelCount && c != kMatFlags ? kMaterialChannelNames[c] : nullptr;
}

// An id without a name empties the buffer and gives kErrNotFound. A null or too small buffer is
// left untouched and gives kErrOutOfMemory. The size must include the terminator: "Mat_eBump" has
// 9 characters and needs 10.
int32_t C3dMaterial::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    const char* name = ChannelName(channel);
    if (!name) {
        if (text && size)
            text[0] = 0;
        return kErrNotFound;
    }
    const size_t n = std::strlen(name);
    if (!text || n + 1 > size)
        return kErrOutOfMemory;
    std::memcpy(text, name, n + 1);
    return kNoErr;
}

// Each timeline is bound to the address of the member it drives, so evaluating it updates the
// material in place. Channel 10 (Reflect), for example, is bound to valueChannels_[4].
int32_t C3dMaterial::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dAnimBase::CreateChannelTimeline(channel))
        return err;
    w3dCTimelineList& list = Timelines();
    const int32_t c = int32_t(channel);
    if (c < 6)
        return list.AddBoundTimeline<CColorComponentTimeline>(c, &colorChannels_[c]);
    if (c < 15)
        return list.AddBoundTimeline<CValueComponentTimeline>(c, &valueChannels_[c - 6]);
    switch (c) {
    case kMatVolC: return list.AddBoundTimeline<CFloatColorTimeline>(c, &volumeColor, SharedLerpEval<C3dColor>());
    case kMatRefract: return list.AddBoundTimeline<w3dCFloatTimeline>(c, &refract, SharedLerpEval<float>());
    case kMatHTEdge: return list.AddBoundTimeline<w3dCFloatTimeline>(c, &htEdge, SharedLerpEval<float>());
    case kMatHTSharp: return list.AddBoundTimeline<w3dCFloatTimeline>(c, &htSharp, SharedLerpEval<float>());
    case kMatHTQuality: return list.AddBoundTimeline<w3dCFloatTimeline>(c, &htQuality, SharedLerpEval<float>());
    case kMatAnisotropic: return list.AddBoundTimeline<w3dCFloatTimeline>(c, &anisotropic, SharedLerpEval<float>());
    default: return kNoErr;  // the flag word and ids beyond the channels have no timeline
    }
}

// Must name the same timeline class for each channel as CreateChannelTimeline does; with a
// different class the cast fails silently and the timeline keeps its earlier binding.
void C3dMaterial::BindTimelines()
{
    w3dCTimelineList& list = Timelines();
    for (int32_t c = 0; c < 6; ++c)
        RebindMaterialTimeline<CColorComponentTimeline>(list, c, &colorChannels_[c]);
    for (int32_t c = 6; c < 15; ++c)
        RebindMaterialTimeline<CValueComponentTimeline>(list, c, &valueChannels_[c - 6]);
    RebindMaterialTimeline<CFloatColorTimeline>(list, kMatVolC, &volumeColor);
    RebindMaterialTimeline<w3dCFloatTimeline>(list, kMatRefract, &refract);
    RebindMaterialTimeline<w3dCFloatTimeline>(list, kMatHTEdge, &htEdge);
    RebindMaterialTimeline<w3dCFloatTimeline>(list, kMatHTSharp, &htSharp);
    RebindMaterialTimeline<w3dCFloatTimeline>(list, kMatHTQuality, &htQuality);
    RebindMaterialTimeline<w3dCFloatTimeline>(list, kMatAnisotropic, &anisotropic);
}

// Does nothing without a cache and skips entries that have no entity. f must not drop or rebuild
// the cache, because the loop reads cache_ again on every step.
template <class F>
int32_t C3dMaterial::ForEachCachedTexture_(F&& f)
{
    if (!cache_)
        return kNoErr;
    for (int32_t i = 0; i < cache_->EntryCount(); ++i)
        if (C3dAnimBase* entity = MaterialTextureOps().Entity(cache_->Entry(i).texture))
            if (int32_t err = f(*entity))
                return err;
    return kNoErr;
}

namespace {
// A null entity simply gives false, so callers need not test for it.
bool MaterialTexturePlaysMovie(C3dAnimBase* texture)
{
    auto* picture = dynamic_cast<CPictTexture*>(texture);
    return picture && picture->PlaysMovie();
}
} // namespace

bool C3dMaterial::PlaysMovie_() const
{
    if (!cache_)
        return false;
    for (int32_t i = 0; i < cache_->EntryCount(); ++i)
        if (MaterialTexturePlaysMovie(MaterialTextureOps().Entity(cache_->Entry(i).texture)))
            return true;
    return false;
}

bool C3dMaterial::ChangesWithTime() const
{
    return C3dAnimBase::ChangesWithTime() || PlaysMovie_();
}

// Evaluates the channels first, because their keys can swap the textures that the second half
// walks over. *changed is only ever raised by the texture pass, never cleared there.
int32_t C3dMaterial::EvaluateAtTime(const double* t, uint8_t* changed, int32_t)
{
    if (!C3dCompanionHost::CurrentAnimates())
        return kNoErr;
    // Without channels to evaluate the movies still show the frame of the time.
    const bool channels = Timelines().Count() != 0;
    int32_t result = kNoErr;
    if (channels) {
        if (int32_t err = C3dAnimBase::EvaluateAtTime(t, changed, -1))
            return err;
        // An error here is kept for the end instead of returned at once, so the flag and the cache
        // still come to match the newly evaluated channels.
        result = BuildKeyBlendRecord(t);
        UpdateTexturedFlag();
        RebindChannelTextures();
    }
    if (int32_t err = ForEachCachedTexture_([&](C3dAnimBase& texture) {
            // A texture's own keys count only while the material has timelines itself; a texture
            // that plays a movie is evaluated either way.
            const bool keyed = channels && texture.Timelines().Count() != 0;
            if (!keyed && !MaterialTexturePlaysMovie(&texture))
                return int32_t(kNoErr);
            // Collected apart from *changed, so a texture without a change cannot hide one
            // reported earlier.
            uint8_t textureChanged = 0;
            const int32_t e = texture.EvaluateAtTime(t, &textureChanged, -1);
            if (textureChanged)
                *changed = 1;
            return e;
        }))
        return err;
    // Comes after the textures' own evaluation, so the procedural ones are prepared from their
    // values at this time.
    if (channels)
        RefreshTextures();
    return result;
}

// The old record is always dropped first, and a new one is made only when some channel needs it. A
// null keyBlend_ therefore means that no channel is between keys with different textures.
int32_t C3dMaterial::BuildKeyBlendRecord(const double* t)
{
    DeleteKeyBlendRecord_();
    w3dCTimelineList& list = Timelines();
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        // Only a negative changed word asks for a blend; zero and positive ones are passed over.
        if (list.ChannelChanged(c) >= 0)
            continue;
        if (!keyBlend_) {
            keyBlend_ = NewOrNull_<SKeyBlendRecord>();
            if (!keyBlend_)
                return kErrOutOfMemory;
        }
        // The next key's record and the fraction of the way to it, at the time the timeline's
        // own evaluation used.
        const auto blend = [&](auto* timeline, auto& recordOut) {
            if (!timeline)
                return;
            // LocateKey receives the copy at, so u remains the evaluation time that the fraction
            // is computed from.
            const double u = timeline->EvaluationTime(*t);
            double at = u;
            const int32_t i0 = timeline->LocateKey(&at, false);
            // Before a first key, or on the last one, there is no next key to blend towards; the
            // fraction stays 0.
            if (i0 < 0 || uint32_t(i0) + 1 >= timeline->KeyCount())
                return;
            const auto* k0 = timeline->KeyAt(i0);
            const auto* k1 = timeline->KeyAt(i0 + 1);
            // With keys at 10 and 20 and u at 12.5 this gives 2.5 / 10 = 0.25, a quarter of the
            // way to the next key's record.
            keyBlend_->fraction[c] = float(float(u - k0->time) / float(k1->time - k0->time));
            AssignComponent(recordOut, k1->value);
        };
        if (c < 6)
            blend(dynamic_cast<CColorComponentTimeline*>(list.Timeline(c)), keyBlend_->colors[c]);
        else
            blend(dynamic_cast<CValueComponentTimeline*>(list.Timeline(c)), keyBlend_->values[c - 6]);
    }
    return kNoErr;
}

// The cache is rebuilt between the two steps, so the walk visits the textures the channels hold
// after their own keys were removed.
int32_t C3dMaterial::RemoveKeysAt(const double* t)
{
    C3dAnimBase::RemoveKeysAt(t);
    RebindChannelTextures();
    ForEachCachedTexture_([&](C3dAnimBase& texture) {
        texture.RemoveKeysAt(t);
        return int32_t(kNoErr);
    });
    return kNoErr;
}

int32_t C3dMaterial::DeleteAllTimelines(bool recurse)
{
    if (int32_t err = C3dAnimBase::DeleteAllTimelines(recurse))
        return err;
    RebindChannelTextures();
    ForEachCachedTexture_([&](C3dAnimBase& texture) {
        texture.DeleteAllTimelines(recurse);
        return int32_t(kNoErr);
    });
    return kNoErr;
}

// Base and textures share one result pointer. Textures without timelines are not asked, so they
// cannot affect it, and the first error ends the search.
int32_t C3dMaterial::NextKeyTime(double* result, const double* t, int32_t unused, bool recurse)
{
    if (int32_t err = C3dAnimBase::NextKeyTime(result, t, unused, recurse))
        return err;
    return ForEachCachedTexture_([&](C3dAnimBase& texture) {
        return texture.Timelines().Count() ? texture.NextKeyTime(result, t, unused, false) : int32_t(kNoErr);
    });
}

int32_t C3dMaterial::PreviousKeyTime(double* result, const double* t, bool recurse)
{
    if (int32_t err = C3dAnimBase::PreviousKeyTime(result, t, recurse))
        return err;
    return ForEachCachedTexture_([&](C3dAnimBase& texture) {
        return texture.Timelines().Count() ? texture.PreviousKeyTime(result, t, false) : int32_t(kNoErr);
    });
}

// Writes the mode alone. The textured flag is not adjusted, so UpdateTexturedFlag has to follow.
// Put the texture in before that call, because it resets the mode of a channel that holds none.
void C3dMaterial::SetChannelMode(int32_t c, int32_t mode)
{
    ChannelRecord(c).blendMode = mode;
}

void C3dMaterial::SetChannelTexture(int32_t c, int32_t k, CBaseTexture* texture)
{
    if (c < 0 || c >= SKeyBlendRecord::kChannels || k < 0 || k > 2)
        return;
    CBaseTexture*& slot = ChannelRecord(c).components[k];
    // Counted before the old texture is released: when both are the same object, releasing first
    // could destroy it.
    if (texture)
        MaterialTextureOps().Reference(texture);
    if (CBaseTexture* old = slot) {
        slot = nullptr;
        MaterialTextureOps().Release(old);
    }
    slot = texture;
    if (!texture) {
        const int32_t mode = ChannelMode(c);
        // Without A there is nothing to blend, so the mode becomes 0. Without B both kinds of
        // blend go, and without C only the blend by value.
        SetChannelMode(c, k == 0 ? 0 : k == 1 ? mode & ~(kChannelBlendAltitude | kChannelBlendValue) : mode & ~kChannelBlendValue);
    }
    UpdateTexturedFlag();
    RebindChannelTextures();
}

namespace {

// Stores texture in component k of a record whose mode blends with it; counted.
template <class R>
void ReplaceBlendSlot(R& record, CBaseTexture* texture, int32_t k)
{
    // The modes are compared as whole values, not as bits: a mode of 6 matches neither case and
    // its record is left alone.
    const bool blends = (record.blendMode == 2 && k == 1) || (record.blendMode == 4 && (k == 1 || k == 2));
    CBaseTexture*& slot = record.components[k];
    if (!blends || slot == texture)
        return;
    if (texture)
        MaterialTextureOps().Reference(texture);
    CBaseTexture* old = slot;
    slot = texture;
    if (old)
        MaterialTextureOps().Release(old);
}

// R selects the record type and so the timeline class; a missing timeline or one of another class
// is skipped. The keys' records are edited in place.
template <class R>
void ReplaceBlendInKeys(w3dCTimelineBase* timeline, CBaseTexture* texture, int32_t k)
{
    if (auto* t = dynamic_cast<CComponentTimelineT<R>*>(timeline))
        for (uint32_t i = 0; i < t->KeyCount(); ++i)
            ReplaceBlendSlot(t->KeyAt(int32_t(i))->value, texture, k);
}

} // namespace

void C3dMaterial::ReplaceBlendComponent(CBaseTexture* texture, int32_t component)
{
    if (component < 1 || component > 2)
        return;
    w3dCTimelineList& list = Timelines();
    for (int32_t c = 0; c < 6; ++c) {
        ReplaceBlendSlot(colorChannels_[c], texture, component);
        ReplaceBlendInKeys<CColorComponent>(list.Timeline(c), texture, component);
    }
    for (int32_t c = 6; c < SKeyBlendRecord::kChannels; ++c) {
        ReplaceBlendSlot(valueChannels_[c - 6], texture, component);
        ReplaceBlendInKeys<CValueComponent>(list.Timeline(c), texture, component);
    }
    // One rebuild after all replacements is enough, since nothing in the loops reads the cache.
    RebindChannelTextures();
}

void C3dMaterial::UpdateTexturedFlag()
{
    // A blend record counts by itself: the current records may all be constant while the next key
    // brings a texture in.
    bool textured = keyBlend_ != nullptr;
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        // A texture in a channel of mode 0 does not make the material textured, though the channel
        // goes on holding it.
        if (ChannelMode(c) == 0)
            continue;
        if (AnyChannelTexture(ChannelTextures(c)))
            textured = true;
        else
            SetChannelMode(c, 0);
    }
    flags_ = textured ? flags_ | kTextured : flags_ & ~kTextured;
}

// Starts from an empty cache and binds the channels first. The next key's textures get slots of
// their own, so channel 3 uses slot 3 for its current record and slot 18 for the blend, and both
// results exist side by side at a hit.
void C3dMaterial::RebindChannelTextures()
{
    DeleteTextureCache_();
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c)
        BindChannelTextures(cache_, c, ChannelTextures(c));
    if (keyBlend_)
        for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c)
            BindChannelTextures(cache_, CTextureCache::kBlendSlotBase + c, keyBlend_->Textures(c));
}

// The Bump pass runs last and with true, so a procedural texture shared by Bump and another
// channel is prepared in both ways, ending with the one for Bump.
void C3dMaterial::RefreshTextures()
{
    const CMaterialTextureOps& ops = MaterialTextureOps();
    const auto procedural = [&](CBaseTexture* t) { return t && ops.TypeCode(t) == FourCC("vltx"); };
    if (cache_)
        for (int32_t i = 0; i < cache_->EntryCount(); ++i)
            if (procedural(cache_->Entry(i).texture))
                ops.PrepareEvaluation(cache_->Entry(i).texture, false);
    const auto bump = [&](const CValueComponent& record) {
        for (int32_t k = 0; k < 2; ++k)
            if (procedural(record.components[k]))
                ops.PrepareEvaluation(record.components[k], true);
    };
    bump(ValueChannel(kMatBump));
    if (keyBlend_)
        bump(keyBlend_->values[kMatBump - 6]);
}

// The global function of the same name writes into a temporary sample, from which the four terms
// are copied. Run it again after Trans or Refract changes, as nothing else here refreshes them.
void C3dMaterial::PrepareFresnelTerms()
{
    SSurfaceSample terms;
    ::PrepareFresnelTerms(terms, ValueChannel(kMatTrans).constantA, refract);
    fresnel[1] = terms.fresnelStrength1;
    fresnel[2] = terms.fresnelExponent1;
    fresnel[3] = terms.fresnelStrength2;
    fresnel[4] = terms.fresnelExponent2;
}

// Clearing the pointer matters as much as the delete, because other methods test it to learn
// whether a blend is under way.
void C3dMaterial::DeleteKeyBlendRecord_()
{
    delete keyBlend_;
    keyBlend_ = nullptr;
}

void C3dMaterial::DeleteTextureCache_()
{
    delete cache_;
    cache_ = nullptr;
}

// Copies the channels' constants only; textures are not looked at, and textured channels are
// replaced later by the hit evaluation.
void FillSampleFromMaterial(SSurfaceSample& sample, const C3dMaterial& m)
{
    sample.flags = m.Flags();
    sample.materialWord = uint32_t(m.ShadingWord());
    sample.diffuseColor = m.ColorChannel(kMatDiffuseC).constantA;
    sample.ambientColor = m.ColorChannel(kMatAmbientC).constantA;
    sample.specularColor = m.ColorChannel(kMatSpecularC).constantA;
    sample.anisotropyColor = m.ColorChannel(kMatAnisotropicC).constantA;
    sample.specularExponentColor = m.ColorChannel(kMatSpecExp).constantA;
    sample.transmissionColor = m.ColorChannel(kMatTransC).constantA;
    sample.diffuse = m.ValueChannel(kMatDiffuse).constantA;
    sample.ambient = m.ValueChannel(kMatAmbient).constantA;
    sample.specular = m.ValueChannel(kMatSpecular).constantA;
    sample.transparency = m.ValueChannel(kMatTrans).constantA;
    sample.reflection = m.ValueChannel(kMatReflect).constantA;
    sample.bump = m.ValueChannel(kMatBump).constantA;
    sample.displacement = m.ValueChannel(kMatDisplace).constantA;
    sample.metallic = m.ValueChannel(kMatMetallic).constantA;
    sample.density = m.ValueChannel(kMatHTDensity).constantA;
    sample.volumeColor = m.volumeColor;
    sample.refractionIndex = m.refract;
    sample.edge = m.htEdge;
    sample.sharpness = m.htSharp;
    sample.quality = m.htQuality;
    sample.metallicExponent = m.fresnel[0];
    // Taken as last derived: PrepareFresnelTerms must have run for the current Trans and Refract,
    // or the sample carries old terms.
    sample.fresnelStrength1 = m.fresnel[1];
    sample.fresnelExponent1 = m.fresnel[2];
    sample.fresnelStrength2 = m.fresnel[3];
    sample.fresnelExponent2 = m.fresnel[4];
    sample.anisotropy = m.anisotropic;
}

int32_t C3dMaterial::WriteResources(CResourceEnv* env, CSpoolSys* scratch)
{
    // Tested before the store is built on env; the store lives only for this call.
    if (!env || !env->IsValid())
        return kErrOutOfMemory;
    CResourceEntityStore store(env, scratch);
    return AddResEntries(store);
}
