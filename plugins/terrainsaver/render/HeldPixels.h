// A framework image held resident for the renderer: the image's pixels described as a 32-bit,
// top-down pixel buffer while a holder keeps its spooled memory in place.
#pragma once

#include "fulcrum/core/Rect.h"
#include "plugins/terrainsaver/render/PixelDesc.h"

class CHolder;
class CImage;

class CHeldPixels {
public:
    // Holds the image's memory; the buffer is valid only when the hold took effect.
    explicit CHeldPixels(CImage* image);
    CHeldPixels(const CHeldPixels&) = delete;
    CHeldPixels& operator=(const CHeldPixels&) = delete;
    // Releases the hold.
    ~CHeldPixels();

    bool IsValid() const;

    CPB_PixelDesc desc;
    CImage* grid = nullptr;
    CHolder* holder = nullptr;
    CiRect area;  // the image's active area
};
