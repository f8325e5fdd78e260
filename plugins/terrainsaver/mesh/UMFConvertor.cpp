#include "plugins/terrainsaver/mesh/UMFConvertor.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

namespace yqk {

void UMFconvertor::RegisterFaceCorners(DuFace* face)
{
    for (int k = 0; k < 3; ++k) {
        const int32_t v = face->v[k]->id;
        if (v >= 0 && size_t(v) < vertexEdges.size())
            vertexEdges[size_t(v)] = MakeRef(face, PrevCorner(k));
        if (const DuRef across = face->n[k]) {
            const size_t at = size_t(RefFace(across)->id) * 3 + size_t(RefIndex(across));
            if (RefFace(across)->id >= 0 && at < cornerEdges.size())
                cornerEdges[at] = MakeRef(face, k);
        }
    }
}

void UMFconvertor::FindSplitEdge(DuRef& edge, const DuVertex* vertex, int32_t& count) const
{
    edge = 0;
    count = 0;
    if (!vertex || vertex->id < 0 || size_t(vertex->id) >= vertexEdges.size())
        return;
    const DuRef start = vertexEdges[size_t(vertex->id)];
    if (!start)
        return;
    bool absentMet = false;
    DuRef r = start;
    // A ring longer than the limit has broken links; the walk gives up instead of circling.
    for (int32_t guard = 0; r && guard < UMFHistory::kRingLimit; ++guard) {
        DuFace* g = RefFace(r);
        const int c = PrevCorner(RefIndex(r));
        const DuRef next = g->n[c];
        if (!(g->flags & kFaceAbsent)) {
            ++count;
            const DuRef b = MakeRef(g, c);
            if (next && (RefFace(next)->flags & kFaceAbsent)) {
                edge = b;
                absentMet = true;
            } else if (!absentMet && (!edge || !next || RefSlot(next) != b)) {
                edge = b;
            }
        }
        r = next;
        if (r == start)
            break;
    }
}

bool UMFconvertor::IsFlipStep()
{
    f1 = f2 = 0;
    if (!step || step->faceCount != 2 || liveFaces < 0 || size_t(liveFaces) + 1 >= faceRecords.size())
        return false;
    DuFace* r = faceRecords[size_t(liveFaces)];
    DuFace* s = faceRecords[size_t(liveFaces) + 1];
    if (r->v[1] != m_child || s->v[2] != m_child) {
        if (r->v[2] != m_child || s->v[1] != m_child)
            return false;
        std::swap(r, s);
    }
    if (s->n[1] != MakeRef(r, 2) || r->n[2] != MakeRef(s, 1))
        return false;
    const std::pair<DuFace*, int> outer[4] = {{s, 0}, {r, 0}, {s, 2}, {r, 1}};
    for (const auto& [face, corner] : outer) {
        const DuRef across = face->n[corner];
        if (!across || RefFace(across) == r || RefFace(across) == s || RefSlot(across) != MakeRef(face, corner))
            return false;
    }
    f1 = MakeRef(s, 0);
    f2 = MakeRef(r, 0);
    return true;
}

void UMFconvertor::MarkDead(DuVertex* vertex)
{
    vertex->flags |= kVertexDead;
    if (!(vertex->flags & mapFlag) || vertex->id < 0 || size_t(vertex->id) >= vertexMap.size())
        return;
    const int32_t self = vertex->id;
    const int32_t other = vertexMap[size_t(self)];
    STR() << "Remove map of " << self << " and " << other << endl;
    vertex->flags &= ~mapFlag;
    vertexMap[size_t(self)] = self;
    if (other >= 0 && size_t(other) < vertexMap.size()) {
        if (size_t(other) < vertexRecords.size() && vertexRecords[size_t(other)])
            vertexRecords[size_t(other)]->flags &= ~mapFlag;
        vertexMap[size_t(other)] = other;
    }
}

}  // namespace yqk
