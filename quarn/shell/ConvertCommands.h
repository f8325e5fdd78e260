#pragma once
// The conversion commands: the boolean group conversion, which turns every selected group into
// triangle meshes made from its boolean result (the group stays, its converted members hidden,
// the meshes linked under it), and the edit palette's "convert to ..." commands, which replace
// each selected object by an object of another kind within one undoable action.

#include <cstdint>

class C3dObject;
class CConvertToMeshAction;
class CCreateCommandHost;
struct SBooleanPiece;

// The boolean group conversion of the selection ("conboolmesh chiclet", menu 'cobm'); 0.
int32_t ConvertSelectedGroups(CCreateCommandHost& host);
// The objects of a result: one mesh per (owner, filled) pair of its polygons, in order of first
// appearance; the single mesh, a new group of the meshes, or null (nothing to make, or a step
// failed).
C3dObject* MakeObjectsFromBooleanResult(const SBooleanPiece& result, CCreateCommandHost& host,
                                        CConvertToMeshAction& action);
