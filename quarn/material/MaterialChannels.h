#pragma once
// A material's channel records and its per-hit texture cache, and the evaluators that turn a
// channel into the sample's value at a hit. A channel is a constant or up to three texture
// components: A gives the base, B a second value, C the blend factor between them (or the
// squared relative altitude of the hit). The mapping step writes each distinct texture's result
// into the cache once per hit and path; the evaluators only read it.

#include <cstdint>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/scene/Ray.h"

class CBaseTexture;

// Blend mode bits of a channel record; 0x2 wins when both are set.
constexpr int32_t kChannelBlendAltitude = 0x2;
constexpr int32_t kChannelBlendValue = 0x4;

// The head both kinds of channel record share: the three texture components and the mode word.
struct CChannelRecord {
    CBaseTexture* components[3] = {nullptr, nullptr, nullptr};
    int32_t blendMode = 0;
};

struct CColorComponent : CChannelRecord {
    C3dColor constantA;
    C3dColor constantB;
    float constantC = 0.0f;
};

struct CValueComponent : CChannelRecord {
    float constantA = 0.0f;
    float constantB = 0.0f;
    float constantC = 0.0f;
};

// Component record helpers. Textures are held by counted reference (MaterialTextureOps).
template <class R>
void ReferenceComponentTextures(const R& record)
{
    for (CBaseTexture* t : record.components)
        if (t)
            MaterialTextureOps().Reference(t);
}
// Releases C, B, then A and clears them; the rest of the record stays.
template <class R>
void ReleaseComponentTextures(R& record)
{
    for (int32_t k = 2; k >= 0; --k)
        if (CBaseTexture* t = record.components[k]) {
            record.components[k] = nullptr;
            MaterialTextureOps().Release(t);
        }
}
// Removes textures A, B and C and makes the channel constant.
template <class R>
void ClearChannelTextures(R& record)
{
    ReleaseComponentTextures(record);
    record.blendMode = 0;
}
// dest becomes a copy of source: the mode, the three textures by counted reference, the data.
template <class R>
void AssignComponent(R& dest, const R& source)
{
    if (&dest == &source)
        return;
    ReferenceComponentTextures(source);
    ReleaseComponentTextures(dest);
    dest = source;
}
// True when the two differ in mode or in a texture (textures compared by their equality).
template <class R>
bool ComponentTexturesDiffer(const R& a, const R& b)
{
    if (a.blendMode != b.blendMode)
        return true;
    for (int32_t k = 0; k < 3; ++k) {
        const CBaseTexture* x = a.components[k];
        const CBaseTexture* y = b.components[k];
        if (x == y)
            continue;
        if (!x || !y || !MaterialTextureOps().IsEqual(x, y))
            return true;
    }
    return false;
}
bool ValueEquals_(const CColorComponent& a, const CColorComponent& b);
bool ValueEquals_(const CValueComponent& a, const CValueComponent& b);

class CTextureCache {
public:
    static constexpr int32_t kSlots = 30;         // 0-14 own channels, 15-29 the blend block's
    static constexpr int32_t kBlendSlotBase = 15;
    static constexpr int32_t kEntries = 90;

    // One texture's result for one path.
    struct SResult {
        C3dColor color;
        double value = 0.0;
        C3dVector gradient;
        uint8_t valid = 0;
    };
    struct SEntry {
        CBaseTexture* texture = nullptr;
        uint32_t mappingFlags = 0;  // the texture's mapping flags, as the mapping step read them
        SResult single;
        SResult perThread[kRenderThreadSlots];
    };

    CTextureCache();

    // Entry index of component k of a slot; -1 for none.
    int32_t EntryIndex(int32_t slot, int32_t k) const { return channelTable_[slot][k]; }
    void SetEntryIndex(int32_t slot, int32_t k, int32_t entry) { channelTable_[slot][k] = entry; }
    int32_t EntryCount() const { return entryCount_; }
    // Appends an entry for the texture; -1 when the cache is full.
    int32_t AppendEntry(CBaseTexture* texture);
    SEntry& Entry(int32_t i) { return entries_[i]; }
    const SEntry& Entry(int32_t i) const { return entries_[i]; }
    // The entry whose texture is equal to texture (the textures' own equality), or -1.
    int32_t FindEqualEntry(const CBaseTexture* texture) const;
    // Keys every cached texture at t (all its channels); the first error.
    int32_t SetKeysOfTextures(const double* t, uint8_t* changed) const;

private:
    int32_t channelTable_[kSlots][3];
    int32_t entryCount_ = 0;
    SEntry entries_[kEntries];
};

// Binds a cache slot to its three components: each texture present (A, B, C in order) gets the
// entry of an equal texture, or a new entry. The cache is made when first needed; when it cannot
// be made, or is full, binding stops and the channel keeps its constants.
void BindChannelTextures(CTextureCache*& cache, int32_t slot, CBaseTexture* const (&components)[3]);

// Mapping flag bits the evaluators read.
constexpr uint32_t kMappingBlendOverPrevious = 0x8;  // colour: blend over the constant by the value
constexpr uint32_t kMappingScaleByPrevious = 0x10;   // value: multiply by the constant

// Evaluates the channel of a cache slot over colour (in: the sample's value, normally the
// constant). altitude is the hit's relative altitude; thread -1 reads the single-thread results.
void EvaluateColorChannel(const CTextureCache* cache, int32_t slot, const CColorComponent& record, C3dColor& color,
                          double altitude, int32_t thread);
void EvaluateValueChannel(const CTextureCache* cache, int32_t slot, const CValueComponent& record, double& value,
                          double altitude, int32_t thread);
// The value channel c blended with the blend block's channel c (slot 15 + c) by factor x.
void EvaluateValueChannelBlended(const CTextureCache* cache, int32_t c, const CValueComponent& own,
                                 const CValueComponent& blended, double x, double& value, double altitude,
                                 int32_t thread);

// The result of component k of a slot for the path (thread -1: single), or null when the slot
// has no such component; *flags receives the texture's mapping flags.
const CTextureCache::SResult* ChannelComponentResult(const CTextureCache* cache, int32_t slot, int32_t k,
                                                     int32_t thread, uint32_t* flags);
// The squared relative altitude, limited to [0, 1].
double ChannelAltitudeFactor(double altitude);

// The hit's y over the scene box's top: 0 for a scene box whose top is at 0 (a flat scene).
double RelativeAltitude(double y, double sceneTopY);
