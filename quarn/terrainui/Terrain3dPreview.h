#pragma once
// CTerrain3dPreview: the view of the terrain editor's quick 3D preview (its zoom, height
// factor, turn and tilt, and a colour for each elevation level), and DrawTerrainPreview, the
// routine that draws a height grid under that view into 32-bit pixels without ray tracing.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

class CTerrain3dPreview {
public:
    static constexpr double kPitchMin = 0.1;
    static constexpr double kPitchMax = double(1.4746f);
    static constexpr double kZoomMin = 0.1, kZoomMax = 8.0;
    static constexpr double kScaleMin = 0.2, kScaleMax = 2.0;
    // One degree of turn or tilt per pointer pixel, as the editor's drag uses it.
    static constexpr double kStepAngle = 0.0174955558;
    static constexpr double kSpinStep = 0.15714;

    CTerrain3dPreview();
    virtual ~CTerrain3dPreview() = default;

    // Stores the colour of level index (0..255); larger indexes are ignored.
    void SetColour(uint32_t index, uint32_t colour);
    // Turns by the yaw step and tilts by a third of the pitch step (degrees), the tilt kept
    // within kPitchMin..kPitchMax.
    void Turn(double yawStep, double pitchStep);
    void ClampPitch();

    // Width and height of a size choice 0..5; other choices become 0.
    static C2iVector SizeOfChoice(int32_t& choice);

    uint32_t colours[256];  // 0x00RRGGBB; index 255 - elevation / 256
    double zoom = 1.5;
    double scale = 0.55;    // height factor; multiplies with zoom
    double yaw = 0.7;       // turn about the vertical axis, radians, not wrapped
    double pitch = 0.4;     // tilt, radians
};

// Draws the elevations (side x side, row after row) as a turned, tilted and projected square
// into the pixels (stride pixels a row, from the first pixel); only the target's size is used.
// Elevations above upperClip are drawn flattened at it, those below lowerClip not at all.
// castShadows adds shadows cast across the terrain, wideOffsets widens the drop shadow,
// placeByTilt moves the square up as the view tilts. False for a target or grid that cannot
// be drawn, and never when a pass draws.
bool DrawTerrainPreview(const CiRect& target, int32_t stride, const CTerrain3dPreview& view, uint32_t* pixels,
                        const uint16_t* elevations, int32_t side, uint16_t lowerClip, uint16_t upperClip,
                        bool castShadows, bool wideOffsets, bool placeByTilt);
