// The progressive history builder's replay: the mesh in progressive order is rebuilt as a
// ring-mode triangulation and its contractions are undone from the finest level down, each one
// becoming a step of the compressed-model history (a pair step where two faces of a quad go, else
// a general step that takes faces out of the rings and splices the two vertices' rings). The steps
// are then handed over coarsest first with the removed records as the history's spare lists, and
// the history is moved back to its finest level.
#include "plugins/terrainsaver/mesh/UMFConvertor.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistoryBuilderSupport.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/TriangPrimitives.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace yqk {

namespace {

using ProgressiveWord = UMFHistory::Word;

bool ProgressiveAbsent_(DuRef r)
{
    return (RefFace(r)->flags & UMFconvertor::kFaceAbsent) != 0;
}

// One line of the replay about record j and its two vertices.
void ProgressiveStepLine_(int32_t j, const char* what, const DuVertex* child, const char* towards,
                          const DuVertex* parent, const char* after)
{
    DiagLine line;
    line << j << what;
    PrintVertex(line, child, 0);
    line << towards;
    PrintVertex(line, parent, 0);
    line << after << endl;
}

}  // namespace

// The slot that holds r: RefSlot of the returned value is r, so a corner can be unlinked without
// walking round its ring. There are three entries a face, so corner 2 of face 4 is entry 14. A
// negative id or an entry past the table raises the corrupt-file error. The result refers into
// cornerEdges and callers assign through it.
DuRef& UMFconvertor::CornerEdge_(DuRef r)
{
    const size_t at = size_t(RefFace(r)->id) * 3 + size_t(RefIndex(r));
    if (RefFace(r)->id < 0 || at >= cornerEdges.size())
        RaiseCorrupt();
    return cornerEdges[at];
}

// A reference at which the vertex's ring can be entered, or 0 when it has none. Callers assign
// through the result, and an id outside the table raises the corrupt-file error.
DuRef& UMFconvertor::VertexEdge_(const DuVertex* v)
{
    if (v->id < 0 || size_t(v->id) >= vertexEdges.size())
        RaiseCorrupt();
    return vertexEdges[size_t(v->id)];
}

// Moves the vertex's registered edge off an absent face, round its ring; 0 when none is present.
void UMFconvertor::RepairVertexEdge_(const DuVertex* v)
{
    DuRef& edge = VertexEdge_(v);
    if (!edge || !ProgressiveAbsent_(edge))
        return;
    // edge refers to the table entry itself, so the starting point is copied before the walk. The
    // walk stops at an empty link, back at the start or after kRingLimit steps, so damaged links
    // cannot keep it running for ever.
    const DuRef start = edge;
    DuRef r = start;
    for (int32_t guard = 0; guard < UMFHistory::kRingLimit; ++guard) {
        r = RefFace(r)->n[PrevCorner(RefIndex(r))];
        if (!r || r == start)
            break;
        if (!ProgressiveAbsent_(r)) {
            edge = r;
            return;
        }
    }
    edge = 0;
}

// The ring references from `from` up to (not including) `until`, or once round when they meet.
std::vector<DuRef> UMFconvertor::RingFrom_(DuRef from, DuRef until) const
{
    // The end is tested only after a reference has been stored and stepped past, which is why
    // equal ends give the whole ring and not an empty one. An empty start, an empty link before
    // `until` or a ring longer than kRingLimit falls through to RaiseCorrupt.
    std::vector<DuRef> ring;
    DuRef r = from;
    for (int32_t guard = 0; r && guard < UMFHistory::kRingLimit; ++guard) {
        ring.push_back(r);
        r = RefFace(r)->n[PrevCorner(RefIndex(r))];
        if (r == until)
            return ring;
    }
    RaiseCorrupt();
}

// The texture part of a step over the ring of the removed vertex: the fine index of every corner
// (-1 where untextured), then the step's texture changes; appended only when one changed.
void UMFconvertor::RecordTextures_(const std::vector<DuRef>& ring, ProgressiveWord& flags,
                                   std::vector<ProgressiveWord>& out)
{
    DuCreaseMat* materials = target->CreaseMat();
    if (!materials || !materials->PerCorner())
        return;
    // The slot index is range-checked here, so the loops below read coordinate indices only for
    // faces that pass.
    const auto textured = [&](DuFace* f) {
        const int32_t* slot = materials->SlotIndex(f);
        return slot && *slot >= 0 && size_t(*slot) < materials->slots.size() && materials->slots[size_t(*slot)].hasTexture;
    };
    std::vector<int32_t> indices;
    int32_t texturedCorners = 0;
    bool sameIndex = true, sameMaterial = true;
    int32_t firstIndex = -1, firstMaterial = -1;
    // This loop must run before the next one, which overwrites the same indices with their coarse
    // values. A ring reference with index i stands for the vertex at corner NextCorner(i), so that
    // is the corner read.
    for (DuRef r : ring) {
        DuFace* f = RefFace(r);
        if (!textured(f)) {
            indices.push_back(-1);
            continue;
        }
        const int32_t index = materials->CoordIndices(f)[NextCorner(RefIndex(r))];
        const int32_t material = *materials->SlotIndex(f);
        if (texturedCorners++ == 0) {
            firstIndex = index;
            firstMaterial = material;
        }
        sameIndex = sameIndex && index == firstIndex;
        sameMaterial = sameMaterial && material == firstMaterial;
        indices.push_back(index);
    }
    bool changed = false;
    int32_t changes = 0;
    int32_t newIndex = -1;
    bool sameNew = true;
    // Applies the coarse indices to the mesh as it goes, so the next, coarser step finds them as
    // its fine values. Changes without a texture corner, with a face out of range or on an
    // untextured face are passed over and not counted.
    for (const CornerChange& change : step->changes) {
        int32_t corner = 0;
        if (!CornerOfTexChange(change, faceRotation, corner) || change.face < 0 ||
            size_t(change.face) >= faceRecords.size())
            continue;
        DuFace* f = faceRecords[size_t(change.face)];
        if (!textured(f))
            continue;
        int32_t& index = materials->CoordIndices(f)[corner];
        changed = changed || index != change.coarseValue;
        index = change.coarseValue;
        if (changes++ == 0)
            newIndex = change.coarseValue;
        sameNew = sameNew && change.coarseValue == newIndex;
    }
    if (!changed)
        return;
    // One word is enough when the whole ring shares one index and material and every corner
    // changes to the same value. Five corners that all go from 7 to 9 store just 7. With one of
    // the five untextured the list form is used instead: 5, 7, 7, -1, 7, 7.
    if (sameIndex && sameMaterial && sameNew && changes == texturedCorners &&
        texturedCorners == int32_t(ring.size())) {
        flags |= UMFHistory::kTextureSingle;
        out.push_back(ProgressiveWord(uint32_t(firstIndex)));
        return;
    }
    // The count comes first, then one word a corner in ring order. The cast through uint32_t keeps
    // -1 as 32 set bits, without sign extension into a wider word.
    flags |= UMFHistory::kTextureList;
    out.push_back(ProgressiveWord(indices.size()));
    for (int32_t index : indices)
        out.push_back(ProgressiveWord(uint32_t(index)));
}

// A step whose child vertex no face uses: nothing to record but the junk updates it carries.
void UMFconvertor::SkipDeadVertex_(int32_t j)
{
    // Only diagnostic lines are written here; faces, rings, the vertex map and the history stay as
    // they are.
    ProgressiveStepLine_(j, ": Removal of dead vertex ", m_child, " towards ", m_parent, "");
    for (const CornerChange& change : step->changes) {
        if (change.type >= CornerChange::kVertex0 && change.type < CornerChange::kNormal0)
            STR() << "  Junk Vidx update " << change.face << endl;
        else if (change.type >= CornerChange::kTexture0 && change.type < CornerChange::kTexture0 + 3)
            STR() << "  Junk Texture update " << change.face << endl;
    }
}

// A step that collapses onto a dead vertex: the child takes the parent's place in the vertex map.
void UMFconvertor::MapToDeadVertex_(int32_t j)
{
    ProgressiveStepLine_(j, ": Collapse of ", m_child, " to dead ", m_parent, ", making a map");
    const size_t child = size_t(m_child->id), parent = size_t(m_parent->id);
    // A child that is already part of a swapped pair is first released from it, so the map stays a
    // permutation. Say 8 collapsed to dead 3, giving map[3] = 8 and map[8] = 3. When index 3, now
    // record 8, collapses to dead 1, entries 3 and 8 are reset to themselves, and the swap below
    // gives map[1] = 8 and map[8] = 1.
    if (m_child->flags & mapFlag) {
        const size_t other = size_t(vertexMap[child]);
        vertexMap[child] = vertexMap[other];
        vertexMap[other] = int32_t(other);
        vertexRecords[other]->flags &= ~mapFlag;
    } else {
        m_child->flags |= mapFlag;
    }
    // From here on the parent's index leads vertexOf to the child's live record, so coarser steps
    // that name the parent go on with the child.
    std::swap(vertexMap[parent], vertexMap[child]);
    m_parent->flags |= mapFlag;
    for (const CornerChange& change : step->changes)
        if (change.type >= CornerChange::kTexture0 && change.type < CornerChange::kTexture0 + 3)
            STR() << "  Junk Texture update " << change.face << endl;
}

// A step that flips the edge between the faces f1 and f2: the pair's corners move to the parent
// and the pair goes on the face chain; the ring whose textures are recorded is set.
void UMFconvertor::FlipStep_(ProgressiveWord& flags, std::vector<DuFace*>& faceChain, std::vector<DuRef>& textureRing)
{
    flags = UMFHistory::kPairSplit;
    DuFace* first = RefFace(f1);
    DuFace* second = RefFace(f2);
    faceChain.push_back(second);
    faceChain.push_back(first);
    // The ring is collected before any relinking because the walk follows the links that relink
    // changes. It ends before the second face's own corner, so that face is not relabelled.
    textureRing = RingFrom_(first->n[0], MakeRef(second, 0));
    for (DuRef r : textureRing)
        RefFace(r)->v[NextCorner(RefIndex(r))] = m_parent;
    // Closes the gap a face leaves by joining its two outer neighbours, in the slots and in
    // cornerEdges alike. Both references are passed by value, so they are read before either slot
    // changes.
    const auto relink = [&](DuRef x, DuRef y) {
        RefSlot(x) = y;
        RefSlot(y) = x;
        CornerEdge_(y) = x;
        CornerEdge_(x) = y;
    };
    relink(first->n[2], first->n[0]);
    relink(second->n[1], second->n[0]);
    // The three vertices get registered edges on the outer neighbours, since their old ones may
    // lie on the two faces that go.
    VertexEdge_(m_parent) = first->n[0];
    VertexEdge_(first->v[1]) = first->n[2];
    VertexEdge_(second->v[2]) = second->n[0];
}

// A step that removes the faces between the child and the parent and splices their edges; true
// when a ring whose textures are recorded is set.
bool UMFconvertor::SpliceStep_(const std::vector<DuVertex*>& bare, int32_t faceCount, ProgressiveWord& flags,
                               std::vector<ProgressiveWord>& out, std::vector<DuFace*>& faceChain,
                               std::vector<DuRef>& textureRing)
{
    bool walk = false;
    DuRef p = 0, c = 0;
    // p and c are slots in the rings of the parent and the child where the two rings are later
    // joined; either can stay 0. They go into the step before the face count.
    FindSplitEdge(p, m_parent, parentRingCount);
    FindSplitEdge(c, m_child, childRingCount);
    if (!bare.empty()) {
        flags = UMFHistory::kBareVertices;
        out.push_back(ProgressiveWord(bare.size()));
    }
    if (c) {
        flags |= UMFHistory::kSplice;
        out.push_back(p);
        out.push_back(c);
    }
    out.push_back(ProgressiveWord(faceCount));
    std::vector<DuFace*> removed;
    // The first pass takes the faces whose corner 1 is not the child, the second those where it
    // is, each from the highest index down. This order fixes both the face chain and the stored
    // references.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t i = liveFaces + faceCount; i-- > liveFaces;) {
            DuFace* f = faceRecords[size_t(i)];
            if ((f->v[1] == m_child) == (pass == 1))
                removed.push_back(f);
        }
    std::vector<DuRef> remembered;
    for (DuFace* f : removed) {
        faceChain.push_back(f);
        for (int k = 3; k >= 1; --k) {
            // Corner k - 1 of f belongs to the vertex at the corner after it, so k = 3, 2, 1 give
            // vertices 0, 2, 1. The vertex's registered edge is moved off absent faces while its
            // ring still runs through f.
            RepairVertexEdge_(f->v[k == 3 ? 0 : k == 2 ? 2 : 1]);
            const DuRef x = CornerEdge_(MakeRef(f, k - 1));
            if (!x)
                RaiseCorrupt();
            remembered.push_back(x);
            const DuRef past = f->n[(k + 1) % 3];
            // Takes the corner out as from a doubly linked list: the slot before it now holds what
            // followed it, and the inverse table is updated to match.
            RefSlot(x) = past;
            if (past)
                CornerEdge_(past) = x;
        }
    }
    // The references are stored last first, because unlinked corners have to be put back in the
    // reverse of the order in which they were taken out. There are three for each face.
    for (size_t i = remembered.size(); i-- > 0;)
        out.push_back(remembered[i]);
    RepairVertexEdge_(m_parent);
    RepairVertexEdge_(m_child);
    if (!VertexEdge_(m_parent))
        VertexEdge_(m_parent) = VertexEdge_(m_child);
    // The child's remaining corners are handed to the parent before the splice, while its ring is
    // still closed on itself and can be walked alone.
    if (const DuRef from = VertexEdge_(m_child))
        for (DuRef r : RingFrom_(from, from))
            RefFace(r)->v[NextCorner(RefIndex(r))] = m_parent;
    if (p && c) {
        // Exchanging one link of each of two closed rings joins them into one. After the swap, the
        // walk from RefSlot(p) to RefSlot(c) covers just the corners that were the child's, so
        // only those have their textures recorded.
        std::swap(RefSlot(p), RefSlot(c));
        CornerEdge_(RefSlot(p)) = p;
        CornerEdge_(RefSlot(c)) = c;
        textureRing = RingFrom_(RefSlot(p), RefSlot(c));
        walk = true;
    } else if (c) {
        // With no slot on the parent's side there is nothing to join, and the child's whole ring
        // is recorded. c is a slot, and the ring corner that leads through it is the next one,
        // hence NextCorner.
        const DuRef start = MakeRef(RefFace(c), NextCorner(RefIndex(c)));
        textureRing = RingFrom_(start, start);
        walk = true;
    }
    return walk;
}

// The history over the emptied triangulation t, whose steps are listed finest first; the face
// and vertex chains become its spare lists.
UMFHistory* UMFconvertor::BuildHistory_(DuTriang& t, const std::vector<std::vector<ProgressiveWord>>& steps,
                                        const std::vector<DuFace*>& faceChain,
                                        const std::vector<DuVertex*>& vertexChain, DuCreaseNorm* creases)
{
    // The records stand on the spare lists in the order refinement takes them, the coarsest step
    // first.
    const int32_t fullVertices = t.VertexCount();
    // Both counts are taken before the triangulation is emptied, as the history needs those of the
    // finest level.
    const int32_t fullFaces = t.FaceCount();
    while (t.Faces())
        t.PopFace();
    t.SetVertexList(nullptr, 0);
    auto* history = new UMFHistory(&t, true, true);
    history->levelCount = int32_t(steps.size());
    history->maxVertices = fullVertices;
    history->maxFaces = fullFaces;
    // Reversed, so level 0 starts with the coarsest step. levels gets the start of each step and,
    // after the loop, the end of the last: from an empty stream, steps of 6 and 4 words give 0, 6,
    // 10.
    for (size_t i = steps.size(); i-- > 0;) {
        history->levels.Append(history->stream.count);
        history->stream.Append(steps[i].data(), int32_t(steps[i].size()));
    }
    history->levels.Append(history->stream.count);
    DuFace* spareFaces = nullptr;
    // Each record is pushed at the front, so those of the step replayed last, the coarsest, end up
    // first.
    for (DuFace* f : faceChain) {
        f->next = spareFaces;
        spareFaces = f;
    }
    DuVertex* spareVertices = nullptr;
    for (DuVertex* v : vertexChain) {
        v->next = spareVertices;
        spareVertices = v;
    }
    history->spareFaces = spareFaces;
    history->spareVertices = spareVertices;
    history->SetCreaseNorm(creases);
    history->SetCreaseMat(target->CreaseMat());
    return history;
}

void UMFconvertor::BuildFromContractions(const IMESH& imesh, const ContractionList& list, const DuTrans* source)
{
    IMeshToTriang(imesh, source);
    OrientFaces(list);
    DuTriang& t = *target->Triang();

    // Vertices that no face uses get records of their own, dead from the start.
    const size_t numVertices = std::max<size_t>(list.numVertices, vertexRecords.size());
    if (list.records.size() < list.numVertices)
        throw ErrorX("UMFconvertor::BuildFromContractions", "fewer records than vertices");
    vertexRecords.resize(numVertices, nullptr);
    vertexEdges.resize(numVertices, 0);
    std::vector<std::unique_ptr<DuVertex>> unused;
    for (size_t i = 0; i < numVertices; ++i)
        if (!vertexRecords[i]) {
            unused.push_back(std::make_unique<DuVertex>(DuVertex{int32_t(i), kVertexDead, nullptr}));
            vertexRecords[i] = unused.back().get();
        }

    TransferFaceAttributes(imesh, list, source);
    cornerEdges.assign(faceRecords.size() * 3, 0);
    for (DuFace* f : faceRecords)
        RegisterFaceCorners(f);

    // Counts for each vertex the corners of present faces that use it; a vertex dies when its
    // count reaches 0.
    std::vector<int32_t> references(numVertices, 0);
    for (DuFace* f : faceRecords)
        for (DuVertex* v : f->v)
            ++references[size_t(v->id)];
    ClrTempVertFlag mapBit(t, 1);
    mapFlag = mapBit.Mask();
    vertexMap.resize(numVertices);
    for (size_t i = 0; i < numVertices; ++i)
        vertexMap[i] = int32_t(i);
    for (DuFace* f = t.Faces(); f; f = f->next)
        f->flags &= ~kFaceAbsent;
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        v->flags &= ~kVertexDead;
    // Faces below liveFaces are present, and each recorded step takes its faces from the end of
    // that range.
    liveFaces = int32_t(faceRecords.size());

    DuCreaseNorm* creases = target->CreaseNorms();
    std::vector<std::vector<ProgressiveWord>> steps;
    std::vector<DuFace*> faceChain;
    std::vector<DuVertex*> vertexChain;
    int32_t removeDead = 0, removeMap = 0;
    const auto vertexOf = [&](int32_t index) -> DuVertex* {
        if (index < 0 || size_t(index) >= numVertices)
            RaiseCorrupt();
        const int32_t mapped = vertexMap[size_t(index)];
        if (mapped < 0 || size_t(mapped) >= numVertices)
            RaiseCorrupt();
        return vertexRecords[size_t(mapped)];
    };

    // Undoes nothing out of order: the highest record is the finest step, and each step relies on
    // the faces and rings its finer ones have left.
    for (int32_t j = int32_t(list.numVertices) - 1; j >= 0; --j) {
        step = &list.records[size_t(j)];
        debugStep = 0;
        m_child = vertexOf(j);
        m_parent = vertexOf(step->keptVertex);

        if (m_child->flags & kVertexDead) {
            ++removeDead;
            SkipDeadVertex_(j);
            continue;
        }
        if (m_parent->flags & kVertexDead) {
            ++removeMap;
            MapToDeadVertex_(j);
            continue;
        }

        std::vector<ProgressiveWord> out;
        // Word 0 is held for the flags, which are complete only after all other parts have been
        // appended.
        out.push_back(0);
        ProgressiveWord flags = 0;
        const int32_t faceCount = step->faceCount;
        if (faceCount > liveFaces)
            RaiseCorrupt();
        liveFaces -= faceCount;
        std::vector<DuVertex*> bare;
        for (int32_t i = liveFaces; i < liveFaces + faceCount; ++i) {
            DuFace* f = faceRecords[size_t(i)];
            f->flags |= kFaceAbsent;
            for (DuVertex* v : f->v) {
                // The parent is left out because it may still gain the child's corners below. The
                // child is marked dead but not listed as bare, since it goes on the vertex chain
                // separately.
                if (--references[size_t(v->id)] == 0 && v != m_parent) {
                    MarkDead(v);
                    if (v != m_child)
                        bare.push_back(v);
                }
            }
        }
        // The child's remaining corners now count for the parent: with 4 left on the child and 3
        // on the parent, the parent has 7 and the child 0. If the parent still has none, it goes
        // with this step as a bare vertex.
        int32_t& childCount = references[size_t(m_child->id)];
        if (childCount > 0) {
            references[size_t(m_parent->id)] += childCount;
            childCount = 0;
            MarkDead(m_child);
        }
        if (references[size_t(m_parent->id)] == 0) {
            MarkDead(m_parent);
            bare.push_back(m_parent);
        }
        std::vector<uintptr_t> normalUpdates;
        // Runs before the flip or splice, while the child's corners still name the child.
        if (creases) {
            RecordCreaseNormals(m_parent, *creases, normalUpdates);
            RecordCreaseNormals(m_child, *creases, normalUpdates);
        }

        std::vector<DuRef> textureRing;
        bool walkTextures = false;
        if (IsFlipStep()) {
            FlipStep_(flags, faceChain, textureRing);
            walkTextures = true;
        } else {
            walkTextures = SpliceStep_(bare, faceCount, flags, out, faceChain, textureRing);
        }
        if (walkTextures)
            RecordTextures_(textureRing, flags, out);
        if (!normalUpdates.empty()) {
            flags |= UMFHistory::kNormalUpdates;
            out.push_back(ProgressiveWord(normalUpdates.size()));
            out.insert(out.end(), normalUpdates.begin(), normalUpdates.end());
        }
        out[0] = flags;
        steps.push_back(std::move(out));
        // The child follows the bare vertices, so on the reversed spare list it stands before
        // them.
        vertexChain.insert(vertexChain.end(), bare.begin(), bare.end());
        vertexChain.push_back(m_child);
    }
    step = nullptr;

    for (const auto& record : unused)
        std::replace(vertexRecords.begin(), vertexRecords.end(), record.get(), static_cast<DuVertex*>(nullptr));
    unused.clear();
    for (DuFace* f : faceRecords)
        f->flags &= ~kFaceAbsent;
    // The temporary marks are removed both from the chained vertices and from those on the
    // triangulation's list, before BuildHistory_ empties that list.
    for (DuVertex* v : vertexChain)
        v->flags &= ~(kVertexDead | mapFlag);
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        v->flags &= ~(kVertexDead | mapFlag);

    UMFHistory* history = BuildHistory_(t, steps, faceChain, vertexChain, creases);
    mapFlag = 0;

    STR() << "ntxt_same = " << 0 << "; " << "nnrm_same = " << 0 << "; " << "remove_dead = " << removeDead << "; "
          << "remove_map = " << removeMap << "; " << endl;
    // The triangulation is empty at this point, so this call refills it from the spare lists.
    history->SetLevel(history->GetMaxLevel());
}

DuTrans* BuildProgressiveTrans(const IMESH& imesh, const ContractionList& list, const DuTrans* source, uint32_t flags,
                               SlotTable* textureTable)
{
    auto target = std::make_unique<DuTrans>();
    {
        // The convertor lives only in this block and borrows the target; if the build throws, the
        // unique_ptr frees it.
        UMFconvertor convertor;
        convertor.target = target.get();
        // Bit 0 turns creases from normals off and bit 1 turns creases by smoothing on, so flags 0
        // gives only the first kind and flags 3 only the second.
        convertor.creasesFromNormals = (flags & 0x1) == 0;
        convertor.creasesBySmoothing = (flags & 0x2) != 0;
        convertor.textureTable = textureTable;
        convertor.BuildFromContractions(imesh, list, source);
    }
    // The source's attached targets follow it onto the copy.
    if (source) {
        ClusterContext job;
        job.source = const_cast<DuTrans*>(source);
        job.destination = target.get();
        source->NotifyTargets(job);
    }
    RemoveUnattachedVertices(*target);
    // Ownership passes to the caller.
    return target.release();
}

}  // namespace yqk
