// The sky and sun light of a preview scene.

#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyFlags.h"
#include "quarn/tree/SmallRoutines.h"
#include "quarn/view/PreviewObject.h"

void CPreviewObject::ReleaseSky_()
{
    if (sunLight_) {
        CHolder holder(&lightTable_, true, true);
        if (holder.IsHeld())
            for (uint32_t i = lightTable_.Used(); i-- > 0;)
                if (*lightTable_[i] == sunLight_)
                    lightTable_.Remove(i, 1);
    }
    DisposeObject(sunLight_);
    sunLight_ = nullptr;
    // The own sky goes with the rest of the scene.
    if (sky_ == ownSky_)
        sky_ = nullptr;
}

int32_t CPreviewObject::CreateSkyAndTextures(bool reset)
{
    C3dSky* sky = nullptr;
    if (int32_t err = CreateSky(sky, nullptr))
        return err;
    if (!sky_ || sky_ == ownSky_)
        sky_ = sky;
    DisposeObject(ownSky_);
    ownSky_ = sky;
    for (uint32_t i = 0; i < 2; ++i) {
        C3dTexture* texture = nullptr;
        if (int32_t err = CreateTexture(texture))
            return err;
        sky->SetTexture(i, texture);
    }
    sky->SetDefaults();
    if (reset)
        sky->SetDefaults();
    sky->SkyFlags = 0;
    sky->DefaultC = C3dColor(0.0f, 0.0f, 0.0f);
    sky->SkyFlags2 = (sky->SkyFlags2 | kSky2BlendDome | kSky2LayerOptions) & ~uint32_t(kSky2Add);
    sky->ShadowInt = 0.1;
    return kNoErr;
}

int32_t CPreviewObject::CreateSunLight()
{
    // The creator tells a failed allocation (9) from a light that is not valid (13).
    C3dSunLight* sun = nullptr;
    if (int32_t err = ::CreateSunLight(sun, nullptr))
        return err;
    DisposeObject(sunLight_);
    sunLight_ = sun;
    return SetupSunLight();
}

int32_t CPreviewObject::SetupSunLight()
{
    C3dSunLight* sun = sunLight_;
    if (!sun)
        return kErrOutOfMemory;
    C3dLight::SetDefaults(sun);
    sun->intensity = 1.0;
    sun->specularIntensity = 1.0;
    sun->discColor = C3dColor(1.0f, 1.0f, 1.0f);
    sun->haloColor = C3dColor(1.0f, 1.0f, 1.0f);
    sun->sunVector = C3dVector(40.0, 40.0, 0.0);
    sun->sunVector.Normalize();
    C3dObject::SetObjectFlags(~0u, sun, false);
    C3dObject::SetObjectFlags(0x4, sun, true);
    C3dObject::SetAttributeFlag(~0u, sun, false);
    C3dObject::SetAttributeFlag(
        C3dLight::kLightOn | C3dLight::kNoFalloff | C3dObject::kUserHidden | C3dObject::kCannotHide, sun, true);
    sun->GetTransform().Reset();
    sun->PlaceAtWorldPosition(C3dVector(0.0, 0.0, 0.0), false, false);
    sun->SetName("sunlight");

    CHolder holder(&lightTable_, true, true);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    // The sun first, the other lights after it in their order.
    std::vector<C3dBase*> others;
    for (uint32_t i = 0; i < lightTable_.Used(); ++i)
        if (*lightTable_[i] != sun)
            others.push_back(*lightTable_[i]);
    lightTable_.RemoveAll();
    C3dBase* entry = sun;
    if (!lightTable_.Grow(entry, 1))
        return kErrOutOfMemory;
    for (C3dBase* light : others)
        if (!lightTable_.Grow(light, 1))
            return kErrOutOfMemory;
    return kNoErr;
}

int32_t CPreviewObject::PrepareSky()
{
    if (!sky_)
        return kNoErr;
    // The preview keeps its sun light among its lights, not its objects: the sky takes its sun
    // from there (without one it would stay unprepared and render black).
    C3dBaseSpoolTable* table = lightTable_.Used() > 0 ? static_cast<C3dBaseSpoolTable*>(&lightTable_)
                                                      : raytraceParm_.ObjectTable();
    return sky_->PrepareForRender(table, &raytraceParm_.cameraInverse);
}

namespace {

// How far the camera of a light preview stands back from the sphere: the sphere takes about half
// the picture's width, with the ground around it.
constexpr double kLightPreviewStandOff = 1.2;

// The held light table with only the preview's own sun light in it (none without one); false
// when the table cannot grow.
bool PreviewSkyOwnSunOnly(C3dLightSpoolTable& lights, C3dSunLight* sun)
{
    lights.RemoveAll();
    C3dBase* entry = sun;
    return !sun || lights.Grow(entry, 1);
}

} // namespace

int32_t CPreviewObject::SyncWithDocument(C3dDocument& document, bool takeSky)
{
    raytraceParm_.SetTables(&document.ObjectTable(), &lightTable_, nullptr);
    if (takeSky) {
        if (auto* sky = dynamic_cast<C3dSky*>(document.Sky()); sky && ownSky_)
            C3dSky::CopySettings(ownSky_, sky);
        if (auto* sun = dynamic_cast<C3dSunLight*>(document.SunLight()); sun && sunLight_)
            CopySunLight(*sun, *sunLight_);
    }
    CHolder own(&lightTable_, true, true);
    CHolder theirs(&document.LightTable());
    if (!own.IsHeld() || !theirs.IsHeld() || !PreviewSkyOwnSunOnly(lightTable_, sunLight_))
        return kErrOutOfMemory;
    C3dLightSpoolTable& lights = document.LightTable();
    for (uint32_t i = 0; i < lights.Used(); ++i) {
        C3dBase* light = *lights[i];
        if (!light || light->TypeCode() == FourCC("sunl"))
            continue;
        if (!lightTable_.Grow(light, 1))
            return kErrOutOfMemory;
    }
    // Once only: later changes of the preview's view are the user's own.
    if (!cameraFromDocument) {
        auto* camera = dynamic_cast<C3dCamera*>(document.CurrentCamera());
        if (camera && currentCamera_ && camera->CopyValuesTo(currentCamera_) == kNoErr) {
            cameraFromDocument = true;
            Reframe_();
        }
    }
    return SetupKeyLight(true);
}

void CPreviewObject::SetGroundShown(bool shown)
{
    if (!ground_)
        return;
    C3dObject::SetAttributeFlag(C3dObject::kHidden, ground_, !shown);
    Reframe_();
}

int32_t CPreviewObject::RebuildScene(bool reset)
{
    raytraceParm_.SetTables(&objectTable_, &lightTable_, nullptr);
    if (reset) {
        if (!ownSky_)
            if (const int32_t err = CreateSkyAndTextures(false))
                return err;
        ownSky_->SkyFlags = 0;
        ownSky_->SkyFlags2 = 0;
        sky_ = ownSky_;
        if (sunLight_ && SetupSunLight() == kNoErr) {
            // The sun stays in the scene but dark: the key light lights the preview.
            sunLight_->discColor = C3dColor(0.0f, 0.0f, 0.0f);
            sunLight_->intensity = 0.0;
            sunLight_->specularIntensity = 0.0;
        }
    }
    // A previewed light lights the scene after the sun; it has no surface of its own, so the
    // stock sphere stands in the scene to show its shading.
    C3dObject* light = previewed_ && previewed_->FamilyCode() == FourCC("lght") ? previewed_ : nullptr;
    {
        CHolder own(&lightTable_, true, true);
        if (!own.IsHeld())
            return kErrOutOfMemory;
        lightTable_.RemoveAll();
        if (sunLight_ && !InsertSpoolEntryAt(sunLight_, lightTable_, 0))
            return kErrOutOfMemory;
        if (light && !InsertSpoolEntryAt(light, lightTable_, 1))
            return kErrOutOfMemory;
    }
    if (light) {
        // Stock shape 0 is the sphere.
        if (!stockShapes_[0])
            if (int32_t err = BuildStockShape_(0))
                return err;
        // Grey as the ground, unless it shows a material already.
        if (!stockShapes_[0]->Material() && groundMaterial_)
            stockShapes_[0]->SetMaterial(groundMaterial_);
        if (AddObjectTree(stockShapes_[0], false) == 0)
            return kErrOutOfMemory;
        if (currentCamera_) {
            // The camera stands where it is placed: no offset from a point it turns about.
            C3dObjectTransform& transform = currentCamera_->GetTransform();
            transform.validBits = 0;
            transform.originMatrix.m[3][0] = transform.originMatrix.m[3][1] = transform.originMatrix.m[3][2] = 0.0;
            FitCameraTo_(*currentCamera_, stockShapes_[0], false, true, kLightPreviewStandOff);
        }
    }
    Reframe_();
    return SetupKeyLight(true);
}

int32_t CPreviewObject::ResetPreviewedObject()
{
    C3dObject* object = previewed_;
    if (!object)
        return 1;
    object->PlaceAtWorldPosition(C3dVector(0.0, 0.8, 0.0), false, false);
    object->FitObjectToBox(C3dVector(0.4, 0.4, 0.4));
    object->ReapplyPlacement(C3dVector(0.0, 0.0, 0.0));
    previewed_ = object;
    PrepareSky();
    return 0;
}
