/*
 * Writes lights to byte records and reads them back, first as bare records and then through a fake
 * store that also holds keyframes and excluded names. A record is an object part, a light part
 * and, for classes that need one, a class part, and the tests patch bytes at fixed offsets to
 * imitate older versions, the other byte order and damage. ReadRecord leaves the stored ids in
 * link objects; Load goes on to fetch what they refer to and drops the links. The ids in a record
 * are therefore only as good as the entries saved beside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/light/Lights.h"
#include "quarn/light/tests/ColourEquality.h"
#include "quarn/material/ColorKeys.h"
#include "quarn/material/Gradient.h"
#include "quarn/material/Material.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

// The light part starts here and is 204 bytes long in version 4, which puts the class part at 1288
// + 204 = 1492. The literal offsets in the tests count from these two positions.
constexpr uint32_t kLightPartAt = 1288;
constexpr uint32_t kClassPartAt = 1492;

template <class T>
T PeekAt(const std::vector<uint8_t>& b, uint32_t at)
{
    // Copying the bytes avoids reading a typed value through a pointer that may not be aligned for
    // it. There is no range check, so the offset plus the size of T must stay within the block.
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <class T>
void PokeAt(std::vector<uint8_t>& b, uint32_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}
template <class T>
void FlipAt(std::vector<uint8_t>& b, uint32_t at)
{
    // Reverses the bytes of one field. Only the width of T matters, which is why float fields can
    // be flipped as int32_t.
    PokeAt(b, at, ByteFlip_(PeekAt<T>(b, at)));
}

std::vector<uint8_t> RecordOf(const C3dLight& light)
{
    // The block starts as 0xCD, so a byte the writer forgets shows up as 0xCD in the gap checks
    // instead of passing for a zero.
    std::vector<uint8_t> b(light.PersistentSize(), 0xCD);
    uint32_t offset = 0;
    EXPECT_EQ(light.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    // The writer must advance the offset by exactly the size it announced, since whatever follows
    // in a stream would start there.
    EXPECT_EQ(offset, light.PersistentSize());
    return b;
}

int32_t ReadInto(C3dLight& light, const std::vector<uint8_t>& b)
{
    // Only the bytes, their number and a start offset go in, so version and byte order have to be
    // found in the record itself.
    uint32_t offset = 0;
    return light.ReadRecord(b.data(), uint32_t(b.size()), offset);
}

template <class V>
void KeyChannel(C3dLight& light, uint32_t channel, double time, const V& value)
{
    // The timeline is made on the first key, so calling this again for the same channel adds keys
    // to it.
    if (!light.Timelines().HasTimeline(int32_t(channel))) {
        ASSERT_EQ(light.CreateChannelTimeline(channel), kNoErr);
    }
    // The cast fails if the channel does not hold values of type V. A double given for a float
    // channel is therefore reported here and not stored wrongly.
    auto* t = dynamic_cast<w3dCTimelineT<w3dCKeyframeT<V>, V>*>(light.Timelines().Timeline(int32_t(channel)));
    ASSERT_NE(t, nullptr) << "channel " << channel;
    bool created = false;
    t->FindOrCreateKey(&time, &created)->value = value;
}

template <class V>
std::vector<std::pair<double, V>> KeysOf(const C3dLight& light, uint32_t channel)
{
    std::vector<std::pair<double, V>> keys;
    // A missing timeline and one of another value type both give an empty list. Two empty lists
    // compare equal, so a test should first make sure that keys are there.
    auto* t = dynamic_cast<w3dCTimelineT<w3dCKeyframeT<V>, V>*>(light.Timelines().Timeline(int32_t(channel)));
    if (t)
        for (uint32_t i = 0; i < t->KeyCount(); ++i)
            keys.emplace_back(t->KeyAt(int32_t(i))->time, t->KeyAt(int32_t(i))->value);
    return keys;
}

void SetLightValues(C3dLight& l)
{
    // The values differ from field to field, so two fields swapped in the record would show.
    l.SetName("Lamp");
    l.color = C3dColor(0.25f, 0.5f, 0.75f);
    l.intensity = 2.5;
    l.specularIntensity = 1.5;
    l.softShadow = 0.125;
    l.shadowAmbience = 0.3;
    l.shadowFade = 0.4;
    l.range = 7.0;
    l.gradientRange = 9.0;
    l.gradientOffset = 0.5;
    l.shadowAmbientColor = C3dColor(0.1f, 0.2f, 0.3f);
    l.excludeListed = 0;
    l.taOptimization = 0.75;
    for (int i = 0; i < 9; ++i)
        l.channelIds[i] = 100 + i;
    // Without this flag the reader drops the soft shadow to 0, and the comparison of 0.125 would
    // fail.
    C3dObject::SetStateFlags(C3dLight::kSoftShadowValid, &l, true);
}

void ExpectLightValues(const C3dLight& a, const C3dLight& b)
{
    EXPECT_STREQ(a.Name(), b.Name());
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.intensity, b.intensity);
    EXPECT_EQ(a.specularIntensity, b.specularIntensity);
    EXPECT_EQ(a.softShadow, b.softShadow);
    EXPECT_EQ(a.shadowAmbience, b.shadowAmbience);
    EXPECT_EQ(a.shadowFade, b.shadowFade);
    EXPECT_EQ(a.range, b.range);
    EXPECT_EQ(a.gradientRange, b.gradientRange);
    EXPECT_EQ(a.gradientOffset, b.gradientOffset);
    EXPECT_EQ(a.shadowAmbientColor, b.shadowAmbientColor);
    EXPECT_EQ(a.excludeListed, b.excludeListed);
    EXPECT_EQ(a.taOptimization, b.taOptimization);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a.channelIds[i], b.channelIds[i]);
}

// One light class for the round trip. The fill and same functions cast without a check, so they
// may only be given lights that came from the make function of the same row.
struct SLightClassCase {
    const char* name;
    std::function<C3dLight*()> make;
    std::function<void(C3dLight&)> fill;               // distinct class values
    std::function<void(const C3dLight&, const C3dLight&)> same;
};

std::vector<SLightClassCase> LightClassCases()
{
    // The sphere has no class part, so its functions do nothing. In the other rows fill sets class
    // values and same compares those that have to survive the record.
    return {
        {"sphere", [] { return new C3dSphereLight; }, [](C3dLight&) {}, [](const C3dLight&, const C3dLight&) {}},
        {"pyramid", [] { return new C3dPyramidLight; },
         [](C3dLight& l) {
             auto& p = static_cast<C3dPyramidLight&>(l);
             p.falloffX = 1.5f;
             p.falloffY = 2.5f;
             p.classChannelIds[0] = 31;
             p.classChannelIds[1] = 32;
         },
         [](const C3dLight& a, const C3dLight& b) {
             auto &p = static_cast<const C3dPyramidLight&>(a), &q = static_cast<const C3dPyramidLight&>(b);
             EXPECT_EQ(p.falloffX, q.falloffX);
             EXPECT_EQ(p.falloffY, q.falloffY);
             EXPECT_EQ(p.classChannelIds[1], q.classChannelIds[1]);
         }},
        {"cube", [] { return new C3dCubeLight; },
         [](C3dLight& l) { static_cast<C3dCubeLight&>(l).falloffY = 4.0f; },
         [](const C3dLight& a, const C3dLight& b) {
             EXPECT_EQ(static_cast<const C3dCubeLight&>(a).falloffY, static_cast<const C3dCubeLight&>(b).falloffY);
         }},
        {"cylinder", [] { return new C3dCylinderLight; },
         [](C3dLight& l) {
             static_cast<C3dCylinderLight&>(l).falloff = 3.25;
             static_cast<C3dCylinderLight&>(l).classChannelIds[0] = 41;
         },
         [](const C3dLight& a, const C3dLight& b) {
             auto &p = static_cast<const C3dCylinderLight&>(a), &q = static_cast<const C3dCylinderLight&>(b);
             EXPECT_EQ(p.falloff, q.falloff);
             EXPECT_EQ(p.classChannelIds[0], q.classChannelIds[0]);
         }},
        {"cone", [] { return new C3dConeLight; }, [](C3dLight& l) { static_cast<C3dConeLight&>(l).falloff = 0.5; },
         [](const C3dLight& a, const C3dLight& b) {
             EXPECT_EQ(static_cast<const C3dConeLight&>(a).falloff, static_cast<const C3dConeLight&>(b).falloff);
         }},
        {"parallel", [] { return new C3dParallelLight; },
         [](C3dLight& l) {
             auto& p = static_cast<C3dParallelLight&>(l);
             p.edgeSoftness = 0.75f;
             p.direction = C3dVector(0.1, -0.9, 0.2);
             p.infiniteWidth = 1;
             p.useDirection = 1;
             p.shape = FourCC("roun");
             p.classChannelIds[1] = 77;
         },
         [](const C3dLight& a, const C3dLight& b) {
             auto &p = static_cast<const C3dParallelLight&>(a), &q = static_cast<const C3dParallelLight&>(b);
             EXPECT_EQ(p.edgeSoftness, q.edgeSoftness);
             EXPECT_EQ(p.direction, q.direction);
             EXPECT_EQ(p.infiniteWidth, q.infiniteWidth);
             EXPECT_EQ(p.useDirection, q.useDirection);
             EXPECT_EQ(p.shape, q.shape);
             EXPECT_EQ(p.classChannelIds[1], q.classChannelIds[1]);
         }},
        {"distant", [] { return new C3dDistantLight; },
         [](C3dLight& l) {
             auto& p = static_cast<C3dDistantLight&>(l);
             p.skyInteraction = 0.6;
             p.direction = C3dVector(0.0, 0.6, 0.8);
             p.skyInteractionColor = C3dColor(0.9f, 0.8f, 0.7f);
             p.spotSoftness = -1.0f;
             p.classChannelIds[3] = 88;
         },
         [](const C3dLight& a, const C3dLight& b) {
             auto &p = static_cast<const C3dDistantLight&>(a), &q = static_cast<const C3dDistantLight&>(b);
             EXPECT_EQ(p.skyInteraction, q.skyInteraction);
             EXPECT_EQ(p.direction, q.direction);
             EXPECT_EQ(p.skyInteractionColor, q.skyInteractionColor);
             EXPECT_EQ(p.spotSoftness, q.spotSoftness);
             EXPECT_EQ(p.classChannelIds[3], q.classChannelIds[3]);
         }},
        {"cluster", [] { return new C3dClusterLight; },
         [](C3dLight& l) {
             auto& p = static_cast<C3dClusterLight&>(l);
             p.clusterDirection = C3dVector(1.0, 2.0, 3.0);
             p.quality = 64;
             p.bias = 0.2;
             p.randomness = 0.3;
             p.fillDistribution = 0.45;
             p.inward = 1;
             p.outward = 0;
             p.selfShadow = 1;
             p.layout = FourCC("3dfl");
             p.clusterShape = FourCC("cubf");
         },
         [](const C3dLight& a, const C3dLight& b) {
             auto &p = static_cast<const C3dClusterLight&>(a), &q = static_cast<const C3dClusterLight&>(b);
             EXPECT_EQ(p.clusterDirection, q.clusterDirection);
             EXPECT_EQ(p.quality, q.quality);
             EXPECT_EQ(p.bias, q.bias);
             EXPECT_EQ(p.randomness, q.randomness);
             EXPECT_EQ(p.fillDistribution, q.fillDistribution);
             EXPECT_EQ(p.inward, q.inward);
             EXPECT_EQ(p.outward, q.outward);
             EXPECT_EQ(p.selfShadow, q.selfShadow);
             EXPECT_EQ(p.layout, q.layout);
             EXPECT_EQ(p.clusterShape, q.clusterShape);
         }},
        {"sun", [] { return new C3dSunLight; },
         [](C3dLight& l) {
             auto& p = static_cast<C3dSunLight&>(l);
             p.discColor = C3dColor(1.0f, 0.9f, 0.1f);
             p.haloColor = C3dColor(0.3f, 0.2f, 0.1f);
             p.sunVector = C3dVector(0.4, 0.3, -0.2);
             p.sunValueA = 12.0f;
             p.sunValueB = 0.25f;
             p.classChannelIds[2] = 55;
         },
         [](const C3dLight& a, const C3dLight& b) {
             auto &p = static_cast<const C3dSunLight&>(a), &q = static_cast<const C3dSunLight&>(b);
             EXPECT_EQ(p.discColor, q.discColor);
             EXPECT_EQ(p.haloColor, q.haloColor);
             EXPECT_EQ(p.sunVector, q.sunVector);
             EXPECT_EQ(p.sunValueA, q.sunValueA);
             EXPECT_EQ(p.sunValueB, q.sunValueB);
             EXPECT_EQ(p.classChannelIds[2], q.classChannelIds[2]);
         }},
    };
}

// Swaps a written version-4 light record (and a cluster part after it) into the other order.
void SwapLightRecordToForeign(std::vector<uint8_t>& b, bool cluster)
{
    // The two header words are turned first, then the object part by its own helper, then the
    // light part field by field. Each field must be flipped at its own width, because turning a
    // double as two halves would leave the halves in the wrong order.
    FlipAt<int32_t>(b, 0);
    FlipAt<int32_t>(b, 4);
    ByteSwapObjectRecord2(b.data() + C3dBase::kHeaderSize);
    const uint32_t L = kLightPartAt;
    for (uint32_t at : {0u, 4u, 8u, 12u, 80u, 84u, 88u})
        FlipAt<int32_t>(b, L + at);
    // Eight doubles fill the bytes from 16 to 80. Bytes 92 to 112 and 188 to 204 hold zeros, which
    // look the same in either order, so they are left out.
    for (uint32_t at = 16; at < 80; at += 8)
        FlipAt<double>(b, L + at);
    for (uint32_t at = 112; at < 144; at += 4)
        FlipAt<int32_t>(b, L + at);
    FlipAt<double>(b, L + 144);
    // These are the nine channel ids: 9 * 4 = 36 bytes from 152 up to 188.
    for (uint32_t at = 152; at < 188; at += 4)
        FlipAt<int32_t>(b, L + at);
    if (!cluster)
        return;
    const uint32_t C = kClassPartAt;
    FlipAt<int32_t>(b, C);
    // The cluster's doubles do not follow one another without gaps, so their offsets are listed
    // one by one; the 4-byte fields come after them.
    for (uint32_t at : {4u, 12u, 20u, 32u, 40u, 48u})
        FlipAt<double>(b, C + at);
    for (uint32_t at : {28u, 60u, 64u, 148u, 152u})
        FlipAt<int32_t>(b, C + at);
}

} // namespace

TEST(LightRecordTest, EveryLightClassReadsBackWhatItWrote)
{
    for (const SLightClassCase& c : LightClassCases()) {
        SCOPED_TRACE(c.name);
        // The second light is new and never filled, so a matching value can only have come through
        // the record.
        std::unique_ptr<C3dLight> a(c.make()), b(c.make());
        SetLightValues(*a);
        c.fill(*a);
        const std::vector<uint8_t> record = RecordOf(*a);
        EXPECT_EQ(PeekAt<int32_t>(record, kLightPartAt), 4);
        // Bytes that hold no field are zero, not what the block held before.
        for (uint32_t at = 92; at < 112; ++at)
            EXPECT_EQ(record[kLightPartAt + at], 0) << at;
        for (uint32_t at = 188; at < 204; ++at)
            EXPECT_EQ(record[kLightPartAt + at], 0) << at;
        ASSERT_EQ(ReadInto(*b, record), kNoErr);
        ExpectLightValues(*a, *b);
        c.same(*a, *b);
        // Reading a record alone leaves the ids waiting in the link. Id 8 is 100 + 8 = 108, as
        // SetLightValues gave it.
        ASSERT_NE(b->LightLink(), nullptr);
        EXPECT_EQ(b->LightLink()->channelIds[8], 108);
        // A class link exists only for classes that store a class part; the sphere must have none.
        EXPECT_EQ(b->ClassLink() != nullptr, a->ClassRecordSize() != 0);
    }
}

TEST(LightRecordTest, ClassPartsHaveTheirSizesAndZeroGaps)
{
    C3dParallelLight p;
    p.classChannelIds[0] = 5;
    p.classChannelIds[1] = 6;
    std::vector<uint8_t> b = RecordOf(p);
    // The class part of a parallel light is 208 bytes, so the record is 1492 + 208 = 1700 bytes
    // long.
    EXPECT_EQ(b.size(), 1492u + 208u);
    EXPECT_EQ(PeekAt<int32_t>(b, kClassPartAt), 1);
    // The two class ids sit at 120 and 124, right behind the zero gap that is checked next.
    EXPECT_EQ(PeekAt<int32_t>(b, kClassPartAt + 124), 6);
    for (uint32_t at = 40; at < 120; ++at)
        EXPECT_EQ(b[kClassPartAt + at], 0) << at;
    C3dSunLight sun;
    EXPECT_EQ(PeekAt<int32_t>(RecordOf(sun), kClassPartAt), 2);
    C3dHDRILight hdri;
    EXPECT_EQ(hdri.PersistentSize(), 1520u);
    uint32_t offset = 0;
    // The call succeeds but leaves the offset at 0. A caller must go by the offset, since the
    // announced size of 1520 does not mean that bytes were written.
    EXPECT_EQ(hdri.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(offset, 0u) << "never stored";
}

TEST(LightRecordTest, AByteSwappedTwinReadsTheSameValues)
{
    C3dClusterLight a, b;
    SetLightValues(a);
    a.fillDistribution = 0.45;
    a.quality = 100;
    a.layout = FourCC("dome");
    a.clusterDirection = C3dVector(0.5, -1.0, 2.0);
    std::vector<uint8_t> record = RecordOf(a);
    // The cluster part is turned too, since a reader that handled the light part alone would still
    // get the quality and the layout wrong.
    SwapLightRecordToForeign(record, true);
    ASSERT_EQ(ReadInto(b, record), kNoErr);
    ExpectLightValues(a, b);
    EXPECT_EQ(b.fillDistribution, 0.45);
    EXPECT_EQ(b.quality, 100);
    EXPECT_EQ(b.layout, FourCC("dome"));
    EXPECT_EQ(b.clusterDirection, a.clusterDirection);
}

TEST(LightRecordTest, OlderLightRecordsFillWhatTheyHold)
{
    // Describes where an older light part keeps its fields. The number of channel ids grew from 4
    // to 5 to 8 over the versions and their place moved, and version 1 has no range.
    struct SOldCase {
        int32_t version;
        uint32_t targetAt;      // auxiliary material pair
        uint32_t idsAt;
        uint32_t idCount;
        bool hasRange;
    };
    const SOldCase cases[] = {{1, 40, 48, 4, false}, {2, 112, 120, 5, true}, {3, 112, 128, 8, true}};
    for (const SOldCase& c : cases) {
        SCOPED_TRACE(c.version);
        C3dSphereLight source, light;
        C3dObject::SetStateFlags(C3dLight::kSoftShadowValid, &source, true);
        // A current record is written first to get a valid object part; then the light part is
        // blanked and rebuilt by hand in the old layout.
        std::vector<uint8_t> b = RecordOf(source);
        std::memset(b.data() + kLightPartAt, 0, 204);
        // The version 1 part is 192 bytes, 12 fewer than the later ones. A sphere has no class
        // part behind it, so the end can simply be cut off.
        if (c.version == 1)
            b.resize(kLightPartAt + 192);
        PokeAt<int32_t>(b, kLightPartAt, c.version);
        PokeAt(b, kLightPartAt + 4, C3dColor(0.5f, 0.25f, 1.0f));
        PokeAt(b, kLightPartAt + 16, 3.0);
        PokeAt(b, kLightPartAt + 24, 0.2);
        if (c.hasRange)
            PokeAt(b, kLightPartAt + 40, 6.0);
        PokeAt<uint32_t>(b, kLightPartAt + c.targetAt, FourCC("mat "));
        PokeAt<int32_t>(b, kLightPartAt + c.targetAt + 4, 9);
        for (uint32_t i = 0; i < c.idCount; ++i)
            PokeAt<int32_t>(b, kLightPartAt + c.idsAt + 4 * i, int32_t(20 + i));
        // These two values are set beforehand to see which fields the reader leaves alone. The
        // range stays -1 for version 1 and becomes 6 for the others.
        light.range = -1.0;
        light.shadowFade = 0.9;
        ASSERT_EQ(ReadInto(light, b), kNoErr);
        EXPECT_EQ(light.intensity, 3.0);
        // These versions have no separate specular intensity, so it takes the 3.0 of the
        // intensity.
        EXPECT_EQ(light.specularIntensity, 3.0);
        EXPECT_EQ(light.softShadow, 0.2);
        EXPECT_EQ(light.color, C3dColor(0.5f, 0.25f, 1.0f));
        EXPECT_EQ(light.range, c.hasRange ? 6.0 : -1.0);
        EXPECT_EQ(light.shadowFade, 0.9) << "not in older records: kept";
        const C3dLight::C3dLightLink* link = light.LightLink();
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->auxCode, FourCC("mat "));
        EXPECT_EQ(link->auxId, 9);
        EXPECT_EQ(link->flareCode, 0u);
        EXPECT_EQ(link->nameSetId, 0);
        EXPECT_EQ(link->channelIds[c.idCount - 1], int32_t(20 + c.idCount - 1));
        // The first id beyond those stored must be 0. The check stops before index 8, which is not
        // stored either but is filled from index 1.
        if (c.idCount < 8) {
            EXPECT_EQ(link->channelIds[c.idCount], 0);
        }
        EXPECT_EQ(link->channelIds[8], link->channelIds[1]) << "the specular intensity shares the intensity's keys";
        // Id 1 was written as 20 + 1 = 21, and the light's own list must show the shared id as
        // well as the link.
        EXPECT_EQ(light.channelIds[8], 21);
    }
}

TEST(LightRecordTest, VersionsAndSoftShadowRule)
{
    C3dSphereLight source;
    source.softShadow = 0.5;
    // The flag is cleared while the value is 0.5, so the record carries a soft shadow that it does
    // not vouch for.
    C3dObject::SetStateFlags(C3dLight::kSoftShadowValid, &source, false);
    std::vector<uint8_t> b = RecordOf(source);
    C3dSphereLight light;
    ASSERT_EQ(ReadInto(light, b), kNoErr);
    EXPECT_EQ(light.softShadow, 0.0) << "a soft shadow not marked valid is dropped";
    // The reader sets the flag even though it dropped the value: the 0 now stored in the light is
    // a valid one.
    EXPECT_TRUE(light.StateFlags() & C3dLight::kSoftShadowValid);

    // The accepted versions are 1 to 4, and these values lie just outside and below zero. A
    // refused record must not leave a half-filled link behind.
    for (int32_t version : {0, 5, -1}) {
        PokeAt<int32_t>(b, kLightPartAt, version);
        C3dSphereLight other;
        EXPECT_EQ(ReadInto(other, b), kErrIncorrectVersion) << version;
        EXPECT_EQ(other.LightLink(), nullptr);
    }

    // A sun part of an unknown version is refused and leaves the sun's values alone.
    C3dSunLight sun, read;
    sun.discColor = C3dColor(0.1f, 0.2f, 0.3f);
    std::vector<uint8_t> s = RecordOf(sun);
    PokeAt<int32_t>(s, kClassPartAt, 3);
    read.discColor = C3dColor(1.0f, 1.0f, 1.0f);
    // Version 2 is what the writer produces, so 3 is unknown. The error must come before a value
    // is taken over, or the white set above would be lost.
    EXPECT_EQ(ReadInto(read, s), kErrIncorrectVersion);
    EXPECT_EQ(read.discColor, C3dColor(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(read.ClassLink(), nullptr);
    // Version 1: 64 bytes, ids at 52-60.
    PokeAt<int32_t>(s, kClassPartAt, 1);
    PokeAt<int32_t>(s, kClassPartAt + 60, 44);
    s.resize(kClassPartAt + 64);
    // The same light reads the corrected record, so an earlier refusal must not have left anything
    // in the way.
    ASSERT_EQ(ReadInto(read, s), kNoErr);
    EXPECT_EQ(read.discColor, sun.discColor);
    EXPECT_EQ(read.classChannelIds[2], 44);
}

TEST(LightRecordTest, CutRecordsAreRefusedAtEveryLength)
{
    for (const SLightClassCase& c : LightClassCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<C3dLight> a(c.make());
        const std::vector<uint8_t> full = RecordOf(*a);
        // Steps of 64 bytes reach 1280, then each length is tried, so every cut inside the light
        // and class parts is covered without testing every byte of the object part. The full
        // length is left out, since it must succeed.
        for (uint32_t n = 0; n < full.size(); n += (n < 1280 ? 64 : 1)) {
            // The vector has exactly this many bytes, so a read past the cut would leave its
            // allocation, which a memory checker can see.
            std::vector<uint8_t> cut(full.begin(), full.begin() + n);  // exactly n bytes
            std::unique_ptr<C3dLight> b(c.make());
            uint32_t offset = 0;
            EXPECT_NE(b->ReadRecord(cut.data(), n, offset), kNoErr) << n;
        }
    }
}

// ---- Resource entries -----------------------------------------------------------------------

class LightEntriesTest : public ::testing::Test {
protected:
    // The name function is a static shared by all objects, so it is cleared to keep it from
    // reaching other tests.
    void TearDown() override { C3dObject::sCopyParameterName = nullptr; }
    CFakeStore store;
};

TEST_F(LightEntriesTest, KeyedChannelsAndNamesTravelWithTheLight)
{
    C3dDistantLight light;
    light.SetResourceId(3);
    // Channels 7 to 15 belong to the light and go to ids 0 to 8; class channels start at 16 and go
    // to the class ids from 0. Channel 19 therefore ends up in class id 3.
    KeyChannel(light, 7, 0.0, C3dColor(1.0f, 0.0f, 0.0f));
    KeyChannel(light, 7, 2.0, C3dColor(0.0f, 1.0f, 0.0f));
    KeyChannel(light, 8, 1.0, 4.5);
    KeyChannel(light, 16, 1.0, C3dVector(0.0, 1.0, 0.0));
    KeyChannel(light, 19, 3.0, 0.5f);
    light.excludedNames = {"Ground", "Tree"};
    ASSERT_EQ(light.AddResEntries(store), kNoErr);

    ASSERT_NE(light.channelIds[0], 0);
    EXPECT_EQ(light.channelIds[2], 0) << "no keys, no id";
    EXPECT_EQ(store.entries.count({"Light_C", light.channelIds[0]}), 1u);
    EXPECT_EQ(store.entries.count({"Distant_eDirect", light.classChannelIds[0]}), 1u);
    EXPECT_EQ(store.entries.count({"Distant_eEdgeSo", light.classChannelIds[3]}), 1u);
    EXPECT_EQ(light.classChannelIds[1], 0);
    ASSERT_NE(light.NameSetId(), 0);
    const std::vector<uint8_t>& record = store.entries.at({"C3dDistantLight", 3});
    // The ids are handed out during the save, so these checks make sure that the record holds the
    // new ids and not those from before. The light ids start at 152 and this class's ids at 132.
    EXPECT_EQ(PeekAt<int32_t>(record, kLightPartAt + 136), light.NameSetId());
    EXPECT_EQ(PeekAt<int32_t>(record, kLightPartAt + 152), light.channelIds[0]);
    EXPECT_EQ(PeekAt<int32_t>(record, kClassPartAt + 132), light.classChannelIds[0]);

    C3dDistantLight read;
    ASSERT_EQ(read.Load(store, 3), kNoErr);
    // After Load the stored ids have been turned into timelines and names, so both links are gone.
    EXPECT_EQ(read.LightLink(), nullptr);
    EXPECT_EQ(read.ClassLink(), nullptr);
    // The count is checked first because two empty lists would also compare equal.
    ASSERT_EQ((KeysOf<C3dColor>(light, 7)).size(), 2u);
    EXPECT_EQ((KeysOf<C3dColor>(read, 7)), (KeysOf<C3dColor>(light, 7)));
    EXPECT_EQ((KeysOf<double>(read, 8)), (KeysOf<double>(light, 8)));
    EXPECT_EQ((KeysOf<C3dVector>(read, 16)), (KeysOf<C3dVector>(light, 16)));
    EXPECT_EQ((KeysOf<float>(read, 19)), (KeysOf<float>(light, 19)));
    EXPECT_EQ(read.excludedNames, light.excludedNames);
    EXPECT_EQ(read.GetFlareMaterial(), nullptr) << "no flare material when none was stored, as a new light";
    EXPECT_EQ(read.NameSetId(), light.NameSetId()) << "the record it writes is the one it was read from";
    EXPECT_EQ(read.GetAuxMaterial(), nullptr);

    // Everything the save wrote is removed again.
    ASSERT_EQ(light.RemoveResEntries(store, 3), kNoErr);
    EXPECT_TRUE(store.entries.empty());
}

TEST_F(LightEntriesTest, ParallelSoftnessKeysGoUnderTheirOldTypeName)
{
    C3dParallelLight light;
    light.SetResourceId(4);
    KeyChannel(light, 17, 1.0, 0.25f);
    ASSERT_EQ(light.AddResEntries(store), kNoErr);
    EXPECT_EQ(light.classChannelIds[0], 0);
    // The type name is part of the stored form and belongs to the parallel light's channel 17.
    // Save and load have to use exactly this text, or the keys are not found again.
    ASSERT_EQ(store.entries.count({"bad allocation", light.classChannelIds[1]}), 1u);
    C3dParallelLight read;
    ASSERT_EQ(read.Load(store, 4), kNoErr);
    EXPECT_EQ((KeysOf<float>(read, 17)), (KeysOf<float>(light, 17)));
}

TEST_F(LightEntriesTest, ALightWithoutKeysStoresNoKeyRecords)
{
    C3dPyramidLight light;
    light.SetResourceId(6);
    // A left-over id would send a later load after key records that this save never wrote, so the
    // save has to reset ids whose channels have no keys.
    for (int i = 0; i < 9; ++i)
        light.channelIds[i] = 50 + i;  // stale ids of an earlier save
    light.classChannelIds[0] = 60;
    ASSERT_EQ(light.AddResEntries(store), kNoErr);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(light.channelIds[i], 0);
    EXPECT_EQ(light.classChannelIds[0], 0);
    // What remains is the light's own record and possibly the one for excluded names; a key record
    // would appear under another type.
    for (const auto& [key, bytes] : store.entries)
        EXPECT_TRUE(key.first == "C3dPyrLightType" || key.first == "Exclude obj") << key.first;
}

TEST_F(LightEntriesTest, SpecularIntensitySharingTheIntensityRecordReadsItsKeys)
{
    C3dConeLight light;
    light.SetResourceId(8);
    KeyChannel(light, 8, 1.0, 6.0);
    KeyChannel(light, 16, 1.0, 2.0);
    ASSERT_EQ(light.AddResEntries(store), kNoErr);
    std::vector<uint8_t>& record = store.entries.at({"C3dConeLight", 8});
    // Byte 152 + 8 * 4 = 184 is the id of the specular intensity. Giving it the intensity's id
    // makes two channels point to one key record.
    PokeAt<int32_t>(record, kLightPartAt + 152 + 32, light.channelIds[1]);
    C3dConeLight read;
    ASSERT_EQ(read.Load(store, 8), kNoErr);
    // Channel 15 in the loaded light must hold the keys that were set on channel 8, while the
    // class channel 16 still gets its own.
    EXPECT_EQ((KeysOf<double>(read, 15)), (KeysOf<double>(light, 8)));
    EXPECT_EQ((KeysOf<double>(read, 16)), (KeysOf<double>(light, 16)));
}

TEST_F(LightEntriesTest, ADamagedKeyRecordStopsTheLoad)
{
    C3dCylinderLight light;
    light.SetResourceId(9);
    KeyChannel(light, 9, 1.0, 0.5);
    ASSERT_EQ(light.AddResEntries(store), kNoErr);
    // One byte too many breaks the match between the record's length and its key count. The error
    // must reach the caller of Load instead of being skipped as a missing animation.
    store.entries.at({"Light_Rad", light.channelIds[2]}).push_back(0);  // 4 bytes would do as well
    C3dCylinderLight read;
    EXPECT_EQ(read.Load(store, 9), kErrInvalidFormat);
}

TEST_F(LightEntriesTest, ChannelNamesComeFromTheClassLists)
{
    C3dObject::sCopyParameterName = [](uint32_t list, uint32_t entry, char* text, uint32_t size) -> int32_t {
        return std::snprintf(text, size, "%u/%u", list, entry) < int(size) ? kNoErr : kErrOutOfMemory;
    };
    struct SNameCase {
        std::function<C3dLight*()> make;
        uint32_t channel;
        const char* name;
        int32_t result;
    };
    // Low channels go to list 0 unchanged, light channels count from 7, so channel 9 is entry 2 of
    // list 3, and class channels count from 16 in a list of their own. A sphere has no class
    // channels, so 16 is not found.
    const SNameCase cases[] = {
        {[] { return new C3dConeLight; }, 16, "12/0", kNoErr},
        {[] { return new C3dConeLight; }, 9, "3/2", kNoErr},
        {[] { return new C3dSunLight; }, 18, "4/2", kNoErr},
        {[] { return new C3dDistantLight; }, 19, "16/3", kNoErr},
        {[] { return new C3dParallelLight; }, 17, "17/1", kNoErr},
        {[] { return new C3dCubeLight; }, 16, "9/0", kNoErr},
        {[] { return new C3dSphereLight; }, 16, "", kErrNotFound},
        {[] { return new C3dSphereLight; }, 3, "0/3", kNoErr},
    };
    for (const SNameCase& c : cases) {
        std::unique_ptr<C3dLight> light(c.make());
        // The text starts as "x", so the empty name expected for the failing row shows that the
        // buffer was cleared.
        char text[32] = "x";
        EXPECT_EQ(light->GetChannelName(c.channel, text, sizeof text), c.result) << c.name;
        EXPECT_STREQ(text, c.name);
    }
}

TEST(LightKeyRecordTest, ColourRecordsHaveTheirSizeAndDropKeysWithoutATime)
{
    CFloatColorTimeline t;
    for (double time : {0.0, 1.0, 2.0}) {
        bool created = false;
        t.FindOrCreateKey(&time, &created)->value = C3dColor(float(time), 0.5f, 1.0f);
    }
    std::vector<uint8_t> block;
    ASSERT_EQ(EncodeColorTimeline(t, block), kNoErr);
    // The size is 148 bytes of header and 56 for each key: 148 + 3 * 56 = 316.
    EXPECT_EQ(block.size(), 316u);
    // Byte 148 + 56 = 204 is the time of the second key. NaN cannot be ordered among the other
    // times, so that key is left out and the key at 2.0 moves up to index 1.
    PokeAt(block, 148 + 56, std::numeric_limits<double>::quiet_NaN());
    CFloatColorTimeline read;
    ASSERT_EQ(ReadColorKeys(read, block.data(), uint32_t(block.size())), kNoErr);
    ASSERT_EQ(read.KeyCount(), 2u);
    EXPECT_EQ(read.KeyAt(1)->time, 2.0);
    EXPECT_EQ(read.KeyAt(1)->value, C3dColor(2.0f, 0.5f, 1.0f));
    // A count that would need more bytes than the record holds (even past 32 bits) is refused.
    PokeAt<int32_t>(block, 8, 0x7FFFFFFF);
    CFloatColorTimeline refused;
    EXPECT_EQ(ReadColorKeys(refused, block.data(), uint32_t(block.size())), kErrInvalidFormat);
    // The refusal must come before any key is made, so the timeline stays empty.
    EXPECT_EQ(refused.KeyCount(), 0u);
}

TEST(LightTimelineListTest, RemovingTheLastKeyDeletesTheTimeline)
{
    C3dConeLight light;
    KeyChannel(light, 16, 1.0, 2.0);
    KeyChannel(light, 16, 2.0, 3.0);
    w3dCTimelineList& list = light.Timelines();
    EXPECT_TRUE(list.HasChannels());
    ASSERT_EQ(list.RemoveKey(16, 0), kNoErr);
    EXPECT_TRUE(list.HasTimeline(16)) << "one key left";
    // The remaining key has moved to index 0, so the same call removes it. With it goes the
    // timeline, and any pointer to that timeline is then invalid.
    ASSERT_EQ(list.RemoveKey(16, 0), kNoErr);
    EXPECT_FALSE(list.HasTimeline(16));
    // Removing a key from a channel without a timeline is an error, whereas tidying up a channel
    // that has none succeeds.
    EXPECT_EQ(list.RemoveKey(16, 0), kErrGeneric);
    EXPECT_EQ(list.DeleteTimelineIfEmpty(99), kNoErr);
}

TEST_F(LightEntriesTest, ASunMarksItsEntryAfterItsRecord)
{
    // Counts the marks and leaves the rest to the fake store.
    struct CMarkingStore : CFakeStore {
        int marks = 0;
        void MarkSunEntry() override { ++marks; }
    } marking;
    C3dSunLight sun;
    sun.SetResourceId(12);
    ASSERT_EQ(sun.AddResEntries(marking), kNoErr);
    EXPECT_EQ(marking.marks, 1);
    EXPECT_EQ(marking.entries.count({"C3dSunLight", 12}), 1u);
    C3dSphereLight sphere;
    sphere.SetResourceId(13);
    ASSERT_EQ(sphere.AddResEntries(marking), kNoErr);
    // The count still stands at 1, so saving another class of light does not mark an entry.
    EXPECT_EQ(marking.marks, 1);
}
