#pragma once
// Objects painted onto surfaces by the instancing lab: how one painted object is stood on the
// point a stroke hit, optionally turned to the surface normal, and the lab's one-level undo
// step that takes the last painting operation out of the scene or puts it back.

#include <cstdint>
#include <functional>
#include <vector>

#include "quarn/math/3dVector.h"
#include "quarn/scene/ObjectTable.h"

class C3dBaseSys;
class C3dDocument;
class C3dObject;

// One painted object.
struct SPaintRecord {
    enum : uint32_t {
        kAlignToNormal = 0x2,
        kSelectObject = 0x100,
    };
    const C3dVector* hitPoint = nullptr;  // the surface point the stroke hit
    C3dVector normal{0.0, 1.0, 0.0};      // the surface normal there
    C3dObject* object = nullptr;          // the object placed
    uint32_t options = 0;
};

// What the lab paints into: its objects in painting order, how many of them were there before
// the operation (and further kept ones), the objects taken out of the scene by an undo (owned
// by that database until they go back), and the document.
struct SPaintingState {
    C3dDocument* document = nullptr;
    std::vector<C3dObject*> objects;
    uint32_t keptCount = 0;
    uint32_t furtherKept = 0;
    C3dBaseSys* removed = nullptr;
};

// The lab's undo record: the current and other paint records, the selection list the step
// swaps with the document's, the current and other counts, and what the window does after a
// step (the painting target refreshed, the window flagged changed, the views redrawn).
struct SLabUndoRecord {
    SPaintingState* state = nullptr;
    std::vector<SPaintRecord> current;
    std::vector<SPaintRecord> other;
    C3dObjectTable* savedSelection = nullptr;
    uint32_t currentCount = 0;
    uint32_t otherCount = 0;
    std::function<void()> afterStep;
};

// Stands the object on its hit point, half its height along the normal (with the align option,
// else straight up), turned so that its up axis is that normal when aligning.
void PlacePaintedObject(const SPaintRecord& record, double time);
// PlacePaintedObject for every current paint record, in order.
void ReplacePaintedObjects(SLabUndoRecord& record);
// Puts every removed object back into the painting's table and the document's database.
int32_t RestoreRemovedObjects(SPaintingState& state);
// Takes the objects painted after the kept ones out of the scene into the removed objects.
int32_t RemovePaintedObjects(SPaintingState& state);

enum : int32_t { kLabPlaceAgain = -1, kLabRestore = 0, kLabRemove = 1 };
// Swaps the record's tables, selection and counts, then restores (0), removes (1) or places
// again (-1); the document's tables are rebuilt. 0 or the first error.
int32_t LabUndoStep(SLabUndoRecord& record, int32_t mode);
