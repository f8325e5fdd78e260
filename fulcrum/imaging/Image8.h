#pragma once
// CImage8: an 8-bit palette picture. Its pixels index 256 palette colours (0x00RRGGBB); it is
// drawn with its display colour table, which takes the palette when the palette is pushed
// (PushPalette), so a palette can be prepared while the picture still shows the old one.

#include <cstdint>
#include <memory>

#include "fulcrum/core/Rect.h"
#include "fulcrum/imaging/ImVector8.h"

class CImage;

class CImage8 : public CIm8Grid {
public:
    static constexpr uint32_t kColours = 256;

    // The palette starts black; the display table, when it can be had, too.
    explicit CImage8(const CIm8Creation& creation);
    CImage8(const CImage8&) = delete;
    CImage8& operator=(const CImage8&) = delete;
    ~CImage8() override;

    // The colours the picture is drawn with (low three bytes); null when it has none.
    uint32_t* DisplayTable() { return display_.get(); }
    const uint32_t* DisplayTable() const { return display_.get(); }

    // Takes the source's pixels, resampled to this picture's size by the nearest pixel, and its
    // palette. False when either grid cannot be held.
    bool CopyFrom(CImage8& source);
    // Draws the picture into the rectangle of the destination (a 32-bit picture), resampled by
    // the nearest pixel, each pixel the opaque display colour of its index; the part outside the
    // destination is left out. True when drawn.
    bool Draw(CImage* destination, const CiRect& rect);

    uint32_t palette[kColours] = {};

private:
    std::unique_ptr<uint32_t[]> display_;
};

// Copies the picture's 256 palette entries into its display colour table (the low three bytes
// of each); false when the picture has no display table.
bool PushPalette(CImage8* image);
