// Repairs of edge-mode triangulations: bow ties, negative ids, boundary loops and holes.
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"

#include <unordered_map>
#include <unordered_set>

namespace yqk {

namespace {

// The twin of edge e when the link is mutual.
DuRef MutualTwin_(DuRef e)
{
    const DuRef t = RefSlot(e);
    return t && RefSlot(t) == e ? t : 0;
}

// Around the vertex at corner c: the next corner across the edge that ends at it, the previous
// across the edge that starts at it; 0 at an open end.
DuRef CornerAfter_(DuRef c)
{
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

int32_t BreakBowTies(DuTriang& triang, int32_t nextVertexId, GrowArray<int32_t>* splitIds)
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
    triang.RelinkRecords(GrowArray<DuFace*>(), GrowArray<DuVertex*>());
}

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
    for (size_t i = 0; i < fan.size(); ++i)
        triang.LinkEdges(MakeRef(fan[i], 2), MakeRef(fan[(i + 1) % fan.size()], 1));
    return centre;
}

void CloseHoles(DuTriang& triang, const GrowArray<Float3>*, int options, float, HoleStatistics* in,
                HoleStatistics* out)
{
    if (triang.RingMode())
        return;
    std::vector<BoundaryLoop> loops;
    CollectBoundaryLoops(triang, loops);
    HoleStatistics inCount, outCount;
    auto count = [](HoleStatistics& s, size_t length) {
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
    for (const BoundaryLoop& loop : loops) {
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
    CloseHoles(triang, nullptr, kHolesClose, 0.02f, nullptr, nullptr);
}

void CloseHolesKeepHistory(DuTriang& triang)
{
    const int32_t faces = triang.FaceCount();
    const int32_t vertices = triang.VertexCount();
    CloseAllHoles(triang);
    triang.MoveHeadsToTails(triang.FaceCount() - faces, triang.VertexCount() - vertices);
}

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
