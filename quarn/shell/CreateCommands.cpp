/*
 * Carries out the create commands and two of the object conversions (to a tree and to a stone),
 * reaching the document, the keyboard state and the dialogs through the command host. A create
 * command usually makes the object, fits it to a box, bakes that size into the origin matrix,
 * places it in the world, names it and ends in ObjectCreated. Baking resets the main matrix, so
 * placing has to come after it. Shapes that differ only in their numbers are rows of a table run
 * by RunCreateRecipe; stones, trees, height fields, planes and paths have steps of their own.
 * Callbacks that take no argument get their context from file-level pointers set just around the
 * calls, so these commands must not run inside one another.
 */
#include "quarn/shell/CreateCommands.h"

#include <cmath>
#include <cstdlib>
#include <vector>
#include <new>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dCircle.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/3dPlane.h"
#include "quarn/geometry/3dPyramid.h"
#include "quarn/geometry/3dSlab.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dSquare.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/geometry/StoneGenerator.h"
#include "quarn/material/Material.h"
#include "quarn/scene/UndoManager.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/ObjectConversion.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/scene/3dTreeData.h"
#include "fulcrum/core/FileSp.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/TreePresetFiles.h"
#include "quarn/shell/Quarn3dDocument.h"

namespace {

// The new objects' turn that stands them up (about X).
constexpr double kCreateQuarterTurn = -1.570796326795;
constexpr int32_t kStoneFamily = 20;
constexpr int32_t kStonePresetEntry = 44;

// Twice the extent of the mesh's box.
C3dVector DoubledStoneExtent(C3dObject& mesh)
{
    const SBoundingBox& b = mesh.LocalBounds();
    return C3dVector(2.0 * (b.max.x - b.min.x), 2.0 * (b.max.y - b.min.y), 2.0 * (b.max.z - b.min.z));
}

// The stone's material: with Control a new default one (a copy of the window's current
// material unless new objects get default materials), else a random preset.
int32_t GiveStoneMaterial(CCreateCommandHost& host, C3dObject& mesh)
{
    // The mesh is touched only by the last step, so after an error it still has the material it
    // came with, and disposing of it is left to the caller, as CreateStoneCommand does.
    C3dAnimBase* material = nullptr;
    if (host.ControlKeyDown()) {
        C3dMaterial* fresh = CreateMaterial();
        if (!fresh)
            return kErrOutOfMemory;
        if (!host.DefaultMaterialPreference())
            if (C3dAnimBase* current = host.CurrentMaterial())
                current->CopyValuesTo(fresh);  // a failed copy keeps the new material
        material = fresh;
    } else if (int32_t err = host.MakeRandomPresetMaterial(material, kStonePresetEntry)) {
        return err;
    }
    mesh.SetMaterial(material);
    return kNoErr;
}

} // namespace

// Moves the size that the fit left in the main matrix into the origin matrix, so that later
// placing starts from an identity main matrix. With a scale of 0.5 in the origin matrix and 4 in
// the main one, the origin matrix ends at 2 and the main at 1. A second call straight after
// changes nothing more, since it multiplies by the identity.
void BakeObjectSize(C3dObject* object)
{
    // The origin matrix takes the main matrix after what it already holds (a terrain's grid
    // scale): copied alone, the main matrix would drop it and leave the object its grid size.
    C3dObjectTransform& t = object->GetTransform();
    // The product is built in a local matrix because the origin matrix is both a factor and the
    // destination.
    C34Matrix baked;
    baked.SetProduct(t.originMatrix, t.mainMatrix);
    t.originMatrix = baked;
    // Both matrices change here, so the validity bits are cleared and the bounds flag below is
    // raised; otherwise values worked out from the old matrices could still count as current.
    t.validBits = 0;
    t.mainMatrix.SetIdentity(false);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, object, true);
}

// Makes the 16 by 16 ground at the world origin. The host is not asked for a new object position,
// so the plane lies at y = 0 wherever the camera looks. It does not go through ObjectCreated
// either, which is why the animation key is set here and the modified mark is left to the caller's
// choice.
int32_t AddDefaultGround(CCreateCommandHost& host, bool markModified)
{
    C3dObject* plane = nullptr;
    if (int32_t err = CreatePlaneWithMaterial(plane, host.Database()))
        return err;
    host.NameNewObject(2, plane);
    host.FitObjectToBox(C3dVector(16, 0, 16), plane);
    BakeObjectSize(plane);
    host.PlaceAtWorldPosition(plane, C3dVector(0, 0, 0), false, false);
    plane->SetFamily(0);
    // The key goes at time 0, not at the current time, so the ground has its key at the start of
    // the animation.
    if (host.AnimationMode()) {
        host.ExtendDurationToCurrent();
        const double t0 = 0.0;
        uint8_t changed = 0;
        plane->SetKeyAtTime(&t0, &changed, -1);
    }
    if (int32_t err = host.CreateDefaultSun())
        return err;
    return markModified ? host.MarkModified(1) : kNoErr;
}

// The torus has a single recipe, so the entry is used directly and held keys do not change the
// shape.
int32_t CreateTorusCommand(CCreateCommandHost& host) { return RunCreatePaletteCommand(host, kTorusPaletteEntry); }

// The mesh is made straight in the host's database and not through host.CreateObject, so this
// command disposes of it itself when the generator or the material fails.
int32_t CreateStoneCommand(CCreateCommandHost& host)
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = CreateTriangleMesh(object, host.Database()))
        return err;
    auto* mesh = static_cast<C3dTriangleMesh*>(object);
    // The generator's own code is not passed on: any failure is reported as out of memory.
    if (GenerateStone(*mesh) != kNoErr) {
        DisposeObject(mesh);
        return kErrOutOfMemory;
    }
    mesh->CompactArrays();
    if (int32_t err = GiveStoneMaterial(host, *mesh)) {
        DisposeObject(mesh);
        return err;
    }
    mesh->GenerateUVs();
    // The lowest point sets the standing height. With a lowest y of -0.4 the doubled stone reaches
    // 0.8 below its own origin, so the default position of y = 0.8 rests it on y = 0.
    const double lowest = mesh->LocalBounds().min.y;
    host.FitObjectToBox(DoubledStoneExtent(*mesh), mesh);
    BakeObjectSize(mesh);
    C3dVector position(0, -2.0 * lowest, 0);
    // The position goes in as the default and the host may overwrite it. The returned bool, which
    // tells the recipe and plane commands to add their in-view offset, is not needed because a
    // stone has no such offset.
    host.GetNewObjectPosition(position);
    host.PlaceAtWorldPosition(mesh, position, false, false);
    // By type a stone is a triangle mesh like any other, so this flag is the mark that sets it
    // apart.
    C3dObject::SetAttributeFlag(C3dObject::kStone, mesh, true);
    mesh->SetFamily(kStoneFamily);
    host.NameNewObject(4, mesh);
    return host.ObjectCreated(mesh);
}

namespace {

C3dObject* CreateCommandsNewTree() { return NewValidEntity<C3dTree>(); }

// The preset material files of the tree's leaves and wood in the document window's list.
constexpr int32_t kTreeLeafPresetEntry = 51;
constexpr int32_t kTreeWoodPresetEntry = 53;
constexpr int32_t kTreeFamily = 20;
constexpr int32_t kTreeNameTemplate = 22;

} // namespace

namespace {

// A new tree's growth: wood from the preset list, grown from the defaults of a new tree with a
// fresh seed, leaves from the preset list, its grid built. 9 when a step fails.
int32_t GrowPresetTree(CCreateCommandHost& host, C3dTree& tree)
{
    C3dAnimBase* wood = nullptr;
    // This error passes through unchanged, as does RebuildGrid's at the end; only failures of the
    // growth and of the leaf material become out of memory. ConvertToTree turns them all into that
    // code, while CreateTreeCommand returns what it gets.
    if (int32_t err = host.MakeRandomPresetMaterial(wood, kTreeWoodPresetEntry))
        return err;
    tree.SetMaterial(wood);
    if (tree.Generate(nullptr) != kNoErr)
        return kErrOutOfMemory;
    C3dAnimBase* leaves = nullptr;
    if (host.MakeRandomPresetMaterial(leaves, kTreeLeafPresetEntry) != kNoErr || tree.SetMeshMaterial(leaves) != kNoErr)
        return kErrOutOfMemory;
    return tree.RebuildGrid();
}

// Takes the box and not the tree, so a caller can work from a copy of the bounds that it also uses
// for the standing height.
C3dVector TwiceTheExtent(const SBoundingBox& b)
{
    return C3dVector(2.0 * (b.max.x - b.min.x), 2.0 * (b.max.y - b.min.y), 2.0 * (b.max.z - b.min.z));
}

} // namespace

namespace {

// Control: the one selected tree (or an instance's master) into a tree object file.
int32_t SaveSelectedTree(CCreateCommandHost& host)
{
    // Anything but exactly one selected object ends quietly with 0, without a dialog.
    std::vector<C3dObject*> selected;
    if (host.SelectedObjects(selected) != kNoErr || selected.size() != 1)
        return kNoErr;
    C3dObject* object = selected[0];
    // An instance is replaced by its master, because the file is written from a real tree. Should
    // there be no master, the cast below gives null and the command ends.
    if (object->TypeCode() == FourCC("trin"))
        object = object->InstanceMaster();
    auto* tree = dynamic_cast<C3dTree*>(object);
    // Both the class and the type code must fit, so an object of a class derived from C3dTree with
    // another code is refused.
    if (!tree || tree->TypeCode() != FourCC("tree"))
        return kNoErr;
    CFileSp file;
    if (host.ChooseTreeObjectFile(true, file) != kNoErr)
        return kNoErr;
    // The busy pointer starts only after the file dialog has closed.
    CCreateBusyPointer busy(host);
    WriteTreeObjectFile(file, tree);
    return kNoErr;
}

// Option: a chosen tree object file read into the new tree and grown; a file whose tree cannot
// grow gives the tree its earlier data back and grows the default tree. sized tells whether the
// file carried the tree's size. 0, or 9 when not even the default tree grows.
int32_t ReadTreeIntoNewTree(CCreateCommandHost& host, C3dTree& tree, bool& sized)
{
    sized = false;
    CFileSp file;
    // Without a chosen file this is still a success: the tree keeps the growth that GrowPresetTree
    // gave it, and sized stays false so that it gets the usual fit.
    if (host.ChooseTreeObjectFile(false, file) != kNoErr)
        return kNoErr;
    // Reading the file can replace the tree's data, so an extra user is counted on the earlier
    // data to keep it alive for the way back. The Release at the end gives that user up on both
    // outcomes.
    C3dTreeData* before = tree.TreeData();
    if (before)
        ++before->users;
    char version = -1;
    // Starts as a failure, so a file that cannot be read, or that leaves the tree without
    // parameters, takes the same way back as one whose tree fails to grow.
    int32_t grown = 1;
    if (ReadTreeObjectFile(&version, file, &tree) == kNoErr && tree.Parms()) {
        // Growth works from a copy, so it does not read the parameters out of the tree while it
        // rebuilds that tree.
        const C3dTreeParms read = *tree.Parms();
        grown = tree.Generate(&read);
    }
    if (grown != kNoErr) {
        tree.SetTreeData(before);
        grown = tree.Generate(nullptr);
    } else {
        // Only version 1 counts as carrying the size. The version starts at -1, so a value the
        // reader never set cannot pass for it.
        sized = version == 1;
    }
    C3dTreeData::Release(before);
    return grown == kNoErr ? kNoErr : kErrOutOfMemory;
}

} // namespace

// Control is tested first, so it wins over Option and saves a tree without creating one. With
// Option the preset tree is grown before the file is asked for, so a cancelled dialog still ends
// with a finished tree.
int32_t CreateTreeCommand(CCreateCommandHost& host)
{
    if (host.ControlKeyDown())
        return SaveSelectedTree(host);
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, CreateCommandsNewTree, 0))
        return err;
    auto* tree = static_cast<C3dTree*>(object);
    if (int32_t err = GrowPresetTree(host, *tree)) {
        DisposeObject(tree);
        return err;
    }
    bool sized = false;
    if (host.OptionKeyDown()) {
        if (const int32_t err = ReadTreeIntoNewTree(host, *tree, sized)) {
            DisposeObject(tree);
            return err;
        }
        // ReadTreeIntoNewTree grows the tree without building its grid, so the grid left from the
        // preset growth has to be built anew.
        tree->RebuildGrid();
    }
    // A copy and not a reference, because both the fit and the standing height below must use the
    // bounds from before the fit. With a lowest y of -1.5 the doubled tree gets a default y of 3.
    const SBoundingBox bounds = tree->LocalBounds();
    if (!sized)
        host.FitObjectToBox(TwiceTheExtent(bounds), tree);
    C3dObject::SetObjectFlags(0x80000000u, tree, true);
    BakeObjectSize(tree);
    C3dVector position(0, -2.0 * bounds.min.y, 0);
    host.GetNewObjectPosition(position);
    host.PlaceAtWorldPosition(tree, position, false, false);
    tree->SetFamily(kTreeFamily);
    host.NameNewObject(kTreeNameTemplate, tree);
    return host.ObjectCreated(tree);
}

namespace {

constexpr int32_t kPathNameTemplate = 15;
constexpr uint32_t kOutOfSceneBounds = 0x400000u;
constexpr uint32_t kPositionChannel = 2;

// The database the path creator makes its paths in (the creator callback takes no argument).
C3dBaseSys* gPathsFromMotionDatabase = nullptr;

C3dObject* CreateCommandsNewPath()
{
    // The database's registered creator comes first, so the path is of whatever class the database
    // makes for that type. A plain C3dPath is made only without a database or a registered
    // creator; a creator that returns null gives null here.
    const C3dBaseSys::CCreator creator =
        gPathsFromMotionDatabase ? gPathsFromMotionDatabase->CreatorForType(FourCC("3dob"), FourCC("path")) : nullptr;
    C3dBase* made = creator ? creator() : NewValidEntity<C3dPath>();
    auto* object = dynamic_cast<C3dObject*>(made);
    if (!object)
        delete made;
    return object;
}

} // namespace

// Makes one path for each selected object that has at least two position keys, in two passes:
// collect the movers, then build. The first error ends the command, and paths finished before it
// stay. Without a document there is nothing to do and the result is 0.
int32_t CreatePathsFromMotion(CCreateCommandHost& host)
{
    C3dDocument* document = host.Document();
    if (!document)
        return kNoErr;
    CCreateBusyPointer busy(host);
    // The movers are found first: each new path enters the table and the selection.
    std::vector<C3dObject*> movers;
    {
        C3dObjectSpoolTable& objects = document->ObjectTable();
        // The table is held only for this block. The block closes before the first path is
        // created, so the table is not held while new objects enter it.
        CHolder held(&objects);
        if (!held.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < objects.Used(); ++i) {
            auto* object = dynamic_cast<C3dObject*>(*objects[i]);
            if (!object || !object->IsValid() || !C3dObject::IsSelected(object))
                continue;
            // The position channel has index 2, so at least three timelines must exist before it
            // can be looked up.
            if (object->Timelines().Count() <= 2)
                continue;
            const auto* keys = dynamic_cast<const w3dLocationTimeline*>(object->Timelines().Timeline(kPositionChannel));
            // A single key is a place and not a motion, so it gives no path.
            if (!keys || keys->KeyCount() <= 1)
                continue;
            try {
                movers.push_back(object);
            } catch (const std::bad_alloc&) {
                return kErrOutOfMemory;
            }
        }
    }
    // Set for the creation callback during this loop. Each way out below clears it again, so the
    // pointer does not outlast the command.
    gPathsFromMotionDatabase = host.Database();
    for (C3dObject* mover : movers) {
        const auto* keys = dynamic_cast<const w3dLocationTimeline*>(mover->Timelines().Timeline(kPositionChannel));
        if (!keys)
            continue;
        C3dObject* made = nullptr;
        if (int32_t err = host.CreateObject(made, CreateCommandsNewPath, 0)) {
            gPathsFromMotionDatabase = nullptr;
            return err;
        }
        auto* path = dynamic_cast<C3dPath*>(made);
        if (!path) {
            gPathsFromMotionDatabase = nullptr;
            return kErrFailedCreation;
        }
        C3dObject::SetAttributeFlag(kOutOfSceneBounds, path, true);
        // A mover inside a parent hands over the parent's frame matrix along with its keys; null
        // stands for a mover without a parent.
        const C34Matrix* frame = mover->Parent() ? &mover->Parent()->FrameMatrix() : nullptr;
        if (int32_t err = path->BuildFromTrajectory(*keys, frame)) {
            gPathsFromMotionDatabase = nullptr;
            return err;
        }
        path->SetFamily(0);
        host.NameNewObject(kPathNameTemplate, path);
        // The window records the new path's keys when animating.
        if (int32_t err = host.ObjectCreated(path)) {
            gPathsFromMotionDatabase = nullptr;
            return err;
        }
    }
    gPathsFromMotionDatabase = nullptr;
    return kNoErr;
}

// Grows a preset tree, carries the old object's properties and placement over to it and then swaps
// it in. A tree or a group returns 0 with newObject untouched, so the caller must read a missing
// new object as nothing to convert, not as a failure.
int32_t ConvertToTree(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    const uint32_t type = oldObject->TypeCode();
    if (type == FourCC("tree") || type == FourCC("grou"))
        return kNoErr;
    // The conversion's own database is preferred while it is valid; without one the tree goes into
    // the host's database.
    C3dBaseSys* convert = host.ConvertDatabase();
    C3dBaseSys* database = convert && convert->IsValid() ? convert : host.Database();
    auto* tree = NewValidEntity<C3dTree>();
    if (!tree)
        return kErrOutOfMemory;
    if (int32_t err = AddToBaseSystem(database, tree)) {
        DisposeObject(tree);
        return err;
    }
    // From here on the tree belongs to a database, so a failed step has to take it out through its
    // owner. The owner is looked up at the moment of failure, and direct disposal remains for a
    // tree that has none.
    const auto fail = [tree](int32_t err) {
        if (C3dBaseSys* owner = tree->Owner())
            owner->Remove(tree, true, false);
        else
            DisposeObject(tree);
        return err;
    };
    CCreateBusyPointer busy(host);
    if (GrowPresetTree(host, *tree) != kNoErr)
        return fail(kErrOutOfMemory);
    const SBoundingBox bounds = tree->LocalBounds();
    host.PlaceAtWorldPosition(tree, C3dVector(0, -2.0 * bounds.min.y, 0), false, false);
    host.FitObjectToBox(TwiceTheExtent(bounds), tree);
    host.ReapplyPlacement(C3dVector(0, 0, 0), tree);
    BakeObjectSize(tree);
    if (int32_t err = host.ConvertObjectInto(oldObject, tree))
        return fail(err);
    host.AdjustConvertedLightMaterial(oldObject, tree);
    host.CopyPlacementForConversion(oldObject, tree);
    if (int32_t err = host.ReplaceConvertedObject(oldObject, tree))
        return fail(err);
    // Set only after the replacement has succeeded, so an error never comes with a tree that has
    // already been removed.
    newObject = tree;
    return kNoErr;
}

int32_t ConvertToStone(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    const uint32_t type = oldObject->TypeCode();
    // Any triangle mesh counts as already converted, not only one made as a stone.
    if (type == FourCC("tmsh") || type == FourCC("grou"))
        return kNoErr;
    C3dBaseSys* convert = host.ConvertDatabase();
    C3dBaseSys* database = convert && convert->IsValid() ? convert : host.Database();
    C3dObject* object = nullptr;
    if (int32_t err = CreateTriangleMesh(object, database))
        return err;
    auto* mesh = static_cast<C3dTriangleMesh*>(object);
    // Unlike the create command, the conversion neither picks a preset material nor generates UVs
    // here.
    if (GenerateStone(*mesh) != kNoErr) {
        DisposeObject(mesh);
        return kErrOutOfMemory;
    }
    C3dObject::SetAttributeFlag(C3dObject::kStone, mesh, true);
    host.FitObjectToBox(DoubledStoneExtent(*mesh), mesh);
    BakeObjectSize(mesh);
    if (int32_t err = host.ConvertObjectInto(oldObject, mesh)) {
        DisposeObject(mesh);
        return err;
    }
    host.AdjustConvertedLightMaterial(oldObject, mesh);
    mesh->SetFamily(kStoneFamily);
    host.CopyPlacementForConversion(oldObject, mesh);
    // The stone flag is set a second time, now with the solid flag, after the steps that carry
    // values over from the old object, so both hold whatever those steps did to the attributes.
    C3dObject::SetAttributeFlag(C3dObject::kStone | C3dObject::kSolid, mesh, true);
    newObject = mesh;
    return host.ReplaceConvertedObject(oldObject, mesh);
}

// The static flag stops a second launch from starting while the first is still inside the chooser
// or the start call; such a call returns 0. Having nothing installed counts as handled, so the
// caller has no error to show.
int32_t LaunchPosewright(CCreateCommandHost& host, bool restart)
{
    static bool launching = false;
    if (launching)
        return kNoErr;
    // Only the two low bits count. A value of 1 gives mode 1 and 2 gives mode 2; with 3 both are
    // present, so mode 1 is the starting value handed to the chooser.
    const uint32_t installed = host.PosewrightInstallations() & 3u;
    if (!installed)
        return kStatusHandled;
    launching = true;
    int32_t mode = (installed & 1u) ? 1 : 2;
    if (installed == 3u)
        if (int32_t err = host.ChoosePosewright(mode)) {
            launching = false;
            return err;
        }
    // A failed start is reported to the user here and the result is still handled. Only the
    // chooser's error goes back to the caller.
    if (!host.StartPosewright(mode, restart))
        host.ShowError("Error launching Posewright!");
    launching = false;
    return kStatusHandled;
}

// ---- Plain create-palette commands -------------------------------------------------------------

namespace {

// The recipe rows hold plain function pointers without arguments, so each shape class gets its own
// instance of this function.
template <class T>
C3dObject* NewPaletteObject()
{
    return NewValidEntity<T>();
}

// The lying picture face is unbounded (its particle mode) while Control is held as it is made.
bool (*gCreateControlHeld)() = nullptr;
// Outside RunCreateRecipe the pointer is null, and the bit is then cleared. Since the test reads
// the key itself, a lying face reached from "2d Vface" with Control is unbounded too.
void PrepareLyingFace(C3dObject* object)
{
    C3dObject::SetStateFlags(C3dSquare::kParticleMode, object, gCreateControlHeld && gCreateControlHeld());
}

constexpr double kCreateZTurn = 1.570796326795;
const C3dVector kCreateNoTurn(0, 0, 0);
const C3dVector kCreateXTurn(kCreateQuarterTurn, 0, 0);

const SCreatePaletteEntry kCreatePaletteEntries[] = {
    {"sphere", "sphere", 0, &NewPaletteObject<C3dSphere>, {2, 2, 2}, kCreateNoTurn, false, {0, 1, 0}, 1, 0},
    {"squashed sphere", "sphere", SCreatePaletteEntry::kControl, &NewPaletteObject<C3dSphere>, {2, 2, 1},
     kCreateXTurn, true, {0, 0.5, 0}, 1, 0},
    {"ellipsoid", "sphere", SCreatePaletteEntry::kShift, &NewPaletteObject<C3dSphere>, {2, 4, 2}, kCreateNoTurn,
     false, {0, 2, 0}, 1, 0},
    {"cube", "cube", 0, &NewPaletteObject<C3dCube>, {2, 2, 2}, kCreateNoTurn, false, {0, 1, 0}, 0, 0},
    {"brickoid", "cube", SCreatePaletteEntry::kControl, &NewPaletteObject<C3dCube>, {0.5, 0.5, 2}, kCreateNoTurn,
     false, {0, 0.25, 0}, 0, 0},
    {"stretched cube", "cube", SCreatePaletteEntry::kShift, &NewPaletteObject<C3dCube>, {1, 4, 2}, kCreateNoTurn,
     false, {0, 2, 0}, 0, 0},
    {"pyramid", "pyramid", 0, &NewPaletteObject<C3dPyramid>, {2, 2, 2}, kCreateNoTurn, false, {0, 1, 0}, 11, 0},
    {"squashed pyramid", "pyramid", SCreatePaletteEntry::kControl, &NewPaletteObject<C3dPyramid>, {2, 0.5, 2},
     kCreateNoTurn, false, {0, 0.25, 0}, 11, 0},
    {"stretched pyramid", "pyramid", SCreatePaletteEntry::kShift, &NewPaletteObject<C3dPyramid>, {1, 4, 2},
     kCreateNoTurn, false, {0, 2, 0}, 11, 0},
    {"cone", "cone", 0, &NewPaletteObject<C3dCone>, {2, 2, 2}, kCreateNoTurn, false, {0, 1, 0}, 7, 0},
    {"squashed cone", "cone", SCreatePaletteEntry::kControl, &NewPaletteObject<C3dCone>, {1, 4, 1}, kCreateXTurn,
     true, {0, 0.5, 0}, 7, 0},
    {"stretched cone", "cone", SCreatePaletteEntry::kShift, &NewPaletteObject<C3dCone>, {1, 4, 2}, kCreateNoTurn,
     false, {0, 2, 0}, 7, 0},
    {"cylinder", "cylinder", 0, &NewPaletteObject<C3dCylinder>, {2, 2, 2}, kCreateNoTurn, false, {0, 1, 0}, 12, 0},
    {"squashed cylinder", "cylinder", SCreatePaletteEntry::kControl, &NewPaletteObject<C3dCylinder>, {2, 0.5, 2},
     kCreateNoTurn, false, {0, 0.25, 0}, 12, 0},
    {"stretched cylinder", "cylinder", SCreatePaletteEntry::kShift, &NewPaletteObject<C3dCylinder>, {2, 4, 1},
     kCreateNoTurn, false, {0, 2, 0}, 12, 0},
    {"tuboid", "cylinder", SCreatePaletteEntry::kControl | SCreatePaletteEntry::kShift,
     &NewPaletteObject<C3dCylinder>, {0.5, 4, 0.5}, {0, 0, kCreateZTurn}, true, {0, 0.25, 0}, 12, 0},
    {"2d Hdisk", "2d Hdisk", 0, &NewPaletteObject<C3dCircle>, {2, 0, 2}, kCreateNoTurn, false, {0, 0.25, 0}, 13, 0},
    {"2d Hdisk", "2d Vdisk", SCreatePaletteEntry::kControl, &NewPaletteObject<C3dCircle>, {2, 0, 2}, kCreateNoTurn,
     false, {0, 0.25, 0}, 13, 0},
    {"2d Vdisk", "2d Vdisk", 0, &NewPaletteObject<C3dCircle>, {2, 0, 2}, kCreateXTurn, true, {0, 1, 0}, 13, 0},
    {"metaball", "metaball", 0, &NewPaletteObject<C3dBlob>, {2, 2, 2}, kCreateNoTurn, false, {0, 1, 0}, 21, 0},
    // Picture faces: the upright one of aspect 1, and the lying one (unbounded with Control).
    {"2d Hface", "2d Hface", 0, &NewPaletteObject<C3dSquare>, {2, 0, 2}, kCreateNoTurn, false, {0, 0.25, 0}, 14, 0,
     &PrepareLyingFace, -1.0},
    {"2d Hface", "2d Vface", SCreatePaletteEntry::kControl, &NewPaletteObject<C3dSquare>, {2, 0, 2}, kCreateNoTurn,
     false, {0, 0.25, 0}, 14, 0, &PrepareLyingFace, -1.0},
    {"2d Vface", "2d Vface", 0, &NewPaletteObject<C3dSquare>, {2, 0, 2}, kCreateXTurn, true, {0, 1, 0}, 14, 0},
};

// The radii fix the proportions only, because the fit sets the final size. A tube of radius 1
// around a ring of radius 3 is 8 wide and 2 high, the same 4 to 1 as the recipe's box of 2 by 0.5,
// so the fit shrinks it evenly.
void PrepareNewTorus(C3dObject* object)
{
    auto* torus = static_cast<C3dTorus*>(object);
    torus->SetMinorRadius(1.0);
    torus->SetMajorRadius(3.0);
}

} // namespace

CCreateCommandHost* sCreateHost = nullptr;

C3dVector PictureFaceSize(double aspect)
{
    if (!(aspect > 0.0) || !std::isfinite(aspect))
        aspect = 1.0;
    return aspect >= 1.0 ? C3dVector(2.0 * aspect, 0, 2) : C3dVector(2, 0, 2.0 / aspect);
}

int32_t CreatePictureFaceCommand(CCreateCommandHost& host, int32_t width, int32_t height)
{
    // The lookup cannot come back null, since the table has a "2d Vface" row without keys; that
    // row must stay for this dereference to hold.
    const SCreatePaletteEntry* face = FindCreatePaletteEntry("2d Vface", false, false);
    // Both sizes must be positive before they are divided, so a picture without a size gets a
    // square face. The casts keep the division from dropping the fraction.
    const double aspect = width > 0 && height > 0 ? double(width) / double(height) : 1.0;
    return RunCreateRecipe(host, *face, PictureFaceSize(aspect), 2);
}

namespace {

C3dObject* CreateCommandsNewLattice() { return CreateQuarnHeightField(true); }

} // namespace

// Follows the terrain command with a symmetric height field and a 2 by 2 by 2 box. A null random15
// falls back to the C library's generator.
int32_t CreateSymmetricLatticeCommand(CCreateCommandHost& host, int (*random15)())
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, CreateCommandsNewLattice, 1))
        return err;
    auto* lattice = dynamic_cast<C3dHeightField*>(object);
    if (!lattice) {
        DisposeObject(object);
        return kErrFailedCreation;
    }
    // Set before InitGrid, so the grid is initialised with the flag already in place.
    lattice->symmetric = 1;
    if (int32_t err = lattice->InitGrid(nullptr)) {
        DisposeObject(lattice);
        return err;
    }
    // The preset is optional: with Control, or when it cannot be made, the lattice keeps the
    // material it was created with and the command goes on.
    if (!host.ControlKeyDown()) {
        C3dAnimBase* material = nullptr;
        if (host.MakeRandomPresetMaterial(material, TerrainPresetForRandom(RandomUnit15(random15))) == kNoErr &&
            material)
            lattice->SetMaterial(material);
    }
    // The clip level changes after the grid was made, so the bounds are renewed before the fit
    // measures the lattice.
    lattice->clipMin = 0.03;
    lattice->UpdateBounds();
    host.FitObjectToBox(C3dVector(2, 2, 2), lattice);
    // The lattice keeps what its origin matrix had: its size multiplies in.
    C3dObjectTransform& t = lattice->GetTransform();
    t.originMatrix *= t.mainMatrix;
    t.validBits = 0;
    t.mainMatrix.SetIdentity(false);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, lattice, true);
    C3dVector position(0, 1, 0);
    host.GetNewObjectPosition(position);
    host.PlaceAtWorldPosition(lattice, position, false, false);
    lattice->SetFamily(0);
    host.NameNewObject(6, lattice);
    if (host.AnimationMode()) {
        host.ExtendDurationToCurrent();
        const double now = host.Document() ? host.Document()->CurrentKeyTime() : 0.0;
        uint8_t changed = 0;
        if (int32_t err = lattice->SetKeysInRange(&now, &changed, 7, 11))
            return err;
    }
    return host.ObjectCreated(lattice);
}

// The quarter turn stands the ring on its edge, so its width of 2 becomes its height and the
// default y is 1. The entry lies outside the table because the torus has no key variants.
const SCreatePaletteEntry kTorusPaletteEntry = {
    "torus", "torus", 0, &NewTorus, {2, 0.5, 2}, kCreateXTurn, true, {0, 1, 0}, 8, 0, &PrepareNewTorus};

// Tries the base name with the held keys, then the base's plain row, then the variants by their
// own names. "cube" with both keys counts as Shift and gives "stretched cube"; "2d Vdisk" with
// Control gives the lying disk; "metaball" with Shift falls back to its plain row. An unknown or
// null name gives null.
const SCreatePaletteEntry* FindCreatePaletteEntry(const char* element, bool control, bool shift)
{
    if (!element)
        return nullptr;
    const std::string name(element);
    uint32_t keys = 0;
    // Shift wins over Control, but for the cylinder, which has a form of its own for both.
    if (control && shift)
        keys = name == "cylinder" ? uint32_t(SCreatePaletteEntry::kControl | SCreatePaletteEntry::kShift)
                                  : uint32_t(SCreatePaletteEntry::kShift);
    else if (control)
        keys = SCreatePaletteEntry::kControl;
    else if (shift)
        keys = SCreatePaletteEntry::kShift;
    // The disks and faces know only Control without Shift; other keys run the plain form.
    if (name == "2d Vdisk" || name == "2d Hdisk" || name == "2d Vface" || name == "2d Hface")
        keys = control && !shift ? uint32_t(SCreatePaletteEntry::kControl) : 0u;
    const SCreatePaletteEntry* plain = nullptr;
    if (name == "torus")
        return &kTorusPaletteEntry;
    for (const SCreatePaletteEntry& e : kCreatePaletteEntries) {
        if (name != e.base)
            continue;
        if (e.keys == keys)
            return &e;
        if (e.keys == 0)
            plain = &e;
    }
    // Returned only after the whole table has been searched, so a row with matching keys wins
    // wherever it stands. A name that is no base leaves this null and goes on to the variants.
    if (plain)
        return plain;
    // The variants by their own names ("stretched pyramid", "ellipsoid", ...), whatever the keys.
    for (const SCreatePaletteEntry& e : kCreatePaletteEntries)
        if (name == e.name)
            return &e;
    return nullptr;
}

int32_t RunCreatePaletteCommand(CCreateCommandHost& host, const SCreatePaletteEntry& entry)
{
    return RunCreateRecipe(host, entry, entry.size, 1);
}

// The order of the steps matters. Preparing comes before the fit because it can change the
// proportions, as the torus radii do; the turn comes before the bake so that it becomes part of
// the origin matrix; and placing comes last because the bake resets the main matrix.
int32_t RunCreateRecipe(CCreateCommandHost& host, const SCreatePaletteEntry& entry, const C3dVector& size,
                        int32_t materialMode)
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, entry.callback, materialMode))
        return err;
    if (entry.prepare) {
        // The prepare hook takes a plain function pointer, and a lambda converts to one only
        // without captures, so the host travels through sCreateHost. Both pointers are null again
        // right after the hook.
        const auto control = [] { return sCreateHost && sCreateHost->ControlKeyDown(); };
        sCreateHost = &host;
        gCreateControlHeld = +control;
        entry.prepare(object);
        gCreateControlHeld = nullptr;
        sCreateHost = nullptr;
    }
    host.FitObjectToBox(size, object);
    if (entry.turned)
        host.ReapplyPlacement(entry.rotation, object);
    BakeObjectSize(object);
    C3dVector position = entry.position;
    // The offset applies only when the host supplied a position. The lying face with its offset of
    // -1 then goes 1 below the point the host chose, while its default of y = 0.25 is used as it
    // stands.
    if (host.GetNewObjectPosition(position))
        position.y += entry.inViewOffset;
    host.PlaceAtWorldPosition(object, position, false, false);
    object->SetFamily(entry.family);
    host.NameNewObject(entry.nameTemplate, object);
    return host.ObjectCreated(object);
}

// Splits the range 0 to 1 into four quarters, one preset each. A limit belongs to the quarter
// above it: 0.25 gives 50, and 1.0, which RandomUnit15 can return, gives 49.
int32_t TerrainPresetForRandom(double r)
{
    if (r < 0.25)
        return 47;
    if (r < 0.5)
        return 50;
    if (r < 0.75)
        return 48;
    return 49;
}

namespace {

C3dObject* CreateCommandsNewTerrain() { return CreateQuarnHeightField(false); }

// The C standard promises only that RAND_MAX is at least 32767, so the mask cuts larger values
// down to 15 bits.
int CreateCommandsRandom15() { return std::rand() & 0x7FFF; }

} // namespace

// The default y of 1 is half the height of the 8 by 2 by 8 box. The size is baked by
// multiplication, since the origin matrix already holds the grid's own scale.
int32_t CreateTerrainCommand(CCreateCommandHost& host, int (*random15)())
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, CreateCommandsNewTerrain, 1))
        return err;
    auto* terrain = dynamic_cast<C3dHeightField*>(object);
    if (terrain == nullptr) {
        DisposeObject(object);
        return kErrFailedCreation;
    }
    if (int32_t err = terrain->InitGrid(nullptr)) {
        DisposeObject(terrain);
        return err;
    }
    // A number is drawn only without Control, so a caller that supplies its own sequence sees it
    // advance by one step or by none.
    if (!host.ControlKeyDown()) {
        const double r = RandomUnit15(random15);
        C3dAnimBase* material = nullptr;
        if (host.MakeRandomPresetMaterial(material, TerrainPresetForRandom(r)) == kNoErr && material)
            terrain->SetMaterial(material);
    }
    host.FitObjectToBox(C3dVector(8, 2, 8), terrain);
    BakeObjectSize(terrain);
    C3dVector position(0, 1, 0);
    host.GetNewObjectPosition(position);
    host.PlaceAtWorldPosition(terrain, position, false, false);
    terrain->ClearFamily();
    host.NameNewObject(5, terrain);
    if (host.AnimationMode()) {
        host.ExtendDurationToCurrent();
        // Keys go at the document's current time, or at 0 without a document. The duration is
        // extended first.
        const double now = host.Document() ? host.Document()->CurrentKeyTime() : 0.0;
        uint8_t changed = 0;
        if (int32_t err = terrain->SetKeysInRange(&now, &changed, 7, 11))
            return err;
    }
    return host.ObjectCreated(terrain);
}

// ---- Host defaults ------------------------------------------------------------------------------

int32_t CCreateCommandHost::SelectedObjects(std::vector<C3dObject*>& out)
{
    // Cleared first, so without a document the caller gets 0 and an empty list and not an old one.
    // The list holds plain pointers and owns nothing.
    out.clear();
    C3dDocument* document = Document();
    if (!document)
        return kNoErr;
    C3dObjectTable& table = document->SelectionTable();
    try {
        for (uint32_t i = 0; i < table.Used(); ++i)
            out.push_back(*table[i]);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

// Takes the action over from the caller. Without a document there is no undo manager to keep it,
// so it is deleted here and must not be used after the call.
int32_t CCreateCommandHost::PostAction(CUndoableAction* action)
{
    C3dDocument* document = Document();
    if (!document) {
        delete action;
        return kNoErr;
    }
    return document->UndoManager().PostAction(action);
}

namespace {
struct SCreateCommandsNameTemplate {
    uint32_t family;
    uint32_t type;
    int32_t index;
};
constexpr uint32_t kCreateCommandsStoneFlag = 0x40000;
// Both codes are needed for a match, because some types occur in both families: 'cube' is entry 0
// under '3dob' and 16 under 'lght'. The two mesh types share entry 10.
const SCreateCommandsNameTemplate kCreateCommandsNameTemplates[] = {
    {FourCC("3dob"), FourCC("cube"), 0},  {FourCC("3dob"), FourCC("sphr"), 1},
    {FourCC("3dob"), FourCC("plne"), 2},  {FourCC("3dob"), FourCC("slab"), 3},
    {FourCC("3dob"), FourCC("pmsh"), 10}, {FourCC("3dob"), FourCC("tmsh"), 10},
    {FourCC("3dob"), FourCC("hfld"), 5},  {FourCC("3dob"), FourCC("symh"), 6},
    {FourCC("3dob"), FourCC("cone"), 7},  {FourCC("3dob"), FourCC("toru"), 8},
    {FourCC("3dob"), FourCC("grou"), 9},  {FourCC("3dob"), FourCC("pyra"), 11},
    {FourCC("3dob"), FourCC("cylr"), 12}, {FourCC("3dob"), FourCC("circ"), 13},
    {FourCC("3dob"), FourCC("sqre"), 14}, {FourCC("3dob"), FourCC("path"), 15},
    {FourCC("lght"), FourCC("cube"), 16}, {FourCC("lght"), FourCC("sphr"), 17},
    {FourCC("lght"), FourCC("cone"), 18}, {FourCC("lght"), FourCC("pyrm"), 19},
    {FourCC("lght"), FourCC("cyln"), 20}, {FourCC("3dob"), FourCC("blob"), 21},
    {FourCC("3dob"), FourCC("tree"), 22},
};
} // namespace

int32_t ObjectNameTemplate(const C3dObject* object)
{
    if (!object)
        return -1;
    const uint32_t family = object->FamilyCode();
    const uint32_t type = object->TypeCode();
    for (const SCreateCommandsNameTemplate& entry : kCreateCommandsNameTemplates) {
        if (entry.family != family || entry.type != type)
            continue;
        // Entry 10 covers both mesh types, and a mesh with the stone flag gets 4 instead, the same
        // entry that CreateStoneCommand passes when it names its mesh.
        if (entry.index == 10 && C3dObject::TestAttributeFlag(object, kCreateCommandsStoneFlag))
            return 4;
        return entry.index;
    }
    return -1;
}

int32_t CCreateCommandHost::NameObjectByType(C3dObject* object)
{
    if (!object || !object->IsValid())
        return kErrGeneric;
    const int32_t index = ObjectNameTemplate(object);
    // A type without a table entry keeps the name it has, and the call still returns 0. Only a
    // null or invalid object is an error.
    if (index >= 0)
        NameNewObject(index, object);
    return kNoErr;
}

int32_t CCreateCommandHost::RebuildSelection()
{
    C3dDocument* document = Document();
    // The leading :: picks the free function. Without it the name would find this member, which
    // takes no argument.
    return document ? ::RebuildSelection(document->Selection()) : kNoErr;
}

int32_t CCreateCommandHost::SelectNewObject(C3dObject* object)
{
    C3dDocument* document = Document();
    // Without a document there is no selection list to enter, so only the object's own selected
    // flag is set.
    if (!document) {
        C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
        return kNoErr;
    }
    SelectObject(document->Selection(), object, false);
    return kNoErr;
}

// ---- Planes ------------------------------------------------------------------------------------

namespace {

// One plane command: the infinite plane (variant 0) or the slab (variant 1) of a name.
struct SPlaneCommand {
    const char* name;
    bool slab;
    C3dVector size;
    double height;        // default y
    double inViewOffset;  // added to y when the object goes in front of the camera
    int32_t family;
    int32_t nameTemplate;
    int32_t preset;       // preset material entry; below x = 0.5 the first, else the second
    int32_t presetHigh;
};

// The name and the slab flag together pick a row, and each name has a row for both forms. The
// infinite ground starts 1/1024 above zero, so it does not coincide with the plane
// AddDefaultGround lays at y = 0. Rows with the same preset twice always give that preset.
const SPlaneCommand kPlaneCommands[] = {
    {"ground plane", false, {16, 0, 16}, 1.0 / 1024.0, -1.5, 0, 2, 47, 50},
    {"ground plane", true, {16, 2, 16}, 0.9977, -2.5, 0, 3, 47, 47},
    {"water plane", false, {8, 0, 8}, 1.0, -1.0, 2, 2, 55, 55},
    {"water plane", true, {8, 2, 8}, 0.0, -2.0, 2, 3, 55, 55},
    {"cloud plane", false, {8, 0, 8}, 4.0, 1.0, 8, 2, 5, 5},
    {"cloud plane", true, {8, 2, 8}, 5.0, 2.0, 8, 3, 9, 6},
};

// The water plane's state bit that the ray tracer treats specially.
constexpr uint32_t kPlaneWaterSurface = 0x40;

C3dObject* CreateCommandsNewPlane() { return NewValidEntity<C3dPlane>(); }
C3dObject* CreateCommandsNewSlab() { return NewValidEntity<C3dSlab>(); }

} // namespace

// Gives 0 to 1 with both ends included, so callers must allow for exactly 1.0; 16384 gives just
// over 0.5. The mask also applies to a supplied generator, which keeps negative or larger values
// in range.
double RandomUnit15(int (*random15)())
{
    const int r = (random15 ? random15() : CreateCommandsRandom15()) & 0x7FFF;
    return r / 32767.0;
}

// Says nothing about plane or slab. Because the table has both forms of each name, a true result
// means CreatePlaneCommand finds a row for either one.
bool IsPlaneCommand(const char* element)
{
    for (const SPlaneCommand& c : kPlaneCommands)
        if (element && std::string(element) == c.name)
            return true;
    return false;
}

int32_t CreatePlaneCommand(CCreateCommandHost& host, const char* element, bool slab, bool shift,
                           int (*random15)())
{
    const SPlaneCommand* command = nullptr;
    for (const SPlaneCommand& c : kPlaneCommands)
        if (element && std::string(element) == c.name && c.slab == slab)
            command = &c;
    // Also reached for a null element. Nothing has been created yet, so there is nothing to undo.
    if (!command)
        return kErrInvalidParameter;
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, slab ? CreateCommandsNewSlab : CreateCommandsNewPlane, 1))
        return err;
    host.FitObjectToBox(command->size, object);
    BakeObjectSize(object);
    C3dVector position(0, command->height, 0);
    if (host.GetNewObjectPosition(position))
        position.y += command->inViewOffset;
    // Two planes never lie exactly on each other.
    position.y += RandomUnit15(random15) * 0.001;
    host.PlaceAtWorldPosition(object, position, false, false);
    object->SetFamily(command->family);
    host.NameNewObject(command->nameTemplate, object);
    const bool control = host.ControlKeyDown();
    if (!control) {
        // This is the second number drawn, after the small height offset, so the order decides
        // what a supplied sequence produces. For the cloud slab 0.3 gives preset 9 and 0.7 gives
        // 6.
        const int32_t preset = RandomUnit15(random15) < 0.5 ? command->preset : command->presetHigh;
        C3dAnimBase* material = nullptr;
        if (host.MakeRandomPresetMaterial(material, preset) == kNoErr && material)
            object->SetMaterial(material);
    }
    // Only the infinite water plane is concerned. The bit is set with Control and Shift together
    // and cleared otherwise, and Control has by then also kept the preset material away.
    if (!slab && std::string(element) == "water plane")
        C3dObject::SetStateFlags(kPlaneWaterSurface, object, control && shift);
    return host.ObjectCreated(object);
}

// ---- The default path -------------------------------------------------------------------------

void SetPathVertexFlags(uint32_t mask, CPathVertex& vertex, bool on)
{
    vertex.flags = on ? (vertex.flags | mask) : (vertex.flags & ~mask);
}

// Lays out the vertices, then shifts them so that the centre of their box is at the origin. With
// the button held they are three points on a straight line and count is ignored. Otherwise they
// zigzag between y = -1 and y = 1, with 2 * (count / 2 + 1) points, so an odd count gives as many
// as the even one below it.
int32_t MakeDefaultPathVertices(C3dPath* path, uint32_t count, bool buttonHeld)
{
    if (!path)
        return kErrInvalidParameter;
    const auto append = [path](double x, double y) {
        C3dLocation at;
        at.position = C3dVector(x, y, 0.0);
        return path->AppendVertexAt(at);
    };
    if (buttonHeld) {
        for (double x : {-1.0, 0.0, 1.0})
            if (int32_t err = append(x, 0.0))
                return err;
    } else {
        // With a count of 2, x starts at -1 and is raised before each point: (0, -1), (1, 1), (2,
        // -1), (3, 1). Their centre is (1.5, 0), so after the shift they lie at x = -1.5, -0.5,
        // 0.5 and 1.5.
        float x = float(-double(count) * 0.5);
        for (uint32_t i = 0; i <= count / 2; ++i) {
            x += 1.0f;
            if (int32_t err = append(x, -1.0))
                return err;
            x += 1.0f;
            if (int32_t err = append(x, 1.0))
                return err;
        }
    }
    const SBoundingBox& b = path->LocalBounds();
    // Worked out once as values, because the box is only a reference into the path whose vertices
    // are about to move.
    const C3dVector centre((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
    // A table shared with an animation key is copied before it changes.
    if (path->vertices.MakePrivate() != kNoErr || path->HoldVertexTable())
        return kErrOutOfMemory;
    // Runs while the vertex table is held, and nothing returns between here and the release. The
    // assignment replaces all of a vertex's flags and does not add to them.
    for (CPathVertex& v : path->vertices.Get()->vertices) {
        v.location.position = v.location.position - centre;
        v.flags = 1;
    }
    C3dObjectTransform& t = path->GetTransform();
    t.validBits = 0;
    t.mainMatrix.Translate(-centre.x, -centre.y, -centre.z);
    path->ReleaseVertexTable();
    path->current.index = -1;
    // Renewed from the moved vertices, because CreateDefaultPathCommand reads these bounds next to
    // choose the path's size.
    path->UpdateBounds();
    return kNoErr;
}

namespace {

C3dObject* CreateCommandsNewDefaultPath() { return dynamic_cast<C3dObject*>(NewQuarnPath()); }

constexpr int32_t kDefaultPathNameTemplate = 15;

} // namespace

// Makes the path in the plane z = 0, fits it to twice its extent and places it at a default height
// of 2. In animation mode it sets its key at the current time without extending the duration,
// unlike the terrain and lattice commands.
int32_t CreateDefaultPathCommand(CCreateCommandHost& host, bool buttonHeld)
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, &CreateCommandsNewDefaultPath, 0))
        return err;
    auto* path = dynamic_cast<C3dPath*>(object);
    if (!path)
        return kErrFailedCreation;
    C3dObject::SetAttributeFlag(kOutOfSceneBounds, path, true);
    if (int32_t err = MakeDefaultPathVertices(path, 2, buttonHeld))
        return err;
    const SBoundingBox& b = path->LocalBounds();
    host.FitObjectToBox(C3dVector(2 * (b.max.x - b.min.x), 2 * (b.max.y - b.min.y), 2 * (b.max.z - b.min.z)), path);
    C3dObjectTransform& t = path->GetTransform();
    t.validBits = 0;
    // The origin matrix is overwritten here, not multiplied as in BakeObjectSize, so whatever it
    // held is dropped. A type whose origin matrix already carries a scale has to use
    // BakeObjectSize.
    t.originMatrix = t.mainMatrix;
    C3dObject::SetObjectFlags(0x80000000u, path, true);
    t.validBits = 0;
    t.mainMatrix.SetIdentity(false);
    C3dVector position(0, 2, 0);
    host.GetNewObjectPosition(position);
    host.PlaceAtWorldPosition(path, position, false, false);
    path->SetFamily(0);
    host.NameNewObject(kDefaultPathNameTemplate, path);
    if (host.AnimationMode()) {
        const double now = host.Document() ? host.Document()->CurrentKeyTime() : 0.0;
        uint8_t changed = 0;
        if (int32_t err = path->SetKeyAtTime(&now, &changed, 7))
            return err;
    }
    return host.ObjectCreated(path);
}
