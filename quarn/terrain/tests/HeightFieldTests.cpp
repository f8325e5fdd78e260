/*
 * Checks height field terrain from creation through lookups, copying, swapping and resampling to
 * animation by timelines. The usual path is to make a terrain, give its square grid a side, fill
 * it with a formula and compare results with values worked out from that formula. Samples lie row
 * by row, so column i of row j is at i + j * side. The grid pointer is set only while a memory
 * holder lives, so direct reads of the grid stand inside a holder's scope, while the lookup
 * methods are called without one. Random growth and the current companion host are global state,
 * so tests that use them seed the one and put back the other.
 */
#include "quarn/terrain/HeightField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/anim/Timeline.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/terrain/SpoolKeyTimeline.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

class HeightFieldTest : public PooledTest {
protected:
    static std::unique_ptr<C3dHeightField> Make(bool symmetric)
    {
        // The caller owns the new terrain, which has no grid yet: a test must call SetGridSide or
        // InitGrid before it can hold memory.
        return std::unique_ptr<C3dHeightField>(CreateHeightField(symmetric));
    }

    // Fills the grid with f(i, j).
    template <class F>
    static void Fill(C3dHeightField& t, F f)
    {
        // Passes true because the loop writes; holders around plain reads pass false. The pointer
        // is dropped when this scope ends, so a test needs a holder of its own to read the samples
        // back. A failed assertion here leaves only Fill, and the calling test runs on.
        C3dHeightField::CMemHolder holder(true, &t);
        ASSERT_TRUE(holder.IsHeld());
        const int32_t n = t.GridSide();
        for (int32_t j = 0; j < n; ++j)
            for (int32_t i = 0; i < n; ++i)
                t.Grid()[i + j * n] = uint16_t(f(i, j));
    }
};

TEST_F(HeightFieldTest, NewTerrainGridBoundsAndScaleByKind)
{
    struct Case {
        bool symmetric;
        // Half the object-space height plus a margin of 0.01. A plain terrain centres its 65535
        // steps on 0, giving 32767.5 each way; a symmetric one mirrors them, giving 65535 each
        // way. The y scale is one over the full height, 65535 or 2 * 65535 = 131070, so both kinds
        // end up one unit high.
        double height;
        double yScale;
    } cases[] = {{false, 32767.51, 1.0 / 65535.0}, {true, 65535.01, 1.0 / 131070.0}};
    for (const Case& c : cases) {
        // A fixed seed makes the growth repeatable; without it the peak checked below would vary
        // from run to run.
        CrtSRand(7);
        auto t = Make(c.symmetric);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->TypeCode(), c.symmetric ? FourCC("symh") : FourCC("hfld"));
        ASSERT_EQ(t->InitGrid(nullptr), kNoErr);
        EXPECT_EQ(t->GridSide(), 512);
        // Half of side 512 plus the 0.01 margin. With a scale of 1/512 the terrain is about one
        // unit wide.
        EXPECT_DOUBLE_EQ(t->localBounds.min.x, -256.01);
        EXPECT_DOUBLE_EQ(t->localBounds.max.z, 256.01);
        EXPECT_DOUBLE_EQ(t->localBounds.min.y, -c.height);
        EXPECT_DOUBLE_EQ(t->localBounds.max.y, c.height);
        const C3dVector& s = t->GetTransform().originComponents.Scale;
        EXPECT_DOUBLE_EQ(s.x, 1.0 / 512);
        EXPECT_DOUBLE_EQ(s.z, 1.0 / 512);
        EXPECT_DOUBLE_EQ(s.y, c.yScale);
        // The grown terrain spans the whole range and its border is flat.
        C3dHeightField::CMemHolder holder(false, t.get());
        ASSERT_TRUE(holder.IsHeld());
        uint16_t lo = 65535, hi = 0;
        for (int32_t k = 0; k < 512 * 512; ++k) {
            lo = std::min(lo, t->Grid()[k]);
            hi = std::max(hi, t->Grid()[k]);
        }
        EXPECT_EQ(lo, 0);
        EXPECT_GE(hi, 65500);
        EXPECT_EQ(t->Grid()[0], 0);
        // Last column of row 300, a border sample away from the corners.
        EXPECT_EQ(t->Grid()[511 + 300 * 512], 0);
        // Two bytes for each sample plus a fixed 1548, which is 525836 for this side.
        EXPECT_EQ(t->PersistentSize(), 2u * 512 * 512 + 1548);
        // Counts two for each sample, 524288 here, and not two for each of the 511 * 511 cells,
        // which would give 522242.
        EXPECT_EQ(t->PrimitiveCount(), 2u * 512 * 512);
    }
}

TEST_F(HeightFieldTest, ConstructionSizesRenderCopiesByTheProcessorCount)
{
    // The count is capped at 8, so 12 processors give 8. Per-thread copies exist from two
    // processors up; with one, the pointers stay null and must not be indexed.
    struct SCase {
        uint32_t processors;
        int32_t counted;
    } const cases[] = {{1, 1}, {2, 2}, {8, 8}, {12, 8}};
    for (const SCase& c : cases) {
        C3dHeightField t(c.processors);
        EXPECT_EQ(t.ProcessorCount(), c.counted);
        const bool copies = c.counted >= 2;
        EXPECT_EQ(t.threadHitDistances != nullptr, copies) << c.processors;
        for (C3dVector* v : t.threadHitVectors)
            EXPECT_EQ(v != nullptr, copies) << c.processors;
        if (copies) {
            // The last valid index, which shows that the arrays reach the counted processors and
            // start zeroed.
            EXPECT_EQ(t.threadHitDistances[c.counted - 1], 0.0);
            EXPECT_EQ(t.threadHitVectors[2][c.counted - 1].y, 0.0);
        }
        // The single record serves one processor, the per-thread records more.
        EXPECT_EQ(&t.RayGridFor(0), copies ? &t.threadRayGrids[0] : &t.rayGrid);
        EXPECT_FALSE(t.IsClosed());
        EXPECT_FALSE(t.HasVolume());
        EXPECT_EQ(t.pictureDepthCode, FourCC("8bit"));
        EXPECT_EQ(t.Grid(), nullptr);
        EXPECT_EQ(t.GridSide(), 0);
    }
    std::unique_ptr<C3dBase> lattice(CreateSymmetricTerrainEntity());
    ASSERT_TRUE(lattice);
    EXPECT_EQ(static_cast<C3dHeightField*>(lattice.get())->symmetric, 1);
}

TEST_F(HeightFieldTest, SeededGrowthRepeats)
{
    auto a = Make(false), b = Make(false);
    CrtSRand(99);
    ASSERT_EQ(a->InitGrid(nullptr), kNoErr);
    // The generator is global and the first growth has used up numbers, so it must be seeded again
    // right before the second.
    CrtSRand(99);
    ASSERT_EQ(b->InitGrid(nullptr), kNoErr);
    // Both holds must outlast the comparison, since either pointer becomes null once its last
    // holder goes.
    C3dHeightField::CMemHolder ha(false, a.get()), hb(false, b.get());
    EXPECT_EQ(std::memcmp(a->Grid(), b->Grid(), 512 * 512 * 2), 0);
}

TEST_F(HeightFieldTest, RescaleForGridSide)
{
    auto t = Make(false);
    ASSERT_EQ(t->SetGridSide(512), kNoErr);
    // The argument is the side the present scale was made for. 0 means there is none, and the
    // scale is set afresh from the current side, here 1/512.
    t->RescaleForGridSide(0);
    // A copy and not a reference, because the rescaling below changes the components in place.
    const C3dVector before = t->GetTransform().originComponents.Scale;
    t->RescaleForGridSide(512);  // the same side: nothing
    EXPECT_DOUBLE_EQ(t->GetTransform().originComponents.Scale.x, before.x);
    ASSERT_EQ(t->SetGridSide(1024), kNoErr);
    // Going from 512 to 1024 multiplies x and z by 512/1024, so 1/512 becomes 1/1024 and the
    // terrain keeps its width. Height does not depend on the side, so y stays.
    t->RescaleForGridSide(512);
    // Takes the components from the origin matrix again, so the checks below cover what the matrix
    // holds.
    t->GetTransform().OriginMatrixToParts();
    const C3dVector& after = t->GetTransform().originComponents.Scale;
    EXPECT_DOUBLE_EQ(after.x, before.x / 2);
    EXPECT_DOUBLE_EQ(after.z, before.z / 2);
    EXPECT_DOUBLE_EQ(after.y, before.y);
    EXPECT_NEAR(t->GetTransform().originMatrix.m[0][0], 1.0 / 1024, 1e-15);
}

TEST_F(HeightFieldTest, ElevationAtCentredIndexes)
{
    for (bool symmetric : {false, true}) {
        auto t = Make(symmetric);
        ASSERT_EQ(t->SetGridSide(512), kNoErr);
        Fill(*t, [](int32_t i, int32_t j) { return i == 256 && j == 256 ? 1000 : (i + j) % 7; });
        const double offset = symmetric ? 0.0 : 32767.5;
        double v = 0;
        // Indexes count from the centre: half the side is added, so (0, 0) reads column 256, row
        // 256, and (-256, 255) reads column 0, row 511. A plain terrain then lowers the raw value
        // by 32767.5, making 1000 into -31767.5.
        ASSERT_EQ(t->GetElevationAt(0, 0, v), kNoErr);
        EXPECT_DOUBLE_EQ(v, 1000 - offset);
        ASSERT_EQ(t->GetElevationAt(-256, 255, v), kNoErr);
        EXPECT_DOUBLE_EQ(v, (0 + 511) % 7 - offset);
        // Outside the grid the call still succeeds and gives the elevation of a raw 0. Index 256
        // would be column 512, one past the end, and -257 would be row -1.
        for (auto [x, z] : {std::pair{256, 0}, std::pair{0, -257}, std::pair{-100000, 3}}) {
            ASSERT_EQ(t->GetElevationAt(x, z, v), kNoErr);
            EXPECT_DOUBLE_EQ(v, -offset) << x << "," << z;
        }
    }
}

TEST_F(HeightFieldTest, GradientColorIndexesAndShift)
{
    auto t = Make(false);
    uint32_t colors[256];
    // Red rises and blue falls with the index, so a wrong entry or a reversed map shows up in the
    // result.
    for (uint32_t k = 0; k < 256; ++k)
        colors[k] = 0xFF000000u | k << 16 | (255 - k);
    // No colour map: the hold fails and the colour is 0.
    EXPECT_EQ(t->GradientColorMT(0, 0.5), 0u);
    EXPECT_EQ(t->SetColorMap(nullptr), kErrInvalidParameter);
    ASSERT_EQ(t->SetColorMap(colors), kNoErr);
    EXPECT_EQ(t->GradientColorMT(0, 1.0), colors[255]);
    EXPECT_EQ(t->GradientColorMT(0, 0.0), colors[0]);
    // Half way between entries 127 and 128.
    const uint32_t mid = t->GradientColorMT(1, 127.5 / 255.0);
    // Entries 127 and 128 have red 127 and 128, so their blend may round to either.
    EXPECT_NEAR(double((mid >> 16) & 0xFF), 127.5, 1.0);
    t->gradientShift = 10;
    // The top entry wraps round: (255 + 10) mod 256 = 9.
    EXPECT_EQ(t->GradientColorMT(0, 1.0), colors[9]);
    t->gradientShift = 266;  // only the low 8 bits count
    // 266 mod 256 = 10, and position 0 adds nothing to it.
    EXPECT_EQ(t->GradientColorMT(0, 0.0), colors[10]);
    // The map pointer of thread 0 is held only during a lookup and is null again afterwards.
    EXPECT_EQ(t->threadColorMaps[0].load(), nullptr);
}

TEST_F(HeightFieldTest, SingleThreadColourMapMatchesTheThreadForm)
{
    auto t = Make(false);
    EXPECT_EQ(t->GradientColorST(0.5), 0u);  // no map
    uint32_t colors[256];
    for (uint32_t k = 0; k < 256; ++k)
        colors[k] = 0xFF000000u | k << 16 | (255 - k);
    ASSERT_EQ(t->SetColorMap(colors), kNoErr);
    t->gradientShift = 3;
    // At the top the entry is (255 + shift) mod 256, blended with its successor by 0.
    EXPECT_EQ(t->GradientColorST(1.0), colors[2]);
    // Compared exactly, so both forms must blend and round alike, also half way between two
    // entries, as at 127.5 / 255.
    for (double a : {0.0, 0.3, 127.5 / 255.0, 0.99})
        EXPECT_EQ(t->GradientColorST(a), t->GradientColorMT(0, a)) << a;
}

TEST_F(HeightFieldTest, RawElevationClampsToTheGrid)
{
    auto t = Make(false);
    ASSERT_EQ(t->SetGridSide(4), kNoErr);
    Fill(*t, [](int32_t i, int32_t j) { return 100 * j + i; });
    struct {
        // Column and row are clamped separately and count from the grid's corner, not its centre.
        // (9, 9) becomes (3, 3) and reads 303; (3, -1) becomes (3, 0) and reads 3.
        int32_t column, row;
        uint16_t expected;
    } const cases[] = {{1, 2, 201}, {-5, 0, 0}, {9, 9, 303}, {3, -1, 3}};
    for (const auto& c : cases) {
        uint16_t v = 0xFFFF;
        EXPECT_EQ(RawElevationAt(*t, c.column, c.row, v), kNoErr);
        EXPECT_EQ(v, c.expected) << c.column << "," << c.row;
    }
    auto empty = Make(false);
    ASSERT_EQ(empty->SetGridSide(0), kNoErr);
    uint16_t v = 7;
    // With side 0 there is no sample to clamp to, so the call fails and leaves the output as it
    // was.
    EXPECT_NE(RawElevationAt(*empty, 0, 0, v), kNoErr);
    EXPECT_EQ(v, 7);
}

TEST_F(HeightFieldTest, HoldersDropPointersOnlyAfterTheLastHold)
{
    auto t = Make(false);
    ASSERT_EQ(t->SetGridSide(32), kNoErr);
    EXPECT_EQ(t->Grid(), nullptr);
    {
        C3dHeightField::CMemHolder outer(false, t.get());
        ASSERT_TRUE(outer.IsHeld());
        uint16_t* g = t->Grid();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(t->RayGridFor(0).base, g);
        {
            // A nested hold must neither move the block nor, when it ends, drop the pointer the
            // outer hold still uses.
            C3dHeightField::CMemHolder inner(true, t.get());
            EXPECT_EQ(t->Grid(), g);
        }
        EXPECT_EQ(t->Grid(), g);
        EXPECT_EQ(t->RayGridFor(0).base, g);
    }
    EXPECT_EQ(t->Grid(), nullptr);
    EXPECT_EQ(t->RayGridFor(0).base, nullptr);

    // Per-thread ray records are allocated only from two processors up. A render holder for thread
    // 1 sets record 1 alone and leaves that of thread 0 null.
    if (t->ProcessorCount() >= 2) {
        C3dHeightField::CRenderMemHolderMT one(1, t.get());
        ASSERT_TRUE(one.IsHeld());
        EXPECT_NE(t->threadRayGrids[1].base, nullptr);
        EXPECT_EQ(t->threadRayGrids[0].base, nullptr);
    }
    EXPECT_EQ(t->threadRayGrids[1].base, nullptr);
    // Without a block no hold succeeds.
    auto empty = Make(false);
    C3dHeightField::CMemHolder none(false, empty.get());
    EXPECT_FALSE(none.IsHeld());
    double v = 0;
    EXPECT_EQ(empty->GetElevationAt(0, 0, v), kNoErr);  // outside a grid of side 0
}

TEST_F(HeightFieldTest, RenderHoldersOnManyThreads)
{
    auto t = Make(false);
    ASSERT_EQ(t->SetGridSide(64), kNoErr);
    Fill(*t, [](int32_t i, int32_t) { return i; });
    const int32_t threads = std::max(t->ProcessorCount(), 2);
    std::vector<std::thread> workers;
    // Each worker writes only its own slot, so no lock is needed, and the slots are read after the
    // joins.
    std::vector<int> bad(threads, 0);
    for (int32_t k = 0; k < threads; ++k) {
        workers.emplace_back([&, k] {
            for (int r = 0; r < 200; ++r) {
                // Taking and releasing the hold 200 times lets releases on one thread overlap
                // holds on another. If any release but the last dropped the pointer, a worker
                // would find it null.
                C3dHeightField::CRenderMemHolderMT h(k, t.get());
                if (!h.IsHeld() || !t->Grid() || t->Grid()[5] != 5)
                    ++bad[k];
            }
        });
    }
    for (auto& w : workers)
        w.join();
    for (int32_t k = 0; k < threads; ++k)
        EXPECT_EQ(bad[k], 0);
    EXPECT_EQ(t->Grid(), nullptr);
}

TEST_F(HeightFieldTest, CopyTerrainCopiesTheGridAndNotTheColourMap)
{
    auto a = Make(false);
    ASSERT_EQ(a->SetGridSide(64), kNoErr);
    Fill(*a, [](int32_t i, int32_t j) { return i * 100 + j; });
    a->UpdateBounds();
    a->RescaleForGridSide(0);
    a->clipMin = 0.2;
    a->capMask = 5;
    a->smoothShading = 0;
    a->gradientShift = 3;

    // Onto itself: 0 and nothing changes.
    EXPECT_EQ(CopyTerrain(a.get(), a.get(), 1), kNoErr);
    EXPECT_EQ(a->GridSide(), 64);
    EXPECT_DOUBLE_EQ(a->clipMin, 0.2);

    auto b = Make(true);
    // The destination comes first. It starts as symmetric so that the copied kind is seen to
    // replace its own.
    ASSERT_EQ(CopyTerrain(b.get(), a.get(), 1), kNoErr);
    EXPECT_EQ(b->GridSide(), 64);
    EXPECT_EQ(b->symmetric, 0);
    EXPECT_EQ(b->RayGridFor(0).symmetric, 0);  // the records follow the copied kind
    EXPECT_EQ(b->auxRayGrid.symmetric, 0);
    EXPECT_EQ(b->capMask, 5u);
    EXPECT_EQ(b->smoothShading, 0);
    // The source has a shift of 3, but the destination keeps its own 0.
    EXPECT_EQ(b->gradientShift, 0);
    EXPECT_DOUBLE_EQ(b->localBounds.max.x, 32.01);
    EXPECT_DOUBLE_EQ(b->GetTransform().originComponents.Scale.x, 1.0 / 64);
    // The accelerators were rebuilt over the whole range.
    EXPECT_EQ(b->RayGridFor(0).levelCount, 2u);
    // The floor is -0.65535, just under the lowest sample. Had the source's clipMin of 0.2 been
    // used, it would be 13107.
    EXPECT_DOUBLE_EQ(b->RayGridFor(0).clipFloor, -0.00001 * 65535);
    {
        C3dHeightField::CMemHolder ha(false, a.get()), hb(true, b.get());
        EXPECT_NE(a->Grid(), b->Grid());
        // Column 3 of row 2 holds 3 * 100 + 2.
        EXPECT_EQ(b->Grid()[3 + 2 * 64], 302);
        b->Grid()[0] = 9;
        EXPECT_EQ(a->Grid()[0], 0);
    }
}

TEST_F(HeightFieldTest, SwapTerrainsKeepsKindsAndShifts)
{
    auto a = Make(false), b = Make(true);
    ASSERT_EQ(a->SetGridSide(32), kNoErr);
    ASSERT_EQ(b->SetGridSide(64), kNoErr);
    a->RescaleForGridSide(0);
    b->RescaleForGridSide(0);
    a->UpdateBounds();
    uint32_t colors[256] = {};
    ASSERT_EQ(a->SetColorMap(colors), kNoErr);
    a->gradientShift = 5;
    a->clipMax = 0.5;
    // Grid, colour map, transform, bounds and clip limits change places, while the kind and the
    // gradient shift stay with their terrain.
    ASSERT_EQ(SwapTerrains(a.get(), b.get()), kNoErr);
    EXPECT_EQ(a->GridSide(), 64);
    EXPECT_EQ(b->GridSide(), 32);
    EXPECT_FALSE(a->colorMapMemory.HasBlock());
    EXPECT_TRUE(b->colorMapMemory.HasBlock());
    EXPECT_DOUBLE_EQ(a->GetTransform().originComponents.Scale.x, 1.0 / 64);
    EXPECT_DOUBLE_EQ(b->GetTransform().originComponents.Scale.x, 1.0 / 32);
    EXPECT_DOUBLE_EQ(b->localBounds.max.x, 16.01);
    EXPECT_DOUBLE_EQ(b->clipMax, 0.5);
    EXPECT_EQ(a->symmetric, 0);
    EXPECT_EQ(b->symmetric, 1);
    EXPECT_EQ(a->gradientShift, 5);
    EXPECT_EQ(b->gradientShift, 0);
}

TEST_F(HeightFieldTest, ResampleToSideKeepsShapeAndSize)
{
    auto t = Make(false);
    ASSERT_EQ(t->SetGridSide(32), kNoErr);
    Fill(*t, [](int32_t i, int32_t) { return i * 1000; });
    t->UpdateBounds();
    t->RescaleForGridSide(0);
    ASSERT_EQ(t->ResampleToSide(64), kNoErr);
    EXPECT_EQ(t->GridSide(), 64);
    EXPECT_EQ(t->gridMemory.RefCount(), 1);
    // Bounds double from 16.01 to 32.01 as the scale halves from 1/32 to 1/64, so the size in the
    // scene stays about the same.
    EXPECT_DOUBLE_EQ(t->localBounds.max.x, 32.01);
    EXPECT_DOUBLE_EQ(t->GetTransform().originComponents.Scale.x, 1.0 / 64);
    C3dHeightField::CMemHolder holder(false, t.get());
    EXPECT_EQ(t->Grid()[0], 0);
    // The outer columns map onto each other: new column 63 takes old column 31, which is 31 *
    // 1000.
    EXPECT_EQ(t->Grid()[63], 31000);
    EXPECT_EQ(t->Grid()[63 + 40 * 64], 31000);
}

TEST_F(HeightFieldTest, CopyValuesAndDefaults)
{
    auto a = Make(true);
    EXPECT_EQ(a->solidCapMask, 63u);
    EXPECT_EQ(a->smoothShading, 1);
    EXPECT_DOUBLE_EQ(a->clipMax, 1.00001);
    ASSERT_EQ(a->SetGridSide(16), kNoErr);
    uint32_t colors[256] = {};
    colors[200] = 0x123456;
    ASSERT_EQ(a->SetColorMap(colors), kNoErr);
    a->texture = new C3dTexture();
    a->texture->dataWord = 77;
    std::unique_ptr<C3dObject> copy(a->CreatorCallback());
    auto* b = dynamic_cast<C3dHeightField*>(copy.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dynamic_cast<CQuarn3dHeightField*>(b), nullptr);  // copies are plain terrains
    std::unique_ptr<C3dBase> created(CreateSymmetricTerrainEntity());
    auto* program = dynamic_cast<CQuarn3dHeightField*>(created.get());
    ASSERT_NE(program, nullptr);
    // The entity's own answer, which the shading asks in place of a cast.
    EXPECT_EQ(copy->AsHeightField(), b);
    EXPECT_EQ(created->AsHeightField(), program);
    EXPECT_EQ(created->AsMaterial(), nullptr);
    EXPECT_EQ(program->TypeCode(), FourCC("symh"));
    EXPECT_EQ(program->solidCapMask, 63u);
    EXPECT_EQ(b->symmetric, 1);
    ASSERT_EQ(a->CopyValuesTo(b), kNoErr);
    EXPECT_EQ(b->GridSide(), 16);
    ASSERT_NE(b->texture, nullptr);
    // The copy gets a texture object of its own with equal contents, not a shared pointer.
    EXPECT_NE(b->texture, a->texture);
    EXPECT_EQ(b->texture->dataWord, 77u);
    EXPECT_EQ(b->SubCount(1), 1u);
    // The block must be held while the colours are read through its pointer.
    CHolder held(b->colorMapMemory.Block());
    ASSERT_TRUE(held.IsHeld());
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(b->colorMapMemory.Block()->Get())[200], 0x123456u);
    char name[32];
    ASSERT_EQ(b->GetChannelName(8, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "HF_eHFMem");
}

TEST_F(HeightFieldTest, ChannelTimelinesDriveTheirMembers)
{
    auto t = Make(false);
    EXPECT_EQ(t->ChannelCount(), 12u);
    // A terrain timeline alone gives the list an entry per channel, so that the terrain's
    // timelines copy whole into another terrain that has them all.
    auto keyedGridOnly = Make(false);
    ASSERT_EQ(keyedGridOnly->CreateChannelTimeline(8), kNoErr);
    EXPECT_EQ(keyedGridOnly->Timelines().Count(), 12u);
    auto full = Make(false);
    ASSERT_EQ(full->CreateAllTimelines(), kNoErr);
    EXPECT_EQ(keyedGridOnly->CopyTimelinesTo(full.get()), kNoErr);
    // The copied list replaces the target's timelines: channel 8 is still there, and channel 10,
    // which the source lacks, is gone.
    EXPECT_TRUE(full->Timelines().HasTimeline(8));
    EXPECT_FALSE(full->Timelines().HasTimeline(10));

    for (uint32_t c : {7u, 10u, 11u})
        ASSERT_EQ(t->CreateChannelTimeline(c), kNoErr) << c;
    // The key-memory channels drive the grid (through the shared blend) and the colour map.
    for (uint32_t c : {8u, 9u})
        ASSERT_EQ(t->CreateChannelTimeline(c), kNoErr) << c;
    auto* grids = dynamic_cast<w3dCSpoolKeyTimeline*>(t->Timelines().Timeline(8));
    auto* colours = dynamic_cast<w3dCSpoolKeyTimeline*>(t->Timelines().Timeline(9));
    ASSERT_NE(grids, nullptr);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(grids->BoundValue(), &t->gridMemory);
    EXPECT_EQ(grids->Evaluator(), &w3dCHFLerpEval::Instance());
    EXPECT_EQ(colours->BoundValue(), &t->colorMapMemory);
    EXPECT_EQ(colours->Evaluator(), &w3dCIVLerpEval::Instance());
    auto* shift = dynamic_cast<w3dCLongTimeline*>(t->Timelines().Timeline(7));
    auto* low = dynamic_cast<w3dCDoubleTimeline*>(t->Timelines().Timeline(10));
    ASSERT_NE(shift, nullptr);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(shift->BoundValue(), &t->gradientShift);
    EXPECT_EQ(low->BoundValue(), &t->clipMin);
    // Cutting the binding by hand shows that BindTimelines restores it.
    shift->BindValue(nullptr);
    t->BindTimelines();
    EXPECT_EQ(shift->BoundValue(), &t->gradientShift);

    // Pending bits of terrain channels become keys when forced, and are cleared.
    t->clipMax = 0.75;
    t->gradientShift = 4;
    // One bit for each channel: 0x880 is bits 7 and 11, the gradient shift and clipMax changed
    // just above.
    t->SetPendingKeyFlags(0x880);
    const double time = 2.0;
    uint8_t changed = 0;
    ASSERT_EQ(t->AutoRecordKeys(&time, &changed, 0, 0), kNoErr);  // not animating: nothing
    EXPECT_EQ(t->PendingKeyFlags(), 0x880u);
    ASSERT_EQ(t->AutoRecordKeys(&time, &changed, 0, 1), kNoErr);
    EXPECT_EQ(t->PendingKeyFlags(), 0u);
    auto* high = dynamic_cast<w3dCDoubleTimeline*>(t->Timelines().Timeline(11));
    ASSERT_NE(high, nullptr);
    ASSERT_EQ(high->KeyCount(), 1u);
    EXPECT_DOUBLE_EQ(high->KeyAt(0)->value, 0.75);
    ASSERT_EQ(shift->KeyCount(), 1u);
    EXPECT_EQ(shift->KeyAt(0)->value, 4);

    // Evaluation in animation mode drives the members of all channels.
    STerrainAnimatingHost host;
    // Differs from the keyed 0.75 so that evaluation has something to overwrite. The valid flag is
    // set by hand for the same reason, to show that it gets cleared.
    t->clipMax = 0.1;
    t->worldBoundsValid = 1;
    const double later = 5.0;
    EXPECT_EQ(t->EvaluateAtTime(&later, &changed, -1), kNoErr);  // no host: nothing
    EXPECT_DOUBLE_EQ(t->clipMax, 0.1);
    C3dCompanionHost* saved = C3dCompanionHost::sCurrent;
    // The host is a local object, so the global pointer must be put back before the test ends. The
    // check in between is an EXPECT, which does not return early and so cannot skip that.
    C3dCompanionHost::sCurrent = &host;
    EXPECT_EQ(t->EvaluateAtTime(&later, &changed, -1), kNoErr);
    C3dCompanionHost::sCurrent = saved;
    // Time 5 lies after the only key, at time 2, so that key's value holds.
    EXPECT_DOUBLE_EQ(t->clipMax, 0.75);
    EXPECT_EQ(t->worldBoundsValid, 0);
}

} // namespace
