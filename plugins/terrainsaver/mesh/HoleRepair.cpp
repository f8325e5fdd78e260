// Repairs of edge-mode triangulations: bow ties, negative ids, boundary loops and holes.
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace yqk {

namespace {

// The twin of edge e when the link is mutual.
DuRef MutualTwin_(DuRef e)
{
    // A one-way link counts as no neighbour, so the walks below treat such an edge as open and
    // stop there.
    const DuRef t = RefSlot(e);
    return t && RefSlot(t) == e ? t : 0;
}

// Around the vertex at corner c: the next corner across the edge that ends at it, the previous
// across the edge that starts at it; 0 at an open end.
DuRef CornerAfter_(DuRef c)
{
    // Edge k lies opposite corner k and runs from NextCorner(k) to PrevCorner(k), so edge
    // NextCorner(k) ends at corner k's vertex. Its twin runs the other way and starts there, which
    // puts the vertex at NextCorner of the twin's index.
    const DuRef twin = MutualTwin_(MakeRef(RefFace(c), NextCorner(RefIndex(c))));
    return twin ? MakeRef(RefFace(twin), NextCorner(RefIndex(twin))) : 0;
}

DuRef CornerBefore_(DuRef c)
{
    const DuRef twin = MutualTwin_(MakeRef(RefFace(c), PrevCorner(RefIndex(c))));
    return twin ? MakeRef(RefFace(twin), PrevCorner(RefIndex(twin))) : 0;
}

DuVertex* CornerVertex_(DuRef c)
{
    return RefFace(c)->v[RefIndex(c)];
}

}  // namespace

// Counts the corners at each vertex, then gathers them fan by fan across mutual links. The last
// fan found keeps the vertex and each earlier one gets a new vertex: with fans of 4 and 3 corners
// the count goes from 7 to 3, so the first fan splits, then to 0, so the second stays. New ids run
// upward from nextVertexId, which is passed by value, so the caller must advance its own counter
// by the returned count. splitIds receives the old ids in the same order.
int32_t BreakBowTies(DuTriang& triang, int32_t nextVertexId, DynArray<int32_t>* splitIds)
{
    std::unordered_map<const DuVertex*, int32_t> corners;
    for (DuFace* f = triang.Faces(); f; f = f->next)
        for (DuVertex* v : f->v)
            if (v)
                ++corners[v];
    std::unordered_set<DuRef> visited;
    int32_t splits = 0;
    const int32_t guard = triang.FaceCount() * 3 + 3;
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        for (int k = 0; k < 3; ++k) {
            const DuRef c = MakeRef(f, k);
            DuVertex* v = f->v[k];
            if (!v || visited.count(c))
                continue;
            // Back to the fan's open end, or once around a closed fan.
            DuRef start = c;
            for (int32_t i = 0; i < guard; ++i) {
                const DuRef before = CornerBefore_(start);
                if (!before || before == c || CornerVertex_(before) != v)
                    break;
                start = before;
            }
            std::vector<DuRef> fan;
            for (DuRef walk = start; walk && !visited.count(walk) && CornerVertex_(walk) == v &&
                                     int32_t(fan.size()) < guard;
                 walk = CornerAfter_(walk)) {
                visited.insert(walk);
                fan.push_back(walk);
            }
            int32_t& left = corners[v];
            left -= int32_t(fan.size());
            if (left <= 0)
                continue;
            // The vertex has another fan: this one gets a vertex of its own.
            if (splitIds)
                splitIds->Append(v->id);
            DuVertex* split = triang.AddVertex(0, nextVertexId++);
            for (DuRef corner : fan)
                RefFace(corner)->v[RefIndex(corner)] = split;
            ++splits;
        }
    }
    if (splits)
        STR() << "BreakBowTies: " << splits << " vertex splits" << endl;
    return splits;
}

// Marks and removes the faces that have a corner with a negative id, then those vertices. Faces go
// first so that no remaining face points at a vertex being removed. With a zero vertex mask the
// vertices stay. Ring mode is left untouched.
void RemoveNegativeIds(DuTriang& triang)
{
    if (triang.RingMode())
        return;
    ClrTempFaceFlag faceMark(triang, 1);
    ClrTempVertFlag vertexMark(triang, 1);
    const uint32_t faceBit = faceMark.Mask() ? faceMark.Mask() : kFaceMarked;
    const uint32_t vertexBit = vertexMark.Mask();
    for (DuFace* f = triang.Faces(); f; f = f->next)
        for (DuVertex* v : f->v)
            if (v && v->id < 0)
                f->flags |= faceBit;
    triang.RemoveFaces(faceBit, DuTriang::kRemoveFree | DuTriang::kRemoveDetach, nullptr, nullptr);
    if (vertexBit) {
        for (DuVertex* v = triang.Vertices(); v; v = v->next)
            if (v->id < 0)
                v->flags |= vertexBit;
        triang.RemoveVertices(vertexBit, DuTriang::kRemoveFree, nullptr, nullptr);
    }
    triang.RelinkRecords(DynArray<DuFace*>(), DynArray<DuVertex*>());
}

// An edge is open when it has no mutual twin. Loops are chained by turning about the end vertex of
// the current edge, so each entry starts where the one before it ends. A lone triangle yields one
// loop, its edges 0, 1, 2, and the result 3. Loops are appended to the vector, which is not
// cleared first.
int32_t CollectBoundaryLoops(DuTriang& triang, std::vector<BoundaryLoop>& loops)
{
    std::unordered_set<DuRef> taken;
    int32_t edges = 0;
    const int32_t guard = triang.FaceCount() * 3 + 3;
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        for (int k = 0; k < 3; ++k) {
            const DuRef first = MakeRef(f, k);
            if (MutualTwin_(first) || taken.count(first))
                continue;
            BoundaryLoop loop;
            DuRef edge = first;
            for (int32_t step = 0; step < guard; ++step) {
                loop.push_back(edge);
                taken.insert(edge);
                // Turn around the edge's end vertex to the next open edge leaving it.
                DuRef next = MakeRef(RefFace(edge), NextCorner(RefIndex(edge)));
                for (int32_t turn = 0; turn < guard; ++turn) {
                    const DuRef twin = MutualTwin_(next);
                    if (!twin)
                        break;
                    next = MakeRef(RefFace(twin), NextCorner(RefIndex(twin)));
                }
                // Meeting first closes the loop. Meeting another taken edge ends the chain too, so
                // that no edge is stored twice.
                if (next == first || taken.count(next))
                    break;
                edge = next;
            }
            edges += int32_t(loop.size());
            loops.push_back(std::move(loop));
        }
    }
    return edges;
}

// The edges must be in loop order, because each face is joined to its successor and the last to
// the first. A loop of n edges adds n virtual faces and one virtual centre, all with id -1, so the
// centre has no entry in a coordinate list.
DuVertex* CloseHoleWithFan(DuTriang& triang, const BoundaryLoop& loop)
{
    DuVertex* centre = triang.AddVertex(kVertexVirtual, -1);
    std::vector<DuFace*> fan;
    for (DuRef edge : loop) {
        DuFace* f = triang.AddFace(kFaceVirtual, -1);
        f->v[0] = centre;
        f->v[1] = RefEnd(edge);
        f->v[2] = RefStart(edge);
        RefStart(edge)->flags |= kVertexGrid;
        RefEnd(edge)->flags |= kVertexGrid;
        triang.LinkEdges(MakeRef(f, 0), edge);
        fan.push_back(f);
    }
    // Edge 2 of a face runs from the centre to the end of its hole edge; edge 1 of the next face
    // runs from that same vertex back to the centre.
    for (size_t i = 0; i < fan.size(); ++i)
        triang.LinkEdges(MakeRef(fan[i], 2), MakeRef(fan[(i + 1) % fan.size()], 1));
    return centre;
}

namespace {

// The state shared by the filling and improving steps of one CloseHoles call. Faces and vertices
// that drop out are only marked here and removed later, because the boundary loops still refer to
// faces directly.
struct HoleFilling {
    DuTriang& triang;
    const DynArray<Float3>& coords;
    float threshold;
    uint32_t faceMark;    // faces to remove afterwards
    uint32_t vertexMark;  // vertices to remove afterwards
    std::vector<DuRef> newFaces;
    HoleStatistics& out;

    const Float3* At(const DuVertex* v) const
    {
        return v && v->id >= 0 && v->id < coords.count ? &coords[v->id] : nullptr;
    }

    // Every corner of v's faces takes w instead; faces that now hold one vertex twice go.
    void Merge(DuVertex* v, DuVertex* w)
    {
        for (DuFace* f = triang.Faces(); f; f = f->next) {
            for (DuVertex*& corner : f->v)
                if (corner == v)
                    corner = w;
            if (f->v[0] == f->v[1] || f->v[1] == f->v[2] || f->v[2] == f->v[0])
                f->flags |= faceMark;
        }
        v->flags |= vertexMark;
        ++out.verticesRemoved;
    }

    // Cuts ears and merges spikes; answers whether the loop is closed.
    void Fill(BoundaryLoop& loop)
    {
        // An empty loop on return means the hole is closed; otherwise loop holds the edges still
        // open. Two remaining edges run opposite ways between the same vertices, so linking them
        // needs no face.
        if (loop.size() == 2) {
            triang.LinkEdges(loop[0], loop[1]);
            loop.clear();
            return;
        }
        // The budget is quadratic in the loop length (416 steps for 10 edges) because i steps back
        // after each cut. The scan also ends once i passes the last edge without finding a corner
        // to cut.
        for (size_t i = 0, guard = 0; loop.size() >= 3 && guard < 4 * loop.size() * loop.size() + 16; ++guard) {
            if (i >= loop.size())
                break;
            const size_t j = (i + 1) % loop.size();
            DuVertex* u = RefEnd(loop[i]);
            DuVertex* p = RefStart(loop[i]);
            DuVertex* q = RefEnd(loop[j]);
            const Float3 *pu = At(u), *pp = At(p), *pq = At(q);
            if (!pu || !pp || !pq || p == q) {
                ++i;
                continue;
            }
            const Float3 a = Sub(*pp, *pu);
            const Float3 b = Sub(*pq, *pu);
            const float la = std::sqrt(Dot(a, a)), lb = std::sqrt(Dot(b, b));
            const float ab = Dot(a, b);
            // This is the chord between the two unit directions, 2 sin(angle / 2): 60 degrees
            // gives sqrt(2 * (1 - 0.5)) = 1, and 0.02 is about 1.15 degrees. Angles of 90 degrees
            // or more and zero-length edges get 10, so no threshold up to 10 cuts them. The fmax
            // absorbs a slightly negative rounding result before the root.
            const float sharp = ab <= 0.0f || la * lb <= 0.0f ? 10.0f : std::sqrt(std::fmax(0.0f, 2.0f * (1.0f - ab / (la * lb))));
            if (sharp >= threshold) {
                ++i;
                continue;
            }
            const Float3 d = Sub(a, b);
            if (std::sqrt(Dot(d, d)) < threshold * std::fmin(la, lb)) {
                // The far ends are one point: merge them; the two edges close as a slit.
                Merge(q, p);
                triang.LinkEdges(loop[i], loop[j]);
                // The larger index is erased first so that the smaller stays valid; j is the
                // smaller one when it has wrapped to 0.
                const size_t first = std::min(i, j), second = std::max(i, j);
                loop.erase(loop.begin() + std::ptrdiff_t(second));
                loop.erase(loop.begin() + std::ptrdiff_t(first));
            } else {
                // A new face (p, q, u) closes the ear; its edge p -> q takes the ear's place.
                DuFace* f = triang.AddFace(0, -1);
                f->v[0] = p, f->v[1] = q, f->v[2] = u;
                triang.LinkEdges(MakeRef(f, 1), loop[i]);
                triang.LinkEdges(MakeRef(f, 0), loop[j]);
                newFaces.push_back(MakeRef(f, 2));
                ++out.facesAdded;
                loop[i] = MakeRef(f, 2);
                loop.erase(loop.begin() + std::ptrdiff_t(j));
                if (j < i)
                    --i;
            }
            // A cut changes the angles at the neighbouring corners, so the scan backs up to test
            // them again: 5 becomes 2, and anything below 3 restarts at 0.
            i = i >= 3 ? i - 3 : 0;
            if (loop.size() == 2) {
                triang.LinkEdges(loop[0], loop[1]);
                loop.clear();
            }
        }
    }

    float SmallestAngle(const DuFace* f) const
    {
        // The atan2 below yields angles in 0..pi without normalising, so 10 starts above them all.
        // A corner without coordinates makes the whole face count as 0.
        float smallest = 10.0f;
        for (int k = 0; k < 3; ++k) {
            const Float3 *o = At(f->v[k]), *x = At(f->v[NextCorner(k)]), *y = At(f->v[PrevCorner(k)]);
            if (!o || !x || !y)
                return 0.0f;
            const Float3 a = Sub(*x, *o), b = Sub(*y, *o);
            const Float3 c = Cross(a, b);
            smallest = std::fmin(smallest, std::atan2(std::sqrt(Dot(c, c)), Dot(a, b)));
        }
        return smallest;
    }

    // Flips the longer edge at each new corner when that raises the smaller angle of its faces.
    void Improve()
    {
        for (DuRef r : newFaces) {
            DuFace* f = RefFace(r);
            if (f->flags & faceMark)
                continue;
            const int k = RefIndex(r);
            auto length = [&](int edge) {
                const Float3 *s = At(f->v[NextCorner(edge)]), *e = At(f->v[PrevCorner(edge)]);
                if (!s || !e)
                    return 0.0f;
                const Float3 d = Sub(*e, *s);
                return Dot(d, d);
            };
            // The candidates are the two edges that meet at the ear's corner; the edge that closed
            // the ear is left alone. Squared lengths keep the order, and a tie picks
            // NextCorner(k).
            const int edge = length(NextCorner(k)) >= length(PrevCorner(k)) ? NextCorner(k) : PrevCorner(k);
            const DuRef e = MakeRef(f, edge);
            const DuRef twin = RefSlot(e);
            if (!twin || RefSlot(twin) != e || !triang.FlipAllowed(e))
                continue;
            // Both measurements read the same two face records. A missing position makes both
            // results 0, and an equal result is undone, so such a flip does not stay.
            const float before = std::fmin(SmallestAngle(f), SmallestAngle(RefFace(twin)));
            triang.Flip(e);
            const float after = std::fmin(SmallestAngle(f), SmallestAngle(RefFace(twin)));
            if (after > before)
                ++out.flips;
            else
                triang.Unflip(MakeRef(f, NextCorner(edge)));
        }
    }
};

}  // namespace

// Collects the loops, fills them from coordinates if asked, closes what is left with direct links
// or virtual fans, then removes what filling marked. Filling needs coords and both temporary
// masks; without them a loop goes straight to closing. In ring mode the function returns at once
// and leaves in and out unwritten.
void CloseHoles(DuTriang& triang, const DynArray<Float3>* coords, int options, float threshold, HoleStatistics* in,
                HoleStatistics* out)
{
    if (triang.RingMode())
        return;
    std::vector<BoundaryLoop> loops;
    CollectBoundaryLoops(triang, loops);
    HoleStatistics inCount, outCount;
    auto count = [](HoleStatistics& s, size_t length) {
        if (length == 0)
            return;
        ++s.holes;
        if (length == 2)
            ++s.twoEdges;
        else if (length == 3)
            ++s.threeEdges;
        else if (length > 3) {
            ++s.longer;
            s.longerLength += int32_t(length);
        }
    };
    for (const BoundaryLoop& loop : loops)
        count(inCount, loop.size());
    ClrTempFaceFlag faceMark(triang, 1);
    ClrTempVertFlag vertexMark(triang, 1);
    const DynArray<Float3> noCoords;
    HoleFilling filling{triang, coords ? *coords : noCoords, threshold, faceMark.Mask(), vertexMark.Mask(), {},
                        outCount};
    for (BoundaryLoop& loop : loops) {
        if ((options & kHolesFill) && coords && faceMark.Mask() && vertexMark.Mask())
            filling.Fill(loop);
        // Counted after filling but before closing, so Out lists the holes that filling left open,
        // even those a fan then covers.
        count(outCount, loop.size());
        if (!(options & kHolesClose) || loop.size() < 2)
            continue;
        if (loop.size() == 2) {
            triang.LinkEdges(loop[0], loop[1]);
            continue;
        }
        CloseHoleWithFan(triang, loop);
        outCount.facesAdded += int32_t(loop.size());
        ++outCount.verticesAdded;
    }
    // Vertices can go before the faces because Merge has already replaced them in every corner.
    if (vertexMark.Mask())
        triang.RemoveVertices(vertexMark.Mask(), DuTriang::kRemoveFree, nullptr, nullptr);
    if (faceMark.Mask()) {
        int32_t before = triang.FaceCount();
        triang.RemoveFaces(faceMark.Mask(), DuTriang::kRemoveFree | DuTriang::kRemoveDetach, nullptr, nullptr);
        outCount.facesRemoved += before - triang.FaceCount();
    }
    if ((options & kHolesImprove) && coords)
        filling.Improve();
    if (options & kHolesReport) {
        auto line = [](const char* label, const HoleStatistics& s) {
            STR() << label << s.holes << " holes -> 2:" << s.twoEdges << " 3:" << s.threeEdges << " N:" << s.longer
                  << "(Len:" << s.longerLength << ")" << endl;
        };
        line(" In: ", inCount);
        line("Out: ", outCount);
        STR() << "Faces: " << outCount.facesAdded << " add, " << outCount.facesRemoved << " rem, " << outCount.flips
              << " flips; Verts: " << outCount.verticesAdded << " add, " << outCount.verticesRemoved << " rem." << endl;
    }
    if (in)
        *in = inCount;
    if (out)
        *out = outCount;
}

void CloseAllHoles(DuTriang& triang)
{
    // Without coordinates no filling runs, so the threshold has no effect here.
    CloseHoles(triang, nullptr, kHolesClose, 0.02f, nullptr, nullptr);
}

void CloseHolesKeepHistory(DuTriang& triang)
{
    // Closing only adds records here, so the count differences are the new ones: a single hole of
    // 5 edges gives 5 faces and 1 vertex. Moving them to the tails keeps the earlier records in
    // front.
    const int32_t faces = triang.FaceCount();
    const int32_t vertices = triang.VertexCount();
    CloseAllHoles(triang);
    triang.MoveHeadsToTails(triang.FaceCount() - faces, triang.VertexCount() - vertices);
}

// Replaces the link from each real hole edge to its virtual face by a link to the next edge of the
// same hole, so the boundary can be followed without the fan. For hole edges e0, e1, e2 the slots
// become e1, e2, e0. Virtual faces must arrive without kFaceMarked, as a marked one is skipped,
// and the mark stays set on return.
bool LinkHoleBoundaries(DuTriang& triang)
{
    bool found = false;
    const int32_t guard = triang.FaceCount() + 1;
    for (DuFace* f = triang.Faces(); f; f = f->next) {
        if (!(f->flags & kFaceVirtual) || (f->flags & kFaceMarked))
            continue;
        int k = 0;
        while (k < 3 && !(f->v[k] && (f->v[k]->flags & kVertexVirtual)))
            ++k;
        if (k == 3)
            continue;
        // The fan's faces in order around the virtual vertex, each with its real hole edge.
        std::vector<DuRef> holeEdges;
        std::vector<DuFace*> fan;
        DuRef c = MakeRef(f, k);
        for (int32_t i = 0; i < guard && c; ++i) {
            DuFace* face = RefFace(c);
            if (face->flags & kFaceMarked)
                break;
            face->flags |= kFaceMarked;
            fan.push_back(face);
            // The corner is the virtual vertex, so the slot with the same index links across the
            // opposite edge into the real face.
            holeEdges.push_back(face->n[RefIndex(c)]);
            c = CornerBefore_(c);
        }
        found = true;
        for (size_t i = 0; i < holeEdges.size(); ++i)
            if (holeEdges[i] && holeEdges[(i + 1) % holeEdges.size()])
                RefSlot(holeEdges[i]) = holeEdges[(i + 1) % holeEdges.size()];
    }
    return found;
}

}  // namespace yqk
