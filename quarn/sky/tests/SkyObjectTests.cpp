/*
 * Checks how a C3dSky is created, reset and copied, without rendering anything. The tests get
 * their skies from MakeDefaultSky, whose owning pointer disposes of them at the end of the scope,
 * and compare fields with literal values or with a second sky. The copy tests edit a source, run
 * CopySettings into a target and separate what is carried over, such as flags, colours and the
 * contents of the star field, from what stays the target's own, such as timelines, texture objects
 * and the HDR image. The memory dots and images are program-wide, so the test that edits them also
 * restores them.
 */
#include "quarn/sky/3dSky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/AerialPerspective.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"
#include "quarn/sky/StarField.h"

namespace {

class SkyObjectTest : public PooledTest {};

struct SkyObjectDisposer {
    // Replaces the plain delete that unique_ptr would call, also for the sky made with new further
    // down.
    void operator()(C3dSky* sky) const { DisposeObject(sky); }
};
using SkyObjectPtr = std::unique_ptr<C3dSky, SkyObjectDisposer>;

SkyObjectPtr MakeDefaultSky()
{
    C3dSky* sky = nullptr;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns one.
    EXPECT_EQ(CreateSky(sky, nullptr), 0);
    return SkyObjectPtr(sky);
}

} // namespace

TEST_F(SkyObjectTest, CreatedSkyHasItsDefaultsAndAConstructedOneOnlyItsClockSeed)
{
    SkyObjectPtr sky = MakeDefaultSky();
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->SkyFlags, 0x3e0006b3u);
    EXPECT_EQ(sky->SkyFlags2, 0x1000u);
    EXPECT_EQ(sky->VisiAirQuality, 500);
    EXPECT_EQ(sky->StarCount, 2000);
    EXPECT_EQ(sky->CometCount, 10);
    EXPECT_EQ(sky->StarSeed, 0);
    // isinf accepts both signs, so the second half is what pins the default to positive infinity.
    EXPECT_TRUE(std::isinf(sky->HazeClpDst) && sky->HazeClpDst > 0.0);
    EXPECT_TRUE(std::isinf(sky->FogClpDst) && sky->FogClpDst > 0.0);
    EXPECT_EQ(sky->StarOrient.y, 1.0);
    EXPECT_FLOAT_EQ(sky->BaseC.b, 1.0f);
    EXPECT_FLOAT_EQ(sky->HazeShfClr.g, 0.05f);
    EXPECT_EQ(sky->FamilyCode(), FourCC("sky0"));
    EXPECT_EQ(sky->TypeCode(), FourCC("base"));
    EXPECT_STREQ(sky->ResourceTypeName(), "C3dBaseSky");
    EXPECT_EQ(sky->PersistentSize(), 20364u);
    EXPECT_EQ(sky->ChannelCount(), 63u);
    ASSERT_TRUE(sky->HdrImage);
    EXPECT_EQ(sky->HdrImageId, sky->HdrImage->ResourceId());

    // Edited values go back to their defaults, with the timelines.
    sky->HazeAmount = 3.0;
    sky->WindDir = 45.0;
    sky->DotHdriIds[2] = 7;
    ASSERT_EQ(sky->CreateChannelTimeline(16), 0);
    sky->SetDefaults();
    EXPECT_EQ(sky->HazeAmount, 0.4);
    EXPECT_EQ(sky->WindDir, 0.0);
    EXPECT_EQ(sky->DotHdriIds[2], 0);
    EXPECT_FALSE(sky->Timelines().HasTimeline(16));

    // Made by the constructor alone, without CreateSky: colours and the star axis are still zero,
    // while the seed is already non-zero, the reverse of the default sky above.
    SkyObjectPtr bare(new C3dSky);
    EXPECT_NE(bare->StarSeed, 0);
    EXPECT_EQ(bare->BaseC.b, 0.0f);
    EXPECT_EQ(bare->HorizontC.r, 0.0f);
    EXPECT_EQ(bare->StarOrient.y, 0.0);
    EXPECT_EQ(bare->RenBaseC.r, 0.0f);
    EXPECT_EQ(bare->StarRotation.m[1][1], 1.0);
    // Two skies never share an HDRI image id.
    EXPECT_NE(bare->HdrImageId, sky->HdrImageId);
}

TEST_F(SkyObjectTest, DefaultsLeaveTheProgramWideMemoryDotsAlone)
{
    // Preview and temporary skies take their defaults too; the user's stored dots survive them.
    SSkySnapshot& dots = CurrentSkySnapshot();
    // A copy by value, whereas dots refers to the global itself; this is what the last line puts
    // back.
    const SSkySnapshot before = dots;
    dots.dotValues[1] = 55;
    dots.settings[2].fogDensity = 0.25f;
    SSkyMemoryImages& images = SkyMemoryImages();
    ASSERT_TRUE(images.Create());
    images.mask = 0x4;
    C3dHDRImage* image = images.At(2);

    SkyObjectPtr preview = MakeDefaultSky();
    EXPECT_EQ(dots.dotValues[1], 55);
    EXPECT_EQ(dots.settings[2].fogDensity, 0.25f);
    EXPECT_EQ(images.mask, 0x4);
    EXPECT_EQ(images.At(2), image);

    // Later tests in the same process would otherwise start with the mask and dots set here.
    images.Destroy();
    images.Reset();
    dots = before;
}

TEST_F(SkyObjectTest, CopyingMakesTheSkysLookAlikeWithoutSharingOrCopyingOwnState)
{
    SkyObjectPtr source = MakeDefaultSky();
    SkyObjectPtr target = MakeDefaultSky();
    // Source and target may be the same sky; that counts as success.
    EXPECT_EQ(C3dSky::CopySettings(source.get(), source.get()), 0);

    source->SkyFlags = 0x12345;
    source->HazeAmount = 2.5;
    source->StarOrient = C3dVector(1.0, 0.0, 0.0);
    source->RenBaseC.SetRGB(0.1f, 0.2f, 0.3f);
    source->StarRotation.m[0][1] = 0.5;
    source->StarCount = 40;
    source->CometCount = 2;
    source->StarSeed = 9;
    // The counts above ask for 40 + 2 = 42 entries, so the target has a real field to duplicate.
    ASSERT_EQ(source->MakeRandomStarField(), 0);
    source->TimelineIds[3] = 8;
    source->DotHdriIds[1] = 4;
    ASSERT_EQ(source->CreateChannelTimeline(0), 0);
    // The uses run 1 for the maker, 2 once the sky holds it, 1 after DropUse, 2 after the copy and
    // 1 again when the source is gone.
    auto* picture = new CPictureHolder;
    picture->id = 31;
    source->SetMoonImage(picture);
    CPictureHolder::DropUse(picture);  // the source's use only
    ASSERT_EQ(picture->users, 1);
    // Only the source has cloud textures: the layers are skipped, not dereferenced.
    C3dTexture* texture = nullptr;
    ASSERT_EQ(CreateTexture(texture), 0);
    source->SetTexture(0, texture);

    // Noted before the copy, to show that the target keeps its own object instead of taking the
    // source's pointer.
    C3dAerialPerspective* ownAerial = target->AerialPerspective;
    ASSERT_EQ(C3dSky::CopySettings(target.get(), source.get()), 0);
    EXPECT_EQ(target->SkyFlags, 0x12345u);
    EXPECT_EQ(target->HazeAmount, 2.5);
    EXPECT_EQ(target->StarOrient.x, 1.0);
    EXPECT_EQ(target->RenBaseC.g, 0.2f);
    EXPECT_EQ(target->StarRotation.m[0][1], 0.5);
    EXPECT_EQ(target->MoonImage, picture);
    EXPECT_EQ(target->MoonImageId, 31);
    EXPECT_EQ(picture->users, 2);
    EXPECT_EQ(target->CloudTextures[0], nullptr);
    EXPECT_EQ(target->AerialPerspective, ownAerial);
    EXPECT_EQ(target->TimelineIds[3], 0);
    EXPECT_EQ(target->DotHdriIds[1], 0);
    EXPECT_FALSE(target->Timelines().HasTimeline(0));
    EXPECT_EQ(target->HdrImageId, target->HdrImage->ResourceId());
    EXPECT_NE(target->HdrImage, source->HdrImage);

    ASSERT_TRUE(target->StarField);
    ASSERT_NE(target->StarField, source->StarField);
    ASSERT_EQ(target->StarField->Used(), source->StarField->Used());
    // Taken by value because the source and its field are gone after the reset. If the target
    // merely shared the entries, the memcmp below would read freed memory.
    const C3dStar first = *(*source->StarField)[0];
    const double scale = source->StarField->FieldScale;
    source.reset();
    EXPECT_EQ(std::memcmp(&first, (*target->StarField)[0], sizeof(C3dStar)), 0);
    EXPECT_EQ(target->StarField->FieldScale, scale);
    EXPECT_TRUE(target->StarField->IsReady());
    EXPECT_EQ(picture->users, 1);
}

TEST_F(SkyObjectTest, CopyingTakesTheTextureDescriptionsWhenBothSkiesHaveThem)
{
    SkyObjectPtr source = MakeDefaultSky();
    SkyObjectPtr target = MakeDefaultSky();
    C3dTexture* textures[2] = {};
    for (C3dTexture*& t : textures)
        ASSERT_EQ(CreateTexture(t), 0);
    source->SetTexture(1, textures[0]);
    target->SetTexture(1, textures[1]);
    source->CloudTextures[1]->dataWord = 2;
    // Marks one byte in the middle of the description, so that equality below needs the contents
    // to be copied.
    source->CloudTextures[1]->data.Bytes()[17] = 0x5a;
    ASSERT_EQ(C3dSky::CopySettings(target.get(), source.get()), 0);
    EXPECT_EQ(target->CloudTextures[1], textures[1]);
    EXPECT_EQ(target->CloudTextures[1]->dataWord, 2u);
    EXPECT_TRUE(target->CloudTextures[1]->data == source->CloudTextures[1]->data);
}
