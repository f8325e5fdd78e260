// The quick 3D preview: the grid is treated as a square that is turned, tilted and seen in
// perspective from four target widths away; cells are drawn as vertical spans from the far
// side to the near side, so nearer cells cover farther ones.

#include <algorithm>
#include <cmath>

#include "quarn/terrain/editor/Terrain3dPreview.h"

namespace {

constexpr double kPreviewPi = 3.14159265358979323846;

uint32_t ShadePreviewColour(uint32_t colour, double light)
{
    // Light above 1 can push a channel past 255, which would spill into its neighbour's bits
    // without the clamp. The top byte is set to 0xFF, which DrawTerrainPreview also uses to
    // recognise pixels already drawn.
    auto channel = [&](int32_t shift) {
        const double v = double((colour >> shift) & 0xFF) * light;
        return uint32_t(std::clamp(v, 0.0, 255.0)) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

} // namespace

CTerrain3dPreview::CTerrain3dPreview()
{
    // The ramp runs from white at index 0 to black at 255; drawing looks it up with 255 - (e >>
    // 8), so the highest ground is white.
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t g = 255 - k;
        colours[k] = g << 16 | g << 8 | g;
    }
}

void CTerrain3dPreview::SetColour(uint32_t index, uint32_t colour)
{
    // An index beyond the table is ignored, and the top byte is dropped because shading supplies
    // its own.
    if (index < 256)
        colours[index] = colour & 0x00FFFFFFu;
}

void CTerrain3dPreview::ClampPitch()
{
    pitch = std::clamp(pitch, kPitchMin, kPitchMax);
}

void CTerrain3dPreview::Turn(double yawStep, double pitchStep)
{
    // Yaw may grow without limit since only its sine and cosine are used; pitch moves a third as
    // fast and is held within its limits.
    yaw += yawStep * kStepAngle;
    pitch += pitchStep * kStepAngle / 3.0;
    ClampPitch();
}

C2iVector CTerrain3dPreview::SizeOfChoice(int32_t& choice)
{
    static constexpr int32_t kSizes[6][2] = {{256, 192}, {256, 256}, {384, 256}, {384, 384}, {512, 384}, {512, 512}};
    // The corrected choice is written back, so the caller's selection agrees with the size
    // returned.
    if (choice < 0 || choice > 5)
        choice = 0;
    return C2iVector(kSizes[choice][0], kSizes[choice][1]);
}

// Draws into pixels as the target's own top-left corner: target gives only the size, and stride is
// counted in pixels. The buffer is not cleared here, and the shadow strip fills only pixels whose
// top byte is 0, so the caller decides beforehand what counts as empty.
bool DrawTerrainPreview(const CiRect& target, int32_t stride, const CTerrain3dPreview& view, uint32_t* pixels,
                        const uint16_t* elevations, int32_t side, uint16_t lowerClip, uint16_t upperClip,
                        bool castShadows, bool wideOffsets, bool placeByTilt)
{
    const int32_t width = target.right - target.left;
    const int32_t height = target.bottom - target.top;
    if (!pixels || !elevations || side < 2 || width <= 0 || height <= 0 || stride < width)
        return false;
    const double pitch = std::clamp(view.pitch, CTerrain3dPreview::kPitchMin, CTerrain3dPreview::kPitchMax);
    const double cy = std::cos(view.yaw), sy = std::sin(view.yaw);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double distance = 4.0 * width;
    // At the centre the perspective factor is width / (4 * width) = 0.25, so width 400 and zoom 1
    // give w = 320, seen as about 80 pixels.
    const double w = width * view.zoom * 0.8;  // half side of the square before projection
    const double lift = w * view.scale;         // the height of the whole elevation range
    const int32_t centreX = width / 2;
    const int32_t centreY = placeByTilt ? int32_t(height - (height / 2) * (pitch / kPreviewPi) - 40) : height / 2;
    // std::clamp requires ordered limits, so the two clips may arrive in either order.
    const uint16_t low = std::min(lowerClip, upperClip), high = std::max(lowerClip, upperClip);

    struct SProjected { double x, y; };
    auto project = [&](double x, double y, double z) {
        const double xr = x * cy + z * sy;
        const double zr = -x * sy + z * cy;
        const double up = y * cp - zr * sp;
        const double toward = zr * cp + y * sp;
        // The floor of 1 keeps the divisor positive when zoomed ground reaches the eye or passes
        // it.
        const double f = width / std::max(1.0, distance - toward);
        return SProjected{centreX + xr * f, centreY - up * f};
    };
    auto elevation = [&](int32_t i, int32_t j) {
        return std::clamp(elevations[size_t(j) * size_t(side) + size_t(i)], low, high);
    };
    auto put = [&](int32_t x, int32_t y, uint32_t colour) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            pixels[size_t(y) * size_t(stride) + size_t(x)] = colour;
    };

    // Far to near: the order of i and j follows the turn so that depth grows along them.
    const int32_t iStart = sy > 0 ? side - 1 : 0, iStep = sy > 0 ? -1 : 1;
    // Depth towards the viewer is -x * sy + z * cy, so with sy > 0 the largest x is farthest and
    // with cy < 0 the largest z is. There is no depth buffer; this order alone hides what lies
    // behind.
    const int32_t jStart = cy < 0 ? side - 1 : 0, jStep = cy < 0 ? -1 : 1;
    const double cell = 2.0 * w / double(side - 1);
    const int32_t shadowDrop = wideOffsets ? 6 : 3;
    for (int32_t jj = 0; jj < side; ++jj) {
        const int32_t j = jStart + jj * jStep;
        for (int32_t ii = 0; ii < side; ++ii) {
            const int32_t i = iStart + ii * iStep;
            const uint16_t e = elevation(i, j);
            const double x = -w + cell * i, z = -w + cell * j;
            const double y = (double(e) / 65535.0 - 0.5) * lift;
            const SProjected top = project(x, y, z);
            const SProjected foot = project(x, -0.5 * lift, z);
            // The neighbouring corners reuse this cell's height, so each cell is a flat tile on a
            // column reaching down to the base.
            const SProjected right = project(x + cell, y, z);
            const SProjected near = project(x, y, z + cell);
            // Slope light from the upper left of the grid.
            const int32_t dx = int32_t(elevation(std::max(0, i - 1), j)) - elevation(std::min(side - 1, i + 1), j);
            const int32_t dz = int32_t(elevation(i, std::max(0, j - 1))) - elevation(i, std::min(side - 1, j + 1));
            // Multiplying by side turns a difference between cells into a slope across the whole
            // square, so a finer grid is lit alike. With side 256 and dx + dz = 512 the light is 1
            // + 131072 / 393210, about 1.33.
            double light = 1.0 + double(dx + dz) * double(side) / (65535.0 * 6.0);
            if (castShadows && dx + dz < 0)
                light *= 0.85;
            const uint32_t colour = ShadePreviewColour(view.colours[255 - (e >> 8)], std::clamp(light, 0.35, 1.35));
            const int32_t x0 = int32_t(std::floor(std::min({top.x, right.x, near.x})));
            const int32_t x1 = int32_t(std::ceil(std::max({top.x, right.x, near.x})));
            const int32_t y0 = int32_t(std::floor(std::min({top.y, right.y, near.y})));
            const int32_t y1 = int32_t(std::ceil(foot.y));
            // At least one pixel column is drawn even when the cell is narrower than a pixel. Rows
            // down to the near corner get the lit colour and the wall beneath gets 0.7 of it.
            for (int32_t px = x0; px <= std::max(x0, x1 - 1); ++px) {
                for (int32_t py = y0; py <= y1; ++py)
                    put(px, py, py <= y0 + std::max(1, int32_t(std::ceil(near.y)) - y0) ? colour
                                                                                    : ShadePreviewColour(colour, 0.7));
                for (int32_t py = y1 + 1; py <= y1 + shadowDrop; ++py)
                    if (py >= 0 && py < height && px >= 0 && px < width &&
                        (pixels[size_t(py) * size_t(stride) + size_t(px)] >> 24) == 0)
                        put(px, py, 0xFF101010u);
            }
        }
    }
    return true;
}
