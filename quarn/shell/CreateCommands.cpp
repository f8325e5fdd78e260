#include "quarn/shell/CreateCommands.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/geometry/StoneGenerator.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"

namespace {

// The new objects' turn that stands them up (about X).
constexpr double kCreateQuarterTurn = -1.570796326795;
constexpr int32_t kStoneFamily = 20;
constexpr int32_t kStonePresetEntry = 44;

// Shows the busy pointer for its lifetime.
class CCreateBusyPointer {
public:
    explicit CCreateBusyPointer(CCreateCommandHost& host) : host_(host) { host_.SetBusyPointer(true); }
    ~CCreateBusyPointer() { host_.SetBusyPointer(false); }

private:
    CCreateCommandHost& host_;
};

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
    C3dAnimBase* material = nullptr;
    if (host.ControlKeyDown()) {
        C3dMaterial* fresh = CreateMaterial();
        if (!fresh)
            return kErrOutOfMemory;
        if (!host.DefaultMaterialPreference())
            if (C3dAnimBase* current = host.CurrentMaterial())
                (void)current->CopyValuesTo(fresh);  // a failed copy keeps the new material
        material = fresh;
    } else if (int32_t err = host.MakeRandomPresetMaterial(material, kStonePresetEntry)) {
        return err;
    }
    mesh.SetMaterial(material);
    return kNoErr;
}

} // namespace

void BakeObjectSize(C3dObject* object)
{
    C3dObjectTransform& t = object->GetTransform();
    t.originMatrix = t.mainMatrix;
    t.validBits = 0;
    t.mainMatrix.SetIdentity(false);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, object, true);
}

int32_t AddDefaultGround(CCreateCommandHost& host, bool markModified)
{
    C3dObject* plane = nullptr;
    if (int32_t err = CreatePlaneWithMaterial(plane, host.Database()))
        return err;
    (void)host.NameNewObject(2, plane);
    host.FitObjectToBox(C3dVector(16, 0, 16), plane);
    BakeObjectSize(plane);
    (void)host.PlaceAtWorldPosition(plane, C3dVector(0, 0, 0), false, false);
    plane->SetFamily(0);
    if (host.AnimationMode()) {
        host.ExtendDurationToCurrent();
        const double t0 = 0.0;
        uint8_t changed = 0;
        (void)plane->SetKeyAtTime(&t0, &changed, -1);
    }
    if (int32_t err = host.CreateDefaultSun())
        return err;
    return markModified ? host.MarkModified(1) : kNoErr;
}

int32_t CreateTorusCommand(CCreateCommandHost& host)
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = host.CreateObject(object, &NewTorus, 1))
        return err;
    auto* torus = static_cast<C3dTorus*>(object);
    torus->SetMinorRadius(1.0);
    torus->SetMajorRadius(3.0);
    host.FitObjectToBox(C3dVector(2, 0.5, 2), torus);
    host.ReapplyPlacement(C3dVector(kCreateQuarterTurn, 0, 0), torus);
    BakeObjectSize(torus);
    C3dVector position(0, 1, 0);
    (void)host.GetNewObjectPosition(position);
    (void)host.PlaceAtWorldPosition(torus, position, false, false);
    torus->SetFamily(0);
    (void)host.NameNewObject(8, torus);
    return host.ObjectCreated(torus);
}

int32_t CreateStoneCommand(CCreateCommandHost& host)
{
    CCreateBusyPointer busy(host);
    C3dObject* object = nullptr;
    if (int32_t err = CreateTriangleMesh(object, host.Database()))
        return err;
    auto* mesh = static_cast<C3dTriangleMesh*>(object);
    if (GenerateStone(*mesh) != kNoErr) {
        DisposeObject(mesh);
        return kErrOutOfMemory;
    }
    (void)mesh->CompactArrays();
    if (int32_t err = GiveStoneMaterial(host, *mesh)) {
        DisposeObject(mesh);
        return err;
    }
    mesh->GenerateUVs();
    const double lowest = mesh->LocalBounds().min.y;
    host.FitObjectToBox(DoubledStoneExtent(*mesh), mesh);
    BakeObjectSize(mesh);
    C3dVector position(0, -2.0 * lowest, 0);
    (void)host.GetNewObjectPosition(position);
    (void)host.PlaceAtWorldPosition(mesh, position, false, false);
    C3dObject::SetAttributeFlag(C3dObject::kStone, mesh, true);
    mesh->SetFamily(kStoneFamily);
    (void)host.NameNewObject(4, mesh);
    return host.ObjectCreated(mesh);
}

int32_t ConvertToStone(CCreateCommandHost& host, C3dObject* oldObject, C3dObject*& newObject)
{
    const uint32_t type = oldObject->TypeCode();
    if (type == FourCC("tmsh") || type == FourCC("grou"))
        return kNoErr;
    C3dBaseSys* convert = host.ConvertDatabase();
    C3dBaseSys* database = convert && convert->IsValid() ? convert : host.Database();
    C3dObject* object = nullptr;
    if (int32_t err = CreateTriangleMesh(object, database))
        return err;
    auto* mesh = static_cast<C3dTriangleMesh*>(object);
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
    C3dObject::SetAttributeFlag(C3dObject::kStone | C3dTriangleMesh::kSolid, mesh, true);
    newObject = mesh;
    return host.ReplaceConvertedObject(oldObject, mesh);
}

int32_t LaunchPosewright(CCreateCommandHost& host, bool restart)
{
    static bool launching = false;
    if (launching)
        return kNoErr;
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
    if (!host.StartPosewright(mode, restart))
        host.ShowError("Error launching Posewright!");
    launching = false;
    return kStatusHandled;
}
