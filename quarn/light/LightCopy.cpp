// Copying a light's values into another light of the same class.

#include <new>
#include <typeinfo>

#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"

// Copies a light in layers: the fields of its own class through CopyClassValuesTo, then the fields
// shared by lights, then the object's part through C3dObject::CopyValuesTo. The exact type match
// made here is what lets each CopyClassValuesTo cast its target with static_cast and no test of
// its own. CopySunLight wraps this copy for the sun, adding its own fields and holding back the
// sky pointer.
int32_t C3dLight::CopyValuesTo(C3dBase* other) const
{
    auto* target = dynamic_cast<C3dLight*>(other);
    // dynamic_cast alone would also accept a different class of light; typeid compares the dynamic
    // types, so both must be the same class. A null target ends here too.
    if (!target || typeid(*target) != typeid(*this))
        return kErrUnexpectedType;
    // Copying onto itself must stop here, because the reset of distanceGradient_ below would
    // destroy the source's gradient before it was read.
    if (target == this)
        return kNoErr;
    CopyClassValuesTo(*target);
    target->color = color;
    target->intensity = intensity;
    target->specularIntensity = specularIntensity;
    target->softShadow = softShadow;
    target->shadowAmbience = shadowAmbience;
    target->shadowFade = shadowFade;
    target->range = range;
    target->taOptimization = taOptimization;
    target->gradientRange = gradientRange;
    target->gradientOffset = gradientOffset;
    target->shadowAmbientColor = shadowAmbientColor;
    target->excludedNames = excludedNames;
    target->excludeListed = excludeListed;
    // Dropped first, so a source with no gradient leaves the target with none.
    target->distanceGradient_.reset();
    if (distanceGradient_) {
        std::unique_ptr<C3dGradient> gradient(new (std::nothrow) C3dGradient);
        if (!gradient)
            return kErrOutOfMemory;
        // The gradient's content goes into a new object, since each light owns its gradient
        // through a unique_ptr.
        SetGelGradient(*gradient, *distanceGradient_);
        target->distanceGradient_ = std::move(gradient);
    }
    // Copied only when both lights have a flare material; none is created or removed here.
    if (flareMaterial_ && target->flareMaterial_)
        if (const int32_t err = flareMaterial_->CopyValuesTo(target->flareMaterial_))
            return err;
    return C3dObject::CopyValuesTo(other);
}

void C3dParallelLight::CopyClassValuesTo(C3dLight& target) const
{
    auto& t = static_cast<C3dParallelLight&>(target);
    t.edgeSoftness = edgeSoftness;
    t.direction = direction;
    t.infiniteWidth = infiniteWidth;
    t.useDirection = useDirection;
    t.shape = shape;
}

void C3dDistantLight::CopyClassValuesTo(C3dLight& target) const
{
    auto& t = static_cast<C3dDistantLight&>(target);
    t.direction = direction;
    t.skyInteraction = skyInteraction;
    t.skyInteractionColor = skyInteractionColor;
    t.spotSoftness = spotSoftness;
}

void C3dSquareBeamLight::CopyClassValuesTo(C3dLight& target) const
{
    auto& t = static_cast<C3dSquareBeamLight&>(target);
    t.falloffX = falloffX;
    t.falloffY = falloffY;
}

void C3dRoundBeamLight::CopyClassValuesTo(C3dLight& target) const
{
    static_cast<C3dRoundBeamLight&>(target).falloff = falloff;
}

void C3dClusterLight::CopyClassValuesTo(C3dLight& target) const
{
    auto& t = static_cast<C3dClusterLight&>(target);
    t.clusterDirection = clusterDirection;
    t.quality = quality;
    t.bias = bias;
    t.randomness = randomness;
    t.fillDistribution = fillDistribution;
    t.inward = inward;
    t.outward = outward;
    t.selfShadow = selfShadow;
    t.layout = layout;
    t.clusterShape = clusterShape;
}

int32_t CopySunLight(const C3dSunLight& source, C3dSunLight& destination)
{
    if (&source == &destination)
        return kNoErr;
    destination.discColor = source.discColor;
    destination.haloColor = source.haloColor;
    destination.sunVector = source.sunVector;
    destination.sunValueA = source.sunValueA;
    destination.sunValueB = source.sunValueB;
    // The destination keeps its own sky. The pointer is put back before the error test, so this
    // holds on failure as well.
    C3dSky* const sky = destination.sky;
    const int32_t err = source.CopyValuesTo(&destination);
    destination.sky = sky;
    if (err)
        return err;
    destination.sunDirection = source.sunDirection;
    destination.previewColor = source.previewColor;
    return kNoErr;
}
