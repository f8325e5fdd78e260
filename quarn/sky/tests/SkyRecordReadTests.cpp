/*
 * Feeds sky records through C3dSky::ReadRecord and checks the resulting fields, the offset and the
 * error code. OldRecord lays out versions 1 to 9 field by field with CSkyRecordBuilder, in either
 * byte order, while version 10 blocks come from WriteRecord. Read and Written together make the
 * round trip that the byte order tests compare. Reading also fills the program-wide memory dots
 * and image mask, so several tests clear them between reads and the fixture clears them at the
 * end.
 */
#include "quarn/sky/3dSky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"
#include "quarn/sky/StarField.h"

namespace {

// A block is this header followed by the record; the record offsets used below count from the end
// of the header.
constexpr uint32_t kReadHeader = C3dBase::kHeaderSize;

uint32_t OldRecordLength(int32_t version)
{
    // Lengths without the header. The last value stands for versions 7 to 9 only; version 10 has
    // C3dSky::kRecordSize.
    return version == 1 ? 1064 : version == 2 ? 1080 : version == 3 ? 2100 : version <= 6 ? 3084 : 13968;
}

// An entity block with a sky record in this machine's order or the other one.
class CSkyRecordBuilder {
public:
    // The block starts zeroed, so a field that is never put reads as 0.
    CSkyRecordBuilder(uint32_t length, bool foreign) : bytes(kReadHeader + length, 0), foreign_(foreign)
    {
        // The first word tells the reader the byte order: it is 1 in a native block and reads as
        // 0x01000000 in a foreign one.
        int32_t mark = 1;
        if (foreign)
            mark = ByteFlip_(mark);
        std::memcpy(bytes.data(), &mark, 4);
    }
    // T decides how many bytes are written, which is why callers spell it out. The caller keeps at
    // + sizeof(T) within the length given to the constructor.
    template <class T>
    void Put(uint32_t at, T value)
    {
        if (foreign_)
            value = ByteFlip_(value);
        // Copied bytewise because a field need not be aligned for its type: one double sits at
        // 13636, which is not a multiple of 8.
        std::memcpy(bytes.data() + kReadHeader + at, &value, sizeof value);
    }
    void Color(uint32_t at, float r, float g, float b)
    {
        Put(at, r);
        Put(at + 4, g);
        Put(at + 8, b);
    }
    // Gives raw bytes past the swapping in Put, so whoever writes through it has to arrange the
    // byte order itself.
    uint8_t* At(uint32_t at) { return bytes.data() + kReadHeader + at; }
    std::vector<uint8_t> bytes;

private:
    bool foreign_;
};

// A one-layer record: cloud height 10, timeline ids 100 + channel, three memory dots used.
std::vector<uint8_t> OldRecord(int32_t version, bool foreign, uint32_t flags = 0x2, uint32_t flags2 = 0x1000)
{
    CSkyRecordBuilder b(OldRecordLength(version), foreign);
    // There are three layouts, for versions 1-3, 4-6 and 7-9, and the same field moves between
    // them. The fog colour, for instance, is at 200 in the first and at 236 in the others.
    const bool v1to3 = version <= 3;
    b.Put<int32_t>(0, version);
    b.Put<uint32_t>(4, flags);
    b.Put<double>(8, 10.0);
    b.Color(16, 0.5f, 0.25f, 0.125f);
    b.Put<double>(40, 1.5);
    b.Put<double>(56, 0.3);
    b.Color(104, 0.1f, 0.2f, 0.3f);
    b.Color(140, 0.7f, 0.8f, 0.9f);
    b.Put<double>(192, 0.4);
    const uint32_t fog = v1to3 ? 200 : 236;
    b.Color(fog, 0.3f, 0.3f, 0.3f);
    b.Put<double>(fog + 12, 0.5);
    b.Put<double>(fog + 20, 0.6);
    const uint32_t textures = v1to3 ? 228 : 280;
    b.Put<uint32_t>(textures, FourCC("ptex"));
    b.Put<int32_t>(textures + 8, 7);
    // The ids are 4 bytes each and run right up to the moon fields: 244 + 4 x 43 = 416, 296 + 4 x
    // 51 = 500 and 296 + 4 x 56 = 520.
    const uint32_t channels = version <= 3 ? 43 : version <= 6 ? 51 : 56;
    for (uint32_t i = 0; i < channels; ++i)
        b.Put<int32_t>((v1to3 ? 244 : 296) + 4 * i, int32_t(100 + i));
    const uint32_t moon = v1to3 ? 416 : version <= 6 ? 500 : 520;
    b.Put<double>(moon + 40, 2.0);  // MaxIllScl
    b.Put<double>(moon + 152, 0.25); // VisiAirDen
    b.Put<double>(v1to3 ? 584 : version <= 6 ? 672 : 692, 3.0); // wind speed
    b.Put<int32_t>(v1to3 ? 600 : version <= 6 ? 688 : 708, 42);
    if (version >= 4) {
        b.Put<double>(version <= 6 ? 700 : 720, 0.75); // StarInt
        b.Put<double>(version <= 6 ? 2616 : 13636, 0.125);
        b.Put<uint32_t>(version <= 6 ? 2632 : 13652, flags2);
    }
    if (version >= 3) {
        // Five entries are followed by five used marks and five values of 4 bytes each. For
        // version 3 the marks start at 1080 + 5 x 196 = 2060 and the values at 2080, and these end
        // at 2100, the record length. The 12860 used from version 7 on is the same product, 5 x
        // 2572.
        const uint32_t dots = version == 3 ? 1080 : version <= 6 ? 716 : 736;
        const uint32_t entry = version == 3 ? 196 : version <= 6 ? 372 : 2572;
        const uint32_t marks = dots + (version <= 6 ? 5 * entry : 12860);
        for (uint32_t i = 0; i < 3; ++i) {
            b.Put<int32_t>(marks + 4 * i, 1);
            b.Put<int32_t>(marks + 20 + 4 * i, int32_t(10 + i));
            if (version <= 6) {
                uint8_t* e = b.At(dots + i * entry);
                const int32_t shadow = int32_t(12 + i); // stored as a whole number
                std::memcpy(e, &shadow, 4);
                // The shadow was stored in this machine's order, so a foreign block swaps the
                // whole entry afterwards, by the layout of its version.
                if (foreign)
                    SwapSkyMemory(e, entry, uint32_t(version));
            }
        }
    }
    if (version >= 7) {
        b.Put<double>(13664, 1.0); // StarOrient.y
        b.Put<double>(13680, 1.75);
    }
    if (version >= 8)
        b.Put<int32_t>(13712, 31);
    if (version >= 9) {
        b.Put<int32_t>(13716, 32);
        // The upper half is filled with stray bits on purpose: the mask read from this word is
        // expected to be 5.
        b.Put<uint32_t>(13720, 0xfff50005);
        b.Put<int32_t>(13724, 33);
    }
    return b.bytes;
}

// The fields of a version-10 record that are wider than a byte, as runs of equal width,
// outside the memory dots.
struct SV10Run {
    // at is the offset of the first field, count the number of fields and width the bytes of each,
    // so {8, 2, 8} covers the doubles at 8 and 16.
    uint32_t at, count, width;
};
// The run {900, 2, 8} ends at 916, where the memory dots begin; SwapSkyMemory handles those. A new
// wide field needs a run here, but a missing one shows only when the field's value changes under
// swapping, which 0 does not.
constexpr SV10Run kV10Runs[] = {{0, 2, 4},    {8, 2, 8},    {24, 6, 4},   {48, 13, 8},  {152, 12, 4},
                                {200, 1, 8},  {208, 3, 4},  {220, 1, 8},  {228, 3, 4},  {240, 1, 8},
                                {248, 3, 4},  {260, 3, 8},  {284, 3, 4},  {296, 4, 8},  {328, 87, 4},
                                {676, 20, 8}, {836, 1, 4},  {840, 6, 8},  {888, 3, 4},  {900, 2, 8},
                                {19776, 10, 4}, {19816, 4, 8}, {19848, 1, 4}, {19852, 7, 8}, {19908, 8, 4}};

class SkyRecordReadTest : public PooledTest {
protected:
    ~SkyRecordReadTest() override
    {
        // Done in the destructor, so it also happens after a failed ASSERT has left the test body
        // early.
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
    }
    // The block's record read into a fresh sky from an exact-size heap copy.
    static int32_t Read(C3dSky& sky, const std::vector<uint8_t>& block, uint32_t& offset)
    {
        // With an allocation of exactly the block's size, a read past the end leaves the buffer,
        // where a memory checker can notice it.
        std::vector<uint8_t> exact(block);
        // Reset for each read, so tests can pass the same variable again and again.
        offset = 0;
        return sky.ReadRecord(exact.data(), uint32_t(exact.size()), offset);
    }
    static std::vector<uint8_t> Written(const C3dSky& sky)
    {
        // PersistentSize counts the header as well, so the result can be handed straight to Read.
        std::vector<uint8_t> b(sky.PersistentSize(), 0);
        uint32_t offset = 0;
        EXPECT_EQ(sky.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
        return b;
    }
    // What a native block and its byte-swapped twin read to, written back out.
    void ExpectTwinsReadAlike(const std::vector<uint8_t>& native, const std::vector<uint8_t>& twin)
    {
        C3dSky a, b;
        uint32_t offsetA = 0, offsetB = 0;
        ASSERT_EQ(Read(a, native, offsetA), kNoErr);
        const std::vector<uint8_t> writtenA = Written(a);
        // The second read must start from the same empty state as the first. This has to come
        // after writing a, because Written stores the program-wide dots and mask too.
        CurrentSkySnapshot() = SSkySnapshot();
        SkyMemoryImages().mask = 0;
        b.HdrImageId = a.HdrImageId;  // older versions do not store it
        ASSERT_EQ(Read(b, twin, offsetB), kNoErr);
        EXPECT_EQ(offsetA, offsetB);
        const std::vector<uint8_t> writtenB = Written(b);
        ASSERT_EQ(writtenA.size(), writtenB.size());
        // Finding the first differing byte lets a failure report its position, which leads to the
        // field concerned.
        const auto diff = std::mismatch(writtenA.begin(), writtenA.end(), writtenB.begin());
        EXPECT_EQ(diff.first - writtenA.begin(), writtenA.end() - writtenA.begin());
        EXPECT_EQ(std::memcmp(&a.SkyLink.textureTypes, &b.SkyLink.textureTypes, 16), 0);
        EXPECT_EQ(a.MoonImageId, b.MoonImageId);
    }
};

} // namespace

TEST_F(SkyRecordReadTest, EveryVersionReadsItsLengthHeightsAndTimelines)
{
    struct Case {
        int32_t version;
        uint32_t length;
        // How many ids must reach the sky, not how many are stored: OldRecord also writes 43 for
        // version 1, and none of them may be taken over.
        uint32_t channels;
    };
    for (const Case c : {Case{1, 1064, 0}, Case{2, 1080, 43}, Case{3, 2100, 43}, Case{4, 3084, 51},
                         Case{6, 3084, 51}, Case{7, 13968, 56}, Case{8, 13968, 56}, Case{9, 13968, 56}}) {
        SCOPED_TRACE(c.version);
        C3dSky sky;
        uint32_t offset = 0;
        ASSERT_EQ(Read(sky, OldRecord(c.version, false), offset), kNoErr);
        EXPECT_EQ(offset, kReadHeader + c.length);
        // The one stored height, 10, becomes the lower layer's, and the upper layer is placed
        // 24.4140625 above it.
        EXPECT_DOUBLE_EQ(sky.SkyLevel, 34.4140625);
        EXPECT_DOUBLE_EQ(sky.SkyLevelLow, 10.0);
        EXPECT_DOUBLE_EQ(sky.CloudXLow, 1.5);
        EXPECT_DOUBLE_EQ(sky.CoverLow, 0.3);
        EXPECT_FLOAT_EQ(sky.CumulusC.g, 0.25f);
        ASSERT_NE(sky.LoadLink, nullptr);
        EXPECT_EQ(sky.SkyLink.version, c.version);
        EXPECT_EQ(sky.SkyLink.textureTypes[0], FourCC("ptex"));
        EXPECT_EQ(sky.SkyLink.textureIds[0], 7);
        for (uint32_t i = 0; i < 56; ++i)
            EXPECT_EQ(sky.TimelineIds[i], i < c.channels ? int32_t(100 + i) : 0) << i;
        // The second layer's channels take their first-layer twins' ids.
        const int32_t twins[7] = {40, 41, 42, 0, 5, 6, 7};
        // Channel 59, for example, is i = 3, whose twin is channel 0, so it gets id 100. For
        // version 1 the twins are 0 as well.
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(sky.TimelineIds[56 + i], c.channels ? 100 + twins[i] : 0);
        if (c.version == 1)
            continue;
        EXPECT_DOUBLE_EQ(sky.WindSpeedCulumus, 3.0);
        EXPECT_DOUBLE_EQ(sky.WindSpeed, 3.0);
        EXPECT_EQ(sky.StarSeed, 42);
        // The builder stores 2.0 here for every version, yet versions 2 and 3 must give 1.5. In
        // the same way the 0.75 stored as StarInt in version 4 must give 1.0.
        EXPECT_DOUBLE_EQ(sky.MaxIllScl, c.version <= 3 ? 1.5 : 2.0);
        EXPECT_DOUBLE_EQ(sky.StarInt, c.version <= 4 ? 1.0 : 0.75);
        // The 0 for later versions is simply the zeroed block being read as stored.
        EXPECT_EQ(sky.VisiAirQuality, c.version <= 4 ? 500 : 0);
        if (c.version >= 3) {
            for (uint32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(CurrentSkySnapshot().dotUsed[i], 1);
                EXPECT_EQ(CurrentSkySnapshot().dotValues[i], int32_t(10 + i));
            }
            EXPECT_EQ(CurrentSkySnapshot().dotUsed[3], 0);
        }
        if (c.version == 3) {
            // Entry 2 was stored as the whole number 12 + 2 and has to arrive as a float.
            EXPECT_FLOAT_EQ(CurrentSkySnapshot().settings[2].shadow, 14.0f);
        }
        if (c.version >= 9) {
            EXPECT_EQ(sky.HdrImageId, 32);
            EXPECT_EQ(SkyMemoryImages().mask, 5);
            EXPECT_EQ(sky.DotHdriIds[0], 33);
        }
        // Marks left over from this pass would let the next version succeed without reading its
        // own.
        CurrentSkySnapshot() = SSkySnapshot();
    }
}

TEST_F(SkyRecordReadTest, OldFlagsConvertAndOldEffectsSwitchToCustomMode)
{
    // Fog on (0x80 in old records), no sky mode, both cloud layers on: custom mode.
    C3dSky sky;
    uint32_t offset = 0;
    ASSERT_EQ(Read(sky, OldRecord(3, false, 0x80 | 0x60), offset), kNoErr);
    // The low byte goes from 0xe0 to 0x99: both layer bits in 0x60 are cleared, while 0x11 and the
    // custom mode bit 0x8 are added.
    EXPECT_EQ(sky.SkyFlags & 0xff, 0x80u | 0x11u | 0x8u);
    EXPECT_EQ(sky.SkyFlags & 0x8000, 0x8000u);
    // Custom mode takes its colours from the set stored at 140 (0.7, 0.8, 0.9); a record with a
    // sky mode, as below, keeps the base colour 0.1 from 104.
    EXPECT_FLOAT_EQ(sky.BaseC.r, 0.7f);
    EXPECT_FLOAT_EQ(sky.HorizontC.b, 0.9f);
    EXPECT_EQ(sky.SkyFlags2, 0x2001u);
    EXPECT_DOUBLE_EQ(sky.CloudPhase, 0.5);
    EXPECT_EQ(sky.HazeClpDst, std::numeric_limits<double>::infinity());

    // Stars (old 0x8000) become SkyFlags2 0x6; visible air of old records gets quality 1000;
    // a sky mode keeps the colours.
    C3dSky stars;
    ASSERT_EQ(Read(stars, OldRecord(2, false, 0x2 | 0x8000 | 0x1000000 | 0x1000), offset), kNoErr);
    // The mask picks out three bits. 0x8000 and 0x1000000 were stored and must be gone, while
    // 0x800000 was not stored and must be set.
    EXPECT_EQ(stars.SkyFlags & 0x1808000, 0x800000u);
    // OldRecord writes a second flag word only from version 4 on, so for version 2 all of this is
    // derived from the first word.
    EXPECT_EQ(stars.SkyFlags2, 0x1u | 0x6u | 0x18u | 0x2000u);
    EXPECT_EQ(stars.VisiAirQuality, 1000);
    EXPECT_FLOAT_EQ(stars.BaseC.r, 0.1f);

    // Version 5 keeps 0x8000 only through SkyFlags2; version 6 keeps it as stored.
    C3dSky v5, v6;
    ASSERT_EQ(Read(v5, OldRecord(5, false, 0x8002), offset), kNoErr);
    EXPECT_EQ(v5.SkyFlags, 0x2u);
    // The 0x1000 is the stored word, 0x6 comes from the 0x8000 taken out of SkyFlags, and 0x2000
    // is added by the conversion.
    EXPECT_EQ(v5.SkyFlags2, 0x1000u | 0x6u | 0x2000u);
    ASSERT_EQ(Read(v6, OldRecord(6, false, 0x8002), offset), kNoErr);
    EXPECT_EQ(v6.SkyFlags, 0x8002u);
}

TEST_F(SkyRecordReadTest, SecondFlagWordGetsItsLayerModeBit)
{
    C3dSky v9;
    uint32_t offset = 0;
    ASSERT_EQ(Read(v9, OldRecord(9, false, 0x2, 0x1), offset), kNoErr);
    // The added bit depends on the version: a stored 0x1 becomes 0x2001 from version 9 but 0x801
    // from version 10 below.
    EXPECT_EQ(v9.SkyFlags2, 0x2001u);
    EXPECT_DOUBLE_EQ(v9.StarOrient.y, 1.0);
    EXPECT_DOUBLE_EQ(v9.SunGlowS, 1.75);
    EXPECT_EQ(v9.MoonImageId, 31);

    C3dSky source;
    source.SetDefaults();
    source.SkyFlags2 = 0x1;
    std::vector<uint8_t> block = Written(source);
    C3dSky v10;
    ASSERT_EQ(Read(v10, block, offset), kNoErr);
    EXPECT_EQ(v10.SkyFlags2, 0x801u);
}

TEST_F(SkyRecordReadTest, TheCurrentVersionReadsBackWhatWasWritten)
{
    C3dSky source;
    source.SetDefaults();
    source.SkyFlags = 0x12345678;
    source.SkyLevel = 3.5;
    source.HazeClpDst = 1234.5;
    source.HazeShfClr = C3dColor(0.5f, 0.25f, 0.125f);
    source.TimelineIds[0] = 11;
    // The last of the 63 channels; together with channel 0 it covers both ends of the table.
    source.TimelineIds[62] = 99;
    source.WindTurbCulumus = 0.75;
    source.StarOrient = C3dVector(0.0, 0.0, 1.0);
    source.HdrImageId = 0;
    CurrentSkySnapshot().settings[1].shadow = 12.5f;
    CurrentSkySnapshot().dotUsed[2] = 1;
    CurrentSkySnapshot().dotValues[4] = 9;
    SkyMemoryImages().mask = 0x3;
    const std::vector<uint8_t> block = Written(source);

    // Cleared so that whatever the comparison at the end finds must have come out of the block and
    // not from values still in memory.
    CurrentSkySnapshot() = SSkySnapshot();
    SkyMemoryImages().mask = 0;
    C3dSky sky;
    uint32_t offset = 0;
    ASSERT_EQ(Read(sky, block, offset), kNoErr);
    EXPECT_EQ(offset, block.size());
    EXPECT_EQ(sky.TimelineIds[62], 99);
    EXPECT_EQ(sky.SkyLink.version, 10);
    EXPECT_EQ(SkyMemoryImages().mask, 0x3);
    // Writing the sky again and comparing whole blocks also covers the fields that have no check
    // of their own here.
    EXPECT_TRUE(Written(sky) == block);
}

TEST_F(SkyRecordReadTest, ByteSwappedTwinsReadTheSame)
{
    // Version 2 has no memory dots, 3 and 4 differ in the size of their entries, and 7 and 9 share
    // a length although 9 fills more of it.
    for (int32_t version : {2, 3, 4, 7, 9}) {
        SCOPED_TRACE(version);
        ExpectTwinsReadAlike(OldRecord(version, false, 0x80 | 0x8000), OldRecord(version, true, 0x80 | 0x8000));
        CurrentSkySnapshot() = SSkySnapshot();
    }

    // Version 10: the twin is made by swapping every field of the written record.
    C3dSky source;
    source.SetDefaults();
    source.SkyLevel = 3.5;
    source.TimelineIds[7] = 70;
    source.DotHdriIds[1] = 5;
    CurrentSkySnapshot().settings[3].shadow = 2.5f;
    CurrentSkySnapshot().dotValues[1] = 4;
    std::vector<uint8_t> native = Written(source);
    std::vector<uint8_t> twin = native;
    int32_t mark = ByteFlip_(int32_t(1));
    std::memcpy(twin.data(), &mark, 4);
    uint8_t* record = twin.data() + kReadHeader;
    // Reversing the bytes of a field swaps it at any width, so one loop serves the 4-byte and
    // 8-byte runs alike.
    for (const SV10Run& r : kV10Runs)
        for (uint32_t i = 0; i < r.count; ++i)
            std::reverse(record + r.at + i * r.width, record + r.at + (i + 1) * r.width);
    // The five entries mix field widths, so they go through the layout-aware swap instead of the
    // run table.
    for (uint32_t i = 0; i < 5; ++i)
        SwapSkyMemory(record + 916 + i * kSkyMemoryBytes, kSkyMemoryBytes, 10);
    ExpectTwinsReadAlike(native, twin);
}

TEST_F(SkyRecordReadTest, BadVersionsAndCutRecordsAreRefused)
{
    // A version of 0 or less: 9 with the offset back at 0.
    for (int32_t version : {0, -1, int32_t(0x80000000)}) {
        C3dSky sky;
        // 16 bytes hold the version word with room to spare, so the refusal is due to its value
        // and not to a cut block.
        CSkyRecordBuilder b(16, false);
        b.Put<int32_t>(0, version);
        uint32_t offset = 0;
        EXPECT_EQ(Read(sky, b.bytes, offset), kErrOutOfMemory);
        EXPECT_EQ(offset, 0u);
    }
    // No version word at all.
    {
        C3dSky sky;
        // One byte short of the four that the version word needs.
        std::vector<uint8_t> block(kReadHeader + 3, 0);
        block[0] = 1;
        uint32_t offset = 0;
        EXPECT_EQ(Read(sky, block, offset), kErrInvalidFormat);
    }
    // Records of versions 1-9 cut anywhere: 2, and the sky unchanged.
    for (int32_t version : {1, 2, 3, 4, 7, 8, 9}) {
        const std::vector<uint8_t> whole = OldRecord(version, false);
        std::vector<size_t> cuts;
        // The first cut falls right after the version word, so the version can always be read and
        // the refusal comes from the length. The steps spread further cuts over the record without
        // trying every size.
        for (size_t keep = kReadHeader + 4; keep < whole.size(); keep += 997)
            cuts.push_back(keep);
        // The hardest case: only the very last byte is missing.
        cuts.push_back(whole.size() - 1);
        for (size_t keep : cuts) {
            SCOPED_TRACE(testing::Message() << "version " << version << " kept " << keep);
            C3dSky sky;
            sky.SetDefaults();
            // Compared after the refusal: the length has to be checked before any field is stored,
            // or the sky would be left half read.
            const double level = sky.SkyLevel;
            const std::vector<uint8_t> cutBlock(whole.begin(), whole.begin() + ptrdiff_t(keep));
            uint32_t offset = 0;
            EXPECT_EQ(Read(sky, cutBlock, offset), kErrInvalidFormat);
            EXPECT_DOUBLE_EQ(sky.SkyLevel, level);
            EXPECT_EQ(sky.LoadLink, nullptr);
        }
    }
}

TEST_F(SkyRecordReadTest, CutCurrentRecordsAreRefusedAndLongerOnesEmptyTheMemoryDots)
{
    C3dSky source;
    source.SetDefaults();
    source.SkyLevel = 3.5;
    source.StarSeed = 17;
    source.DotHdriIds[0] = 8;
    CurrentSkySnapshot().dotUsed[0] = 1;
    CurrentSkySnapshot().settings[0].shadow = 2.5f;
    const std::vector<uint8_t> whole = Written(source);
    // Cut anywhere: 2, as for every older version, with the sky and the memory dots unchanged.
    for (size_t keep : {size_t(kReadHeader + 4), size_t(kReadHeader + 900), whole.size() - 1}) {
        SCOPED_TRACE(keep);
        const std::vector<uint8_t> block(whole.begin(), whole.begin() + ptrdiff_t(keep));
        // Set again in each pass, so that a pass which wrongly clears the mark does not make the
        // following ones fail as well.
        CurrentSkySnapshot().dotUsed[0] = 1;
        C3dSky sky;
        sky.SetDefaults();
        const double level = sky.SkyLevel;
        uint32_t offset = 0;
        EXPECT_EQ(Read(sky, block, offset), kErrInvalidFormat);
        EXPECT_DOUBLE_EQ(sky.SkyLevel, level);
        EXPECT_EQ(sky.LoadLink, nullptr);
        EXPECT_EQ(CurrentSkySnapshot().dotUsed[0], 1) << "the memory dots keep their settings";
        EXPECT_FLOAT_EQ(CurrentSkySnapshot().settings[0].shadow, 2.5f);
    }
    // A longer block reads the record; its memory dots are not trusted.
    std::vector<uint8_t> block(whole);
    block.resize(whole.size() + 8, 0);
    C3dSky sky;
    uint32_t offset = 0;
    ASSERT_EQ(Read(sky, block, offset), kNoErr);
    // The offset stops at the end of the record, not of the block: the 8 added bytes are not
    // consumed.
    EXPECT_EQ(offset, kReadHeader + C3dSky::kRecordSize);
    EXPECT_DOUBLE_EQ(sky.SkyLevel, 3.5);
    EXPECT_EQ(sky.StarSeed, 17);
    // The mark is 1 both in memory and in the block at this point, so a 0 shows that the reader
    // emptied the dots. The image id 8 written above has to disappear with them.
    EXPECT_EQ(CurrentSkySnapshot().dotUsed[0], 0);
    EXPECT_EQ(sky.DotHdriIds[0], 0);
    EXPECT_EQ(SkyMemoryImages().mask, 0);
}

// Star and comet counts of a stored sky size the star field: any 32-bit count builds at most
// the field the sky lab's sliders can ask for.
TEST_F(SkyRecordReadTest, HostileStarCountsBuildAtMostTheLargestField)
{
    struct Case {
        int32_t stars, comets;
        // Each count is limited separately and a negative one counts as 0, so -5 stars with too
        // many comets gives kMostComets alone. Counts within range pass unchanged: 120 + 7 = 127.
        uint32_t expected;
    } cases[] = {
        {INT32_MAX, INT32_MAX, uint32_t(kMostStars + kMostComets)},
        {INT32_MAX, 0, uint32_t(kMostStars)},
        {-5, INT32_MAX, uint32_t(kMostComets)},
        {120, 7, 127u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stars << " stars, " << c.comets << " comets");
        C3dSky source;
        source.SetDefaults();
        source.StarSeed = 3;
        source.StarCount = c.stars;
        source.CometCount = c.comets;
        C3dSky sky;
        uint32_t offset = 0;
        ASSERT_EQ(Read(sky, Written(source), offset), kNoErr);
        // The stored count is read back as it is; the limit applies only when MakeRandomStarField
        // sizes the field.
        ASSERT_EQ(sky.StarCount, c.stars);
        ASSERT_EQ(sky.MakeRandomStarField(), kNoErr);
        ASSERT_NE(sky.StarField, nullptr);
        EXPECT_EQ(sky.StarField->Used(), c.expected);
    }
}
