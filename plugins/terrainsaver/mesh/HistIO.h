// The history chunk ("hist"): a base mesh and the vertex splits that refine it, with everything
// that is not topology written by named history plug-ins. Each plug-in may add a header, data
// per vertex, per face and per split, and a footer; a table of their length codes lets a reader
// skip the ones it does not know.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/HashTable.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"

#include <cstdint>

namespace yqk {

class BitStream;
class DuHistory;

// What a plug-in sees of one split: the new vertex; G|next(j) and F'|prev(m), where G|j and F'|m
// are the references in the record face F's neighbour slots next(k) and prev(k) (F' is the
// partner face); the record F|k; and the map from the writer's vertex ids to the object's own.
struct SplitContext {
    DuVertex* vertex;
    DuRef across;
    DuRef partner;
    DuRef record;
    const int32_t* ownIds;

    // The object's own id of a vertex of the mesh (the new vertex has its own id while plug-ins run).
    int32_t OwnId(const DuVertex* v) const { return v == vertex ? v->id : ownIds[v->id]; }
};

class HistIOPlugIn {
public:
    // Length codes: n >= 0 bits; -1 known to the plug-in only; -2 a length-prefixed block; -3 one
    // integer of the stream's code.
    static constexpr int kOwnLength = -1;
    static constexpr int kBlock = -2;
    static constexpr int kInteger = -3;

    virtual int VertexExtraSize() { return 0; }
    virtual void SetVertexExtraOffset(int*) {}
    virtual int FaceExtraSize() { return 0; }
    virtual void SetFaceExtraOffset(int*) {}
    virtual void ReadVertex(BitStream&, DuVertex*) {}
    virtual void WriteVertex(BitStream&, DuVertex*) {}
    virtual int VertexLengthCode() { return kOwnLength; }
    virtual void WriteSplitData(BitStream&, const SplitContext&) {}
    virtual int SplitLengthCode() { return kOwnLength; }
    virtual void ReadFace(BitStream&, DuFace*) {}
    virtual void WriteFace(BitStream&, DuFace*) {}
    virtual int FaceLengthCode() { return kOwnLength; }
    virtual void ReadHeader(BitStream&, int, int, int) {}
    virtual void WriteHeader(BitStream&, int, int, int) {}
    virtual int HeaderLengthCode() { return 0; }
    virtual void ReadFooter(BitStream&) {}
    virtual void WriteFooter(BitStream&) {}
    virtual int FooterLengthCode() { return 0; }
    virtual void ReservedHookA(void*) {}
    virtual void FinishRead(int) {}
    virtual void AttachObject(void*) {}
    virtual void ReadSplitData(BitStream&, const SplitContext&) {}
    virtual void CommitSplitData() {}
    virtual const char* Name() { return nullptr; }
    virtual ~HistIOPlugIn() = default;
    virtual void ReservedHookB(void*) {}
};

// A plug-in whose header and footer are length-prefixed blocks (an integer bit count, the bits).
class HeaderFooterPlugIn : public HistIOPlugIn {
public:
    virtual void ParseHeader(BitStream&) {}
    virtual void FillHeader(BitStream&) {}
    virtual void ParseFooter(BitStream&) {}
    virtual void FillFooter(BitStream&) {}

    void ReadHeader(BitStream& stream, int, int, int) override;
    void WriteHeader(BitStream& stream, int, int, int) override;
    void ReadFooter(BitStream& stream) override;
    void WriteFooter(BitStream& stream) override;
    int HeaderLengthCode() override { return kBlock; }
    int FooterLengthCode() override { return kBlock; }
    int VertexLengthCode() override { return 0; }
    int SplitLengthCode() override { return 0; }
    int FaceLengthCode() override { return 0; }

    bool headerEnabled = true;
    bool footerEnabled = true;
};

// A split record as read: the face across the record face's edge and the three corner fields
// (RI = k, LI = prev(m), FI = next(j)).
struct HistSplitSpec {
    DuFace* across;
    int ri, li, fi;
};

// The topology of the splits: the record's face and corners, and the flip bits the history used.
class HistMainPlugIn {
public:
    virtual const char* Name() { return "histio"; }
    virtual ~HistMainPlugIn() = default;
    virtual void BeginRead() {}
    virtual void EndRead() {}
    virtual void BeginWrite(BitStream&, DuTriang&) {}
    virtual void EndWrite(BitStream&, DuTriang&) {}
    // Reads a record written by WriteSplit against the faces read so far (by writer id): a face
    // id beyond them is "index range error", a corner field of 3 "face spec invalid".
    virtual HistSplitSpec ReadSplit(BitStream& stream, const DynArray<DuFace*>& faces);
    // Reads the flip bits WriteSplitBits copied for one split (unary runs, three plus one more for
    // every one bit) into the history's bits, then appends the split's record, not applied.
    virtual void ReadSplitBits(BitStream& stream, DuHistory& history, DuRef record);
    // Applies the history's next split and marks every face around its new vertex that has a
    // hole vertex as a hole face; "index range error" when no split is left.
    virtual void MarkHoleFaces(DuHistory& history);
    virtual void WriteSplit(BitStream& stream, DuTriang& triang, DuRef record);
    virtual void WriteSplitBits(BitStream& stream, const DuHistory& history, int32_t from, int32_t count);
};

// Plug-ins by name, in the iteration order of the library's string-keyed hash tables: buckets in
// ascending order, each chain from its newest entry. The plug-ins are not owned.
class HistPlugInRegistry : public HashTable {
public:
    struct Entry {
        HashNode header;
        char* name;
        HistIOPlugIn* plugIn;
    };

    HistPlugInRegistry() : HashTable(0, int32_t(sizeof(Entry) - sizeof(HashNode))) {}
    ~HistPlugInRegistry() override;
    // A name already present gets the new plug-in in place.
    void Register(HistIOPlugIn* plugIn, const char* name);

protected:
    void ReleasePayload(HashNode* node) override;
};

class HistOWriter {
public:
    static constexpr uint32_t kMagic = 0x68697374;
    // Format flags.
    static constexpr uint32_t kFooters = 1;
    static constexpr uint32_t kBlocks = 2;
    static constexpr uint32_t kHistFlag = 4;
    static constexpr uint32_t kNegativeCodes = 8;

    void Register(HistIOPlugIn* plugIn, const char* name = nullptr) { registry_.Register(plugIn, name); }
    void SetMain(HistMainPlugIn* main) { main_ = main ? main : &ownMain_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    // Writes the chunk of the triangulation; its ids and history level are back when it returns.
    void Write(BitStream& stream, DuTriang& triang);

    const DynArray<HistIOPlugIn*>& Active() const { return active_; }

private:
    void WriteTable_(BitStream& stream, int nv, int nhist, int nf);

    HistPlugInRegistry registry_;
    DynArray<HistIOPlugIn*> active_;
    HistMainPlugIn ownMain_;
    HistMainPlugIn* main_ = &ownMain_;
    uint32_t flags_ = kFooters | kBlocks | kNegativeCodes;
};

// A per-vertex array of plain values ("coords", "norms"), raw 32-bit words per element.
template <class T>
class TListPlugIn : public HistIOPlugIn {
public:
    TListPlugIn(const char* name, const DynArray<T>* list) : name_(name), list_(list) {}
    void WriteVertex(BitStream& stream, DuVertex* v) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override { WriteVertex(stream, c.vertex); }
    // Reading into a list of the plug-in's own: emptied with room for every vertex and split.
    void ReadHeader(BitStream&, int vertices, int splits, int) override;
    void ReadVertex(BitStream& stream, DuVertex*) override { read_.Append(ReadElement_(stream)); }
    void ReadSplitData(BitStream& stream, const SplitContext&) override { pending_ = ReadElement_(stream); }
    void CommitSplitData() override { read_.Append(pending_); }
    // Sets the count to n (new elements zero) and trims the storage.
    void FinishRead(int n) override;
    const DynArray<T>& ReadList() const { return read_; }
    int VertexLengthCode() override { return int(sizeof(T)) * 8; }
    int SplitLengthCode() override { return int(sizeof(T)) * 8; }
    int FaceLengthCode() override { return 0; }
    const char* Name() override { return name_; }
    void SetList(const DynArray<T>* list) { list_ = list; }

private:
    static T ReadElement_(BitStream& stream);

    const char* name_;
    const DynArray<T>* list_;
    DynArray<T> read_;
    T pending_{};
};

}  // namespace yqk
