/*
 * Checks what a sky owns and what it shares, its identity and flag values, and the copying of its
 * memory dots into the global snapshot. The disposal test swaps the sky's helpers for subclasses
 * whose destructors append a name to one log, then compares that log with the expected order. The
 * other tests call a sky directly and read back its fields.
 */
#include "quarn/sky/3dSky.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/AerialPerspective.h"
#include "quarn/sky/SkySnapshot.h"
#include "quarn/sky/StarField.h"

namespace {

class SkyTest : public PooledTest {};

// Shared by the logging destructors, so it has to be cleared before each deletion whose order is
// compared.
std::vector<std::string> gGone;

struct CLoggedStarField : C3dStarField {
    ~CLoggedStarField() override { gGone.push_back("stars"); }
};
struct CLoggedAerial : C3dAerialPerspective {
    ~CLoggedAerial() override { gGone.push_back("aerial"); }
};
struct CLoggedTexture : C3dTexture {
    explicit CLoggedTexture(const char* n) : name(n) {}
    ~CLoggedTexture() override { gGone.push_back(name); }
    std::string name;
};
struct CLoggedPicture : CPictureHolder {
    ~CLoggedPicture() override { gGone.push_back("picture"); }
};
struct CLoggedHdri : C3dHDRImage {
    ~CLoggedHdri() override { gGone.push_back("hdri"); }
};
struct CLoggedLink : C3dSky::C3dSkyLink {
    ~CLoggedLink() override { gGone.push_back("link"); }
};

} // namespace

TEST_F(SkyTest, DisposalReleasesWhatTheSkyOwnsInOrderAndOnlyItsShareOfWhatItShares)
{
    gGone.clear();
    auto* sky = new C3dSky;
    ASSERT_NE(sky->HdrImage, nullptr);
    ASSERT_NE(sky->AerialPerspective, nullptr);
    EXPECT_EQ(sky->HdrImageId, sky->HdrImage->ResourceId());
    // The sky deletes these two itself, so the originals are freed by hand before the raw pointers
    // are replaced, or they would leak.
    delete sky->HdrImage;
    delete sky->AerialPerspective;
    sky->HdrImage = new CLoggedHdri;
    sky->AerialPerspective = new CLoggedAerial;
    sky->StarField = new CLoggedStarField;
    sky->SetLoadLink(new CLoggedLink);

    auto* lastRef = new CLoggedTexture("texture 0");
    auto* shared = new CLoggedTexture("texture 1");
    shared->Reference();  // someone else holds it too
    // SetTexture gives the sky one reference. Texture 0 has no other holder and dies with the sky;
    // texture 1 was referenced once more, so its count falls from 2 to 1 and it survives.
    ASSERT_TRUE(sky->SetTexture(0, lastRef));
    ASSERT_TRUE(sky->SetTexture(1, shared));
    EXPECT_FALSE(sky->SetTexture(2, shared));

    auto* moon = new CLoggedPicture;  // its finder's use
    // A holder starts with one use, the finder's; the sky adds its own, giving 2, and gives back
    // just that one on disposal.
    sky->SetMoonImage(moon);
    EXPECT_EQ(moon->users, 2);

    delete sky;
    EXPECT_EQ(gGone, (std::vector<std::string>{"link", "stars", "texture 0", "aerial", "hdri"}));
    EXPECT_EQ(shared->ReferenceCount(), 1);
    EXPECT_EQ(moon->users, 1);

    // The last use of a picture takes it along.
    gGone.clear();
    auto* sky2 = new C3dSky;
    sky2->SetMoonImage(moon);
    CPictureHolder::DropUse(moon);  // the finder lets go first
    delete sky2;
    EXPECT_EQ(gGone, std::vector<std::string>{"picture"});
    shared->Unreference();
    delete shared;
}

TEST_F(SkyTest, IdentityChannelNamesAndFlags)
{
    C3dSky sky;
    EXPECT_EQ(sky.FamilyCode(), FourCC("sky0"));
    EXPECT_TRUE(sky.IsFamily(FourCC("sky0")));
    EXPECT_FALSE(sky.IsFamily(FourCC("3dob")));
    EXPECT_STREQ(sky.ResourceTypeName(), "C3dBaseSky");
    EXPECT_EQ(sky.ChannelCount(), 63u);
    struct {
        uint32_t channel;
        const char* name;
    } names[] = {{0, "Sky_eSkyLevel"}, {41, "Sky_eWindSpeed"}, {51, "Sky_eStarOrient"},
                 {57, "Sky_eWindSpeedCulumus"}, {62, "Sky_eFrequencyLow"}};
    char text[64];
    for (const auto& n : names) {
        ASSERT_EQ(sky.GetChannelName(n.channel, text, sizeof text), 0);
        EXPECT_STREQ(text, n.name);
    }
    // Channels run from 0 to 62; 63 is the first number refused.
    EXPECT_EQ(sky.GetChannelName(63, text, sizeof text), 6);

    sky.SetDefaults();
    EXPECT_EQ(sky.SkyFlags, 0x3e0006b3u);
    EXPECT_EQ(sky.SkyFlags2, 0x1000u);
    EXPECT_EQ(sky.StarSeed, 0);
    // Bits 0x3 go out and 0x4000 comes in: 0x3e0006b3 - 0x3 + 0x4000 = 0x3e0046b0.
    sky.SetFlag(0x3, false);
    sky.SetFlag(0x4000, true);
    EXPECT_EQ(sky.SkyFlags, 0x3e0046b0u);
}

TEST_F(SkyTest, TheSnapshotTakesTheSkysMemoryDotsWithTheirTextures)
{
    auto sky = std::make_unique<C3dSky>();
    sky->DotSettings[3].fogDensity = 42.0f;
    sky->DotSettings[3].lowerCloudTexture.tail = 9;
    sky->DotSettings[0].skyMode = int32_t(FourCC("soft"));
    sky->DotUsed[4] = 1;
    sky->DotValues[2] = 77;

    SSkySnapshot* snapshot = StoreSkySnapshot(sky.get());
    ASSERT_EQ(snapshot, &CurrentSkySnapshot());
    EXPECT_EQ(snapshot->settings[3].fogDensity, 42.0f);
    EXPECT_EQ(snapshot->settings[3].lowerCloudTexture.tail, 9);
    EXPECT_EQ(snapshot->settings[0].skyMode, int32_t(FourCC("soft")));
    EXPECT_EQ(snapshot->dotUsed[4], 1);
    EXPECT_EQ(snapshot->dotValues[2], 77);

    // A null sky leaves the snapshot as it was and still returns its address.
    EXPECT_EQ(StoreSkySnapshot(nullptr), snapshot);
    EXPECT_EQ(snapshot->dotValues[2], 77);

    sky->SetDefaults();  // empties the dots
    EXPECT_EQ(sky->DotSettings[3].fogDensity, 0.0f);
    EXPECT_EQ(sky->DotValues[2], 0);
}
