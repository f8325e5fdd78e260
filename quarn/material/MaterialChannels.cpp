/*
 * Binds material channels to shared texture results and turns those results into a colour or a
 * number at a hit. Binding gives equal textures one cache entry and records its index per slot and
 * component. The evaluators then look results up through ChannelComponentResult, fall back on the
 * record's constants for absent components, and mix A and B by a factor. A component that is
 * present but has no valid result makes them hand back the incoming value.
 */
#include "quarn/material/MaterialChannels.h"

#include "quarn/anim/TimelineBase.h"
#include "quarn/math/Clamp.h"
#include "quarn/scene/3dAnimBase.h"

// The flags are written only when a result is returned, so callers must test the pointer before
// relying on them.
const CTextureCache::SResult* ChannelComponentResult(const CTextureCache* cache, int32_t slot, int32_t k,
                                                     int32_t thread, uint32_t* flags)
{
    if (!cache)
        return nullptr;
    const int32_t i = cache->EntryIndex(slot, k);
    if (i < 0 || i >= cache->EntryCount())
        return nullptr;
    const CTextureCache::SEntry& e = cache->Entry(i);
    *flags = e.mappingFlags;
    // A negative thread, or one beyond the per-thread slots, reads the single result.
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &e.perThread[thread] : &e.single;
}

double ChannelAltitudeFactor(double altitude)
{
    // Squaring drops the sign: 0.5 and -0.5 both give 0.25, while 1.2 is limited to 1.
    return ClampDouble(altitude * altitude, 0.0, 1.0);
}

namespace {

C3dColor ColourFromEntry(const CTextureCache::SResult& r, uint32_t flags, const C3dColor& prev)
{
    // Without the flag the texture's colour replaces the incoming one; with it, the texture's
    // value is the opacity, so 0.3 takes 30% of the texture.
    if (!(flags & kMappingBlendOverPrevious))
        return r.color;
    C3dColor out;
    C3dColor::Lerp(prev, r.color, out, float(r.value));
    return out;
}

}  // namespace

CTextureCache::CTextureCache()
{
    // Index 0 is a real entry, so unbound components need -1.
    for (auto& triple : channelTable_)
        triple[0] = triple[1] = triple[2] = -1;
}

int32_t CTextureCache::AppendEntry(CBaseTexture* texture)
{
    if (entryCount_ >= kEntries)
        return -1;
    entries_[entryCount_] = SEntry();
    // The pointer is stored without taking a counted reference, so the texture must stay alive as
    // long as its entry is used.
    entries_[entryCount_].texture = texture;
    return entryCount_++;
}

int32_t CTextureCache::FindEqualEntry(const CBaseTexture* texture) const
{
    for (int32_t i = 0; i < entryCount_; ++i)
        if (entries_[i].texture == texture || MaterialTextureOps().IsEqual(entries_[i].texture, texture))
            return i;
    return -1;
}

int32_t CTextureCache::SetKeysOfTextures(const double* t, uint8_t* changed) const
{
    for (int32_t i = 0; i < entryCount_; ++i)
        if (C3dAnimBase* entity = MaterialTextureOps().Entity(entries_[i].texture))
            if (int32_t err = entity->SetKeyAtTime(t, changed, -1))
                return err;
    return 0;
}

namespace {

template <class R>
bool ComponentRecordsEqual(const R& a, const R& b)
{
    return a.blendMode == b.blendMode && a.components[0] == b.components[0] && a.components[1] == b.components[1] &&
           a.components[2] == b.components[2] && a.constantC == b.constantC;
}

}  // namespace

bool ValueEquals_(const CColorComponent& a, const CColorComponent& b)
{
    const auto same = [](const C3dColor& x, const C3dColor& y) { return x.r == y.r && x.g == y.g && x.b == y.b; };
    return ComponentRecordsEqual(a, b) && same(a.constantA, b.constantA) && same(a.constantB, b.constantB);
}

bool ValueEquals_(const CValueComponent& a, const CValueComponent& b)
{
    return ComponentRecordsEqual(a, b) && a.constantA == b.constantA && a.constantB == b.constantB;
}

void BindChannelTextures(CTextureCache*& cache, int32_t slot, CBaseTexture* const (&components)[3])
{
    for (int32_t k = 0; k < 3; ++k) {
        CBaseTexture* texture = components[k];
        // An absent component leaves its table index alone. That index is not read, because the
        // evaluators test the record's component before looking it up.
        if (!texture)
            continue;
        // The cache pointer is passed by reference, so a cache made here becomes the caller's.
        if (!cache) {
            cache = NewOrNull_<CTextureCache>();
            if (!cache)
                return;
        }
        int32_t i = cache->FindEqualEntry(texture);
        if (i < 0)
            i = cache->AppendEntry(texture);
        // Components bound before the cache filled up stay bound.
        if (i < 0)
            return;
        cache->SetEntryIndex(slot, k, i);
    }
}

void EvaluateColorChannel(const CTextureCache* cache, int32_t slot, const CColorComponent& record, C3dColor& color,
                          double altitude, int32_t thread)
{
    // Kept for two uses: textures that blend over the previous colour need it, and it is restored
    // when a later component fails after color has been overwritten.
    const C3dColor prev = color;
    uint32_t flags = 0;
    if (record.components[0]) {
        const CTextureCache::SResult* a = ChannelComponentResult(cache, slot, 0, thread, &flags);
        if (!a || !a->valid) {
            color = prev;
            return;
        }
        color = ColourFromEntry(*a, flags, prev);
    } else {
        color = record.constantA;
    }
    if (!(record.blendMode & (kChannelBlendAltitude | kChannelBlendValue)))
        return;
    C3dColor second = record.constantB;
    if (record.components[1]) {
        const CTextureCache::SResult* b = ChannelComponentResult(cache, slot, 1, thread, &flags);
        if (!b || !b->valid) {
            color = prev;
            return;
        }
        // B is laid over the incoming colour, not over A's result, and uses its own texture's
        // flags.
        second = ColourFromEntry(*b, flags, prev);
    }
    double t;
    if (record.blendMode & kChannelBlendAltitude) {
        t = ChannelAltitudeFactor(altitude);
    } else if (!record.components[2]) {
        t = record.constantC;  // unclamped for colours
    } else {
        const CTextureCache::SResult* c = ChannelComponentResult(cache, slot, 2, thread, &flags);
        if (!c || !c->valid) {
            color = prev;
            return;
        }
        t = ClampDouble(c->value, 0.0, 1.0);
    }
    C3dColor::Lerp(color, second, color, float(t));
}

// Example with both textures scaling by the incoming value 0.5: A 0.8 becomes 0.4, B 0.2 becomes
// 0.1, and a factor of 0.25 gives 0.4 + 0.25 * (0.1 - 0.4) = 0.325.
void EvaluateValueChannel(const CTextureCache* cache, int32_t slot, const CValueComponent& record, double& value,
                          double altitude, int32_t thread)
{
    const double prev = value;
    uint32_t flags = 0;
    if (record.components[0]) {
        const CTextureCache::SResult* a = ChannelComponentResult(cache, slot, 0, thread, &flags);
        // Nothing has been written yet, so the incoming value stands without a restore.
        if (!a || !a->valid)
            return;
        value = flags & kMappingScaleByPrevious ? a->value * prev : a->value;
    } else {
        value = record.constantA;
    }
    if (!(record.blendMode & (kChannelBlendAltitude | kChannelBlendValue)))
        return;
    double second = record.constantB;
    if (record.components[1]) {
        const CTextureCache::SResult* b = ChannelComponentResult(cache, slot, 1, thread, &flags);
        if (!b || !b->valid) {
            value = prev;
            return;
        }
        second = flags & kMappingScaleByPrevious ? b->value * prev : b->value;
    }
    double t;
    if (record.blendMode & kChannelBlendAltitude) {
        t = ChannelAltitudeFactor(altitude);
    } else if (!record.components[2]) {
        // The constant factor is limited like a texture's, so the result stays between A and B.
        t = ClampDouble(record.constantC, 0.0, 1.0);
    } else {
        const CTextureCache::SResult* c = ChannelComponentResult(cache, slot, 2, thread, &flags);
        if (!c || !c->valid) {
            value = prev;
            return;
        }
        t = ClampDouble(c->value, 0.0, 1.0);
    }
    value = value + t * (second - value);
}

void EvaluateValueChannelBlended(const CTextureCache* cache, int32_t c, const CValueComponent& own,
                                 const CValueComponent& blended, double x, double& value, double altitude,
                                 int32_t thread)
{
    // Narrowing comes before the zero test, so a factor too small for a float, such as 1e-50,
    // counts as no blend.
    const double factor = float(x);
    if (factor == 0.0) {
        // In mode 0 the incoming value is taken as final and the own channel is not evaluated.
        if (own.blendMode != 0)
            EvaluateValueChannel(cache, c, own, value, altitude, thread);
        return;
    }
    // Both sides start from the same incoming value; otherwise a texture that scales by it would
    // scale the own channel's result. Own 2 and other 6 at factor 0.25 give 3.
    double other = value;
    EvaluateValueChannel(cache, c, own, value, altitude, thread);
    EvaluateValueChannel(cache, CTextureCache::kBlendSlotBase + c, blended, other, altitude, thread);
    value = value + factor * (other - value);
}

double RelativeAltitude(double y, double sceneTopY)
{
    return sceneTopY != 0.0 ? y / sceneTopY : 0.0;
}
