// The writer of the compressed mesh body: the integer streams of every level go through named
// channels, most of them arithmetic-coded. The body is written twice: the collect pass only
// gathers the symbols of every channel, the emit pass writes the channel tables ahead of the data
// and then, where each symbol occurs, the bits a reader's decoder takes for it.
#pragma once

#include "plugins/terrainsaver/mesh/ArithChannel.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include <cstdint>
#include <vector>

namespace yqk {

// What the level encoding writes; by default each count is a plain integer and each index or
// flag a bounded value.
class UMFWriter {
public:
    virtual ~UMFWriter() = default;
    virtual void WriteVertexIndex(int32_t value, int32_t bound) { WriteBounded(value, bound); }
    virtual void WriteFlipCount(int32_t n) { WriteInt(n); }
    virtual void WriteNewFaceCount(int32_t n) { WriteInt(n); }
    virtual void WriteOtherVertexCount(int32_t n) { WriteInt(n); }
    virtual void WriteBareVertexCount(int32_t n) { WriteInt(n); }
    virtual void WriteManifoldFlag(int32_t bit) { WriteBounded(bit, 2); }
    virtual void WritePositiveFaceCount(int32_t value, int32_t bound) { WriteBounded(value, bound); }
    virtual void WriteFlipIndex(int32_t value, int32_t bound) { WriteBounded(value, bound); }
    virtual void WriteSplitFlag(int32_t bit) { WriteBounded(bit, 2); }
    virtual void WriteSplitIndex2(int32_t value, int32_t bound) { WriteBounded(value, bound); }
    virtual void WriteManifoldIndex2(int32_t value, int32_t bound) { WriteBounded(value, bound); }
    virtual void WriteSpotIndex(int32_t value, int32_t bound) { WriteBounded(value, bound); }
    virtual void PlugsWriteVertex(DuVertex* vertex) = 0;
    virtual void PlugsWriteFace(DuFace* face) = 0;
    virtual void PlugsWriteLevel(UMFLevelInfo& level) = 0;
    virtual bool OtherVertexRule() const = 0;
    virtual void WriteSignedInt(int32_t value) = 0;
    virtual void WriteInt(int32_t value) = 0;
    virtual void WriteBounded(int32_t value, int32_t bound) = 0;
};

// A writer that drives the plugs: their vertex, face and level data go into the block, as do the
// plain integers, which the collect pass leaves out.
class UMFPlugWriter : public UMFWriter {
public:
    // The plugs the writer drives, the triangulation they are given and the block that everything
    // is written into (null: the writer's own).
    void Bind(UMFPlugList* plugs, UMFTriang* triang, BitStream* block);
    void SetCollectPass(bool collect) { collect_ = collect; }
    bool CollectPass() const { return collect_; }
    void SetOtherVertexRule(bool on) { options_ = on ? options_ | 2 : options_ & ~2; }
    int32_t Options() const { return options_; }

    void PlugsWriteVertex(DuVertex* vertex) override;
    void PlugsWriteFace(DuFace* face) override;
    void PlugsWriteLevel(UMFLevelInfo& level) override;
    bool OtherVertexRule() const override { return (options_ & 2) != 0; }
    void WriteSignedInt(int32_t value) override;
    void WriteInt(int32_t value) override;
    // The collect pass only checks that a reader could decode the value below its bound.
    void WriteBounded(int32_t value, int32_t bound) override;

protected:
    int32_t format_ = 0;
    int32_t options_ = 0;
    UMFPlugList* plugs_ = nullptr;
    UMFTriang* triang_ = nullptr;
    BitStream* block_ = nullptr;
    MemBitStream ownBlock_{1023};
    bool collect_ = false;
};

// The channels of the compressed writer, with the costs its statistics report.
class UMFComprCommon {
public:
    // The symbol channels, then the range channels, in the order of their tables.
    enum Channel : int {
        kManifoldFlag, kSplitFlag, kNumFlips, kNumNewFaces, kNumOtherVerts, kNumBareVerts,
        kManifoldInd2 = 0, kSplitInd2, kSpotIndex, kNumPosiFaces, kFlipIndices,
    };
    static constexpr int kSymbolChannels = 6;
    static constexpr int kRangeChannels = 5;

    UMFComprCommon();

    const ArithSymbolChannel& SymbolChannel(int i) const { return symbols_[i]; }
    const ArithRangeChannel& RangeChannel(int i) const { return ranges_[i]; }

protected:
    bool verbose_ = false;
    ArithSymbolChannel symbols_[kSymbolChannels];
    ArithRangeChannel ranges_[kRangeChannels];
    int64_t rangeCost_[kRangeChannels] = {};
    int32_t splitIndices_ = 0;     // split-vertex indices written by WriteVertexIndex
    int64_t splitIndexCost_ = 0;
};

class UMFComprWriter : public UMFPlugWriter, public UMFComprCommon {
public:
    void SetVerbose(bool verbose) { verbose_ = verbose; }

    void WriteVertexIndex(int32_t value, int32_t bound) override;
    void WriteFlipCount(int32_t n) override { Symbol_(kNumFlips, n); }
    void WriteNewFaceCount(int32_t n) override { Symbol_(kNumNewFaces, n); }
    void WriteOtherVertexCount(int32_t n) override { Symbol_(kNumOtherVerts, n); }
    void WriteBareVertexCount(int32_t n) override { Symbol_(kNumBareVerts, n); }
    void WriteManifoldFlag(int32_t bit) override { Symbol_(kManifoldFlag, bit & 0xFF); }
    void WritePositiveFaceCount(int32_t value, int32_t bound) override { Range_(kNumPosiFaces, value, bound); }
    void WriteFlipIndex(int32_t value, int32_t bound) override { Range_(kFlipIndices, value, bound); }
    void WriteSplitFlag(int32_t bit) override { Symbol_(kSplitFlag, bit & 0xFF); }
    void WriteSplitIndex2(int32_t value, int32_t bound) override { Range_(kSplitInd2, value, bound); }
    void WriteManifoldIndex2(int32_t value, int32_t bound) override { Range_(kManifoldInd2, value, bound); }
    void WriteSpotIndex(int32_t value, int32_t bound) override { Range_(kSpotIndex, value, bound); }

    // Emit pass: the seven header integers and the channel tables (with their statistics when
    // verbose); both passes: Begin of every plug, the base mesh, AfterBaseMesh of every plug.
    void WriteHeader(const UMFHeader& header);
    // End of every plug.
    void Finish();

    // Both passes over the bound triangulation and its history, which ends at its finest level;
    // each pass reports its overhead on the diagnostic stream. Throws "no triang" when nothing is
    // bound, "no plugs" without plugs, and the errors of a broken history.
    void WriteBody(BitStream& out);
    // One pass over the bound triangulation and its history, standing at level 0: the collect
    // pass gathers the symbols and writes nothing to out; the emit pass writes the blocks to out,
    // each behind its length in bits. Answers the bits those lengths took (the overhead).
    int64_t EncodeBody(BitStream& out);
    // The seven header integers, from the history or, without one, from the triangulation.
    UMFHeader FillHeader() const;
    void SetLevelsPerBlock(int32_t n) { levelsPerBlock_ = n; }
    // What the last level encoded handed to the plugs.
    const UMFLevelInfo& LastLevel() const { return level_; }

private:
    // Gives faces and vertices the writer's numbering and writes the faces' corners and links,
    // then every vertex and face to the plugs.
    void WriteBaseMesh_();
    void EncodeLevel_();
    // Asks the processor for what the next levels will read: the records are in memory order
    // but the faces around them are not, and a level waits on little else.
    void PrefetchLevels_() const;
    void EncodePair_(const UMFHistory::Record& record, DuVertex* o, DuVertex* v, int32_t vertices);
    void EncodeGeneral_(const UMFHistory::Record& record, DuVertex* o, DuVertex* v, int32_t vertices);
    void EncodeFlips_(const UMFHistory::Record& record, DuVertex* o);
    int64_t FlushBlock_(BitStream& out);
    void Symbol_(int channel, int32_t value);
    void Range_(int channel, int32_t value, int32_t bound);
    static void PrintCost_(int64_t cost, int32_t symbols);

    int32_t levelsPerBlock_ = 70;
    UMFLevelInfo level_;
    std::vector<DuVertex*> scratch_;
    std::vector<DuFace*> faces_;
    std::vector<DuRef> before_;   // the reference before each taken-out one
};

}  // namespace yqk
