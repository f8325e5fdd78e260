// Reduction of the HDRI image's dense light samples to a few by a median cut on a one-degree
// longitude-latitude grid.

#include <algorithm>
#include <cmath>
#include <vector>

#include "quarn/sky/3dHDRImage.h"

namespace {

// Replaces many small lights by a few that stand for regions of similar energy. The samples are
// summed into grid cells, SplitLightRegions halves the regions by energy pass after pass, and each
// region that remains becomes one light at its energy-weighted centre. Rows are degrees from +y
// and columns degrees of azimuth, and region edges are inclusive cell numbers held as floats.
// ExtractLightSamples overwrites the sample arrays it read, so a second call reduces the already
// reduced lights. The weight getters then read the stored energies.
constexpr int32_t kLightGridRows = 180;
constexpr int32_t kLightGridColumns = 360;
constexpr double kLightGridDegrees = 57.29577951308232;
constexpr double kLightGridRadians = 0.017453292519943295;

// The energy of a cell; 0 outside the grid, which only empty regions reach.
double CellEnergy(const double* grid, int32_t row, int32_t column)
{
    if (row < 0 || row >= kLightGridRows || column < 0 || column >= kLightGridColumns)
        return 0.0;
    return grid[row * kLightGridColumns + column];
}

// The cut after index m of sums s: the first running sum above half the total, or the one
// before it when that lies at least as near the half; 0 when none exceeds it. -1 is possible.
int32_t MedianCutIndex(const std::vector<double>& s)
{
    // For {1, 1, 1, 1} the half is 2; the sum first exceeds it at index 2, but the sum before it
    // is exactly 2, so the cut is 1. For {4, 0, 0} the first entry holds everything, the distances
    // tie at 2 and the cut is -1.
    double total = 0.0;
    for (double v : s)
        total += v;
    const double half = total / 2.0;
    double running = 0.0;
    for (int32_t i = 0; i < int32_t(s.size()); ++i) {
        const double before = running;
        running += s[size_t(i)];
        if (running > half)
            return running - half >= half - before ? i - 1 : i;
    }
    return 0;
}

float RegionArea(const CRect& r)
{
    // Edges are inclusive, so this is smaller than the cell count: the whole grid gives 179 x 359
    // = 64261. A single row or column gives 0 and an empty region can go negative, which keeps
    // both under the size threshold.
    return (r.right - r.left) * (r.bottom - r.top);
}

// (row, column) pairs: a sum divided by a number, (0, 0) for a divisor near zero.
struct SCellPair {
    double row = 0.0, column = 0.0;
    SCellPair Divided(double d) const
    {
        if (d > -1e-9 && d < 1e-9)
            return SCellPair();
        return SCellPair{row / d, column / d};
    }
};

} // namespace

bool LightSampleGridCell(const C3dVector& d, int32_t& row, int32_t& column)
{
    double theta, phi;
    const double xz = d.x * d.x + d.z * d.z;
    if (xz < 1e-20) {
        theta = d.y > 0.0 ? 0.0 : 3.14159265358979323846;
        phi = 0.0;
    } else {
        const double length = std::sqrt(xz + d.y * d.y);
        theta = std::acos(std::clamp(d.y / length, -1.0, 1.0));
        phi = std::acos(std::clamp(d.x / std::sqrt(xz), -1.0, 1.0));
        // acos covers only half a turn; the sign of z picks the other half. Direction (0, 0, -1)
        // has acos 90 degrees and becomes 270.
        if (d.z < 0.0)
            phi = 2.0 * 3.14159265358979323846 - phi;
    }
    // Must come before the integer conversions, which are undefined for NaN. On false, row and
    // column are not set.
    if (!std::isfinite(theta) || !std::isfinite(phi))
        return false;
    theta *= kLightGridDegrees;
    phi *= kLightGridDegrees;
    row = int32_t(theta);
    column = int32_t(phi);
    if (row >= kLightGridRows)
        row = 0;
    if (column >= kLightGridColumns)
        column = 0;
    if (theta - std::trunc(theta) > 0.5)
        row = (row + 1) % kLightGridRows;
    // Azimuth is periodic, so 359.7 degrees rounds up to column 0. An exact half rounds down.
    if (phi - std::trunc(phi) > 0.5)
        column = (column + 1) % kLightGridColumns;
    return true;
}

// Replaces the list by its halves, cutting each region across its longer side where the energy
// balances. Regions with an edge difference of 1 pass through uncut, so the list at most doubles.
void SplitLightRegions(CLightRegionList& regions, const double* energyGrid)
{
    CLightRegionList result;
    result.reserve(regions.size() * 2);
    std::vector<double> sums;
    for (const CRect& r : regions) {
        const int32_t w = int32_t(r.right - r.left);
        const int32_t h = int32_t(r.bottom - r.top);
        if (w == 1 || h == 1) {
            result.push_back(r);
            continue;
        }
        const int32_t top = int32_t(r.top), left = int32_t(r.left);
        const bool acrossColumns = h < w;
        const int32_t n = acrossColumns ? w : h;
        sums.assign(size_t(n > 0 ? n : 0), 0.0);
        for (int32_t i = 0; i < n; ++i) {
            double s = 0.0;
            if (acrossColumns)
                for (int32_t row = top; row < top + h; ++row)
                    s += CellEnergy(energyGrid, row, left + i);
            else
                for (int32_t column = left; column < left + w; ++column)
                    s += CellEnergy(energyGrid, top + i, column);
            sums[size_t(i)] = s;
        }
        const int32_t m = MedianCutIndex(sums);
        if (m == n) {
            result.push_back(r);
            continue;
        }
        const float cut = float(m);
        if (acrossColumns) {
            // The second part starts one cell after the cut because edges are inclusive: cut 100
            // of columns 0 to 359 gives 0 to 100 and 101 to 359. A cut of -1 gives an empty first
            // part and the whole region as the second.
            result.push_back(CRect(r.top, r.left, r.bottom, r.left + cut));
            result.push_back(CRect(r.top, r.left + cut + 1.0f, r.bottom, r.right));
        } else {
            result.push_back(CRect(r.top, r.left, r.top + cut, r.right));
            result.push_back(CRect(r.top + cut + 1.0f, r.left, r.bottom, r.right));
        }
    }
    regions.swap(result);
}

void C3dHDRImage::ExtractLightSamples(double depth)
{
    const size_t cells = size_t(kLightGridRows) * kLightGridColumns;
    std::vector<float> colorGrid(cells * 3, 0.0f);
    std::vector<double> energyGrid(cells, 0.0);

    // Bin the dense samples by their polar angle (0 at +y) and azimuth, rounded to the degree.
    const int32_t inputs = std::max<int32_t>(
        0, std::min<int32_t>(lightSampleCount, int32_t(std::min(lightDirections.size(), lightColors.size()))));
    for (int32_t k = 0; k < inputs; ++k) {
        int32_t row, column;
        if (!LightSampleGridCell(lightDirections[size_t(k)], row, column))
            continue;
        float* cell = &colorGrid[(size_t(row) * kLightGridColumns + size_t(column)) * 3];
        const C3dColor& c = lightColors[size_t(k)];
        cell[0] += c.r;
        cell[1] += c.g;
        cell[2] += c.b;
    }
    for (size_t i = 0; i < cells; ++i) {
        const float* c = &colorGrid[i * 3];
        // Energy is the cell's mean channel scaled by the input sample count. That factor is the
        // same for each cell, so it changes the stored energies but not the balance of the cuts.
        // It has to be read before lightSampleCount is overwritten at the end.
        const float mean = float(0.333333 * float(c[0] + c[1] + c[2]));
        energyGrid[i] = 0.33333 * lightSampleCount * mean;
    }

    CLightRegionList regions{CRect(0.0f, 0.0f, float(kLightGridRows - 1), float(kLightGridColumns - 1))};
    // Each pass doubles the regions; a depth beyond what any quality asks (12) would only
    // exhaust memory.
    const int32_t passes = depth >= 2.0 ? int32_t(std::min(depth, 13.0)) - 1 : 0;
    for (int32_t pass = 0; pass < passes; ++pass)
        SplitLightRegions(regions, energyGrid.data());
    std::stable_sort(regions.begin(), regions.end(),
                     [](const CRect& a, const CRect& b) { return RegionArea(a) < RegionArea(b); });

    // Regions above half the mean area are cut again, at most twice; what is still too large
    // after that is dropped.
    const float threshold = float(32400 / int32_t(regions.size()));
    for (int round = 0;; ++round) {
        const size_t startSize = regions.size();
        CLightRegionList kept, large;
        size_t count = 1;
        for (const CRect& r : regions) {
            if (RegionArea(r) > threshold) {
                large.push_back(r);
            } else {
                kept.push_back(r);
                ++count;
            }
        }
        // The small regions take over before the exit test, so leaving the loop here is what
        // discards the large ones.
        regions.swap(kept);
        if (count >= startSize || round == 2)
            break;
        SplitLightRegions(large, energyGrid.data());
        regions.insert(regions.end(), large.begin(), large.end());
    }

    // The old samples are already summed into the grids, so their arrays can be reused. They are
    // sized for the upper limit; entries past the final lightSampleCount keep their defaults.
    const size_t outputs = regions.size();
    lightDirections.assign(outputs, C3dVector());
    lightColors.assign(outputs, C3dColor());
    lightEnergies.assign(outputs, 0.0);
    specularEnergies.assign(outputs, 0.0);
    int32_t k = 0;
    for (const CRect& r : regions) {
        double energy = 0.0;
        float color[3] = {0.0f, 0.0f, 0.0f};
        SCellPair centroid;
        const int32_t top = std::max(int32_t(r.top), 0), bottom = std::min(int32_t(r.bottom), kLightGridRows - 1);
        const int32_t left = std::max(int32_t(r.left), 0);
        const int32_t right = std::min(int32_t(r.right), kLightGridColumns - 1);
        for (int32_t row = top; row <= bottom; ++row) {
            for (int32_t column = left; column <= right; ++column) {
                const size_t i = size_t(row) * kLightGridColumns + size_t(column);
                const double e = energyGrid[i];
                energy += e;
                // Weighted by energy, so bright cells dominate: grey cells of 1 and 3 have
                // energies in the ratio 1 to 3 and average to (1 + 9) / 4 = 2.5.
                for (int ch = 0; ch < 3; ++ch)
                    color[ch] += float(e) * colorGrid[i * 3 + size_t(ch)];
                centroid.row += e * row;
                centroid.column += e * column;
            }
        }
        centroid = centroid.Divided(energy);
        // A region without energy (an empty half of a cut among them) has no colour.
        C3dColor c;
        if (!(energy > -1e-9 && energy < 1e-9))
            c.SetRGB(float(color[0] / energy), float(color[1] / energy), float(color[2] / energy));
        // Skipping without advancing k packs the remaining lights at the front of the arrays.
        if (std::fabs(c.r) + std::fabs(c.g) + std::fabs(c.b) <= 0.0001f)
            continue;
        const double theta = std::trunc(centroid.row) * kLightGridRadians;
        const double phi = std::trunc(centroid.column) * kLightGridRadians;
        // Inverts LightSampleGridCell, so the axes and the sense of the azimuth must agree with
        // it.
        lightDirections[size_t(k)] =
            C3dVector(std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta));
        if (saturation != 1.0f) {
            const float g = float(0.59 * c.g + 0.30 * c.r + 0.11 * c.b);
            C3dColor::Lerp(C3dColor(g, g, g), C3dColor(c), c, saturation);
        }
        lightColors[size_t(k)] = c;
        lightEnergies[size_t(k)] = energy;
        specularEnergies[size_t(k)] = energy * specularity;
        ++k;
    }
    lightSampleCount = k;
}

bool C3dHDRImage::LightDiffuseWeight(int32_t index, double& out) const
{
    if (index < 0 || size_t(index) >= lightEnergies.size())
        return false;
    // The intensity is applied on reading, so changing it needs no new extraction. An index past
    // lightSampleCount but inside the array succeeds with 0 after an extraction.
    out = intensity * lightEnergies[size_t(index)];
    return true;
}

bool C3dHDRImage::LightSpecularWeight(int32_t index, double& out) const
{
    if (index < 0 || size_t(index) >= specularEnergies.size())
        return false;
    // The specularity was multiplied in during extraction; a later change to it does not show
    // here.
    out = specularEnergies[size_t(index)];
    return true;
}
