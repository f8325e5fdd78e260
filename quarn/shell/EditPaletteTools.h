#pragma once
// The edit palette's two drag tools. "resize": the hot zone under the press (the alpha of the
// pad's picture, 1 to 7) chooses a uniform or a one-axis resize of the selection, and each
// horizontal step of the drag sizes it by 1.05 (right) or 0.95 (left) to the power of a quarter
// of the pixels moved, or with Shift by exactly 1.5 or 2/3 once 33 pixels have added up.
// "randomize control": a horizontal drag jitters the selection's positions, rotations and sizes
// (the "randomize" element's state says which); with Control on a lone particle emitter it tunes
// the emitter's gravity, particle count or speed instead. Each drag is one undoable edit of the
// document window's bounds manipulation object.

#include <cstddef>
#include <cstdint>

#include "fulcrum/core/Vector.h"
#include "quarn/geometry/SquareParticles.h"

class CElement;
class CPlatformData;
class CUIHostCanvas;

// The handle type of the resize pad's zone (1 uniform, 2/3 x, 4/5 z, 6/7 y), -1 outside them.
int32_t ResizeZoneHandleType(int32_t zone);
// The pressed image of the zone: zone + 7, or with Option zone / 2 + 17 for zones 2 to 7.
uint32_t ResizeZoneImage(int32_t zone, bool option);
// One step's factor for dx pixels of motion (1 when nothing changes). With Shift the motion adds
// up in sum until it reaches 33 pixels either way, then gives 1.5 (sum positive) or 2/3 and the
// sum starts again.
double ResizeStepFactor(int32_t dx, bool shift, int32_t& sum);
// The randomize modes 0 to 7: what a jitter leaves alone.
struct SRandomizeMode {
    bool keepHeight;
    bool rotationOff;
    bool scaleOff;
};
SRandomizeMode RandomizeMode(int32_t state);

// One step of dx pixels tuning an emitter in the randomize state: 0 gravity (y, by dx / 100), 1
// the particle count (by dx, held to 0 .. 5000), 2 the velocity scaler (by dx / 100); the caption
// and value texts for the control palette (both empty for another state). True when the count
// changed, so that the particles are made again at the end.
bool TuneParticleEmitter(ParticleTable& particles, int32_t state, int32_t dx, char* caption, char* value,
                         size_t size);

// The element procedures.
int32_t EditPaletteResizeTool(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
int32_t EditPaletteRandomizeTool(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Binds them to the palette's "resize" and "randomize control": 0, or 6 for a missing element.
int32_t BindEditPaletteTools(CUIHostCanvas& palette);
