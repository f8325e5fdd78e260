#pragma once
// The fly-around camera: a modal tour of the scene through a camera of its own that circles the
// scene's bounds, started by the menu command 'flya'. The tour runs its own message loop: the
// left button or Escape end it and give the view back; Return ends it and copies the tour's
// view onto the director's camera (when that was the view) or the main camera (keyed in
// animation mode); Space pauses; Up and Down change the spin; 'A' switches the animation's
// playback, 'Q' waiting for the next tick between frames and 'S' whether leaf materials are
// evaluated at each step while the OpenGL preview shows the tour (they are left out otherwise).

#include <cstdint>

class CDocWindow;

// The tour's settings and how it ended, for the caller and the tests.
struct SFlyAroundResult {
    bool kept = false;        // ended by Return
    int32_t frames = 0;       // frames drawn
    double spin = -0.075;     // the spin per frame when it ended
    bool materialsInPreview = false;  // 'S': leaf materials evaluated while the preview shows
};

// Runs the tour over the window's document: 0 when it ended (out: how), else the first error
// of making its camera or drawing. The pointer and the view's camera are put back in every
// case; the tour also ends, as Escape would, when the program leaves the front.
int32_t FlyAroundCamera(CDocWindow& window, SFlyAroundResult* result = nullptr);
