/*
 * Checks the terrain presets and the engine that fills a 16-bit elevation grid from them. A
 * preset's set-up draws from the global random stream, configures fractal objects shared between
 * presets and reports its values in a parameter block; its evaluator then reads those shared
 * objects. Because of this sharing, a preset has to be set up again after another one before its
 * heights are its own. Generate ties the steps together: it applies scale and pan, runs a set-up
 * when needed, and writes samples into a rectangle of the grid.
 */
#include "quarn/material/CellularKernels.h"
#include "quarn/terrain/FractalPresets.h"
#include "quarn/terrain/FractalSums.h"
#include "quarn/material/NoiseCoordinate.h"
#include "quarn/terrain/TextureEngine.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives a test a fixed random seed and a new engine. The global stream is saved and put back, so
// tests outside this fixture see no change in it.
class FractalPresetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSeed_ = CRandom::gs;
        // Seeding comes before the engine is built, so any draw made during construction is
        // repeatable too.
        CRandom::gs = CRndSeed(20261217u);
        engine_ = std::make_unique<CTextureEngine>();
    }
    void TearDown() override
    {
        // Destroying the engine also clears the shared fractal objects, so the next test does not
        // inherit their settings.
        engine_.reset();
        CRandom::gs = savedSeed_;
    }

    const SFractalPreset& Preset(int id) const { return *engine_->presets->slots[id]; }
    // Runs the set-up directly instead of through Generate. The block gets its defaults first, so
    // fields that a preset does not report have known values, and the set-up must return the very
    // block it was given. The shared objects change as a side effect.
    SPresetParameters SetUpPreset(int id)
    {
        SPresetParameters block;
        InitPresetParameters(block);
        EXPECT_EQ(Preset(id).setUp(&block), &block);
        return block;
    }
    float Height(int id, float x, float y) const
    {
        const float p[3] = {x, y, 0.5f};
        // A start value of -1 lies outside the unit range, so an evaluator that writes nothing is
        // caught by the range test.
        float h = -1.0f;
        Preset(id).evaluate(p, &h);
        return h;
    }

    CRndSeed savedSeed_;
    std::unique_ptr<CTextureEngine> engine_;
};

TEST_F(FractalPresetTest, TheListHoldsTwentyFivePresetsInIdOrder)
{
    // The position in this list is the preset's id. Other tests use the bare numbers, for example
    // 22 for Mudcracks and 14 for Dikes, so a reordering would break them.
    const char* names[kPresetCount] = {
        "PerlinHills_2", "Classic_2", "RoundHills_2", "Slickrock_2", "Ridges_2", "RollingHills_2",
        "AlpineValleys_2", "Chaotic_2", "Pocked_2", "Crystalline_2", "Lava_2", "Metamorphism_2",
        "Metamorphosed_2", "Fractured_2", "Dikes_2", "WarpedSlickrock_2", "WarpedRidges_2", "Zorch_2",
        "WarpedZorch_2", "Mordor_2", "ShatteredHills_2", "CauliflowerHills_2", "Mudcracks_2", "PlanetX_2",
        "RoundDunes_2"};
    for (int id = 0; id < kPresetCount; ++id) {
        EXPECT_EQ(Preset(id).id, id);
        EXPECT_STREQ(Preset(id).name.get(), names[id]);
    }
}

TEST_F(FractalPresetTest, SetUpsDrawTheirParametersInOrderAndReportThem)
{
    // The expected block is built through a plain function pointer, which accepts only lambdas
    // without captures. That is why makeBase below is static.
    struct Case {
        int id;
        int draws;
        // The block expected from the draws u[0..].
        SPresetParameters (*expected)(const float* u);
    };
    static SPresetParameters (*makeBase)() = [] {
        SPresetParameters b;
        InitPresetParameters(b);
        return b;
    };
    // The index into u is the place in the drawing order, which often differs from the order of
    // the fields. The expressions must also round exactly as the set-ups do, since the blocks are
    // compared byte by byte.
    const Case cases[] = {
        {0, 0, [](const float*) { return makeBase(); }},
        {1, 1, [](const float* u) {
             SPresetParameters b = makeBase();
             b.slot = 0, b.octaves = 9, b.H = 1.4f * u[0] + 0.3f, b.lacunarity = 2.1f;
             return b;
         }},
        {6, 3, [](const float* u) {
             // The first draw goes to offset and the last to H: draws of 0.5, 0.5 and 0.5 give
             // offset 0.5, extra 0.75 and H 0.2.
             SPresetParameters b = makeBase();
             b.slot = 0, b.octaves = 7, b.H = 0.4f * u[2], b.lacunarity = 2.1f;
             b.offset = 0.2f * u[0] + 0.4f, b.extra = 0.5f * u[1] + 0.5f;
             return b;
         }},
        {10, 6, [](const float* u) {
             // Octave counts may be fractional here: a fourth draw of 0.5 gives 5.5 octaves. Note
             // that u[3] feeds octaves while u[4] feeds secondH.
             SPresetParameters b = makeBase();
             b.amount = 0.8f * u[0], b.distortionScale = 1.5f * u[1] + 0.5f;
             b.secondSlot = 0, b.secondOctaves = 4.0f * u[2] + 1.0f, b.secondH = 1.5f * u[4] + 0.5f;
             b.slot = 3, b.octaves = 3.0f * u[3] + 4.0f, b.H = u[5] + 0.7f, b.lacunarity = 2.1f;
             return b;
         }},
        {13, 5, [](const float* u) {
             // Both fractals share one H, so five draws fill six varying fields. For amount, a
             // draw of 0.25 gives 0.5 * 0.125 + 0.01 = 0.0725.
             SPresetParameters b = makeBase();
             b.amount = 0.5f * std::pow(u[0], 1.5f) + 0.01f, b.distortionScale = 1.5f * u[1] + 0.5f;
             b.secondSlot = 26, b.secondOctaves = 2.0f * u[2] + 2.0f, b.secondH = 0.7f * u[4] + 0.8f;
             b.slot = 26, b.octaves = 5.0f * u[3] + 2.0f, b.H = b.secondH, b.lacunarity = 2.1f;
             return b;
         }},
        {14, 3, [](const float* u) {
             SPresetParameters b = makeBase();
             b.amount = 0.3f * u[0] + 0.7f, b.extra = 0.2f * u[1] + 0.2f, b.H = 0.5f * u[2] + 0.1f;
             return b;
         }},
        {16, 4, [](const float* u) {
             SPresetParameters b = makeBase();
             b.offset = 0.1f * u[0] + 0.95f, b.H = 0.4f * u[1] + 0.1f, b.secondH = 0.4f * u[2] + 0.1f;
             b.amount = 0.02f * u[3] + 0.01f, b.slot = 0, b.secondSlot = 0, b.octaves = 7, b.secondOctaves = 4;
             b.lacunarity = 2.1f;
             return b;
         }},
        {18, 8, [](const float* u) {
             // The slots are truncated, not rounded: a draw of 0.5 gives 15.5 and so slot 15.
             SPresetParameters b = makeBase();
             b.amount = 0.7f * u[0] + 0.1f, b.distortionScale = 1.5f * u[1] + 0.5f;
             b.slot = int32_t(31.0f * u[2]), b.secondSlot = int32_t(31.0f * u[3]);
             b.secondOctaves = 4.0f * u[4] + 1.0f, b.octaves = 3.0f * u[5] + 4.0f;
             b.secondH = 0.4f * u[6] + 0.9f, b.H = 0.2f * u[7] + 1.0f, b.lacunarity = 2.1f;
             return b;
         }},
        {20, 2, [](const float* u) {
             // extra follows from offset and takes no draw. At offset 0.62 it is about 1.613
             // squared, or 2.60. The reciprocal is multiplied by itself because another form could
             // differ in the last bit.
             SPresetParameters b = makeBase();
             b.offset = 0.15f * u[0] + 0.62f, b.H = 0.5f * u[1] + 0.8f, b.slot = 19, b.octaves = 7;
             b.lacunarity = 2.1f, b.extra = (1.0f / b.offset) * (1.0f / b.offset);
             return b;
         }},
        {21, 2, [](const float* u) {
             // The first draw reaches no field of the block, yet it still moves the stream on, so
             // H comes from the second.
             SPresetParameters b = makeBase();
             b.offset = 0.01f, b.H = 0.2f * u[1] + 1.6f, b.slot = 5, b.octaves = 7, b.lacunarity = 2.1f;
             return b;
         }},
        {23, 13, [](const float* u) {
             // Thirteen numbers are drawn but only the last shows up in the block, as H.
             SPresetParameters b = makeBase();
             b.H = 0.5f * u[12] + 0.7f;
             return b;
         }},
    };
    for (const Case& c : cases) {
        // A copy of the stream taken before the set-up predicts its draws without disturbing the
        // real one.
        CRndSeed copy = CRandom::gs;
        float u[16];
        for (int i = 0; i < c.draws; ++i)
            u[i] = UnitFromDraw(CRandom::uint32_(copy));
        const SPresetParameters block = SetUpPreset(c.id);
        const SPresetParameters expected = c.expected(u);
        // Comparing bytes also covers the fields a case does not name, which must still hold their
        // defaults.
        EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0) << Preset(c.id).name.get();
        // If the set-up took exactly the stated number of draws, both streams now yield the same
        // next number. One draw more or less would shift them apart.
        EXPECT_EQ(CRandom::uint32_(CRandom::gs), CRandom::uint32_(copy))
            << Preset(c.id).name.get() << " draws " << c.draws;
    }
}

TEST_F(FractalPresetTest, EveryPresetButMudcracksStaysInTheUnitRange)
{
    for (int round = 0; round < 3; ++round)
        for (int id = 0; id < kPresetCount; ++id) {
            // The set-up is repeated right before sampling because earlier presets have
            // reconfigured the shared objects. Each round also draws new parameters.
            SetUpPreset(id);
            for (int i = 0; i < 12; ++i)
                for (int j = 0; j < 12; ++j) {
                    const float x = 20.0f + 0.37f * float(i), y = 31.0f + 0.41f * float(j);
                    const float h = Height(id, x, y);
                    // Mudcracks has no upper clamp: 0.3 * (d + 0.5) passes 1 once d exceeds about
                    // 2.83. Its height is therefore recomputed here step by step and compared
                    // exactly.
                    if (id == 22) {
                        float b[3] = {x, y, 0.5f}, s[3] = {20.0f * x, 20.0f * y, 10.0f}, q[3];
                        const CFractal& B = *PresetShared().B;
                        // This sum must be taken before s[0] is shifted. The shift gives the y
                        // displacement a different noise value from the x displacement.
                        const float a1 = FractalSum2D(s, B);
                        s[0] += 10.5f;
                        q[0] = 5.0f * (b[0] + 0.002f * a1);
                        q[1] = 5.0f * (b[1] + 0.002f * FractalSum2D(s, B));
                        q[2] = 0.0f;
                        float d[2];
                        CellularPairSearch2D(q, d);
                        // The square roots turn the two cell values into distances, and a small
                        // gap between them marks a crack. With d = {0.04, 0.0625} the gap is 0.05
                        // / 1.04 = 0.048, which gives height 0; with {0.04, 0.25} it is 0.288,
                        // which gives 0.3 * 0.54 = 0.162.
                        const bool crack = (std::sqrt(d[1]) - std::sqrt(d[0])) / (d[0] + 1.0f) < 0.05f;
                        ASSERT_EQ(h, crack ? 0.0f : 0.3f * (d[0] + 0.5f)) << x << " " << y;
                    } else {
                        ASSERT_GE(h, 0.0f) << Preset(id).name.get();
                        ASSERT_LE(h, 1.0f) << Preset(id).name.get();
                    }
                }
        }
}

TEST_F(FractalPresetTest, PerlinHillsIsHalfOnTheLattice)
{
    SetUpPreset(0);
    // Gradient noise is zero at whole-number coordinates, which leaves just the 0.5 offset. A
    // negative x is included because rounding toward zero would pick the wrong cell there.
    for (float x : {0.0f, 1.0f, 2.0f, -5.0f})
        EXPECT_EQ(Height(0, x, 4.0f), 0.5f);
}

TEST_F(FractalPresetTest, PresetsShareTheirObjects)
{
    SetUpPreset(1);
    const float classicBefore = Height(1, 3.3f, 4.4f);
    SetUpPreset(8);
    const CFractal& a = *PresetShared().A;
    EXPECT_EQ(a.basis, BasisEvaluator2D(13));
    EXPECT_EQ(a.octaves, 7.0f);
    // This is twice the sampled point (3.3, 4.4, 0.5). Doubling a float is exact, so the heights
    // can be compared for equality.
    const float p[3] = {6.6f, 8.8f, 1.0f};
    // Preset 1 was not set up again, yet it now evaluates with the settings preset 8 left in the
    // shared object.
    EXPECT_EQ(Height(1, 3.3f, 4.4f), ClampUnit(0.2f * FractalSum2D(p, a) + 0.5f));
    EXPECT_NE(Height(1, 3.3f, 4.4f), classicBefore);

    // A distorted fractal that exists takes the main set for both inner fractals.
    const SPresetParameters lava = SetUpPreset(10);
    EXPECT_EQ(PresetShared().D->distortion->octaves, lava.secondOctaves);
    const SPresetParameters again = SetUpPreset(11);
    EXPECT_EQ(PresetShared().D->distortion->octaves, again.octaves);
    EXPECT_EQ(PresetShared().D->distortion->basis, BasisEvaluator2D(13));

    // The second round reuses the existing object, which must follow the new draws and not keep
    // the first ones.
    for (int round = 0; round < 2; ++round) {
        const SPresetParameters dikes = SetUpPreset(14);
        const CMultiGrey_2& g = *PresetShared().G;
        EXPECT_EQ(g.warpAmount, dikes.amount);
        EXPECT_EQ(g.outputFactor, dikes.extra);
        EXPECT_EQ(g.amplitudeFactor, dikes.H);
        EXPECT_GE(g.warpAmount, 0.7f);
        EXPECT_LT(g.warpAmount, 1.0f);
        EXPECT_GE(g.outputFactor, 0.2f);
        EXPECT_LT(g.outputFactor, 0.4f);
    }
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(SetUpPreset(21).offset, 0.01f);
}

TEST_F(FractalPresetTest, ANewEngineStartsUnsetAndDestroyingItClearsTheSharedObjects)
{
    EXPECT_EQ(engine_->scale, 1.0f);
    EXPECT_EQ(engine_->offsetX, 0.0f);
    EXPECT_EQ(engine_->offsetY, 0.0f);
    // No preset has id -1, so the first fill always finds a changed preset and runs its set-up.
    EXPECT_EQ(engine_->lastSetUpPreset, -1);
    EXPECT_EQ(engine_->parameters.presetId, -1);
    EXPECT_EQ(engine_->parameters.secondSlot, -1);
    EXPECT_TRUE(CBasisTable::Built());
    // These set-ups fill shared objects first, so that the null checks after the engine is
    // destroyed prove something.
    SetUpPreset(16);
    SetUpPreset(10);
    SetUpPreset(14);
    engine_.reset();
    const SPresetShared& shared = PresetShared();
    EXPECT_FALSE(shared.A || shared.B || shared.M || shared.D || shared.G);
    EXPECT_FALSE(CBasisTable::Built());
}

// ---- Grid fill ---------------------------------------------------------------------------------

class TerrainFillTest : public FractalPresetTest {
protected:
    static constexpr int32_t kSide = 20;
    std::vector<uint16_t> Grid(uint16_t value) const { return std::vector<uint16_t>(kSide * kSide, value); }
};

// The band is given in fractions of 65535 and is tested against the elevation already in the cell,
// not the new one. An upper limit of 0.5 means about 32767, so 1000 is replaced and 60000 stays.
TEST_F(TerrainFillTest, FillSamplesThePresetOverTheWindowWithinTheBand)
{
    engine_->currentPreset = 0;
    engine_->scale = 2.0f;
    engine_->offsetX = 1.0f;
    engine_->offsetY = 3.0f;
    std::vector<uint16_t> grid = Grid(1000);
    grid[3 * kSide + 5] = 60000;  // above the band: kept
    const int32_t rect[4] = {2, 4, 12, 14};
    ASSERT_EQ(engine_->Generate(rect, grid.data(), kSide, false, 0.0f, 0.5f, false, false, false, 0), kNoErr);
    EXPECT_EQ(engine_->lastSetUpPreset, 0);
    EXPECT_EQ(engine_->parameters.scale, 2.0f);
    EXPECT_EQ(engine_->parameters.presetId, 0);
    EXPECT_EQ(grid[3 * kSide + 5], 60000);
    EXPECT_EQ(grid[1 * kSide + 4], 1000);   // above the rectangle
    EXPECT_EQ(grid[2 * kSide + 3], 1000);   // left of it
    EXPECT_EQ(grid[12 * kSide + 4], 1000);  // below it
    // Ten samples span the window with nine steps, so the last one falls exactly on offset +
    // scale.
    const float step = 2.0f / 9.0f;
    // Rows advance x and columns advance y. The kept cell is at i = 1, j = 1, so i = 1 is left
    // out.
    for (int i : {0, 4, 9})
        for (int j : {1, 9}) {
            const float p[3] = {1.0f + float(i) * step, 3.0f + float(j) * step, 0.5f};
            float v;
            Preset(0).evaluate(p, &v);
            EXPECT_EQ(grid[size_t(2 + i) * kSide + size_t(4 + j)], uint16_t(int32_t(65535.0f * v)));
        }
}

TEST_F(TerrainFillTest, FeatherKeepsTheFirstRowAndPanMovesTheWindow)
{
    engine_->currentPreset = 0;
    std::vector<uint16_t> grid = Grid(1000);
    const int32_t rect[4] = {0, 0, 20, 20};
    ASSERT_EQ(engine_->Generate(rect, grid.data(), kSide, true, 0.0f, 1.0f, false, false, false, 0), kNoErr);
    for (int j = 0; j < kSide; ++j)
        EXPECT_EQ(grid[size_t(j)], 1000) << j;
    std::vector<uint16_t> plain = Grid(1000);
    ASSERT_EQ(engine_->Generate(rect, plain.data(), kSide, false, 0.0f, 1.0f, false, false, false, 0), kNoErr);
    // By row 4, and between columns 4 and 16, the feathering has ended and the result equals the
    // plain fill.
    for (int j = 4; j <= 16; ++j)
        EXPECT_EQ(grid[4 * kSide + size_t(j)], plain[4 * kSide + size_t(j)]) << j;

    // 'tnth' moves x on by one scale: the new first row is the old row past the last one.
    engine_->scale = 1.9f;
    ASSERT_EQ(engine_->Generate(rect, plain.data(), kSide, false, 0.0f, 1.0f, false, false, false,
                                FourCC("tnth")),
              kNoErr);
    EXPECT_FLOAT_EQ(engine_->offsetX, 1.9f);
    EXPECT_FLOAT_EQ(engine_->parameters.xOffset, 1.9f);
    // This code moves y down by one scale, from 0 to -1.9, and leaves x alone.
    ASSERT_EQ(engine_->Generate(rect, plain.data(), kSide, false, 0.0f, 1.0f, false, false, false,
                                FourCC("twst")),
              kNoErr);
    EXPECT_FLOAT_EQ(engine_->offsetY, -1.9f);
}

TEST_F(TerrainFillTest, UnknownPanCodesAndBadRectanglesChangeNoElevation)
{
    std::vector<uint16_t> grid = Grid(777);
    const int32_t rect[4] = {0, 0, 20, 20};
    CRndSeed copy = CRandom::gs;
    // The first number of the stream, read from a copy, is the one the random scale will use.
    const float u = UnitFromDraw(CRandom::uint32_(copy));
    EXPECT_EQ(engine_->Generate(rect, grid.data(), kSide, false, 0.0f, 1.0f, true, false, false, FourCC("nrth")),
              kErrOutOfMemory);
    // The scale changes even though the call fails: a draw of 0.5 would give about 1.73. The
    // failure comes before any set-up, so lastSetUpPreset stays at -1.
    EXPECT_FLOAT_EQ(engine_->scale, 4.0f * std::pow(u, 1.7f) + 0.5f);
    EXPECT_EQ(engine_->lastSetUpPreset, -1);
    // The far edges at 21 go past the grid's side of 20, so the rectangle is refused before a cell
    // is written.
    const int32_t outside[4] = {5, 5, 21, 21};
    EXPECT_EQ(engine_->Generate(outside, grid.data(), kSide, false, 0.0f, 1.0f, false, false, false, 0),
              kErrGeneric);
    for (uint16_t h : grid)
        ASSERT_EQ(h, 777);
}

TEST_F(TerrainFillTest, NonSquareAndSingleRowRectanglesStayInsideTheGrid)
{
    // rect (a0, a1, a2, a3): a3 - a1 rows from row a0, a2 - a0 elements from column a1.
    engine_->presets->slots[0]->evaluate = [](const float* p, float* h) { *h = p[0] == 0.0f ? 0.25f : 0.75f; };
    // The replaced evaluator returns 0.25 where x is 0 and 0.75 elsewhere. Since x follows the
    // rows and the offset is 0, only the first row gets the lower value.
    engine_->currentPreset = 0;
    struct Case {
        int32_t rect[4];
        int32_t result;
        int32_t firstRow, rows, firstColumn, columns;
    } cases[] = {
        {{2, 4, 12, 6}, kNoErr, 2, 2, 4, 10},            // 2 rows of 10 elements
        {{0, 2, 18, 3}, kNoErr, 0, 1, 2, 18},            // one row: no step of scale / 0
        {{3, 0, 4, 20}, kErrGeneric, 0, 0, 0, 0},        // 20 rows from row 3 leave the grid
        {{2, 10, 20, 12}, kErrGeneric, 0, 0, 0, 0},      // 18 elements from column 10 leave it
    };
    // Refused rectangles have zero rows and columns in the table, so the loop below expects their
    // whole grid to be untouched.
    for (const Case& c : cases) {
        std::vector<uint16_t> grid = Grid(1000);
        ASSERT_EQ(engine_->Generate(c.rect, grid.data(), kSide, false, 0.0f, 1.0f, false, false, false, 0), c.result)
            << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3];
        for (int32_t r = 0; r < kSide; ++r)
            for (int32_t col = 0; col < kSide; ++col) {
                const bool inside = r >= c.firstRow && r < c.firstRow + c.rows && col >= c.firstColumn &&
                                    col < c.firstColumn + c.columns;
                const uint16_t h = grid[size_t(r) * kSide + size_t(col)];
                if (!inside)
                    ASSERT_EQ(h, 1000) << r << "," << col;
                else if (c.rows == 1)
                    ASSERT_EQ(h, uint16_t(int32_t(65535.0f * 0.25f))) << col;  // every sample at the origin row
                else
                    ASSERT_NE(h, 1000) << r << "," << col;
            }
    }
}

TEST_F(TerrainFillTest, SamplesOutsideTheUnitRangeStopAtItsEndsInsteadOfWrapping)
{
    // Without the limit, 1.5 would scale to 98302 and wrap to 32766 in 16 bits, and -0.25 would
    // wrap to 49153. The middle case shows that the fraction is dropped: 32767.5 becomes 32767.
    struct Case {
        PresetEvaluator evaluate;
        uint16_t expected;
    } cases[] = {
        {[](const float*, float* h) { *h = 1.5f; }, 65535},
        {[](const float*, float* h) { *h = -0.25f; }, 0},
        {[](const float*, float* h) { *h = 0.5f; }, 32767},
    };
    for (const Case& c : cases) {
        engine_->presets->slots[0]->evaluate = c.evaluate;
        std::vector<uint16_t> grid = Grid(1000);
        const int32_t rect[4] = {0, 0, 3, 3};
        ASSERT_EQ(engine_->Generate(rect, grid.data(), kSide, false, 0.0f, 1.0f, false, false, false, 0), kNoErr);
        EXPECT_EQ(grid[kSide + 1], c.expected);
    }
}

TEST_F(TerrainFillTest, ASetUpRunsWhenThePresetChangesOrIsForced)
{
    std::vector<uint16_t> grid = Grid(0);
    const int32_t rect[4] = {0, 0, 4, 4};
    engine_->currentPreset = 1;
    ASSERT_EQ(engine_->Generate(rect, grid.data(), kSide, false, 0.0f, 1.0f, false, false, false, 0), kNoErr);
    // H of this preset comes from a random draw, so an unchanged value after the next fill shows
    // that no set-up ran.
    const float h = engine_->parameters.H;
    ASSERT_EQ(engine_->Generate(rect, grid.data(), kSide, false, 0.0f, 1.0f, false, false, false, 0), kNoErr);
    EXPECT_EQ(engine_->parameters.H, h);
    // The last flag before the pan code forces a set-up although the preset is the same, and the
    // new draw changes H.
    ASSERT_EQ(engine_->Generate(rect, grid.data(), kSide, false, 0.0f, 1.0f, false, false, true, 0), kNoErr);
    EXPECT_NE(engine_->parameters.H, h);
    engine_->currentPreset = 2;
    ASSERT_EQ(engine_->Generate(rect, grid.data(), kSide, false, 0.0f, 1.0f, false, false, false, 0), kNoErr);
    EXPECT_EQ(engine_->lastSetUpPreset, 2);
    EXPECT_EQ(engine_->parameters.octaves, 7.0f);
}

} // namespace
