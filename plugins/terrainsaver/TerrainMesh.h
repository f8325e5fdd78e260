// The terrain mesh builder: turns the host's 16-bit elevation grid into a triangle mesh with
// positions, normals, texture coordinates and indices. In grid mode the mesh is a regular lattice
// of a chosen resolution, cut away below the low end of the height range and flattened above its
// high end. In adaptive mode it is a greedy refinement of a coarse lattice towards the grid, whose
// level history lets the resolution move without recomputing.
#pragma once

#include "plugins/terrainsaver/mesh/HeapTriang.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"
#include "plugins/terrainsaver/mesh/PairHashTable.h"
#include "plugins/terrainsaver/render/RenderMath.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct PluginHostTable;

namespace yqk {
class DuTrans;
class VirtDynaRes;
}

// The two vertices a lattice column hands to the next row: the one on its lattice point and the
// cut vertex on the edge to the next column (-1: none yet).
struct SColumnEdge {
    int32_t corner = -1;
    int32_t cut = -1;
};

class CTerrainMesh {
public:
    CTerrainMesh();
    ~CTerrainMesh();
    CTerrainMesh(const CTerrainMesh&) = delete;
    CTerrainMesh& operator=(const CTerrainMesh&) = delete;

    // Keeps the host and the borrowed grid (width x height values, row by row).
    void Init(const PluginHostTable* host, const uint16_t* elevations, int32_t width, int32_t height);
    // The low cut and high clamp from fractions of the full range, truncated.
    void SetRange(float low, float high);
    void SetSymmetric(bool on);
    // Grid mode: n points per row and column, limited to 2 .. width - 1.
    void SetResolution(int32_t n);
    // The resolution as a fraction: of the level range with a history (narrowed by minLevel and
    // maxLevel unless all), of the grid width otherwise (at least 2 points a row).
    void SetResolutionFraction(float f, bool all);
    int32_t MinLevel(bool all) const;
    int32_t MaxLevel(bool all) const;
    float ResolutionFraction() const;

    int32_t VertexCount() const;
    int32_t FaceCount() const;
    int32_t MaxVertexCount() const;
    int32_t MaxFaceCount() const;
    int32_t BaseFaceCount() const;
    // The vertices the preview and the delegated export see: the arrays, or the mesh object's
    // points while the arrays are not finished.
    int32_t DisplayVertexCount() const;
    const CPB_Point3d* VertexAt(int32_t i) const;
    void SetHistory(yqk::VirtDynaRes* h);

    // Adaptive mode: a nx x ny start lattice refined by up to 3000 insertions. 0, 9 (memory or
    // a library failure), or the progress answer; a failure leaves grid mode on.
    int SwitchToAdaptive(int32_t nx, int32_t ny);
    // At least steps more levels, moving to them; reuses levels the history holds already.
    int Extend(int32_t steps);
    // steps insertions with progress every 100; a cancel keeps what was refined and answers 0.
    int RefineTerrain(int32_t steps);
    int ResetToGrid();

    // The refinement's callbacks: a vertex's 12-bit height, and a face's cost with its split
    // point (the grid position of its largest error, or (-1, -1)).
    // The mesh object of adaptive mode, made once: without a low cut the triangulation with its
    // history in the compressed model; with one, clipped at the base and given a history by the
    // multi-resolution generator. 0, 9 (memory or the library), or the clipping's error.
    int BuildMesh();
    // The multi-resolution generator's progress (pairs left), shown through the current builder's
    // host: the first report opens the window with its total, the total again closes it.
    static void MultiResProgress(int32_t remaining);
    yqk::DuTrans* GetMeshObject();
    // Cuts the object's faces at y = 0: what lies at or below goes, faces crossing the level end
    // on it; an edge's cut vertex is shared by both its faces. 0 or 9.
    int ClipAtBase(yqk::DuTrans& object);

    static void VertexHeight(yqk::DuVertex* v, void* context);
    static float FaceCost(yqk::DuFace* f, void* context);
    uint16_t HeightOf(const yqk::DuVertex* v) const;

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

    // The builder made last, which the generator's progress reports to.
    static inline CTerrainMesh* sCurrent = nullptr;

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
    // The byte offset of each grid row (row x 2 x width), through which elevations are read.
    std::vector<ptrdiff_t> rowOffsets;
    // The grid as the cost functions read it: the borrowed elevations (never owned here).
    const uint16_t* costGrid = nullptr;
    bool costGridOwned = false;
    int32_t rowStrideBytes = 0;  // 2 x width
    int32_t rowStride = 0;       // width

    bool adaptiveSetupPending = true;
    std::unique_ptr<yqk::HeapTriang> triangulation;
    std::unique_ptr<yqk::DuTrans> meshObject;
    // While ClipAtBase runs: the cut vertex of each edge between its two faces, and the
    // triangulation and points being clipped; null otherwise.
    std::unique_ptr<yqk::PairHashTable> edgeCuts;
    yqk::DuTriang* clipTriangulation = nullptr;
    yqk::DynArray<yqk::Float3>* clipPoints = nullptr;
    int32_t multiResTotal = -1;
    // The refinement's and the history's progress texts, loaded by Init.
    char tessellateText[64] = {};
    char multiResText[64] = {};
    int32_t heightSlot = -1;
    yqk::VirtDynaRes* history = nullptr;
    int32_t minLevel = 0, maxLevel = 0, startLevel = 0;
    int32_t stepsAsked = 0, stepsDone = 0, progressPeriod = 1;

    std::vector<SColumnEdge> columnEdges;
    std::vector<CPB_Point3d> vertices;
    std::vector<CPB_Point3d> normals;
    std::vector<uint32_t> indices;
    std::vector<CPB_Point2d> texCoords;

private:
    int32_t AddVertex_(float x, float y, float z);
    void AddTriangle_(int32_t a, int32_t b, int32_t c);
    // Adds the unit normal of triangle (a, b, c) to the sums of its corners (nothing when degenerate).
    void AddFaceNormal_(int32_t a, int32_t b, int32_t c);
    void FinishNormals_(bool negate);
    int GridWalk_();
    int AdaptiveArrays_();
    int32_t Elevation_(int32_t x, int32_t z) const;
    // Points of the object's vertices from their grid positions (height above the low cut).
    void SetPoints_(yqk::DuTrans& object) const;
    void DropMeshObject_();
};
