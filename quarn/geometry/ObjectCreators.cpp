/*
 * Makes scene objects for callers that know them only as C3dObject. The creators with an out
 * parameter go through one template that allocates, checks, enters the object in the database if
 * one is given and sets its defaults last. The plane with a material builds on the plain plane and
 * disposes of it again if the material fails. The callbacks at the end rely on NewValidEntity and
 * involve no database.
 */
#include "quarn/geometry/ObjectCreators.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dCircle.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/3dPyramid.h"
#include "quarn/geometry/3dSlab.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dSquare.h"
#include "quarn/geometry/3dPlane.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"

namespace {

template <class T>
int32_t CreateCheckedObject(C3dObject*& out, C3dBaseSys* database)
{
    // Cleared before the first thing that can fail, so each error return leaves the caller with
    // null.
    out = nullptr;
    T* object = NewOrNull_<T>();
    if (!object)
        return kErrOutOfMemory;
    int32_t code = object->IsValid() ? kNoErr : kErrFailedCreation;
    // Tried only for a valid object, so the code returned is that of the first step that failed.
    if (!code && database)
        code = AddToBaseSystem(database, object);
    if (code) {
        DisposeObject(object);
        return code;
    }
    // Runs after the insertion, so the object is already in the database, if there is one, when
    // its defaults are set.
    object->SetDefaults();
    out = object;
    return kNoErr;
}

} // namespace

int32_t CreateCylinder(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dCylinder>(out, database); }
int32_t CreateSphere(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dSphere>(out, database); }
int32_t CreateCube(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dCube>(out, database); }
int32_t CreateCone(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dCone>(out, database); }
int32_t CreatePyramid(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dPyramid>(out, database); }
int32_t CreateSquare(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dSquare>(out, database); }
int32_t CreateCircle(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dCircle>(out, database); }
int32_t CreateSlab(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dSlab>(out, database); }
int32_t CreateTorus(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dTorus>(out, database); }
int32_t CreatePlane(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dPlane>(out, database); }
int32_t CreateGroup(C3dObject*& out, C3dBaseSys* database) { return CreateCheckedObject<C3dGroup>(out, database); }

int32_t CreateTriangleMesh(C3dObject*& out, C3dBaseSys* database)
{
    return CreateCheckedObject<C3dTriangleMesh>(out, database);
}

int32_t CreatePlaneWithMaterial(C3dObject*& out, C3dBaseSys* database)
{
    // CreatePlane has already left out null here.
    if (int32_t err = CreatePlane(out, database))
        return err;
    C3dMaterial* material = nullptr;
    // By now the plane exists and may have been entered in the database. It is disposed of, and
    // out is cleared because it would otherwise point at the disposed object.
    if (int32_t err = CreateMaterialRef(&material)) {
        DisposeObject(out);
        out = nullptr;
        return err;
    }
    out->SetMaterial(material);
    return kNoErr;
}

C3dObject* NewGroup() { return NewValidEntity<C3dGroup>(); }
C3dObject* NewTorus() { return NewValidEntity<C3dTorus>(); }
C3dObject* NewTriangleMesh() { return NewValidEntity<C3dTriangleMesh>(); }
C3dObject* NewTriangleMeshInstance() { return NewValidEntity<C3dTriangleMeshInstance>(); }
