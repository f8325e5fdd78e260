#pragma once
// Views of a terrain's elevation grid as a framework raster: a memory block that borrows the
// grid, a navigator over it, and a navigator that samples it at fractional positions.

#include <cstdint>

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/Navigator.h"

// Wraps an existing n x n grid without owning it: the block's data is the grid, and the
// destructor hands it back instead of freeing it.
class CHFMemBlock : public CMemBlock {
public:
    CHFMemBlock(uint16_t* grid, int32_t n);
    ~CHFMemBlock() override;
    CHFMemBlock(const CHFMemBlock&) = delete;
    CHFMemBlock& operator=(const CHFMemBlock&) = delete;
};

// Two-byte elements, n a row.
class CHFNavigator : public CNavigator {
public:
    CHFNavigator(CHFMemBlock* block, int32_t n);

    const uint16_t* Row(int32_t y) const { return reinterpret_cast<const uint16_t*>(AtAbs(0, y)); }
    uint16_t Element(int32_t x, int32_t y) const { return Row(y)[x]; }
};

// Samples the grid at a position (u, v) in grid units, blending the four corners bilinearly
// in 1/256 steps. Only the wrapping sampler keeps every read inside the grid for any
// position; the others read the border value or clamp where a corner falls outside.
class CHFFrNavigator : public CHFNavigator {
public:
    CHFFrNavigator(CHFMemBlock* block, int32_t n);

    void SetPosition(float u, float v)
    {
        u_ = u;
        v_ = v;
    }
    float U() const { return u_; }
    float V() const { return v_; }
    uint16_t BorderValue() const { return border_; }
    void SetBorderValue(uint16_t v) { border_ = v; }

    // u and v wrapped to [0, 1) and stretched over the last column and row index.
    uint16_t SampleWrapped() const;
    // The whole sample is the border value unless all four corners lie inside.
    uint16_t SampleBorder() const;
    // Each corner outside the grid reads the border value.
    uint16_t SampleCornerBorder() const;
    // Each corner clamped to the grid.
    uint16_t SampleClamped() const;
    // Each corner through the navigator's wrapping coordinate mapping.
    uint16_t SampleMapped() const;
    // The element at the integer part, no blend; the border value outside.
    uint16_t SampleNearest() const;

    // The blend of corners a (x, y), b (x + 1, y), c (x, y + 1), d (x + 1, y + 1).
    static uint16_t Blend(int32_t a, int32_t b, int32_t c, int32_t d, int32_t fx, int32_t fy);

private:
    template <class Corner>
    uint16_t SampleCorners_(float x, float y, Corner corner) const;

    float u_ = 0.0f;
    float v_ = 0.0f;
    float width_;
    float height_;
    float invWidth_;
    float invHeight_;
    float lastX_;
    float lastY_;
    float invLastX_;
    float invLastY_;
    uint16_t border_ = 0;
};
