/*
 * Seeds the global generator CRandom::gs with known numbers and checks what the texture randomizer
 * draws from it. ExpectUsableComponent holds the range rules for one component; the first test
 * applies it to 3000 components drawn alone, the second to the components in use within 2000 whole
 * textures. The generator is shared state, so each loop pass starts with SetSeed and a failing
 * seed can be replayed alone. Sets and counters gathered over the loops show that the rarer
 * branches are reached as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fulcrum/core/Random.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/TextureRandomizer.h"

namespace {

// The fields every random component must keep to, whatever the draws were.
void ExpectUsableComponent(const STextureComponent& c, uint32_t seed)
{
    SCOPED_TRACE(seed);
    EXPECT_GE(c.outputKinds, 1);
    EXPECT_LE(c.outputKinds, 7);
    EXPECT_TRUE(c.filter.type >= 0 && c.filter.type <= 11);
    EXPECT_TRUE(c.filter.steps >= 2 && c.filter.steps <= 8);
    if (c.filter.type == 1)
        EXPECT_EQ(c.filter.bias, 0.0f);
    // Filter type 3 has a gain range of its own, 3 to 20. The other types stay between 0.5 and 2,
    // with a little slack below for float rounding.
    if (c.filter.type == 3) {
        EXPECT_GE(c.filter.gain, 3.0f);
        EXPECT_LE(c.filter.gain, 20.0f);
    } else {
        EXPECT_GE(c.filter.gain, 0.5f - 1e-4f);
        EXPECT_LE(c.filter.gain, 2.0f);
    }
    // A phase code of 0 means no phase and would fail the type check, so the noise code is simply
    // tested twice in that case.
    for (int32_t word : {c.noise.code, c.phase.code ? c.phase.code : c.noise.code}) {
        // Dimension sits in bits 0 and 1, type in the next six, and mode times 10 plus octaves
        // above them. For example 8213 gives dimension 1, type 5 and rest 32, which is mode 3 with
        // 2 octaves.
        const int32_t dimension = word & 3, type = (word >> 2) & 63, rest = word >> 8;
        EXPECT_LE(dimension, 2);
        EXPECT_TRUE(type >= 1 && type <= 48) << word;
        EXPECT_TRUE(rest % 10 <= 2) << word;             // octaves
        EXPECT_TRUE(rest / 10 >= 1 && rest / 10 <= 7) << word;  // mode
    }
    EXPECT_TRUE(c.phase.amount >= 0.0f && c.phase.amount <= 100.0f);
    EXPECT_TRUE(c.phase.code != 0 || c.phase.amount == 0.0f);
    // v reaches just below 0, so an angle may lie a hair below -180.
    for (float angle : {c.noise.angle1, c.noise.angle2, c.phase.angle1, c.phase.angle2})
        EXPECT_TRUE(angle >= -180.01f && angle <= 180.0f) << angle;
    EXPECT_TRUE(c.noise.frequency[0] >= 0.99f && c.noise.frequency[0] <= 600.0f);
    EXPECT_TRUE(c.phase.frequency[0] >= 0.99f && c.phase.frequency[0] <= 400.0f);
    if (c.outputKinds & kTextureOutputColour) {
        EXPECT_TRUE(c.colour.mode >= 1 && c.colour.mode <= 16 && c.colour.mode != 9 && c.colour.mode != 10)
            << c.colour.mode;
    } else {
        EXPECT_EQ(c.colour.mode, 0);
    }
    EXPECT_TRUE(c.colour.space == 0 || c.colour.space == 64);
}

TEST(TextureRandomizer, EveryComponentIsUsableAndEveryBranchIsReached)
{
    std::set<int32_t> filterTypes, colourModes;
    int32_t withPhase = 0, withBump = 0, withoutColour = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        CRandom::gs.SetSeed(seed);
        STextureComponent c{};
        // An alpha that is neither 0 nor 255 shows whether the call clears it or makes it opaque.
        c.colour.colors[1] = CImVector(0x7F000000u);
        RandomizeTextureComponent(c);
        ExpectUsableComponent(c, seed);
        EXPECT_EQ(c.colour.colors[1].A_(), 0x7F) << "alpha is left alone";
        filterTypes.insert(c.filter.type);
        colourModes.insert(c.colour.mode);
        withPhase += c.phase.code != 0;
        withBump += (c.outputKinds & kTextureOutputGradient) != 0;
        withoutColour += (c.outputKinds & kTextureOutputColour) == 0;
    }
    // Types 0-11 all occur, 0 most; a phase about a fifth of the time, bump about a quarter.
    EXPECT_EQ(filterTypes.size(), 12u);
    EXPECT_TRUE(colourModes.count(0) && colourModes.count(16) && !colourModes.count(9) && !colourModes.count(10));
    // A fifth of 3000 is 600, so the limits leave 200 on either side. The seeds are fixed, so the
    // count does not vary between runs.
    EXPECT_GT(withPhase, 400);
    EXPECT_LT(withPhase, 800);
    EXPECT_GT(withBump, 300);
    EXPECT_LT(withBump, 1000);
    EXPECT_GT(withoutColour, 0);
}

TEST(TextureRandomizer, WholeTexturesKeepTheirCountsAndFlagsTogether)
{
    std::set<int32_t> counts;
    int32_t ownOutputColour = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE(seed);
        CRandom::gs.SetSeed(seed);
        C3dTexture texture;
        RandomizeTexture(&texture);
        const STextureDescription& d = texture.data;
        // A bad count must stop the test here, because it bounds the index into components below.
        ASSERT_TRUE(d.componentCount >= 1 && d.componentCount <= 3);
        counts.insert(d.componentCount);
        int32_t kinds = 0;
        for (int32_t k = 0; k < d.componentCount; ++k) {
            ExpectUsableComponent(d.components[k], seed);
            kinds |= d.components[k].outputKinds;
        }
        EXPECT_EQ(d.outputKinds, kinds);
        EXPECT_TRUE(d.blendAB >= 0 && d.blendAB <= 15 && d.blendBC >= 0 && d.blendBC <= 15);
        if (d.outputColour.mode != 0) {
            ++ownOutputColour;
            EXPECT_LE(d.outputColour.mode, 16);
            EXPECT_EQ(d.outputColour.space, 0);
            // A texture with output colours of its own wants the colour output even when no
            // component gives one.
            EXPECT_EQ(d.wantedOutputs, kinds | kTextureOutputColour);
        } else {
            EXPECT_EQ(d.wantedOutputs, kinds);
            EXPECT_TRUE(kinds & kTextureOutputColour) << "a texture without colour always gets the output colours";
        }
    }
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_GT(ownOutputColour, 0);
}

TEST(TextureRandomizer, OneGeneratorStateGivesOneTexture)
{
    C3dTexture first, second, other;
    CRandom::gs.SetSeed(uint32_t(4711));
    RandomizeTexture(&first);
    CRandom::gs.SetSeed(uint32_t(4711));
    RandomizeTexture(&second);
    CRandom::gs.SetSeed(uint32_t(4712));
    RandomizeTexture(&other);
    // memcmp compares whole objects, any padding included, so equal fields alone would not be
    // enough.
    EXPECT_EQ(std::memcmp(&first.data, &second.data, sizeof first.data), 0);
    EXPECT_NE(std::memcmp(&first.data, &other.data, sizeof first.data), 0);
    RandomizeTexture(nullptr);  // nothing to fill
}

} // namespace
