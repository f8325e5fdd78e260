/*
 * Checks that a sky written to a store of entries can be read into another sky with its textures,
 * images and keyed timelines, and what is left when an entry is absent. SaveKeyedSky builds and
 * writes the sky; a test then loads it as it is, or first erases entries, and examines the loaded
 * sky. Saving has to come before such edits, because entries are found by the resource and
 * timeline ids in use once the sky is saved. The memory images and the picture list are shared by
 * the process and don't belong to one sky.
 */
#include "quarn/sky/3dSky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quarn/anim/Timeline.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"

namespace {

constexpr uint32_t kSkyLoadHeader = C3dBase::kHeaderSize;
constexpr int32_t kSkyLoadId = 5;

class SkyLoadTest : public PooledTest {
protected:
    C3dSky sky;
    CFakeStore store;

    ~SkyLoadTest() override
    {
        // Tests change these shared images, so without the reset the next test would start with
        // values from this one.
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
    }
    // Stores the member's present value at time 0, so the member has to be set before the call.
    void Key(int32_t channel)
    {
        uint8_t changed = 0;
        const double t = 0.0;
        ASSERT_EQ(sky.SetKeyAtTime(&t, &changed, channel), kNoErr);
    }
    // The sky's stored record, to compare two skies field by field.
    static std::vector<uint8_t> Written(const C3dSky& s)
    {
        // The buffer starts as zeros, so a byte that WriteRecord did not fill would still compare
        // equal between two skies.
        std::vector<uint8_t> b(s.PersistentSize(), 0);
        uint32_t offset = 0;
        EXPECT_EQ(s.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
        return b;
    }
    // The subscript adds an empty entry when there is none, so this is of use only after
    // AddResEntries.
    std::vector<uint8_t>& StoredSky() { return store.entries[{"C3dBaseSky", kSkyLoadId}]; }
    // Channel c's timeline id in the stored record.
    void PutStoredTimelineId(uint32_t channel, int32_t id)
    {
        // The ids are 4-byte values in a row, starting 344 bytes past the header: channel 57's is
        // at 344 + 228 = 572. Nothing is resized here, so the record must already be written.
        std::memcpy(StoredSky().data() + kSkyLoadHeader + 344 + 4 * channel, &id, 4);
    }
    // The values the channels' keys give at time 0.
    static void EvaluateKeys(C3dSky& s)
    {
        uint8_t changed = 0;
        const double t = 0.0;
        ASSERT_EQ(s.C3dAnimBase::EvaluateAtTime(&t, &changed, -1), kNoErr);
    }
    // A keyed sky with a cloud texture, an HDRI image and a memory dot's image, written.
    C3dTexture* SaveKeyedSky()
    {
        sky.SetDefaults();
        sky.CumulusC = C3dColor(0.1f, 0.2f, 0.3f);
        sky.HazeAmount = 0.625;
        sky.StarOrient = C3dVector(0.0, 0.0, 1.0);
        sky.WindSpeedCulumus = 0.375;
        // These channels drive the four members set above: CumulusC, HazeAmount, StarOrient and
        // WindSpeedCulumus. The order matters, since a key takes the value of this moment. Cover
        // is set afterwards without a key and is saved as a plain value.
        for (int32_t c : {1, 16, 51, 57})
            Key(c);
        sky.Cover = 0.75;
        auto* texture = new C3dTexture;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(sky.SetTexture(0, texture));
        sky.HdrImage->intensity = 2.5;
        sky.HdrImage->radius = 3.5;
        SSkyMemoryImages& images = SkyMemoryImages();
        EXPECT_TRUE(images.Create());
        // 0x10 is bit 4, so image 4 is marked and image 0 is not; image 0 gets a value too, to
        // show that it is passed over.
        images.mask = 0x10;
        images.At(4)->intensity = 4.0;
        images.At(0)->intensity = 6.0;
        sky.SetResourceId(kSkyLoadId);
        EXPECT_EQ(sky.AddResEntries(store), kNoErr);
        return texture;
    }
};

TEST_F(SkyLoadTest, ASavedSkyLoadsIntoAFreshSkyWithItsValuesTimelinesTexturesAndImages)
{
    const C3dTexture* texture = SaveKeyedSky();
    ASSERT_EQ(store.entries.count({"Sky_eWindSpeedC", sky.TimelineIds[57]}), 1u)
        << "channel 57's records live under its name cut to 15 characters";
    // The loading sky sees the same shared images, so the saved values are overwritten first;
    // otherwise a load that read nothing would pass as well.
    SkyMemoryImages().At(4)->intensity = 1.0;
    SkyMemoryImages().At(0)->intensity = 1.0;

    C3dSky back;
    ASSERT_EQ(back.Load(store, kSkyLoadId), kNoErr);
    EXPECT_EQ(back.LoadLink, nullptr);
    EXPECT_EQ(back.Cover, 0.75);
    ASSERT_NE(back.CloudTextures[0], nullptr);
    // The load makes a texture object of its own; the resource id is what ties it to the saved
    // one.
    EXPECT_NE(back.CloudTextures[0], texture);
    EXPECT_EQ(back.CloudTextures[0]->ResourceId(), texture->ResourceId());
    EXPECT_EQ(back.CloudTextures[1], nullptr);
    EXPECT_EQ(back.HdrImageId, sky.HdrImage->ResourceId());
    EXPECT_EQ(back.HdrImage->intensity, 2.5);
    EXPECT_EQ(back.HdrImage->radius, 3.5);
    EXPECT_EQ(SkyMemoryImages().At(4)->intensity, 4.0) << "the marked dot's image is read back";
    EXPECT_EQ(SkyMemoryImages().At(0)->intensity, 1.0) << "an unmarked dot's image is left alone";

    for (uint32_t c : {1u, 16u, 51u, 57u}) {
        const w3dCTimelineBase* t = back.Timelines().Timeline(int32_t(c));
        ASSERT_NE(t, nullptr) << c;
        EXPECT_EQ(t->KeyCount(), 1u) << c;
    }
    EXPECT_EQ(back.Timelines().Timeline(0), nullptr);
    // The keys hold the saved values: evaluating them overrides values changed since.
    back.CumulusC = C3dColor();
    back.HazeAmount = 0.0;
    back.StarOrient = C3dVector(1.0, 0.0, 0.0);
    back.WindSpeedCulumus = 0.0;
    EvaluateKeys(back);
    EXPECT_FLOAT_EQ(back.CumulusC.g, 0.2f);
    EXPECT_EQ(back.HazeAmount, 0.625);
    EXPECT_EQ(back.StarOrient.z, 1.0);
    EXPECT_EQ(back.WindSpeedCulumus, 0.375);

    // Written again with the same key-record ids, the loaded sky is the saved one.
    std::copy(std::begin(sky.TimelineIds), std::end(sky.TimelineIds), back.TimelineIds);
    // The comparison covers the whole record. The timeline ids are part of it, which is why they
    // had to be made equal first.
    EXPECT_EQ(Written(back), Written(sky));
}

TEST_F(SkyLoadTest, ALowerLayerChannelSharingItsTwinsRecordReadsItUnderTheTwinsName)
{
    sky.WindSpeed = 0.875;
    Key(41);
    sky.SetResourceId(kSkyLoadId);
    ASSERT_EQ(sky.AddResEntries(store), kNoErr);
    // An older single-layer document: the lower wind speed names the upper one's record.
    PutStoredTimelineId(57, sky.TimelineIds[41]);

    C3dSky back;
    ASSERT_EQ(back.Load(store, kSkyLoadId), kNoErr);
    const w3dCTimelineBase* lower = back.Timelines().Timeline(57);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->KeyCount(), 1u);
    // Both speeds are cleared so that 0.875 can come only from keys: one stored record now feeds
    // two timelines, on channels 41 and 57.
    back.WindSpeed = back.WindSpeedCulumus = 0.0;
    EvaluateKeys(back);
    EXPECT_EQ(back.WindSpeed, 0.875);
    EXPECT_EQ(back.WindSpeedCulumus, 0.875);
}

TEST_F(SkyLoadTest, AMissingEntryStopsTheLoadWithItsErrorAndKeepsTheLink)
{
    SaveKeyedSky();
    struct SCase {
        const char* what;
        std::pair<std::string, int32_t> entry;
        bool textureLoaded;
    };
    // The last column shows the order of loading: the cloud texture is in place before the HDRI
    // image and the keys are read, so only its own absence leaves it null.
    const SCase cases[] = {
        {"cloud texture", {"C3dTexture", sky.CloudTextures[0]->ResourceId()}, false},
        {"HDRI image", {"C3dHDRImage", sky.HdrImage->ResourceId()}, true},
        {"colour keys", {"Sky_eCumulusC", sky.TimelineIds[1]}, true},
        {"lower wind keys", {"Sky_eWindSpeedC", sky.TimelineIds[57]}, true},
    };
    ASSERT_STREQ(sky.CloudTextures[0]->ResourceTypeName(), "C3dTexture");
    const CFakeStore whole = store;
    for (const SCase& c : cases) {
        // Each case starts from the full store again, so exactly one entry is absent at a time.
        store = whole;
        ASSERT_EQ(store.entries.erase(c.entry), 1u) << c.what;
        C3dSky back;
        EXPECT_EQ(back.Load(store, kSkyLoadId), kErrNotFound) << c.what;
        // A load that stopped part way leaves LoadLink set, whereas a complete one ends with it
        // null.
        EXPECT_NE(back.LoadLink, nullptr) << c.what;
        EXPECT_EQ(back.CloudTextures[0] != nullptr, c.textureLoaded) << c.what;
    }
    // No sky entry at all: nothing is read and there is no link.
    store = whole;
    store.entries.erase({"C3dBaseSky", kSkyLoadId});
    C3dSky none;
    EXPECT_EQ(none.Load(store, kSkyLoadId), kErrNotFound);
    EXPECT_EQ(none.LoadLink, nullptr);
}

// A moon picture that can be had from neither the list nor the file leaves the sky without one;
// the rest of the sky (its clouds above all) is read all the same.
TEST_F(SkyLoadTest, TheMoonPictureIsTakenFromThePictureListAndTheSkyReadsWithoutIt)
{
    auto* moon = new C3dCImage(nullptr);
    moon->id = 77;
    sky.SetMoonImage(moon);
    CPictureHolder::DropUse(moon);  // the sky's use is the one left
    SaveKeyedSky();
    // SaveKeyedSky calls SetDefaults after the moon was set, and the id has to survive that for
    // the record to hold 77.
    ASSERT_EQ(sky.MoonImageId, 77);

    {
        // The test has not created a picture list yet, so 77 can't be found there; the load still
        // returns kNoErr and reads the clouds.
        C3dSky back;
        EXPECT_EQ(back.Load(store, kSkyLoadId), kNoErr);
        EXPECT_NE(back.CloudTextures[0], nullptr);
        EXPECT_EQ(back.MoonImage, nullptr);
        EXPECT_EQ(back.MoonImageId, 77) << "the id stays, to be written again";
    }
    ASSERT_EQ(CreatePictureList(), kNoErr);
    ASSERT_EQ(gPictureList->Add(moon, "moon"), kNoErr);
    {
        C3dSky back;
        EXPECT_EQ(back.Load(store, kSkyLoadId), kNoErr);
        EXPECT_EQ(back.MoonImage, moon);
        EXPECT_EQ(back.MoonImageId, 77);
    }
    // Both loaded skies ended with their scopes before the picture leaves the list.
    ASSERT_EQ(gPictureList->Remove(moon), kNoErr);
    DestroyPictureList();
}

} // namespace
