#pragma once
// The sky lab's value gestures: a click or drag on a slider's bar, and the two-axis drag of an
// item label. Every value they change goes through CSkyLab::SetControlValue; during a drag no
// apply step runs, it runs once when the button is released.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;
class CPlatformData;
class CSkyLab;

// The button procedure of every slider (user datum 0 its index, user datum 2 the CSkyLab): a
// press on the bar sets the value from the press and drags it by the slider's drag step per
// pixel; a press on the number opens the value pop-up (SkyLabNumberProc). 0.
int32_t SkyLabSliderButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The value a typed HDRI sample count stands for on the quality slider: trunc(log2 n + 0.5) x 12
// - 44 within 0-100; counts below 1 give 0.
float SkyLabTypedHdriQuality(float n);
// The slider value of a typed HDRI radius: 5 below 10, n / 2 below 100, (n + 800) / 18 below
// 1000, else 100.
float SkyLabTypedHdriRadius(float n);
// Drags the two sliders of an item label from the desktop point start: right raises the
// horizontal one, up the vertical one, one unit a pixel; nothing when both are missing.
void SkyLabTrackItemLabel(CSkyLab& lab, const C2iVector& start, CElement* horizontal, CElement* vertical);
// Drags one control sideways from the desktop point start, one unit a pixel: while the control
// was active when the drag began; the apply step once on release.
void SkyLabTrackDragLabel(CSkyLab& lab, const C2iVector& start, CElement* control);
