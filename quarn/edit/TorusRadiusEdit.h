#pragma once
// The values of the torus radius dialog: both radii in object units and as whole numbers of
// 1/256 units, which the dialog shows and the user types or drags. The dialog edits the tube
// radius, or the ring radius while the Space key is held. Changing the tube keeps the outer
// radius (ring + tube); changing the ring keeps the tube.

#include <cstdint>

struct STorusRadiusValues {
    static constexpr int32_t kUnitsPerRadius = 256;
    static constexpr int32_t kHighestValue = 4000;  // 15.625 units
    static constexpr int32_t kLowestTube = 1;

    double ring = 0.0;   // R
    double tube = 0.0;   // r
    int32_t ringValue = 0;
    int32_t tubeValue = 0;
    int32_t outerValue = 0;
    double outer = 0.0;  // R + r

    // From a torus's radii.
    void Initialise(double ringRadius, double tubeRadius);
    // A typed value for the ring (ringMode) or the tube. A value outside the range (ring: tube
    // value .. 4000; tube: 1 .. outer value) is clamped; answers whether it was (the dialog
    // then shows the clamped value and beeps). value receives what the field shows.
    bool Type(double& value, bool ringMode);
    // A dragged value, already within its range.
    void Drag(int32_t value, bool ringMode);
    // What the field shows in the mode.
    int32_t Shown(bool ringMode) const { return ringMode ? ringValue : tubeValue; }

private:
    void SetRing(int32_t value);
    void SetTube(int32_t value);
};
