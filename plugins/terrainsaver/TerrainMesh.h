// The terrain mesh builder: turns the host's 16-bit elevation grid into a triangle mesh with
// positions, normals, texture coordinates and indices. In grid mode the mesh is a regular lattice
// of a chosen resolution, cut away below the low end of the height range and flattened above its
// high end.
#pragma once

#include "plugins/terrainsaver/render/RenderMath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct PluginHostTable;

struct CPB_Point2d {
    float u = 0, v = 0;
};

// The two vertices a lattice column hands to the next row: the one on its lattice point and the
// cut vertex on the edge to the next column (-1: none yet).
struct SColumnEdge {
    int32_t corner = -1;
    int32_t cut = -1;
};

class CTerrainMesh {
public:
    CTerrainMesh() = default;
    CTerrainMesh(const CTerrainMesh&) = delete;
    CTerrainMesh& operator=(const CTerrainMesh&) = delete;

    // Keeps the host and the borrowed grid (width x height values, row by row).
    void Init(const PluginHostTable* host, const uint16_t* elevations, int32_t width, int32_t height);
    // The low cut and high clamp from fractions of the full range, truncated.
    void SetRange(float low, float high);
    void SetSymmetric(bool on);
    // Grid mode: n points per row and column, limited to 2 .. width - 1.
    void SetResolution(int32_t n);
    int32_t MinLevel(bool all) const;
    int32_t MaxLevel(bool all) const;
    float ResolutionFraction() const;

    int32_t VertexCount() const { return int32_t(vertices.size()); }
    int32_t FaceCount() const { return int32_t(indices.size() / 3); }
    int32_t DisplayVertexCount() const { return int32_t(vertices.size()); }
    const CPB_Point3d* VertexAt(int32_t i) const { return &vertices[size_t(i)]; }

    // Rebuilds the arrays when they are out of date; 0, or 9 when memory ran out.
    int BuildArrays();
    // The arrays as an export wants them: mirrored for a symmetric terrain, positions through m
    // (row vectors), normals through normalMatrix (column vectors, normalised). Works in place,
    // so a second call without ResetOutput in between answers the finished arrays unchanged.
    int BuildOutput(const CPB_Matrix34* m, const CPB_Matrix34* normalMatrix);
    int ClearOutput();
    void ResetOutput();

    // The grid height at a lattice position in grid units, clamped to high16 before any
    // interpolation.
    int32_t Sample(float x, float z) const;
    // The lattice walk of grid mode; 0, or 9 when memory ran out.
    int GridTriangulate();

    // Which diagonal of four corner values a cell takes: 0 for a-c, 1 for b-d (ties).
    static int CellDiagonal(int32_t a, int32_t b, int32_t c, int32_t d);

    const PluginHostTable* host = nullptr;
    const uint16_t* elevations = nullptr;
    int16_t low12 = 0;
    uint16_t high12 = 4095;
    uint16_t high16 = 65535;
    uint16_t low16 = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool symmetric = false;
    bool outputValid = false;
    bool dirty = true;
    bool gridMode = true;
    float xCentre = 0, zCentre = 0, uExtent = 1, vExtent = 1;
    int32_t pointsPerRow = 0;
    int32_t rows = 0;
    float xSpacing = 0, zSpacing = 0;

    std::vector<SColumnEdge> columnEdges;
    std::vector<CPB_Point3d> vertices;
    std::vector<CPB_Point3d> normals;
    std::vector<uint32_t> indices;
    std::vector<CPB_Point2d> texCoords;

private:
    int32_t AddVertex_(float x, float y, float z);
    void AddTriangle_(int32_t a, int32_t b, int32_t c);
    void FinishNormals_(bool negate);
    int GridWalk_();
};
