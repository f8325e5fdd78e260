#pragma once
// The pulsing image of a user-interface element: each call moves the element's shown picture
// 20/256 further between image a of its image list (the current one) and image a + 1, turning
// back at either end. The caller paces the calls with the pulse timer.

#include <cstdint>

#include "fulcrum/core/Timer.h"

class CImElement;

// Process-wide: the blend level (0 ... 256), the step (+20 or -20) and the time of the last
// pulse.
struct SPulseState {
    int32_t level = 0;
    int32_t step = 20;
    CTimer timer;
};
SPulseState& PulseState();

// 0; 6 without an image list, image a or image a + 1; 9 when the picture cannot be made.
int32_t PulseElementImage(CImElement* element);
