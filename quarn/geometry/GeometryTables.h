#pragma once
// CGeometryTables: the static wireframe of one class (and one detail level of the curved
// shapes): a vertex table in the class's object space, an edge table of vertex index pairs and
// a face table, each a spooled dynamic table growing by 512 entries. The table sets are made
// once at start-up by InitStaticGeometry, filled by the wireframe builder at the resolutions of
// the preferences, drawn for each object under its transform and deleted at shutdown.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SpoolTable.h"
#include "quarn/math/3dVector.h"

class C3dDraw;
class C3dObject;

struct SVertex {
    C3dVector point;  // 24 bytes
};

struct SEdge {
    uint32_t first = 0;   // vertex indexes of the two ends
    uint32_t second = 0;
};

// A face entry; no builder reads it back.
struct SFace {
    uint32_t words[5] = {};  // 20 bytes
};

static_assert(sizeof(SVertex) == 24 && sizeof(SEdge) == 8 && sizeof(SFace) == 20, "wireframe entry sizes");

// Creation objects and subscription parameters of the three tables: in the given spool system,
// nothing allocated at first, 512 entries per growth; not restored, unnamed, no slots, the
// table template's storage procedure (its stored header must name the entry size, else 16),
// the spool system's callback and priority 0x3fffffff.
constexpr uint32_t kGeometryTableGrowth = 512;
constexpr int32_t kGeometryTablePriority = 0x3fffffff;

class CSVertexCreation : public CSdtCreation<SVertex> {
public:
    explicit CSVertexCreation(CSpoolSys* system) : CSdtCreation<SVertex>(system, CDynParms(0, kGeometryTableGrowth)) {}
};
class CSEdgeCreation : public CSdtCreation<SEdge> {
public:
    explicit CSEdgeCreation(CSpoolSys* system) : CSdtCreation<SEdge>(system, CDynParms(0, kGeometryTableGrowth)) {}
};
class CSFaceCreation : public CSdtCreation<SFace> {
public:
    explicit CSFaceCreation(CSpoolSys* system) : CSdtCreation<SFace>(system, CDynParms(0, kGeometryTableGrowth)) {}
};

template <class T>
class CGeometryTableParmsT : public CSdtParms<T> {
public:
    CGeometryTableParmsT()
        : CSdtParms<T>(false, CResRef(), CSmRef(), &CSpoolDynTable<T>::StorageP, &CSpoolSys::SSCFProc,
                       kGeometryTablePriority)
    {
    }
};
class CSVertexParms : public CGeometryTableParmsT<SVertex> {};
class CSEdgeParms : public CGeometryTableParmsT<SEdge> {};
class CSFaceParms : public CGeometryTableParmsT<SFace> {};

class CGeometryTables : public CBaseObject {
public:
    // Makes the three empty tables in the spool system (in memory for null).
    explicit CGeometryTables(CSpoolSys* spoolSystem);
    ~CGeometryTables() override = default;
    CGeometryTables(const CGeometryTables&) = delete;
    CGeometryTables& operator=(const CGeometryTables&) = delete;

    bool IsValid() const { return vertices.IsValid() && edges.IsValid() && faces.IsValid(); }

    // Draws every edge of the tables as a 3-D line through the context's current matrix, in
    // table order. False, drawing nothing, for an object shown as a box (main flag 0x8) and
    // when a table cannot be held.
    static bool DrawEdges(C3dDraw& draw, const C3dObject& object, CGeometryTables& tables);

    CSpoolDynTable<SVertex> vertices;
    CSpoolDynTable<SEdge> edges;
    CSpoolDynTable<SFace> faces;
};

// Appends one vertex, or one edge (its two vertex indexes), to a wireframe table; false, the table
// unchanged, when it cannot grow.
inline bool WireframeAppend(CSpoolDynTable<SVertex>& table, const C3dVector& point)
{
    return table.Grow(SVertex{point}, 1);
}
inline bool WireframeAppend(CSpoolDynTable<SEdge>& table, uint32_t first, uint32_t second)
{
    return table.Grow(SEdge{first, second}, 1);
}

// The table sets of the classes, from InitStaticGeometry to FreeStaticGeometry; the curved shapes
// have three detail levels.
constexpr uint32_t kWireframeDetailLevels = 3;
extern CGeometryTables* gSphereTables[kWireframeDetailLevels];
// The metaball's: spheres of radius 0.5 at the three resolutions.
extern CGeometryTables* gBlobTables[kWireframeDetailLevels];
extern CGeometryTables* gPlaneTables;
extern CGeometryTables* gSlabTables;
extern CGeometryTables* gPyramidTables;
extern CGeometryTables* gCubeTables;
extern CGeometryTables* gCylinderTables[kWireframeDetailLevels];
extern CGeometryTables* gConeTables[kWireframeDetailLevels];
extern CGeometryTables* gCircleTables[kWireframeDetailLevels];
extern CGeometryTables* gSquareTables;
extern CGeometryTables* gTorusTables;
extern CGeometryTables* gCameraTables;
// The shapes the sphere, cone, cylinder, cube and pyramid lights draw in the views.
extern CGeometryTables* gSphereLightTables;
extern CGeometryTables* gConeLightTables;
extern CGeometryTables* gCylinderLightTables;
extern CGeometryTables* gCubeLightTables;
extern CGeometryTables* gPyramidLightTables;
// The parallel light's circular-beam and square-beam tables, the distant light's, and the
// cluster light's sphere and cube tables.
extern CGeometryTables* gParallelLightTables[2];
extern CGeometryTables* gDistantLightTables;
extern CGeometryTables* gClusterLightTables[2];
// Their start-up steps: the table sets made in the program's spool system; 0, or 9.
int32_t CreateParallelLightGeometry();
int32_t CreateDistantLightGeometry();
int32_t CreateClusterLightGeometry();

// The start-up steps in the order they run. The picture lists, the blob and the lights belong to
// other parts of the program, which put their routines into their slots; an empty slot is
// skipped.
enum EStaticGeometryStep : uint32_t {
    kStepPictureList,
    kStepPictureList2,
    kStepSphere,
    kStepBlob,
    kStepPlane,
    kStepSlab,
    kStepPyramid,
    kStepCube,
    kStepCylinder,
    kStepCone,
    kStepCircle,
    kStepSquare,
    kStepTorus,
    kStepCamera,
    kStepSphereLight,
    kStepConeLight,
    kStepCylinderLight,
    kStepCubeLight,
    kStepPyramidLight,
    kStepClusterLight,
    kStepDistantLight,
    kStepParallelLight,
    kStaticGeometryStepCount
};
using CStaticGeometryRoutine = int32_t (*)();
extern CStaticGeometryRoutine gStaticGeometryRoutines[kStaticGeometryStepCount];

// Runs the start-up steps in order; 0, or the first failing step's code (9 when a table set
// cannot be made or is not valid).
int32_t InitStaticGeometry();
// Deletes the classes' table sets and clears their pointers.
void FreeStaticGeometry();
