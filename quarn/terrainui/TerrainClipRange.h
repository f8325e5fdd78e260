#pragma once
// The colouring of the terrain editor's previews from its gradient table, its gradient offset
// and its clip range, the clip brackets' drag, and the grid work of the crop square's "crop"
// and "fit" commands.

#include <cstdint>

struct SGridFrame;

// The colour of ramp row i (0..257; palette entry k = 256 - i): above the clip range the
// colour of table entry 0 darkened, below it that of entry 257 darkened, else the gradient
// entry rotated by the offset.
uint32_t ClipRangeColour(const uint32_t* table, int32_t i, int32_t offset, double low, double high);
// All 256 palette entries, and the 258 ramp rows when ramp is not null.
void BuildClipPalette(const uint32_t* table, int32_t offset, double low, double high, uint32_t* palette,
                      uint32_t* ramp);

// Which brackets a press at a height (fraction of the area, 1 at the top) drags.
enum EClipBracket : int32_t { kClipBracketsBoth = 0, kClipBracketTop = 1, kClipBracketBottom = 2 };
// The smallest distance between the two brackets.
constexpr double kClipBracketGap = 0.069;
int32_t ClipBracketAt(double height, double low, double high);
// One move of dy pixels (down positive) in an area height pixels high.
void MoveClipBracket(int32_t which, int32_t dy, int32_t height, double& low, double& high);

// "crop": the frame's cells of the source scaled up to the whole n x n destination by the
// nearest cell; a frame as large as the grid copies it unchanged.
void CropGridInto(const uint16_t* source, uint16_t* destination, int32_t n, const SGridFrame& frame);
// "fit": the destination cleared to 0 and the whole source scaled down into the frame.
void FitGridInto(const uint16_t* source, uint16_t* destination, int32_t n, const SGridFrame& frame);

// The gradient chosen by a horizontal drag of dx pixels from gradient first: one gradient per
// 18 pixels, within 0..14.
int32_t ColourMapChoiceAfterDrag(int32_t first, int32_t dx);

// The grid side of an item of the resolution popup (items 1..9; others 512), and the item of
// a side (0 for none).
int32_t ResolutionSideForItem(int32_t item);
int32_t ResolutionItemForSide(int32_t side);
