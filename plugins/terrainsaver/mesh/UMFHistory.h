// The progressive mesh in the form the compressed writer streams: a triangulation at some level
// plus one refinement record per level. The faces and vertices of finer levels stay allocated on
// two spare lists with their own links, so changing level only moves pointers. Records are words
// of pointer width in one stream (references are face pointers with their corner in the low bits).
#pragma once

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>
#include <vector>

namespace yqk {

class DuCreaseNorm;
class DuCreaseMat;

class UMFHistory : public VirtHistory {
public:
    using Word = uintptr_t;

    // Flag bits of a record's first word.
    static constexpr Word kFlips = 0x1;         // a flip list follows
    static constexpr Word kBareVertices = 0x2;  // isolated vertices are added besides the split vertex
    static constexpr Word kPairSplit = 0x4;     // the next two spare faces describe the split
    static constexpr Word kSplice = 0x8;        // two vertex rings are spliced
    static constexpr Word kOtherVertices = 0x10;  // the writer's own mark while encoding; never stored
    static constexpr Word kSimpleFlips = 0x40;  // every flip is between two mutually linked faces
    static constexpr Word kNormalUpdates = 0x400;
    static constexpr Word kTextureList = 0x800;    // one texture index per fan corner
    static constexpr Word kTextureSingle = 0x1000;  // one texture index for the whole fan

    UMFHistory(DuTriang* triang, bool attach, bool owns);
    UMFHistory(const UMFHistory&) = delete;
    UMFHistory& operator=(const UMFHistory&) = delete;
    ~UMFHistory() override;

    // ---- VirtDynaRes
    void GetFaceRange(int& min, int& cur, int& max) override;
    int SetFaceCount(int n) override;
    int GetMinFaces() override { return minFaces; }
    int GetFaceCount() override { return triang_ ? triang_->FaceCount() : 0; }
    int GetMaxFaces() override { return maxFaces; }
    void GetVertexRange(int& min, int& cur, int& max) override;
    int SetVertexCount(int n) override;
    int GetMinVertices() override { return minVertices; }
    int GetVertexCount() override { return triang_ ? triang_->VertexCount() : 0; }
    int GetMaxVertices() override { return maxVertices; }
    void GetLevelRange(int& min, int& cur, int& max) override;
    int SetLevel(int n) override;
    int GetMinLevel() override { return minLevel; }
    int GetLevel() override { return level; }
    int GetMaxLevel() override { return levelCount; }

    // ---- VirtHistory
    void DiscardFinerLevels() override;
    void DiscardCoarserLevels() override { minLevel = level; }
    uint32_t HistoryType() override { return FourCharCode("umfh"); }
    bool KeepsNormals() override { return creaseNorm_ != nullptr; }
    VirtHistoryCopier* CreateCopier() override;
    void ListSplitFaces(DynArray<DuFace*>& faces) override;
    DuFace* HiddenFaceList() override { return spareFaces; }
    void ListSplitVertices(DynArray<DuVertex*>& vertices) override;
    DuVertex* HiddenVertexList() override { return spareVertices; }
    void DropAttributeData(int normals, int textures) override { NotifyAttributes(normals != 0, textures != 0); }

    // Strips the normal-update blocks and/or the texture data from every record.
    void NotifyAttributes(bool normals, bool textures);

    void SetCreaseNorm(DuCreaseNorm* creaseNorm) { creaseNorm_ = creaseNorm; }
    void SetCreaseMat(DuCreaseMat* creaseMat) { creaseMat_ = creaseMat; }
    DuCreaseNorm* CreaseNorm() const { return creaseNorm_; }
    DuCreaseMat* CreaseMat() const { return creaseMat_; }
    DuTriang* Triang() const { return triang_; }
    // Takes ownership of curve (or of a copy of it).
    void SetQualityCurve(QualityCurve* curve, bool copy);
    const QualityCurve* GetQualityCurve() const { return curve_; }

    // No ring of a sound mesh is longer than this; a longer walk means broken links.
    static constexpr int32_t kRingLimit = 1 << 24;
    // The next reference around r's origin; a missing link raises the reader error.
    static DuRef NextInRing(DuRef r);
    // The number of next-around steps from `from` to `to` in from's ring, and the number of
    // references in first's ring (0 for none); a ring that does not close, or lacks `to`, raises
    // the reader error.
    static int32_t RingSteps(DuRef from, DuRef to);
    static int32_t RingSize(DuRef first);
    // The reference whose slot names x (the one before x in the ring of x's origin, taken at its
    // previous corner); a ring without it raises the reader error.
    static DuRef LinkerOf(DuRef x);

    // The flips of the records, usable on their own: the simple flip assumes both exchanged edges
    // are mutually linked, the ring flip finds the references to redirect by walking rings. Both
    // move the per-corner texture indices of texture (null for none) with their corners.
    static void SimpleFlip(DuRef a, const DuCreaseMat* texture);
    static void InverseSimpleFlip(DuRef a, const DuCreaseMat* texture);
    static void RingFlip(DuRef a, const DuCreaseMat* texture);
    static void InverseRingFlip(DuRef a, const DuCreaseMat* texture);
    // Applies a normal-index update block of `words` words to the corners of creaseNorm with
    // face threshold T, exchanging each new value with the old one it replaces (so the same
    // block undoes it); an inconsistent block raises the reader error.
    static void ApplyNormalBlock(DuCreaseNorm* creaseNorm, Word* block, int32_t words, int32_t threshold);

    // Filled by the conversion and the multi-resolution generator: the position of each level's
    // record in the stream (an entry past the last record may hold the stream's end), the records,
    // the spare lists in the order refinement needs them, and the counts.
    DynArray<int32_t> levels;
    DynArray<Word> stream;
    DuVertex* spareVertices = nullptr;
    DuFace* spareFaces = nullptr;
    int32_t level = 0;
    int32_t minLevel = 0;
    int32_t levelCount = 0;
    int32_t maxVertices = 0;
    int32_t minVertices = 0;
    int32_t maxFaces = 0;
    int32_t minFaces = 0;

private:
    // The compressed writer replays the records itself, level by level, with its own numbering.
    friend class UMFComprWriter;
    // The fields of one record, as positions in the stream.
    struct Record {
        Word flags = 0;
        int32_t bare = 0;
        DuRef partner = 0;
        DuRef splice = 0;
        int32_t faces = 0;
        int32_t triplesAt = 0;
        int32_t flips = 0;
        int32_t flipsAt = 0;
        int32_t textureStart = 0;  // the texture part, count included
        int32_t textures = 0;
        int32_t texturesAt = 0;
        int32_t normalStart = 0;  // the normal-update part, count included
        int32_t normalWords = 0;
        int32_t normalsAt = 0;
        int32_t end = 0;
    };
    Record Parse_(int32_t at) const;
    // The flip references of level at's record when it is a plain pair split with flips, else
    // null; never raises (for fetching ahead, not for replaying).
    const Word* PeekPairFlips_(int32_t at, int32_t& count) const;
    static void CheckPair_(DuFace* f1, DuFace* f2, DuVertex* v);
    void Refine_();
    void Coarsen_();
    // fan (may be null) gets the faces walked, in order.
    void WalkFan_(DuRef from, DuRef until, DuVertex* vertex, const Record& record, int32_t* textureAt,
                  std::vector<DuFace*>* fan = nullptr);
    void ApplyNormals_(const Record& record, int32_t threshold);
    int32_t* TextureIndex_(DuRef corner) const;

    DuCreaseNorm* creaseNorm_ = nullptr;
    DuCreaseMat* creaseMat_ = nullptr;
    DuTriang* triang_ = nullptr;
    QualityCurve* curve_ = nullptr;
};

// Copies a compressed-model history onto a duplicated mesh object standing at its finest level.
class UMFHistoryCopier : public VirtHistoryCopier {
public:
    static constexpr uint32_t kNoTextureData = 0x100000;
    static constexpr uint32_t kNoNormalUpdates = 0x200000;

    void CopyHistory(ClusterContext& context) override;

    bool copyTextures = true;
    bool copyNormals = true;
};

}  // namespace yqk
