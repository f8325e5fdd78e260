#pragma once
// The program-wide sky option word: the sky and fog palette sets it from its control, and a new
// document's sky takes it over as its dome-colour switch.

#include <cstdint>

uint32_t SkyOptionWord();
void SetSkyOptionWord(uint32_t word);

// On the sky of the document window's document: clears SkyFlags bit 0x100 and sets it again
// when the option word is not 0; no other bit changes. Nothing without a window or a sky.
void ApplySkyOptionToCurrentSky();
