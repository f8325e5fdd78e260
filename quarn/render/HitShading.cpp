#include "quarn/render/HitShading.h"

#include <cmath>

#include "quarn/render/Ray.h"
#include "quarn/render/RaytraceParm.h"

C3dVector ReflectDirection(const SRay& ray)
{
    const C3dVector& n = ray.hit.shadingNormal;
    const C3dVector& d = ray.direction;
    const double k = 2.0 * C3dVector::Dot(d, n);
    return C3dVector(d.x - k * n.x, d.y - k * n.y, d.z - k * n.z);
}

bool RefractDirection(const SRay& ray, double r, C3dVector& out)
{
    const C3dVector& n = ray.hit.shadingNormal;
    const C3dVector& d = ray.direction;
    const double c = -C3dVector::Dot(n, d);
    const double k = 1.0 - (1.0 - c * c) * r * r;
    if (k < 0.0) {
        out = d;
        return false;
    }
    const double s = r * c - std::sqrt(k);
    out = C3dVector(r * d.x + s * n.x, r * d.y + s * n.y, r * d.z + s * n.z);
    return true;
}

void ApplyRayFilter(SRay& ray)
{
    ray.color.SetRGB(ray.color.r * ray.colorFilter.r, ray.color.g * ray.colorFilter.g,
                     ray.color.b * ray.colorFilter.b);
}

double GlossFromExponent(const C3dColor& e)
{
    const double m = (double(e.r) + e.g + e.b) * 0.333333;
    return std::tan(std::pow(0.5235987755982988, 12.0 - 12.0 * m)) * 100.0;
}

void DistanceShade(SRay& ray)
{
    float v = 1.0f;
    if (ray.hitObject && ray.parameters) {
        const C3dRaytraceParm& p = *ray.parameters;
        C3dVector local;
        p.cameraInverse.TransformPoint(ray.hit.worldPoint, local);
        const double depth = p.cameraBounds.max.z - p.cameraBounds.min.z;
        v = depth > 0.0 ? float((local.z - p.cameraBounds.min.z) / depth) : 0.0f;
    }
    ray.color.SetAll(v);
}

void AltitudeShade(SRay& ray)
{
    double v = 0.0;
    if (ray.hitObject && ray.parameters) {
        const SBoundingBox& box = ray.parameters->worldBounds;
        const double height = box.max.y - box.min.y;
        v = height > 0.0 ? (ray.hit.worldPoint.y - box.min.y) / height : 0.0;
    }
    ray.color.SetAll(float(v));
}
