/*
 * Writes a triangulation and its split history to a bit stream, and supplies the plug-in steps
 * that read such data back. HistOWriter::Write takes the history to level 0, renumbers faces and
 * vertices, writes the base mesh, then replays one split at a time so that each record is coded
 * against the mesh it applies to. The main plug-in codes the splits, while the registered plug-ins
 * accepted by WriteTable_ add their data in table order. The live mesh's ids and history level
 * change during the write, and two scope guards put them back.
 */
#include "plugins/terrainsaver/mesh/HistIO.h"

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/Memory.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace yqk {

namespace {

// Puts back every id the writer changed, also when the write fails.
class HistIdRestore_ {
public:
    HistIdRestore_() = default;
    HistIdRestore_(const HistIdRestore_&) = delete;
    HistIdRestore_& operator=(const HistIdRestore_&) = delete;
    // Pairs are replayed in the order they were recorded, so each face or vertex may be recorded
    // only once; a second entry would restore the writer's id instead of the original.
    ~HistIdRestore_()
    {
        for (const auto& f : faces)
            f.first->id = f.second;
        for (const auto& v : vertices)
            v.first->id = v.second;
    }
    void Face(DuFace* f, int32_t id)
    {
        faces.emplace_back(f, f->id);
        f->id = id;
    }
    void Vertex(DuVertex* v, int32_t id)
    {
        vertices.emplace_back(v, v->id);
        v->id = id;
    }

    std::vector<std::pair<DuFace*, int32_t>> faces;
    std::vector<std::pair<DuVertex*, int32_t>> vertices;
};

// Returns the history to the level it had.
class HistLevelRestore_ {
public:
    // A null history is allowed and makes the guard do nothing.
    explicit HistLevelRestore_(DuHistory* history) : history_(history), level_(history ? history->GetLevel() : 0) {}
    HistLevelRestore_(const HistLevelRestore_&) = delete;
    HistLevelRestore_& operator=(const HistLevelRestore_&) = delete;
    ~HistLevelRestore_()
    {
        if (history_)
            history_->SetLevel(level_);
    }

private:
    DuHistory* history_;
    int level_;
};

// The references a split's context and record bits are made of.
struct HistSplitParts_ {
    DuFace* f;
    int k;
    DuRef across;   // G|j, the reference in F's slot next(k)
    DuRef partner;  // F'|m, the reference in F's slot prev(k)
};

// Splits a record into the face, the new vertex's corner k in it, and the two references across
// the edges next to that corner. Both neighbours must exist, since a split is described by them.
// The writer also calls this at level 0 for later splits, so it relies on undone faces keeping the
// links they had at their split.
HistSplitParts_ HistSplitParts(DuRef record)
{
    DuFace* f = RefFace(record);
    const int k = RefIndex(record);
    const DuRef across = f->n[NextCorner(k)];
    const DuRef partner = f->n[PrevCorner(k)];
    if (!across || !partner)
        RaiseCorrupt();
    return {f, k, across, partner};
}

void HistWriteFaceTopology_(BitStream& stream, const DuFace* f, int vBits, int fBits)
{
    for (int i = 0; i < 3; ++i) {
        stream.WriteBits(uint32_t(f->v[i]->id), vBits);
        // The stored value is the neighbour's id plus one, leaving 0 for a border edge. With four
        // faces the values run from 0 to 4, which is why fBits is taken from nf and not from nf -
        // 1 as with vertices. The neighbour's edge index is not stored.
        stream.WriteBits(f->n[i] ? uint32_t(RefFace(f->n[i])->id + 1) : 0u, fBits);
    }
}

// The copy is released with free in ReleasePayload, so it has to come from an allocator that free
// accepts.
char* HistCopyName_(const char* name)
{
    const size_t n = strlen(name) + 1;
    char* copy = static_cast<char*>(AllocBytes(int32_t(n)));
    memcpy(copy, name, n);
    return copy;
}

}  // namespace

// ===================================================================== header and footer blocks

namespace {

// The plug-in fills a memory stream first because the length in bits has to precede the data and
// is known only afterwards.
void HistWriteBlock_(BitStream& stream, HeaderFooterPlugIn& plugIn, void (HeaderFooterPlugIn::*fill)(BitStream&))
{
    MemBitStream block(1023);
    block.Reset(BitStream::kWrite);
    (plugIn.*fill)(block);
    const int32_t bits = block.Position();
    stream.WriteInt(bits);
    stream.Put(block.Data(), 0, bits);
}

void HistReadBlock_(BitStream& stream, HeaderFooterPlugIn& plugIn, void (HeaderFooterPlugIn::*parse)(BitStream&))
{
    const int32_t bits = stream.ReadInt();
    // The length comes from the stream, so it is checked before a buffer of that size is
    // allocated.
    if (bits < 0 || bits >= stream.BitsLeft())
        throw BitStreamX("BitStream", "bad bitstream length");
    // Rounds up to whole bytes: 13 bits need 2 bytes. The outer stream then advances by exactly
    // the stated length, however much of the block the plug-in parses.
    std::vector<uint8_t> bytes((size_t(bits) + 7) / 8);
    stream.Get(bytes.data(), 0, bits);
    MemBitStream block(1023);
    block.Reset(BitStream::kWrite);
    block.Put(bytes.data(), 0, bits);
    block.Reset(BitStream::kRead);
    (plugIn.*parse)(block);
}

}  // namespace

void HeaderFooterPlugIn::ReadHeader(BitStream& stream, int, int, int)
{
    // A disabled header leaves nothing in the stream, not even a zero length, so reader and writer
    // must agree on this flag beforehand. The same holds for the footer.
    if (headerEnabled)
        HistReadBlock_(stream, *this, &HeaderFooterPlugIn::ParseHeader);
}

void HeaderFooterPlugIn::WriteHeader(BitStream& stream, int, int, int)
{
    if (headerEnabled)
        HistWriteBlock_(stream, *this, &HeaderFooterPlugIn::FillHeader);
}

void HeaderFooterPlugIn::ReadFooter(BitStream& stream)
{
    if (footerEnabled)
        HistReadBlock_(stream, *this, &HeaderFooterPlugIn::ParseFooter);
}

void HeaderFooterPlugIn::WriteFooter(BitStream& stream)
{
    if (footerEnabled)
        HistWriteBlock_(stream, *this, &HeaderFooterPlugIn::FillFooter);
}

// ===================================================================== main plug-in

void HistMainPlugIn::WriteSplit(BitStream& stream, DuTriang& triang, DuRef record)
{
    // Must run while the history is still at the level before the split, because the width of the
    // face id follows from the current face count.
    const HistSplitParts_ p = HistSplitParts(record);
    const int j = RefIndex(p.across);
    const int m = RefIndex(p.partner);
    const int faces = triang.FaceCount();
    stream.WriteBits(uint32_t(RefFace(p.across)->id), BitLength(uint32_t(faces > 0 ? faces - 1 : 0)));
    // Three corner numbers packed two bits each. With k = 1, m = 0 and j = 2 the fields are 1, 2
    // and 0, giving 1 + (2 << 2) = 9, which ReadSplit takes apart in the same order.
    stream.WriteBits(uint32_t(p.k) | uint32_t(PrevCorner(m)) << 2 | uint32_t(NextCorner(j)) << 4, 6);
}

// The list must hold the faces present before this split, in the writer's id order, since both the
// width and the meaning of the id depend on it.
HistSplitSpec HistMainPlugIn::ReadSplit(BitStream& stream, const DynArray<DuFace*>& faces)
{
    const uint32_t id = stream.ReadBits(BitLength(uint32_t(faces.count > 0 ? faces.count - 1 : 0)));
    // The width can hold more than the valid ids: five faces need room for id 4, and the same bits
    // can also say 7. An empty list fails here for any id.
    if (id >= uint32_t(faces.count))
        throw ErrorX("BoundsCheck", "index range error");
    const uint32_t fields = stream.ReadBits(6);
    HistSplitSpec spec{faces[int32_t(id)], int(fields & 3), int((fields >> 2) & 3), int((fields >> 4) & 3)};
    // Two bits can hold 3, but a triangle's corners are 0 to 2.
    if (spec.ri == 3 || spec.li == 3 || spec.fi == 3)
        throw HistIOX("HistIO", "face spec invalid");
    return spec;
}

void HistMainPlugIn::ReadSplitBits(BitStream& stream, DuHistory& history, DuRef record)
{
    // Each run read is one more face around the new vertex, whose walk ends with the runs.
    for (int64_t runs = 3; runs > 0; --runs) {
        int ones = 0;
        while (stream.ReadBit())
            ++ones;
        history.AppendFlipRun(ones);
        runs += ones;
    }
    history.AppendRecord(record);
}

// Applies the next split and leaves the history one level higher, then flags each face around the
// new vertex that has a virtual corner. The faces made by the split and its flips meet at that
// vertex, so the walk reaches them.
void HistMainPlugIn::MarkHoleFaces(DuHistory& history)
{
    if (history.GetLevel() >= history.GetMaxLevel())
        throw ErrorX("BoundsCheck", "index range error");
    history.SetLevel(history.GetLevel() + 1);
    const DuRef record = history.CurrentRecord();
    DuRef c = record;
    do {
        DuFace* f = RefFace(c);
        for (const DuVertex* v : f->v)
            if (v && (v->flags & kVertexVirtual)) {
                f->flags |= kFaceVirtual;
                break;
            }
        // The walk ends at a border, where there is no next corner, or on returning to the start.
        c = NextCornerAround(c);
    } while (c && c != record);
}

void HistMainPlugIn::WriteSplitBits(BitStream& stream, const DuHistory& history, int32_t from, int32_t count)
{
    stream.Put(history.FlipBits().data, from, count);
}

// ===================================================================== registry

HistPlugInRegistry::~HistPlugInRegistry()
{
    // Emptied here and not left to the base destructor, by which time this class's ReleasePayload
    // could no longer be reached.
    FreeHash();
}

// Registering a name again swaps the plug-in and keeps the entry. The registry copies the name but
// does not own the plug-in, which must outlive its use here.
void HistPlugInRegistry::Register(HistIOPlugIn* plugIn, const char* name)
{
    if (!name)
        name = plugIn->Name();
    if (!name)
        throw ErrorX("HistIO", "plug-in without a name");
    const uint32_t hash = StringTable::HashText(name);
    for (HashNode* node = Chain(hash); node; node = node->next) {
        Entry* e = reinterpret_cast<Entry*>(node);
        // Different names can share a hash, so the text decides.
        if (strcmp(e->name, name) == 0) {
            e->plugIn = plugIn;
            return;
        }
    }
    // Copied before the node is inserted, so a failed allocation leaves no entry without a name.
    char* copy = HistCopyName_(name);
    Entry* e = reinterpret_cast<Entry*>(InsertNode(hash));
    e->name = copy;
    e->plugIn = plugIn;
}

void HistPlugInRegistry::ReleasePayload(HashNode* node)
{
    free(reinterpret_cast<Entry*>(node)->name);
}

// ===================================================================== writer

void HistOWriter::WriteTable_(BitStream& stream, int nv, int nhist, int nf)
{
    const uint32_t flags = flags_ & 0xFFFFFF;
    // The shift added to each length code. Under kBlocks a code of -2 is stored as 0, under
    // kNegativeCodes as 14, so a reader needs the flags word to undo it.
    const int d = (flags & kNegativeCodes) ? 16 : (flags & kBlocks) ? 2 : 1;
    active_.Resize(0);
    registry_.ForEach([&](HashNode* node) {
        const auto* e = reinterpret_cast<const HistPlugInRegistry::Entry*>(node);
        HistIOPlugIn* p = e->plugIn;
        const int codes[5] = {p->HeaderLengthCode(), p->VertexLengthCode(), p->SplitLengthCode(), p->FaceLengthCode(),
                              p->FooterLengthCode()};
        bool usesBlock = false;
        bool usesNegative = false;
        for (int c : codes) {
            usesBlock |= c == HistIOPlugIn::kBlock;
            usesNegative |= c < HistIOPlugIn::kBlock;
        }
        // A plug-in whose codes the chosen flags cannot express is reported and left out, and the
        // write goes on. As later steps loop over active_ only, the data that follows matches the
        // table.
        const char* refusal = nullptr;
        if (!(flags & kFooters) && codes[4] != 0)
            refusal = " too new: has footer";
        else if (!(flags & kBlocks) && usesBlock)
            refusal = " too new: uses -2";
        else if (!(flags & kNegativeCodes) && usesNegative)
            refusal = " too new: uses negative codes";
        if (refusal) {
            STR() << "plug " << e->name << refusal << endl;
            return;
        }
        active_.Append(p);
        stream.WriteString(e->name, false);
        for (int i = 0; i < 4; ++i)
            stream.WriteInt(codes[i] + d);
        if (flags & kFooters)
            stream.WriteInt(codes[4] + d);
        p->WriteHeader(stream, nv, nhist, nf);
    });
    stream.WriteString("", false);
}

void HistOWriter::Write(BitStream& stream, DuTriang& triang)
{
    const uint32_t flags = flags_ & 0xFFFFFF;
    stream.Write32(kMagic);
    stream.Write32(flags);
    stream.WriteString(main_->Name(), false);
    main_->BeginWrite(stream, triang);

    // With no history, or one of another kind, there are no splits and only the mesh as it stands
    // is written.
    DuHistory* history = dynamic_cast<DuHistory*>(triang.GetDuHistory());
    HistLevelRestore_ level(history);
    if (history)
        history->SetLevel(0);
    const int nhist = history ? history->GetMaxLevel() : 0;

    // The writer's ids: hole faces and vertices first, the rest in list order, then the records of
    // every split in level order (the partner face, the record face, the new vertex).
    HistIdRestore_ ids;
    const int nv = triang.VertexCount();
    const int nf = triang.FaceCount();
    std::vector<DuFace*> faces;
    std::vector<DuVertex*> vertices;
    {
        DuFace* f = triang.Faces();
        for (int i = 0; i < nf && f; ++i, f = f->next)
            faces.push_back(f);
        DuVertex* v = triang.Vertices();
        for (int i = 0; i < nv && v; ++i, v = v->next)
            vertices.push_back(v);
    }
    // Holes take the lowest ids, so the two hole counts in the header are enough to tell them from
    // the rest.
    int32_t nextFace = 0;
    int32_t nextVertex = 0;
    int nfacehole = 0;
    int nverthole = 0;
    for (DuFace* f : faces)
        if (f->flags & kFaceVirtual) {
            ids.Face(f, nextFace++);
            ++nfacehole;
        }
    for (DuFace* f : faces)
        if (!(f->flags & kFaceVirtual))
            ids.Face(f, nextFace++);
    for (DuVertex* v : vertices)
        if (v->flags & kVertexVirtual) {
            ids.Vertex(v, nextVertex++);
            ++nverthole;
        }
    for (DuVertex* v : vertices)
        if (!(v->flags & kVertexVirtual))
            ids.Vertex(v, nextVertex++);
    // Ids continue in split order, two faces and one vertex each. With four base faces, split 0
    // gets faces 4 and 5 and split 1 gets 6 and 7, so the ids in use before a split stay below the
    // face count at that level.
    for (int s = 0; s < nhist; ++s) {
        const HistSplitParts_ p = HistSplitParts(history->Records()[s]);
        ids.Face(RefFace(p.partner), nextFace++);
        ids.Face(p.f, nextFace++);
        ids.Vertex(p.f->v[p.k], nextVertex++);
    }
    // The object's own id of every writer id.
    std::vector<int32_t> ownIds(size_t(nextVertex), -1);
    // The guard's saved pairs double as the translation table: the vertex now carries the writer's
    // id, and the pair holds its own.
    for (const auto& v : ids.vertices)
        ownIds[size_t(v.first->id)] = v.second;

    const int vBits = BitLength(uint32_t(nv > 0 ? nv - 1 : 0));
    const int fBits = BitLength(uint32_t(nf));
    for (int v : {nv, nf, nhist, nverthole, nfacehole, 0, 0})
        stream.WriteInt(v);
    WriteTable_(stream, nv - nverthole, nhist, nf);

    for (DuVertex* v : vertices) {
        if (v->flags & kVertexVirtual)
            continue;
        const int32_t writerId = v->id;
        // Plug-ins such as TListPlugIn look values up by the object's own id, so it is put back
        // for the calls. The writer's id must return afterwards, because the face topology is
        // written with it.
        v->id = ownIds[size_t(writerId)];
        for (HistIOPlugIn* p : active_)
            p->WriteVertex(stream, v);
        v->id = writerId;
    }
    for (DuFace* f : faces)
        if (f->flags & kFaceVirtual)
            HistWriteFaceTopology_(stream, f, vBits, fBits);
    for (DuFace* f : faces) {
        if (f->flags & kFaceVirtual)
            continue;
        HistWriteFaceTopology_(stream, f, vBits, fBits);
        for (HistIOPlugIn* p : active_)
            p->WriteFace(stream, f);
    }
    for (int s = 0; s < nhist; ++s) {
        const DuRef record = history->Records()[s];
        const HistSplitParts_ p = HistSplitParts(record);
        main_->WriteSplit(stream, triang, record);
        DuVertex* v = p.f->v[p.k];
        // The two references use the same corners that WriteSplit codes. Only the new vertex gets
        // its own id back below, so the id table goes along for translating the others.
        const SplitContext context{v, MakeRef(RefFace(p.across), NextCorner(RefIndex(p.across))),
                                   MakeRef(RefFace(p.partner), PrevCorner(RefIndex(p.partner))), record,
                                   ownIds.data()};
        const int32_t writerId = v->id;
        v->id = ownIds[size_t(writerId)];
        for (HistIOPlugIn* plugIn : active_)
            plugIn->WriteSplitData(stream, context);
        v->id = writerId;
        const int32_t p0 = history->FlipBits().position;
        // Replaying the split moves the flip position past its bits, and the distance moved is the
        // count to write. It comes after the split's own data, which is coded at the lower level.
        history->SetLevel(s + 1);
        main_->WriteSplitBits(stream, *history, p0, history->FlipBits().position - p0);
    }
    if (flags & kFooters)
        for (HistIOPlugIn* p : active_)
            p->WriteFooter(stream);
    main_->EndWrite(stream, triang);
}

// ===================================================================== lists

template <class T>
void TListPlugIn<T>::WriteVertex(BitStream& stream, DuVertex* v)
{
    // A vertex without a list entry is written as a zero value, so each vertex takes the same
    // space. The element size must be a multiple of four bytes.
    T value{};
    if (list_ && v->id >= 0 && v->id < list_->count)
        value = (*list_)[v->id];
    uint32_t words[sizeof(T) / 4];
    memcpy(words, &value, sizeof words);
    for (uint32_t w : words)
        stream.Write32(w);
}

template <class T>
T TListPlugIn<T>::ReadElement_(BitStream& stream)
{
    uint32_t words[sizeof(T) / 4];
    // Bit patterns are copied unchanged, so floats come back exactly as written.
    for (uint32_t& w : words)
        w = stream.Read32();
    T value;
    memcpy(&value, words, sizeof value);
    return value;
}

template <class T>
void TListPlugIn<T>::ReadHeader(BitStream&, int vertices, int splits, int)
{
    read_.Resize(0);
    // Each split adds one vertex, so the two counts are summed, in 64 bits because two large ints
    // could overflow.
    const int64_t room = int64_t(vertices > 0 ? vertices : 0) + (splits > 0 ? splits : 0);
    // Counts come from the file: room is only reserved up to what the stream could hold.
    read_.SetCapacity(int32_t(std::min<int64_t>(room, 1 << 20)));
}

template <class T>
void TListPlugIn<T>::FinishRead(int n)
{
    // Fits the list to the final count n, treating a negative one as empty, then drops the spare
    // capacity.
    read_.Resize(n > 0 ? n : 0);
    read_.SetCapacity(read_.count);
}

// The member templates are defined in this source file, so each further element type needs its own
// line here to link.
template class TListPlugIn<Float3>;
template class TListPlugIn<Float2>;

}  // namespace yqk
