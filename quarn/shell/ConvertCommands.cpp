/*
 * Converts scene objects into primitives, terrains, metaballs, lights and meshes. ConvertSelection
 * finds a converter by its command text and runs it over the selection, entering groups member by
 * member. A converter defined here makes the new object, fits it to a standard box, has the host
 * carry over the old object's data and placement, and asks the host to put it in the old one's
 * place. During the run a global pointer gives access to the palette state, whose pending action
 * is posted after the last object. Boolean groups and trees reach meshes by separate routes with
 * actions of their own.
 */
#include "quarn/shell/ConvertCommands.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/edit/ConvertAction.h"
#include "quarn/edit/ConvertToMeshAction.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/BooleanKernel.h"
#include "quarn/geometry/MeshFillers.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/MeshConversions.h"

namespace {

// Main flag of every object the conversion makes.
constexpr uint32_t kConvertMadeMainFlag = 0x2;
constexpr int32_t kConvertMeshNameTemplate = 10;

// The polygons of one mesh to make.
struct SConvertMeshSource {
    // May be null: polygons without an owner are gathered under that key like any others.
    C3dObject* owner = nullptr;
    uint8_t filled = 0;
    std::vector<SMeshBuilder> polygons;
};

// A mesh held by a database is taken out through that database; one that was never added is
// disposed directly.
void ConvertDiscardMesh(C3dObject* mesh)
{
    if (C3dBaseSys* owner = mesh->Owner())
        owner->Remove(mesh, true, false);
    else
        DisposeObject(mesh);
}

// Makes one mesh from the gathered polygons and returns null on failure. The steps that can fail
// come first, so a half-built mesh is discarded before the action or the document's names know of
// it.
C3dObject* ConvertMakeMesh(const SConvertMeshSource& source, CCreateCommandHost& host, CConvertToMeshAction& action)
{
    C3dObject* made = nullptr;
    if (CreateTriangleMesh(made, host.Database()) != kNoErr || !made)
        return nullptr;
    auto* mesh = static_cast<C3dTriangleMesh*>(made);
    if (FillMeshFromPieces(*mesh, source.polygons) != kNoErr) {
        ConvertDiscardMesh(mesh);
        return nullptr;
    }
    // Without an owner the mesh gets no material, no family and no link back to a source.
    C3dObject* owner = source.owner;
    if (owner && owner->Material())
        mesh->SetMaterial(owner->Material());
    host.ReapplyPlacement(C3dVector(0, 0, 0), mesh);
    C3dObject::SetAttributeFlag(C3dObject::kSolid, mesh, source.filled != 0);
    C3dObject::SetAttributeFlag(C3dGroup::kConversionResult, mesh, true);
    C3dObject::SetStateFlags(C3dGroup::kMadeByConversion, mesh, true);
    if (owner) {
        mesh->SetFamily(owner->GetFamily());
        // The owner's serial is stored beside the pointer, so the source can also be identified by
        // number.
        mesh->sourceObject = owner;
        mesh->sourceObjectId = owner->Serial();
    }
    C3dObject::SetObjectFlags(kConvertMadeMainFlag, mesh, true);
    host.NameNewObject(kConvertMeshNameTemplate, mesh);
    // Recorded when the mesh is filled, flagged and named; nothing after this point makes the
    // function fail.
    action.RecordObject(mesh);
    host.MarkModified(1);
    host.NotifyObjectInfoChanged(2);
    return mesh;
}

}  // namespace

// Sorts the polygons into meshes and returns the single mesh, or a group around several. Null
// means that there was nothing to make or that a step failed; meshes finished before a failure are
// already recorded in the action.
C3dObject* MakeObjectsFromBooleanResult(const SBooleanPiece& result, CCreateCommandHost& host,
                                        CConvertToMeshAction& action)
{
    if (result.polygons.empty())
        return nullptr;
    // One mesh per (owner, filled) pair; the list grows with the pairs.
    std::vector<SConvertMeshSource> sources;
    // Covers both growing lists, since adding a source and copying a polygon can each run out of
    // memory.
    try {
        for (const SMeshBuilder& polygon : result.polygons) {
            SConvertMeshSource* into = nullptr;
            // Polygons keyed (A, 1), (A, 0), (A, 1) give two sources: the first with two polygons,
            // the second with one.
            for (SConvertMeshSource& s : sources)
                if (s.owner == polygon.owner && s.filled == polygon.filled) {
                    into = &s;
                    break;
                }
            if (!into) {
                sources.emplace_back();
                // Growing the list may move its elements, so this pointer serves the current
                // polygon and is looked up afresh for the next.
                into = &sources.back();
                into->owner = polygon.owner;
                into->filled = polygon.filled;
            }
            into->polygons.push_back(polygon);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::vector<C3dObject*> meshes;
    for (const SConvertMeshSource& source : sources) {
        C3dObject* mesh = ConvertMakeMesh(source, host, action);
        if (!mesh)
            return nullptr;
        meshes.push_back(mesh);
    }
    // A single mesh needs no group around it and becomes the converted object itself.
    if (meshes.size() == 1) {
        action.SetConvertedObject(meshes[0]);
        C3dObject::SetAttributeFlag(C3dObject::kHidden, meshes[0], false);
        return meshes[0];
    }
    C3dObject* made = nullptr;
    if (CreateGroup(made, host.Database()) != kNoErr || !made)
        return nullptr;
    auto* group = static_cast<C3dGroup*>(made);
    C3dObject::SetAttributeFlag(C3dGroup::kConversionResult, group, true);
    group->SetFamily(0);
    C3dObject::SetObjectFlags(kConvertMadeMainFlag, group, true);
    // The group is placed before the meshes are linked, because linking with the true argument
    // keeps each mesh's world place relative to the frame the group has by then.
    if (PlaceGroupAtObjectsCentre(group, meshes, false) != kNoErr)
        return nullptr;
    // The loading state spans the linking of all members and has to be switched off on the failure
    // path as well.
    group->SetLoading(true);
    for (C3dObject* mesh : meshes) {
        if (mesh->LinkToParent(group, true, false) != kNoErr) {
            group->SetLoading(false);
            return nullptr;
        }
        C3dObject::SetAttributeFlag(C3dObject::kHidden, mesh, false);
    }
    group->SetLoading(false);
    // Set once every mesh is linked, so the group is not taken as complete while members are still
    // being added.
    group->SetMembersComplete(true);
    C3dObject::SetStateFlags(C3dGroup::kMadeByConversion | C3dGroup::kMadeMeshGroup, group, true);
    group->MarkDirty();
    host.ObjectCreated(group);
    if (action.RecordGroup(group) != kNoErr)
        return nullptr;
    if (host.NameObjectByType(group) != kNoErr)
        return nullptr;
    host.MarkModified(1);
    host.NotifyObjectInfoChanged(2);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, group, false);
    return group;
}

int32_t ConvertSelectedGroups(CCreateCommandHost& host)
{
    CCreateBusyPointer busy(host);
    std::vector<C3dObject*> selected;
    // A selection that cannot be read is treated as nothing to convert, not as an error.
    if (host.SelectedObjects(selected) != kNoErr)
        return kNoErr;
    // The groups are gathered before the first one is changed, so linking and hiding cannot
    // disturb the walk. The type code is what makes the static cast valid.
    std::vector<C3dGroup*> groups;
    for (C3dObject* object : selected)
        if (object->TypeCode() == FourCC("grou"))
            groups.push_back(static_cast<C3dGroup*>(object));
    for (C3dGroup* group : groups) {
        // Has to run first: the polygons read through BooleanResult below come from this
        // computation.
        group->ComputeBooleanResult(host.TessellationSetting());
        auto* action = new (std::nothrow) CConvertToMeshAction(host.Database(), host.Document(), group);
        // Deleting a null pointer does nothing, so one branch serves both a failed allocation and
        // an invalid action. The group is skipped, and the others still get their turn.
        if (!action || !action->IsValid()) {
            delete action;
            continue;
        }
        C3dObject* made = MakeObjectsFromBooleanResult(group->BooleanResult(), host, *action);
        host.InvalidateViews();
        if (made) {
            // The made object keeps its world place under the group, and the group stays in its
            // loading state until the link and the flags are done.
            group->SetLoading(true);
            made->LinkToParent(group, true, false);
            C3dObject::SetAttributeFlag(C3dObject::kHidden, made, false);
            // The group now holds its converted object (as redo leaves it).
            C3dObject::SetAttributeFlag(C3dObject::kHidden, group, true);
            group->MarkDirty();
            group->SetLoading(false);
            group->SetMembersComplete(true);
        }
        if (!(group->Flags() & C3dObject::kSelected))
            host.ObjectCreated(group);
        // These three steps run even when no mesh was made, so the group counts as converted and
        // its members are hidden in either case.
        group->SetConverted(true);
        CConvertToMeshAction::HideConvertedObjectsOfMembers(group, true);
        C3dObject::SetStateFlags(C3dGroup::kShownConverted, group, true);
        // Posted even when nothing could be made: the members stay hidden and undo shows them.
        host.PostAction(action);
    }
    return kNoErr;
}

// ---- Conversion commands of the edit palette ------------------------------------------------------

namespace {

using CConvertCreator = int32_t (*)(C3dObject*& out, C3dBaseSys* database);

// One conversion into a primitive: the class's creator, the type it leaves alone (of family
// '3dob'), the box it is fitted to, and its particulars.
struct SPrimitiveConversion {
    uint32_t type;
    CConvertCreator creator;
    // An extent of 0 describes a flat shape: the square's {2, 0, 2} has no height in y.
    C3dVector box;
    bool documentDatabase;  // always created in the document's database
    bool cacheTransfer;     // takes over a source that renders through its triangle cache
    // Null for a class without particulars. It runs before the fit, so the fit sees the shape with
    // its final proportions.
    void (*prepare)(C3dObject* object);
};

// A quarter turn in radians, passed as the x component of the torus's placement.
constexpr double kConvertTorusTurn = -1.570796326795;

// With the major radius measured to the middle of the tube, the torus is 8 wide and 2 thick, the
// same 4 to 1 as its 2 by 0.5 box, so the fit does not distort it.
void ConvertPrepareTorus(C3dObject* object)
{
    auto* torus = static_cast<C3dTorus*>(object);
    torus->SetMinorRadius(1.0);
    torus->SetMajorRadius(3.0);
}

// Shared route of all primitive conversions. An object left alone returns kNoErr with newObject
// untouched, so callers start with null and test it afterwards.
int32_t ConvertToPrimitive(CCreateCommandHost& host, const SPrimitiveConversion& c, C3dObject* oldObject,
                           C3dObject*& newObject)
{
    // The family is compared as well because lights reuse some type codes: a cube light is also
    // 'cube', yet it can still be converted into a cube.
    if (oldObject->TypeCode() == FourCC("grou") ||
        (oldObject->TypeCode() == c.type && oldObject->FamilyCode() == FourCC("3dob")))
        return kNoErr;
    C3dBaseSys* convert = host.ConvertDatabase();
    // The conversion database is used when it exists and is valid; otherwise, and for entries
    // marked documentDatabase, the object is created straight in the document's.
    C3dBaseSys* database = !c.documentDatabase && convert && convert->IsValid() ? convert : host.Database();
    C3dObject* made = nullptr;
    if (int32_t err = c.creator(made, database))
        return err;
    if (made->IsValid()) {
        if (c.prepare)
            c.prepare(made);
        // The order matters: the fit sets the size, the bake takes it into the object, and the
        // torus is turned after that, so its turn is not part of what is baked.
        host.FitObjectToBox(c.box, made);
        BakeObjectSize(made);
        if (c.type == FourCC("toru"))
            host.ReapplyPlacement(C3dVector(kConvertTorusTurn, 0, 0), made);
        if (int32_t err = host.ConvertObjectInto(oldObject, made))
            return err;
        host.AdjustConvertedLightMaterial(oldObject, made);
        host.CopyPlacementForConversion(oldObject, made);
        const STriangleCache* cache = oldObject->TriangleCache();
        // A cache alone is not enough; the source must also be rendering through it. The new
        // geometry is built with the source's tolerance and so keeps its fineness.
        if (c.cacheTransfer && cache && (oldObject->StateFlags() & C3dObject::kRendersThroughCache)) {
            made->BuildStaticGeometry(cache->tolerance);
            C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, made, true);
        }
    }
    newObject = made;
    return host.ReplaceConvertedObject(oldObject, made);
}

// Passing the description as a template argument gives each primitive a plain function of its own,
// which fits the converter table without any stored state.
template <const SPrimitiveConversion& C>
int32_t ConvertWith(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToPrimitive(host, C, oldObject, newObject);
}

const SPrimitiveConversion kConvertSquare{FourCC("sqre"), &CreateSquare, {2, 0, 2}, false, true, nullptr};
const SPrimitiveConversion kConvertDisk{FourCC("circ"), &CreateCircle, {2, 0, 2}, false, false, nullptr};
const SPrimitiveConversion kConvertCone{FourCC("cone"), &CreateCone, {2, 2, 2}, false, true, nullptr};
const SPrimitiveConversion kConvertPyramid{FourCC("pyra"), &CreatePyramid, {2, 2, 2}, false, true, nullptr};
const SPrimitiveConversion kConvertCube{FourCC("cube"), &CreateCube, {2, 2, 2}, false, true, nullptr};
// The one entry that sets documentDatabase, so a cylinder bypasses the conversion database.
const SPrimitiveConversion kConvertCylinder{FourCC("cylr"), &CreateCylinder, {2, 2, 2}, true, true, nullptr};
const SPrimitiveConversion kConvertSphere{FourCC("sphr"), &CreateSphere, {2, 2, 2}, false, true, nullptr};
const SPrimitiveConversion kConvertTorus{FourCC("toru"), &CreateTorus, {2, 0.5, 2}, false, true,
                                             &ConvertPrepareTorus};
const SPrimitiveConversion kConvertPlane{FourCC("plne"), &CreatePlane, {8, 0, 8}, false, false, nullptr};
// Not in the command table: FindObjectConverter returns it for the plane command with the option
// key.
const SPrimitiveConversion kConvertSlab{FourCC("slab"), &CreateSlab, {8, 2, 8}, false, false, nullptr};

// The terrain and the symmetric lattice: a fresh grid, or the source's when it is a terrain of
// the other kind and the Control key is not held; the new terrain is disposed when a later step
// fails and handed out only once the replacement succeeded.
int32_t ConvertToTerrainKind(CCreateCommandHost& host, bool symmetric, C3dObject* oldObject, C3dObject*& newObject)
{
    const uint32_t type = oldObject->TypeCode();
    if (type == FourCC("grou") || type == FourCC(symmetric ? "symh" : "hfld"))
        return kNoErr;
    C3dBaseSys* convert = host.ConvertDatabase();
    C3dBaseSys* database = convert && convert->IsValid() ? convert : host.Database();
    C3dHeightField* terrain = CreateQuarnHeightField(symmetric);
    if (!terrain)
        return kErrOutOfMemory;
    // A terrain that could not be added has no owner yet and is disposed directly; the fail helper
    // takes over from here on.
    if (int32_t err = AddToBaseSystem(database, terrain)) {
        DisposeObject(terrain);
        return err;
    }
    // The owner is asked for at the time of the failure, because a host call in between may have
    // changed which database holds the terrain.
    const auto fail = [terrain](int32_t err) {
        if (C3dBaseSys* owner = terrain->Owner())
            owner->Remove(terrain, true, false);
        else
            DisposeObject(terrain);
        return err;
    };
    // The source is a terrain of the other kind here (one of the same kind was left alone).
    const auto* source = host.ControlKeyDown() ? nullptr : dynamic_cast<const C3dHeightField*>(oldObject);
    if (int32_t err = terrain->InitGrid(source))
        return fail(err);
    host.FitObjectToBox(symmetric ? C3dVector(2, 2, 2) : C3dVector(8, 2, 8), terrain);
    C3dObjectTransform& t = terrain->GetTransform();
    // The fitted size moves into the origin matrix and the main matrix becomes the identity,
    // leaving it free for the placement copied from the old object. The product has to be taken
    // before the main matrix is reset.
    t.originMatrix.PostMultiply(t.mainMatrix);
    t.mainMatrix.SetIdentity(false);
    // Both matrices were written directly, so the values derived from them and the frame bounds
    // are marked for recalculation.
    t.validBits = 0;
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, terrain, true);
    if (int32_t err = host.ConvertObjectInto(oldObject, terrain))
        return fail(err);
    host.AdjustConvertedLightMaterial(oldObject, terrain);
    host.CopyPlacementForConversion(oldObject, terrain);
    if (int32_t err = host.ReplaceConvertedObject(oldObject, terrain))
        return fail(err);
    newObject = terrain;
    return kNoErr;
}

// "convert to metaball": a positive blob, 2 x 2 x 2, takes the old object's place.
int32_t ConvertToMetaball(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    const uint32_t type = oldObject->TypeCode();
    if (type == FourCC("grou") || type == FourCC("blob"))
        return kNoErr;
    C3dBaseSys* convert = host.ConvertDatabase();
    C3dBaseSys* database = convert && convert->IsValid() ? convert : host.Database();
    auto* blob = NewValidEntity<C3dBlob>();
    if (!blob)
        return kErrOutOfMemory;
    C3dObject::SetAttributeFlag(C3dBlob::kPositiveFlag, blob, true);
    if (int32_t err = AddToBaseSystem(database, blob)) {
        DisposeObject(blob);
        return err;
    }
    const auto fail = [blob](int32_t err) {
        if (C3dBaseSys* owner = blob->Owner())
            owner->Remove(blob, true, false);
        else
            DisposeObject(blob);
        return err;
    };
    host.FitObjectToBox(C3dVector(2, 2, 2), blob);
    // The origin matrix goes into the main matrix.
    C3dObjectTransform& t = blob->GetTransform();
    // The reverse of the terrain's step: the product ends up in the main matrix and the origin
    // becomes the identity. It is built in a copy, so both inputs are still unchanged while it is
    // formed.
    C34Matrix moved = t.originMatrix;
    moved.PostMultiply(t.mainMatrix);
    t.mainMatrix = moved;
    t.originMatrix.SetIdentity(false);
    t.validBits = 0;
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, blob, true);
    if (int32_t err = host.ConvertObjectInto(oldObject, blob))
        return fail(err);
    host.AdjustConvertedLightMaterial(oldObject, blob);
    host.CopyPlacementForConversion(oldObject, blob);
    if (int32_t err = host.ReplaceConvertedObject(oldObject, blob))
        return fail(err);
    newObject = blob;
    return kNoErr;
}

// The two terrain wrappers fix the symmetric argument, so that both fit the converter signature.
int32_t ConvertToTerrain(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToTerrainKind(host, false, oldObject, newObject);
}

int32_t ConvertToSymmetricLattice(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToTerrainKind(host, true, oldObject, newObject);
}

// One conversion into a light: the target type, its creator and how its shape values are
// cleared (none for the sphere light, which also keeps its frame flags).
struct SLightConversion {
    uint32_t type;
    CConvertCreator creator;
    // Null means that the light has no falloff to clear.
    void (*clearShape)(C3dObject* light);
    bool frameFlags;
};

// The two masks share no bit, so setting one and clearing the other does not depend on the order.
constexpr uint32_t kConvertLightFramesOn = 0x4000000u | 0x10000000u;
constexpr uint32_t kConvertLightFramesOff = 0x2000000u | 0x8000000u;

// The cast relies on the light table pairing this function with the cube and pyramid creators;
// square beams carry one falloff per axis, round ones a single value.
void ConvertClearSquareBeam(C3dObject* o)
{
    auto* light = static_cast<C3dSquareBeamLight*>(o);
    light->falloffX = light->falloffY = 0.0f;
}

void ConvertClearRoundBeam(C3dObject* o) { static_cast<C3dRoundBeamLight*>(o)->falloff = 0.0; }

// Works like the primitive route, but creates in the document's database every time and has a
// fixed 2 x 2 x 2 box.
int32_t ConvertToLight(CCreateCommandHost& host, const SLightConversion& c, C3dObject* oldObject,
                       C3dObject*& newObject)
{
    // Here the family test lets an ordinary cube become a cube light although both have the type
    // code 'cube'.
    if (oldObject->TypeCode() == FourCC("grou") ||
        (oldObject->TypeCode() == c.type && oldObject->FamilyCode() == FourCC("lght")))
        return kNoErr;
    C3dObject* made = nullptr;
    if (int32_t err = c.creator(made, host.Database()))
        return err;
    auto* light = dynamic_cast<C3dLight*>(made);
    // If the made object is not a light or not valid, all of the setup is skipped and it goes
    // straight to the replacement.
    if (light && made->IsValid()) {
        host.FitObjectToBox(C3dVector(2, 2, 2), made);
        // The fitted size goes into the origin frame; the main frame starts at the identity.
        C3dObjectTransform& tb = made->GetTransform();
        tb.originMatrix = tb.mainMatrix;
        tb.mainMatrix.SetIdentity(false);
        tb.validBits = 0;
        if (int32_t err = host.ConvertObjectInto(oldObject, made))
            return err;
        if (c.frameFlags) {
            C3dObject::SetObjectFlags(kConvertLightFramesOn, made, true);
            C3dObject::SetObjectFlags(kConvertLightFramesOff, made, false);
        }
        // A light converted into another kind of light keeps its settings; anything else starts
        // from the defaults, the shared ones first and then those of the light's own class.
        if (const auto* was = dynamic_cast<const C3dLight*>(oldObject)) {
            if (int32_t err = C3dLight::CopySettings(light, was))
                return err;
        } else {
            C3dLight::SetDefaults(light);
            light->SetDefaults();
        }
        // Comes after the settings, so a falloff brought over from the old light or set by the
        // defaults does not remain.
        if (c.clearShape)
            c.clearShape(made);
        host.AdjustConvertedLightMaterial(oldObject, made);
        host.CopyPlacementForConversion(oldObject, made);
    }
    newObject = made;
    return host.ReplaceConvertedObject(oldObject, made);
}

const SLightConversion kConvertCylinderLight{FourCC("cyln"), &CreateCylinderLight, &ConvertClearRoundBeam, true};
const SLightConversion kConvertCubeLight{FourCC("cube"), &CreateCubeLight, &ConvertClearSquareBeam, true};
// The pyramid light's code is 'pyrm', while the pyramid primitive's is 'pyra'; the two are not
// interchangeable in the type tests.
const SLightConversion kConvertPyramidLight{FourCC("pyrm"), &CreatePyramidLight, &ConvertClearSquareBeam, true};
const SLightConversion kConvertConeLight{FourCC("cone"), &CreateConeLight, &ConvertClearRoundBeam, true};
const SLightConversion kConvertSphereLight{FourCC("sphr"), &CreateSphereLight, nullptr, false};

// The light wrappers each bind one description, giving the table functions with the converter
// signature.
int32_t ConvertToCylinderLight(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToLight(host, kConvertCylinderLight, oldObject, newObject);
}
int32_t ConvertToCubeLight(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToLight(host, kConvertCubeLight, oldObject, newObject);
}
int32_t ConvertToPyramidLight(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToLight(host, kConvertPyramidLight, oldObject, newObject);
}
int32_t ConvertToConeLight(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToLight(host, kConvertConeLight, oldObject, newObject);
}
int32_t ConvertToSphereLight(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    return ConvertToLight(host, kConvertSphereLight, oldObject, newObject);
}

struct SConverterEntry {
    const char* command;
    CObjectConverter converter;
};

// Command texts are matched whole and with their case, so an entry must equal the menu's string
// exactly. The light names follow the beam: parallel is the cube light, round parallel the
// cylinder, radial the sphere, spot the cone and square spot the pyramid.
const SConverterEntry kConverterEntries[] = {
    {"convert to square", &ConvertWith<kConvertSquare>},
    {"convert to disk", &ConvertWith<kConvertDisk>},
    {"convert to cone", &ConvertWith<kConvertCone>},
    {"convert to pyramid", &ConvertWith<kConvertPyramid>},
    {"convert to cube", &ConvertWith<kConvertCube>},
    {"convert to cylinder", &ConvertWith<kConvertCylinder>},
    {"convert to sphere", &ConvertWith<kConvertSphere>},
    {"convert to torus", &ConvertWith<kConvertTorus>},
    {"convert to plane", &ConvertWith<kConvertPlane>},
    {"convert to terrain", &ConvertToTerrain},
    {"convert to sym lattice", &ConvertToSymmetricLattice},
    {"convert to metaball", &ConvertToMetaball},
    {"convert to stone", &ConvertToStone},
    {"convert to tree", &ConvertToTree},
    {"convert to parallel light", &ConvertToCubeLight},
    {"convert to round parallel light", &ConvertToCylinderLight},
    {"convert to radial light", &ConvertToSphereLight},
    {"convert to spot light", &ConvertToConeLight},
    {"convert to square spot light", &ConvertToPyramidLight},
};

// One of these bits is enough for ConvertSelection to pass an object over, so the products of a
// group conversion are not converted again.
constexpr uint32_t kConvertSkippedStates = C3dGroup::kHiddenByConversion | C3dGroup::kMadeByConversion |
                                           C3dGroup::kMadeMeshGroup | C3dGroup::kShownConverted;

}  // namespace

SConvertPaletteState::SConvertPaletteState() = default;

// The pending action goes first, while the conversion database still exists, and the database is
// emptied before it is deleted.
SConvertPaletteState::~SConvertPaletteState()
{
    pending.reset();
    if (convertDatabase) {
        convertDatabase->RemoveAll(true, false);
        delete convertDatabase;
    }
}

// Returns null for a null or unknown command. The option key changes the result of the plane
// command and no other.
CObjectConverter FindObjectConverter(const char* command, bool optionKey)
{
    if (!command)
        return nullptr;
    if (optionKey && std::strcmp(command, "convert to plane") == 0)
        return &ConvertWith<kConvertSlab>;
    for (const SConverterEntry& e : kConverterEntries)
        if (std::strcmp(command, e.command) == 0)
            return e.converter;
    return nullptr;
}

// Converts the visible members of a group, nested groups included, and stops at the first error.
// Members converted before it stay converted.
int32_t ConvertGroupMembers(CCreateCommandHost& host, CObjectConverter converter, C3dGroup* group)
{
    if (!converter || !group)
        return kNoErr;
    // The members are copied into a list first, because a conversion replaces children of the
    // group and would upset a walk by index.
    std::vector<C3dObject*> members;
    try {
        for (uint32_t i = 0; i < group->CountChildren(false); ++i) {
            C3dObject* m = group->GetChild(i);
            if (m->FamilyCode() == FourCC("camr") || m->TypeCode() == FourCC("path") ||
                (m->AttributeFlags() & C3dObject::kHidden))
                continue;
            members.push_back(m);
        }
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (C3dObject* m : members) {
        // A nested group has its members converted first and then goes to the converter itself;
        // the converters defined in this file leave a 'grou' as it is.
        if (m->TypeCode() == FourCC("grou"))
            if (int32_t err = ConvertGroupMembers(host, converter, static_cast<C3dGroup*>(m)))
                return err;
        // Read before the converter runs, since the old member may be out of the scene afterwards.
        const bool hidden = (m->AttributeFlags() & C3dObject::kHidden) != 0;
        C3dObject* made = nullptr;
        if (int32_t err = converter(host, m, made))
            return err;
        if (made && made->IsValid())
            C3dObject::SetAttributeFlag(C3dObject::kHidden, made, hidden);
    }
    return kNoErr;
}

namespace {
// Null while no conversion runs; the guard class below sets and restores it.
SConvertPaletteState* gConvertCommandsRunning = nullptr;

// Marks a command's state as the running conversion for the command's length.
class CConvertCommandsRun {
public:
    // The earlier pointer is saved and put back, so a run started within another one hands back to
    // the outer state, and early returns restore it too.
    explicit CConvertCommandsRun(SConvertPaletteState& state) : saved_(gConvertCommandsRunning)
    {
        gConvertCommandsRunning = &state;
    }
    ~CConvertCommandsRun() { gConvertCommandsRunning = saved_; }
    CConvertCommandsRun(const CConvertCommandsRun&) = delete;
    CConvertCommandsRun& operator=(const CConvertCommandsRun&) = delete;

private:
    SConvertPaletteState* saved_;
};
} // namespace

SConvertPaletteState* RunningConversion() { return gConvertCommandsRunning; }

// Converts each selected object, posts the shared action, moves the new objects to the document's
// database and then selects them. The guards at the top end the busy pointer and the running state
// on every return.
int32_t ConvertSelection(CCreateCommandHost& host, SConvertPaletteState& state, const char* command)
{
    CCreateBusyPointer busy(host);
    const CConvertCommandsRun running(state);
    // Created on the first run and kept in the state for later ones; the state's destructor frees
    // it.
    if (!state.convertDatabase) {
        C3dDocument* document = host.Document();
        state.convertDatabase = document ? document->CreateBaseSys(0, 100) : NewOrNull_<C3dBaseSys>(0u, 100u);
    }
    // The reset drops an action left by a run that returned early. The allocation may give null,
    // which is why pending is tested before it is posted.
    state.pending.reset(new (std::nothrow) CConvertAction(host.Database()));
    state.placement = host.OptionKeyDown() ? 0 : 1;
    const CObjectConverter converter = FindObjectConverter(command, host.OptionKeyDown());
    std::vector<C3dObject*> selected, made;
    if (int32_t err = host.SelectedObjects(selected))
        return err;
    // Counts from the last object to the first, 2, 1, 0 for three, and ends without the unsigned
    // index wrapping.
    for (size_t k = selected.size(); k-- > 0;) {
        C3dObject* object = selected[k];
        if (!object->IsValid() || object->FamilyCode() == FourCC("camr") || object->TypeCode() == FourCC("path") ||
            (object->StateFlags() & kConvertSkippedStates))
            continue;
        // An unknown command ends at the first object that could be converted, before anything has
        // been posted.
        if (!converter)
            return kNoErr;
        // Objects made from group members are not added to the list, so they are not selected one
        // by one at the end.
        if (object->TypeCode() == FourCC("grou")) {
            if (int32_t err = ConvertGroupMembers(host, converter, static_cast<C3dGroup*>(object)))
                return err;
            continue;
        }
        C3dObject* newObject = nullptr;
        if (int32_t err = converter(host, object, newObject))
            return err;
        if (newObject && newObject->IsValid()) {
            try {
                made.push_back(newObject);
            } catch (const std::bad_alloc&) {
                return kErrOutOfMemory;
            }
        }
    }
    if (state.pending && state.pending->IsValid()) {
        // Release gives up the state's ownership before the call, so the state no longer deletes
        // the action, whatever code comes back.
        if (int32_t err = host.PostAction(state.pending.release()))
            return err;
    }
    // Moves what is still in the conversion database to the document's. Going from the end keeps
    // the remaining indices right when an entry leaves the table.
    if (state.convertDatabase && state.convertDatabase->IsValid())
        for (uint32_t i = state.convertDatabase->Count(); i-- > 0;)
            if (C3dBase* entity = state.convertDatabase->Entity(i))
                C3dBaseSys::Reattach(entity, state.convertDatabase, host.Database());
    // From here on the first error is kept and the later selection steps are skipped, but the
    // modified mark, the redraw and the notice still happen.
    int32_t result = host.RebuildSelection();
    host.MarkModified(1);
    for (C3dObject* object : made)
        if (result == kNoErr)
            result = host.SelectNewObject(object);
    if (result == kNoErr && host.AnimationMode())
        result = host.RecordSelectionKeys();
    host.InvalidateViews();
    host.NotifyObjectInfoChanged(4);
    return result;
}

// Runs as a chain of stages that each check err, with a single exit, so the busy pointer is
// switched off after a failure too.
int32_t ExportTreeAsMeshes(CCreateCommandHost& host, C3dTree* tree, float resolution, bool trunk, bool leaves)
{
    host.SetBusyPointer(true);
    C3dObjectTable made;
    int32_t err = ConvertTreeToMeshes(tree, made, resolution, trunk, leaves);
    std::vector<C3dObject*> meshes;
    for (uint32_t i = 0; i < made.Used(); ++i)
        meshes.push_back(*made[i]);
    for (size_t i = 0; i < meshes.size() && !err; ++i) {
        C3dObject* mesh = meshes[i];
        // Each mesh takes the tree's transform and family before it joins the database, so it
        // appears where the tree stands.
        CopyTransformBlock(mesh->GetTransform(), tree->GetTransform());
        mesh->SetFamily(tree->GetFamily());
        if (auto* triangles = dynamic_cast<C3dTriangleMesh*>(mesh)) {
            triangles->MarkChanged();
            triangles->RebuildFaceTable();
        }
        err = AddToBaseSystem(host.Database(), mesh);
        // With three meshes and a failure at the second, i is 1: meshes 1 and 2 are deleted, and
        // the list keeps mesh 0, which the database already holds.
        if (err) {
            // The meshes not in the document yet are the caller's to free.
            for (size_t j = i; j < meshes.size(); ++j)
                delete meshes[j];
            meshes.resize(i);
        }
    }
    // One mesh is the result itself, several are grouped below, and none leaves null, so that no
    // action is posted.
    C3dObject* result = meshes.size() == 1 ? meshes.front() : nullptr;
    if (!err && meshes.size() > 1) {
        C3dGroup* group = nullptr;
        err = GroupObjects(host, &group, meshes, "Tree", true, false);
        // The group is the tree's as it stands, not numbered among the document's names.
        if (!err && group)
            group->SetName("Tree");
        result = group;
    }
    if (!err && result) {
        auto* action = new (std::nothrow) CCreateAction(host.Database());
        // Evaluated left to right, so a null or invalid action is never asked to add the object;
        // the delete below covers all three failures.
        const bool recorded = action && action->IsValid() && action->AddObject(result, true);
        if (!recorded) {
            delete action;
            err = kErrOutOfMemory;
        } else {
            err = host.PostAction(action);
        }
        // A group was announced by its grouping.
        if (!err && meshes.size() == 1)
            err = host.ObjectCreated(result);
        host.InvalidateViews();
    }
    host.SetBusyPointer(false);
    return err;
}
