// The progressive history of a triangulation: one record per vertex split, with the flips that
// followed it as unary counts in a shared bit array, so the mesh can move between its coarsest
// and finest levels. Records are face references (F, k): the split made vertex v = F's V[k] and
// the faces F and G (the face across F's edge prev(k)).
#pragma once

#include "plugins/terrainsaver/mesh/BitBuffer.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>
#include <vector>

namespace yqk {

// The quality curve of a history (filled by the multi-resolution tools).
struct QualityCurve {
    DynArray<float> errors;
    DynArray<int32_t> levels;
    int32_t params[2] = {0, 0};  // two integers carried with the curve
};

// A deep copy of a history's quality curve (both arrays and the two parameters).
QualityCurve* CopyQualityCurve(const QualityCurve& curve);
// Replaces the owned curve in slot by curve (or by a copy of it).
void StoreQualityCurve(QualityCurve*& slot, QualityCurve* curve, bool copy);

class DuHistory : public VirtHistory {
public:
    struct Observer {
        void (*procedure)(DuHistory*, void*);
        void* data;
    };

    DuHistory(DuTriang* triang, bool attach, bool owns);
    ~DuHistory() override;

    // ---- VirtDynaRes
    void GetFaceRange(int& min, int& cur, int& max) override;
    int SetFaceCount(int n) override;
    int GetMinFaces() override { return Faces_() - 2 * level_; }
    int GetFaceCount() override { return Faces_(); }
    int GetMaxFaces() override { return Faces_() + 2 * (records_.count - level_); }
    void GetVertexRange(int& min, int& cur, int& max) override;
    int SetVertexCount(int n) override;
    int GetMinVertices() override { return Vertices_() - level_; }
    int GetVertexCount() override { return Vertices_(); }
    int GetMaxVertices() override { return Vertices_() + records_.count - level_; }
    void GetLevelRange(int& min, int& cur, int& max) override;
    int SetLevel(int n) override;
    int GetMinLevel() override { return 0; }
    int GetLevel() override { return level_; }
    int GetMaxLevel() override { return records_.count; }

    // ---- VirtHistory
    void DiscardFinerLevels() override;
    void DiscardCoarserLevels() override;
    uint32_t HistoryType() override { return FourCharCode("hist"); }
    bool KeepsNormals() override { return keepsNormals_; }
    VirtHistoryCopier* CreateCopier() override;
    void ListSplitFaces(DynArray<DuFace*>& faces) override;
    DuFace* HiddenFaceList() override { return nullptr; }
    void ListSplitVertices(DynArray<DuVertex*>& vertices) override;
    DuVertex* HiddenVertexList() override { return nullptr; }
    void DropAttributeData(int, int) override {}

    // Appends a split made at the finest level: the record, then per face of the walk around
    // its vertex the number of flips made with the vertex's corner in that face.
    void Record(DuRef record, const std::vector<int>& flipsPerFace);
    // A split read from a chunk, not applied: each run of its flip bits (ones one bits and a zero
    // bit) goes after the bits held so far, then its record after the others.
    void AppendFlipRun(int ones);
    void AppendRecord(DuRef record) { records_.Append(record); }
    // Applies m more records, testing every flip; an illegal one undoes the record and throws
    // "fliploop" / "illegal flip sequence".
    void RefineVerified(int m);

    void LastSpotOn() { ++spotDepth_; }
    void LastSpotOff() { --spotDepth_; }
    const DynArray<DuRef>& LastSpots() const { return lastSpots_; }
    void SetQualityCurve(QualityCurve* curve, bool copy);
    const QualityCurve* GetQualityCurve() const { return curve_; }
    void AddSplitObserver(Observer o) { splitObservers_.Append(o); }
    void AddCollapseObserver(Observer o) { collapseObservers_.Append(o); }

    DuTriang* Triang() const { return triang_; }
    const DynArray<DuRef>& Records() const { return records_; }
    DuRef CurrentRecord() const { return current_; }
    const BitBuffer& FlipBits() const { return bits_; }
    // For copies: the records and bits of another history, at the given level.
    void AdoptState(const DynArray<DuRef>& records, const BitBuffer& bits, int32_t level);

private:
    int Faces_() const { return triang_ ? triang_->FaceCount() : 0; }
    int Vertices_() const { return triang_ ? triang_->VertexCount() : 0; }
    void Refine_(int m);
    void Coarsen_(int m);
    void Apply_(bool verified);
    void Undo_();
    // Asks the processor for the neighbours of record at's faces (nothing when out of range):
    // the records' faces lie in memory order, their neighbours do not.
    void PrefetchRecord_(int32_t at) const;
    void Spot_(DuRef ref)
    {
        if (spotDepth_ > 0)
            lastSpots_.Append(ref);
    }
    void WriteBit_(bool one) { WriteBitAt_(bits_.position, one); }
    // Stores one bit at `at` (growing the bits when needed) and moves `at` on.
    void WriteBitAt_(int32_t& at, bool one);
    bool ReadBitAt_(int32_t pos) const { return (bits_.data[pos >> 3] >> (pos & 7)) & 1; }
    // Undo and redo of a split (record face f, corner k), keeping a non-empty vertex-to-corner map.
    void CollapseKeepMap(DuFace* f, int k);
    void ResplitKeepMap(DuFace* f, int k);

    QualityCurve* curve_ = nullptr;
    bool keepsNormals_ = false;
    DynArray<DuRef> lastSpots_;
    int32_t spotDepth_ = 0;
    BitBuffer bits_;
    int32_t level_ = 0;
    int32_t one_ = 1;
    DynArray<DuRef> records_;
    DuRef current_ = 0;
    DuTriang* triang_;
    DynArray<DuRef> replayMap_;
    DynArray<Observer> splitObservers_;
    DynArray<Observer> collapseObservers_;
};

// Calls every {procedure, data} entry in order with the history.
void CallObservers(const DynArray<DuHistory::Observer>& observers, DuHistory* history);

// Copies a progressive history onto a cluster's destination triangulation.
class DuHistoryCopier : public VirtHistoryCopier {
public:
    void CopyHistory(ClusterContext& context) override;
};

// CopyTriang, then, when the source has a progressive history, a new owned history for the
// destination at the source's level, its records translated by list position.
void CopyTriangWithHistory(const DuTriang* source, DuTriang& destination, DynArray<DuFace*>* destinationFaces,
                           DynArray<DuFace*>* sourceFaces, DynArray<DuVertex*>* destinationVertices,
                           DynArray<DuVertex*>* sourceVertices);

}  // namespace yqk
