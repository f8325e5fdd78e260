#pragma once
// C3dTriangleMeshInstance: an instance of a triangle mesh. It draws and answers through its
// master mesh's tables; the mesh's normal and smoothing operations asked of an instance change
// the master, and so every instance of it. Its scratch arrays mirror the mesh's per-thread
// scratch, one entry per processor, and exist only with at least two processors.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/scene/RaytraceParm.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dInstance.h"

class C3dTriangleMesh;

class C3dTriangleMeshInstance : public C3dInstance {
public:
    explicit C3dTriangleMeshInstance(uint32_t processors = GetProcessorCount());
    ~C3dTriangleMeshInstance() override;

    uint32_t TypeCode() const override { return FourCC("tmin"); }
    const char* ResourceTypeName() const override { return "C3dTriMeshInstance"; }
    C3dObject* CreatorCallback() const override;

    // The master as a mesh; null without one or when the master is not a mesh.
    C3dTriangleMesh* MasterMesh() const;
    // The mesh's operations of these names on the master; 6 without a master mesh.
    int32_t RecomputeFlatNormals(bool progress);
    int32_t SmoothNormals(const std::vector<C3dObject*>* neighbours, bool progress);
    int32_t SetSmoothingAll(bool on);
    int32_t ProgressBegin(uint32_t total, int32_t kind);
    int32_t ProgressStep(uint32_t index, uint32_t total);

    // The deferred hit of the master's nearest-hit test while this instance is traced: the
    // single-thread one, then one per render thread.
    SMeshSavedHit* SavedHit(int32_t thread)
    {
        const uint32_t slot = thread < 0 ? 0u : uint32_t(thread) + 1;
        return slot <= kRenderThreadSlots ? &savedHits_[slot] : nullptr;
    }

    C3dVector scratchVector;
    // Per-processor scratch: two arrays of words, one of vectors, two of 64-bit words.
    uint32_t* scratchWords[2] = {nullptr, nullptr};
    C3dVector* scratchVectors = nullptr;
    uint64_t* scratchLongs[2] = {nullptr, nullptr};

private:
    SMeshSavedHit savedHits_[1 + kRenderThreadSlots];
};
