#pragma once
// The lights' side of hit shading: the illumination model's light loop, the shadow test of one
// light, the indirect-light sample, the medium a ray travels through with the volume materials
// rendered inside it, the curvature probe, the continuation through thick transparent objects
// and volumes, and the volumetric light of the air. Every operation has a single-thread form
// (ST) and a thread-indexed form (MT) that uses only the tables of the ray's thread index.
// InstallLightShadingServices (MissShading.h) puts them into the render's shading services.

#include <cstdint>

#include "fulcrum/core/SpoolMem.h"
#include "quarn/light/3dLight.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"

class C3dClusterLight;
class C3dMaterial;
class C3dObject;
class C3dSky;
class C3dSunLight;
struct SLightContext;
struct SMediumFog;
struct SSurfaceSample;

// Render option bits (the settings' option word) the lighting reads.
enum : uint32_t {
    kLightShadowsOn = 0x8,
    kLightSoftShadowsPerSample = 0x40,
    kLightUseShadowCache = 0x100,
    kLightTexturesOn = 0x200,
    kLightIndirectOn = 0x4000000,
    kLightIndirectUniform = 0x8000000,
    kLightIndirectFrame = 0x10000000,
    kLightIndirectAboveSurface = 0x20000000,
};

// Light below this is negligible.
constexpr double kNegligibleLight = 0.0001;
// A shadow test from a ray this deep lets the light through whole.
constexpr int32_t kShadowDepthLimit = 100;
// The render kind whose indirect light leaves out the lights marked for it.
constexpr int32_t kIndirectRenderKind = 4;

// Indirect rays (and their descendants) carry bit 0 of the first spare kind byte.
inline bool IsIndirectRay(const SRay& ray) { return (ray.spareFlags[0] & 1) != 0; }
void SetIndirectRay(SRay& ray, bool on);

// What the lighting reads of a ray's render: the option word, the sky, the render kind.
uint32_t LightRenderOptions(const SRay& ray);
C3dSky* LightRenderSky(const SRay& ray);
// Render kind 4 with indirect light on.
bool LightIndirectPass(const SRay& ray);
// The light takes part at all: bit 0x100, and not left out of the indirect pass.
bool LightGivesLight(const SRay& ray, const C3dLight& light);
// The environment's shadow lightness (the sky's prepared value; 1 without a sky).
double EnvironmentShadowLightness(const SRay& ray);

// A hint for one light's shadow test: its recorded state and the occluder seen last.
struct SShadowHint {
    uint32_t state = 0;
    C3dObject* occluder = nullptr;
};

// Every light of the ray's render, in table order, with its index: fn(light, index).
template <class F>
void ForEachRenderLight(const SRay& ray, F&& fn);

// The samples a light gives at a point, as the light loop visits them: 0 when the light is
// passed over (an HDRI light without a rendered image with pixels; in the indirect pass one
// whose image has flag 0x80 when skipIndirectImages). Cluster lights give their sample count.
int32_t LightSampleCount(const SRay& ray, C3dLight& light, bool skipIndirectImages);
// Sample j of the light at the point: colour and the two intensities (an HDRI light's sample, or
// the light's illumination with a cluster light's sample index set first). False when it gives
// no usable light (|Id| + |Is| below 0.0001 or a black colour).
bool LightSampleAt(SRay& ray, C3dLight& light, int32_t j, const C3dVector& point, C3dColor& colour, double& diffuse,
                   double& specular, bool mt);
// The point light comes from for a distance falloff: the cluster's current sample, else the
// light's world position.
C3dVector LightSourcePoint(const SRay& ray, C3dLight& light, bool mt);
// A shadow test's result (filter F, fraction T) applied at shadow lightness H: the shadow colour
// is added to accum; the diffuse intensity (and with H <= 0 the specular, when given) and the
// colour are reduced. False when the sample then gives nothing.
bool ApplyShadowResult(const C3dLight& light, double H, const C3dColor& F, double T, double& diffuse,
                       double* specular, C3dColor& colour, C3dColor& accum);

// The shadow test of light number lightIndex from the ray's hit: filter (colour that arrives),
// fraction (0..1 of the light that arrives) and the nearest object the last shadow ray hit
// (unchanged when none was traced). Hint state 2 shades the shadow rays without a hit search.
void TestShadowST(SRay& ray, C3dLight& light, int32_t lightIndex, C3dColor& filter, double& fraction,
                  C3dObject*& occluder, uint32_t hintState, C3dObject* hintOccluder);
void TestShadowMT(SRay& ray, C3dLight& light, int32_t lightIndex, C3dColor& filter, double& fraction,
                  C3dObject*& occluder, uint32_t hintState, C3dObject* hintOccluder);

// The aerial perspective's shadow test: the fraction (0 in full shadow) of the sun's light that
// reaches the ray's origin.
double AerialShadowTest(SRay& ray, C3dSunLight* light, bool threadIndexed);

// The shadow test from the point X of the air or of a volume (hint state 3): the ray's hit point
// is X and its hit object none for the test, then both are restored.
void ShadowTestAtPoint(SRay& ray, C3dLight& light, int32_t index, const C3dVector& X, C3dColor& filter,
                       double& fraction, bool mt);

// One indirect ray into the hemisphere over the hit: its unit direction and the colour it
// brought back; both zero at the ray depth limit.
void SampleIndirectLightST(SRay& ray, C3dVector& direction, C3dColor& colour);
void SampleIndirectLightMT(SRay& ray, C3dVector& direction, C3dColor& colour);

// The unit direction from P towards the cluster light's current sample (the sample itself for
// a directional cluster) and its distance (infinite for a directional cluster); a zero vector
// stays as it is.
C3dVector ClusterLightDirection(const SRay& ray, C3dClusterLight& light, const C3dVector& P, double& distance, bool mt);

// The local vector q turned by the rotation that carries +z onto the unit direction d.
C3dVector RotateOntoDirection(const C3dVector& d, const C3dVector& q);

// The light loop of the illumination model: the light leaving the hit along the ray into
// colour. The list records each light's shadow state (null: none); hints is null or an array of
// 8 SShadowHint.
void ShadeLightsST(SRay& ray, SSurfaceSample& sample, C3dColor& colour, SLightContext* list, const SShadowHint* hints);
void ShadeLightsMT(SRay& ray, SSurfaceSample& sample, C3dColor& colour, SLightContext* list, const SShadowHint* hints);

// The medium the ray travelled in before its hit (or miss): the fraction and colour that get
// through, and for a volume material the volume's colour and opacity and whether it adds.
void ApplyRayMediumST(SRay& ray, double& fraction, C3dColor& mediumColour, double& opacity, C3dColor& volumeColour,
                      uint8_t& additive);
void ApplyRayMediumMT(SRay& ray, double& fraction, C3dColor& mediumColour, double& opacity, C3dColor& volumeColour,
                      uint8_t& additive);
// The three volume marches through the medium object (lit, shaded, scatter), tinted by tint.
void RenderVolumeLitST(SRay& ray, C3dObject& object, C3dMaterial& material, C3dColor& colour, double& opacity,
                       const C3dColor& tint);
void RenderVolumeLitMT(SRay& ray, C3dObject& object, C3dMaterial& material, C3dColor& colour, double& opacity,
                       const C3dColor& tint);
void RenderVolumeShadedST(SRay& ray, C3dObject& object, C3dMaterial& material, C3dColor& colour, double& opacity,
                          const C3dColor& tint);
void RenderVolumeShadedMT(SRay& ray, C3dObject& object, C3dMaterial& material, C3dColor& colour, double& opacity,
                          const C3dColor& tint);
void RenderVolumeScatterST(SRay& ray, C3dObject& object, C3dMaterial& material, C3dColor& colour, double& opacity,
                           const C3dColor& tint);
void RenderVolumeScatterMT(SRay& ray, C3dObject& object, C3dMaterial& material, C3dColor& colour, double& opacity,
                           const C3dColor& tint);
// Step length of a volume march for a quality value and a bounce depth.
double VolumeStepLength(double quality, int32_t bounceDepth);

// The curvature value of the ray's hit for a material with the curvature flag (else 0).
void ProbeCurvatureST(SRay& ray, C3dMaterial& material, SSurfaceSample& sample);
void ProbeCurvatureMT(SRay& ray, C3dMaterial& material, SSurfaceSample& sample);
// The ray continued behind a thick transparent object: true when the ray was inside the object
// and the continuation gave its light; else the continuation's colour and the absorption.
bool TraceThroughObjectST(SRay& ray, SSurfaceSample& sample, C3dObject& object, C3dColor& colour,
                          double& absorption);
bool TraceThroughObjectMT(SRay& ray, SSurfaceSample& sample, C3dObject& object, C3dColor& colour,
                          double& absorption);
// The fraction of light absorbed along the chord entry-exit through the object, for the
// transparency x and the material's constant transparency.
double VolumeAbsorption(C3dObject& object, const C3dVector& entry, const C3dVector& exit,
                        const C3dMaterial& material, double x);
// What lies behind a volume material composed with the volume (opacity b, colour c, additive).
void ComposeVolumeST(SRay& ray, double b, const C3dColor& c, bool additive, const C3dLight* light);
void ComposeVolumeMT(SRay& ray, double b, const C3dColor& c, bool additive, const C3dLight* light);

// The light the air scatters towards the viewer along the ray, marched in steps (step count a,
// strength x): colour per channel in 0..1 and factor 1 (0 and white for a shadow ray).
void ScatterLightAlongRayST(uint32_t a, SRay& ray, C3dColor& colour, double& factor, double x);
void ScatterLightAlongRayMT(uint32_t a, SRay& ray, C3dColor& colour, double& factor, double x);

// The service entry points (threadIndexed picks the form).
void LightLoopService(SRay& ray, SSurfaceSample& sample, C3dColor& colour, SLightContext* context,
                      const SShadowHint* hints, bool threadIndexed);
void ApplyMediumService(SRay& ray, SMediumFog& medium, bool threadIndexed);
void ShadeVolumeService(SRay& ray, const SMediumFog& medium, const C3dLight* light, bool threadIndexed);
bool TransparentObjectService(SRay& ray, SSurfaceSample& sample, C3dObject* owner, C3dColor& colour, double& weight,
                              bool threadIndexed);
void ProbeCurvatureService(SRay& ray, C3dMaterial& material, SSurfaceSample& sample, bool threadIndexed);
bool LightExcludesObjectService(const C3dLight* light, C3dObject* object);
void VisibleAirService(int32_t quality, SRay& ray, C3dColor& colour, double& amount, double density,
                       bool threadIndexed);


template <class F>
void ForEachRenderLight(const SRay& ray, F&& fn)
{
    C3dBaseSpoolTable* table = ray.parameters ? ray.parameters->LightTable() : nullptr;
    if (!table)
        return;
    // No hold of its own where the render holds the table for its workers.
    CHolder holder(table, false, false, nullptr, !ray.parameters->lightTableHeld);
    if (!holder.IsValid())
        return;
    for (uint32_t i = 0; i < table->Used(); ++i)
        if (C3dBase* entry = *(*table)[i]; C3dLight* light = entry ? entry->AsLight() : nullptr)
            fn(*light, int32_t(i));
}
