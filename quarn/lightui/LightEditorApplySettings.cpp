// The light editor's store of its working settings into one light: the editor's units carried
// into the light, its flare material, and in animation mode a key for every setting changed
// since the editing began.

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/lightui/LightEditor.h"
#include "quarn/lightui/LightEditorApply.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dDocument.h"

SLightEditorValues LightEditorValuesOf(const SLightSettings& s)
{
    SLightEditorValues v;
    v.shadowSwitch = s.shadowsOff;
    v.secondSwitch = s.infinite;
    v.falloffKind = s.falloffMode;
    v.visibleKind = s.visibleMode;
    v.gelGradientSwitch = s.gelMode;
    v.gelPictureSwitch = s.useGel;
    v.secondGelSwitch = s.taOptimization;
    v.diffuse = s.intensity;
    v.specular = s.specularIntensity;
    v.colour = s.lightColour;
    v.shadowColour = s.ambientColour;
    v.range = int32_t(s.falloff);
    v.shadowColourIntensity = s.shadowAmbience;
    v.shadowLightness = s.shadowIntensity;
    v.softRadius = s.softShadow;
    v.gelValue1 = int32_t(s.range);
    v.gelValue2 = int32_t(s.offset);
    v.size = s.softness;
    v.distantSwitch = s.isDistant;
    v.distantValue = int32_t(s.skyInteraction);
    v.distantColour = s.skyInteractionColour;
    v.distantKind = s.distantShape;
    v.parallelSwitch = s.isParallel;
    v.parallelInfiniteWidth = s.infiniteWidth;
    v.parallelUseDirection = s.useDirectionControl;
    const double direction[3] = {s.direction.x, s.direction.y, s.direction.z};
    for (int i = 0; i < 3; ++i)
        v.distantDirection[i] = v.parallelDirection[i] = direction[i];
    v.gradient = &s.gelGradient;
    v.flare = s.FlareMaterial();
    return v;
}

void CEditLight::TakeStartingValues()
{
    startingValues_ = LightEditorValuesOf(working);
    // Only the contents of the working record's objects count, never their identity.
    startingValues_.gradient = nullptr;
    startingValues_.flare = nullptr;
}

int32_t CEditLight::ApplySettings(C3dLight* light)
{
    if (!light || !light->IsValid())
        return 1;
    SLightEditorValues now = LightEditorValuesOf(working);
    // The working record's flare material reaches the light only while the light is a flare.
    w3dCAnimManager* clock = document && document->AnimationMode() ? &document->Clock() : nullptr;
    if (int32_t err = ApplyLightEditorSettings(light, now, startingValues_, clock))
        return err;
    // The record's own store follows: the values the editor keeps with fractions (range,
    // offset, falloff, sky interaction) exactly, the cluster block, the exclusion list and the
    // TA factor; where it changes a value the step above keyed, it keys that channel again.
    return StoreLightSettings(*light, working, StoreOptions_());
}
