/*
 * Copies one record of editor values into one light and, while the clock is in animation mode,
 * sets keys for what differs from a second record, the starting values. Flags and plain numbers go
 * first, then the fields of the light's own type, then gradient and materials, and last the keys.
 * A key call passes just a time and a channel, no value, so the light has to hold its new values
 * by then. Nothing is kept between calls; the caller owns both records and the clock.
 */
#include "quarn/lightui/LightEditorApply.h"

#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/light/GradientLookup.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Gradient.h"
#include "quarn/material/Material.h"

namespace {

C3dColor LightEditorApplyColour(uint32_t rgb)
{
    // Reads the number as 0xRRGGBB and ignores the top eight bits: 0xFF8000 gives 1.0, about 0.502
    // and 0.0.
    return C3dColor(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f);
}

void LightEditorApplyKey(C3dAnimBase* entity, double t, int32_t channel)
{
    // The material keys further down pass the auxiliary material untested, so a null entity has to
    // be accepted here.
    if (!entity)
        return;
    uint8_t changed = 0;
    entity->SetKeyAtTime(&t, &changed, channel);
}

} // namespace

// Returns 1 for a null or invalid light, before anything is changed, and 9 when a gradient cannot
// be made. On 9 the flags, numbers and type fields are already stored, but no material is copied
// and no key set.
int32_t ApplyLightEditorSettings(C3dLight* light, const SLightEditorValues& now, const SLightEditorValues& start,
                                 w3dCAnimManager* clock)
{
    if (!light || !light->IsValid())
        return 1;
    // A null clock is allowed and means that no keys are set.
    const bool animating = clock && clock->AnimationMode();

    C3dObject::SetAttributeFlag(C3dLight::kNoShadows, light, now.shadowSwitch != 0);
    C3dObject::SetAttributeFlag(C3dLight::kInfinite, light, now.secondSwitch != 0);
    // All three falloff flags are cleared first so that at most one is set afterwards; a kind not
    // listed below leaves all of them off.
    C3dObject::SetAttributeFlag(C3dLight::kSquaredFalloff | C3dLight::kRangedFalloff | C3dLight::kNoFalloff, light,
                                false);
    if (now.falloffKind == FourCC("sqrf"))
        C3dObject::SetAttributeFlag(C3dLight::kSquaredFalloff, light, true);
    else if (now.falloffKind == FourCC("rngf"))
        C3dObject::SetAttributeFlag(C3dLight::kRangedFalloff, light, true);
    else if (now.falloffKind == FourCC("nofa"))
        C3dObject::SetAttributeFlag(C3dLight::kNoFalloff, light, true);
    // Volume and surface share one attribute flag, while a flare has a state flag of its own. Any
    // other kind clears both.
    const bool volumeOrSurface = now.visibleKind == FourCC("voll") || now.visibleKind == FourCC("surl");
    C3dObject::SetAttributeFlag(C3dLight::kVisible, light, volumeOrSurface);
    C3dObject::SetStateFlags(C3dLight::kShownAsFlare, light, now.visibleKind == FourCC("flar"));
    C3dObject::SetAttributeFlag(C3dLight::kUsesDistanceGradient, light, now.gelGradientSwitch != 0);
    C3dObject::SetAttributeFlag(C3dLight::kUseGel, light, now.gelPictureSwitch != 0);
    C3dObject::SetStateFlags(C3dLight::kTaOptimization, light, now.secondGelSwitch != 0);

    // The divisors from here on turn editor units into the light's: a diffuse of 100 becomes an
    // intensity of 20.0.
    light->intensity = now.diffuse / 5.0;
    light->specularIntensity = now.specular / 5.0;
    light->color = LightEditorApplyColour(now.colour);
    light->shadowAmbientColor = LightEditorApplyColour(now.shadowColour);
    light->excludeListed = now.influence;
    light->range = now.range / 10.0;
    light->shadowAmbience = now.shadowColourIntensity / 100.0;
    // The scale is inverted: a lightness of 30 is stored as a fade of 0.7.
    light->shadowFade = (100 - now.shadowLightness) / 100.0;
    light->softShadow = now.softRadius / 100.0;
    light->gradientRange = now.gelValue1 * 100.0 / 1024.0;
    light->gradientOffset = now.gelValue2 / 100.0;
    light->taOptimization = now.gelOptimization;

    // One size serves several light types below: 50 gives 2.5.
    const double s = now.size * 5.0 / 100.0;
    const uint32_t type = light->TypeCode();
    const bool round = type == FourCC("cone") || type == FourCC("cyln");
    const bool square = type == FourCC("pyrm") || type == FourCC("cube");
    // The type code alone justifies the casts here and below, so a code added to a test must
    // belong to that class.
    if (round)
        static_cast<C3dRoundBeamLight*>(light)->falloff = s;
    else if (square) {
        auto* beam = static_cast<C3dSquareBeamLight*>(light);
        beam->falloffX = float(s);
        beam->falloffY = float(s);
    }

    // With its switch off, a distant, parallel or cluster light keeps the type fields it has.
    if (type == FourCC("dist") && now.distantSwitch) {
        auto* distant = static_cast<C3dDistantLight*>(light);
        const bool radial = now.distantKind == FourCC("radl");
        distant->skyInteraction = now.distantValue / 100.0;
        distant->direction = C3dVector(now.distantDirection[0], now.distantDirection[1], now.distantDirection[2]);
        distant->skyInteractionColor = LightEditorApplyColour(now.distantColour);
        // A radial light stores -1 in place of the size.
        distant->spotSoftness = radial ? -1.0f : float(s);
        if (now.distantWasRadial)
            *now.distantWasRadial = radial ? 1 : 0;
    } else if (type == FourCC("prll") && now.parallelSwitch) {
        auto* parallel = static_cast<C3dParallelLight*>(light);
        parallel->edgeSoftness = float(s);
        parallel->infiniteWidth = now.parallelInfiniteWidth;
        parallel->useDirection = now.parallelUseDirection;
        parallel->direction = C3dVector(now.parallelDirection[0], now.parallelDirection[1], now.parallelDirection[2]);
    } else if (type == FourCC("clst") && now.clusterSwitch) {
        auto* cluster = static_cast<C3dClusterLight*>(light);
        // Any layout other than 'dome' falls back to '3dfl'.
        cluster->layout = now.clusterLayout == FourCC("dome") ? FourCC("dome") : FourCC("3dfl");
        cluster->quality = C3dClusterLight::NormalizeQuality(*cluster, now.clusterQuality);
        cluster->bias = now.clusterBias / 100.0;
        cluster->randomness = now.clusterRandomness / 100.0;
        cluster->fillDistribution = now.clusterFill / 100.0;
        cluster->clusterDirection =
            C3dVector(now.clusterDirection[0], now.clusterDirection[1], now.clusterDirection[2]);
        cluster->inward = now.clusterInward;
        cluster->outward = now.clusterOutward;
        cluster->selfShadow = now.clusterSelfShadow;
    }

    if (now.gelGradientSwitch && now.gradient) {
        // A gradient is made only for a light that has none; otherwise the existing one is
        // refilled in place.
        if (!light->DistanceGradient()) {
            std::unique_ptr<C3dGradient> made(NewGradient());
            if (!made || !made->IsValid())
                return 9;
            light->SetDistanceGradient(std::move(made));
        }
        SetGelGradient(*light->DistanceGradient(), *now.gradient);
    }

    C3dMaterial* aux = light->GetAuxMaterial();
    if (now.visibleKind == FourCC("surl") && aux && now.surface)
        aux->CopyFrom(*now.surface);
    else if (now.visibleKind == FourCC("voll") && aux && now.volume)
        aux->CopyFrom(*now.volume);
    else if (now.visibleKind == FourCC("flar") && now.flare) {
        C3dMaterial* flare = light->GetFlareMaterial();
        // The record may point at the light's own flare material, which must not be copied onto
        // itself.
        if (flare && flare != now.flare)
            flare->CopyFrom(*now.flare);
    }

    if (!animating)
        return 0;
    clock->ExtendDurationToCurrent();
    const double t = clock->AnimationTime();
    // A change of visible kind forces a key on each channel reached below, so an unchanged diffuse
    // still gets one on channel 8.
    const bool all = now.visibleKind != start.visibleKind;
    auto key = [&](bool changed, int32_t channel) {
        if (all || changed)
            LightEditorApplyKey(light, t, channel);
    };
    key(now.diffuse != start.diffuse, 8);
    key(now.specular != start.specular, 15);
    key(now.colour != start.colour, 7);
    if (now.gelGradientSwitch) {
        key(now.gelValue1 != start.gelValue1, 12);
        key(now.gelValue2 != start.gelValue2, 13);
    }
    key(now.range != start.range, 11);
    key(now.shadowColourIntensity != start.shadowColourIntensity, 10);
    key(now.softRadius != start.softRadius, 9);
    key(now.shadowColour != start.shadowColour, 14);
    // Size is keyed once for round beams and twice for square ones, whose two falloffs were both
    // set from it. Distant and parallel lights get no size key.
    if (round || square) {
        key(now.size != start.size, 16);
        if (square)
            key(now.size != start.size, 17);
    }
    // This compares pointers, not material contents: a different material object triggers the key,
    // as does a change of visible kind.
    if (now.visibleKind == FourCC("surl") && (all || now.surface != start.surface))
        LightEditorApplyKey(aux, t, kMatTrans);
    if (now.visibleKind == FourCC("voll") && (all || now.volume != start.volume))
        for (int32_t channel : {int32_t(kMatHTDensity), 18, 19, 20})
            LightEditorApplyKey(aux, t, channel);
    return 0;
}
