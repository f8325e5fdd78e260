/*
 * Checks that EnsurePreviewCloudTextures gives a preview sky cloud textures of its own, filled
 * from another sky. It is called twice on the same pair: the first call creates the textures, and
 * the second must refresh their values in place.
 */
#include "quarn/sky/SkyPreview.h"

#include <gtest/gtest.h>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/3dTexture.h"
#include "quarn/sky/3dSky.h"

namespace {

class SkyPreviewTest : public PooledTest {
protected:
    C3dSky sky;
    C3dSky preview;
};

TEST_F(SkyPreviewTest, PreviewGetsOwnCopiesOfTheCloudTextures)
{
    auto* upper = new C3dTexture;
    upper->SetDefaults();
    upper->data.componentCount = 2;
    upper->scale.Set(4, 5, 6);
    // Layer 1 stays empty, so the call has something to copy for layer 0 only.
    ASSERT_TRUE(sky.SetTexture(0, upper));

    ASSERT_EQ(EnsurePreviewCloudTextures(preview, sky), 0);
    C3dTexture* copy = preview.CloudTextures[0];
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, upper) << "the preview never shares the sky's texture";
    EXPECT_TRUE(copy->IsEqual(upper));
    ASSERT_NE(preview.CloudTextures[1], nullptr) << "made even where the sky has no lower layer";
    EXPECT_EQ(preview.CloudTextures[1]->data.componentCount, 0) << "made without defaults";

    // Again after the sky changed: the preview keeps its textures and takes the new values.
    upper->scale.Set(7, 7, 7);
    // Remembered to show that the second call reuses this object too, although the sky still has
    // nothing for it.
    C3dTexture* lower = preview.CloudTextures[1];
    ASSERT_EQ(EnsurePreviewCloudTextures(preview, sky), 0);
    EXPECT_EQ(preview.CloudTextures[0], copy);
    EXPECT_EQ(preview.CloudTextures[1], lower);
    EXPECT_EQ(copy->scale.x, 7.0);
    EXPECT_EQ(upper->ReferenceCount(), 1) << "the sky's texture gained no reference";
}

} // namespace
