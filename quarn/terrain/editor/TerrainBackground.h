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
