/*
 * Holds what the scene's lights share: copied settings and defaults, timelines for channels 7 to
 * 15, the name list, counted material references and the last steps of illumination. The base
 * illumination reports zero strength; a light with a beam first decides whether a point is
 * reached, then passes its colour and strengths through ApplyDistanceGradient and ApplyGelColour,
 * which change them in place. CreateChannelTimeline, BindTimelines and AutoRecordKeys depend on
 * the same channel numbers, so a change to one has to be carried into the others.
 */
#include "quarn/light/3dLight.h"

#include <cmath>

#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/CompanionHost.h"

namespace {

// Releases one counted reference (deleting after the last) and takes one on the new material.
void ReplaceLightMaterial_(C3dMaterial*& slot, C3dMaterial* material)
{
    if (material == slot)
        return;
    // The new reference is taken before the old one is given up, since disposing of the old
    // material could otherwise destroy the new one if it held the last reference to it. The slot
    // is updated before the disposal too, so it doesn't point at a deleted object meanwhile.
    if (material)
        material->Reference();
    C3dMaterial* old = slot;
    slot = material;
    if (old && old->Unreference())
        DisposeObject(old);
}

// Channels 7, 8 and 15 are keyed whenever the light records keys.
constexpr uint32_t kLightAlwaysKeyed_ = (1u << 7) | (1u << 8) | (1u << 15);

} // namespace

bool (*gLightEvaluationEnabled)() = nullptr;

C3dLight::C3dLight() = default;

C3dLight::~C3dLight()
{
    SetAuxMaterial(nullptr);
    SetFlareMaterial(nullptr);
    delete lightLink_;
    delete classLink_;
}

// Only gradientRange and gradientOffset are copied, not the distance gradient itself; materials,
// flag words and channel ids also stay as they are in the target. Copying a light onto itself
// succeeds without doing anything.
int32_t C3dLight::CopySettings(C3dLight* to, const C3dLight* from)
{
    if (!to || !from)
        return 1;
    if (to == from)
        return 0;
    to->color = from->color;
    to->intensity = from->intensity;
    to->specularIntensity = from->specularIntensity;
    to->softShadow = from->softShadow;
    to->shadowAmbience = from->shadowAmbience;
    to->shadowFade = from->shadowFade;
    to->range = from->range;
    to->taOptimization = from->taOptimization;
    to->gradientRange = from->gradientRange;
    to->gradientOffset = from->gradientOffset;
    to->shadowAmbientColor = from->shadowAmbientColor;
    to->excludedNames = from->excludedNames;
    to->excludeListed = from->excludeListed;
    return 0;
}

void C3dLight::SetDefaults(C3dLight* light)
{
    light->color = C3dColor(1.0f, 1.0f, 1.0f);
    light->intensity = 5.0;
    light->specularIntensity = 5.0;
    light->softShadow = 0.0;
    light->shadowAmbience = 0.0;
    light->shadowFade = 0.0;
    light->range = 1.0;
    light->taOptimization = 1.0;
    light->distanceGradient_.reset();
    light->gradientRange = 5.0;
    light->gradientOffset = 0.0;
    light->shadowAmbientColor = C3dColor(0.5f, 0.5f, 0.5f);
    // The name list isn't cleared here, so names still in it count as excluded after this, even if
    // the light was lighting only them before.
    light->excludeListed = 1;
    SetStateFlags(kTaOptimization | kShownAsFlare, light, false);
    SetStateFlags(kSoftShadowValid, light, true);
    if (auto* m = dynamic_cast<C3dMaterial*>(light->Material())) {
        m->SetFlags(m->Flags() | 0x4);
        m->ValueChannel(kMatTrans).constantA = 0.5f;
        m->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 1.0f, 1.0f);
    }
}

// The object's part runs first, and its error stops the light from adding a timeline of its own.
// Numbers outside 7 to 15 add nothing here and still succeed.
int32_t C3dLight::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dObject::CreateChannelTimeline(channel))
        return err;
    w3dCTimelineList& list = Timelines();
    switch (channel) {
    case 7: return AddChannel(list, 7, &color);
    case 8: return AddChannel(list, 8, &intensity);
    case 9: return AddChannel(list, 9, &softShadow);
    case 10: return AddChannel(list, 10, &shadowAmbience);
    case 11: return AddChannel(list, 11, &range);
    case 12: return AddChannel(list, 12, &gradientRange);
    case 13: return AddChannel(list, 13, &gradientOffset);
    case 14: return AddChannel(list, 14, &shadowAmbientColor);
    case 15: return AddChannel(list, 15, &specularIntensity);
    default: return kNoErr;
    }
}

// Each channel must be paired with the same member as in CreateChannelTimeline: BindChannel casts
// to a timeline of the member's value type and silently skips a missing or differently typed one,
// which leaves the member unbound.
void C3dLight::BindTimelines()
{
    w3dCTimelineList& list = Timelines();
    BindChannel(list, 7, &color);
    BindChannel(list, 8, &intensity);
    BindChannel(list, 15, &specularIntensity);
    BindChannel(list, 9, &softShadow);
    BindChannel(list, 10, &shadowAmbience);
    BindChannel(list, 11, &range);
    BindChannel(list, 12, &gradientRange);
    BindChannel(list, 13, &gradientOffset);
    BindChannel(list, 14, &shadowAmbientColor);
    C3dObject::BindTimelines();
}

bool C3dLight::RecordsKeys(uint32_t force)
{
    const bool animating = C3dCompanionHost::sCurrent && C3dCompanionHost::sCurrent->AnimationMode();
    // Only the low byte of force counts: 0x01 forces recording, 0x100 does not.
    return animating || (force & 0xFF) != 0;
}

int32_t C3dLight::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    if (PendingKeyFlags() == 0)
        return kNoErr;
    const bool evaluating = !gLightEvaluationEnabled || gLightEvaluationEnabled();
    // Lights that follow the evaluation flag may pass here outside animation mode. Their class
    // channels are then keyed, but the second RecordsKeys test below returns before channels 7 to
    // 15, whose bits stay pending.
    if (FollowsEvaluationFlag() ? !evaluating && (force & 0xFF) == 0 : !RecordsKeys(force))
        return kNoErr;
    const uint32_t classChannels = ClassChannelMask();
    for (uint32_t channel = kLightChannelCount; channel < 32; ++channel) {
        const uint32_t bit = 1u << channel;
        if (!(classChannels & bit) || !(PendingKeyFlags() & bit))
            continue;
        if (int32_t err = SetKeyAtTime(t, changed, int32_t(channel)))
            return err;
        // The bit is cleared only after the key was set, so a failed channel stays pending.
        SetPendingKeyFlags(PendingKeyFlags() & ~bit);
    }
    // The light's own channels follow the animation mode again.
    if (PendingKeyFlags() == 0 || !RecordsKeys(force))
        return kNoErr;
    // With bits 2, 7 and 9 pending, this loop keys 7, 8 and 15 and clears bits 7 and 9 (channel 9
    // gets no key); bit 2 is left for C3dObject::AutoRecordKeys.
    for (uint32_t channel = kFirstLightChannel; channel < kLightChannelCount; ++channel) {
        const uint32_t bit = 1u << channel;
        if (kLightAlwaysKeyed_ & bit)
            if (int32_t err = SetKeyAtTime(t, changed, int32_t(channel)))
                return err;
        SetPendingKeyFlags(PendingKeyFlags() & ~bit);
    }
    return PendingKeyFlags() ? C3dObject::AutoRecordKeys(t, changed, redraw, force) : kNoErr;
}

void C3dLight::IlluminateST(const SBoundingBox&, const C3dVector&, C3dColor&, double& diffuse, double& specular)
{
    diffuse = specular = 0.0;
}

void C3dLight::IlluminateMT(const SBoundingBox&, const C3dVector&, C3dColor&, double& diffuse, double& specular,
                            int32_t)
{
    diffuse = specular = 0.0;
}

void C3dLight::ApplyDistanceGradient(C3dColor& outColor, double& diffuse, double& specular, const C3dVector& point,
                                     const C3dVector* lightPosition)
{
    // A zero range has to leave here because the distance is divided by it below.
    if (!TestAttributeFlag(this, kUsesDistanceGradient) || gradientRange == 0.0 || !distanceGradient_)
        return;
    C3dVector position;
    if (lightPosition)
        position = *lightPosition;
    else
        GetWorldPosition(position);
    const C3dVector d(point.x - position.x, point.y - position.y, point.z - position.z);
    // A point 2 units away with a gradient range of 5 gives t = 0.4. The offset is handed over
    // separately, not added to t.
    const float t = float(d.Length() / gradientRange);
    const float offset = float(gradientOffset);
    distanceGradient_->ColourAt(t, offset, outColor);
    float alpha = 1.0f;
    distanceGradient_->AlphaAt(t, offset, alpha);
    diffuse *= alpha;
    specular *= alpha;
}

void C3dLight::ApplyGelColour(const SBoundingBox& context, C3dColor& outColor, const SElementPoint* element,
                              int32_t thread)
{
    if (!TestAttributeFlag(this, kUseGel))
        return;
    C3dAnimBase* material = Material();
    C3dMaterial* m = material ? material->AsMaterial() : nullptr;
    if (!m)
        return;
    // The constant colour is the filter unless the material is textured and the caller supplies an
    // element; only then is the material evaluated at a point.
    C3dColor filter = m->ColorChannel(kMatDiffuseC).constantA;
    if (m->IsTextured() && element) {
        SSurfaceSample sample;
        sample.ClearColors();
        sample.InitFromMaterial(*m);
        SHitPoint hit;
        ClearLightSample(hit);
        GetWorldMatrix().TransformPoint(element->local, hit.worldPoint);
        hit.objectPoint = element->local;
        // Normals go through the transposed inverse so that they stay perpendicular to the surface
        // when the light is scaled unevenly.
        GetInverseWorldMatrix().TransposeTransformVector(hit.normal, element->normal);
        hit.distance = 0.0;
        hit.u = element->u;
        hit.v = element->v;
        hit.object = this;
        hit.part = nullptr;
        hit.shadingNormal = hit.normal;
        // A negative thread means the single-threaded path; it can't serve as an index, so the
        // record gets 0.
        hit.threadIndex = thread < 0 ? 0 : thread;
        if (thread < 0)
            m->EvaluateHitST(hit, sample, context);
        else
            m->EvaluateHitMT(hit, sample, context);
        filter = sample.diffuseColor;
    }
    outColor = C3dColor(outColor.r * filter.r, outColor.g * filter.g, outColor.b * filter.b);
}

// With only "Ball" listed, mode 1 excludes Ball and nothing else, while mode 0 excludes everything
// except Ball. The early return for an empty list gives the same answer as the general rule,
// without a look-up.
bool C3dLight::ExcludesName(const char* name) const
{
    if (excludedNames.empty())
        return excludeListed == 0;
    const bool listed = excludedNames.count(name ? name : "") != 0;
    return listed == (excludeListed != 0);
}

// What linking means depends on excludeListed: a linked object is left out in mode 1 and lit in
// mode 0. The set keeps a copy of the name, so objects of the same name share one entry and a
// later rename isn't followed. Adding a name twice or removing an absent one does nothing.
void C3dLight::SetObjectLinked(const C3dObject* object, bool linked)
{
    const std::string name = object ? object->Name() : "Background";
    if (linked)
        excludedNames.insert(name);
    else
        excludedNames.erase(name);
}

double C3dLight::Falloff(double x) const
{
    return FalloffFactor(AttributeFlags(), range, x);
}

void C3dLight::SetAuxMaterial(C3dMaterial* material) { ReplaceLightMaterial_(auxMaterial_, material); }

void C3dLight::SetFlareMaterial(C3dMaterial* material) { ReplaceLightMaterial_(flareMaterial_, material); }

C3dAnimBase* C3dLight::LightMaterial() const { return flareMaterial_; }

// Anything that isn't a C3dMaterial becomes null in the cast, so passing it removes the current
// flare material.
void C3dLight::SetLightMaterial(C3dAnimBase* material) { SetFlareMaterial(dynamic_cast<C3dMaterial*>(material)); }

// This evaluates the flare material, whereas ApplyGelColour uses the object's own material. The
// pointer isn't tested, so callers must check for one first. The coordinates map from -1..1 to
// 0..1, for example a = 0.5 to u = 0.75.
void C3dLight::EvaluateGel(float a, float b, SSurfaceSample& sample, int32_t thread)
{
    sample.InitFromMaterial(*flareMaterial_);
    SHitPoint hit;
    ClearLightSample(hit);
    hit.worldPoint = hit.objectPoint = C3dVector(a, b, 1.0);
    hit.normal = hit.shadingNormal = C3dVector(0.0, 0.0, 1.0);
    hit.u = (a + 1.0) / 2.0;
    hit.v = (b + 1.0) / 2.0;
    hit.object = this;
    hit.threadIndex = thread;
    static const SBoundingBox kFlareContext{{-1, -1, -1}, {1, 1, 1}};
    // The number of processors picks the evaluation path here, not the thread argument as in
    // ApplyGelColour.
    if (GetProcessorCount() < 2)
        flareMaterial_->EvaluateHitST(hit, sample, kFlareContext);
    else
        flareMaterial_->EvaluateHitMT(hit, sample, kFlareContext);
}

const SBoundingBox& C3dLight::LocalBounds()
{
    static const SBoundingBox kBox{{-1, -1, -1}, {1, 1, 1}};
    return kBox;
}

// Non-finite coordinates are passed on unnoticed; use the overload below where the light may be
// scaled to nothing.
C3dVector C3dLight::ToLightSpace(const C3dVector& world)
{
    C3dVector local;
    return GetInverseWorldMatrix().TransformPoint(world, local);
}

bool C3dLight::ToLightSpace(const C3dVector& world, C3dVector& local)
{
    GetInverseWorldMatrix().TransformPoint(world, local);
    return std::isfinite(local.x) && std::isfinite(local.y) && std::isfinite(local.z);
}

void ClearLightSample(SHitPoint& sample)
{
    sample.worldPoint = C3dVector();
    sample.objectPoint = C3dVector();
    sample.normal = C3dVector();
    sample.tangentU = C3dVector();
    sample.tangentV = C3dVector();
    sample.shadingNormal = C3dVector();
    sample.objectNormal = C3dVector();
}
