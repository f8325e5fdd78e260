/*
 * Holds the shared geometry table sets, creates and frees them, and draws the edges of a set as
 * indexed lines. InitStaticGeometry runs the routine table in order, and the routines reach
 * MakeGeometryTableSets_, which replaces the set in each slot. FreeStaticGeometry walks a separate
 * list of slot addresses, so a new global set must be entered both in a routine and in that list.
 * The slots are plain owning pointers without locking here, and a pointer copied from one is
 * dangling once either function has replaced or freed its set.
 */
#include "quarn/geometry/GeometryTables.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/3dDraw.h"

// The slots start out null, which lets the first run of the routines delete their old content
// without a test.
CGeometryTables* gSphereTables[kWireframeDetailLevels] = {};
CGeometryTables* gBlobTables[kWireframeDetailLevels] = {};
CGeometryTables* gPlaneTables = nullptr;
CGeometryTables* gSlabTables = nullptr;
CGeometryTables* gPyramidTables = nullptr;
CGeometryTables* gCubeTables = nullptr;
CGeometryTables* gCylinderTables[kWireframeDetailLevels] = {};
CGeometryTables* gConeTables[kWireframeDetailLevels] = {};
CGeometryTables* gCircleTables[kWireframeDetailLevels] = {};
CGeometryTables* gSquareTables = nullptr;
CGeometryTables* gTorusTables = nullptr;
CGeometryTables* gCameraTables = nullptr;
CGeometryTables* gSphereLightTables = nullptr;
CGeometryTables* gConeLightTables = nullptr;
CGeometryTables* gCylinderLightTables = nullptr;
CGeometryTables* gCubeLightTables = nullptr;
CGeometryTables* gPyramidLightTables = nullptr;
CGeometryTables* gParallelLightTables[2] = {};
CGeometryTables* gDistantLightTables = nullptr;
CGeometryTables* gClusterLightTables[2] = {};

CGeometryTables::CGeometryTables(CSpoolSys* spoolSystem)
    : vertices(CSVertexCreation(spoolSystem), CSVertexParms()),
      edges(CSEdgeCreation(spoolSystem), CSEdgeParms()),
      faces(CSFaceCreation(spoolSystem), CSFaceParms())
{
}

// Returns true once the lines have been handed to the draw object, even if the tables are empty.
// False means nothing was drawn: the object is flagged to be shown as a box, or one of the two
// tables could not be held.
bool CGeometryTables::DrawEdges(C3dDraw& draw, const C3dObject& object, CGeometryTables& tables)
{
    if (object.Flags() & C3dObject::kShownAsBox)
        return false;
    CHolder holdVertices(&tables.vertices);
    CHolder holdEdges(&tables.edges);
    if (!holdVertices.IsHeld() || !holdEdges.IsHeld())
        return false;
    // The builder writes only indexes of its own vertices; a stray one draws nothing.
    const SVertex* vertices = tables.vertices.First();
    // The raw pointers are fetched only after both holds have succeeded, and the lambdas below
    // capture them. The holders are locals of this function, so they last until the draw call has
    // returned.
    const SEdge* edges = tables.edges.First();
    draw.DrawIndexedLines3D(
        tables.vertices.Used(), [vertices](uint32_t i) -> const C3dVector& { return vertices[i].point; },
        tables.edges.Used(), [edges](uint32_t k, uint32_t& a, uint32_t& b) {
            a = edges[k].first;
            b = edges[k].second;
        });
    return true;
}

namespace {
// One class's table sets, made in order; the first that cannot be made ends the routine with 9.
int32_t MakeGeometryTableSets_(CGeometryTables** slots, uint32_t n)
{
    // A failure stops the loop midway. With n of 3 and a failure at i of 1, slot 0 has its new
    // set, slot 1 is null or holds an invalid set, and slot 2 still has whatever it had before.
    for (uint32_t i = 0; i < n; ++i) {
        // The old set goes first, so a repeated run does not leak it.
        delete slots[i];
        slots[i] = NewOrNull_<CGeometryTables>(C3dBaseSysCreation::DefaultSystem());
        // A set that was allocated but is not valid stays in its slot, to be deleted by the next
        // run or by FreeStaticGeometry. A slot that is not null is therefore no proof of a usable
        // set.
        if (!slots[i] || !slots[i]->IsValid())
            return kErrOutOfMemory;
    }
    return kNoErr;
}

// The slot array and its length are template arguments, so each instantiation is a function
// without parameters and fits the routine table.
template <CGeometryTables** Slots, uint32_t N>
int32_t MakeTableSetsOf_()
{
    return MakeGeometryTableSets_(Slots, N);
}

template <CGeometryTables** Slot>
int32_t MakeTableSetOf_()
{
    return MakeGeometryTableSets_(Slot, 1);
}

// The detail levels are written out one by one, three for each shape that has them, so this list
// must be changed along with kWireframeDetailLevels. A slot left out would not be freed.
CGeometryTables** const kAllGeometryTableSlots_[] = {
    &gSphereTables[0], &gSphereTables[1], &gSphereTables[2], &gBlobTables[0], &gBlobTables[1], &gBlobTables[2], &gPlaneTables, &gSlabTables, &gPyramidTables,
    &gCubeTables, &gCylinderTables[0], &gCylinderTables[1], &gCylinderTables[2], &gConeTables[0],
    &gConeTables[1], &gConeTables[2], &gCircleTables[0], &gCircleTables[1], &gCircleTables[2],
    &gSquareTables, &gTorusTables, &gCameraTables, &gSphereLightTables, &gConeLightTables,
    &gCylinderLightTables, &gCubeLightTables, &gPyramidLightTables, &gParallelLightTables[0],
    &gParallelLightTables[1], &gDistantLightTables, &gClusterLightTables[0], &gClusterLightTables[1]};
} // namespace

CStaticGeometryRoutine gStaticGeometryRoutines[kStaticGeometryStepCount] = {
    nullptr,                                                       // picture list
    nullptr,                                                       // second picture list
    MakeTableSetsOf_<gSphereTables, kWireframeDetailLevels>,
    MakeTableSetsOf_<gBlobTables, kWireframeDetailLevels>,       // the metaball's outline models
    MakeTableSetOf_<&gPlaneTables>,
    MakeTableSetOf_<&gSlabTables>,
    MakeTableSetOf_<&gPyramidTables>,
    MakeTableSetOf_<&gCubeTables>,
    MakeTableSetsOf_<gCylinderTables, kWireframeDetailLevels>,
    MakeTableSetsOf_<gConeTables, kWireframeDetailLevels>,
    MakeTableSetsOf_<gCircleTables, kWireframeDetailLevels>,
    MakeTableSetOf_<&gSquareTables>,
    MakeTableSetOf_<&gTorusTables>,
    MakeTableSetOf_<&gCameraTables>,
    MakeTableSetOf_<&gSphereLightTables>,
    MakeTableSetOf_<&gConeLightTables>,
    MakeTableSetOf_<&gCylinderLightTables>,
    MakeTableSetOf_<&gCubeLightTables>,
    MakeTableSetOf_<&gPyramidLightTables>,
    &CreateClusterLightGeometry,
    &CreateDistantLightGeometry,
    &CreateParallelLightGeometry,
};

int32_t CreateParallelLightGeometry() { return MakeGeometryTableSets_(gParallelLightTables, 2); }
int32_t CreateDistantLightGeometry() { return MakeGeometryTableSets_(&gDistantLightTables, 1); }
int32_t CreateClusterLightGeometry() { return MakeGeometryTableSets_(gClusterLightTables, 2); }

int32_t InitStaticGeometry()
{
    // Null entries are skipped. The first nonzero result ends the run and is returned, while the
    // sets made by earlier routines stay in their slots.
    for (CStaticGeometryRoutine routine : gStaticGeometryRoutines)
        if (routine)
            if (int32_t err = routine())
                return err;
    return kNoErr;
}

void FreeStaticGeometry()
{
    // Clearing each slot after the delete makes a second call harmless and lets InitStaticGeometry
    // run again without deleting the same set twice.
    for (CGeometryTables** slot : kAllGeometryTableSlots_) {
        delete *slot;
        *slot = nullptr;
    }
}
