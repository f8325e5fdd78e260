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

#include <functional>

class CElement;
class CImage;
class CResourceEnv;
class CiRect;

// Sets each pixel of rect (in the element's pixels) that the drawing surface shows to the
// colour asked for it; colour answers false to leave a pixel. 9 when the surface cannot be
// walked.
int32_t PaintVisiblePixels(CImage* surface, const CiRect& rect,
                           const std::function<bool(int32_t x, int32_t y, uint32_t& colour)>& colour);

// The background the editor installs (one editor exists): the brightness picture (picture
// resource 1000 of the editor's file), the tint ramp and tint, the plain colour and the tiled
// picture of the plain background.
struct STerrainBackground {
    CImage* picture = nullptr;      // owned
    uint32_t ramp[256] = {};
    bool rampBuilt = false;
    uint32_t tint = 0x00FFFFFFu;    // 0x00RRGGBB
    uint32_t plainColour = 0xFF25272Bu;
    CImage* tiled = nullptr;        // not owned; may be absent
    int32_t margin = 50;
};
STerrainBackground& TerrainBackground();
// Gives the brightness picture back.
void ReleaseTerrainBackground();

// Loads picture 1000 of env as the brightness picture and, when env's colour list "background
// tint" is present (or no ramp was ever built), builds the ramp from its tint. The picture's
// load error.
int32_t SetupBackgroundTint(CResourceEnv& env);
// Element drawing procedures of the two backgrounds: they draw at layer 0 only. 0, or 9 when
// the drawing surface cannot be held.
int32_t TintedBackgroundProc(CElement* element, uint32_t layer, CImage* surface);
int32_t PlainBackgroundProc(CElement* element, uint32_t layer, CImage* surface);

// Notes the tick count in the process-wide timer of the image element handling, with its period
// set to 20 and its two counters cleared.
void RememberEditorTicks();
struct SEditorTicks {
    uint32_t ticks = 0;
    uint32_t period = 0;
    uint32_t counters[2] = {};
};
const SEditorTicks& EditorTicks();
