/*
 * Makes, types, finds and deletes the scene objects that a plug-in reaches through the host.
 * Creation takes a host type code, builds the object through the document's creators, dresses it
 * by kind (primitive, terrain or light) and lastly adds it to the document. Until that addition
 * succeeds the new object belongs to the creating function, which deletes it on failure and leaves
 * the caller a null. Handles coming back are checked against the document before their object is
 * read. Creation answers with framework codes, while deletion and handle look-up answer with
 * plug-in codes.
 */
#include "quarn/pluginhost/PlugInServiceTables.h"

#include <cmath>
#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/light/3dLight.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Pairs a light's type code with its host code. The two must stay apart because 'cone', 'cube' and
// 'sphr' are primitive types as well: 'cone' asks for a solid, 'conl' for a light.
struct SPlugInLightShape {
    uint32_t shape;  // the light's own type code
    uint32_t host;   // the host type plug-ins name it by
};
constexpr SPlugInLightShape kPlugInLightShapes[] = {
    {FourCC("cone"), FourCC("conl")}, {FourCC("cube"), FourCC("cubl")}, {FourCC("cyln"), FourCC("cyll")},
    {FourCC("pyrm"), FourCC("pyrl")}, {FourCC("sphr"), FourCC("sphl")}, {FourCC("sunl"), FourCC("sunl")},
};

constexpr uint32_t kPlugInPrimitives[] = {FourCC("circ"), FourCC("cone"), FourCC("cube"), FourCC("cylr"),
                                          FourCC("plne"), FourCC("pyra"), FourCC("sphr"), FourCC("sqre"),
                                          FourCC("toru"), FourCC("path"), FourCC("tmsh")};

// The caller owns the result. An entity that is no C3dObject is destroyed here, and deleting a
// null one does nothing, so a missing database, a missing creator and a failed creation all come
// back as null.
C3dObject* PlugInObjectsMake(C3dDocument& document, uint32_t family, uint32_t type)
{
    C3dBaseSys* database = document.Database();
    C3dBaseSys::CCreator creator = database ? database->CreatorForType(family, type) : nullptr;
    C3dBase* entity = creator ? creator() : nullptr;
    auto* object = dynamic_cast<C3dObject*>(entity);
    if (!object) {
        delete entity;
        return nullptr;
    }
    return object;
}

// The light set-up of the sphere light, which the cone, cylinder and sun lights share.
void PlugInObjectsSphereLightSetup(C3dObject* light)
{
    C3dObject::SetAttributeFlag(C3dLight::kLightOn | C3dLight::kUseGel, light, true);
    if (auto* material = dynamic_cast<C3dMaterial*>(light->Material())) {
        material->SetFlag(0x4, true);
        material->ValueChannel(kMatTrans).constantA = 0.5f;
        material->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 1.0f, 1.0f);
    }
    light->SetFamily(3);
}

} // namespace

uint32_t PlugInObjectType(C3dDocument& document, C3dObject* object)
{
    if (object->FamilyCode() == FourCC("camr")) {
        // Slot n answers 1000 + n, so the director's slot 7 gives 1007; a camera in none of the 17
        // slots gives 1017, one past the last slot's 1016.
        for (uint32_t slot = 0; slot < 17; ++slot)
            if (document.StandardCamera(slot) == object)
                return 1000 + slot;
        return 1017;
    }
    if (object->FamilyCode() == FourCC("lght")) {
        for (const SPlugInLightShape& s : kPlugInLightShapes)
            if (s.shape == object->TypeCode())
                return s.host;
        return 0;
    }
    return object->TypeCode();
}

int32_t CreatePlugInObject(C3dDocument& document, uint32_t type, C3dObject*& out)
{
    out = nullptr;
    C3dObject* object = nullptr;
    bool known = false;
    for (uint32_t t : kPlugInPrimitives)
        known = known || t == type;
    if (known) {
        object = PlugInObjectsMake(document, FourCC("3dob"), type);
        if (!object)
            return kErrOutOfMemory;
        if (auto* torus = dynamic_cast<C3dTorus*>(object)) {
            torus->SetMinorRadius(0.3);
            torus->SetMajorRadius(1.0);
        } else if (type == FourCC("path")) {
            C3dObject::SetAttributeFlag(0x400000, object, true);
        }
        if (type != FourCC("path")) {
            // A copy of the document's default material: the material values an importer sets
            // afterwards (a VRML Material over a Cube) need a material to land in.
            C3dMaterial* material = CreateMaterial();
            if (!material) {
                delete object;
                return kErrOutOfMemory;
            }
            if (C3dAnimBase* model = PlugInDocHost() ? PlugInDocHost()->DefaultMaterial() : nullptr)
                model->CopyValuesTo(material);
            object->SetMaterial(material);
        }
    } else if (type == FourCC("hfld") || type == FourCC("symh") || type == FourCC("hfdf") || type == FourCC("sfdf")) {
        // Four codes reduce to two types: 'symh' and 'sfdf' make a 'symh', the other two an
        // 'hfld'. Only the codes ending in 'df' get their grid initialised here.
        const bool symmetric = type == FourCC("symh") || type == FourCC("sfdf");
        object = PlugInObjectsMake(document, FourCC("3dob"), symmetric ? FourCC("symh") : FourCC("hfld"));
        auto* terrain = dynamic_cast<C3dHeightField*>(object);
        if (!terrain) {
            delete object;
            return kErrOutOfMemory;
        }
        terrain->symmetric = symmetric ? 1 : 0;
        if (type == FourCC("hfdf") || type == FourCC("sfdf")) {
            if (terrain->InitGrid(nullptr) != kNoErr) {
                delete object;
                return kErrOutOfMemory;
            }
            if (type == FourCC("sfdf"))
                terrain->clipMin = 0.03;
            // Runs last, once the grid and clipMin have their final values.
            terrain->UpdateBounds();
        }
    } else {
        uint32_t shape = 0;
        // PlugInObjectType can name cube and pyramid lights, but they are not made here: their
        // codes leave shape at 0 and end in kErrNotFound, like an unknown code.
        for (const SPlugInLightShape& s : kPlugInLightShapes)
            if (s.host == type && type != FourCC("cubl") && type != FourCC("pyrl"))
                shape = s.shape;
        if (!shape)
            return kErrNotFound;
        object = PlugInObjectsMake(document, FourCC("lght"), shape);
        auto* light = dynamic_cast<C3dLight*>(object);
        if (!light) {
            delete object;
            return kErrOutOfMemory;
        }
        // Defaults go in first so that the shape's own settings below have the last word.
        C3dLight::SetDefaults(light);
        if (type == FourCC("conl") || type == FourCC("cyll")) {
            if (auto* beam = dynamic_cast<C3dRoundBeamLight*>(light))
                beam->falloff = 0.0;
            C3dObject::SetObjectFlags(C3dObject::kAimX | C3dObject::kAimZ, light, false);
            C3dObject::SetObjectFlags(C3dObject::kAimY | C3dObject::kAimNegative, light, true);
        }
        if (auto* sun = dynamic_cast<C3dSunLight*>(light)) {
            // Scales (-40, 30, -20) to unit length: the root of 2900 is about 53.85, which gives
            // roughly (-0.743, 0.557, -0.371).
            const double length = std::sqrt(40.0 * 40.0 + 30.0 * 30.0 + 20.0 * 20.0);
            sun->sunVector = C3dVector(-40.0 / length, 30.0 / length, -20.0 / length);
            sun->sunDirection = sun->sunVector;
            // The sun's own settings: disc and halo colours white.
            sun->discColor = sun->haloColor = C3dColor(1.0f, 1.0f, 1.0f);
            C3dObject::SetAttributeFlag(C3dObject::kUserHidden | C3dObject::kCannotHide | C3dLight::kNoFalloff, light,
                                        true);
            C3dObject::SetObjectFlags(0x4, light, true);
        }
        PlugInObjectsSphereLightSetup(light);
    }
    // From a successful addition on, the object must no longer be deleted here; out is set only
    // after that.
    if (const int32_t err = AddToBaseSystem(document.Database(), object)) {
        delete object;
        return err == kErrExpansion ? kErrOutOfMemory : err;
    }
    document.RebuildSpools(false);
    out = object;
    return kNoErr;
}

int32_t DeletePlugInObject(C3dDocument& document, C3dObject* object)
{
    ForgetCheckedMesh();
    if (!IsPlugInObject(document, object))
        return kPlugErrNotFound;
    bool listed = false;
    {
        // The inner block ends the hold on the table before DeleteObject runs below.
        C3dObjectSpoolTable& table = document.ObjectTable();
        CHolder holder(&table);
        if (!holder.IsHeld())
            return kPlugErrMemory;
        for (uint32_t i = table.Used(); i-- > 0 && !listed;)
            listed = *table.Item_(i) == object;
    }
    if (!listed)
        return kPlugErrNotFound;
    // A mesh the plug-in deletes leaves the import list too, so the list never points at it.
    std::vector<C3dObject*>& imports = MeshImportList();
    // The entry is nulled rather than erased, so the other entries keep their positions and
    // readers of the list must expect nulls.
    for (C3dObject*& entry : imports)
        if (entry == object)
            entry = nullptr;
    // The selection lets go of the subtree while its objects still exist, and is rebuilt once they
    // are gone.
    DeselectSubtree(document, object);
    document.DeleteObject(nullptr, object, true, 0);
    RebuildSelection(document.Selection());
    return kPlugOk;
}

C3dObject* PlugInTarget(C3dDocument& document, PluginObject handle, uint32_t family, uint32_t type, int32_t& code)
{
    auto* object = static_cast<C3dObject*>(handle);
    code = kPlugOk;
    if (!object) {
        code = kPlugErrNullObject;
        return nullptr;
    }
    // The handle is an unchecked cast up to this point, so membership must be settled before
    // FamilyCode or TypeCode reads through it.
    if (!IsPlugInObject(document, object)) {
        code = kPlugErrNotFound;
        return nullptr;
    }
    if ((family && object->FamilyCode() != family) || (type && object->TypeCode() != type)) {
        code = kPlugErrWrongType;
        return nullptr;
    }
    return object;
}
