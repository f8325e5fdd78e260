// Local edits of a triangulation's corner records that keep every neighbour link mutual, and the
// debug printers of vertices, faces and edges. A vertex table, when given, maps vertex ids to one
// of their corners and is kept up to date (ids outside it are left alone).
#pragma once

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

namespace yqk {

class DuTrans;

using VertexCorners = DynArray<DuRef>;

// f = (w0, w1, w2) becomes f = (p, w1, w2), a = (p, w2, w0), b = (p, w0, w1); w0 maps to (b, 1),
// p to (b, 0).
void InsertVertex(DuFace* f, DuFace* a, DuFace* b, DuVertex* p, VertexCorners* table);
// Undoes InsertVertex from the inserted vertex's corner (f, c): the face across f's edge c + 1
// gets the three old corners back and the outer links of all three faces; answers it. f and the
// other face are left to the caller.
DuFace* RemoveInsertedVertex(DuRef corner, VertexCorners* table);
// Turns the edge opposite corner (p, b) and its twin the one way and the other; FlipEdgeBack at
// (p, b + 1) undoes FlipEdge at (p, b). Nothing happens at an edge without a neighbour.
void FlipEdge(DuRef edge, VertexCorners* table);
void FlipEdgeBack(DuRef edge, VertexCorners* table);
// Puts a pair of faces whose own links are intact back between the neighbours that were linked
// past them; marks both faces (low flag byte 255).
void RelinkFacePair(DuRef corner, VertexCorners* table);
// The corners around the vertex of start, in order; with fromBoundary the walk begins at the
// open side of the vertex's fan, if it has one. The walk stops at an open side or back at its
// beginning.
void CornersAroundVertex(DuRef start, DynArray<DuRef>& corners, bool fromBoundary);

// Printer flags: 1 the record's address, 2 the kind letter, 4 a face's vertices, 8 a face's
// neighbours, 0x10 "H" for a deleted record.
// Marks the object's triangulation, when it has one, as holding no deleted records.
void MarkCompact(DuTrans* object);

void PrintVertex(DiagLine& line, const DuVertex* v, int flags);
void PrintFace(DiagLine& line, const DuFace* f, int flags);
void PrintEdge(DiagLine& line, DuRef edge, int flags);
void PrintVertexLine(const DuVertex* v, int flags);
void PrintEdgeLine(DuRef edge, int flags);

}  // namespace yqk
