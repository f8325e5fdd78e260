// The scene of an editor preview: its ground, the stock shapes of the preview menu, the two
// cameras and the own sky, and how a shape choice passes the shown material along.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/GroupMaterial.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyFlags.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/view/PreviewObject.h"

namespace {

// Written with twelve decimals, as the menu's shapes were always placed, not as half pi.
constexpr double kPreviewQuarterTurn = -1.570796326795;
// Also the half width of the band around height 0 in which PreviewCopyOf moves a body off the
// ground.
constexpr double kPreviewGroundClearance = 0.001;
// Minus 45 degrees in radians, the starting yaw of both the view camera and the own camera.
constexpr double kPreviewCameraYaw = -0.7853981633973;
// 60 degrees in single precision.
constexpr double kPreviewViewAngle = 1.0471973419189453;
constexpr uint32_t kPreviewCameraFlags = 0x0e000000;
constexpr float kPreviewGroundAmbient = 0.1965f;
// Where the view stands with nothing shown, and before a shown object of largest extent e.
const C3dVector kPreviewEmptyViewPosition(0.0, 2.25, -5.596194077713);
constexpr double kPreviewViewHeight = 1.3;
// Multiplied by the largest extent: an object 2.5 across puts the view at z = -4.5.
constexpr double kPreviewViewDistance = -1.8;
// A forced framing never looks at a point lower than this.
constexpr double kPreviewLowestAim = 0.1;
// The key light stands this far below the shown object's position.
constexpr double kPreviewLightDrop = 1.24;
constexpr uint32_t kPreviewGroundMaterialFlag = 0x80;
// What a camera change tells the camera's views.
constexpr uint32_t kPreviewCameraChanged = 6;

// The terrain of the shape menu: a new terrain's random grid, 2.5 across and 1 high, standing
// on the ground like the other shapes. A terrain is sized through its origin scale (grid cells
// and elevation steps to scene units), as it sizes itself for its grid.
constexpr double kPreviewTerrainWidth = 2.5;
constexpr double kPreviewTerrainHeight = 1.0;
const C3dVector kPreviewTerrainPosition(0.0, 0.51, 0.0);

} // namespace

// Builds the grid first, then measures its local bounds and derives one scale per axis from them,
// so the result has the wanted size whatever the grid's own units are: a grid 100 wide asked to be
// 2.5 wide gets a scale of 0.025. The bounds must have an extent on each axis, since it is the
// divisor. The caller owns the terrain in out, which stays null on failure.
int32_t MakePreviewTerrain(C3dObject*& out, const C3dVector& size, const C3dVector& position)
{
    out = nullptr;
    C3dHeightField* terrain = CreateHeightField(false);
    if (!terrain)
        return kErrOutOfMemory;
    if (int32_t err = terrain->InitGrid(nullptr)) {
        DisposeObject(terrain);
        return err;
    }
    const SBoundingBox& local = terrain->LocalBounds();
    C3dObjectTransform& t = terrain->GetTransform();
    // The scale is edited in the component form, so the matrix is split into its parts first and
    // rebuilt from them afterwards; without the rebuild the matrix would keep the old scale.
    t.OriginMatrixToParts();
    t.originComponents.Scale.x = size.x / (local.max.x - local.min.x);
    t.originComponents.Scale.y = size.y / (local.max.y - local.min.y);
    t.originComponents.Scale.z = size.z / (local.max.z - local.min.z);
    t.OriginPartsToMatrix();
    // The scale was written straight into the transform, so the cached bounds have to be marked
    // stale by hand before the terrain is placed.
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale | C3dObject::kWorldBoundsStale, terrain, true);
    terrain->PlaceAtWorldPosition(position, false, false);
    out = terrain;
    return kNoErr;
}

namespace {

// The preview's torus: a tube of radius 1 on a ring of radius 3, laid flat by its placement.
int32_t CreatePreviewTorusShape(C3dObject*& out, C3dBaseSys*)
{
    if (const int32_t err = CreateTorus(out, nullptr))
        return err;
    // The cast relies on CreateTorus having made a C3dTorus.
    auto* torus = static_cast<C3dTorus*>(out);
    torus->SetMinorRadius(1.0);
    torus->SetMajorRadius(3.0);
    // The bounds must follow the new radii, because BuildStockShape_ fits the shape to its box
    // right afterwards.
    torus->UpdateBounds();
    return kNoErr;
}

// Gives the terrain the signature of the other creators so that it can stand in the shape table.
// It comes back sized and positioned, which is why its row there is not placed again.
int32_t CreatePreviewTerrain(C3dObject*& out, C3dBaseSys*)
{
    return MakePreviewTerrain(out, C3dVector(kPreviewTerrainWidth, kPreviewTerrainHeight, kPreviewTerrainWidth),
                              kPreviewTerrainPosition);
}

struct SPreviewStockShape {
    int32_t (*create)(C3dObject*&, C3dBaseSys*);
    bool placed;           // else the shape keeps the placement it is made with
    // The order matters because each step works on the transform that the step before it left.
    bool sizeFirst;        // size, rotation, position; else position, size, rotation
    C3dVector size;
    C3dVector rotation;
    // For most rows this height is half the shape's size plus 0.01: 2.5 / 2 + 0.01 = 1.26 and 2.3
    // / 2 + 0.01 = 1.16. The torus has a height of its own.
    C3dVector position;
};

// In the order of CPreviewObject::kStockShapeCodes.
const SPreviewStockShape kPreviewStockShapes[CPreviewObject::kStockShapeCount] = {
    {&CreateSphere, true, false, {2.5, 2.5, 2.5}, {0, 0, 0}, {0, 1.26, 0}},
    {&CreateCylinder, true, false, {2.3, 2.3, 2.3}, {0, 0, 0}, {0, 1.16, 0}},
    {&CreateCube, true, false, {2.3, 2.3, 2.3}, {0, 0.23, 0}, {0, 1.16, 0}},
    {&CreateCone, true, false, {2.3, 2.3, 2.3}, {0, 0, 0}, {0, 1.16, 0}},
    {&CreatePyramid, true, true, {2.5, 2.5, 2.5}, {0, 0, 0}, {0, 1.26, 0}},
    {&CreateCircle, true, true, {2.5, 2.5, 2.5}, {kPreviewQuarterTurn, kPreviewQuarterTurn, 0}, {0, 1.26, 0}},
    {&CreateSquare, true, true, {2.5, 2.5, 2.5}, {kPreviewQuarterTurn, kPreviewQuarterTurn, 0}, {0, 1.26, 0}},
    {&CreatePreviewTorusShape, true, true, {2.5, 0.75, 2.5}, {kPreviewQuarterTurn, kPreviewQuarterTurn, 0}, {0, 1.25, 0}},
    {&CreatePreviewTerrain, false, false, {}, {}, {}},
};

// The result indexes the codes, the creation table and stockShapes_ alike. Codes that name no
// stock shape, such as those of the ground, the sky or an item copy, give -1, so callers test it
// before using it as an index.
int32_t PreviewShapeIndex(uint32_t code)
{
    for (uint32_t i = 0; i < CPreviewObject::kStockShapeCount; ++i)
        if (CPreviewObject::kStockShapeCodes[i] == code)
            return int32_t(i);
    return -1;
}

// Clears every attribute flag, so that the preview flags set afterwards are the whole set and
// nothing is left from an earlier use of the camera.
void ClearCameraFlagWords(C3dCamera& camera)
{
    C3dObject::SetAttributeFlag(~0u, &camera, false);
}

// A material held across a change of the objects that reference it.
class CPreviewMaterialHold {
public:
    // A null material is accepted and makes the hold do nothing.
    explicit CPreviewMaterialHold(C3dAnimBase* material) : material_(material)
    {
        if (material_)
            material_->Reference();
    }
    // When this was the last reference, the objects that used the material have let go of it
    // meanwhile, and it is disposed here.
    ~CPreviewMaterialHold()
    {
        if (material_ && material_->Unreference())
            DisposeObject(material_);
    }
    // A copy would give back the same reference a second time.
    CPreviewMaterialHold(const CPreviewMaterialHold&) = delete;
    CPreviewMaterialHold& operator=(const CPreviewMaterialHold&) = delete;

private:
    C3dAnimBase* material_;
};

} // namespace

// The order must match kPreviewStockShapes row by row. Two positions are also used directly:
// SetupScene builds index 0, the sphere, and BuildPreviewTerrain replaces the last one, the
// terrain.
const uint32_t CPreviewObject::kStockShapeCodes[kStockShapeCount] = {
    FourCC("psph"), FourCC("pcyl"), FourCC("pbox"), FourCC("pcon"),
    FourCC("ppyr"), FourCC("pcir"), FourCC("psqr"), FourCC("ptor"), FourCC("pter"),
};

// The shown object, the current camera and the object table are cleared before the objects behind
// them are disposed, so nothing in the table points at a disposed object. Owned pointers are set
// to null, which makes the method repeatable and lets SetupScene build the scene anew.
void CPreviewObject::ReleaseScene_()
{
    previewed_ = nullptr;
    currentCamera_ = nullptr;
    {
        CHolder holder(&objectTable_, true, true);
        if (holder.IsHeld())
            objectTable_.Remove(0, objectTable_.Used());
    }
    for (C3dObject*& shape : stockShapes_) {
        DisposeObject(shape);
        shape = nullptr;
    }
    DisposeObject(ground_);
    ground_ = nullptr;
    // Gives back the reference SetupScene took for the preview; the material is disposed here if
    // no other holder remains.
    if (groundMaterial_ && groundMaterial_->Unreference())
        DisposeObject(groundMaterial_);
    groundMaterial_ = nullptr;
    DisposeObject(viewCamera_);
    DisposeObject(ownCamera_);
    viewCamera_ = ownCamera_ = nullptr;
    DisposeObject(ownSky_);
    ownSky_ = nullptr;
    DropItemCopy_();
    itemSource_ = nullptr;
    // An image that is not the preview's own stays set, as it is not deleted here.
    if (image_ == ownImage_)
        image_ = nullptr;
    delete ownImage_;
    ownImage_ = nullptr;
}

// Takes the copy out of the lights and disposes it, but leaves objectTable_ and previewed_ alone:
// callers first make sure that neither refers to the copy any more.
void CPreviewObject::DropItemCopy_()
{
    if (!itemCopy_)
        return;
    // A previewed light is among the lights too (RebuildScene).
    CHolder lights(&lightTable_, true, true);
    // Runs from the end because a removal shifts the later entries down. Three entries are visited
    // as 2, 1, 0, and an empty table ends the loop at once.
    for (uint32_t i = lights.IsHeld() ? lightTable_.Used() : 0; i-- > 0;)
        if (*lightTable_[i] == itemCopy_)
            lightTable_.Remove(i, 1);
    DisposeObject(itemCopy_);
    itemCopy_ = nullptr;
}

// Null both for a code that is no stock shape and for a shape not built yet. The preview keeps
// ownership of the result.
C3dObject* CPreviewObject::StockShape(uint32_t code) const
{
    const int32_t i = PreviewShapeIndex(code);
    return i < 0 ? nullptr : stockShapes_[i];
}

// May be called again: the ground, sphere, sun and cameras that exist are kept and reset where
// needed, and the missing ones are created. An error returns at once and leaves what was made in
// the members, where a later call finds it or ReleaseScene_ disposes it.
int32_t CPreviewObject::SetupScene(bool visibleGround, bool withSphere)
{
    // The render parameters keep the objects they render unless the preview shows its own.
    raytraceParm_.SetTables(withSphere ? &objectTable_ : raytraceParm_.ObjectTable(), &lightTable_,
                            raytraceParm_.FlaggedLightTable());
    {
        CHolder holder(&objectTable_, true, true);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        objectTable_.Remove(0, objectTable_.Used());
    }
    previewed_ = nullptr;
    if (!ground_) {
        C3dMaterial* material = nullptr;
        if (int32_t err = CreateMaterialRef(&material))
            return err;
        C3dObject* ground = nullptr;
        if (int32_t err = CreatePlane(ground, nullptr)) {
            DisposeObject(material);
            return err;
        }
        // The preview's own reference beside the ground's. It keeps groundMaterial_ alive while
        // SetPreviewShape gives the ground the shown object's material.
        material->Reference();
        material->SetFlag(kPreviewGroundMaterialFlag, true);
        material->ValueChannel(kMatAmbient).constantA = kPreviewGroundAmbient;
        ground->SetMaterial(material);
        ground->PlaceAtWorldPosition(C3dVector(0, 0, 0), false, false);
        // Stored after everything succeeded, so that after a failure the next call tries to make
        // the ground again.
        ground_ = ground;
        groundMaterial_ = material;
    }
    C3dObject::SetAttributeFlag(C3dObject::kHidden, ground_, !visibleGround);
    // The table is empty here, so the ground takes slot 0. SetPreviewShape and PreviewCopyOf count
    // on this when they remove the shown object from slot 1.
    if (AddObjectTree(ground_, false) == 0)
        return kErrOutOfMemory;
    if (!stockShapes_[0])
        if (int32_t err = BuildStockShape_(0))
            return err;
    if (int32_t err = sunLight_ ? SetupSunLight() : CreateSunLight())
        return err;
    if (!viewCamera_ && CreateCamera(viewCamera_, nullptr) != kNoErr)
        return kErrOutOfMemory;
    if (!ownCamera_ && CreateCamera(ownCamera_, nullptr) != kNoErr)
        return kErrOutOfMemory;
    currentCamera_ = viewCamera_;
    // Nothing is shown yet, so this puts the camera at the empty scene's position.
    ResetViewCamera(0);
    raytraceParm_.SetCamera(currentCamera_);
    // Makes ChooseCamera set up the own camera again the next time it is chosen.
    cameraSet = false;
    // Must be set before the sky is requested below, which reads it to choose between the
    // preview's default sky and the document's settings.
    ownSky = true;
    groundOwnMaterial = true;
    closeUp = false;
    // With no object shown, this call deals with the sky and the sun alone and passes no material
    // on.
    if (int32_t err = SetPreviewShape(FourCC("prns"), nullptr))
        return err;
    if (withSphere) {
        if (int32_t err = SetPreviewShape(FourCC("psph"), nullptr))
            return err;
        // The camera was placed for an empty scene, and the standard place looks past the
        // sphere: stand it before the sphere and aim it there.
        if (viewCamera_)
            FitCameraToObject(*viewCamera_, false, true);
    }
    return RefreshLighting();
}

int32_t CPreviewObject::SetupScene(int32_t width, int32_t height, bool visibleGround, bool withSphere)
{
    if (int32_t err = SetupScene(visibleGround, withSphere))
        return err;
    if (int32_t err = FrameObject(width, height))
        return err;
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch || width <= 0 || height <= 0)
        return kErrOutOfMemory;
    CImParms parms;
    // The new image is made and checked before the old one is deleted, so a failed allocation
    // leaves the previous image in use.
    auto* image = new CImage(CImCreation(scratch, uint32_t(width), uint32_t(height)), parms);
    if (!image->IsValid()) {
        delete image;
        return kErrOutOfMemory;
    }
    if (image_ == ownImage_)
        image_ = nullptr;
    delete ownImage_;
    ownImage_ = image;
    image_ = image;
    SetUpDrawerView_();
    return kNoErr;
}

// Ties the camera, the view grid and the renderer to one size. The grid is computed from the
// camera as it stands, so a change of camera, zoom or position takes effect in the render after
// this has run again.
int32_t CPreviewObject::FrameObject(int32_t width, int32_t height)
{
    // Remembered even when there is no camera yet, so that Reframe_ can repeat the framing at this
    // size later.
    framedWidth_ = width;
    framedHeight_ = height;
    if (!currentCamera_)
        return kErrFailedCreation;
    FillViewgrid(viewGrid_, *currentCamera_, width, height);
    raytraceParm_.SetEnvironment(raytraceParm_.EnvParm(), &viewGrid_);
    raytraceParm_.SetCamera(currentCamera_);
    // The scene as it now stands, its accelerator among it.
    return raytracePreview_.Prepare(width, height);
}

// Works on the preview's own image; without one the call is an error. An unchanged size returns
// early and does not frame the scene again.
int32_t CPreviewObject::ResizeImage(int32_t width, int32_t height)
{
    if (!ownImage_)
        return kErrInvalidParameter;
    if (int32_t(ownImage_->UnitsPerRow()) == width && int32_t(ownImage_->TotalRows()) == height)
        return kNoErr;
    if (width <= 0 || height <= 0 ||
        !ownImage_->Resize(uint32_t(width), uint32_t(height), uint32_t(width) * 4, false, false))
        return kErrOutOfMemory;
    // The view and the render follow the new size.
    if (!currentCamera_)
        return raytracePreview_.Prepare(width, height);
    return FrameObject(width, height);
}

// Frames the scene at the size of the preview's current image, which therefore has to be valid
// first.
int32_t PrepareNanoPreview(CPreviewObject& preview)
{
    CImage* image = preview.Image();
    if (!image || !image->IsValid())
        return kErrOutOfMemory;
    return preview.FrameObject(int32_t(image->UnitsPerRow()), int32_t(image->TotalRows()));
}

// Does nothing until FrameObject has been given a positive size, so shapes and cameras may be
// changed before the first framing. The result of the framing is dropped.
void CPreviewObject::Reframe_()
{
    if (framedWidth_ > 0 && framedHeight_ > 0)
        FrameObject(framedWidth_, framedHeight_);
}

void CPreviewObject::FitCameraToObject(C3dCamera& camera, bool tight, bool force) const
{
    FitCameraTo_(camera, previewed_, tight, force, tight ? 0.3 : 0.5);
}

// Works in two ways. With a shown object and force or tight, the camera stands in front of the box
// on its +z side, level with the centre, and is aimed at it. Otherwise just its position is
// written, on the -z side, and its orientation stays. The share is the part of the object's height
// that sets the distance; the width plays no role.
void CPreviewObject::FitCameraTo_(C3dCamera& camera, C3dObject* shown, bool tight, bool force, double share) const
{
    C3dObjectTransform& transform = camera.GetTransform();
    if ((force || tight) && shown) {
        const SBoundingBox& box = shown->WorldBounds();
        const double height = std::fabs(box.max.y - box.min.y);
        C3dVector centre((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5);
        centre.y = std::max(centre.y, kPreviewLowestAim);
        // An angle that gives no finite distance (0 would put the camera at infinity) takes
        // the standard lens's.
        double half = std::tan(camera.viewAngle / 2.0);
        if (!std::isfinite(half) || half <= 0.0)
            half = std::tan(C3dCamera::kDefaultViewAngle / 2.0);
        // At a share of 0.5 the height just spans the view angle at the front of the box. For a
        // height of 2.5 and 60 degrees that is 0.5 * 2.5 / 0.577, about 2.17. The tight share of
        // 0.3 gives about 1.30, where the angle spans 1.5 of the 2.5.
        const double standOff = share * height / half;
        camera.PlaceAtWorldPosition(C3dVector(centre.x, centre.y, box.max.z + standOff), false, false);
        camera.AimAt(centre, false);
    } else {
        C3dVector at = kPreviewEmptyViewPosition;
        if (shown) {
            const SBoundingBox& box = shown->WorldBounds();
            const double extent = std::max({std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                                            std::fabs(box.max.z - box.min.z)});
            at = C3dVector(0.0, kPreviewViewHeight, kPreviewViewDistance * extent);
        }
        // The matrix is written directly below, so nothing derived from the old one may still
        // count as valid.
        transform.validBits = 0;
        transform.originMatrix.m[3][0] = at.x;
        transform.originMatrix.m[3][1] = at.y;
        transform.originMatrix.m[3][2] = at.z;
    }
    // A call with neither flag marks and announces nothing; that is left to the caller.
    if (force || tight) {
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, &camera, true);
        camera.NotifyChanged(C3dObject::NextSerial(), kPreviewCameraChanged);
    }
}

// What is moved is the key light, not a camera. With nothing shown it is placed from (0, 1, 0):
// its height becomes 1 - 1.24 = -0.24, and z is then lowered by 1.
void CPreviewObject::PlaceViewAtObject()
{
    C3dObject* view = keyLight_;
    if (!view)
        return;
    C3dVector at(0.0, 1.0, 0.0);
    if (previewed_)
        previewed_->GetWorldPosition(at);
    view->PlaceAtWorldPosition(C3dVector(at.x, at.y - kPreviewLightDrop, at.z), false, false);
    C3dObjectTransform& transform = view->GetTransform();
    // The last step in z bypasses the placement methods, so the transform is invalidated, the
    // bounds are marked stale and the views are told by hand.
    transform.validBits = 0;
    transform.originMatrix.m[3][2] -= 1.0;
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, view, true);
    view->NotifyChanged(C3dObject::NextSerial(), kPreviewCameraChanged);
}

// Callers check that the slot is empty first, because storing the new shape would otherwise
// overwrite the pointer to one still owned. The index must be below kStockShapeCount. The slot
// stays null when creation fails.
int32_t CPreviewObject::BuildStockShape_(uint32_t index)
{
    const SPreviewStockShape& s = kPreviewStockShapes[index];
    C3dObject* shape = nullptr;
    if (int32_t err = s.create(shape, nullptr))
        return err;
    if (s.placed) {
        if (s.sizeFirst) {
            shape->FitObjectToBox(s.size);
            shape->ReapplyPlacement(s.rotation);
            shape->PlaceAtWorldPosition(s.position, false, false);
        } else {
            shape->PlaceAtWorldPosition(s.position, false, false);
            shape->FitObjectToBox(s.size);
            shape->ReapplyPlacement(s.rotation);
        }
    }
    stockShapes_[index] = shape;
    return kNoErr;
}

// Rebuilds the table from nothing, with the ground first and the object after it. A null object
// leaves the ground alone in the scene. Ownership does not change: the object replaced here is not
// disposed.
void CPreviewObject::SetPreviewedObject(C3dObject* object, bool withDescendants)
{
    previewed_ = object;
    {
        CHolder holder(&objectTable_, true, true);
        if (!holder.IsHeld())
            return;
        objectTable_.Remove(0, objectTable_.Used());
    }
    if (ground_)
        AddObjectTree(ground_, false);
    // Showing the ground itself must not enter it twice.
    if (object && object != ground_)
        AddObjectTree(object, withDescendants);
    // The scene is prepared with the new table before the render starts over.
    Reframe_();
    raytracePreview_.Restart(1);
}

int32_t CPreviewObject::MakeTorusShape()
{
    const int32_t index = PreviewShapeIndex(FourCC("ptor"));
    if (!stockShapes_[index])
        if (int32_t err = BuildStockShape_(uint32_t(index)))
            return err;
    {
        // SetPreviewedObject reports no failure when the table cannot be held, so that is tested
        // here, where an error can be returned.
        CHolder objects(&objectTable_, true, true);
        if (!objects.IsHeld())
            return kErrOutOfMemory;
    }
    SetPreviewedObject(stockShapes_[index], false);
    return kNoErr;
}

// Shows a duplicate, so the placement and flag changes below do not touch the source. Returns
// kStatusHandled when the copy of this item is already shown, which SetPreviewShape turns into
// success. It reads itemCode_, so the caller sets that beforehand.
int32_t CPreviewObject::PreviewCopyOf(C3dObject* item, bool standardPlacement)
{
    if (!item)
        return kErrGeneric;
    // The copy of this very object stays while it is shown.
    if (itemCopy_ && itemSource_ == item && previewed_ == itemCopy_)
        return kStatusHandled;
    CHolder objects(&objectTable_, true, true);
    CHolder lights(&lightTable_, true, true);
    // Both tables are secured before the copy is made, so a failure here leaves nothing to undo.
    if (!objects.IsHeld() || !lights.IsHeld())
        return kErrOutOfMemory;
    C3dObject* copy = item->Duplicate(nullptr, true, false, false, false, true);
    if (!copy || !copy->IsValid()) {
        DisposeObject(copy);
        return kErrGeneric;
    }
    // The copy of a linked object comes linked to the object's parent in the document: it
    // leaves it, keeping the object's world frame, so the document never holds it.
    if (copy->Parent())
        if (const int32_t err = copy->LinkToParent(nullptr, true, false)) {
            DisposeObject(copy);
            return err;
        }
    const bool light = copy->FamilyCode() == FourCC("lght");
    if (itemCode_ == FourCC("pact") && copy->TypeCode() == FourCC("tree")) {
        // A tree seen as the active object: three times its size, turned a quarter about Y.
        C34Matrix frame = copy->FrameMatrix();
        frame.ScaleColumns(3.0, 3.0, 3.0);
        frame.RotateY(-1.570796);
        copy->SetFrameMatrix(frame);
        C3dObject::SetObjectFlags(0x80000000u, copy, true);
    }
    if (standardPlacement) {
        // Where every light preview puts its subject: above the ground, unturned, within a
        // 2 x 2 x 2 box.
        copy->GetTransform().Reset();
        copy->MoveTo(C3dVector(0.0, 2.0, 0.0));
        copy->FitObjectToBox(C3dVector(2.0, 2.0, 2.0));
        copy->ReapplyPlacement(C3dVector(0.0, 0.0, 0.0));
    } else if (!light) {
        // A body standing at height 0 would lie in the preview's ground: it is lifted off it by a
        // thousandth (one just below it lowered).
        C3dVector at;
        copy->GetWorldPosition(at);
        // A height of 0.0004 becomes 0.001, -0.0004 becomes -0.001, and exactly 0 goes up. A body
        // at 0.5 keeps its place.
        if (at.y > -kPreviewGroundClearance && at.y < kPreviewGroundClearance) {
            at.y = at.y < 0.0 ? -kPreviewGroundClearance : kPreviewGroundClearance;
            copy->SetPosition(at, false);
        }
    }
    if (objectTable_.Used() > 1)
        objectTable_.Remove(1, 1);
    SetPreviewedObject(copy, true);
    // The old copy goes after the new one is shown; in the reverse order previewed_ and the table
    // would for a while refer to a disposed object.
    DropItemCopy_();
    // The preview owns the copy from here on, so an error further down does not dispose it.
    itemCopy_ = copy;
    itemSource_ = item;
    // A light copy lights the scene after the lights there (the second after the sun alone),
    // with the source's light bits; the copy shown before left the lights with it.
    if (light) {
        constexpr uint32_t kLightBits = 0x80203f00u;
        // Cleared first and then set from the source, so that within the mask the copy has exactly
        // the source's bits, whatever the duplication gave it.
        C3dObject::SetObjectFlags(kLightBits, copy, false);
        C3dObject::SetObjectFlags(item->Flags() & kLightBits, copy, true);
        bool listed = false;
        // Keeps the copy from being entered twice, which would make it count as two lights.
        for (uint32_t i = 0; i < lightTable_.Used() && !listed; ++i)
            listed = *lightTable_[i] == copy;
        C3dBase* entry = copy;
        if (!listed && !lightTable_.Grow(entry, 1))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

// One entry point for several kinds of choice: a stock shape, the ground as the subject, a copy of
// an item, the ground's material, or the sky. Most branches then meet in the last block, which
// gives the shown object the material that was shown before. An item code with a null item changes
// nothing and counts as success.
int32_t CPreviewObject::SetPreviewShape(uint32_t code, C3dObject* item)
{
    CHolder objects(&objectTable_, true, true);
    CHolder lights(&lightTable_, true, true);
    if (!objects.IsHeld() || !lights.IsHeld())
        return kErrOutOfMemory;
    // The shown material stays alive while the objects holding it change.
    C3dAnimBase* material = previewed_ ? previewed_->Material() : nullptr;
    // PreviewCopyOf, for example, disposes the previous copy, which may have been the last object
    // using the material. The hold lasts until this method returns.
    CPreviewMaterialHold hold(material);
    const auto dropShown = [this] {
        if (objectTable_.Used() > 1)
            objectTable_.Remove(1, 1);
    };

    if (const int32_t index = PreviewShapeIndex(code); index >= 0) {
        // The shape shown already keeps its place in the table.
        if (stockShapes_[index] && stockShapes_[index] == previewed_) {
            // Returns before the material step, so the shape keeps the material it has.
            ChooseCamera(false);
            return kNoErr;
        }
        if (code == FourCC("ptor")) {
            if (int32_t err = MakeTorusShape())
                return err;
        } else {
            if (!stockShapes_[index])
                if (int32_t err = BuildStockShape_(uint32_t(index)))
                    return err;
            dropShown();
            SetPreviewedObject(stockShapes_[index], false);
        }
        // Remembers the last stock shape, which ApplyPreviewShape goes back to when no item copy
        // is shown.
        shapeCode_ = code;
        ChooseCamera(false);
    } else if (code == FourCC("pgro")) {
        if (ground_ && groundMaterial_) {
            dropShown();
            // With nothing shown before there is no material to pass on, and the ground keeps its
            // own.
            if (material)
                ground_->SetMaterial(material);
            previewed_ = ground_;
        }
        ChooseCamera(false);
    } else if (code == FourCC("pcur") || code == FourCC("plit") || code == FourCC("pact")) {
        if (!item)
            return kNoErr;
        // The copy already shown stays (26).
        const uint32_t kept = itemCode_;
        // Set before the call because PreviewCopyOf treats a tree differently under one of the
        // codes. It is put back when no new copy was made, so that itemCode_ goes on describing
        // the copy that is shown.
        itemCode_ = code;
        if (const int32_t err = PreviewCopyOf(item, code == FourCC("plit"))) {
            itemCode_ = kept;
            return err == kStatusHandled ? kNoErr : err;
        }
        // A light is seen through the view camera, the other items through the own camera.
        ChooseCamera(code != FourCC("plit"));
    } else if (code == FourCC("prng")) {
        if (ground_ && ground_ != previewed_ && groundMaterial_)
            ground_->SetMaterial(groundOwnMaterial ? groundMaterial_ : material);
    } else if (code == FourCC("prns")) {
        if (!ownSky_)
            if (int32_t err = CreateSkyAndTextures(false))
                return err;
        // The sky is made on first need and reused afterwards; sky_ is the one UpdateView
        // evaluates.
        sky_ = ownSky_;
        if (ownSky) {
            ResetPreviewSky(false);
            if (sunLight_)
                SetupSunLight();
        } else {
            // The document's sky and sun as they stand.
            if (C3dSky* documentSky = gLightDocumentSky ? gLightDocumentSky() : nullptr)
                if (int32_t err = C3dSky::CopySettings(ownSky_, documentSky))
                    return err;
            C3dDocument* document = C3dDocument::sCurrentDocument;
            if (auto* sun = document ? dynamic_cast<C3dSunLight*>(document->SunLight()) : nullptr; sun && sunLight_)
                if (int32_t err = CopySunLight(*sun, *sunLight_))
                    return err;
        }
        // Needed after both ways of filling the sky, since each of them just changes settings.
        if (int32_t err = PrepareSky())
            return err;
    }

    if (previewed_) {
        // When nothing was shown before, or it had no material, the new object's own material is
        // used, so the calls below do not strip it.
        if (!material)
            material = previewed_->Material();
        if (ground_ && ground_ != previewed_)
            ground_->SetMaterial(groundOwnMaterial ? groundMaterial_ : material);
        previewed_->SetMaterial(material);
        // A group's members carry materials of their own, so setting the group's alone would not
        // reach them.
        if (previewed_->TypeCode() == FourCC("grou"))
            ApplyMaterialToGroupMembers(previewed_, material);
        RestartRender();
    }
    return kNoErr;
}

// Returns the view camera to its standard lens, flags and angles, then positions it for what is
// shown. A missing camera is no error, so this can run before the cameras exist.
int32_t CPreviewObject::ResetViewCamera(uint8_t option)
{
    C3dCamera* c = viewCamera_;
    if (!c)
        return kNoErr;
    c->viewAngle = kPreviewViewAngle;
    c->filmScale = 1.0;
    c->aspectFactor = 1.0;
    c->panX = c->panY = 0.0;
    c->zoomX = c->zoomY = 1.0;
    ClearCameraFlagWords(*c);
    C3dObject::SetAttributeFlag(kPreviewCameraFlags, c, true);
    c->GetTransform().Reset();
    c->roll = 0.0;
    c->pitch = 0.0;
    c->yaw = kPreviewCameraYaw;
    c->furtherAngle = 0.0;
    // Turns the angles set above into the orientation. It comes before the fit, whose unforced
    // form writes the position and relies on the orientation being right.
    c->UpdateOrientation();
    // A non-zero option frames the shown object tightly.
    FitCameraToObject(*c, option != 0, false);
    // These are the offsets SetUpOwnCamera_ adds, so resetting the view also affects the next
    // setup of the own camera.
    std::memset(cameraOffsets, 0, sizeof cameraOffsets);
    return kNoErr;
}

// The render starts over only if the shadow cache could be reset.
void CPreviewObject::RestartRender()
{
    if (raytracePreview_.ResetShadowCache())
        raytracePreview_.Restart(1);
}

// Applies the current choice again, then the sky. Errors of the single steps are dropped and the
// result is kNoErr, so a caller cannot tell from it whether a shape is shown.
int32_t CPreviewObject::ApplyPreviewShape(const C3dObject* firstSelected)
{
    // The item code counts while the copy is what is shown; after a change to a stock shape,
    // shapeCode_ decides, even if the copy still exists.
    const bool showsItem = itemCopy_ && previewed_ == itemCopy_;
    const uint32_t code = showsItem ? itemCode_ : shapeCode_;
    if ((code == FourCC("pcur") || code == FourCC("pact")) && itemSource_) {
        // The copy of this source is still shown, so it stays as it is and is not duplicated
        // again.
        SetPreviewShape(code, itemSource_);
    } else {
        // A tree being edited is shown on the spare cylinder when nothing is shown yet.
        const int32_t cylinder = PreviewShapeIndex(FourCC("pcyl"));
        if (firstSelected && firstSelected->TypeCode() == FourCC("tree") && !previewed_ &&
            (stockShapes_[cylinder] || BuildStockShape_(uint32_t(cylinder)) == kNoErr)) {
            previewed_ = stockShapes_[cylinder];
            shapeCode_ = FourCC("pcyl");
        }
        SetPreviewShape(showsItem ? code : shapeCode_, showsItem ? itemSource_ : nullptr);
        const int32_t sphere = PreviewShapeIndex(FourCC("psph"));
        // The fallback when the steps above showed nothing: the sphere, built if needed, with the
        // key light set up for it.
        if (!previewed_ && (stockShapes_[sphere] || BuildStockShape_(uint32_t(sphere)) == kNoErr)) {
            previewed_ = stockShapes_[sphere];
            SetupKeyLight(false);
        }
        // Rebuilds the table around the shown object, which the two fallbacks above set without
        // entering it. Descendants are included for an item copy; stock shapes are entered alone.
        if (previewed_)
            SetPreviewedObject(previewed_, previewed_ == itemCopy_);
    }
    SetPreviewShape(FourCC("prns"), nullptr);
    return kNoErr;
}

// Falls back to the view camera when the own one does not exist. The order matters: the camera is
// set up before the scene is framed, because the view grid is computed from it.
void CPreviewObject::ChooseCamera(bool own)
{
    currentCamera_ = own && ownCamera_ ? ownCamera_ : viewCamera_;
    if (currentCamera_)
        raytraceParm_.SetCamera(currentCamera_);
    // Done once, until SetupScene clears cameraSet; later choices find the own camera where it was
    // left.
    if (currentCamera_ && currentCamera_ == ownCamera_ && !cameraSet)
        SetUpOwnCamera_();
    Reframe_();
    PrepareSky();
    SetUpDrawerView_();
}

// Starts from defaults, fits the camera to the shown object and then adds cameraOffsets: entries 0
// to 2 to the position, 3 to the yaw, 4 to the pitch, 5 and 6 to the pan. Starting from defaults
// keeps the offsets from adding up over repeated calls.
void CPreviewObject::SetUpOwnCamera_()
{
    C3dCamera* c = ownCamera_;
    c->SetDefaults();
    ClearCameraFlagWords(*c);
    c->GetTransform().Reset();
    c->furtherAngle = 0.0;
    c->zoomX = c->zoomY = closeUp ? 0.5 : 1.0;
    c->panX = c->panY = 0.0;
    c->yaw = kPreviewCameraYaw;
    c->pitch = 0.0;
    c->roll = 0.0;
    c->UpdateOrientation();
    C3dObject::SetAttributeFlag(kPreviewCameraFlags, c, true);
    FitCameraToObject(*c);
    // The fitted place is taken from the shown object's position, then the stored offsets.
    C3dVector at(0.0, 0.0, 0.0);
    if (previewed_)
        previewed_->GetWorldPosition(at);
    c->OffsetPosition(C3dVector(at.x + cameraOffsets[0], at.y + cameraOffsets[1], at.z + cameraOffsets[2]),
                      false, false);
    // Added to the standard angle: an offset of 0.2 turns the yaw from -0.785 to -0.585.
    c->yaw += cameraOffsets[3];
    c->pitch += cameraOffsets[4];
    c->panX += cameraOffsets[5];
    c->panY += cameraOffsets[6];
    // The angles changed after the fit, so the orientation has to be derived from them again.
    c->UpdateOrientation();
    c->NotifyChanged(C3dObject::NextSerial(), kPreviewCameraChanged);
    raytraceParm_.SetCamera(c);
    cameraSet = true;
}

int32_t CPreviewObject::RefreshLighting()
{
    // Set before the framing, which reads the camera; set afterwards, the close-up would not show
    // until the next framing.
    if (currentCamera_)
        currentCamera_->zoomX = currentCamera_->zoomY = closeUp ? 0.5 : 1.0;
    Reframe_();
    PrepareSky();
    RestartRender();
    return kNoErr;
}

// Changes the settings of the own sky without preparing it; SetPreviewShape calls PrepareSky
// afterwards. Without an own sky it succeeds and does nothing.
int32_t CPreviewObject::ResetPreviewSky(bool once)
{
    C3dSky* sky = ownSky_;
    if (!sky)
        return kNoErr;
    sky->SetDefaults();
    sky->SkyFlags = 0;
    sky->DefaultC = C3dColor(0.0f, 0.0f, 0.0f);
    if (!once)
        sky->SetDefaults();
    // Comes after the last SetDefaults, so the defaults cannot bring the cloud layers back.
    sky->SkyFlags &= ~uint32_t(kSkyUpperLayer | kSkyLowerLayer | kSkySunToView);
    sky->SkyFlags2 = (sky->SkyFlags2 | kSky2BlendDome | kSky2LayerOptions) & ~uint32_t(kSky2Add);
    sky->ShadowInt = 0.1;
    return kNoErr;
}

// Without a ground the answer is false, so false does not mean that a ground is visible.
bool CPreviewObject::IsGroundHidden() const
{
    return ground_ && C3dObject::TestAttributeFlag(ground_, C3dObject::kHidden);
}
