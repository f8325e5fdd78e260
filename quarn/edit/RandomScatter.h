#pragma once
// Random replication: copies of the selected objects scattered at random places inside a box,
// turned at random (trees and terrains about the vertical only, trees also sized at random).
// With collision detection the copies are placed only where they overlap nothing, on a grid of
// 1/10.24-unit cells over the box: a copy that fits nowhere is taken back, and a source that
// failed three times in a row stops the scatter. The whole scatter is one undoable creation.

#include <cstdint>
#include <ctime>

#include "quarn/math/BoundingBox.h"

class C3dDocument;
class C3dObject;

struct SRandomScatterRun {
    int32_t quantity = 1;  // passes over the sources; with collisions, copies in all
    bool constrainRotation = false;
    bool land = false;
    bool collisions = false;
    bool instances = false;
    bool anyTree = false;  // a selected object is a tree
    SBoundingBox box{};    // the boundary, in scene units
    uint32_t seed = uint32_t(std::time(nullptr));
    // Answers whether the user asked to stop; null: never.
    bool (*interrupted)() = nullptr;
};

// What a scatter did.
struct SRandomScatterResult {
    C3dObject* last = nullptr;  // the last copy placed
    int32_t placed = 0;
    int32_t failures = 0;       // copies taken back because they fitted nowhere
};

// Scatters copies of the document's top selection (cameras, ground planes and lights left out).
// 0; 9 when a copy, the undo record or a placement grid cannot be made ("Not enough memory for
// random replicate." is told for a grid); the error of the posting.
int32_t RandomReplicateSelection(C3dDocument& document, const SRandomScatterRun& run, SRandomScatterResult& result);

// A random unit of the C library's generator: 0 to 1, both ends included (15 bits).
double RandomScatterUnit();
