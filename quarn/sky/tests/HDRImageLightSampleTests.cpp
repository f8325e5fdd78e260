/*
 * Checks how a dense set of coloured directions is reduced to a small set of light samples.
 * Directions are sorted into a grid of 180 by 360 one-degree cells, and the grid is divided by
 * repeated cuts at half the energy into regions that can yield a sample. ExtractLightSamples reads
 * its input from the image's direction and colour arrays and leaves its result in the same arrays,
 * so they must be filled again before another run. The grid lookup and a single cutting step are
 * also tested on their own.
 */
#include "quarn/sky/3dHDRImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"

namespace {

class HDRImageLightSampleTest : public PooledTest {
protected:
    C3dHDRImage image;

    // Replaces the directions, the colours and the separate count together; the count is a field
    // of its own and has to agree with the array sizes before an extraction.
    void Dense(std::initializer_list<std::pair<C3dVector, C3dColor>> samples)
    {
        image.lightDirections.clear();
        image.lightColors.clear();
        for (const auto& s : samples) {
            image.lightDirections.push_back(s.first);
            image.lightColors.push_back(s.second);
        }
        image.lightSampleCount = int32_t(samples.size());
    }
    void ExpectAllFinite()
    {
        for (int32_t k = 0; k < image.lightSampleCount; ++k) {
            const C3dColor& c = image.lightColors[size_t(k)];
            // One NaN or infinite channel makes the sum non-finite, so a single test covers the
            // three.
            EXPECT_TRUE(std::isfinite(c.r + c.g + c.b)) << "sample " << k;
            EXPECT_TRUE(std::isfinite(image.lightEnergies[size_t(k)])) << "sample " << k;
        }
    }
    // Stored row by row: the cell of a row and column is at row * 360 + column.
    static std::vector<double> Grid() { return std::vector<double>(180 * 360, 0.0); }
};

} // namespace

TEST_F(HDRImageLightSampleTest, DirectionsFallInTheNearestOneDegreeCell)
{
    // Radians per degree.
    const double deg = 0.017453292519943295;
    // The polar angle is measured from +y, the azimuth from +x towards +z: at(90, 90) is (0, 0,
    // 1).
    auto at = [&](double theta, double phi) {
        return C3dVector(std::sin(theta * deg) * std::cos(phi * deg), std::cos(theta * deg),
                         std::sin(theta * deg) * std::sin(phi * deg));
    };
    // Angles are rounded to whole degrees and then wrapped. An azimuth of 359.6 becomes 360 and so
    // column 0; a polar angle of 179.6 becomes 180, which is one past the last row, 179, and lands
    // in row 0.
    const struct {
        const char* what;
        C3dVector direction;
        int32_t row, column;
    } cases[] = {
        {"+y", C3dVector(0, 1, 0), 0, 0},
        {"-y wraps to row 0", C3dVector(0, -3, 0), 0, 0},
        {"azimuth 359.6 rounds up to column 0", at(90, 359.6), 90, 0},
        {"azimuth 90.4 stays", at(90, 90.4), 90, 90},
        {"polar 45.7 rounds up", at(45.7, 200.2), 46, 200},
        {"polar 179.6 wraps to row 0", at(179.6, 10), 0, 10},
    };
    for (const auto& c : cases) {
        // Starts outside the grid, so an output that was not written fails the comparison.
        int32_t row = -1, column = -1;
        ASSERT_TRUE(LightSampleGridCell(c.direction, row, column)) << c.what;
        EXPECT_EQ(row, c.row) << c.what;
        EXPECT_EQ(column, c.column) << c.what;
    }
    int32_t row, column;
    // A NaN has no cell. The caller learns it from the result and must not use row and column
    // then.
    EXPECT_FALSE(LightSampleGridCell(C3dVector(NAN, 0, 1), row, column));
}

TEST_F(HDRImageLightSampleTest, ALitSphereGivesFiniteSamplesOfUnitDirections)
{
    // A dense sampling of the whole sphere, red, as the lighting preparation makes it.
    std::vector<std::pair<C3dVector, C3dColor>> samples;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        // Equal steps in y cover equal areas of the sphere, and the fixed turn of about 137.5
        // degrees spreads the points around it. The half step keeps y off the poles: it runs from
        // 0.99975 to -0.99975, so r is not zero.
        const double y = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - y * y), a = 2.399963229728653 * i;
        samples.push_back({C3dVector(r * std::cos(a), y, r * std::sin(a)), C3dColor(0.5f, 0.0f, 0.0f)});
    }
    for (float saturation : {1.0f, 0.0f}) {
        SCOPED_TRACE(saturation);
        // The run before has overwritten these arrays with its result, so the dense input is
        // copied in afresh for the second saturation.
        image.lightDirections.clear();
        image.lightColors.clear();
        for (const auto& s : samples) {
            image.lightDirections.push_back(s.first);
            image.lightColors.push_back(s.second);
        }
        image.lightSampleCount = n;
        image.saturation = saturation;
        // Has to show up below as specular energies twice the plain ones.
        image.specularity = 2.0f;
        image.ExtractLightSamples(6);
        ASSERT_GT(image.lightSampleCount, 4);
        ExpectAllFinite();
        ASSERT_EQ(image.lightEnergies.size(), image.lightDirections.size());
        for (int32_t k = 0; k < image.lightSampleCount; ++k) {
            const C3dVector& d = image.lightDirections[size_t(k)];
            EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-9);
            const C3dColor& c = image.lightColors[size_t(k)];
            // With saturation 1 the red stays pure; with 0 the three channels must come out equal.
            if (saturation == 1.0f) {
                EXPECT_GT(c.r, 0.0f);
                EXPECT_EQ(c.g, 0.0f);
            } else {
                EXPECT_FLOAT_EQ(c.g, c.r);  // grey
                EXPECT_FLOAT_EQ(c.b, c.r);
            }
            EXPECT_GT(image.lightEnergies[size_t(k)], 0.0);
            EXPECT_DOUBLE_EQ(image.specularEnergies[size_t(k)], 2.0 * image.lightEnergies[size_t(k)]);
        }
    }
}

TEST_F(HDRImageLightSampleTest, BlackRegionsLeaveNoSampleButKeepTheirSlots)
{
    Dense({{C3dVector(1, 0, 0), C3dColor(0, 0, 0)}, {C3dVector(0, 0, 1), C3dColor(0.00001f, 0, 0)}});
    image.ExtractLightSamples(8);
    // The count, not the array size, says how many samples are valid. Readers must stop at
    // lightSampleCount, since slots of dropped regions remain in the arrays behind it.
    EXPECT_EQ(image.lightSampleCount, 0);
    EXPECT_FALSE(image.lightEnergies.empty());
    EXPECT_EQ(image.lightEnergies.size(), image.lightColors.size());
}

TEST_F(HDRImageLightSampleTest, AllEnergyInTheFirstColumnCutsOffAnEmptyHalfThatYieldsNothing)
{
    // The first cut index is -1 here: the empty half must be skipped, not divided by zero.
    Dense({{C3dVector(0, 1, 0), C3dColor(1, 1, 1)}});
    image.ExtractLightSamples(12);
    ExpectAllFinite();
    // Passes with no samples as well; the point is that a sample that is kept carries energy.
    for (int32_t k = 0; k < image.lightSampleCount; ++k)
        EXPECT_GT(image.lightEnergies[size_t(k)], 0.0);
}

TEST_F(HDRImageLightSampleTest, DepthOneLeavesOneRegionTooLargeToKeep)
{
    Dense({{C3dVector(1, 0, 0), C3dColor(1, 1, 1)}, {C3dVector(0, 0, 1), C3dColor(1, 0, 0)}});
    image.ExtractLightSamples(1);
    EXPECT_EQ(image.lightSampleCount, 0);
    // Unlike with black regions, no slots are left either.
    EXPECT_TRUE(image.lightEnergies.empty());
}

TEST_F(HDRImageLightSampleTest, AMedianCutSplitsTheLongerSideAtHalfTheEnergy)
{
    std::vector<double> grid = Grid();
    auto at = [&](int row, int column) -> double& { return grid[size_t(row * 360 + column)]; };
    // Rectangles are given as top, left, bottom, right, with both ends belonging to the region. In
    // the first case the cells in columns 0 to 3 have a total energy of 4; half of it is reached
    // at column 1, so one part ends with right = 1 and the other begins with left = 2.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> hot;  // cells of energy 1
        CRect region;
        std::vector<CRect> expected;
    } cases[] = {
        {"even columns cut after the second", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, CRect(0, 0, 2, 4),
         {CRect(0, 0, 2, 1), CRect(0, 2, 2, 4)}},
        {"rows when taller", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, CRect(0, 0, 4, 2), {CRect(0, 0, 1, 2), CRect(2, 0, 4, 2)}},
        {"all in the first column: an empty half", {{0, 0}}, CRect(0, 0, 2, 4), {CRect(0, 0, 2, -1), CRect(0, 0, 2, 4)}},
        {"one cell wide stays", {{0, 0}}, CRect(0, 0, 5, 1), {CRect(0, 0, 5, 1)}},
        {"no energy cuts at the first", {}, CRect(0, 0, 2, 4), {CRect(0, 0, 2, 0), CRect(0, 1, 2, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The grid is shared by the cases, so the hot cells of the last one must go.
        std::fill(grid.begin(), grid.end(), 0.0);
        for (const auto& cell : c.hot)
            at(cell.first, cell.second) = 1.0;
        CLightRegionList regions{c.region};
        // Replaces the list in place, the lower part of a cut before the upper one.
        SplitLightRegions(regions, grid.data());
        // Stops here on a wrong count, as the loop indexes the expected list with the same i.
        ASSERT_EQ(regions.size(), c.expected.size());
        for (size_t i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(regions[i].top, c.expected[i].top) << i;
            EXPECT_EQ(regions[i].left, c.expected[i].left) << i;
            EXPECT_EQ(regions[i].bottom, c.expected[i].bottom) << i;
            EXPECT_EQ(regions[i].right, c.expected[i].right) << i;
        }
    }
}
