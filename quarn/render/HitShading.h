#pragma once
// Pieces of hit shading: the reflected and refracted directions about the shading normal, the
// colour filter a child applies before it reaches its parent, the gloss of blurred
// reflections and refractions, and the grey values of the distance and altitude render modes.

#include <cstdint>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dHeightField;
class C3dIllumModel;
class C3dObject;
struct SLightContext;
struct SRay;
struct SShadowHint;
struct SSurfaceSample;

// Render options hit shading reads (the options word of the render settings).
enum : uint32_t {
    kShadeReflections = 0x1,
    kShadeTransparency = 0x2,
    kShadeBendRefraction = 0x4,
    kShadeReflectGeometric = 0x10,
    kShadeRefractBackFacing = 0x20,
    kShadeTextures = 0x200,
    kShadeSelectionMask = 0x400,
    kShadeDistance = 0x800,
    kShadeAltitude = 0x1000,
    kShadeTotalReflection = 0x400000,
    kShadeBlurReflections = 0x800000,
    kShadeBlurRefractions = 0x1000000,
};

// Rays of one primary ray's tree: a ray whose budget counter has reached it is not traced.
constexpr uint32_t kRayTreeBudget = 10000;

// Finds the ray's nearest hit and leaves in the ray the colour it sees: the background for a
// miss, else the lit surface with its continuations, reflection and refraction, atmosphere and
// fog. A shadow ray instead leaves how much light passes (shadow transmission and filter, and
// the blocker). The light context's light, when it has one, limits the shadow tests; null or a
// zeroed context has none. Mode 2 on a shadow ray: the hit is already in the ray. The hint
// object, when given, is tested before the acceleration structure is searched (the object that
// blocked the light last time most likely blocks it again: its hit narrows the search); the
// model argument goes to the illumination model's light loop. ST uses the single-thread
// operations, MT those of the ray's thread index.
void ShadeHitST(SRay& ray, SLightContext* lightContext, int32_t mode, C3dObject* hint, const SShadowHint* hints);
void ShadeHitMT(SRay& ray, SLightContext* lightContext, int32_t mode, C3dObject* hint, const SShadowHint* hints);

// Cast and shade the reflected and the refracted child of the ray's hit and add its colour.
// N is the shading normal, G the geometric normal turned towards the ray; gloss base and gloss
// blur the child when the options ask for it.
void ReflectST(SRay& ray, SSurfaceSample& sample, const C3dIllumModel& model, const C3dVector& N, const C3dVector& G,
               double glossBase, double gloss);
void ReflectMT(SRay& ray, SSurfaceSample& sample, const C3dIllumModel& model, const C3dVector& N, const C3dVector& G,
               double glossBase, double gloss);
void RefractST(const C3dIllumModel& model, const C3dVector& N, SRay& ray, SSurfaceSample& sample, const C3dVector& G,
               double glossBase, double gloss);
void RefractMT(const C3dIllumModel& model, const C3dVector& N, SRay& ray, SSurfaceSample& sample, const C3dVector& G,
               double glossBase, double gloss);

// Selection mask mode: white when the hit part (else the hit object) is selected or lies in a
// selected group, else black.
void SelectionMaskShade(SRay& ray);
// The terrain's colour map at altitude a (0 bottom, 1 top) as 0xAARRGGBB; 0 when it cannot be
// held.
uint32_t TerrainColourMapST(C3dHeightField& terrain, double altitude);
// Whitens a horizontal water plane's sample where the terrains of the scene rise near the hit.
void ShorelineFoam(SRay& ray, SSurfaceSample& sample);

// R = D - 2 (D . N) N.
C3dVector ReflectDirection(const SRay& ray);
// The direction refracted with relative index r into out; false for a total internal
// reflection, which leaves out the ray's direction.
bool RefractDirection(const SRay& ray, double r, C3dVector& out);
// The ray's colour times its colour filter, per component.
void ApplyRayFilter(SRay& ray);
// Gloss of blurred rays from the sample's specular exponent colour: with m the mean of its
// components (factor 0.333333), tan(0.5235987755982988 ^ (12 - 12 m)) x 100.
double GlossFromExponent(const C3dColor& specularExponent);
// Distance mode: the hit's camera-space depth across the view box, white without a hit. A box
// without depth (or height, for altitude) gives 0 rather than a division by zero.
void DistanceShade(SRay& ray);
// Altitude mode: the hit's height across the scene box, black without a hit.
void AltitudeShade(SRay& ray);
