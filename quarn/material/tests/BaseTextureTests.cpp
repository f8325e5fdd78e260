/*
 * Tests the parts shared by all textures: the coordinate transform, folding and picture scale, the
 * stored record and mapping keys, copying and comparison, channels, and the table of copies. The
 * arithmetic tests call free and static functions directly; the others create CTestTexture objects
 * on a pool fixture. The layout tests compare fixed byte offsets, so a change to the stored form
 * shows up there even when writing and reading still agree with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/tests/MaterialTestTextures.h"

namespace {

// Raised and lowered by CTestTexture's constructor and destructor, so a test can tell which
// textures still exist.
int gTestTexturesAlive = 0;

// Fixture of the tests that create textures; the ones that only do arithmetic use plain TEST.
class TextureEntity : public GlobalPoolTest {};

// The least that makes the base class concrete. Sampling only marks the sample valid. Clone passes
// on the type code but no values, and its caller owns the result.
class CTestTexture : public CBaseTexture {
public:
    explicit CTestTexture(uint32_t type = FourCC("vltx")) : type_(type) { ++gTestTexturesAlive; }
    ~CTestTexture() override { --gTestTexturesAlive; }
    uint32_t TypeCode() const override { return type_; }
    const char* ResourceTypeName() const override { return "CTestTexture"; }
    void SampleST(STextureSample& sample, const C3dVector&) override { sample.valid = 1; }
    void SampleMT(STextureSample& sample, const C3dVector&, int32_t) override { sample.valid = 1; }
    CBaseTexture* Clone() const override { return new CTestTexture(type_); }

private:
    uint32_t type_;
};

TEST(TextureTransform, RotationThenScaleThenOffset)
{
    const C3dVector scale(2, 3, 4), offset(10, 20, 30);
    w3dCQuatL quarter;  // 90 degrees about z
    quarter.z = std::sqrt(0.5);
    quarter.w = std::sqrt(0.5);
    double p[3] = {1, 0, 0};
    ApplyTextureTransform(CBaseTexture::TextureTransform(scale, offset, quarter), p);
    // x turns onto the y axis first, so it takes y's scale (3), not x's (2).
    EXPECT_NEAR(p[0], 10.0, 1e-12);
    // The absolute value accepts either direction of turn: y may come out as 23 or 17.
    EXPECT_NEAR(std::fabs(p[1] - 20.0), 3.0, 1e-12);
    EXPECT_NEAR(p[2], 30.0, 1e-12);

    // w exactly 0 (a half turn) or exactly 1 leaves the rotation out.
    for (double w : {0.0, 1.0}) {
        // With w = 0 the quaternion is a half turn about z, which would give 8 and 17 for x and y.
        // The expected 12 and 23 are 1 * 2 + 10 and 1 * 3 + 20, scale and offset alone.
        w3dCQuatL q;
        q.z = w == 0.0 ? 1.0 : 0.0;
        q.w = w;
        EXPECT_FALSE(HasTextureRotation(q));
        double r[3] = {1, 1, 1};
        ApplyTextureTransform(CBaseTexture::TextureTransform(scale, offset, q), r);
        EXPECT_EQ(r[0], 12.0);
        EXPECT_EQ(r[1], 23.0);
        EXPECT_EQ(r[2], 34.0);
    }
}

TEST(TextureFolding, MirrorAndTile)
{
    // Mirroring reflects odd repeats and negates the tangents: 1.3 becomes 2 - 1.3 = 0.7. Even
    // repeats keep their direction, as 2.5 becomes 0.5. At the edges, 0 stays 0 but still negates,
    // and 0.995 is held at 0.99. Tiling keeps the fraction, counted upwards for negatives: -0.25
    // becomes 0.75.
    struct Case {
        bool mirror;
        double in, out;
        bool negated;
    } const cases[] = {
        {true, 1.3, 0.7, true},   {true, -0.3, 0.3, true},  {true, 0.0, 0.0, true},
        {true, 0.995, 0.99, false}, {true, 0.4, 0.4, false}, {true, 2.5, 0.5, false},
        {false, -0.25, 0.75, false}, {false, 2.0, 0.0, false}, {false, 3.5, 0.5, false},
    };
    for (const Case& c : cases) {
        STextureSample sample;
        sample.coordinates[0] = c.in;
        sample.coordinates[1] = c.in;
        // Folding works on the first two coordinates only; this value would change if the third
        // were folded too.
        sample.coordinates[2] = -7.25;
        sample.tangentU[0] = 1.0;
        sample.tangentV[1] = 2.0;
        // Mirror cases set the tile flag as well, which shows that mirroring wins when both are
        // present.
        FoldTextureCoordinates(sample, c.mirror ? CBaseTexture::kMirror | CBaseTexture::kTile : CBaseTexture::kTile);
        EXPECT_NEAR(sample.coordinates[0], c.out, 1e-12) << c.in;
        EXPECT_NEAR(sample.coordinates[1], c.out, 1e-12) << c.in;
        EXPECT_EQ(sample.coordinates[2], -7.25);
        EXPECT_EQ(sample.tangentU[0], c.negated ? -1.0 : 1.0) << c.in;
        EXPECT_EQ(sample.tangentV[1], c.negated ? -2.0 : 2.0) << c.in;
    }
    STextureSample untouched;
    untouched.coordinates[0] = 5.5;
    FoldTextureCoordinates(untouched, 0);
    EXPECT_EQ(untouched.coordinates[0], 5.5);
}

TEST(TextureSampleClear, ClearsWhatALookupFillsAndKeepsValueAndFlags)
{
    STextureSample s;
    s.wantGradient = 1;
    s.mirror = 1;
    s.value = 0.5;
    s.valid = 1;
    for (int32_t i = 0; i < 3; ++i)
        s.coordinates[i] = s.tangentU[i] = s.tangentV[i] = s.gradient[i] = 1.0 + i;
    s.colour.SetRGB(0.25f, 0.5f, 0.75f);
    ClearTextureSample(s);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.coordinates[i], 0.0);
        EXPECT_EQ(s.tangentU[i], 0.0);
        EXPECT_EQ(s.tangentV[i], 0.0);
        EXPECT_EQ(s.gradient[i], 0.0);
    }
    EXPECT_EQ(s.colour.r + s.colour.g + s.colour.b, 0.0f);
    EXPECT_EQ(s.value, 0.5) << "the value and the flags are each lookup's own";
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.wantGradient, 1);
    EXPECT_EQ(s.mirror, 1);
}

TEST(TextureFolding, PictureScale)
{
    STextureSample sample;
    // Inverting turns 4 into 0.25. Zero has no inverse and gives 1, and so does -1e-11, so the
    // zero test has a tolerance.
    const C3dVector inverted = PictureTextureScale(C3dVector(0.0, 4.0, -1e-11), CBaseTexture::kInvertScale, sample);
    EXPECT_EQ(inverted.x, 1.0);
    EXPECT_EQ(inverted.y, 0.25);
    EXPECT_EQ(inverted.z, 1.0);
    EXPECT_EQ(sample.repeat, 0);
    STextureSample plain;
    // Without the flag the expected values follow 1 + 17 * s: 0 gives 1, 0.5 gives 9.5 and 1 gives
    // 18. Repeat is set here but not in the inverted case.
    const C3dVector spread = PictureTextureScale(C3dVector(0.0, 1.0, 0.5), 0, plain);
    EXPECT_EQ(spread.x, 1.0);
    EXPECT_EQ(spread.y, 18.0);
    EXPECT_EQ(spread.z, 9.5);
    EXPECT_EQ(plain.repeat, 1);
}

// The caller owns the texture. The fields differ from one another, so values swapped between two
// of them would be noticed.
CTestTexture* MakeFilledTexture()
{
    auto* t = new CTestTexture;
    t->SetDefaults();
    t->SetName("Stone");
    t->mapping = {7, 0x21};
    t->scale.Set(1.5, -2.25, 3.0);
    t->offset.Set(0.125, 7.0, -9.5);
    t->rotation.x = 0.1, t->rotation.y = 0.2, t->rotation.z = 0.3, t->rotation.w = 0.9;
    t->rotation.turns = 2.5f;
    const int32_t ids[4] = {11, 22, 33, 44};
    std::memcpy(t->timelineIds, ids, sizeof ids);
    return t;
}

template <class T>
T FieldAt(const std::vector<uint8_t>& bytes, uint32_t offset)
{
    // Copied bytewise because fields in the record are packed and need not be aligned for their
    // type.
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

TEST_F(TextureEntity, BlockLayoutAndRoundTrip)
{
    CTestTexture* source = MakeFilledTexture();
    EXPECT_EQ(source->PersistentSize(), 500u);
    // Filled with a nonzero pattern, so a byte that WriteRecord skips cannot pass for a written
    // zero in the loop over the reserved bytes.
    std::vector<uint8_t> bytes(source->PersistentSize(), 0xAA);
    uint32_t offset = 0;
    ASSERT_EQ(source->WriteRecord(bytes.data(), uint32_t(bytes.size()), offset), 0);
    EXPECT_EQ(offset, 500u);
    constexpr uint32_t b = C3dBase::kHeaderSize;
    EXPECT_EQ(FieldAt<int32_t>(bytes, b + 0), 1);
    EXPECT_EQ(FieldAt<int32_t>(bytes, b + 4), 7);
    EXPECT_EQ(FieldAt<int32_t>(bytes, b + 8), 0x21);
    // Scale starts at 12, offset at 36 and rotation at 60, each in steps of 8: 20 is scale y and
    // 84 is rotation w.
    EXPECT_EQ(FieldAt<double>(bytes, b + 20), -2.25);
    EXPECT_EQ(FieldAt<double>(bytes, b + 36), 0.125);
    EXPECT_EQ(FieldAt<double>(bytes, b + 84), 0.9);
    EXPECT_EQ(FieldAt<int32_t>(bytes, b + 92), 11);
    EXPECT_EQ(FieldAt<int32_t>(bytes, b + 104), 44);
    EXPECT_EQ(FieldAt<float>(bytes, b + 108), 2.5f);
    for (uint32_t i = 112; i < 236; ++i)
        ASSERT_EQ(bytes[b + i], 0) << i;

    CTestTexture copy;
    offset = 0;
    ASSERT_EQ(copy.ReadRecord(bytes.data(), uint32_t(bytes.size()), offset), 0);
    EXPECT_EQ(offset, 500u);
    EXPECT_STREQ(copy.Name(), "Stone");
    EXPECT_TRUE(copy.IsEqual(source));
    ASSERT_NE(copy.loadLink, nullptr);
    // Reading puts the channel identities into the load link, where Load finds them.
    EXPECT_EQ(copy.loadLink->timelineIds[2], 33);
    EXPECT_STREQ(copy.loadLink->LinkTypeName(), "C3dObject");
    copy.DropLoadLink();
    EXPECT_EQ(copy.loadLink, nullptr);

    // The same record in the other byte order reads back the same values.
    std::vector<uint8_t> swapped = bytes;
    SwapTextureBaseRecord(swapped);
    CTestTexture foreign;
    offset = 0;
    ASSERT_EQ(foreign.ReadRecord(swapped.data(), uint32_t(swapped.size()), offset), 0);
    EXPECT_TRUE(foreign.IsEqual(source));
    EXPECT_EQ(foreign.rotation.turns, 2.5f);
    EXPECT_EQ(foreign.loadLink->timelineIds[3], 44);

    // A short block is damaged data and changes nothing.
    CTestTexture shortRead;
    shortRead.SetDefaults();
    offset = 0;
    // One byte less than the 500 needed. The mapping mode still being the default 1 shows that
    // nothing was taken over; writing into a block this short is refused with a code of its own.
    EXPECT_EQ(shortRead.ReadRecord(bytes.data(), 499, offset), 8);
    EXPECT_EQ(shortRead.mapping.mode, 1);
    EXPECT_EQ(shortRead.loadLink, nullptr);
    offset = 0;
    EXPECT_EQ(source->WriteRecord(bytes.data(), 499, offset), 21);
    delete source;
}

TEST_F(TextureEntity, DefaultsCopiesAndEquality)
{
    CTestTexture t;
    t.SetDefaults();
    EXPECT_EQ(t.FamilyCode(), FourCC("txtr"));
    EXPECT_TRUE(t.IsFamily(FourCC("txtr")));
    EXPECT_EQ(t.mapping.mode, 1);
    EXPECT_EQ(t.mapping.flags, 0);
    EXPECT_EQ(t.scale, C3dVector(0.51, 0.51, 0.51));
    EXPECT_EQ(t.rotation.w, 1.0);

    CTestTexture* filled = MakeFilledTexture();
    CTestTexture copy;
    ASSERT_EQ(filled->CopyValuesTo(&copy), 0);
    EXPECT_STREQ(copy.Name(), "Stone");
    EXPECT_TRUE(copy.IsEqual(filled));
    EXPECT_EQ(copy.rotation.turns, 2.5f);

    // Each of the next three copies differs from the source in one respect: rotation, offset or
    // type code. One difference has to be enough to make them unequal.
    CTestTexture turned;
    filled->CopyValuesTo(&turned);
    turned.rotation.w = 0.8;
    EXPECT_FALSE(turned.IsEqual(filled)) << "a different rotation gives a different image";
    CTestTexture moved;
    filled->CopyValuesTo(&moved);
    moved.offset.x += 1.0;
    EXPECT_FALSE(moved.IsEqual(filled));
    CTestTexture picture(FourCC("pctx"));
    filled->CopyValuesTo(&picture);
    EXPECT_FALSE(picture.IsEqual(filled));
    EXPECT_TRUE(filled->IsEqual(filled));
    delete filled;
}

TEST_F(TextureEntity, ChannelsNamesAndTimelines)
{
    CTestTexture t;
    t.SetDefaults();
    char text[32] = "junk";
    EXPECT_EQ(t.GetChannelName(2, text, sizeof text), 0);
    EXPECT_STREQ(text, "Btx_eTrnOffset");
    EXPECT_EQ(t.GetChannelName(0, text, sizeof text), 0);
    EXPECT_STREQ(text, "Btx_eMapping");
    // There are four channels, so 4 is the first invalid index. The call reports an error and also
    // empties the buffer, which still held the previous name.
    EXPECT_EQ(t.GetChannelName(4, text, sizeof text), 6);
    EXPECT_STREQ(text, "");

    ASSERT_EQ(t.CreateAllTimelines(), 0);
    ASSERT_EQ(t.Timelines().Count(), 4u);
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 1.0;
    t.mapping = {5, 0x20};
    t.scale.Set(1, 2, 3);
    // A key takes the texture's present values; -1 stands for all channels, where the next test
    // passes 0 for the mapping alone.
    ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, -1), 0);
    t.mapping = {9, 0};
    t.scale.Set(4, 5, 6);
    ASSERT_EQ(t.SetKeyAtTime(&t1, &changed, -1), 0);
    // The members still hold the second key's values, so 5, 0x20 and 2 can only come from
    // evaluating the first key.
    ASSERT_EQ(t.EvaluateAtTime(&t0, &changed, -1), 0);
    EXPECT_EQ(t.mapping.mode, 5);
    EXPECT_EQ(t.mapping.flags, 0x20);
    EXPECT_EQ(t.scale.y, 2.0);
}

TEST_F(TextureEntity, MappingKeysStoreModeAndFlags)
{
    CTestTexture t;
    t.SetDefaults();
    uint8_t changed = 0;
    const double t0 = 0.0, t1 = 1.5;
    t.mapping = {3, 0x24};
    ASSERT_EQ(t.SetKeyAtTime(&t0, &changed, 0), 0);
    t.mapping = {12, 0x1};
    ASSERT_EQ(t.SetKeyAtTime(&t1, &changed, 0), 0);
    auto* timeline = dynamic_cast<w3dCTextureMappingTimeline*>(t.Timelines().Timeline(0));
    ASSERT_NE(timeline, nullptr);
    std::vector<uint8_t> block;
    ASSERT_EQ(EncodeMappingTimeline(*timeline, block), 0);
    // A 148-byte head and 52 bytes for each key. The second key starts at 200 with its time; its
    // mode is at 244 and its flags at 248.
    ASSERT_EQ(block.size(), 148u + 2 * 52u);
    EXPECT_EQ(FieldAt<double>(block, 148 + 52), 1.5);
    EXPECT_EQ(FieldAt<int32_t>(block, 148 + 52 + 44), 12);
    EXPECT_EQ(FieldAt<int32_t>(block, 148 + 52 + 48), 0x1);

    w3dCTextureMappingTimeline read;
    ASSERT_EQ(ReadMappingKeys(read, block.data(), uint32_t(block.size())), 0);
    ASSERT_EQ(read.KeyCount(), 2u);
    EXPECT_EQ(read.KeyAt(0)->value, (CBaseTexture::STextureMapping{3, 0x24}));
    // A record cut short is refused and leaves the timeline alone.
    w3dCTextureMappingTimeline cut;
    EXPECT_EQ(ReadMappingKeys(cut, block.data(), uint32_t(block.size() - 1)), 2);
    EXPECT_EQ(cut.KeyCount(), 0u);
}

TEST_F(TextureEntity, ReplicationTableReleasesOnlyTheCopies)
{
    // Counts are taken relative to this, so textures alive elsewhere do not matter.
    const int before = gTestTexturesAlive;
    CTestTexture a, b;
    {
        CTxtRepTable table;
        // One entry with a copy and one still without, so releasing also has to cope with a null
        // duplicate.
        STxtReplicate made{&a, new CTestTexture};
        STxtReplicate pending{&b, nullptr};
        ASSERT_TRUE(table.Grow(made, 1));
        ASSERT_TRUE(table.Grow(pending, 1));
        EXPECT_EQ(gTestTexturesAlive, before + 3);
        EXPECT_EQ(table.ReleaseCopies(), 0);
        // The pointer is cleared as the copy goes, so the table keeps no reference to a deleted
        // texture.
        EXPECT_EQ(table[0]->duplicate, nullptr);
    }
    // Checked after the table is gone: only a and b are left, so neither the release nor the
    // table's destructor deleted an original.
    EXPECT_EQ(gTestTexturesAlive, before + 2);
}

} // namespace
