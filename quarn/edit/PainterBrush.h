#pragma once
// The brush of the instancing painter: its values, the base sample offsets of one dab (integer
// pixel pairs) and the sunflower pattern that lays them out. The five values that shape the
// pattern go through their setters, which keep the pattern's copies and lay the offsets out
// again; randomness and seed only jitter the samples when they are drawn or sprayed.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/Vector.h"
#include "quarn/edit/BrushSpecies.h"
#include "quarn/tree/PointPatterns.h"

class C3dDocument;
class C3dGroup;
class C3dObject;
class CImage;

struct SPainterBrush {
    int32_t size = 100;             // pixels; the pattern's radius is half of it, truncated
    int32_t density = 40;           // points of the pattern
    float divergence = 137.508f;    // degrees
    float distribution = 0.0f;      // wobble, percent of the radius
    int32_t distributionType = 0;   // 0 normal (sine), 1 trigonometric (cosine)
    float randomness = 0.0f;
    int32_t seed = 0;
    std::vector<C2iVector> baseOffsets;
    CPhylotacticShape shape;
    // Where the brush stands in the top view (pixels), the colour it is drawn in, and whether
    // the base offsets wait to be laid out again.
    C2iVector centre;
    float colour[3] = {0.0f, 0.0f, 0.0f};
    uint8_t stale = 1;
    std::vector<C2iVector> drawn;  // the points of the last drawing, kept for its storage
    // What the brush paints: the species of a mixed brush, or the one of a single object.
    BrushSpeciesMap species;
};

// Half the brush's size, truncated.
inline int32_t BrushRadius(const SPainterBrush& brush) { return brush.size / 2; }
// The points of one dab: centre + base offset + jitter for each sample, in sample order, the
// jitter drawn from a sequence started at the seed (two values a sample, y first); none with
// randomness 0. The base offsets are laid out first when stale. out is reused.
void BrushSamplePoints(SPainterBrush& brush, uint32_t seed, std::vector<C2iVector>& out);
// The brush at the centre in the colour, its samples drawn into the image as pluses (the point,
// its left and right neighbours when both are inside, its upper and lower ones likewise; a
// point outside is skipped), jittered from the brush's seed. 9 when the image cannot be walked.
int32_t DrawBrushSamples(SPainterBrush& brush, const C2iVector& centre, const float colour[3], CImage* image);

// Empties the base offsets and fills them from the brush's pattern; the pattern's answer.
int32_t RegenerateBrushSamples(SPainterBrush& brush);
// The brush's sample i (its base offset from the centre), or null outside the samples.
const C2iVector* BrushSampleAt(const SPainterBrush& brush, int32_t i);
// Each stores the value in the brush and its copy in the pattern, then regenerates.
int32_t SetBrushSize(SPainterBrush& brush, int32_t size);
int32_t SetBrushDensity(SPainterBrush& brush, int32_t density);
int32_t SetBrushDivergence(SPainterBrush& brush, float degrees);
int32_t SetBrushDistribution(SPainterBrush& brush, float distribution);
int32_t SetBrushDistributionType(SPainterBrush& brush, int32_t type);

// One sprayed sample of the painter: the object it made and the index of its instance.
struct SPaintSample {
    C3dObject* object = nullptr;
    int32_t instance = 0;
};
// Every field zero or null; answers the record.
SPaintSample& ClearPaintSample(SPaintSample& record);

// The group that collects the painted copies: family 0, members complete, not loading, and
// the number after the largest group number of the document's groups. Not in any database
// yet. 9 when it cannot be made.
int32_t CreatePaintGroup(C3dDocument& document, C3dGroup*& out);

// A painted set's counts and its object table.
struct SPaintedSet {
    uint32_t total = 0;
    uint32_t base = 0;
    uint32_t remaining = 0;
    std::vector<C3dObject*> objects;
};
// remaining = total - base; with empty the object table is emptied too.
void UpdatePaintedCount(SPaintedSet& set, bool empty);

// The stroke-undo state of the painter: what the last stroke did (0 moved a copy, 1 sprayed,
// 2 erased; 3 after an undo or redo) and the value the next toggle passes (-1, 0 or 1).
struct SStrokeUndo {
    int32_t mode = 3;
    int32_t stored = -1;
};
// The value the toggle (Control+Z) passes to the painter's undo step; the state moves on.
int32_t NextStrokeUndoValue(SStrokeUndo& state);

// An object's name as the brush menus show it: up to 16 characters as they are, a longer one
// as its first 13 characters and "...".
std::string BrushMenuName(const char* name);
