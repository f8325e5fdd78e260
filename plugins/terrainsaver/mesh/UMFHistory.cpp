/*
 * Moves a triangulation between levels of detail by applying or undoing split records held in one
 * word stream, where levels[k] is the start of the record leading from level k to k + 1. Refining
 * takes vertices and faces from the spare lists, links them in, flips edges and then updates
 * normals; coarsening does the same steps backwards and returns the pieces. Texture and normal
 * values are exchanged between record and mesh, so the same words serve both directions, provided
 * refining and coarsening a level alternate. The copier carries a history to another triangulation
 * by translating its references through face ids.
 */
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"

#include <memory>
#include <utility>

namespace yqk {

namespace {

// Bounds the walks over links, so damaged links that loop without reaching their goal end in an
// error instead of an endless walk.
constexpr int32_t kUMFHistoryRingLimit = UMFHistory::kRingLimit;

// The reference whose link names x: the one before x in the ring of x's origin.
DuRef UMFHistoryLinkerOf_(DuRef x)
{
    DuRef r = x;
    for (int32_t steps = 0; steps < kUMFHistoryRingLimit; ++steps) {
        // The step from r to the next ring member is stored in the slot at r's previous corner, so
        // that slot is the linker as soon as it holds x.
        const DuRef linker = MakeRef(RefFace(r), PrevCorner(RefIndex(r)));
        const DuRef next = RefSlot(linker);
        if (next == x)
            return linker;
        if (!next)
            RaiseCorrupt();
        r = next;
    }
    RaiseCorrupt();
}

// Null means there is no per-corner table; callers then leave texture values alone.
int32_t* UMFHistoryCornerTexture_(const DuCreaseMat* texture, DuFace* f)
{
    return texture && texture->PerCorner() ? texture->CoordIndices(f) : nullptr;
}

// Corner values of the flipped pair: first's corner i takes second's corner j and the reverse
// for k and l, as the vertices do.
void UMFHistoryFlipTexture_(const DuCreaseMat* texture, DuFace* p, int i, DuFace* r, int j, int k, int l)
{
    int32_t* tp = UMFHistoryCornerTexture_(texture, p);
    int32_t* tr = UMFHistoryCornerTexture_(texture, r);
    if (!tp || !tr)
        return;
    // Corner i differs from l in both callers (i is the corner before l in a flip, after it in an
    // unflip), so this write does not spoil the tp[l] read next.
    tp[i] = tr[j];
    tr[k] = tp[l];
}

// Turns the edge shared by two faces. With b = d = 0, p = (A, B, C) and r = (D, C, B) share BC;
// afterwards p = (A, B, D) and r = (D, C, A) share AD, which sits at corner 1 of each. The
// diagonal thus ends up at the corner after a's, which is where Coarsen_ looks for it.
void UMFHistoryFlip_(DuRef a, const DuCreaseMat* texture, bool ring)
{
    DuFace* p = RefFace(a);
    const int b = RefIndex(a);
    const DuRef c = p->n[b];
    if (!c)
        RaiseCorrupt();
    DuFace* r = RefFace(c);
    const int d = RefIndex(c), e = NextCorner(b), f = NextCorner(d);
    const DuRef g = r->n[f], h = p->n[e];
    if (!g || !h)
        RaiseCorrupt();
    // With ring false, g and h are taken to link straight back. With ring true a link may lead on
    // to a third face, so the slots that name the two moved edges are searched for, and this must
    // happen before any link changes.
    const DuRef linkG = ring ? UMFHistoryLinkerOf_(MakeRef(r, f)) : g;
    const DuRef linkH = ring ? UMFHistoryLinkerOf_(MakeRef(p, e)) : h;
    p->v[NextCorner(e)] = r->v[d];
    r->v[NextCorner(f)] = p->v[b];
    UMFHistoryFlipTexture_(texture, p, NextCorner(e), r, d, NextCorner(f), b);
    p->n[b] = g;
    RefSlot(linkG) = a;
    r->n[d] = h;
    RefSlot(linkH) = c;
    p->n[e] = MakeRef(r, f);
    r->n[f] = MakeRef(p, e);
}

// Undoes UMFHistoryFlip_; here a names the diagonal itself, not the edge that was flipped. From p
// = (A, B, D) and r = (D, C, A) with b = qc = 1 it restores p = (A, B, C) and r = (D, C, B).
void UMFHistoryUnflip_(DuRef a, const DuCreaseMat* texture, bool ring)
{
    DuFace* p = RefFace(a);
    const int b = RefIndex(a);
    const DuRef qr = p->n[b];
    if (!qr)
        RaiseCorrupt();
    DuFace* q = RefFace(qr);
    const int qc = RefIndex(qr), q2 = PrevCorner(qc), b2 = PrevCorner(b);
    const DuRef g = q->n[q2], h = p->n[b2];
    if (!g || !h)
        RaiseCorrupt();
    const DuRef linkG = ring ? UMFHistoryLinkerOf_(MakeRef(q, q2)) : g;
    const DuRef linkH = ring ? UMFHistoryLinkerOf_(MakeRef(p, b2)) : h;
    p->v[NextCorner(b)] = q->v[qc];
    q->v[NextCorner(qc)] = p->v[b];
    UMFHistoryFlipTexture_(texture, p, NextCorner(b), q, qc, NextCorner(qc), b);
    p->n[b] = g;
    RefSlot(linkG) = a;
    q->n[qc] = h;
    RefSlot(linkH) = qr;
    p->n[b2] = MakeRef(q, q2);
    q->n[q2] = MakeRef(p, b2);
}

}  // namespace

// The stored pair of a pair split: v at f1's corner 2 and f2's corner 1, the outside links of
// each face naming each other, the two faces sharing their middle edge and their corner 0.
void UMFHistory::CheckPair_(DuFace* f1, DuFace* f2, DuVertex* v)
{
    const auto mutual = [](DuRef x, DuRef y) { return x && y && RefSlot(x) == y && RefSlot(y) == x; };
    // Corner 0 has to be shared because it is the vertex that Coarsen_ gives v's fan back to, and
    // the outside links must be mutual because Refine_ inserts each face between its two
    // neighbours.
    if (f1->v[2] != v || f2->v[1] != v || !mutual(f1->n[0], f1->n[2]) || !mutual(f2->n[0], f2->n[1]) ||
        f1->n[1] != MakeRef(f2, 2) || f2->n[2] != MakeRef(f1, 1) || f1->v[0] != f2->v[0])
        RaiseCorrupt();
}

DuRef UMFHistory::LinkerOf(DuRef x)
{
    return UMFHistoryLinkerOf_(x);
}

// A reference's origin is the corner after its index. For index 0 the origin is corner 1, and the
// link followed is the one at corner 2, across the edge between corners 0 and 1, so the result has
// the same origin.
DuRef UMFHistory::NextInRing(DuRef r)
{
    const DuRef next = RefFace(r)->n[PrevCorner(RefIndex(r))];
    if (!next)
        RaiseCorrupt();
    return next;
}

// Counts the steps from one reference to another, 0 when they are equal; coming back to the start
// without meeting the target is an error.
int32_t UMFHistory::RingSteps(DuRef from, DuRef to)
{
    DuRef r = from;
    for (int32_t n = 0; n < kRingLimit; ++n) {
        if (r == to)
            return n;
        r = NextInRing(r);
        if (r == from)
            break;
    }
    RaiseCorrupt();
}

// A null reference counts as an empty ring; otherwise the first reference is counted too, so the
// result is at least 1.
int32_t UMFHistory::RingSize(DuRef first)
{
    if (!first)
        return 0;
    int32_t n = 1;
    for (DuRef r = NextInRing(first); r != first; r = NextInRing(r))
        if (++n > kRingLimit)
            RaiseCorrupt();
    return n;
}

UMFHistory::UMFHistory(DuTriang* triang, bool attach, bool owns) : triang_(triang)
{
    if (attach && triang_)
        triang_->SetHistory(this, owns);
}

UMFHistory::~UMFHistory()
{
    levels.Release();
    stream.Release();
    delete curve_;
    if (triang_)
        triang_->ForgetHistory(this);
}

void UMFHistory::SetQualityCurve(QualityCurve* curve, bool copy)
{
    StoreQualityCurve(curve_, curve, copy);
}

// ===================================================================== counts and levels

void UMFHistory::GetFaceRange(int& min, int& cur, int& max)
{
    min = minFaces;
    cur = GetFaceCount();
    max = maxFaces;
}

void UMFHistory::GetVertexRange(int& min, int& cur, int& max)
{
    min = minVertices;
    cur = GetVertexCount();
    max = maxVertices;
}

void UMFHistory::GetLevelRange(int& min, int& cur, int& max)
{
    min = minLevel;
    cur = level;
    max = levelCount;
}

// The request is clamped to 0..levelCount, and since the first loop stops exactly at n, at most
// one of the two loops does any work.
int UMFHistory::SetLevel(int n)
{
    n = n < 0 ? 0 : n > levelCount ? levelCount : n;
    while (level < n)
        Refine_();
    while (level > n)
        Coarsen_();
    return level;
}

// A record can add several faces, so refining may overshoot and the second loop then steps back to
// a count of at most n. From 100 faces with two per record, a request for 103 goes to 104 and
// returns 102.
int UMFHistory::SetFaceCount(int n)
{
    n = n < minFaces ? minFaces : n > maxFaces ? maxFaces : n;
    while (GetFaceCount() < n && level < levelCount)
        Refine_();
    while (GetFaceCount() > n && level > 0)
        Coarsen_();
    return GetFaceCount();
}

// Settles like SetFaceCount, at or below the request where the levels allow it; a record that is
// not a pair split adds its bare vertices plus one.
int UMFHistory::SetVertexCount(int n)
{
    n = n < minVertices ? minVertices : n > maxVertices ? maxVertices : n;
    while (GetVertexCount() < n && level < levelCount)
        Refine_();
    while (GetVertexCount() > n && level > 0)
        Coarsen_();
    return GetVertexCount();
}

// Makes the current level the finest one: the spare pieces are freed and the tables cut, so the
// maxima become the current counts.
void UMFHistory::DiscardFinerLevels()
{
    if (level >= levelCount)
        return;
    while (DuFace* f = spareFaces) {
        // The next pointer is read before the face is given up.
        spareFaces = f->next;
        if (triang_)
            triang_->FreeFace(f);
    }
    while (DuVertex* v = spareVertices) {
        spareVertices = v->next;
        if (triang_)
            triang_->FreeVertex(v);
    }
    // The record at index level is the first one no longer needed, so the stream ends where it
    // starts. The position is read before levels is resized and then kept as the closing entry.
    const int32_t cut = level < levels.count && levels[level] <= stream.count ? levels[level] : stream.count;
    levelCount = level;
    maxVertices = GetVertexCount();
    maxFaces = GetFaceCount();
    levels.Resize(level + 1);
    levels[level] = cut;
    stream.count = cut;
}

VirtHistoryCopier* UMFHistory::CreateCopier()
{
    return new UMFHistoryCopier;
}

void UMFHistory::ListSplitFaces(DynArray<DuFace*>& faces)
{
    for (DuFace* f = spareFaces; f; f = f->next)
        faces.Append(f);
}

void UMFHistory::ListSplitVertices(DynArray<DuVertex*>& vertices)
{
    for (DuVertex* v = spareVertices; v; v = v->next)
        vertices.Append(v);
}

// ===================================================================== records

UMFHistory::Record UMFHistory::Parse_(int32_t at) const
{
    // Record at runs from its own start to the next entry of levels, or to the end of the stream
    // if there is none. Refine_ and Coarsen_ call this before they change the mesh, so a malformed
    // record is refused with the mesh still intact.
    if (at < 0 || at >= levelCount || at >= levels.count)
        RaiseCorrupt();
    Record r;
    int32_t p = levels[at];
    r.end = at + 1 < levels.count ? levels[at + 1] : stream.count;
    if (p < 0 || r.end > stream.count || p >= r.end)
        RaiseCorrupt();
    const auto take = [&]() -> Word {
        if (p >= r.end)
            RaiseCorrupt();
        return stream[p++];
    };
    // A count of items of the given width that must fit in what is left of the record.
    const auto count = [&](int32_t width) -> int32_t {
        const Word n = take();
        // Dividing what is left, rather than multiplying n, keeps a huge count from overflowing
        // the test. With 10 words left and width 3, n may be at most 3.
        if (n > Word(r.end - p) / Word(width))
            RaiseCorrupt();
        return int32_t(n);
    };
    r.flags = take();
    if (r.flags & kBareVertices)
        r.bare = int32_t(count(1) & 0x7FFFFFFF);
    if (r.flags & kSplice) {
        r.partner = take();
        r.splice = take();
        if (!r.splice)
            RaiseCorrupt();
    }
    // A pair split stores no face count or triples, because its two faces carry their outside
    // links themselves.
    if (!(r.flags & kPairSplit)) {
        r.faces = count(3);
        r.triplesAt = p;
        p += 3 * r.faces;
    }
    if (r.flags & kFlips) {
        r.flips = count(1);
        r.flipsAt = p;
        p += r.flips;
    }
    // The start marks include the count words, so NotifyAttributes can cut out a whole texture or
    // normal block between them.
    r.textureStart = p;
    // When both texture flags are set, the list wins; WalkFan_ and the copier choose the same way.
    if (r.flags & kTextureList) {
        r.textures = count(1);
        r.texturesAt = p;
        p += r.textures;
    } else if (r.flags & kTextureSingle) {
        r.textures = 1;
        r.texturesAt = p;
        take();
    }
    r.normalStart = p;
    if (r.flags & kNormalUpdates) {
        r.normalWords = count(1);
        r.normalsAt = p;
        p += r.normalWords;
    }
    return r;
}

// Gives the flip references of a pair split without parsing the record. Unlike Parse_ it never
// raises: a bad index, other flags or a count that does not fit give null and 0. The pointer leads
// into the stream, so it is valid only until the stream is changed.
const UMFHistory::Word* UMFHistory::PeekPairFlips_(int32_t at, int32_t& count) const
{
    count = 0;
    if (at < 0 || at >= levelCount || at >= levels.count)
        return nullptr;
    const int32_t p = levels[at];
    const int32_t end = at + 1 < levels.count ? levels[at + 1] : stream.count;
    if (p < 0 || end > stream.count || end - p < 2)
        return nullptr;
    const Word flags = stream[p];
    // With bare vertices or a splice present, the flip count would not be the second word.
    if ((flags & (kPairSplit | kFlips)) != (kPairSplit | kFlips) || (flags & (kBareVertices | kSplice)))
        return nullptr;
    const Word n = stream[p + 1];
    if (n > Word(end - p - 2))
        return nullptr;
    count = int32_t(n);
    return stream.items + p + 2;
}

// Null when textures are not kept per corner; WalkFan_ then leaves the record's texture words as
// they are.
int32_t* UMFHistory::TextureIndex_(DuRef corner) const
{
    int32_t* indices = UMFHistoryCornerTexture_(creaseMat_, RefFace(corner));
    return indices ? indices + RefIndex(corner) : nullptr;
}

// Gives vertex to the origin of every reference from `from` around its ring up to `until`
// (`from` itself first), exchanging the record's texture data with the corners on the way.
void UMFHistory::WalkFan_(DuRef from, DuRef until, DuVertex* vertex, const Record& record, int32_t* textureAt,
                          std::vector<DuFace*>* fan)
{
    const bool single = (record.flags & kTextureSingle) && !(record.flags & kTextureList);
    const bool list = (record.flags & kTextureList) != 0;
    Word fanValue = 0;
    bool first = true;
    DuRef r = from;
    for (int32_t steps = 0;; ++steps) {
        if (steps >= kUMFHistoryRingLimit || !r)
            RaiseCorrupt();
        DuFace* f = RefFace(r);
        const int corner = NextCorner(RefIndex(r));
        // The walk reads only links, so replacing the vertex on the way does not disturb it.
        f->v[corner] = vertex;
        if (fan)
            fan->push_back(f);
        if (int32_t* index = (single || list) ? TextureIndex_(MakeRef(f, corner)) : nullptr) {
            if (single) {
                // One word serves the whole fan: it takes the first corner's old index and all
                // corners get the value it held. Undoing this is exact only if the corners shared
                // one index before.
                if (first) {
                    fanValue = stream[record.texturesAt];
                    stream[record.texturesAt] = Word(uint32_t(*index));
                }
                *index = int32_t(uint32_t(fanValue));
            } else {
                if (*textureAt >= record.textures)
                    RaiseCorrupt();
                // Each corner swaps with its own word in walk order, so the opposite step must
                // walk the fan from the same start in the same direction.
                Word& word = stream[record.texturesAt + (*textureAt)++];
                const int32_t previous = *index;
                *index = int32_t(uint32_t(word));
                word = Word(uint32_t(previous));
            }
        }
        first = false;
        r = UMFHistory::NextInRing(r);
        if (r == until)
            return;
    }
}

void UMFHistory::ApplyNormals_(const Record& record, int32_t threshold)
{
    if (!(record.flags & kNormalUpdates) || !creaseNorm_)
        return;
    ApplyNormalBlock(creaseNorm_, stream.items + record.normalsAt, record.normalWords, threshold);
}

// Exchanges normal indices between the mesh and a block of entries. An entry for a whole ring is a
// value and a reference. A ring cut into k sectors is -k, r0, v1, r1, v2 and so on up to vk, 2k +
// 1 words, so two sectors take five. Old values replace the new ones in place, which makes a
// second call with the same threshold the undo.
void UMFHistory::ApplyNormalBlock(DuCreaseNorm* creaseNorm, Word* block, int32_t words, int32_t threshold)
{
    if (!creaseNorm)
        return;
    const int32_t end = words;
    const auto normalAt = [&](DuRef r) -> int32_t& {
        int32_t* indices = creaseNorm->NormalIndices(RefFace(r));
        if (!indices)
            RaiseCorrupt();
        return indices[NextCorner(RefIndex(r))];
    };
    // Exchanges the start corner's value with the word at valueAt, then moves every older corner
    // of the sector from the old value to the new.
    const auto sector = [&](DuRef start, DuRef stop, int32_t valueAt) {
        if (!start)
            RaiseCorrupt();
        const int32_t value = int32_t(uint32_t(block[valueAt]));
        int32_t& own = normalAt(start);
        const int32_t old = own;
        own = value;
        block[valueAt] = Word(uint32_t(old));
        // Starting one step past start lets start == stop mean the whole ring rather than nothing.
        DuRef r = UMFHistory::NextInRing(start);
        for (int32_t steps = 0; r != stop; ++steps) {
            if (steps >= kUMFHistoryRingLimit)
                RaiseCorrupt();
            // Faces with ids from threshold up came with the split; unless one is the sector's
            // start, it is passed over and keeps its normal.
            if (RefFace(r)->id < threshold) {
                int32_t& n = normalAt(r);
                // Only the start's old value is saved, so an older corner with a different one
                // could not be restored.
                if (n != old)
                    RaiseCorrupt();
                n = value;
            }
            r = UMFHistory::NextInRing(r);
        }
    };
    int32_t p = 0;
    while (p < end) {
        const auto head = intptr_t(block[p]);
        if (head >= 0) {
            if (end - p < 2)
                RaiseCorrupt();
            sector(block[p + 1], block[p + 1], p);
            p += 2;
            continue;
        }
        // A single sector uses the short form, so -1 is refused. With five words left (5 - 1) / 2
        // = 2 sectors fit, and -3 is refused.
        if (head > -2 || -head > intptr_t(end - p - 1) / 2)
            RaiseCorrupt();
        const auto k = int32_t(-head);
        const DuRef r0 = block[p + 1];
        for (int32_t i = 1; i <= k; ++i) {
            const DuRef from = i == 1 ? r0 : block[p + 2 * (i - 1) + 1];
            // A sector ends where the next begins, and the last one ends at r0, which closes the
            // ring.
            const DuRef to = i == k ? r0 : block[p + 2 * i + 1];
            sector(from, to, p + 2 * i);
        }
        p += 2 * k + 1;
    }
    if (p != end)
        RaiseCorrupt();
}

void UMFHistory::Refine_()
{
    if (!triang_ || level >= levelCount)
        return;
    const Record record = Parse_(level);
    ++level;
    // Taken before any face is pushed, this count is the threshold between older and new face ids;
    // Coarsen_ computes the same number for the undo.
    const int32_t facesBefore = triang_->FaceCount();
    int32_t textureAt = 0;
    if (record.flags & kPairSplit) {
        DuVertex* v = spareVertices;
        DuFace* f1 = spareFaces;
        DuFace* f2 = f1 ? f1->next : nullptr;
        if (!v || !f2)
            RaiseCorrupt();
        CheckPair_(f1, f2, v);
        spareVertices = v->next;
        triang_->PushVertex(v);
        spareFaces = f2->next;
        triang_->PushFace(f2);
        triang_->PushFace(f1);
        // The stored faces still know their outside neighbours, so pointing those neighbours back
        // at them is all it takes to insert the pair.
        RefSlot(f1->n[2]) = MakeRef(f1, 2);
        RefSlot(f1->n[0]) = MakeRef(f1, 0);
        RefSlot(f2->n[1]) = MakeRef(f2, 1);
        RefSlot(f2->n[0]) = MakeRef(f2, 0);
        // Starts just beyond f1 and stops at f2, so only the older faces around v are changed; the
        // pair already holds v in its own corners.
        WalkFan_(f1->n[0], MakeRef(f2, 0), v, record, &textureAt);
    } else {
        // The split vertex and the bare ones move in one piece, keeping their order.
        DuVertex* v = spareVertices;
        DuVertex* last = v;
        for (int32_t i = 0; last && i < record.bare; ++i)
            last = last->next;
        if (!last)
            RaiseCorrupt();
        spareVertices = last->next;
        last->next = triang_->Vertices();
        triang_->SetVertexList(v, triang_->VertexCount() + record.bare + 1);
        if (record.flags & kSplice) {
            if (!record.partner) {
                // With no partner no link is cut: the whole ring at this corner passes to the new
                // vertex.
                const DuRef start = MakeRef(RefFace(record.splice), NextCorner(RefIndex(record.splice)));
                WalkFan_(start, start, v, record, &textureAt);
            } else {
                const DuRef start = RefSlot(record.partner);
                // Each slot is one step of a ring, so exchanging two slots of the same ring splits
                // it in two. The part that begins at partner's former link goes to v, the rest
                // keeps the old vertex.
                std::swap(RefSlot(record.partner), RefSlot(record.splice));
                WalkFan_(start, start, v, record, &textureAt);
            }
        }
        // The new faces are linked in after the splice walk, so that walk exchanges texture values
        // with older faces only.
        for (int32_t i = 0; i < record.faces; ++i) {
            DuFace* f = spareFaces;
            if (!f)
                RaiseCorrupt();
            const Word* triple = stream.items + record.triplesAt + 3 * i;
            if (!triple[0] || !triple[1] || !triple[2])
                RaiseCorrupt();
            spareFaces = f->next;
            triang_->PushFace(f);
            for (int k = 0; k < 3; ++k)
                RefSlot(triple[k]) = MakeRef(f, k);
        }
    }
    const bool simple = (record.flags & kSimpleFlips) != 0;
    const DuCreaseMat* texture = creaseMat_;
    // A flip may act on an edge made by an earlier one, so the stored order matters.
    for (int32_t i = 0; i < record.flips; ++i) {
        const DuRef a = stream[record.flipsAt + i];
        if (!a)
            RaiseCorrupt();
        if (simple)
            SimpleFlip(a, texture);
        else
            RingFlip(a, texture);
    }
    ApplyNormals_(record, facesBefore);
}

// Undoes the record below the current level, running the steps of Refine_ backwards because each
// depends on the links the previous one left.
void UMFHistory::Coarsen_()
{
    if (!triang_ || level <= 0)
        return;
    // The faces two levels on (most levels are pair splits of two faces).
    PrefetchFacesAround(triang_->Faces(), 4, 2);
    const Record record = Parse_(level - 1);
    --level;
    const int32_t added = (record.flags & kPairSplit) ? 2 : record.faces;
    if (added > triang_->FaceCount())
        RaiseCorrupt();
    // The normal sectors are described by the links as they are after the flips, so they go first,
    // while flips and added faces are still in place.
    ApplyNormals_(record, triang_->FaceCount() - added);
    const bool simple = (record.flags & kSimpleFlips) != 0;
    const DuCreaseMat* texture = creaseMat_;
    for (int32_t i = record.flips; i-- > 0;) {
        const DuRef a = stream[record.flipsAt + i];
        if (!a)
            RaiseCorrupt();
        // A flip leaves its diagonal at the corner after the stored one, and the inverse expects
        // that diagonal.
        const DuRef diagonal = MakeRef(RefFace(a), NextCorner(RefIndex(a)));
        if (simple)
            InverseSimpleFlip(diagonal, texture);
        else
            InverseRingFlip(diagonal, texture);
    }
    int32_t textureAt = 0;
    if (record.flags & kPairSplit) {
        DuVertex* v = triang_->Vertices();
        DuFace* f1 = triang_->Faces();
        DuFace* f2 = f1 ? f1->next : nullptr;
        if (!v || !f2)
            RaiseCorrupt();
        triang_->PopVertex();
        v->next = spareVertices;
        spareVertices = v;
        triang_->PopFace();
        triang_->PopFace();
        // Only f2's next pointer is set, so the chain relies on f1 still pointing to f2 after the
        // pops. The pair then lies in the order in which Refine_ takes it.
        f2->next = spareFaces;
        spareFaces = f1;
        // Must run before the relinking below: the walk ends at f2, which can only be reached
        // while the neighbours still link to it.
        WalkFan_(f1->n[0], MakeRef(f2, 0), f1->v[0], record, &textureAt);
        const auto relink = [](DuRef x, DuRef y) {
            if (!x || !y)
                RaiseCorrupt();
            RefSlot(x) = y;
            RefSlot(y) = x;
        };
        // Closes the gap by joining each face's two outer neighbours. The face's own links are
        // left untouched, and Refine_ uses them to insert it again.
        relink(f1->n[2], f1->n[0]);
        relink(f2->n[1], f2->n[0]);
        CheckPair_(f1, f2, v);
        return;
    }
    DuVertex* first = triang_->Vertices();
    DuVertex* last = first;
    for (int32_t i = 0; last && i < record.bare; ++i)
        last = last->next;
    if (!last || record.bare + 1 > triang_->VertexCount())
        RaiseCorrupt();
    triang_->SetVertexList(last->next, triang_->VertexCount() - record.bare - 1);
    // The vertices go back as one piece with the split vertex first, the order in which Refine_
    // picks them up.
    last->next = spareVertices;
    spareVertices = first;
    // Last face first, since a later face may be linked to an earlier one; this also puts the
    // record's first face at the head of the spare list.
    for (int32_t i = record.faces; i-- > 0;) {
        DuFace* f = triang_->Faces();
        if (!f)
            RaiseCorrupt();
        triang_->PopFace();
        f->next = spareFaces;
        spareFaces = f;
        const Word* triple = stream.items + record.triplesAt + 3 * i;
        // Takes f out of three rings as from a linked list: the slot that led to corner k now
        // leads to what followed it, the link at the corner before k. For k = 0 that is n[2].
        RefSlot(triple[0]) = f->n[2];
        RefSlot(triple[1]) = f->n[0];
        RefSlot(triple[2]) = f->n[1];
    }
    if (record.flags & kSplice) {
        if (!record.partner) {
            if (!spareFaces)
                RaiseCorrupt();
            const DuRef start = MakeRef(RefFace(record.splice), NextCorner(RefIndex(record.splice)));
            // The old vertex is read from corner 0 of the face at the head of the spare list,
            // which is the record's first face if it added any.
            WalkFan_(start, start, spareFaces->v[0], record, &textureAt);
        } else {
            const DuRef former = RefSlot(record.partner);
            // Exchanging the same two slots again joins the rings. The walk then covers just the
            // part that had been split off, from partner's restored link up to the one it held
            // before, in the same order as when refining.
            std::swap(RefSlot(record.partner), RefSlot(record.splice));
            DuFace* a = RefFace(record.partner);
            WalkFan_(RefSlot(record.partner), former, a->v[PrevCorner(RefIndex(record.partner))], record,
                     &textureAt);
        }
    }
}

void UMFHistory::SimpleFlip(DuRef a, const DuCreaseMat* texture)
{
    UMFHistoryFlip_(a, texture, false);
}

void UMFHistory::InverseSimpleFlip(DuRef a, const DuCreaseMat* texture)
{
    UMFHistoryUnflip_(a, texture, false);
}

void UMFHistory::RingFlip(DuRef a, const DuCreaseMat* texture)
{
    UMFHistoryFlip_(a, texture, true);
}

void UMFHistory::InverseRingFlip(DuRef a, const DuCreaseMat* texture)
{
    UMFHistoryUnflip_(a, texture, true);
}

// ===================================================================== attribute strip

void UMFHistory::NotifyAttributes(bool normals, bool textures)
{
    if (!normals && !textures)
        return;
    // The strip goes to new tables, taken only when every record parsed; a damaged stream stays
    // as it is (the records ignore attribute data once the attribute objects are gone).
    const Word dropped = (normals ? kNormalUpdates : 0) | (textures ? kTextureList | kTextureSingle : 0);
    DynArray<Word> kept;
    DynArray<int32_t> positions;
    try {
        for (int32_t k = 0; k < levelCount; ++k) {
            const Record r = Parse_(k);
            const auto keep = [&](int32_t from, int32_t to) { kept.Append(stream.items + from, to - from); };
            positions.Append(kept.count);
            kept.Append(r.flags & ~dropped);
            // The flags word has been written without the dropped bits, so copying resumes one
            // word after it.
            keep(levels[k] + 1, r.textureStart);
            if (!textures)
                keep(r.textureStart, r.normalStart);
            if (!normals)
                keep(r.normalStart, r.end);
        }
        // The new positions are stored only after the loop has read the old ones for every record,
        // as Parse_ needs them unchanged.
        for (int32_t k = 0; k < levelCount; ++k)
            levels[k] = positions[k];
        if (levels.count > levelCount)
            levels[levelCount] = kept.count;
        stream.count = 0;
        stream.Append(kept.items, kept.count);
    } catch (const ErrorX&) {
    }
    // The pointers are cleared even if parsing failed; the remaining attribute words are then
    // skipped when levels are stepped.
    if (normals)
        creaseNorm_ = nullptr;
    if (textures)
        creaseMat_ = nullptr;
}

// ===================================================================== copier

void UMFHistoryCopier::CopyHistory(ClusterContext& context)
{
    DuTrans* source = context.source;
    DuTrans* destination = context.destination;
    DuTriang* from = source ? source->Triang() : nullptr;
    DuTriang* to = destination ? destination->Triang() : nullptr;
    if (!from || !to || !from->History() || from->History()->HistoryType() != FourCharCode("umfh"))
        return;
    // Both meshes need the same maximum, and the source must be at full detail, so that the faces
    // its records name are in the mesh and can be matched by id.
    if (source->GetMaxFaces() != destination->GetMaxFaces() || source->GetFaceCount() != source->GetMaxFaces())
        return;
    auto* history = static_cast<UMFHistory*>(from->History());
    const auto perCorner = [](DuCreaseMat* m) { return m && m->PerCorner(); };
    const bool textures = copyTextures && !(context.copyOptions & kNoTextureData) &&
                          perCorner(source->CreaseMat()) && perCorner(destination->CreaseMat());
    const bool normals = copyNormals && !(context.copyOptions & kNoNormalUpdates) && source->CreaseNorms() &&
                         destination->CreaseNorms();

    // The destination face of each face index.
    DynArray<DuFace*> byIndex;
    for (DuFace* f = to->Faces(); f; f = f->next) {
        if (f->id < 0 || f->id >= to->FaceCount())
            RaiseCorrupt();
        byIndex.Resize(f->id + 1 > byIndex.count ? f->id + 1 : byIndex.count);
        byIndex[f->id] = f;
    }
    const auto translate = [&](UMFHistory::Word r) -> UMFHistory::Word {
        // A zero reference stays zero: in a splice it means there is no partner, and it has no
        // face to look up.
        if (!r)
            return 0;
        const int32_t index = RefFace(r)->id;
        if (index < 0 || index >= byIndex.count || !byIndex[index])
            RaiseCorrupt();
        return MakeRef(byIndex[index], RefIndex(r));
    };

    // Not attached until it is complete, so an error while copying leaves the destination's
    // history as it was.
    std::unique_ptr<UMFHistory> copy(new UMFHistory(to, false, false));
    copy->SetCreaseNorm(destination->CreaseNorms());
    copy->SetCreaseMat(destination->CreaseMat());
    copy->level = history->level;
    copy->minLevel = history->minLevel;
    copy->levelCount = history->levelCount;
    copy->maxVertices = history->maxVertices;
    copy->minVertices = history->minVertices;
    copy->maxFaces = history->maxFaces;
    copy->minFaces = history->minFaces;
    if (const QualityCurve* curve = history->GetQualityCurve())
        copy->SetQualityCurve(const_cast<QualityCurve*>(curve), true);

    // Records are walked with a history that has the source's tables, so they parse the same way.
    const DynArray<int32_t>& levels = history->levels;
    const DynArray<UMFHistory::Word>& words = history->stream;
    DynArray<UMFHistory::Word>& out = copy->stream;
    for (int32_t k = 0; k < history->levelCount; ++k) {
        if (k >= levels.count)
            RaiseCorrupt();
        int32_t p = levels[k];
        const int32_t end = k + 1 < levels.count ? levels[k + 1] : words.count;
        if (p < 0 || end > words.count || p >= end)
            RaiseCorrupt();
        const auto take = [&]() {
            if (p >= end)
                RaiseCorrupt();
            return words[p++];
        };
        copy->levels.Append(out.count);
        UMFHistory::Word flags = words[p++];
        if (!textures)
            flags &= ~(UMFHistory::kTextureList | UMFHistory::kTextureSingle);
        if (!normals)
            flags &= ~UMFHistory::kNormalUpdates;
        out.Append(flags);
        // Reading follows the original flags, not the reduced ones: words of dropped attributes
        // must still be consumed to reach the next field.
        const UMFHistory::Word original = words[p - 1];
        if (original & UMFHistory::kBareVertices)
            out.Append(take());
        if (original & UMFHistory::kSplice) {
            out.Append(translate(take()));
            out.Append(translate(take()));
        }
        const auto refs = [&](UMFHistory::Word n) {
            if (n > UMFHistory::Word(end - p))
                RaiseCorrupt();
            for (UMFHistory::Word i = 0; i < n; ++i)
                out.Append(translate(take()));
        };
        if (!(original & UMFHistory::kPairSplit)) {
            const UMFHistory::Word n = take();
            if (n > UMFHistory::Word(end - p) / 3)
                RaiseCorrupt();
            out.Append(n);
            refs(n * 3);
        }
        if (original & UMFHistory::kFlips) {
            const UMFHistory::Word n = take();
            out.Append(n);
            refs(n);
        }
        // Texture words are indices, not references, so they are copied as they stand or just
        // skipped.
        const auto plain = [&](UMFHistory::Word n, bool kept) {
            if (n > UMFHistory::Word(end - p))
                RaiseCorrupt();
            for (UMFHistory::Word i = 0; i < n; ++i) {
                const UMFHistory::Word w = take();
                if (kept)
                    out.Append(w);
            }
        };
        if (original & UMFHistory::kTextureList) {
            const UMFHistory::Word n = take();
            if (textures)
                out.Append(n);
            plain(n, textures);
        } else if (original & UMFHistory::kTextureSingle) {
            plain(1, textures);
        }
        if (original & UMFHistory::kNormalUpdates) {
            const UMFHistory::Word w = take();
            if (w > UMFHistory::Word(end - p))
                RaiseCorrupt();
            const int32_t blockEnd = p + int32_t(w);
            // The block's length carries over unchanged, because translating a reference replaces
            // one word with one word.
            if (normals)
                out.Append(w);
            while (p < blockEnd) {
                const auto head = intptr_t(take());
                // For a head of -2 there is one pair: after r0 come v1 and r1, then the closing v2
                // outside the loop. Values pass unchanged and only references are translated.
                const int32_t pairs = head >= 0 ? 0 : int32_t(-head) - 1;
                const auto emit = [&](UMFHistory::Word x) {
                    if (normals)
                        out.Append(x);
                };
                emit(UMFHistory::Word(head));
                if (head < 0 && (head > -2 || -head > intptr_t(blockEnd - p)))
                    RaiseCorrupt();
                emit(translate(take()));
                for (int32_t i = 0; i < pairs; ++i) {
                    emit(take());
                    emit(translate(take()));
                }
                if (head < 0)
                    emit(take());
            }
            if (p != blockEnd)
                RaiseCorrupt();
        }
    }
    // The closing entry marks the end of the last record, giving levelCount + 1 positions.
    copy->levels.Append(out.count);
    to->SetHistory(copy.release(), true);
}

}  // namespace yqk
