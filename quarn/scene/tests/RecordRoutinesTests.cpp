/*
 * Checks routines that work on plain records: a pointer list growing in steps, mesh pieces
 * gathered from shared lists by index, a location key stored in a 92-byte record, and small
 * conversions and comparisons. The tests share no state and need no fixture. The stored key is
 * read back at fixed byte offsets, so a change to the layout fails here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/EdgeList.h"
#include "quarn/scene/MeshPieces.h"
#include "quarn/scene/ObjectPtrList.h"
#include "quarn/scene/RecordRoutines.h"

namespace {

// Makes distinct addresses 16 bytes apart with no object behind them; they may be stored and
// compared but not followed.
C3dObject* Fake(uintptr_t i) { return reinterpret_cast<C3dObject*>(i * 16); }

TEST(ObjectPtrList, PushFrontGrowsByItsStepAndKeepsTheOrder)
{
    SObjectPtrList list(2);
    for (uintptr_t i = 1; i <= 5; ++i)
        ASSERT_TRUE(list.PushFront(Fake(i)));
    EXPECT_EQ(list.count, 5u);
    // With a step of 2 the capacity goes 2, 4, 6, and the fifth item needs the third step.
    EXPECT_EQ(list.capacity, 6u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(list.items[i], Fake(5 - i));
    EXPECT_TRUE(list.Contains(Fake(1)));
    EXPECT_FALSE(list.Contains(Fake(9)));
}

TEST(ObjectPtrList, AListThatCannotGrowIsLeftAsItWas)
{
    // A step of 0 can never make room, so the first push fails and nothing is allocated.
    SObjectPtrList list(0);
    EXPECT_FALSE(list.PushFront(Fake(1)));
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.items, nullptr);
}

TEST(MeshPieces, GatherReplacesIndexesByTheSharedValues)
{
    const std::vector<C3dVector> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<C3dVector> normals = {{0, 0, 1}, {0, 0, -1}};
    std::vector<SMeshBuilder> pieces(2);
    pieces[0].pointIndexes = {2, 0, 1};
    // There is one value index for each of the three points, so values are looked up: entry 0 is
    // index 1, the second normal.
    pieces[0].valueIndexes = {1, 1, 0};
    pieces[1].pointIndexes = {1, 2};
    pieces[1].valueIndexes = {0};  // not one per point: the second list is left as it was
    pieces[1].values = {{7, 7, 7}};
    pieces[1].valueCount = 1;

    SMeshPieceArray array;
    ASSERT_EQ(GatherMeshPieces(array, points, normals, pieces), kNoErr);
    ASSERT_EQ(array.count, 2u);
    EXPECT_EQ(array.pieces[0].pointCount, 3u);
    EXPECT_EQ(array.pieces[0].points[0], points[2]);
    EXPECT_EQ(array.pieces[0].values[0], normals[1]);
    EXPECT_EQ(array.pieces[0].valueCount, 3u);
    EXPECT_EQ(array.pieces[1].points[1], points[2]);
    // This piece keeps the value it came with, so its two points stand beside a single value; the
    // two counts need not agree.
    EXPECT_EQ(array.pieces[1].valueCount, 1u);
    EXPECT_EQ(array.pieces[1].values[0], C3dVector(7, 7, 7));

    // Gathering into a filled array replaces its pieces, and no pieces give an empty array.
    ASSERT_EQ(GatherMeshPieces(array, points, normals, {}), kNoErr);
    EXPECT_EQ(array.count, 0u);
}

TEST(MeshPieces, AnIndexOutsideItsSharedListLeavesTheArrayEmpty)
{
    const std::vector<C3dVector> points = {{0, 0, 0}, {1, 0, 0}};
    std::vector<SMeshBuilder> pieces(1);
    // With two points the valid indexes are 0 and 1. Each case pairs a valid index with one just
    // past an end, so a partly converted piece must not remain.
    for (auto bad : {std::vector<int32_t>{0, 2}, std::vector<int32_t>{-1, 0}}) {
        pieces[0].pointIndexes = bad;
        SMeshPieceArray array;
        EXPECT_EQ(GatherMeshPieces(array, points, {}, pieces), kErrInvalidFormat);
        EXPECT_EQ(array.count, 0u);
        EXPECT_EQ(array.pieces, nullptr);
    }
    pieces[0].pointIndexes = {0, 1};
    // The count matches the points, so the indexes are used, and even 0 is outside an empty list.
    pieces[0].valueIndexes = {0, 0};  // no shared values at all
    SMeshPieceArray array;
    EXPECT_EQ(GatherMeshPieces(array, points, {}, pieces), kErrInvalidFormat);
}

TEST(RecordRoutines, StoreLocationKeyFillsItsFieldsAndLeavesTheMiddle)
{
    w3dCKeyframeT<C3dLocation> key;
    key.time = 2.5;
    key.flags = 0x2;  // curved
    key.value.position = C3dVector(1, 2, 3);
    key.value.tension = 0.25f;
    key.value.twist = 4.0f;
    key.value.sixth = 77;
    uint8_t stored[92];
    // The fill pattern shows which bytes the call leaves alone.
    std::memset(stored, 0xAB, sizeof stored);
    StoreLocationKey(key, stored);
    double d;
    int32_t i;
    float f;
    uint32_t u;
    std::memcpy(&d, stored, 8);
    EXPECT_EQ(d, 2.5);
    std::memcpy(&i, stored + 8, 4);
    EXPECT_EQ(i, 2);
    for (int b = 12; b < 44; ++b)
        EXPECT_EQ(stored[b], 0xAB) << b;
    // Offset 60 is no multiple of 8, so the double is copied out and not read through a cast
    // pointer.
    std::memcpy(&d, stored + 60, 8);
    EXPECT_EQ(d, 3.0);
    std::memcpy(&f, stored + 68, 4);
    EXPECT_EQ(f, 0.25f);
    std::memcpy(&f, stored + 80, 4);
    EXPECT_EQ(f, -1.0f);
    std::memcpy(&f, stored + 84, 4);
    EXPECT_EQ(f, 4.0f);
    std::memcpy(&u, stored + 88, 4);
    EXPECT_EQ(u, 77u);
}

TEST(RecordRoutines, SmallConversions)
{
    uint8_t words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Reverses the bytes of the first two 4-byte words; the last four bytes stay as they are.
    SwapWordPair(words);
    const uint8_t swapped[12] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10, 11, 12};
    EXPECT_EQ(std::memcmp(words, swapped, 12), 0);

    EXPECT_FLOAT_EQ(LerpFloat(1.0f, 3.0f, 0.25), 1.5f);

    STriangleCache cache;
    SDeferredHit hit;
    hit.distance = 4.5;
    CopyDeferredHit(hit, cache);
    EXPECT_EQ(cache.deferredHits[0].distance, 4.5);
    hit.distance = 6.0;
    // Without an index the hit goes to slot 0. Slot 7 is the last one, so 8 is refused.
    EXPECT_TRUE(CopyDeferredHit(hit, cache, 7));
    EXPECT_EQ(cache.deferredHits[7].distance, 6.0);
    EXPECT_FALSE(CopyDeferredHit(hit, cache, 8));

    SUnsignedKeyTable table;
    const uint32_t one = 1, all = 0xFFFFFFFFu;
    EXPECT_EQ(table.compare, &CompareUnsigned32);
    // As signed numbers 0xFFFFFFFF would be -1 and sort first; the result -1 shows an unsigned
    // comparison.
    EXPECT_EQ(table.compare(&one, &all), -1);
    EXPECT_EQ(table.counters[2], 0u);
}

}  // namespace

TEST(RecordRoutines, ColorsDifferWhenAnyPairOfTheFourIsFartherThanTheThreshold)
{
    // The names give the distance from black: five is (3, 4, 0), and 9 + 16 = 25. The limit itself
    // does not count as different, so 25 against 5 squared passes. Comparing with the first colour
    // alone would miss the last case.
    const uint8_t black[3] = {0, 0, 0}, three[3] = {3, 0, 0}, four[3] = {0, 4, 0}, five[3] = {3, 4, 0};
    struct Case {
        int32_t threshold;
        const uint8_t *b, *c, *d;
        bool differ;
    } cases[] = {
        {5, three, four, five, false},   // 3, 4 and 5 from the reference: none beyond 5
        {4, three, four, five, true},    // the fourth is 5 away from the reference
        {4, three, three, three, false}, // all within reach
        {2, black, black, black, false},
        {4, black, black, five, true},
        {4, four, black, three, true},   // second and fourth: 3 and 4 apart, 25 > 16
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorsDiffer(c.threshold, black, c.b, c.c, c.d), c.differ) << c.threshold;
}
