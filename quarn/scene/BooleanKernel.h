#pragma once
// The polygon kernel of the boolean conversion of groups. A piece is a set of planar polygons
// (one tessellated member, an intermediate solid or a group's result). Two pieces combine by
// cutting every pair of polygons whose boxes overlap along the segment where they meet,
// triangulating each cut polygon with its cut segments as constraints, classifying every
// fragment inside, outside or on the boundary of the other piece by counting the crossings of a
// ray, and keeping the fragments the operation asks for.
//
// Tolerances: 1e-7 for parallel normals and collinear directions, 1e-9 for distances to a plane
// or an edge and for overlap lengths, 0.00001 per coordinate for two points being the same.

#include <cstdint>
#include <vector>

#include "quarn/scene/MeshBuilder.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/EdgeList.h"

struct SBooleanPiece {
    std::vector<SMeshBuilder> polygons;
    int32_t count = 0;
    SBoundingBox bounds{};
    std::vector<SBoundingBox> polygonBounds;  // one per polygon, made by Finalize
    uint8_t open = 0;                         // an open surface

    // -1 for an empty piece (left unchanged); otherwise the polygon boxes and the box of all
    // polygons are recomputed from their own points, and 1.
    int32_t Finalize();
    void Clear();
    // The source's polygons and box, and its polygon boxes and open byte when it has polygon
    // boxes; an empty source leaves this piece cleared.
    void Copy(const SBooleanPiece& source);
    // The source's polygons after this piece's own; the polygon boxes are dropped until
    // Finalize. Appending a piece to itself does nothing.
    void Append(const SBooleanPiece& source);
    // Copies of the fragments, in order.
    void FromFragments(const std::vector<SMeshBuilder>& fragments);
    bool HasPolygonBounds() const { return !polygonBounds.empty() && polygonBounds.size() == polygons.size(); }
};

// The open byte of the piece recomputed and stored: every polygon's three edges between its first
// three points go into an edge dictionary; the piece is closed when every edge is shared by two
// polygons (3 x polygons == 2 x distinct edges).
bool CheckClosed(SBooleanPiece& piece);

enum : int32_t { kBooleanCombineIntersect = 0, kBooleanCombineSubtract = 1, kBooleanCombineUnion = 2 };

struct SBooleanContext {
    // The scratch size a pair asks for at the least.
    static constexpr uint32_t kMinScratch = 100;

    SBooleanContext();
    ~SBooleanContext();
    SBooleanContext(const SBooleanContext&) = delete;
    SBooleanContext& operator=(const SBooleanContext&) = delete;

    // Frees the segments and the segment lists and forgets A and B.
    void Reset();

    SBooleanPiece* a = nullptr;
    SBooleanPiece* b = nullptr;
    int32_t countA = 0;
    int32_t countB = 0;
    // The indexes of the cut segments (in segments) of each polygon of A and of B.
    std::vector<std::vector<uint32_t>> segmentsOfA;
    std::vector<std::vector<uint32_t>> segmentsOfB;
    std::vector<SPointEdge> segments;
    std::vector<SMeshBuilder> fragmentsA;
    std::vector<SMeshBuilder> fragmentsB;
    std::vector<SMeshBuilder> kept;
    // Triangulation scratch: boundary edges, constraint edges and diagonals, and the number of
    // triangles each inner and each boundary edge borders. Made at scratchSize entries by
    // MakeTriangulationScratch; a polygon that needs more makes them anew at its own need.
    uint32_t scratchSize = 0;
    std::vector<SPointEdge> scratchEdges[3];
    std::vector<int32_t> scratchCounts[2];
};

// Frees the triangulation scratch and makes it anew at the context's scratch size (old content
// dropped).
void MakeTriangulationScratch(SBooleanContext& context);
// The scratch size the last pair asks for: six times the largest number of segments of one
// polygon of A or B, at least 100; the scratch is made anew only when that exceeds the held size,
// so it never shrinks while the context lives.
void SizeTriangulationScratch(SBooleanContext& context);

// Boxes that only touch overlap.
bool BoxesOverlap(const SBoundingBox& a, const SBoundingBox& b);

// The cutting pass over two pieces: the context is reset for A and B; when their boxes overlap
// every polygon of A is cut against every polygon of B whose box overlaps its own, and the
// scratch is sized. The cut segments land in the context's per-polygon lists. 1.
int32_t IntersectMeshTrianglePairs(SBooleanContext& context, SBooleanPiece& a, SBooleanPiece& b);
// Finalises A and B where their polygon boxes are missing, makes one empty segment list per
// polygon and empties the segment list.
void ResetPair(SBooleanContext& context);
// Cuts polygon ia of A against polygon ib of B; 0 when their planes are parallel and apart, 1
// otherwise. A cut segment goes into the segment list and the lists of both polygons (coplanar
// polygons: each polygon's edges inside the other go into the other's list).
int32_t IntersectPolygonPair(SBooleanContext& context, int32_t ia, int32_t ib);
void CutCoplanarPair(SBooleanContext& context, int32_t ia, int32_t ib);
// Every polygon of A, then of B, split along its segments into triangles (a polygon without
// segments copied whole) into the context's fragment lists.
void SplitCutPolygons(SBooleanContext& context);
// Appends the triangles of the polygon cut by the segments to the fragments.
void SplitPolygon(SBooleanContext& context, const SMeshBuilder& polygon, const std::vector<SPointEdge>& segments,
                  std::vector<SMeshBuilder>& fragments);
// Where the edge meets the polygon's plane: 0 when it does not, else the PointInPolygon answer
// of the crossing point (in out).
int32_t EdgeCrossesPolygon(const SPointEdge& edge, const SMeshBuilder& polygon, C3dVector& out);
// 0 outside, 1 inside, 2 on an edge; 0 for a point off the polygon's plane.
int32_t PointInPolygon(const C3dVector& point, const SMeshBuilder& polygon);
// For parallel segments: 0 apart or on different lines, 1 overlapping, 2 touching.
int32_t SegmentsOverlap(const SPointEdge& a, const SPointEdge& b);
// 1 inside the piece, -1 outside, -2 on its boundary, by the crossings of the segment from the
// point to segmentEnd with the piece's polygons.
int32_t ClassifyPoint(const C3dVector& point, const C3dVector& segmentEnd, const SBooleanPiece& piece);
// normalise(e1 x e2), e1 = unit(V1 - V0), e2 = unit(V2 - V1).
C3dVector PolygonNormal(const SMeshBuilder& polygon);
// Keeps the fragments of A, then of B, by the operation (reversing B's in a subtraction) into
// the context's kept list; a fragment tested against an open piece counts as outside.
void BooleanKeepFragments(SBooleanContext& context, int32_t operation);
// Splits every polygon edge that passes through a corner of another polygon of the piece (a
// T-junction the cutting left), so that neighbouring polygons meet along whole edges and a closed
// result is a closed mesh. A split polygon becomes triangles with its orientation, owner and
// bytes; texture coordinates and corner normals are interpolated along the split edges. The
// polygon boxes are dropped until Finalize.
void SplitTJunctions(SBooleanPiece& piece);
// Combines A and B by the operation (0 intersection, 1 A minus B, 2 union) into result, which
// may be A or B; the result is finalised.
void BooleanCombine(SBooleanContext& context, SBooleanPiece& a, SBooleanPiece& b, int32_t operation,
                    SBooleanPiece& result);
