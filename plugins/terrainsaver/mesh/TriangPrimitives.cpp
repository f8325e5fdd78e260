/*
 * Edits a triangle mesh in place, where link n[i] of a face lies opposite corner v[i] and names
 * the neighbouring face together with its slot for the same edge. An edit saves the outer links it
 * is about to overwrite, rewires the faces involved, then points the outer neighbours back and
 * refreshes the vertex table. Corner arithmetic is modulo 3, so the code works from whichever
 * corner it is given. The walk around a vertex and the debug printers read the same links without
 * changing them.
 */
#include "plugins/terrainsaver/mesh/TriangPrimitives.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"

namespace yqk {

namespace {

// k = 1 gives the next corner and k = 2 the previous one: Plus_(0, 2) is 2. Neither argument may
// be negative.
int Plus_(int c, int k)
{
    return (c + k) % 3;
}

// Points the neighbour named by link back at ref, when there is a neighbour.
void BackLink_(DuRef link, DuRef ref)
{
    if (link)
        RefSlot(link) = ref;
}

void MapVertex_(VertexCorners* table, const DuVertex* v, DuRef corner)
{
    if (table && v && v->id >= 0 && v->id < table->count)
        (*table)[v->id] = corner;
}

}  // namespace

void InsertVertex(DuFace* f, DuFace* a, DuFace* b, DuVertex* p, VertexCorners* table)
{
    DuVertex* w0 = f->v[0];
    DuVertex* w1 = f->v[1];
    DuVertex* w2 = f->v[2];
    // Both links are saved first because f's slots 1 and 2 are reused for the new inner edges. The
    // link in slot 0 stays valid, since f keeps the edge w1-w2.
    const DuRef across1 = f->n[1];
    const DuRef across2 = f->n[2];
    f->v[0] = p;
    a->v[0] = p, a->v[1] = w2, a->v[2] = w0;
    b->v[0] = p, b->v[1] = w0, b->v[2] = w1;
    a->n[0] = across1;
    b->n[0] = across2;
    f->n[1] = MakeRef(a, 2), a->n[2] = MakeRef(f, 1);
    f->n[2] = MakeRef(b, 1), b->n[1] = MakeRef(f, 2);
    a->n[1] = MakeRef(b, 2), b->n[2] = MakeRef(a, 1);
    BackLink_(across1, MakeRef(a, 0));
    BackLink_(across2, MakeRef(b, 0));
    // w0 has left f, so its entry may name a corner that now holds p. w1 and w2 keep their corners
    // in f and need no update.
    MapVertex_(table, w0, MakeRef(b, 1));
    MapVertex_(table, p, MakeRef(b, 0));
}

DuFace* RemoveInsertedVertex(DuRef corner, VertexCorners* table)
{
    DuFace* f = RefFace(corner);
    const int c = RefIndex(corner);
    const DuRef qe = f->n[Plus_(c, 1)];
    const DuRef rf = f->n[Plus_(c, 2)];
    // The vertex must have exactly three faces around it. If either inner link is missing, the
    // function gives up before anything is changed.
    if (!qe || !rf)
        return nullptr;
    DuFace* q = RefFace(qe);
    const int e = RefIndex(qe);
    DuFace* r = RefFace(rf);
    const int fr = RefIndex(rf);
    const DuRef outerF = f->n[c];
    const DuRef outerR = r->n[Plus_(fr, 2)];
    // After InsertVertex with corner (f, 0), q is a = (p, w2, w0) and e is 2. Slot 0 receives w1,
    // giving (w1, w2, w0); link 2 becomes f's outer link, link 1 that of b, and link 0 was right
    // already.
    q->n[e] = outerF;
    BackLink_(outerF, MakeRef(q, e));
    q->v[Plus_(e, 1)] = f->v[Plus_(c, 1)];
    q->n[Plus_(e, 2)] = outerR;
    BackLink_(outerR, MakeRef(q, Plus_(e, 2)));
    // The old corners may still be mapped to the two faces that drop out, so each is mapped to q.
    for (int k = 0; k < 3; ++k)
        MapVertex_(table, q->v[k], MakeRef(q, k));
    return q;
}

namespace {

// The two flips are mirror images: the links at offset s of both corners swap sides and the
// vertices at offset t move across.
void Flip_(DuRef edge, VertexCorners* table, int s, int t)
{
    DuFace* p = RefFace(edge);
    const int b = RefIndex(edge);
    const DuRef twin = p->n[b];
    if (!twin)
        return;
    DuFace* q = RefFace(twin);
    const int d = RefIndex(twin);
    // The outer links are read before the slots are overwritten. With p = (A, B, C), q = (D, C, B)
    // and b = d = 0, FlipEdge gives p = (A, B, D) and q = (D, C, A), sharing the edge A-D.
    const DuRef outerQ = q->n[Plus_(d, s)];
    const DuRef outerP = p->n[Plus_(b, s)];
    p->v[Plus_(b, t)] = q->v[d];
    q->v[Plus_(d, t)] = p->v[b];
    p->n[b] = outerQ;
    BackLink_(outerQ, MakeRef(p, b));
    q->n[d] = outerP;
    BackLink_(outerP, MakeRef(q, d));
    p->n[Plus_(b, s)] = MakeRef(q, Plus_(d, s));
    q->n[Plus_(d, s)] = MakeRef(p, Plus_(b, s));
    // These two vertices each lost a corner in the other face, so their entries could be stale.
    // The two apexes keep their old corners, and their entries stay valid.
    MapVertex_(table, p->v[Plus_(b, s)], MakeRef(p, Plus_(b, s)));
    MapVertex_(table, q->v[Plus_(d, s)], MakeRef(q, Plus_(d, s)));
}

}  // namespace

void FlipEdge(DuRef edge, VertexCorners* table)
{
    Flip_(edge, table, 1, 2);
}

void FlipEdgeBack(DuRef edge, VertexCorners* table)
{
    Flip_(edge, table, 2, 1);
}

void RelinkFacePair(DuRef corner, VertexCorners* table)
{
    DuFace* p = RefFace(corner);
    const int c = RefIndex(corner);
    // Only the low byte is set to 255; the higher flag bits survive.
    p->flags = (p->flags & ~0xFFu) | 0xFFu;
    BackLink_(p->n[c], MakeRef(p, c));
    BackLink_(p->n[Plus_(c, 1)], MakeRef(p, Plus_(c, 1)));
    MapVertex_(table, p->v[Plus_(c, 1)], MakeRef(p, Plus_(c, 1)));
    MapVertex_(table, p->v[c], MakeRef(p, c));
    // The neighbour across edge c + 1 also gets its corner vertex back, because that slot must
    // hold p's vertex c for the shared edge to match.
    if (const DuRef ek = p->n[Plus_(c, 1)])
        RefFace(ek)->v[Plus_(RefIndex(ek), 1)] = p->v[c];
    if (const DuRef ss = p->n[Plus_(c, 2)]) {
        DuFace* s = RefFace(ss);
        const int t = Plus_(RefIndex(ss), 1);
        // t and t + 1 are the two sides of s that do not touch p, so the link between the pair is
        // left as it was.
        BackLink_(s->n[t], MakeRef(s, t));
        s->flags = (s->flags & ~0xFFu) | 0xFFu;
        BackLink_(s->n[Plus_(t, 1)], MakeRef(s, Plus_(t, 1)));
    }
}

void CornersAroundVertex(DuRef start, DynArray<DuRef>& corners, bool fromBoundary)
{
    corners.count = 0;
    if (!start)
        return;
    // The walk's position (G, g) stands for the corner (G, g + 1).
    DuRef begin = MakeRef(RefFace(start), Plus_(RefIndex(start), 2));
    if (fromBoundary) {
        // Back across the edge opposite g (which holds the vertex) until an open side; a closed
        // fan comes round to where it began and keeps that beginning.
        const DuRef origin = begin;
        for (DuRef at = begin;;) {
            const DuRef back = RefFace(at)->n[RefIndex(at)];
            if (!back)
                break;
            // In the face behind, the vertex sits at the link's index + 2, so the position, one
            // corner before it, is index + 1.
            at = MakeRef(RefFace(back), Plus_(RefIndex(back), 1));
            if (at == origin) {
                begin = origin;
                break;
            }
            begin = at;
        }
    }
    DuRef at = begin;
    do {
        corners.Append(MakeRef(RefFace(at), Plus_(RefIndex(at), 1)));
        // The link across the edge opposite g + 2 already is the next position, as the vertex lies
        // one corner after the index it names. The count limit ends a walk whose links never lead
        // back to the beginning.
        at = RefFace(at)->n[Plus_(RefIndex(at), 2)];
    } while (at && at != begin && corners.count <= (1 << 24));
}

void MarkCompact(DuTrans* object)
{
    if (object && object->Triang())
        object->Triang()->SetHoldsNoDeleted(true);
}

void PrintVertex(DiagLine& line, const DuVertex* v, int flags)
{
    if ((flags & 0x10) && v && (v->flags & kVertexVirtual))
        line << "H";
    if (flags & 2)
        line << "V:";
    if (flags & 1)
        line << "[" << static_cast<const void*>(v) << "]";
    if (v)
        line << v->id;
    else
        line << "NULL";
    line << " ";
}

void PrintFace(DiagLine& line, const DuFace* f, int flags)
{
    if ((flags & 0x10) && f && (f->flags & kFaceVirtual))
        line << "H";
    if (flags & 2)
        line << "F:";
    if (flags & 1)
        line << "[" << static_cast<const void*>(f) << "]";
    if (f) {
        line << f->id;
        if (flags & 4) {
            line << " v:(";
            for (const DuVertex* v : f->v)
                PrintVertex(line, v, flags & ~2);
            line << ")";
        }
        if (flags & 8) {
            line << " n:(";
            // The mask drops the vertex and neighbour flags, so 15 becomes 1. Otherwise two
            // mutually linked faces would print each other without end.
            for (DuRef n : f->n)
                PrintEdge(line, n, flags & 0xf1);
            line << ")";
        }
    } else {
        line << "NULL";
    }
    line << " ";
}

void PrintEdge(DiagLine& line, DuRef edge, int flags)
{
    line << "E" << RefIndex(edge) << ":";
    PrintFace(line, RefFace(edge), flags);
}

void PrintVertexLine(const DuVertex* v, int flags)
{
    DiagLine line = STR();
    PrintVertex(line, v, flags);
    line.EndLine();
}

void PrintEdgeLine(DuRef edge, int flags)
{
    DiagLine line = STR();
    PrintEdge(line, edge, flags);
    line.EndLine();
}

}  // namespace yqk
