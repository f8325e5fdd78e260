#include "quarn/material/MaterialChannels.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

// Stand-in texture references: the evaluators only test them for null.
CBaseTexture* const kTexA = reinterpret_cast<CBaseTexture*>(0x10);
CBaseTexture* const kTexB = reinterpret_cast<CBaseTexture*>(0x20);
CBaseTexture* const kTexC = reinterpret_cast<CBaseTexture*>(0x30);

struct ChannelCache {
    std::unique_ptr<CTextureCache> cache = std::make_unique<CTextureCache>();

    // Binds component k of a slot to a new entry with the given single-thread result.
    CTextureCache::SResult& Bind(int32_t slot, int32_t k, uint32_t mappingFlags = 0, int32_t thread = -1)
    {
        const int32_t i = cache->AppendEntry(reinterpret_cast<CBaseTexture*>(0x100 + slot * 3 + k));
        cache->SetEntryIndex(slot, k, i);
        CTextureCache::SEntry& e = cache->Entry(i);
        e.mappingFlags = mappingFlags;
        CTextureCache::SResult& r = thread < 0 ? e.single : e.perThread[thread];
        r.valid = 1;
        return r;
    }
};

}  // namespace

TEST(MaterialChannels, ColourChannelBaseSecondValueAndBlendFactor)
{
    ChannelCache k;
    CTextureCache::SResult& a = k.Bind(0, 0, kMappingBlendOverPrevious);
    a.color = C3dColor(1.0f, 1.0f, 1.0f);
    a.value = 0.25;
    CColorComponent rec;
    rec.components[0] = kTexA;
    rec.blendMode = 1;  // texture base only
    C3dColor c(0.0f, 0.0f, 0.0f);
    EvaluateColorChannel(k.cache.get(), 0, rec, c, 0.0, -1);
    EXPECT_FLOAT_EQ(c.r, 0.25f);  // a quarter of the way from the constant to the texture colour

    // Constant blend C = 1.5 is not clamped for colours: 0 + (1 - 0) x 1.5.
    CColorComponent blend;
    blend.blendMode = kChannelBlendValue;
    blend.constantA = C3dColor(0, 0, 0);
    blend.constantB = C3dColor(1, 1, 1);
    blend.constantC = 1.5f;
    EvaluateColorChannel(nullptr, 1, blend, c, 0.0, -1);
    EXPECT_FLOAT_EQ(c.g, 1.5f);

    // An invalid component leaves the previous colour, whichever component failed.
    k.Bind(2, 2).valid = 0;
    blend.components[2] = kTexC;
    c = C3dColor(0.3f, 0.3f, 0.3f);
    EvaluateColorChannel(k.cache.get(), 2, blend, c, 0.0, -1);
    EXPECT_FLOAT_EQ(c.b, 0.3f);
}

TEST(MaterialChannels, ValueChannelBlendFactors)
{
    struct Case {
        int32_t mode;
        float constantC;
        double altitude, expected;
    } cases[] = {
        {kChannelBlendValue, 1.5f, 0.0, 1.0},   // clamped to 1
        {kChannelBlendValue, 0.25f, 0.0, 0.25},
        {kChannelBlendAltitude, 0.0f, 0.5, 0.25},
        {kChannelBlendAltitude, 0.0f, -0.5, 0.25},
        {kChannelBlendAltitude, 0.0f, 2.0, 1.0},
        {kChannelBlendAltitude | kChannelBlendValue, 0.0f, 0.5, 0.25},  // altitude wins
        {1, 0.5f, 0.5, 0.0},  // no second value
    };
    for (const Case& c : cases) {
        CValueComponent rec;
        rec.blendMode = c.mode;
        rec.constantA = 0.0f;
        rec.constantB = 1.0f;
        rec.constantC = c.constantC;
        double v = 7.0;
        EvaluateValueChannel(nullptr, 6, rec, v, c.altitude, -1);
        EXPECT_DOUBLE_EQ(v, c.expected) << c.mode << " at " << c.altitude;
    }
}

TEST(MaterialChannels, ValueChannelTexturesAndThreads)
{
    ChannelCache k;
    k.Bind(9, 0, kMappingScaleByPrevious, 3).value = 0.5;
    CValueComponent rec;
    rec.components[0] = kTexA;
    rec.blendMode = 1;
    double v = 0.8;
    EvaluateValueChannel(k.cache.get(), 9, rec, v, 0.0, 3);
    EXPECT_DOUBLE_EQ(v, 0.4);  // value times the previous
    v = 0.8;
    EvaluateValueChannel(k.cache.get(), 9, rec, v, 0.0, -1);  // the single-thread result is not valid
    EXPECT_DOUBLE_EQ(v, 0.8);

    // Invalid B after a valid A restores the previous value.
    k.Bind(10, 0).value = 0.9;
    k.Bind(10, 1).valid = 0;
    rec.components[1] = kTexB;
    rec.blendMode = kChannelBlendValue;
    v = 0.2;
    EvaluateValueChannel(k.cache.get(), 10, rec, v, 0.0, -1);
    EXPECT_DOUBLE_EQ(v, 0.2);
}

TEST(MaterialChannels, BlendBlockChannelUsesItsOwnSlot)
{
    ChannelCache k;
    const int32_t c = 7;
    k.Bind(CTextureCache::kBlendSlotBase + c, 0).value = 0.6;
    CValueComponent own;  // mode 0: its constant A
    own.constantA = 0.2f;
    CValueComponent blended;
    blended.components[0] = kTexA;
    blended.blendMode = 1;

    double v = 0.9;
    EvaluateValueChannelBlended(k.cache.get(), c, own, blended, 0.5, v, 0.0, -1);
    EXPECT_NEAR(v, 0.2 + 0.5 * (0.6 - 0.2), 1e-7);

    // Factor 0 and an own mode word of 0 leave the value.
    v = 0.9;
    EvaluateValueChannelBlended(k.cache.get(), c, own, blended, 0.0, v, 0.0, -1);
    EXPECT_DOUBLE_EQ(v, 0.9);
}

TEST(MaterialChannels, FlatSceneAltitudeIsZeroNotADivisionByZero)
{
    EXPECT_DOUBLE_EQ(RelativeAltitude(5.0, 10.0), 0.5);
    EXPECT_DOUBLE_EQ(RelativeAltitude(5.0, 0.0), 0.0);
}

TEST(MaterialChannels, CacheStartsEmptyAndHoldsNinetyEntries)
{
    CTextureCache cache;
    EXPECT_EQ(cache.EntryIndex(29, 2), -1);
    for (int32_t i = 0; i < CTextureCache::kEntries; ++i)
        EXPECT_EQ(cache.AppendEntry(kTexA), i);
    EXPECT_EQ(cache.AppendEntry(kTexA), -1);
}
