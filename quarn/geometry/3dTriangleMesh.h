#pragma once
// C3dTriangleMesh: the triangle mesh object. What is here is the least the exporters need of
// it: the identity answers and the vertex, normal, texture-coordinate and face tables. Edge
// and vertex tables, ray tests, editing and persistence grow this class.

#include <cstdint>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Vector.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/3dObject.h"

// One face: three index triples (vertices, normals, texture coordinates, corner order 0, 1,
// 2; a negative index: none) and a flag byte per edge (corner 0-1, 1-2, 2-0).
struct STriangleMeshFace {
    int32_t vertex[3] = {0, 0, 0};
    int32_t normal[3] = {-1, -1, -1};
    int32_t texCoord[3] = {-1, -1, -1};
    uint8_t edgeFlags[3] = {0, 0, 0};
};

class C3dTriangleMesh : public C3dObject {
public:
    // Edge flag bits.
    enum : uint8_t { kEdgeMarked = 0x2 };

    uint32_t TypeCode() const override { return FourCC("tmsh"); }
    const char* ResourceTypeName() const override { return "C3dTriMeshType2"; }

    // Brings the tables derived from the vertices and faces up to date.
    virtual void UpdateDerivedTables() {}

    std::vector<C3dVector> vertices;
    std::vector<C3dVector> normals;
    std::vector<C2Vector> texCoords;
    std::vector<STriangleMeshFace> faces;
};
