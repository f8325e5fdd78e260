#pragma once
// The undo step of a trajectory-handle drag: the vertices the drag touched, each with the value
// it had before. Undo exchanges the recorded values with the vertices' present ones, so the
// same call redoes.

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"
#include "quarn/geometry/VertexAccessor.h"
#include "quarn/math/3dLocation.h"

class CTrajectoryAction : public CUndoAction {
public:
    struct SUndoData {
        C3dObject* object = nullptr;
        C3dVertexID id;
        C3dVector position;
        C3dLocation location;
        uint8_t wholeLocation = 0;  // the location is recorded, not the position alone
    };

    // Records a vertex and its value (the whole location, twist included, when wholeLocation
    // is 1; else the position); 9 when the table cannot grow.
    int32_t RecordVertex(const C3dVertexID& id, C3dObject* object, const C3dLocation& value, uint8_t wholeLocation);
    // Exchanges every recorded value with the vertex's; 1 when a vertex cannot be reached.
    // While the document animates, a path whose vertex came back is keyed on its vertex
    // channel; otherwise its followers are placed again and its world bounds marked stale.
    // The document is then set to its current time again.
    int32_t Undo() override;
    int32_t Redo() override { return Undo(); }

    const std::vector<SUndoData>& Entries() const { return entries_; }

private:
    std::vector<SUndoData> entries_;
};
