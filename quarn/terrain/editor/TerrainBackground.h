#pragma once
// The terrain editor's background: the tint ramp that colours its textured picture, and the
// R250 shift-register generator that dithers it.

#include <cstdint>

// Seeds the process-wide R250 generator from the calling thread's 15-bit generator.
void R250Seed();
// The next 32-bit value of the R250 generator.
uint32_t R250Next();
// The 250 words of the generator's state and its two positions, for inspection.
const uint32_t* R250State(int32_t& i, int32_t& j);

// 256 colours 0x00RRGGBB from black up to the tint brought to full brightness; black for a
// black tint.
void BuildTintRamp(uint32_t tint, uint32_t* ramp);

// The tinted background over an area of width x height pixels: the brightness picture (w x h
// bytes, row after row) stretched over the area and 50 pixels more, centred, and smoothly
// interpolated; the 256 x 256 texture repeated and modulated by it; each pixel the tint ramp
// entry of the result less a dither of 0..3 steps from the R250 generator. Reads stay inside
// the picture at its last row and column, and results below the ramp take its first step.
// out receives width x height colours 0x00RRGGBB.
void TintedBackgroundPixels(const uint8_t* brightness, int32_t w, int32_t h, const uint8_t* texture,
                            const uint32_t* ramp, int32_t width, int32_t height, uint32_t* out);
