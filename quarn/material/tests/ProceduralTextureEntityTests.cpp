/*
 * Checks how a procedural texture identifies itself, compares, animates and finds an id for its
 * description. The animation tests all work the same way: set a value, store it as a key for one
 * channel, change the value, then evaluate at a time and see what comes back. Channel 0 is the
 * mapping, 1 the scale and 4 the description, while -1 stands for all of them and takes effect
 * only while a document that animates exists. The host object plays that document for as long as
 * it is in scope.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class ProceduralTextureEntity : public GlobalPoolTest {};

TEST_F(ProceduralTextureEntity, IdentityChannelsAndSizes)
{
    C3dTexture t;
    t.SetDefaults();
    EXPECT_EQ(t.TypeCode(), FourCC("vltx"));
    EXPECT_EQ(t.FamilyCode(), FourCC("txtr"));
    EXPECT_STREQ(t.ResourceTypeName(), "C3dTexture");
    EXPECT_EQ(t.PersistentSize(), 1588u);
    EXPECT_EQ(t.ChannelCount(), 5u);
    char text[32];
    EXPECT_EQ(t.GetChannelName(4, text, sizeof text), 0);
    EXPECT_STREQ(text, "3dTxt_TxtData");
    EXPECT_EQ(t.GetChannelName(2, text, sizeof text), 0);
    EXPECT_STREQ(text, "Btx_eTrnOffset");
    // Five channels are numbered 0 to 4, so 5 is the first number past the end and gets an error
    // code instead of a name.
    EXPECT_EQ(t.GetChannelName(5, text, sizeof text), 6);
}

TEST_F(ProceduralTextureEntity, EqualityIgnoresTheVersionAndTheLastWord)
{
    C3dTexture a, b;
    a.SetDefaults();
    b.SetDefaults();
    a.data.Bytes()[0] = 3;
    b.data.Bytes()[0] = 3;
    a.dataWord = 1;
    b.dataWord = 2;
    // The last byte lies in the final four byte word, which the comparison skips. The byte at size
    // - 5 below is the last one in front of that word, so a change there must count.
    b.data.Bytes()[C3dTexture::kDescriptionSize - 1] = 0x7F;
    EXPECT_TRUE(a.IsEqual(&b));
    b.data.Bytes()[C3dTexture::kDescriptionSize - 5] = 1;
    EXPECT_FALSE(a.IsEqual(&b));
    // Copying the description back leaves the scale as the only difference that counts, which
    // shows that the base texture's fields are compared as well.
    b.data = a.data;
    b.scale.x = 2.0;
    EXPECT_FALSE(a.IsEqual(&b));
}

TEST_F(ProceduralTextureEntity, DescriptionChannelAnimatesTheDescription)
{
    CTestCompanionHost host(true);
    C3dTexture t;
    t.SetDefaults();
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 2.0;
    t.data.Bytes()[100] = 1;
    ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 4), 0);
    t.data.Bytes()[100] = 2;
    ASSERT_EQ(t.SetKeyAtTime(&t1, &changed, 4), 0);
    ASSERT_EQ(t.EvaluateAtTime(&t0, &changed, 4), 0);
    EXPECT_EQ(t.data.Bytes()[100], 1);

    // The clone needs timelines of its own: evaluating it at the second key gives 2 there, while
    // the original keeps the 1 it was evaluated to.
    std::unique_ptr<C3dTexture> copy(static_cast<C3dTexture*>(t.Clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsEqual(&t));
    ASSERT_EQ(copy->EvaluateAtTime(&t1, &changed, 4), 0);
    EXPECT_EQ(copy->data.Bytes()[100], 2) << "the copy's timeline drives the copy's description";
    EXPECT_EQ(t.data.Bytes()[100], 1);
}

TEST_F(ProceduralTextureEntity, DescriptionsBlendFieldByFieldBetweenKeys)
{
    CTestCompanionHost host(true);
    C3dTexture t;
    t.SetDefaults();
    uint8_t changed = 0;
    const double t0 = 0.0, t2 = 2.0, t1 = 1.0;
    STextureComponent& b = t.data.components[1];
    b.colour.colors[1] = CImVector(0x80, 10, 100, 200);
    ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 4), 0);
    const C3dTexture::SData first = t.data;
    b.colour.colors[1] = CImVector(0x20, 20, 51, 0);
    ASSERT_EQ(t.SetKeyAtTime(&t2, &changed, 4), 0);

    // Halfway only that colour moves, each channel to the floor of the midpoint, alpha kept.
    ASSERT_EQ(t.EvaluateAtTime(&t1, &changed, 4), 0);
    C3dTexture::SData expected = first;
    // The midpoints are 15, 75.5 and 100, and 75.5 is cut to 75. Alpha stays at the earlier key's
    // 0x80 and is not blended towards 0x20. Comparing every byte shows that nothing else moved.
    expected.components[1].colour.colors[1] = CImVector(0x80, 15, 75, 100);
    for (uint32_t i = 0; i < C3dTexture::kDescriptionSize; ++i)
        ASSERT_EQ(t.data.Bytes()[i], expected.Bytes()[i]) << "byte " << i;

    // Floats run linearly; codes, modes and counts come from the earlier key.
    t.data = first;
    t.data.components[0].noise.angle1 = 90.0f;
    t.data.components[0].noise.code = 7;
    t.data.outputFilter.gain = 1.0f;
    t.data.outputFilter.steps = 4;
    ASSERT_EQ(t.SetKeyAtTime(&t2, &changed, 4), 0);
    // Time 0.5 in a span from 0 to 2 is a quarter of the way, hence the factor 0.25 below.
    const double quarter = 0.5;
    ASSERT_EQ(t.EvaluateAtTime(&quarter, &changed, 4), 0);
    EXPECT_EQ(t.data.components[0].noise.angle1, float(first.components[0].noise.angle1 +
                                                        (90.0 - first.components[0].noise.angle1) * 0.25));
    EXPECT_EQ(t.data.components[0].noise.code, first.components[0].noise.code);
    EXPECT_EQ(t.data.outputFilter.gain, float(first.outputFilter.gain + (1.0 - first.outputFilter.gain) * 0.25));
    EXPECT_EQ(t.data.outputFilter.steps, first.outputFilter.steps);

    // Keys closer than 0.0001 act as one: the earlier key whole.
    C3dTexture near;
    near.SetDefaults();
    // The middle time is 40 percent of the way between the keys, so a plain blend would move the
    // angle visibly. The two keys are only 0.00005 apart, which is below the limit.
    const double n0 = 0.0, n1 = 0.00005, mid = 0.00002;
    ASSERT_EQ(near.SetKeyAtTime(&n0, &changed, 4), 0);
    const C3dTexture::SData start = near.data;
    near.data.components[2].noise.angle2 = 45.0f;
    ASSERT_EQ(near.SetKeyAtTime(&n1, &changed, 4), 0);
    ASSERT_EQ(near.EvaluateAtTime(&mid, &changed, 4), 0);
    EXPECT_TRUE(near.data == start);
}

TEST_F(ProceduralTextureEntity, TheMappingSwitchesAtItsKeyTime)
{
    CTestCompanionHost host(true);
    C3dTexture t;
    t.SetDefaults();
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 1.0;
    t.mapping = CBaseTexture::STextureMapping{3, 0};
    ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 0), 0);
    t.mapping = CBaseTexture::STextureMapping{7, 1};
    ASSERT_EQ(t.SetKeyAtTime(&t1, &changed, 0), 0);
    const struct {
        double at;
        int32_t mode;
    } cases[] = {{0.5, 3}, {1.0 - 1e-9, 3}, {1.0, 7}, {4.0, 7}};
    // A mapping mode is a choice and cannot be blended, so the earlier key holds right up to the
    // next key's time, and the last key holds after that.
    for (const auto& c : cases) {
        ASSERT_EQ(t.EvaluateAtTime(&c.at, &changed, 0), 0);
        EXPECT_EQ(t.mapping.mode, c.mode) << c.at;
    }
}

TEST_F(ProceduralTextureEntity, TimeEvaluationWaitsForAnimatingDocument)
{
    C3dTexture t;
    t.SetDefaults();
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 2.0;
    t.scale.Set(1, 1, 1);
    ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 1), 0);
    t.scale.Set(3, 3, 3);
    ASSERT_EQ(t.SetKeyAtTime(&t1, &changed, 1), 0);
    // No key holds 9, so any evaluation that takes effect would be seen in the scale.
    t.scale.Set(9, 9, 9);
    changed = 0;

    // No document, then a document that does not animate: the channels stay as they are.
    EXPECT_EQ(t.EvaluateAtTime(&t0, &changed, -1), 0);
    EXPECT_EQ(t.scale.x, 9.0);
    {
        // The host lives only in this block, so it is gone before the animating one is made.
        CTestCompanionHost still(false);
        EXPECT_EQ(t.EvaluateAtTime(&t0, &changed, -1), 0);
        EXPECT_EQ(t.scale.x, 9.0);
        EXPECT_EQ(changed, 0);
    }
    CTestCompanionHost host(true);
    ASSERT_EQ(t.EvaluateAtTime(&t0, &changed, -1), 0);
    EXPECT_EQ(t.scale.x, 1.0);
    EXPECT_NE(changed, 0);

    // Without timelines there is nothing to evaluate, even while the document animates.
    C3dTexture plain;
    plain.SetDefaults();
    plain.scale.Set(9, 9, 9);
    EXPECT_EQ(plain.EvaluateAtTime(&t1, &changed, -1), 0);
    EXPECT_EQ(plain.scale.x, 9.0);
}

TEST_F(ProceduralTextureEntity, DescriptionIdentitySkipsTakenEntries)
{
    C3dTexture t;
    t.SetDefaults();
    // This id is where the search starts, but it plays no part until the description has a key;
    // before that the answer is 0.
    t.descriptionTimelineId = 40;
    CFakeStore store;
    int32_t id = -1;
    EXPECT_EQ(FindFreeDescriptionId(t, store, id), 0);
    EXPECT_EQ(id, 0) << "no keyed description timeline";
    uint8_t changed = 0;
    const double t0 = 0.0;
    ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 4), 0);
    // Indexing the map is enough to create an empty entry. Ids 40 and 41 are taken for the
    // description. 42 is used only under another channel's name, which does not count, so the
    // search stops there.
    store.entries[{"3dTxt_TxtData", 40}];
    store.entries[{"3dTxt_TxtData", 41}];
    store.entries[{"Btx_eTrnScale", 42}];
    EXPECT_EQ(FindFreeDescriptionId(t, store, id), 0);
    EXPECT_EQ(id, 42);
}

TEST_F(ProceduralTextureEntity, LoadLinksAreDroppedTogether)
{
    C3dTexture t;
    t.textureLink = new C3dTexture::C3dTextureLink;
    t.loadLink = new CBaseTexture::CBaseTxtLink;
    // One call has to clear both links, the one the procedural texture adds and the one of its
    // base.
    t.DropLoadLink();
    EXPECT_EQ(t.textureLink, nullptr);
    EXPECT_EQ(t.loadLink, nullptr);
}

} // namespace
