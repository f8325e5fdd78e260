#pragma once
// The two factory shapes of scene objects. A creator routine makes an object of one class,
// checks it and, given a database, enters it there: 0 with the object in out, or 9 (memory),
// 13 (the object is not valid) or the insertion's code with out null and nothing left behind.
// A creator callback makes a checked object with its defaults and enters it nowhere (null on
// failure); the document window names it and enters it in the document.

#include <cstdint>

class C3dBaseSys;
class C3dObject;

int32_t CreateCylinder(C3dObject*& out, C3dBaseSys* database);
// The stock shapes of the editor previews.
int32_t CreateSphere(C3dObject*& out, C3dBaseSys* database);
int32_t CreateCube(C3dObject*& out, C3dBaseSys* database);
int32_t CreateCone(C3dObject*& out, C3dBaseSys* database);
int32_t CreatePyramid(C3dObject*& out, C3dBaseSys* database);
int32_t CreateSquare(C3dObject*& out, C3dBaseSys* database);
int32_t CreateCircle(C3dObject*& out, C3dBaseSys* database);
int32_t CreateSlab(C3dObject*& out, C3dBaseSys* database);
int32_t CreateTorus(C3dObject*& out, C3dBaseSys* database);
int32_t CreatePlane(C3dObject*& out, C3dBaseSys* database);
int32_t CreateGroup(C3dObject*& out, C3dBaseSys* database);
int32_t CreateTriangleMesh(C3dObject*& out, C3dBaseSys* database);
// A plane with a new default material of its own.
int32_t CreatePlaneWithMaterial(C3dObject*& out, C3dBaseSys* database);

C3dObject* NewGroup();
C3dObject* NewTorus();
C3dObject* NewTriangleMesh();
C3dObject* NewTriangleMeshInstance();
