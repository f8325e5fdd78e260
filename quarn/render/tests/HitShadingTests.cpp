#include "quarn/render/HitShading.h"

#include <cmath>

#include <gtest/gtest.h>

#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"

namespace {

SRay HitShadingRay(const C3dVector& d, const C3dVector& n)
{
    SRay ray;
    ray.direction = d;
    ray.hit.shadingNormal = n;
    return ray;
}

}  // namespace

TEST(HitShading, ReflectedAndRefractedDirections)
{
    const double h = std::sqrt(0.5);
    const SRay ray = HitShadingRay(C3dVector(h, -h, 0), C3dVector(0, 1, 0));
    const C3dVector r = ReflectDirection(ray);
    EXPECT_NEAR(r.x, h, 1e-12);
    EXPECT_NEAR(r.y, h, 1e-12);

    C3dVector t;
    EXPECT_TRUE(RefractDirection(ray, 1.0, t));  // index 1: straight on
    EXPECT_NEAR(t.x, h, 1e-12);
    EXPECT_NEAR(t.y, -h, 1e-12);
    ASSERT_TRUE(RefractDirection(ray, 1.0 / 1.5, t));  // into glass: bends towards the normal
    EXPECT_NEAR(t.x, h / 1.5, 1e-12);                  // Snell: sin t = sin i / 1.5
    EXPECT_NEAR(t.Length(), 1.0, 1e-12);
    // Out of glass at 45 degrees: 1 - 0.5 x 2.25 < 0, a total internal reflection keeps D.
    EXPECT_FALSE(RefractDirection(ray, 1.5, t));
    EXPECT_EQ(t, ray.direction);
}

TEST(HitShading, FilterAndGloss)
{
    SRay ray;
    ray.color = C3dColor(0.5f, 1.0f, 2.0f);
    ray.colorFilter = C3dColor(0.5f, 0.0f, 0.25f);
    ApplyRayFilter(ray);
    EXPECT_FLOAT_EQ(ray.color.r, 0.25f);
    EXPECT_FLOAT_EQ(ray.color.g, 0.0f);
    EXPECT_FLOAT_EQ(ray.color.b, 0.5f);

    // m = 0.5 x 3 x 0.333333; the formula is kept exactly as it is.
    const double m = 1.5 * 0.333333;
    EXPECT_DOUBLE_EQ(GlossFromExponent(C3dColor(0.5f, 0.5f, 0.5f)),
                     std::tan(std::pow(0.5235987755982988, 12.0 - 12.0 * m)) * 100.0);
    EXPECT_NEAR(GlossFromExponent(C3dColor(0, 0, 0)), std::tan(std::pow(0.5235987755982988, 12.0)) * 100.0, 1e-12);
}

TEST(HitShading, DistanceAndAltitudeModes)
{
    C3dRaytraceParm parameters;
    parameters.worldBounds = SBoundingBox{{0, -2, 0}, {1, 2, 1}};
    parameters.cameraBounds = SBoundingBox{{0, 0, 10}, {1, 1, 20}};
    SRay ray;
    ray.parameters = &parameters;
    DistanceShade(ray);
    EXPECT_EQ(ray.color.r, 1.0f);  // a miss is white in distance mode
    AltitudeShade(ray);
    EXPECT_EQ(ray.color.r, 0.0f);  // and black in altitude mode

    ray.hitObject = reinterpret_cast<C3dObject*>(&parameters);  // only tested for null
    ray.hit.worldPoint = C3dVector(0.5, 1.0, 15.0);
    AltitudeShade(ray);
    EXPECT_FLOAT_EQ(ray.color.g, 0.75f);
    DistanceShade(ray);  // identity camera: depth 15 across [10, 20]
    EXPECT_FLOAT_EQ(ray.color.b, 0.5f);

    parameters.worldBounds.max.y = parameters.worldBounds.min.y;  // a flat scene
    AltitudeShade(ray);
    EXPECT_EQ(ray.color.r, 0.0f);
}
