/*
 * Checks the box overlap test, the neighbour lists built on it, and the making of three transition
 * images for an area. Boxes are six doubles, the low corner followed by the high corner. The
 * neighbour test feeds such boxes to blobs and links them one call at a time. The image tests call
 * PrepareTransitionImages on a record and follow its images, area and prepared flag through
 * success, a disabled record and failure, where 0 means success and 9 a failed image or spool.
 */
#include "quarn/terrain/BlobTransitionServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/tree/3dTinyBlob.h"

namespace {

constexpr double kBlobTransitionNaN = std::numeric_limits<double>::quiet_NaN();

struct BoxOverlapCase {
    const char* name;
    double a[6];
    double b[6];
    bool overlap;
};

TEST(BoxesOverlapTest, StrictOnEveryAxis)
{
    // Boxes that merely touch count as apart. A flat box at y = 0 fails against itself because its
    // high y of 0 is not above its own low y of 0, while one at y = 0.5 lies strictly between 0
    // and 1 and overlaps. A NaN bound makes comparisons false, so it can never prove two boxes
    // separate.
    const BoxOverlapCase cases[] = {
        {"shared face x", {0, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 1, 1}, false},
        {"0.001 closer", {0, 0, 0, 1, 1, 1}, {0.999, 0, 0, 1.999, 1, 1}, true},
        {"shared face y reversed", {0, 1, 0, 1, 2, 1}, {0, 0, 0, 1, 1, 1}, false},
        {"shared edge", {0, 0, 0, 1, 1, 1}, {1, 1, 0, 2, 2, 1}, false},
        {"shared corner", {0, 0, 0, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, false},
        {"apart on z only", {0, 0, 0, 1, 1, 1}, {0, 0, 1.5, 1, 1, 2}, false},
        {"contained", {0, 0, 0, 4, 4, 4}, {1, 1, 1, 2, 2, 2}, true},
        {"zero extent with itself", {0, 0, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 1}, false},
        {"zero extent at a face of another", {0, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, false},
        // The test is strict against the other box's faces only: a flat box cutting through a
        // solid one does overlap it.
        {"zero extent through another", {0, 0.5, 0, 1, 0.5, 1}, {0, 0, 0, 1, 1, 1}, true},
        {"NaN does not separate", {0, 0, 0, 1, 1, kBlobTransitionNaN}, {0, 0, 0, 1, 1, 1}, true},
    };
    // Overlap must be symmetric, so both argument orders have to give the same answer.
    for (const auto& c : cases) {
        EXPECT_EQ(BoxesOverlap(c.a, c.b), c.overlap) << c.name;
        EXPECT_EQ(BoxesOverlap(c.b, c.a), c.overlap) << c.name << " (swapped)";
    }
}

class TinyBlobNeighbourTest : public PooledTest {
protected:
    // The y and z extents are fixed at 0 to 1, which leaves x alone to decide whether two blobs
    // overlap.
    static void SetBox(C3dTinyBlob& blob, double x0, double x1)
    {
        const double box[6] = {x0, 0, 0, x1, 1, 1};
        for (int i = 0; i < 6; ++i)
            blob.box[i] = box[i];
    }
};

TEST_F(TinyBlobNeighbourTest, CreatorSequenceListsSelfAndOverlappingOnce)
{
    C3dTinyBlob a, b, far;
    SetBox(a, 0, 1);
    SetBox(b, 0.5, 1.5);
    SetBox(far, 1, 2);  // touches a only
    EXPECT_TRUE(AddOverlappingNeighbour(&a, &a));
    EXPECT_TRUE(AddOverlappingNeighbour(&b, &b));
    // One call links a pair in one direction. Both orders return true here, so a mutual link takes
    // two calls, and the self links above are separate entries too.
    EXPECT_TRUE(AddOverlappingNeighbour(&b, &a));
    EXPECT_TRUE(AddOverlappingNeighbour(&a, &b));
    // The same pair again adds nothing.
    EXPECT_FALSE(AddOverlappingNeighbour(&a, &b));
    EXPECT_FALSE(AddOverlappingNeighbour(&a, &far));
    EXPECT_FALSE(AddOverlappingNeighbour(&a, nullptr));
    EXPECT_FALSE(AddOverlappingNeighbour(nullptr, &a));
    ASSERT_EQ(a.NeighbourCount(), 2u);
    EXPECT_EQ(a.Neighbour(0), &a);
    EXPECT_EQ(a.Neighbour(1), &b);
    EXPECT_EQ(b.NeighbourCount(), 2u);
}

class TransitionImagesTest : public ScratchApplTest {};

TEST_F(TransitionImagesTest, MakesThreeImagesOfTheAreaAndReplacesOldOnes)
{
    STransitionRecord record;
    record.enabled = true;
    // The rectangle reads top, left, bottom, right: width is 70 - 20 = 50 and height is 40 - 10 =
    // 30.
    ASSERT_EQ(PrepareTransitionImages(record, CiRect(10, 20, 40, 70)), 0);
    EXPECT_TRUE(record.prepared);
    for (CImage* image : {record.first, record.second, record.third}) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->UnitsPerRow(), 50u);
        EXPECT_EQ(image->TotalRows(), 30u);
        EXPECT_EQ(image->PixelDepth(), 32u);
    }
    EXPECT_EQ(record.top, 10);
    EXPECT_EQ(record.right, 70);
    ASSERT_EQ(PrepareTransitionImages(record, CiRect(0, 0, 5, 8)), 0);
    EXPECT_EQ(record.first->UnitsPerRow(), 8u);
    EXPECT_EQ(record.third->TotalRows(), 5u);
}

TEST_F(TransitionImagesTest, DisabledRecordKeepsAreaAndImages)
{
    STransitionRecord record;
    record.enabled = true;
    ASSERT_EQ(PrepareTransitionImages(record, CiRect(0, 0, 4, 4)), 0);
    CImage* old = record.second;
    record.enabled = false;
    EXPECT_EQ(PrepareTransitionImages(record, CiRect(0, 0, 9, 9)), 0);
    EXPECT_EQ(record.second, old);
    EXPECT_EQ(record.bottom, 4);
}

TEST_F(TransitionImagesTest, AllOrNone)
{
    CSpoolSys* env = appl_->SpoolEnv();
    for (int failAt = 0; failAt < 3; ++failAt) {
        STransitionRecord record;
        record.enabled = true;
        int made = 0;
        auto maker = [&](uint32_t w, uint32_t h) -> CImage* {
            // The counter advances on failing calls as well. With failAt = 2 two images already
            // exist when the third fails, and the record must still end with three null pointers.
            if (made++ == failAt)
                return nullptr;
            CImParms parms;
            return new CImage(CImCreation(env, w, h), parms);
        };
        EXPECT_EQ(PrepareTransitionImages(record, CiRect(0, 0, 4, 4), maker), 9) << failAt;
        EXPECT_EQ(record.first, nullptr);
        EXPECT_EQ(record.second, nullptr);
        EXPECT_EQ(record.third, nullptr);
        EXPECT_FALSE(record.prepared);
    }
    STransitionRecord noSpool;
    noSpool.enabled = true;
    // The cast gives the null a type, so the argument is matched as a spool and not as a maker.
    EXPECT_EQ(PrepareTransitionImages(noSpool, CiRect(0, 0, 4, 4), static_cast<CSpoolSys*>(nullptr)), 9);
    EXPECT_EQ(noSpool.first, nullptr);
}

}  // namespace
