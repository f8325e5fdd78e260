/*
 * Writes a mesh and its chain of refinement levels to a bit stream in two walks over the same
 * data: the first collects and checks values, the second emits the coded bits. WriteBody runs
 * EncodeBody once per pass, which goes from the header and base mesh through EncodeLevel_ to the
 * plugs' end data. Encoding a level also carries it out on the live triangulation, so later levels
 * are written against the mesh a reader has built by then. The channels replay what they
 * collected, so both passes must make the same calls in the same order.
 */
#include "plugins/terrainsaver/mesh/UMFWriter.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <algorithm>
#include <utility>

namespace yqk {

namespace {

// Indexed by the Channel enum, as is the range list below, so a new or moved channel must change
// its name's place here too.
const char* const kUMFWriterSymbolNames[UMFComprCommon::kSymbolChannels] = {
    "manifoldness flag", "split flag", "num flips", "num new faces", "num other verts", "num bare verts"};
const char* const kUMFWriterRangeNames[UMFComprCommon::kRangeChannels] = {
    "manifold ind 2", "split ind 2", "spot index", "num posi faces", "flip indices"};

// A value a reader could not decode below its bound: the mesh or its history is broken, and a
// file holding it would read as garbage.
void UMFWriterCheckBound_(int32_t value, int32_t bound)
{
    // A bound below 1 fails for any value, so an index into an empty ring or list ends here: value
    // 0 with bound 0 throws.
    if (bound < 1 || value < 0 || value >= bound)
        throw ErrorX("Unknown", "index range error");
}

// The one order used for sorting, set differences and binary search on vertex sets. It compares
// indices, so vertices must be numbered before they enter a set.
bool UMFWriterById_(const DuVertex* a, const DuVertex* b)
{
    return a->id < b->id;
}

// Sorts by vertex index and drops repeats.
void UMFWriterSortSet_(std::vector<DuVertex*>& set)
{
    std::sort(set.begin(), set.end(), UMFWriterById_);
    // Repeats are found by pointer but brought together by index, which works as long as no two
    // vertices in the set share an index.
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

// The other vertex of a new face: V[2] when the new vertex is its V[1], else V[1].
DuVertex* UMFWriterOther_(const DuFace* f, const DuVertex* o)
{
    return f->v[1] == o ? f->v[2] : f->v[1];
}

}  // namespace

UMFComprCommon::UMFComprCommon()
{
    // The flags lie in [0, 2); every other channel starts at 0 and ends past its largest value.
    for (int i = 0; i < kSymbolChannels; ++i) {
        symbols_[i].minFixed = true;
        symbols_[i].min = 0;
    }
    symbols_[kManifoldFlag].maxFixed = symbols_[kSplitFlag].maxFixed = true;
    symbols_[kManifoldFlag].max = symbols_[kSplitFlag].max = 2;
    for (ArithRangeChannel& r : ranges_) {
        r.minFixed = true;
        r.min = 0;
    }
    ranges_[kSpotIndex].adapt = false;
}

// Keeps the pointers without taking ownership, so the plugs, the triangulation and a block passed
// in must outlive the writing. EncodeBody uses the plugs and the block without a null check, so
// this call comes first.
void UMFPlugWriter::Bind(UMFPlugList* plugs, UMFTriang* triang, BitStream* block)
{
    plugs_ = plugs;
    triang_ = triang;
    block_ = block ? block : &ownBlock_;
}

// The emit pass ignores the value and lets the channel produce the next one it collected. A call
// made in one pass but not the other would shift the symbols that follow it in that channel.
void UMFComprWriter::Symbol_(int channel, int32_t value)
{
    if (collect_)
        symbols_[channel].AddValue(value);
    else
        symbols_[channel].EmitNext(*block_);
}

// As with the symbols, the emit pass takes the next collected value rather than the arguments. The
// bound is therefore checked while collecting, before anything reaches the output, and the plain
// cost is summed for the verbose report.
void UMFComprWriter::Range_(int channel, int32_t value, int32_t bound)
{
    if (collect_) {
        UMFWriterCheckBound_(value, bound);
        ranges_[channel].AddValue(value, bound);
        rangeCost_[channel] += BoundedCost(value, bound);
    } else {
        ranges_[channel].EmitNext(*block_);
    }
}

// Split-vertex indices have no arithmetic channel: they go into the block as bounded values. The
// count and cost gathered here exist for the statistics WriteHeader prints.
void UMFComprWriter::WriteVertexIndex(int32_t value, int32_t bound)
{
    if (collect_) {
        UMFWriterCheckBound_(value, bound);
        ++splitIndices_;
        splitIndexCost_ += BoundedCost(value, bound);
    } else {
        block_->WriteBounded(value, bound);
    }
}

void UMFPlugWriter::PlugsWriteVertex(DuVertex* vertex)
{
    plugs_->WriteVertex(*block_, *triang_, nullptr, vertex);
}

void UMFPlugWriter::PlugsWriteFace(DuFace* face)
{
    plugs_->WriteFace(*block_, *triang_, face);
}

void UMFPlugWriter::PlugsWriteLevel(UMFLevelInfo& level)
{
    plugs_->WriteLevel(*block_, *triang_, level);
}

void UMFPlugWriter::WriteSignedInt(int32_t value)
{
    if (!collect_)
        block_->WriteSignedInt(value);
}

void UMFPlugWriter::WriteInt(int32_t value)
{
    if (!collect_)
        block_->WriteInt(value);
}

void UMFPlugWriter::WriteBounded(int32_t value, int32_t bound)
{
    if (collect_)
        UMFWriterCheckBound_(value, bound);
    else
        block_->WriteBounded(value, bound);
}

void UMFComprWriter::PrintCost_(int64_t cost, int32_t symbols)
{
    STR() << "number of bits using WriteIndex: " << cost << endl;
    // The tiny addend keeps a channel without symbols from dividing by zero: cost 0 over 0 symbols
    // prints 0. For real counts it vanishes in rounding, so 1200 bits over 400 symbols print 3.
    STR() << "bits per symbol: " << float(double(cost) / (double(symbols) + 1.1754944e-38)) << endl;
    STR() << "\n" << endl;
}

void UMFComprWriter::WriteHeader(const UMFHeader& header)
{
    // The tables can be written only after the collect pass has seen the last level, and they must
    // stand ahead of the first symbol coded with them. The collect pass therefore skips this part
    // and starts with the plugs.
    if (!collect_) {
        for (int32_t v : {header.maxVertices, header.maxFaces, header.minVertices, header.minFaces, header.levelCount,
                          header.minLevel, header.levelsPerBlock})
            block_->WriteInt(v);
        for (int i = 0; i < kSymbolChannels; ++i) {
            symbols_[i].statistics = verbose_;
            symbols_[i].EncodeTable(*block_, kUMFWriterSymbolNames[i]);
        }
        for (int i = 0; i < kRangeChannels; ++i) {
            ranges_[i].statistics = verbose_;
            ranges_[i].EncodeTable(*block_, kUMFWriterRangeNames[i]);
            if (verbose_) {
                PrintCost_(rangeCost_[i], ranges_[i].values.count);
                // The split-vertex indices have no table of their own, so their cost is printed
                // right after the last range channel.
                if (i == kFlipIndices)
                    PrintCost_(splitIndexCost_, splitIndices_);
            }
        }
    }
    plugs_->Begin(*block_, *triang_, header);
    WriteBaseMesh_();
    plugs_->AfterBaseMesh(*block_, *triang_, header);
}

void UMFComprWriter::Finish()
{
    plugs_->End(*block_);
}

// Without a history the mesh is its own coarsest and finest form, so the largest and smallest
// counts are equal and the level fields keep the defaults of UMFHeader.
UMFHeader UMFComprWriter::FillHeader() const
{
    UMFHeader header;
    header.levelsPerBlock = levelsPerBlock_;
    if (const UMFHistory* h = triang_->History()) {
        header.maxVertices = h->maxVertices;
        header.maxFaces = h->maxFaces;
        header.minVertices = h->minVertices;
        header.minFaces = h->minFaces;
        header.levelCount = h->levelCount;
        header.minLevel = h->minLevel;
    } else if (const DuTriang* t = triang_->Triang()) {
        header.maxVertices = header.minVertices = t->VertexCount();
        header.maxFaces = header.minFaces = t->FaceCount();
    }
    return header;
}

// Moves the finished block to the output behind its bit length and empties it for the next one.
// The overhead is measured as the distance the output moved while the length was written, so it
// holds whatever size WriteInt takes.
int64_t UMFComprWriter::FlushBlock_(BitStream& out)
{
    const int32_t bits = block_->Position();
    const int64_t before = out.AbsolutePosition();
    out.WriteInt(bits);
    const int64_t overhead = out.AbsolutePosition() - before;
    out.Put(block_->Data(), 0, bits);
    block_->Reset(BitStream::kWrite);
    return overhead;
}

void UMFComprWriter::WriteBody(BitStream& out)
{
    if (!triang_ || !triang_->HasTriang())
        throw ErrorX("Unknown", "no triang");
    const auto report = [this](int64_t overhead) {
        const int32_t vertices = triang_->Triang()->VertexCount();
        STR() << "overhead: " << overhead << " bits" << endl;
        STR() << "per vertex overhead (bits): " << (vertices > 0 ? float(double(overhead) / vertices) : 0.0f)
              << endl;
    };
    UMFHistory* history = triang_->History();
    for (bool collect : {true, false}) {
        // Encoding a level changes the mesh and moves the history on, so the emit pass would find
        // no levels left if the history were not taken back to the start before it.
        if (history)
            history->SetLevel(0);
        plugs_->SetCollectPass(collect);
        collect_ = collect;
        report(EncodeBody(out));
        plugs_->SetCollectPass(false);
        collect_ = false;
        triang_->RestoreIndices();
    }
}

// The emit pass writes one block with the preamble, header, tables and base mesh, then the level
// blocks, then one for the plugs' end data. With 150 levels at 70 per block that is 1 + 3 + 1 = 5
// blocks, the level blocks holding 70, 70 and 10. Without a history there are just the first and
// the last.
int64_t UMFComprWriter::EncodeBody(BitStream& out)
{
    if (plugs_->Empty())
        throw ErrorX("Unknown", "no plugs");
    const UMFHeader header = FillHeader();
    UMFHistory* history = triang_->History();
    const auto levelsLeft = [&] { return history && history->level < header.levelCount; };
    block_->Reset(BitStream::kWrite);
    if (collect_) {
        WriteHeader(header);
        triang_->ResetFirsts();
        while (levelsLeft())
            EncodeLevel_();
        Finish();
        return 0;
    }
    block_->WriteInt(format_);
    block_->WriteInt(options_);
    plugs_->WriteDirectory(*block_);
    WriteHeader(header);
    int64_t overhead = FlushBlock_(out);
    // At least one level per block: with 0 the inner loop would encode nothing and the outer loop
    // would never end.
    const int32_t perBlock = header.levelsPerBlock > 0 ? header.levelsPerBlock : 1;
    while (levelsLeft()) {
        for (int32_t n = 0; n < perBlock && levelsLeft(); ++n)
            EncodeLevel_();
        overhead += FlushBlock_(out);
    }
    Finish();
    overhead += FlushBlock_(out);
    return overhead;
}

// Throws when a corner or link cannot be named by index. Faces and vertices are all numbered
// before the first value is written, since a face may refer to one further down the list.
void UMFComprWriter::WriteBaseMesh_()
{
    DuTriang* t = triang_->Triang();
    if (!t)
        return;
    for (DuFace* f = t->Faces(); f; f = f->next)
        triang_->AssignFaceIndex(f);
    for (DuVertex* v = t->Vertices(); v; v = v->next)
        triang_->AssignVertexIndex(v);
    const int32_t vertices = t->VertexCount(), faces = t->FaceCount();
    const DynArray<DuVertex*>& vertexTable = triang_->VertexTable();
    for (DuFace* f = t->Faces(); f; f = f->next)
        for (DuVertex* v : f->v) {
            // A corner outside the vertex list has no index a reader could name.
            if (!v || v->id < 0 || v->id >= vertexTable.count || vertexTable[v->id] != v)
                throw ErrorX("Unknown", "index range error");
            WriteBounded(v->id, vertices);
        }
    // A link is written as the neighbour's face index alone, without the corner it meets. The
    // corner order 1, 2, 0 is part of the format, and each corner needs a link, as a null one is
    // treated as corrupt.
    for (DuFace* f = t->Faces(); f; f = f->next)
        for (int k : {1, 2, 0}) {
            if (!f->n[k])
                RaiseCorrupt();
            WriteBounded(RefFace(f->n[k])->id, faces);
        }
    for (DuVertex* v = t->Vertices(); v; v = v->next)
        PlugsWriteVertex(v);
    for (DuFace* f = t->Faces(); f; f = f->next)
        PlugsWriteFace(f);
    triang_->ResetFirsts();
}

void UMFComprWriter::PrefetchLevels_() const
{
    // Most levels are pair splits taking two spare faces each. Three levels on, the faces' neighbours
    // and corners are fetched; two levels on, the corners' first references; at the next level,
    // the split vertex's first face.
    const UMFHistory& h = *triang_->History();
    // Runs before the level is taken, so spare faces 0 and 1 belong to the level about to be
    // encoded. Counting two per level, face 2 opens the next level, faces 4 and 5 the one after,
    // and face 6 the third. When a level takes another number of faces the guess is off, which
    // costs speed but not correctness.
    const DuFace* f = h.spareFaces;
    for (int i = 0; i < 2 && f; ++i)
        f = f->next;
    if (f && f->v[0])
        triang_->PrefetchFirstFace(f->v[0]);
    for (int i = 0; i < 2 && f; ++i)
        f = f->next;
    for (int i = 0; i < 2 && f; ++i, f = f->next)
        for (DuVertex* x : f->v)
            if (x)
                triang_->PrefetchFirst(x);
    // The spare faces themselves were made one level after another and mostly follow each
    // other in memory: the memory after the last face reached is fetched as a guess.
    if (f) {
        const auto at = reinterpret_cast<uintptr_t>(f);
        for (uintptr_t k = 1; k <= 4; ++k)
            __builtin_prefetch(reinterpret_cast<const void*>(at + 64 * k));
    }
    PrefetchFacesAround(f, 0, 2);
    // The flips of a pair split reach a ring further out: three levels on their faces, two levels
    // on the faces across the flipped edges and the corners of both.
    int32_t n = 0;
    for (const UMFHistory::Word* b = h.PeekPairFlips_(h.level + 3, n); n-- > 0; ++b)
        if (*b)
            PrefetchFace(RefFace(*b));
    for (const UMFHistory::Word* b = h.PeekPairFlips_(h.level + 2, n); n-- > 0; ++b)
        if (const DuRef flip = *b) {
            const DuFace* face = RefFace(flip);
            if (const DuRef twin = RefSlot(flip))
                PrefetchFace(RefFace(twin));
            for (const DuVertex* x : face->v)
                if (x)
                    __builtin_prefetch(x);
        }
}

// Takes one record from the history, writes it and applies it to the mesh. The manifold flag and
// flip count go out ahead of the branch because a reader needs the flag to know which of the two
// layouts follows.
void UMFComprWriter::EncodeLevel_()
{
    PrefetchLevels_();
    UMFHistory& h = *triang_->History();
    DuTriang& t = *triang_->Triang();
    const UMFHistory::Record record = h.Parse_(h.level);
    ++h.level;
    // Both counts are taken before the level adds anything. The vertex count is the bound for
    // naming vertices a reader already has, and the face count is handed to ApplyNormals_ at the
    // end.
    const int32_t facesBefore = t.FaceCount(), vertices = t.VertexCount();
    level_.Clear();
    // The new vertex is the head of the spare list. The split vertex is read from the splice
    // reference when there is one, otherwise from corner 0 of the first spare face. A level with
    // neither has no split vertex and counts as corrupt.
    DuVertex* o = h.spareVertices;
    DuVertex* v = nullptr;
    if (record.flags & UMFHistory::kSplice)
        v = RefFace(record.splice)->v[PrevCorner(RefIndex(record.splice))];
    else if (h.spareFaces)
        v = h.spareFaces->v[0];
    if (!o || !v)
        RaiseCorrupt();
    level_.newVertex = o;
    level_.splitVertex = v;

    const bool pair = (record.flags & UMFHistory::kPairSplit) != 0;
    WriteManifoldFlag(pair ? 1 : 0);
    WriteFlipCount(record.flips);
    if (pair)
        EncodePair_(record, o, v, vertices);
    else
        EncodeGeneral_(record, o, v, vertices);
    EncodeFlips_(record, o);

    if (record.flags & UMFHistory::kNormalUpdates) {
        // A ring reference names a face and the corner just before the vertex the ring goes round,
        // so RefIndex and PrevCorner of it give the face's two other corners. Neighbouring faces
        // share a vertex: a closed ring of 6 faces pushes 12 entries and keeps 6 after sorting.
        const DuRef first = triang_->GetFirst(o);
        DuRef r = first;
        for (int32_t steps = 0; r; ++steps) {
            // A damaged ring may loop without coming back to its first reference; the limit turns
            // that into an error instead of an endless walk.
            if (steps >= UMFHistory::kRingLimit)
                RaiseCorrupt();
            DuFace* f = RefFace(r);
            level_.ringVertices.push_back(f->v[RefIndex(r)]);
            level_.ringVertices.push_back(f->v[PrevCorner(RefIndex(r))]);
            r = UMFHistory::NextInRing(r);
            if (r == first)
                break;
        }
        UMFWriterSortSet_(level_.ringVertices);
        // Points into the history's stream rather than copying, so it is good only while that
        // stream stays in place.
        level_.normalUpdates = h.stream.items + record.normalsAt;
        level_.normalWords = size_t(record.normalWords);
    }
    if (record.flags & (UMFHistory::kTextureList | UMFHistory::kTextureSingle)) {
        level_.textureData = h.stream.items + record.texturesAt;
        level_.textureWords = size_t(record.textures);
    }
    // The plugs see the level after its faces are linked and its edges flipped. A plug that has
    // put the new normals in place itself marks the level, and the history then leaves them alone.
    PlugsWriteLevel(level_);
    if ((record.flags & UMFHistory::kNormalUpdates) && !level_.normalsApplied)
        h.ApplyNormals_(record, facesBefore);
}

// Encodes the common case, one new vertex and two new faces, with three numbers: the split vertex,
// a place in its ring and a span from there.
void UMFComprWriter::EncodePair_(const UMFHistory::Record& record, DuVertex* o, DuVertex* v, int32_t vertices)
{
    UMFHistory& h = *triang_->History();
    DuTriang& t = *triang_->Triang();
    DuFace* f1 = h.spareFaces;
    DuFace* f2 = f1 ? f1->next : nullptr;
    if (!f2)
        RaiseCorrupt();
    UMFHistory::CheckPair_(f1, f2, o);
    // The second face is numbered and pushed before the first, and newFaces lists them the same
    // way, so the numbering and the list agree.
    triang_->AssignFaceIndex(f2);
    triang_->AssignFaceIndex(f1);
    triang_->AssignVertexIndex(o);
    // The spare lists move on before the vertex and faces are pushed, because pushing relinks
    // their next pointers into the mesh lists.
    h.spareVertices = o->next;
    t.PushVertex(o);
    h.spareFaces = f2->next;
    t.PushFace(f2);
    t.PushFace(f1);

    // Where the two new faces sit in the split vertex's ring, before they are linked in.
    const DuRef wing1 = f1->n[2], wing2 = f2->n[0];
    int32_t ring = 0, spot = 0;
    triang_->GetFirst(v, MakeRef(RefFace(wing1), NextCorner(RefIndex(wing1))), ring, spot);
    // Must be measured before the links below change the ring. With a ring of 6 the spot lies in 0
    // to 5 and the span in 0 to 4; a ring of 1 leaves the span a bound of 0, which the collect
    // pass rejects.
    const int32_t span = UMFHistory::RingSteps(f1->n[0], MakeRef(RefFace(wing2), NextCorner(RefIndex(wing2))));
    WriteBounded(v->id, vertices);
    WriteSpotIndex(spot, ring);
    WriteManifoldIndex2(span, ring - 1);

    // The spare faces already hold their own outward links, so what remains is to turn the four
    // slots outside them back to the new faces.
    RefSlot(f1->n[2]) = MakeRef(f1, 2);
    RefSlot(f1->n[0]) = MakeRef(f1, 0);
    RefSlot(f2->n[1]) = MakeRef(f2, 1);
    RefSlot(f2->n[0]) = MakeRef(f2, 0);
    int32_t textureAt = 0;
    h.WalkFan_(f1->n[0], MakeRef(f2, 0), o, record, &textureAt, &level_.fanFaces);
    level_.newFaces.push_back(f2);
    level_.newFaces.push_back(f1);
    triang_->SetFaceFirsts(f1);
    // When both faces meet at the same far vertex, its first reference was already dealt with
    // through f1 and must not be replaced by one in f2.
    if (f2->v[2] != f1->v[1])
        triang_->SetFirst(f2->v[2], MakeRef(f2, 1));
}

// Encodes a level with any number of new faces and bare vertices, and optionally a splice that
// divides the split vertex's ring. It builds a sorted candidate list from vertices a reader can
// know, so that each new face can name its other vertex by a short index into that list.
void UMFComprWriter::EncodeGeneral_(const UMFHistory::Record& record, DuVertex* o, DuVertex* v, int32_t vertices)
{
    UMFHistory& h = *triang_->History();
    DuTriang& t = *triang_->Triang();
    const int32_t bare = record.bare;

    // The bare vertices follow the new one on the spare list; they are numbered first.
    std::vector<DuVertex*>& bareAll = scratch_;
    bareAll.clear();
    DuVertex* p = o->next;
    for (int32_t i = 0; i < bare; ++i, p = p->next) {
        if (!p)
            RaiseCorrupt();
        triang_->AssignVertexIndex(p);
        bareAll.push_back(p);
        if (p == v)
            level_.splitIsBare = true;
    }
    triang_->AssignVertexIndex(o);

    // The new faces: the next spare faces, with their own corners already set.
    faces_.clear();
    DuFace* f = h.spareFaces;
    for (int32_t i = 0; i < record.faces; ++i, f = f->next) {
        if (!f)
            RaiseCorrupt();
        faces_.push_back(f);
    }

    std::vector<DuVertex*>& others = level_.otherVertices;
    std::vector<DuVertex*>& candidates = level_.candidates;
    for (DuFace* face : faces_)
        others.push_back(UMFWriterOther_(face, o));
    UMFWriterSortSet_(others);
    candidates = others;
    if (!level_.splitIsBare) {
        // The split vertex's neighbours are known to a reader from its ring; only the others
        // are written.
        std::vector<DuVertex*> ringPairs;
        const DuRef first = triang_->GetFirst(v);
        DuRef r = first;
        for (int32_t steps = 0; r; ++steps) {
            if (steps >= UMFHistory::kRingLimit)
                RaiseCorrupt();
            DuFace* face = RefFace(r);
            // The rule decides which corners count as known from the ring: the two beside the
            // split vertex, or corners 1 and 2 of each face wherever the split vertex sits. It is
            // a bit of the options written in the first block, so a reader can apply the same one.
            if (OtherVertexRule()) {
                ringPairs.push_back(face->v[RefIndex(r)]);
                ringPairs.push_back(face->v[PrevCorner(RefIndex(r))]);
            } else {
                ringPairs.push_back(face->v[1]);
                ringPairs.push_back(face->v[2]);
            }
            r = UMFHistory::NextInRing(r);
            if (r == first)
                break;
        }
        UMFWriterSortSet_(ringPairs);
        candidates.insert(candidates.end(), ringPairs.begin(), ringPairs.end());
        UMFWriterSortSet_(candidates);
        std::vector<DuVertex*> kept;
        std::set_difference(others.begin(), others.end(), ringPairs.begin(), ringPairs.end(),
                            std::back_inserter(kept), UMFWriterById_);
        others.swap(kept);
    }
    {
        // Sorts a copy, because bareAll must keep the spare-list order in which the bare vertices
        // are handed to the plugs. They are dropped from the written set since a reader numbers
        // them itself from their count.
        std::vector<DuVertex*> bareSorted(bareAll);
        UMFWriterSortSet_(bareSorted);
        std::vector<DuVertex*> kept;
        std::set_difference(others.begin(), others.end(), bareSorted.begin(), bareSorted.end(),
                            std::back_inserter(kept), UMFWriterById_);
        others.swap(kept);
    }

    WriteOtherVertexCount(int32_t(others.size()));
    WriteBareVertexCount(bare);
    WriteSplitFlag((record.flags & UMFHistory::kSplice) ? 1 : 0);
    int32_t from = 0;
    // Each index is written as its distance past the previous one, and the bound shrinks with it.
    // For indices 4, 7 and 20 among 100 vertices this gives 4 below 100, 2 below 95 and 12 below
    // 92. It relies on the set being sorted and free of repeats.
    for (DuVertex* x : others) {
        WriteBounded(x->id - from, vertices - from);
        from = x->id + 1;
    }

    // The new vertex and the bare ones move in one piece, keeping their order.
    DuVertex* last = o;
    for (int32_t i = 0; i < bare; ++i)
        last = last->next;
    h.spareVertices = last->next;
    last->next = t.Vertices();
    t.SetVertexList(o, t.VertexCount() + bare + 1);
    // A bare split vertex is left out, as the plugs already get it as the level's split vertex.
    for (DuVertex* x : bareAll)
        if (x != v)
            level_.bareVertices.push_back(x);
    candidates.insert(candidates.end(), level_.bareVertices.begin(), level_.bareVertices.end());
    UMFWriterSortSet_(candidates);

    // The split vertex may itself be bare, so the bound covers the bare vertices but not the new
    // one. With 100 vertices and 2 bare ones, 100 and 101 are the bare indices, 102 is the new
    // vertex, and the bound is 102.
    WriteVertexIndex(v->id, vertices + bare);

    int32_t textureAt = 0;
    if (record.flags & UMFHistory::kSplice) {
        const DuRef s = record.splice;
        const DuRef first = triang_->GetFirst(v);
        const int32_t ring = UMFHistory::RingSize(first);
        // An isolated split vertex leaves the ring positions nothing to be counted in.
        if (ring == 0)
            throw ErrorX("Unknown", "index range error");
        const DuRef g = MakeRef(RefFace(s), NextCorner(RefIndex(s)));
        if (const DuRef a = record.partner) {
            const DuRef hRef = MakeRef(RefFace(a), NextCorner(RefIndex(a)));
            WriteSpotIndex(UMFHistory::RingSteps(first, hRef), ring);
            WriteSplitIndex2(hRef == g ? 0 : UMFHistory::RingSteps(hRef, g), ring);
            // Read before the swap, which overwrites this slot; the fan walk needs the old link
            // both as its start and its end.
            const DuRef start = RefSlot(a);
            std::swap(RefSlot(a), RefSlot(s));
            h.WalkFan_(start, start, o, record, &textureAt, &level_.fanFaces);
            triang_->SetFirst(v, hRef);
        } else {
            WriteSpotIndex(UMFHistory::RingSteps(first, g), ring);
            WriteSplitIndex2(0, ring);
            h.WalkFan_(g, g, o, record, &textureAt, &level_.fanFaces);
            // Without a partner the whole ring goes over to the new vertex and the split vertex is
            // left with none, so a first reference of 0 is stored for it.
            triang_->SetFirst(v, 0);
        }
        triang_->SetFirst(o, g);
    }

    const int32_t newFaces = int32_t(faces_.size());
    int32_t positive = 0;
    for (DuFace* face : faces_) {
        if (face->v[1] == o)
            ++positive;
        else if (face->v[2] != o)
            RaiseCorrupt();  // a reader places the new vertex at corner 1 or 2 only
    }
    WriteNewFaceCount(newFaces);
    // None or all of the new faces may have the new vertex at corner 1, so there are newFaces + 1
    // possible counts.
    WritePositiveFaceCount(positive, newFaces + 1);

    // Link the faces in; those with the new vertex at corner 1 are numbered (and encoded) first.
    for (int32_t i = 0; i < newFaces; ++i) {
        // Three references per face, in spare-list order. This must go by faces_, as the reordered
        // list below no longer matches the record.
        const UMFHistory::Word* triple = h.stream.items + record.triplesAt + 3 * i;
        if (!triple[0] || !triple[1] || !triple[2])
            RaiseCorrupt();
        for (int k = 0; k < 3; ++k)
            RefSlot(triple[k]) = MakeRef(faces_[size_t(i)], k);
    }
    std::vector<DuFace*>& order = level_.newFaces;
    for (DuFace* face : faces_)
        if (face->v[1] == o) {
            triang_->AssignFaceIndex(face);
            order.push_back(face);
        }
    // All faces enter the mesh list in spare order, but numbers follow the corner rule. If A, B
    // and C have the new vertex at corners 2, 1 and 2, they are numbered B, A, C.
    for (DuFace* face : faces_) {
        h.spareFaces = face->next;
        t.PushFace(face);
        if (face->v[1] != o) {
            triang_->AssignFaceIndex(face);
            order.push_back(face);
        }
    }

    // Take the new faces' references out of their rings, last face first, and put them back one
    // by one, each at its place counted from the ring's first reference.
    before_.resize(order.size() * 3);
    // Removal runs exactly opposite to the return below, which handles corners 2, 0, 1 of each
    // face from the first face on. Last out is first back in, so each stored predecessor is in its
    // ring again when it is needed, and the ring then holds just what a reader has at that point.
    for (size_t i = order.size(); i-- > 0;)
        for (int c : {1, 0, 2})
            before_[3 * i + size_t(c)] = triang_->TakeOut(MakeRef(order[i], c));
    for (size_t i = 0; i < order.size(); ++i) {
        DuFace* face = order[i];
        const auto at = std::lower_bound(candidates.begin(), candidates.end(), UMFWriterOther_(face, o), UMFWriterById_);
        if (at == candidates.end() || *at != UMFWriterOther_(face, o))
            RaiseCorrupt();
        WriteBounded(int32_t(at - candidates.begin()), int32_t(candidates.size()));
        for (int c = 0; c < 3; ++c) {
            const DuRef first = triang_->GetFirst(face->v[c]);
            // The size is taken before the reference goes back in, which makes it the number of
            // places to choose from: a ring of 4 gives a spot from 0 to 3. An empty ring leaves no
            // choice, so no spot is written for it.
            const int32_t ring = UMFHistory::RingSize(first);
            const DuRef r = MakeRef(face, PrevCorner(c));
            const DuRef previous = before_[3 * i + size_t(PrevCorner(c))];
            // A reference that is its own predecessor was alone in its ring, so there is no
            // neighbour to relink.
            if (previous != r)
                RefFace(previous)->n[PrevCorner(RefIndex(previous))] = r;
            if (ring > 0)
                WriteSpotIndex(UMFHistory::RingSteps(UMFHistory::NextInRing(first), r), ring);
        }
        triang_->SetFaceFirsts(face);
    }
}

// Flips are written as steps round the new vertex's ring, each counted from the place of the flip
// before, and are carried out at once so that the next step is counted in the changed ring.
void UMFComprWriter::EncodeFlips_(const UMFHistory::Record& record, DuVertex* o)
{
    UMFHistory& h = *triang_->History();
    if (record.flips <= 0) {
        triang_->GetFirst(o);
        return;
    }
    DuRef from = 0;
    int32_t ring = 0;
    for (int32_t i = 0; i < record.flips; ++i) {
        const DuRef b = h.stream[record.flipsAt + i];
        if (!b)
            RaiseCorrupt();
        const DuRef c = MakeRef(RefFace(b), PrevCorner(RefIndex(b)));
        // The first flip counts from o's first reference, found in the same walk as its ring.
        int32_t steps = 0;
        if (i == 0)
            from = triang_->GetFirst(o, c, ring, steps);
        else
            steps = UMFHistory::RingSteps(from, c);
        WriteFlipIndex(steps, ring);
        const DuRef twin = RefSlot(b);
        // The two faces must point at each other and run along the edge in opposite directions;
        // anything else cannot be flipped and is treated as corrupt.
        if (!twin || RefSlot(twin) != b || RefStart(twin) != RefEnd(b) || RefEnd(twin) != RefStart(b))
            RaiseCorrupt();
        // A record whose flips are all between mutually linked faces takes the simple flip, which
        // gives the ring flip's result without walking rings.
        if (record.flags & UMFHistory::kSimpleFlips)
            UMFHistory::SimpleFlip(b, h.creaseMat_);
        else
            UMFHistory::RingFlip(b, h.creaseMat_);
        // The twin was read before the flip, since the slot it came from may hold another link by
        // now. Both faces have changed corners, so the first references of all six are marked
        // stale.
        for (DuFace* face : {RefFace(b), RefFace(twin)})
            for (int k = 0; k < 3; ++k)
                triang_->SetStaleFirst(face->v[k], MakeRef(face, PrevCorner(k)));
        level_.flips.push_back(b);
        // The next bound drops by the steps already passed and grows by 2 for the flip. From a
        // ring of 6, a flip at step 3 leaves a bound of 5, and one at step 0 after that makes it
        // 7.
        ring = ring + 2 - steps;
        from = c;
    }
}

}  // namespace yqk
