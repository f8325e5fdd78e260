#pragma once
// Small picture services shared by the scene, the lights, the materials and the ray tracer.

#include <cstdint>

#include "fulcrum/imaging/ImVector.h"

class CImage;
class CiRect;
class CResourceEnv;

// Packs a float colour as 0x00RRGGBB: each channel trunc(c x 255) with only its low 8 bits kept
// (no clamping: 1.01 gives 257, whose low byte is 1). Returns out.
CImVector* ColorToRGB24(const float colour[3], CImVector* out);

// hasContent is false only when every pixel of the active area equals the first and that one is
// 0x00FFFFFF (white, alpha 0): an untouched render image. 0, 9 when the image cannot be held.
int32_t ImageHasContent(CImage* image, bool* hasContent);

// Softens the area of the image (clipped to it): along every row and then every column, 3
// percent of each colour channel of each pixel (truncated) is added to its two neighbours in the
// line, a neighbour saturating at 255; each line works from a copy of itself. Alpha stays. 0,
// 9 when the image cannot be held.
int32_t SpreadChannels(CImage* image, const CiRect& area);

// A picture of its own made from the image resource of that identity: 0 with image; 15 without
// an environment, 14 for one that is not a valid resource file, 9 when the picture cannot be
// made, or the subscription's error (image null).
int32_t NewImageInResourceEnv(CResourceEnv* env, int32_t identity, CImage*& image);
