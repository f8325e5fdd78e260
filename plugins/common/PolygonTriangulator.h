#pragma once
// Cuts one planar (or nearly planar) polygon of up to 256 corners in space into triangles and
// marks which triangle edges are edges of the polygon. The record is large (about 14 KB):
// allocate it rather than placing it on a small stack.

#include <cstdint>

struct PolygonTriangulator {
    static constexpr int kMaxCorners = 256;

    double x[kMaxCorners], y[kMaxCorners], z[kMaxCorners]; // corners, filled by the caller
    int32_t cornerDataA[kMaxCorners];                      // the caller's words per corner,
    int32_t cornerDataB[kMaxCorners];                      // moved along with their corner
    int32_t cornerCount;
    double normal[3];                                      // unit plane normal
    double u[kMaxCorners], v[kMaxCorners], w[kMaxCorners]; // corners rotated into the plane
    int32_t* triangleCorners;                              // three corner numbers per triangle
    int32_t* edgeFlags;                                    // 1: the edge to the next corner of the
                                                           // triangle is an edge of the polygon
    int32_t count;                                         // triangles once triangulated
    // The output of a polygon of up to kInlineTriangles + 2 corners, which the two pointers
    // then name: most polygons of a file are triangles and quads, and need no allocation.
    static constexpr int kInlineTriangles = 6;
    int32_t inlineCorners[3 * kInlineTriangles];
    int32_t inlineFlags[3 * kInlineTriangles];
};

// Starts a polygon of n corners (at most 256). Frees nothing: end the record first. Always 0.
int TriangulatorBegin(PolygonTriangulator* t, int n);
// 0 success; 1 fewer than three corners; 2 no plane; 3 out of memory. Corner numbers of the
// output are positions after duplicate neighbours were removed.
int TriangulatePolygon(PolygonTriangulator* t);
// Frees the output. Always 0.
int TriangulatorEnd(PolygonTriangulator* t);
// Whether TriangulatePolygon takes the triangle of these corners (x, y, z each) as its one
// triangle, corners 0, 1, 2 with every edge shown, without filling a record: false where it
// would drop a corner or find no plane.
bool TriangleTriangulates(const double a[3], const double b[3], const double c[3]);

// 1 when the length is below 1e-9 (or not a number), else divides by it and answers 0.
int NormalizeTriple(double v[3]);
// Points on the border count as inside; (u, v) pairs.
bool PointInTriangle(const double p[2], const double a[2], const double b[2], const double c[2]);
