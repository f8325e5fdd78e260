#pragma once
// The colour field of the colour pickers: a 150 x 100 image with a hue bar (rows 0 to 9, the hues
// 360 down to 0 from left to right) above a saturation and value field for one hue (rows 10 to 99:
// value falls downwards from full, saturation grows to the right to full at the last column); and
// the HSV to RGB conversion that the
// field, the pie chart and the colour pickers share.

#include <cstdint>

class CImage;
class CSpoolSys;

constexpr int32_t kColourFieldWidth = 150;
constexpr int32_t kColourFieldHeight = 100;
constexpr int32_t kColourFieldBarRows = 10;

// hue in degrees (360 counts as 0), saturation and value 0 to 1; rgb from 0 to 1. A hue outside
// 0 to 360 leaves rgb as it was.
void HsvToRgb(float rgb[3], float hue, float saturation, float value);

// Makes the image in system with the bar and the field of hue 0, keeps it in owner (the old one
// deleted) and answers it; null, owner unchanged, when it cannot be made.
CImage* BuildColorFieldImage(CSpoolSys* system, CImage*& owner);
// Recomputes the field rows for the hue.
void DrawColorField(CImage* image, float hue);
