#pragma once
// Replication: a series of copies of every selected object, each copy placed from the one before
// by a fixed step of offset (along the copy's own axes after its turn), rotation and per-axis
// scale; copies are duplicates or instances. A follower of a path is replicated along the path.
// The whole series is one undoable creation on the document's undo ring.

#include <cstdint>

#include "quarn/math/TransformComponents.h"

class C3dDocument;
class C3dObject;

struct SReplicateRun {
    int32_t quantity = 1;
    STransformComponents step;   // position, rotation and scale of one step; no shear
    bool scaleTranslation = false;  // the offset grows with the copies' scale
    bool shift = false;             // along a path, the copies also follow the path's turn
    bool instances = false;         // copies are instances of meshes and trees
    bool linking = false;           // each copy becomes a child of the one before (Ctrl + Alt)
    // Answers whether the user asked to stop (the current object's series ends); null: never.
    bool (*interrupted)() = nullptr;
};

// Replicates the document's selection (the selected objects without a selected ancestor), the
// selection cleared first and the copies selected. 0, 9 when a copy or the undo record cannot be
// made (the copies made so far stay, recorded in the posted action), or the error of a link, a
// key recording or the posting; last is the last copy made, or null. Quantity 0 posts an empty
// creation.
int32_t ReplicateSelection(C3dDocument& document, const SReplicateRun& run, C3dObject*& last);
