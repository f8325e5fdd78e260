/*
 * Checks small routines used across the scene code: a scope guard that destroys a half-built
 * object, big-endian storing, record initialisers and a single-precision arc tangent. The guard
 * tests count destructor calls through a reference, so they can tell destroyed, kept and replaced
 * objects apart.
 */
#include "quarn/scene/SharedRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Counts its destructions, which run through the base's virtual destructor.
struct CBuilt {
    virtual ~CBuilt() = default;
};
struct CCounted : CBuilt {
    explicit CCounted(int& deaths) : deaths_(deaths) {}
    ~CCounted() override { ++deaths_; }
    int& deaths_;
};

} // namespace

TEST(SharedRoutines, AnArmedGuardDestroysTheObjectInItsSlot)
{
    int deaths = 0;
    CBuilt* slot = new CCounted(deaths);
    {
        // The guard takes the address of the slot, not the object, which lets it set the slot to
        // null after destroying.
        SOwnerGuard<CBuilt> guard(&slot, true);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(slot, nullptr);

    // A failed step that throws leaves nothing behind.
    slot = new CCounted(deaths);
    try {
        SOwnerGuard<CBuilt> guard(&slot, true);
        // Unwinding leaves the guard's scope before the handler runs, so the object is gone by
        // then; the count rises from 1 to 2.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(slot, nullptr);
}

TEST(SharedRoutines, ADisarmedGuardLeavesItsObjectAlive)
{
    int deaths = 0;
    CBuilt* slot = new CCounted(deaths);
    {
        SOwnerGuard<CBuilt> guard(&slot, true);
        // Must come before the release, because an armed guard destroys its object. The guard's
        // destructor also runs after this and must leave the object alone too.
        guard.armed = false; // the object is complete
        ReleaseOwnerGuard(guard);
    }
    EXPECT_EQ(deaths, 0);
    EXPECT_NE(slot, nullptr);
    // With the guard disarmed the object belongs to the test again.
    delete slot;
}

TEST(SharedRoutines, WordsAreStoredMostSignificantByteFirst)
{
    uint8_t bytes[4] = {};
    // Four different byte values, so any swap of positions would be noticed.
    StoreBigEndian32(bytes, (17u << 24) | (34u << 16) | (51u << 8) | 68u);
    EXPECT_EQ(bytes[0], 17);
    EXPECT_EQ(bytes[1], 34);
    EXPECT_EQ(bytes[2], 51);
    EXPECT_EQ(bytes[3], 68);
    StoreBigEndian32(bytes, 0x80FF0102u); // a colour word: alpha, red, green, blue
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[3], 0x02);
}

TEST(SharedRoutines, FrameRequestsAndExternalBlocks)
{
    SFrameRequest request;
    // Nonzero leftovers, to show that initialising overwrites the status and flags.
    request.status = 5;
    request.flags[0] = request.flags[2] = 1;
    InitFrameRequest(request, 12);
    EXPECT_EQ(request.status, 0);
    EXPECT_EQ(request.index, 12);
    EXPECT_EQ(request.scale, 1000);
    EXPECT_EQ(request.count, 1);
    EXPECT_EQ(request.flags[0] | request.flags[1] | request.flags[2], 0);

    int32_t block[4] = {};
    SLargeArrayRecord record;
    SetExternalBlock(block, record);
    EXPECT_EQ(record.elements, block);
    EXPECT_EQ(record.usesExternalBlock, 0); // marking it is the caller's step
}

TEST(SharedRoutines, ArcTangentsAreRoundedToSinglePrecision)
{
    EXPECT_EQ(Atan2f(0.0f, -1.0f), std::numbers::pi_v<float>);
    EXPECT_EQ(Atan2f(1.0f, 1.0f), float(std::numbers::pi / 4));
    EXPECT_EQ(Atan2f(-1.0f, 0.0f), float(-std::numbers::pi / 2));
    // The floats are widened, the angle is computed in double and rounded once at the end. Exact
    // equality would not have to hold for a calculation done in float throughout.
    EXPECT_EQ(Atan2f(0.1f, 0.3f), float(std::atan2(double(0.1f), double(0.3f))));
}
