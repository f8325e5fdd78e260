/*
 * Copies a gradient by emptying and refilling the destination's pivots, colour before alpha.
 */
#include "quarn/light/GradientLookup.h"

int32_t CopyGradient(C3dGradient& destination, const C3dGradient& source)
{
    // Without this test, clearing the destination would also empty the source before it is copied.
    if (&destination == &source)
        return 0;
    destination.ClearColorPivots();
    destination.firstSetting = source.firstSetting;
    if (const int32_t err = destination.CopyColorPivots(source))
        return err;
    destination.ClearAlphaPivots();
    destination.secondSetting = source.secondSetting;
    return destination.CopyAlphaPivots(source);
}

void SetGelGradient(C3dGradient& destination, const C3dGradient& source) { (void)CopyGradient(destination, source); }
