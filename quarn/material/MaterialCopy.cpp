/*
 * Copies materials so that the target ends up with its own duplicates of the textures. Each copy
 * first shares the source's textures, gathers them in a replacement table, then swaps the target's
 * pointers for the table's duplicates and rebinds the channels. CopyFrom also carries the
 * timelines over, while CopyChannels leaves the target's timelines in place. The resets and the
 * conversion service are built on CopyFrom.
 */
#include "quarn/material/MaterialCopy.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/scene/ObjectConversion.h"

// Copies settings and channel records but no timelines. Afterwards both materials refer to the
// same textures, until ReplaceTexturesByDuplicates_ separates them.
void C3dMaterial::CopyValues_(const C3dMaterial& source)
{
    SetName(source.Name());
    flags_ = source.flags_;
    shadingWord_ = source.shadingWord_;
    modelCode_ = source.modelCode_;
    model_ = source.model_;
    volumeColor = source.volumeColor;
    refract = source.refract;
    htEdge = source.htEdge;
    htSharp = source.htSharp;
    htQuality = source.htQuality;
    anisotropic = source.anisotropic;
    for (int32_t c = 0; c < 6; ++c)
        AssignComponent(colorChannels_[c], source.colorChannels_[c]);
    for (int32_t c = 0; c < 9; ++c)
        AssignComponent(valueChannels_[c], source.valueChannels_[c]);
}

// Pass keys as true only when this material's timelines were copied from the source, since their
// key records then refer to the source's textures as well.
void C3dMaterial::ReplaceTexturesByDuplicates_(const CTxtRepTable& table, bool keys)
{
    w3dCTimelineList& list = Timelines();
    for (int32_t c = 0; c < 6; ++c) {
        ReplaceComponentTextures(table, colorChannels_[c]);
        if (keys && list.Count())
            ReplaceKeyTextures<CColorComponent>(table, list.Timeline(c));
    }
    // Value channels follow the six colour channels, so channel 8 is valueChannels_[2], while
    // timelines use the full channel number.
    for (int32_t c = 6; c < SKeyBlendRecord::kChannels; ++c) {
        ReplaceComponentTextures(table, valueChannels_[c - 6]);
        if (keys && list.Count())
            ReplaceKeyTextures<CValueComponent>(table, list.Timeline(c));
    }
}

// Runs last, when the records hold their final textures; cache entries keep plain texture
// pointers, so binding earlier would tie them to the source's.
void C3dMaterial::FinishCopy_()
{
    UpdateTexturedFlag();
    RebindChannelTextures();
    RefreshTextures();
}

int32_t C3dMaterial::CopyFrom(const C3dMaterial& source)
{
    // Copying onto itself would lose everything, because SetDefaults runs before the source is
    // read.
    if (&source == this)
        return kNoErr;
    SetDefaults();
    CopyValues_(source);
    CTxtRepTable table;
    const w3dCTimelineList& keys = source.Timelines();
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        int32_t err = c < 6 ? AddComponentTextures(table, source.colorChannels_[c])
                            : AddComponentTextures(table, source.valueChannels_[c - 6]);
        // Textures used only in keys must be in the table too, or the copied keys would have no
        // duplicate to switch to.
        if (!err && keys.Count())
            err = c < 6 ? AddKeyTextures<CColorComponent>(table, keys.Timeline(c))
                        : AddKeyTextures<CValueComponent>(table, keys.Timeline(c));
        if (err) {
            table.ReleaseCopies();
            return err;
        }
    }
    // The timelines must arrive before the replacement below, which rewrites the textures in this
    // material's own keys.
    if (int32_t err = source.CopyTimelinesTo(this)) {
        table.ReleaseCopies();
        SetDefaults();
        return err;
    }
    ReplaceTexturesByDuplicates_(table, true);
    FinishCopy_();
    return kNoErr;
}

int32_t C3dMaterial::CopyChannels(const C3dMaterial& source)
{
    CopyValues_(source);
    CTxtRepTable table;
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        const int32_t err = c < 6 ? AddComponentTextures(table, source.colorChannels_[c])
                                  : AddComponentTextures(table, source.valueChannels_[c - 6]);
        if (err) {
            table.ReleaseCopies();
            return err;
        }
    }
    // The target's timelines did not come from the source, so their key textures are left alone.
    ReplaceTexturesByDuplicates_(table, false);
    FinishCopy_();
    return kNoErr;
}

int32_t C3dMaterial::CopyValuesTo(C3dBase* other) const
{
    // A null or non-material target gives null here and is left to the base class.
    auto* target = dynamic_cast<C3dMaterial*>(other);
    if (!target)
        return C3dBase::CopyValuesTo(other);
    if (target == this)
        return kNoErr;
    return target->CopyChannels(*this);
}

int32_t CopyMaterialAtTime(const C3dMaterial& source, C3dMaterial& destination, const double* t, uint8_t* changed)
{
    // The values must be in place before the key is set; when copying fails, no key is set.
    if (int32_t err = destination.CopyChannels(source))
        return err;
    return destination.SetKeyAtTime(t, changed, -1);
}

namespace {

// A new material with the defaults, changed by keep, copied into material.
template <class F>
int32_t ResetMaterialKeeping_(C3dMaterial& material, F&& keep)
{
    C3dMaterial* fresh = CreateMaterial();
    if (!fresh)
        return kErrOutOfMemory;
    keep(*fresh);
    const int32_t err = material.CopyFrom(*fresh);
    delete fresh;
    return err;
}

} // namespace

int32_t ResetMaterialKeepPicture(C3dMaterial& material)
{
    return ResetMaterialKeeping_(material, [&](C3dMaterial& fresh) {
        CBaseTexture* picture = material.ChannelTextures(kMatDiffuseC)[0];
        // Only a picture texture in component A survives; any other type is dropped with the rest.
        if (picture && MaterialTextureOps().TypeCode(picture) == FourCC("pctx"))
            fresh.SetChannelTexture(kMatDiffuseC, 0, picture);
    });
}

int32_t ResetMaterialKeepColour(C3dMaterial& material)
{
    return ResetMaterialKeeping_(material, [&](C3dMaterial& fresh) {
        // Only the constant colour is carried over, so a texture on the channel is lost.
        fresh.ColorChannel(kMatDiffuseC).constantA = material.ColorChannel(kMatDiffuseC).constantA;
    });
}

namespace {
// A new material that is a full copy of the given one (a new default material when that is
// none or no material); null without memory.
C3dAnimBase* NewConversionMaterialCopy(const C3dAnimBase* material)
{
    auto* copy = NewOrNull_<C3dMaterial>();
    if (!copy)
        return nullptr;
    if (!copy->IsValid()) {
        DisposeObject(copy);
        return nullptr;
    }
    // This is the whole result when the argument is null or not a material.
    copy->SetDefaults();
    const auto* source = dynamic_cast<const C3dMaterial*>(material);
    // A copy that failed half-way would share the source's textures: it is not handed out.
    if (source && copy->CopyFrom(*source)) {
        DisposeObject(copy);
        return nullptr;
    }
    return copy;
}
} // namespace

void InstallConversionMaterialCopy()
{
    // Conversion code reaches the copy through this pointer, which keeps its earlier value until
    // this function runs.
    gConversionServices.copyMaterial = &NewConversionMaterialCopy;
}
