// The velocity preset records, the HDR pixels from byte planes and the key-time comparison.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/render/RenderUtilities.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

// Copies the bytes out, so the offset need not be aligned for T. There is no bounds check: the
// caller asserts the record's size first.
template <class T>
T RenderUtilitiesPeek(const std::vector<uint8_t>& bytes, size_t at)
{
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// Point i is (i / 4, i / 8) with flags 2 + i, so the points differ from each other in every field.
// A failing ASSERT leaves only this helper, not the test that called it.
void RenderUtilitiesCurve(w3dCAccelEngine& curve, int points)
{
    for (int i = 0; i < points; ++i)
        ASSERT_TRUE(curve.AppendPoint(STimeMap{float(i) / 4, float(i) / 8, 0x2u + uint32_t(i)}));
}

class VelocityPresets : public PooledTest {};

} // namespace

TEST_F(VelocityPresets, AKeptPresetOfThreePointsIsA128ByteRecordWithItsHeader)
{
    w3dCAccelEngine curve;
    RenderUtilitiesCurve(curve, 3);
    CFakeStore store;
    // Entry 0 is never written, entry 1 not kept, entry 2 has no curve: only entry 3 is written.
    const std::vector<SVelocityPreset> table = {
        {&curve, 0, SVelocityPreset::kKeep | SVelocityPreset::kNeverWrite},
        {&curve, 0, 0},
        {nullptr, 0, SVelocityPreset::kKeep},
        {&curve, 5, SVelocityPreset::kKeep | 0x10},
    };
    ASSERT_EQ(WriteVelocityPresets(table, store), kNoErr);
    ASSERT_EQ(store.entries.size(), 1u);
    // The record is numbered by the entry's place in the table, 3, not by how many were written
    // before it.
    const auto it = store.entries.find({kVelocityPresetType, 3});
    ASSERT_NE(it, store.entries.end());
    const std::vector<uint8_t>& r = it->second;
    // 44 header bytes and three points of 28 bytes: 44 + 84 = 128.
    ASSERT_EQ(r.size(), 128u);
    EXPECT_EQ(RenderUtilitiesPeek<int32_t>(r, 0), 1);
    EXPECT_EQ(RenderUtilitiesPeek<int32_t>(r, 4), 1);
    EXPECT_EQ(RenderUtilitiesPeek<int32_t>(r, 8), 3);
    // The extra bit 0x10 of the entry is kept in the record.
    EXPECT_EQ(RenderUtilitiesPeek<uint32_t>(r, 12), 0x11u);
    EXPECT_EQ(RenderUtilitiesPeek<int32_t>(r, 16), 3);
    for (size_t i = 20; i < 44; ++i)
        EXPECT_EQ(r[i], 0) << "header byte " << i;
    for (size_t p = 0; p < 3; ++p) {
        // Points begin at 44, 72 and 100. Each uses 12 bytes for its values, and the other 16 must
        // be zero.
        const size_t at = 44 + 28 * p;
        EXPECT_EQ(RenderUtilitiesPeek<float>(r, at), float(p) / 4);
        EXPECT_EQ(RenderUtilitiesPeek<float>(r, at + 4), float(p) / 8);
        EXPECT_EQ(RenderUtilitiesPeek<uint32_t>(r, at + 8), 0x2u + p);
        for (size_t i = at + 12; i < at + 28; ++i)
            EXPECT_EQ(r[i], 0) << "point byte " << i;
    }
}

TEST_F(VelocityPresets, AllNeverWrittenGivesNoRecordsAndAFailingStoreItsError)
{
    w3dCAccelEngine curve;
    RenderUtilitiesCurve(curve, 2);
    CFakeStore store;
    // The never-write bit wins over the keep bit.
    const uint32_t never = SVelocityPreset::kKeep | SVelocityPreset::kNeverWrite;
    EXPECT_EQ(WriteVelocityPresets({{&curve, 0, never}, {&curve, 0, never}}, store), kNoErr);
    EXPECT_TRUE(store.entries.empty());

    // Both entries would be written, so a second attempt would show up in the store's count of
    // adds.
    store.failWrites = kErrDiskFull;
    EXPECT_EQ(WriteVelocityPresets({{&curve, 0, SVelocityPreset::kKeep}, {&curve, 0, SVelocityPreset::kKeep}}, store),
              kErrDiskFull);
    EXPECT_EQ(store.adds, 1) << "the first failure ends the writing";
}

TEST(HdriPixels, FourPlanesInterleaveAndImpossibleSizesLeaveAnEmptyImage)
{
    C3dHDRImage image;
    const uint8_t r[] = {10, 20}, g[] = {30, 40}, b[] = {50, 60}, e[] = {128, 129};
    ASSERT_EQ(SetHdriPixels(image, r, g, b, e, 2, 1), kNoErr);
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    const C3dHDRIColor& p0 = (*image.pixels)[0];
    const C3dHDRIColor& p1 = (*image.pixels)[1];
    EXPECT_EQ(std::vector<int>({p0.r, p0.g, p0.b, p0.e, p1.r, p1.g, p1.b, p1.e}),
              std::vector<int>({10, 30, 50, 128, 20, 40, 60, 129}));

    // A missing plane: the array is made, black.
    ASSERT_EQ(SetHdriPixels(image, r, g, nullptr, e, 1, 2), kNoErr);
    // The red plane was given and holds 20 here, yet one missing plane leaves the whole array
    // black.
    EXPECT_EQ((*image.pixels)[1].r, 0);

    struct SCase {
        // At four bytes a pixel, 32768 x 32768 needs 2^32 bytes, and 65536 x 65536 is already 2^32
        // pixels. Both wrap to 0 in 32 bits, so the size has to be checked in wider arithmetic.
        int32_t width, height;
    } cases[] = {{32768, 32768}, {65536, 65536}, {-1, 4}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const SCase& c : cases) {
        // Refilled for each case, so the empty image afterwards is the work of the failing call.
        ASSERT_EQ(SetHdriPixels(image, r, g, b, e, 2, 1), kNoErr);
        EXPECT_EQ(SetHdriPixels(image, nullptr, nullptr, nullptr, nullptr, c.width, c.height), kErrOutOfMemory)
            << c.width << " x " << c.height;
        EXPECT_FALSE(image.HasPixels());
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
    }
}

TEST(KeyTimes, CompareOrdersByTimeAndSortsAKeyTable)
{
    w3dCKeyframeBase a, b;
    a.time = 0.5;
    b.time = 2.0;
    EXPECT_EQ(CompareKeyTimes(&a, &b), -1);
    EXPECT_EQ(CompareKeyTimes(&b, &a), 1);
    a.time = 2.0;
    EXPECT_EQ(CompareKeyTimes(&a, &b), 0);

    // A key type with data of its own. The comparison sees only the base part, while the sort must
    // move whole elements, hence the element size of the derived type.
    struct SValueKey : w3dCKeyframeBase {
        int value;
    };
    SValueKey keys[4];
    const double times[] = {3.0, 0.25, 2.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        keys[i].time = times[i];
        keys[i].value = i;
    }
    std::qsort(keys, 4, sizeof(SValueKey), &CompareKeyTimes);
    // Each value is the key's old position: 0.25 was at 1, 1.0 at 3, 2.0 at 2 and 3.0 at 0.
    EXPECT_EQ(std::vector<int>({keys[0].value, keys[1].value, keys[2].value, keys[3].value}),
              std::vector<int>({1, 3, 2, 0}));
}
