/*
 * Keeps the radii and their whole-number forms in step, whichever of the two is edited; Type and
 * Drag both end in SetRing or SetTube.
 */
#include "quarn/edit/TorusRadiusEdit.h"

void STorusRadiusValues::Initialise(double ringRadius, double tubeRadius)
{
    ring = ringRadius;
    tube = tubeRadius;
    ringValue = int32_t(ring * kUnitsPerRadius);
    tubeValue = int32_t(tube * kUnitsPerRadius);
    outer = ring + tube;
    outerValue = int32_t(outer * kUnitsPerRadius);
}

void STorusRadiusValues::SetRing(int32_t value)
{
    ringValue = value;
    ring = double(value) / kUnitsPerRadius;
    outer = ring + tube;
    outerValue = int32_t(outer * kUnitsPerRadius);
}

void STorusRadiusValues::SetTube(int32_t value)
{
    tubeValue = value;
    tube = double(value) / kUnitsPerRadius;
    // With ring 2.0 and tube 0.5 outer is 2.5; SetTube(256) then makes tube 1.0, ring 1.5 and
    // ringValue 384.
    ring = outer - tube;
    // The ring's shown value follows, so that the Space key shows the ring as it now is.
    ringValue = int32_t(ring * kUnitsPerRadius);
}

bool STorusRadiusValues::Type(double& value, bool ringMode)
{
    // The limits are in 1/256 units: in ring mode 5000 becomes 4000 and answers true, while 300.7,
    // if in range, is stored as 300.
    const double low = ringMode ? tubeValue : kLowestTube;
    const double high = ringMode ? kHighestValue : outerValue;
    bool clamped = false;
    if (value > high || value < low) {
        value = value > high ? high : low;
        clamped = true;
    }
    if (ringMode)
        SetRing(int32_t(value));
    else
        SetTube(int32_t(value));
    return clamped;
}

void STorusRadiusValues::Drag(int32_t value, bool ringMode)
{
    if (ringMode)
        SetRing(value);
    else
        SetTube(value);
}
