/*
 * Pins the byte layout of a saved sky record and the set of store entries that saving a sky leaves
 * behind. One fixture gives each test a fresh sky and a fake store; the layout checks go through
 * the record writer into a byte vector, while the entry checks save through AddResEntries, which
 * hands out ids, puts them into the sky and files the record beside its timelines, textures and
 * images. The writer also reads two process-wide objects, the memory image table and the current
 * snapshot, so tests set them up and the fixture resets them afterwards.
 */
#include "quarn/sky/3dSky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quarn/material/3dTexture.h"
#include "quarn/material/ColorKeys.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"

namespace {

constexpr uint32_t kSky = C3dBase::kHeaderSize;

class SkyStoredRecordTest : public PooledTest {
protected:
    C3dSky sky;
    CFakeStore store;

    // Both objects outlive the sky, so a mask or shadow set by one test would otherwise end up in
    // the next test's record.
    ~SkyStoredRecordTest() override
    {
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
    }
    // Copies the bytes because offsets such as 4688 and 5034 past the header cannot both be
    // four-byte aligned. The caller keeps at plus the size of T within the vector; nothing here
    // checks it.
    template <class T>
    static T Peek(const std::vector<uint8_t>& b, size_t at)
    {
        T v;
        std::memcpy(&v, b.data() + at, sizeof v);
        return v;
    }
    std::vector<uint8_t> Record() const
    {
        // The 0xee fill makes a skipped field read as 0xeeeeeeee rather than as a zero that would
        // pass by luck.
        std::vector<uint8_t> b(sky.PersistentSize(), 0xee);
        uint32_t offset = 0;
        EXPECT_EQ(sky.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
        EXPECT_EQ(offset, b.size());
        return b;
    }
    void Key(int32_t channel)
    {
        uint8_t changed = 0;
        const double t = 0.0;
        ASSERT_EQ(sky.SetKeyAtTime(&t, &changed, channel), kNoErr);
    }
    size_t EntriesOfType(const char* type) const
    {
        size_t n = 0;
        for (const auto& e : store.entries)
            n += e.first.first == type;
        return n;
    }
};

} // namespace

TEST_F(SkyStoredRecordTest, TheRecordHoldsItsFieldsAtFixedOffsets)
{
    EXPECT_EQ(sky.PersistentSize(), 20364u);
    sky.SkyFlags = 0x12345678;
    sky.SkyFlags2 = 0x1800;
    sky.SkyLevel = 3.5;
    sky.HazeShfClr = C3dColor(0.5f, 0.25f, 0.125f);
    sky.TimelineIds[0] = 11;
    // First and last of 63 four-byte slots: 344 + 4 * 62 = 592, which puts the checked zero at 596
    // directly behind the table.
    sky.TimelineIds[62] = 99;
    sky.WindSpeedCulumus = 0.75;
    sky.StarOrient = C3dVector(1, 2, 3);
    sky.MoonDiscI = 4.5;
    sky.HdrImageId = 1234;
    sky.DotHdriIds[4] = 77;
    SkyMemoryImages().mask = int16_t(-2);
    // Block 1 shows the stride: a memory takes 3772 bytes, so it starts at 916 + 3772, and five of
    // them end at 19776, where the used flags begin.
    CurrentSkySnapshot().settings[1].shadow = 12.5f;
    CurrentSkySnapshot().settings[1].hdriIntensity = 3.0f;
    CurrentSkySnapshot().settings[1].hdriSpecularity = 6.0f;
    CurrentSkySnapshot().dotUsed[2] = 1;

    const std::vector<uint8_t> b = Record();
    EXPECT_EQ(Peek<int32_t>(b, kSky + 0), 10);
    EXPECT_EQ(Peek<uint32_t>(b, kSky + 4), 0x12345678u);
    EXPECT_EQ(Peek<double>(b, kSky + 16), 3.5);
    EXPECT_EQ(Peek<float>(b, kSky + 252), 0.25f);
    EXPECT_EQ(Peek<uint32_t>(b, kSky + 328), 0u) << "no cloud texture";
    EXPECT_EQ(Peek<int32_t>(b, kSky + 340), 0);
    EXPECT_EQ(Peek<int32_t>(b, kSky + 344), 11);
    EXPECT_EQ(Peek<int32_t>(b, kSky + 344 + 4 * 62), 99);
    EXPECT_EQ(Peek<int32_t>(b, kSky + 596), 0) << "not written";
    EXPECT_EQ(Peek<int32_t>(b, kSky + 836), 500);
    EXPECT_EQ(Peek<double>(b, kSky + 864), 0.75);
    EXPECT_EQ(Peek<float>(b, kSky + 916 + 3772), 12.5f);
    EXPECT_EQ(Peek<float>(b, kSky + 916 + 3772 + 3660), 3.0f);
    EXPECT_EQ(Peek<float>(b, kSky + 916 + 3772 + 3760), 6.0f);
    EXPECT_EQ(Peek<int32_t>(b, kSky + 916 + 3772 + 346), 0) << "no cloud texture in a memory";
    EXPECT_EQ(Peek<int32_t>(b, kSky + 19776 + 8), 1);
    EXPECT_EQ(Peek<uint32_t>(b, kSky + 19848), 0x1800u);
    // The vector starts at 19852, right after the four flag bytes, so its third double, z, lies at
    // 19852 + 16.
    EXPECT_EQ(Peek<double>(b, kSky + 19868), 3.0);
    EXPECT_EQ(Peek<double>(b, kSky + 19900), 4.5);
    EXPECT_EQ(Peek<int32_t>(b, kSky + 19908), 0) << "no moon picture";
    EXPECT_EQ(Peek<int32_t>(b, kSky + 19912), 1234);
    EXPECT_EQ(Peek<int32_t>(b, kSky + 19916), -2) << "the 16-bit mask keeps its sign";
    EXPECT_EQ(Peek<int32_t>(b, kSky + 19936), 77);

    std::vector<uint8_t> small(20000);
    uint32_t offset = 0;
    EXPECT_EQ(sky.WriteRecord(small.data(), uint32_t(small.size()), offset), kErrBufferSize);
}

TEST_F(SkyStoredRecordTest, KeyedChannelsAreWrittenBesideTheRecordUnderFreeIds)
{
    Key(1);   // colour
    Key(16);  // double
    Key(51);  // vector
    sky.SetResourceId(5);
    ASSERT_EQ(sky.AddResEntries(store), kNoErr);
    EXPECT_NE(sky.TimelineIds[1], 0);
    EXPECT_NE(sky.TimelineIds[51], 0);
    EXPECT_EQ(sky.TimelineIds[0], 0) << "a channel without keys";
    ASSERT_EQ(store.entries.count({"Sky_eCumulusC", sky.TimelineIds[1]}), 1u);
    const auto colorKeys = store.entries.find({"Sky_eCumulusC", sky.TimelineIds[1]});
    ASSERT_NE(colorKeys, store.entries.end());
    EXPECT_EQ(colorKeys->second.size(), 148u + kColorKeyRecordSize);
    EXPECT_EQ(store.entries.count({"Sky_eHazeAmount", sky.TimelineIds[16]}), 1u);
    EXPECT_EQ(store.entries.count({"Sky_eStarOrient", sky.TimelineIds[51]}), 1u);
    EXPECT_EQ(EntriesOfType("C3dHDRImage"), 1u);
    // operator[] adds an empty entry when the key is absent; the size check that follows catches
    // that.
    const std::vector<uint8_t> record = store.entries[std::make_pair(std::string("C3dBaseSky"), 5)];
    ASSERT_EQ(record.size(), 20364u);
    // The ids must be handed out before the record is written, or slot 1 would still hold zero
    // here.
    EXPECT_EQ(Peek<int32_t>(record, kSky + 344 + 4), sky.TimelineIds[1]);
    EXPECT_EQ(Peek<int32_t>(record, kSky + 19912), sky.HdrImage->ResourceId());

    // A second save into the same file takes ids that are still free.
    const int32_t first = sky.TimelineIds[1];
    ASSERT_EQ(sky.AddResEntries(store), kNoErr);
    EXPECT_NE(sky.TimelineIds[1], first);
    EXPECT_EQ(EntriesOfType("Sky_eCumulusC"), 2u);
}

TEST_F(SkyStoredRecordTest, CloudTexturesOfNoDatabaseAndMarkedMemoryImagesAreWritten)
{
    auto* texture = new C3dTexture;
    ASSERT_TRUE(sky.SetTexture(1, texture));
    SSkyMemoryImages& images = SkyMemoryImages();
    ASSERT_TRUE(images.Create());
    // Bit n stands for memory n, so 4 = 1 << 2 selects memory 2; the other four images exist but
    // are not saved.
    images.mask = 4;  // only memory 2 holds an image
    sky.SetResourceId(6);
    ASSERT_EQ(sky.AddResEntries(store), kNoErr);
    EXPECT_NE(texture->ResourceId(), 0);
    EXPECT_EQ(store.entries.count({texture->ResourceTypeName(), texture->ResourceId()}), 1u);
    EXPECT_EQ(EntriesOfType("C3dHDRImage"), 2u) << "the sky's image and memory 2's";
    EXPECT_EQ(sky.DotHdriIds[0], 0);
    EXPECT_EQ(sky.DotHdriIds[1], 0);
    EXPECT_EQ(sky.DotHdriIds[2], images.At(2)->ResourceId());
    const std::vector<uint8_t> record = store.entries[std::make_pair(std::string("C3dBaseSky"), 6)];
    EXPECT_EQ(Peek<uint32_t>(record, kSky + 332), texture->TypeCode());
    EXPECT_EQ(Peek<int32_t>(record, kSky + 340), texture->ResourceId());
    EXPECT_EQ(Peek<int32_t>(record, kSky + 19928), images.At(2)->ResourceId());

    // The sky's removal removes the texture under the id its link names.
    sky.SkyLink.textureIds[1] = texture->ResourceId();
    EXPECT_EQ(sky.RemoveResEntries(store, 6), kNoErr);
    EXPECT_EQ(store.entries.count({texture->ResourceTypeName(), texture->ResourceId()}), 0u);
    EXPECT_EQ(store.entries.count({"C3dBaseSky", 6}), 0u);
}

TEST_F(SkyStoredRecordTest, TheMemoryImageTableIsMadeOnceAndIndexedWithinItsCount)
{
    SSkyMemoryImages& images = SkyMemoryImages();
    images.Reset();
    EXPECT_EQ(images.At(0), nullptr);
    ASSERT_TRUE(images.Create());
    C3dHDRImage* first = images.At(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(images.Create());
    EXPECT_EQ(images.At(0), first);
    EXPECT_EQ(images.At(5), nullptr);
    EXPECT_EQ(images.At(-1), nullptr);
    images.mask = 3;
    images.Destroy();
    EXPECT_EQ(images.count, 0);
    EXPECT_EQ(images.mask, 0);
    // Destroy leaves the count at 0 and Create refuses from then on; Reset puts the count back to
    // 5, so a test that destroys the table has to be followed by it.
    EXPECT_FALSE(images.Create());
    images.Reset();
    EXPECT_EQ(images.count, 5);
}
