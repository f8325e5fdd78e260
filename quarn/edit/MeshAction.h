#pragma once
// CMeshAction: makes one change of the normals' smoothing and of the solid mark of a set of
// triangle meshes undoable. Each mesh keeps its own state before and after the change; undo and
// redo apply them, the solid mark included.

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"

class C3dObject;

// What a mesh's edit changes: the smoothing angle (whole degrees), the solid mark
// (C3dObject::kSolid), whether the state is usable, and whether the normals are smoothed.
struct MeshData {
    int32_t angle = 0;
    uint8_t solid = 0;
    uint8_t valid = 0;
    uint8_t smoothed = 0;
};

// The state of a mesh now (valid 1).
MeshData CurrentMeshState(C3dObject& mesh);
// Brings a mesh to a state: smoothed at the angle (with the parent group's other visible meshes
// as neighbours) when the state is smoothed and the angle is not 0, else flat normals; the solid
// mark follows the state. Objects that are not triangle meshes are left alone. 0.
int32_t ApplyMeshState(C3dObject& object, const MeshData& state);

class CMeshAction : public CUndoAction {
public:
    // False when the mesh cannot be recorded.
    bool Record(C3dObject* mesh, const MeshData& newState, const MeshData& oldState);
    // Each recorded mesh that is still valid, with both states valid, returns to its old state;
    // 0 when already undone.
    int32_t Undo() override;
    // The same meshes take their new states again; 0 unless undone.
    int32_t Redo() override;

    uint32_t Count() const { return uint32_t(objects_.size()); }
    bool IsUndone() const { return undone_; }

private:
    int32_t ApplyAll(bool newStates);

    std::vector<C3dObject*> objects_;
    std::vector<MeshData> newStates_;
    std::vector<MeshData> oldStates_;
    bool undone_ = false;
};
