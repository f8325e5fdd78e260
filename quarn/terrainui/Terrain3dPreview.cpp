// The quick 3D preview: the grid is treated as a square that is turned, tilted and seen in
// perspective from four target widths away, and the projected square is filled by the height
// map spans: a drop shadow in two passes, then the terrain.

#include "quarn/terrainui/Terrain3dPreview.h"

#include <algorithm>
#include <cmath>

#include "quarn/scene/PrimitiveRays.h"
#include "quarn/math/34Matrix.h"
#include "quarn/render/HeightMapSpans.h"

namespace {

constexpr double kPreviewPi = 3.14159265358979323846;

} // namespace

CTerrain3dPreview::CTerrain3dPreview()
{
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t g = 255 - k;
        colours[k] = g << 16 | g << 8 | g;
    }
}

void CTerrain3dPreview::SetColour(uint32_t index, uint32_t colour)
{
    if (index < 256)
        colours[index] = colour & 0x00FFFFFFu;
}

void CTerrain3dPreview::ClampPitch()
{
    pitch = std::clamp(pitch, kPitchMin, kPitchMax);
}

void CTerrain3dPreview::Turn(double yawStep, double pitchStep)
{
    yaw += yawStep * kStepAngle;
    pitch += pitchStep * kStepAngle / 3.0;
    ClampPitch();
}

C2iVector CTerrain3dPreview::SizeOfChoice(int32_t& choice)
{
    static constexpr int32_t kSizes[6][2] = {{256, 192}, {256, 256}, {384, 256}, {384, 384}, {512, 384}, {512, 512}};
    if (choice < 0 || choice > 5)
        choice = 0;
    return C2iVector(kSizes[choice][0], kSizes[choice][1]);
}

bool DrawTerrainPreview(const CiRect& target, int32_t stride, const CTerrain3dPreview& view, uint32_t* pixels,
                        const uint16_t* elevations, int32_t side, uint16_t lowerClip, uint16_t upperClip,
                        bool castShadows, bool wideOffsets, bool placeByTilt)
{
    const int32_t width = target.right - target.left;
    const int32_t height = target.bottom - target.top;
    if (!pixels || !elevations || side < 2 || width <= 0 || height <= 0 || stride < width)
        return false;
    SPreviewRaster& raster = PreviewRaster();
    raster.clipLeft = 0;
    raster.clipTop = 0;
    raster.pixels = pixels;
    raster.stride = stride;
    raster.width = width;
    raster.height = height;
    raster.colourMap = nullptr;

    C34Matrix m = C34Matrix::Identity();
    m.RotateY(-view.yaw);
    m.RotateX(-view.pitch);
    m.TranslateBy(C3dVector(0, 0, 4.0 * width));
    const double v = placeByTilt ? height - (height / 2) * (view.pitch / kPreviewPi) - 40 : double(height / 2);
    const int32_t c = int32_t(v);
    const double w = width * view.zoom;
    C3dVector corners[4] = {C3dVector(-w, 0, -w), C3dVector(w, 0, -w), C3dVector(w, 0, w), C3dVector(-w, 0, w)};
    for (C3dVector& corner : corners)
        corner = TransformPoint34(corner, m);
    // The square's tilt towards the eye sets how tall the elevations stand.
    C3dVector n;
    C3dVector::Cross(corners[1] - corners[0], n, corners[2] - corners[1]);
    n.Normalize();
    const double s = std::sqrt(n.x * n.x + n.y * n.y);
    const int32_t heightScale = int32_t(s * 65536.0 * view.zoom * view.scale);
    // The view's colours go from the top level down; the spans index by elevation byte.
    uint32_t palette[256];
    for (int32_t k = 0; k < 256; ++k)
        palette[k] = view.colours[255 - k];
    SetPreviewRaster(side, side, elevations, side, heightScale, 256 - (lowerClip >> 8), 256 - (upperClip >> 8),
                     palette);
    const int32_t middle = width / 2;
    const bool drawn = DrawProjectedTerrain(corners, middle, c + (wideOffsets ? 30 : 15), side, 2, w) &&
                       DrawProjectedTerrain(corners, middle + 5, c + (wideOffsets ? 20 : 10), side, 2, w) &&
                       DrawProjectedTerrain(corners, middle, c, side, castShadows ? 1 : 0, w);
    // The state must not keep pointers into the caller's memory.
    raster.pixels = nullptr;
    raster.grid = nullptr;
    raster.palette = nullptr;
    return drawn;
}
