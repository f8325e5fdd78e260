#pragma once
// Marks of a time strip (ticks and labels) and their drawing, shared by the time room's scale
// and ruler strips.

#include <cstdint>
#include <string>
#include <vector>

class CFoStyle;
class CImage;
class CiRect;

struct STimeRulerTick {
    int32_t position;  // pixel column (horizontal strip) or row (vertical strip)
    int32_t length;    // pixels from the bottom row (horizontal) or left column (vertical)
};
struct STimeRulerLabel {
    int32_t x;
    int32_t y;
    std::string text;
};
struct STimeRulerMarks {
    std::vector<STimeRulerTick> ticks;
    std::vector<STimeRulerLabel> labels;
};

// Draws the marks into rect of the image (its logical coordinates): each tick a run of its
// length up from the bottom row (horizontal) or right from the left column (vertical), in the
// style's colour (black without one), nothing outside the rectangle; then, with a style, each
// label with the top of its text at its position, its left edge there or (centreLabels) half the
// text's width before it plus 1. 0, 9 when the image cannot be written, or a label's error.
int32_t DrawTimeRulerMarks(const CiRect& rect, CImage* image, const STimeRulerMarks& marks, const CFoStyle* style,
                           bool vertical, bool centreLabels);
