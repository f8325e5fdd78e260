// Adaptive triangulation: DynamicTriang holds vertices on an integer grid and inserts points one at
// a time with Delaunay flips; HeapTriang keeps the faces in a heap by a cost the client computes and
// refines greedily, inserting the point the client chose for the costliest face.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cfloat>
#include <cstdint>

namespace yqk {

class DynamicTriang : public DuTriang {
public:
    // Called for each new vertex once its coordinates are stored, before any flip.
    using VertexCreated = void (*)(DuVertex* vertex, void* data);

    // Grid coordinates stay below this so the exact circumcircle test cannot overflow.
    static constexpr int32_t kMaxGridSize = 32768;

    DynamicTriang();
    ~DynamicTriang() override;

    // A regular grid of nx x ny vertices (each at least 2) spanning width x height, cut into
    // two counter-clockwise faces per cell.
    void InitGrid(int32_t width, int32_t height, int32_t nx, int32_t ny);
    void CreateSplitRecords(const int32_t point[2], int32_t vertexId, DuFace*& a, DuFace*& b,
                            DuVertex*& v) override;
    // Inserts a vertex at point inside face and legalises the edges around it; the split and its
    // flips are recorded when a progressive history is attached.
    DuVertex* InsertPoint(DuFace* face, const int32_t point[2]);

    void SetVertexCreated(VertexCreated procedure, void* data)
    {
        vertexCreated_ = procedure;
        vertexCreatedData_ = data;
    }
    int32_t VertexIds() const { return vertexIds_; }
    const int32_t* Coordinates(const DuVertex* v) const
    {
        return RecordArea<const int32_t>(v, coordinateOffset_);
    }
    const DynArray<DuVertex*>& GridVertices() const { return gridVertices_; }
    uint32_t RemovalFaceBit() const { return removal_.faceBit; }

    // Nonzero when p (the reference's corner) lies strictly inside the circumcircle of the face
    // across the reference's edge.
    static int CircumcircleFlip(DuRef ref, void* coordinateOffset);
    // The installed flip predicate's answer for ref.
    bool WantsFlip(DuRef ref) const { return flipPredicate_ && flipPredicate_(ref, flipPredicateData_); }

protected:
    // The corners of the new vertex around it, from its corner in face A.
    template <class Visit>
    void ForEachCornerAround_(DuRef start, Visit&& visit);

private:
    struct VertexRemoval {
        uint32_t faceBit = 0;
        uint32_t vertexBit = 0;
        float threshold = FLT_MAX;
        bool pending = false;
    };

    DuVertex* spareVertices_ = nullptr;
    DuFace* spareFaces_ = nullptr;
    int32_t vertexIds_ = 0;
    int32_t coordinateOffset_;
    VertexRemoval removal_;
    DynArray<DuVertex*> gridVertices_;
    VertexCreated vertexCreated_;
    void* vertexCreatedData_ = nullptr;
    // The next ids, kept while the lists are unchanged since the last split.
    struct NextIds {
        const DuVertex* vertexHead = nullptr;
        const DuFace* faceHead = nullptr;
        int32_t vertexCount = -1, faceCount = -1;
        int32_t vertexId = 0, faceId = 0;
    } nextIds_;
};

class HeapTriang : public DynamicTriang {
public:
    // Answers a face's cost; above 0 it must also have written the face's candidate point.
    using CostProcedure = float (*)(DuFace* face, void* data);

    HeapTriang();
    ~HeapTriang() override;

    void SetCost(CostProcedure procedure, void* data)
    {
        cost_ = procedure;
        costData_ = data;
    }
    int32_t* Candidate(DuFace* f) const { return RecordArea<int32_t>(f, candidateOffset_); }
    uint32_t ObserverBit() const { return observerBit_; }

    // Costs every listed face that changed since it was last costed.
    void CostAll();
    void CostFace(DuFace* f);
    // Inserts the candidate of the costliest face (re-costing the faces around it when asked);
    // null when the heap is empty.
    DuVertex* RefineStep(bool reCost);
    void ClearHeap();

    // ---- the face heap: keys are negated costs, so the top is the costliest face
    void HeapInsert(float key, int32_t id, DuFace* face);
    DuFace* HeapRemove(int32_t id);
    DuFace* HeapPop();
    int32_t HeapSize() const { return heap_.count; }
    float HeapKey(int32_t position) const { return heap_[position].key; }
    bool InHeap(int32_t id) const { return id >= 0 && id < index_.count && index_[id] >= 0; }

private:
    struct HeapEntry {
        float key;
        DuFace* face;
        int32_t id;
    };
    void Place_(int32_t position, const HeapEntry& e)
    {
        heap_[position] = e;
        index_[e.id] = position;
    }
    void SiftUp_(int32_t position);
    void SiftDown_(int32_t position);
    void GrowIndex_(int32_t id);

    DynArray<HeapEntry> heap_;
    DynArray<int32_t> index_;
    int32_t candidateOffset_;
    uint32_t observerBit_;
    CostProcedure cost_ = nullptr;
    void* costData_ = nullptr;
};

}  // namespace yqk
