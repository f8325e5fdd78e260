/*
 * Checks the table of noise bases in 2D and 3D: the records in its slots, the values its
 * evaluators return, and its lifetime. The tables are shared by the whole process and filled while
 * a CBasisTable or a CFractal lives, so each test creates its own owner. The value test recomputes
 * each basis from the underlying noise and cellular searches, and the lifetime test destroys
 * owners one after another and looks at the shared slots in between.
 */
#include "quarn/terrain/BasisTable.h"
#include "quarn/material/CellularKernels.h"
#include "quarn/terrain/FractalFunction.h"
#include "quarn/terrain/FractalSums.h"
#include "quarn/material/GradientKernels.h"

#include "fulcrum/core/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class BasisTableTest : public ::testing::Test {
protected:
    // Runs once before the first test, because the gradient and cellular kernels called below read
    // these tables.
    static void SetUpTestSuite()
    {
        BuildGradientTables();
        BuildCellularTables();
    }

    static std::vector<std::vector<float>> SamplePoints()
    {
        // The fixed seed gives the same 200 points on every run, so a failure can be repeated. A
        // drawn value of 0.25 becomes the coordinate -7.5.
        CRndSeed seed(3u);
        std::vector<std::vector<float>> points;
        for (int i = 0; i < 200; ++i)
            points.push_back({CRandom::real_(seed) * 30.0f - 15.0f, CRandom::real_(seed) * 30.0f - 15.0f,
                              CRandom::real_(seed) * 30.0f - 15.0f});
        return points;
    }
};

TEST_F(BasisTableTest, TablesCarryTheirNamesNumbersAndSlots)
{
    // Not read again, but its lifetime keeps the slots filled until the test ends; without it they
    // could be null.
    CBasisTable keeper;
    struct Case {
        int slot;
        const char* name2D;
        const char* name3D;
        float number;
    } cases[] = {
        {0, "GNoise2", "GNoise3", 2.0f},          {1, "GNoise2", "GNoise3", 2.0f},
        {2, "VGNoise2", "VGNoise3", 2.0f},        {3, "WGNoise2", "WGNoise3", 3.0f},
        {4, "WVNoise2", "WVNoise3", 3.0f},        {5, "Voronoise2_d1", "Voronoise3_d1", 2.0f},
        {14, "Voronoise2_invdsq1", "Voronoise3_invdsq1", 2.0f},
        {22, "Voronoise2_dsq2_dsq1", "Voronoise3_dsq2_dsq1", 2.0f},
        {26, "Voronoise2_dsq4_dsq3", "Voronoise3_dsq4_dsq3", 2.0f},
        {30, "Voronoise2_id4", "Voronoise3_id4", 2.0f},
    };
    for (const Case& c : cases) {
        ASSERT_NE(BasisTable2D[c.slot], nullptr);
        EXPECT_STREQ(BasisTable2D[c.slot]->name.get(), c.name2D);
        EXPECT_STREQ(BasisTable3D[c.slot]->name.get(), c.name3D);
        EXPECT_EQ(BasisTable2D[c.slot]->index, c.slot);
        EXPECT_EQ(BasisTable3D[c.slot]->number, c.number);
    }
    const CBasisFunction unnamed;
    EXPECT_EQ(unnamed.index, -1);
    EXPECT_EQ(unnamed.name, nullptr);
    EXPECT_EQ(unnamed.evaluator, nullptr);
}

TEST_F(BasisTableTest, BasesComputeTheirDocumentedValues)
{
    CBasisTable keeper;
    // Limits from above only, which is enough because the distances, and the differences of a
    // farther and a nearer one, are not negative.
    auto c = [](float v) { return v <= 1.0f ? v : 1.0f; };
    for (const auto& point : SamplePoints()) {
        const float* p = point.data();
        float d2[4], d3[4], x[4], y[4], z[4];
        uint8_t id2[4], id3[4];
        // The searches return squared distances, nearest first, which is why the plain distance
        // bases below take a square root and the squared ones do not.
        CellularSearch2D(p, 4, d2, id2, x, y);
        CellularSearch3D(p, 4, d3, id3, x, y, z);
        auto at2 = [&](int slot) { return BasisTable2D[slot]->evaluator(p); };
        auto at3 = [&](int slot) { return BasisTable3D[slot]->evaluator(p); };

        // Floats are compared exactly here and below, so each expected value has to keep the
        // evaluator's order of operations; an algebraically equal form could differ in the last
        // bit.
        EXPECT_EQ(at2(0), 2.0f * CRandom::noise_(p[0], p[1]) - 1.0f);
        EXPECT_EQ(at3(1), GradientNoise3D(p));
        EXPECT_EQ(at3(2), 0.0f);
        EXPECT_EQ(at2(5), 2.0f * c(std::sqrt(d2[0])) - 1.0f);
        EXPECT_EQ(at3(19), 2.0f * c(d3[3]) - 1.0f);
        EXPECT_EQ(at2(21), 2.0f * c(std::sqrt(d2[1]) - std::sqrt(d2[0])) - 1.0f);
        // The 3D difference is doubled before the limit, the 2D one is not: a difference of 0.3
        // gives 2 x 0.3 - 1 = -0.4 in 2D and 2 x 0.6 - 1 = 0.2 in 3D.
        EXPECT_EQ(at3(21), 2.0f * c(2.0f * (std::sqrt(d3[1]) - std::sqrt(d3[0]))) - 1.0f);
        EXPECT_EQ(at3(26), 2.0f * c(2.0f * (d3[3] - d3[2])) - 1.0f);
        // Maps the id byte of the second nearest point to [-1, 1]: 0 gives -1 and 255 gives 1.
        EXPECT_EQ(at2(28), 2.0f * (float(id2[1]) / 255.0f) - 1.0f);
        EXPECT_EQ(at3(30), 2.0f * (float(id3[3]) / 255.0f) - 1.0f);

        // Each inverse basis is the negative of its partner; every cellular basis stays in [-1, 1].
        for (int slot = 5; slot <= 19; slot += 2) {
            EXPECT_EQ(at2(slot + 1), -at2(slot)) << slot;
            EXPECT_EQ(at3(slot + 1), -at3(slot)) << slot;
        }
        for (int slot = 5; slot <= 30; ++slot) {
            EXPECT_LE(std::fabs(at2(slot)), 1.0f) << slot;
            EXPECT_LE(std::fabs(at3(slot)), 1.0f) << slot;
        }
        // Slots 0 and 1 carry the same names, so only their values show that they are different
        // bases.
        EXPECT_NE(at2(0), at2(1));
    }
}

TEST_F(BasisTableTest, DestroyingOneTableKeepsTheOthersServedAndTheLastOneEmptiesThem)
{
    auto first = std::make_unique<CFractal>(1, 4.0f, 1.0f, 2.0f);
    const float p[3] = {0.3f, 0.6f, 0.0f};
    const float before = FractalSum2D(p, *first);
    // Kept only to compare addresses later; the record it points to is not read again.
    const CBasisFunction* oldRecord = BasisTable2D[7];
    {
        // The end of this block destroys one owner while the first still lives, which is what
        // triggers the rebuild.
        CFractal second(7, 3.0f, 1.0f, 2.0f);
    }
    // Rebuilt at once with new records, since the first still lives.
    EXPECT_TRUE(CBasisTable::Built());
    ASSERT_NE(BasisTable2D[7], nullptr);
    EXPECT_NE(BasisTable2D[7], oldRecord);
    EXPECT_EQ(FractalSumBySlot2D(p, 2.0f, 1, 1.0f, 1.0f), GradientNoise2D(p));
    {
        CFractal third(2, 3.0f, 1.0f, 2.0f);
        EXPECT_TRUE(CBasisTable::Built());
    }
    // The first fractal still gives the same sum, although the records have been replaced since it
    // was made.
    EXPECT_EQ(FractalSum2D(p, *first), before);
    first.reset();
    EXPECT_FALSE(CBasisTable::Built());
    // Holds only because the owners in the other tests are locals that end with their test; a
    // lasting owner elsewhere in the process would keep the count above 0.
    EXPECT_EQ(CBasisTable::LiveCount(), 0);
    for (int slot = 0; slot < kBasisSlots; ++slot) {
        EXPECT_EQ(BasisTable2D[slot], nullptr);
        EXPECT_EQ(BasisTable3D[slot], nullptr);
    }
    // An empty or unknown slot binds a basis that is 0 everywhere.
    EXPECT_EQ(BasisEvaluator2D(3)(p), 0.0f);
    EXPECT_EQ(BasisEvaluator2D(31)(p), 0.0f);
}

} // namespace
