#pragma once
// The light editor's direction ball: a shaded ball lit from a light's direction (a unit vector,
// y up), dragged to turn the direction, with the direction's altitude and azimuth in degrees.
// The ball is drawn with integer arithmetic from tables built once for its element's size.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"
#include "quarn/math/3dVector.h"

class CImElement;

// x becomes step times the integer part of x / step + 0.5 (x >= 0) or x / step - 0.5 (x < 0).
double QuantizeToStep(double x, double step);

struct SDirectionBall {
    static constexpr int32_t kDepthEntries = 1024;
    static constexpr int32_t kColourEntries = 275;
    static constexpr int32_t kMaxColourIndex = 270;

    int32_t width = 0;
    int32_t height = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    int32_t radius = 0;
    int32_t step = 0;  // one pixel in 1/1024 units of the radius, times 256
    int32_t edge = 0;  // squared distance (of 2^20) from which the rim fades
    int32_t fade = 0;
    int32_t ambient = 0;
    int32_t depth[kDepthEntries] = {};
    CImVector lit[kColourEntries];
    CImVector shadow[kColourEntries];

    // Builds the tables for an element of that size; false (tables cleared) for a ball narrower
    // than 2 pixels.
    bool Setup(int32_t elementWidth, int32_t elementHeight);
    // The ball's light vector for a direction (1024 = 1.0).
    void LightVector(const C3dVector& direction, int32_t& lightX, int32_t& lightY, int32_t& lightZ) const;
    // Draws the ball lit from direction into pixels (rowPixels pixels per row, the element's
    // height in rows); pixels outside the ball, or outside the element, are not written.
    void Draw(const C3dVector& direction, CImVector* pixels, int32_t rowPixels) const;
    // Whether a click at where (element coordinates) lies on the ball: within half the width of
    // the element's centre.
    bool Contains(double whereX, double whereY) const;
};

// Draws the ball lit from direction into the element's image and marks the image changed; 15
// when the element has no image.
int32_t DrawDirectionBall(const SDirectionBall& ball, const C3dVector& direction, CImElement* element);

// Turns direction by a mouse movement of (dx, dy) pixels: 200 pixels move the horizontal part by
// 1; a drag over the rim passes to the other hemisphere.
void DragDirection(C3dVector& direction, double dx, double dy);
// asin(y) in degrees, to the nearest 0.1.
double GetAltitude(const C3dVector& direction);
// The compass angle of the horizontal part in degrees (0 along +z, 90 along +x), to the
// nearest 0.1; 0 for a vertical direction.
double GetAzimuth(const C3dVector& direction);
// y = sin(degrees), the azimuth kept.
void SetAltitude(C3dVector& direction, double degrees);
// The horizontal part turned to degrees, y kept; the vector is normalised.
void SetAzimuth(C3dVector& direction, double degrees);
