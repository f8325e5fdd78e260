#pragma once
// SHitPoint: a ray's nearest hit as a material and its textures see it. The ray tracer builds
// it from the ray on its stack for each textured hit (EvaluateMaterialAtHitST/MT) and hands it
// to the material's hit evaluation, which may bend the shading normal (bump mapping).

#include <cstdint>

#include "quarn/math/3dVector.h"

class C3dMaterial;
class C3dObject;
struct SRay;
struct SSurfaceSample;

struct SHitPoint {
    C3dVector worldPoint;
    C3dVector objectPoint;   // the hit in the hit object's own coordinates
    C3dVector normal;        // world shading normal as the object reported it
    double distance = 0.0;
    double u = 0.0;
    double v = 0.0;
    C3dVector tangentU;      // surface tangents along u and v
    C3dVector tangentV;
    C3dObject* object = nullptr;
    C3dObject* part = nullptr;  // the member of the object that was hit, or null
    C3dVector shadingNormal;    // in: a copy of the normal; out: after bump mapping
    // The object-space normal, times the ray's side when the material maps by the variant
    // (flag 0x8000000).
    C3dVector objectNormal;
    float curvature = 0.0f;     // handed on to the textures
    int32_t threadIndex = 0;    // thread-indexed path: the render thread, 0-7
};
using SMaterialHit = SHitPoint;

// Evaluates the material's textures at the ray's hit into the sample (the single-thread path,
// or the ray's thread slots) and answers the bent normal, which becomes the ray's shading
// normal.
C3dVector EvaluateMaterialAtHitST(const SRay& ray, C3dMaterial& material, SSurfaceSample& sample);
C3dVector EvaluateMaterialAtHitMT(const SRay& ray, C3dMaterial& material, SSurfaceSample& sample);
