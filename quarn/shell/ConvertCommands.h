#pragma once
// The conversion commands: the boolean group conversion, which turns every selected group into
// triangle meshes made from its boolean result (the group stays, its converted members hidden,
// the meshes linked under it), and the edit palette's "convert to ..." commands, which replace
// each selected object by an object of another kind within one undoable action.

#include <cstdint>
#include <memory>

class C3dBaseSys;
class C3dGroup;
class C3dObject;
class CConvertAction;
class CConvertToMeshAction;
class CCreateCommandHost;
struct SBooleanPiece;

// A converter of the edit palette: replaces the old object by a new object of its kind (out),
// nothing and 0 for a group or an object already of that kind.
using CObjectConverter = int32_t (*)(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject);

// What the edit palette keeps across its conversion commands: its object database for the new
// objects, the pending convert action and the placement byte (1: the new object takes the old
// one's world placement).
struct SConvertPaletteState {
    C3dBaseSys* convertDatabase = nullptr;
    std::unique_ptr<CConvertAction> pending;
    uint8_t placement = 1;

    SConvertPaletteState();
    ~SConvertPaletteState();
    SConvertPaletteState(const SConvertPaletteState&) = delete;
    SConvertPaletteState& operator=(const SConvertPaletteState&) = delete;
};

// The state of the conversion command running now, null between commands: the document
// window's converters record into its pending action.
SConvertPaletteState* RunningConversion();

// The converter of a "convert to ..." command text (with the Option key, "convert to plane"
// makes a slab); null for another text.
CObjectConverter FindObjectConverter(const char* command, bool optionKey);
// The members of the group (not cameras, paths or members kept out of its selection), depth
// first, each passed to the converter; a new object keeps the member's hidden-member bit. The
// first error.
int32_t ConvertGroupMembers(CCreateCommandHost& host, CObjectConverter converter, C3dGroup* group);
// The edit palette's conversion command over the selection (last first): 0, 9, or the first
// error of a converter, of posting the action or of selecting a new object.
int32_t ConvertSelection(CCreateCommandHost& host, SConvertPaletteState& state, const char* command);

// The boolean group conversion of the selection ("conboolmesh chiclet", menu 'cobm'); 0.
int32_t ConvertSelectedGroups(CCreateCommandHost& host);
// The objects of a result: one mesh per (owner, filled) pair of its polygons, in order of first
// appearance; the single mesh, a new group of the meshes, or null (nothing to make, or a step
// failed).
C3dObject* MakeObjectsFromBooleanResult(const SBooleanPiece& result, CCreateCommandHost& host,
                                        CConvertToMeshAction& action);

class C3dTree;
// The tree export: the tree's trunk and leaves as triangle meshes at the resolution (the export
// dialog's slider / 100), placed where the tree stands, in the host's document. One mesh goes in
// as it is, several in a new group named "Tree"; each new object is recorded for undo. The
// busy pointer shows meanwhile. 0 or the conversion's code (nothing is added then).
int32_t ExportTreeAsMeshes(CCreateCommandHost& host, C3dTree* tree, float resolution, bool trunk, bool leaves);
