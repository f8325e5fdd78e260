// Adjacency from a plain list of faces: links, degenerate faces, orientation and vertex rings.
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/HashTable.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace yqk {

namespace {

// An edge still waiting for its partner. The hash node has to stay the first member, because nodes
// of the table are cast to this type and back.
struct OpenEdge {
    HashNode header;
    int32_t from;
    int32_t to;
    DuRef edge;
};

uint32_t OpenEdgeHash_(int32_t a, int32_t b)
{
    // The hash depends on the order of the two ids, so callers must settle on a direction before
    // hashing.
    return uint32_t(a) * 2654435761u ^ (uint32_t(b) + 0x9E3779B9u + (uint32_t(a) << 6));
}

bool HasAllVertices_(const DuFace* f)
{
    return f->v[0] && f->v[1] && f->v[2];
}

// The slot that holds the ring successor of corner-edge e (the next edge leaving e's start).
DuRef& SuccessorSlot_(DuRef e)
{
    // A slot serves both as twin link and as ring successor. For k = 0 the edge runs from v[1] to
    // v[2]; slot 2 belongs to the edge from v[0] to v[1], whose twin runs from v[1] to v[0] and so
    // leaves the same vertex.
    return RefFace(e)->n[PrevCorner(RefIndex(e))];
}

// Step 2: keep only links that point back and agree in orientation.
void UnlinkInconsistent_(DuTriang& triang)
{
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        for (int k = 0; k < 3; ++k) {
            const DuRef g = f->n[k];
            if (!g)
                continue;
            const DuRef self = MakeRef(f, k);
            DuFace* gf = RefFace(g);
            const int j = RefIndex(g);
            // Two faces of equal orientation run along their shared edge in opposite directions,
            // so the start on one side must be the end on the other.
            const bool agrees = gf->n[j] == self && f->v[NextCorner(k)] == gf->v[PrevCorner(j)] &&
                                f->v[PrevCorner(k)] == gf->v[NextCorner(j)];
            if (!agrees) {
                f->n[k] = 0;
                // The other side is cleared just when it points back here; a link to some third
                // face is judged on that face's own turn.
                if (gf->n[j] == self)
                    gf->n[j] = 0;
            }
        }
    }
}

// Step 4: link the open edges that join the same two vertices.
void LinkOpenEdges_(DuTriang& triang, bool directed)
{
    // The table takes the payload size without the node header, hence the subtraction.
    HashTable open(triang.VertexCount(), int32_t(sizeof(OpenEdge) - sizeof(HashNode)));
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        if (!HasAllVertices_(f))
            continue;
        for (int k = 0; k < 3; ++k) {
            if (f->n[k])
                continue;
            const int32_t start = f->v[NextCorner(k)]->id;
            const int32_t end = f->v[PrevCorner(k)]->id;
            // Directed: look for the reverse edge, store this one as it runs.
            const int32_t keyFrom = directed ? end : (start > end ? start : end);
            // For an edge from 3 to 7, directed mode looks for (7, 3) and stores (3, 7).
            // Undirected mode uses (7, 3) for both, larger id first, so it also pairs faces that
            // run along the edge the same way.
            const int32_t keyTo = directed ? start : (start > end ? end : start);
            const uint32_t hash = OpenEdgeHash_(keyFrom, keyTo);
            OpenEdge* match = nullptr;
            // Different edges can share a chain, so both ids are compared.
            for (HashNode* node = open.Chain(hash); node; node = node->next) {
                OpenEdge* candidate = reinterpret_cast<OpenEdge*>(node);
                if (candidate->from == keyFrom && candidate->to == keyTo) {
                    match = candidate;
                    break;
                }
            }
            if (match) {
                triang.LinkEdges(match->edge, MakeRef(f, k));
                // A paired edge leaves the table, so a third face on the same edge does not
                // disturb the pair. It is stored as open again and may pair with a fourth.
                open.RemoveNode(&match->header);
                continue;
            }
            const int32_t storeFrom = directed ? start : keyFrom;
            const int32_t storeTo = directed ? end : keyTo;
            OpenEdge* entry = reinterpret_cast<OpenEdge*>(open.InsertNode(OpenEdgeHash_(storeFrom, storeTo)));
            entry->from = storeFrom;
            entry->to = storeTo;
            entry->edge = MakeRef(f, k);
        }
    }
}

// Step 6: every open fan becomes a cycle, then the cycles of one vertex become one ring.
// Answers the number of fans joined into a ring they did not start in (vertex splits).
int32_t BuildVertexRings_(DuTriang& triang)
{
    // No proper walk is longer than the number of corner edges, so this bound ends walks over
    // malformed links.
    const int32_t corners = triang.FaceCount() * 3;
    // Close the open fans: computed on the twin links first, applied afterwards, because a slot
    // that closes one fan is read as a twin while walking the fan of the edge's other end.
    std::vector<std::pair<DuRef*, DuRef>> closures;
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        if (!HasAllVertices_(f))
            continue;
        for (int k = 0; k < 3; ++k) {
            const DuRef last = MakeRef(f, k);
            // A filled slot means this edge already has a successor; an empty one marks the last
            // edge of an open fan.
            if (SuccessorSlot_(last))
                continue;
            DuRef first = last;
            for (int32_t guard = 0; guard < corners; ++guard) {
                const DuRef twin = RefSlot(first);
                if (!twin)
                    break;
                // This is the edge whose successor is the current one, so the walk goes backwards
                // until an edge without a twin, the fan's first. A lone triangle stops at once,
                // and each of its edges becomes its own successor.
                const DuRef before = MakeRef(RefFace(twin), NextCorner(RefIndex(twin)));
                if (before == last)
                    break;
                first = before;
            }
            closures.emplace_back(&SuccessorSlot_(last), first);
        }
    }
    for (const auto& [slot, first] : closures)
        *slot = first;

    ClrTempFaceFlag visitedBits(triang, 3);
    // Isolates the lowest bit of the mask, as in 0x70 giving 0x10; shifting it by the corner index
    // gives one bit per edge. With no free bits the mask and base are 0, and the set takes over.
    const uint32_t base = visitedBits.Mask() & (~visitedBits.Mask() + 1);
    std::unordered_set<DuRef> visitedSet;
    auto visited = [&](DuRef e) {
        return base ? (RefFace(e)->flags & (base << RefIndex(e))) != 0 : visitedSet.count(e) != 0;
    };
    auto markVisited = [&](DuRef e) {
        if (base)
            RefFace(e)->flags |= base << RefIndex(e);
        else
            visitedSet.insert(e);
    };
    std::unordered_map<const DuVertex*, DuRef> firstCycle;
    int32_t joined = 0;
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        if (!HasAllVertices_(f))
            continue;
        for (int k = 0; k < 3; ++k) {
            const DuRef e = MakeRef(f, k);
            if (visited(e))
                continue;
            // Marks the whole cycle, so each cycle is handled once, through the first of its edges
            // that is met.
            DuRef walk = e;
            for (int32_t guard = 0; guard < corners && walk && !visited(walk); ++guard) {
                markVisited(walk);
                walk = SuccessorSlot_(walk);
            }
            const auto [at, isFirst] = firstCycle.emplace(RefStart(e), e);
            if (!isFirst) {
                // Exchanging the successors of one edge from each of two cycles merges them. From
                // a, b and c, d, swapping at a and c gives a, d, c, b and back to a. Swapping
                // inside a single cycle would split it instead, which is why cycles are marked
                // first.
                std::swap(SuccessorSlot_(at->second), SuccessorSlot_(e));
                ++joined;
            }
        }
    }
    return joined;
}

}  // namespace

// The order matters: stale links go first so that their edges count as open, and linking precedes
// orientation, which spreads across links. Rings come last because they overwrite slots that the
// earlier steps read as twins. Just the low eight bits of the options count.
int32_t DuTriang::ConnectFaces(int options)
{
    options &= 0xFF;
    SetMode(false);
    UnlinkInconsistent_(*this);
    if (options & kConnectRemoveDegenerate)
        RemoveDegenerateFaces(*this);
    const bool directed = (options & kConnectDirected) != 0;
    LinkOpenEdges_(*this, directed);
    // Directed matching pairs opposite runs alone, so orientation needs repair just after
    // undirected matching.
    if (!directed)
        FixOrientation(*this);
    const int32_t joined = BuildVertexRings_(*this);
    cursor_ = faceHead_;
    return joined;
}

// ===================================================================== repairs

void RemoveDegenerateFaces(DuTriang& triang)
{
    ClrTempFaceFlag marked(triang, 1);
    std::unordered_set<DuFace*> markedSet;
    auto mark = [&](DuFace* f) {
        // A mask of 0 means that no temporary flag was free, and the faces are remembered in a
        // set.
        if (marked.Mask())
            f->flags |= marked.Mask();
        else
            markedSet.insert(f);
    };
    int32_t count = 0;
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        for (int j = 0; j < 3; ++j) {
            if (f->v[j] != f->v[PrevCorner(j)])
                continue;
            mark(f);
            ++count;
            const DuRef a = f->n[j];
            const DuRef b = f->n[NextCorner(j)];
            auto pointsHere = [f](DuRef r) { return r && RefFace(RefSlot(r)) == f; };
            if (a == b) {
                if (pointsHere(a))
                    RefSlot(a) = 0;
            } else {
                if (pointsHere(a))
                    RefSlot(a) = b;
                if (pointsHere(b))
                    RefSlot(b) = a;
            }
            const DuRef c = f->n[PrevCorner(j)];
            if (pointsHere(c))
                RefSlot(c) = 0;
            f->n[0] = f->n[1] = f->n[2] = 0;
            // One equal pair is enough; stopping here counts a face once even when all three
            // corners coincide.
            break;
        }
    }
    if (count) {
        STR() << "RemoveDegenerateFaces: removed triangles: " << count << endl;
        if (marked.Mask()) {
            triang.RemoveFaces(marked.Mask(), DuTriang::kRemoveFree | DuTriang::kRemoveDetach, nullptr, nullptr);
        } else {
            // No temporary bit was free: take the faces out through a borrowed marker bit.
            for (DuFace* f : markedSet)
                f->flags |= kFaceMarked;
            triang.RemoveFaces(kFaceMarked, DuTriang::kRemoveFree | DuTriang::kRemoveDetach, nullptr, nullptr);
        }
    }
    // Vertices that no face uses are dropped as well, even when no face was removed: all are
    // flagged, then those still in use are cleared. Without a free flag they simply stay.
    ClrTempVertFlag unused(triang, 1);
    uint32_t bit = unused.Mask();
    if (!bit)
        return;
    for (DuVertex* v = triang.Vertices(); v; v = v->next)
        v->flags |= bit;
    for (DuFace* f = triang.Faces(); f; f = f->next)
        for (DuVertex* v : f->v)
            if (v)
                v->flags &= ~bit;
    triang.RemoveVertices(bit, DuTriang::kRemoveFree, nullptr, nullptr);
}

// Floods each connected cluster from a start face, turning neighbours to match it. Links that
// cannot be made to agree are cut.
void FixOrientation(DuTriang& triang, int32_t nextVertexId, DynArray<int32_t>* splitIds)
{
    std::unordered_map<DuFace*, int32_t> cluster;  // face -> cluster number
    int32_t clusters = 0, inversions = 0, rotations = 0, disconnects = 0;
    for (DuFace* start = triang.Faces(); start; start = start->next) {
        if (cluster.count(start) || !HasAllVertices_(start))
            continue;
        const int32_t id = clusters++;
        // The list grows while it is being walked, so it is both the flood's queue and the record
        // of the cluster.
        std::vector<DuFace*> members{start};
        cluster[start] = id;
        int32_t reversed = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            DuFace* f = members[i];
            for (int c = 0; c < 3; ++c) {
                const DuRef link = f->n[c];
                if (!link)
                    continue;
                DuFace* g = RefFace(link);
                const int e = RefIndex(link);
                const bool consistent = f->v[PrevCorner(c)] == g->v[NextCorner(e)];
                if (cluster.count(g)) {
                    // Both faces already have their orientation, so turning one would break its
                    // other links. Cutting is what remains, as happens once around a Moebius
                    // strip.
                    if (!consistent) {
                        f->n[c] = 0;
                        if (g->n[e] == MakeRef(f, c))
                            g->n[e] = 0;
                        ++disconnects;
                    }
                    continue;
                }
                cluster[g] = id;
                members.push_back(g);
                if (consistent)
                    continue;
                // Reverse g: corners e and next(e) exchange vertices and slots.
                const int e1 = NextCorner(e);
                // Exchanging two corners flips the winding. The shared edge moves from slot e to
                // e1, so f must now refer to e1, and the neighbour formerly behind e1 must refer
                // to e.
                std::swap(g->v[e], g->v[e1]);
                std::swap(g->n[e], g->n[e1]);
                f->n[c] = MakeRef(g, e1);
                if (const DuRef moved = g->n[e]; moved && RefSlot(moved) == MakeRef(g, e1))
                    RefSlot(moved) = MakeRef(g, e);
                ++reversed;
                ++rotations;
            }
        }
        // If more than half were turned, the start face was in the minority, so the whole cluster
        // is flipped to the majority's original winding. Of 5 faces, 3 reversed are enough, since
        // 5 / 2 is 2.
        if (reversed > int32_t(members.size() / 2)) {
            auto swapIndex = [](DuRef r) {
                // Corners 1 and 2 trade places in all members, so references to them trade too, by
                // 3 - k; corner 0 keeps its index.
                const int k = RefIndex(r);
                return r && k ? MakeRef(RefFace(r), 3 - k) : r;
            };
            for (DuFace* f : members) {
                std::swap(f->v[1], f->v[2]);
                std::swap(f->n[1], f->n[2]);
                for (DuRef& r : f->n)
                    r = swapIndex(r);
            }
            ++inversions;
        }
    }
    if (inversions)
        STR() << "FixOrientation: " << inversions << " cluster inversions" << endl;
    if (rotations || disconnects)
        STR() << "FixOrientation: " << rotations << " rotations, " << disconnects << " disconnects." << endl;
    if (!triang.RingMode())
        BreakBowTies(triang, nextVertexId, splitIds);
}

}  // namespace yqk
