#pragma once
// Scenes for the acceleration structures: random spheres, an unbounded ground plane, and the
// brute-force nearest hit every structure must agree with.

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "quarn/scene/RaySetup.h"
#include "quarn/render/tests/RenderFixtures.h"
#include "quarn/tree/3dBlob.h"

// The plane y = height, without a finite box (its world box is a wide thin slab, so that the
// flat list's box test lets rays through).
class CFakeGroundPlane : public CTestObject {
public:
    explicit CFakeGroundPlane(double h) : CTestObject("plan"), height(h) {}
    double height;
    SBoundingBox box{{-1e6, -1e-3, -1e6}, {1e6, 1e-3, 1e6}};
    int nearestTests = 0;

    const SBoundingBox& WorldBounds() override
    {
        box.min.y = height - 1e-3;
        box.max.y = height + 1e-3;
        return box;
    }
    bool IsUnbounded() const override { return true; }
    bool IsInside(const C3dVector&) override { return false; }
    bool IsInsideMT(const C3dVector&, int32_t) override { return false; }
    bool IntersectNearest(SRay& ray) override { return Nearest_(ray); }
    bool IntersectNearestMT(SRay& ray) override { return Nearest_(ray); }

    double Distance(const SRay& ray) const
    {
        if (ray.direction.y == 0)
            return -1;
        return (height - ray.origin.y) / ray.direction.y;
    }

private:
    bool Nearest_(SRay& ray)
    {
        ++nearestTests;
        const double t = Distance(ray);
        if (!(t > ray.nearLimit && t <= ray.farLimit))
            return false;
        ray.hitDistance = t;
        ray.hitObject = this;
        return true;
    }
};

// A sphere whose own test marks the ray as missed, as the program's objects do.
class CMarkingSphere : public CFakeSphere {
public:
    using CFakeSphere::CFakeSphere;
    bool IntersectNearest(SRay& ray) override
    {
        if (CFakeSphere::IntersectNearest(ray))
            return true;
        CacheBoundsMiss(ray);
        return false;
    }
    bool IntersectNearestMT(SRay& ray) override
    {
        if (CFakeSphere::IntersectNearestMT(ray))
            return true;
        CacheBoundsMissPerThread(ray);
        return false;
    }
};

// A blob with a set world box.
class CBoxedTestBlob : public C3dBlob {
public:
    explicit CBoxedTestBlob(const SBoundingBox& b) : box(b) {}
    SBoundingBox box;
    const SBoundingBox& WorldBounds() override { return box; }
};

inline SRay AccelRay(const C3dVector& o, const C3dVector& d, double nearLimit = 0, double farLimit = 1e4)
{
    SRay ray;
    const C3dColor white(1, 1, 1);
    InitRayST(o, d, ray, nullptr, white, white, {nearLimit, farLimit}, nullptr, nullptr, -1);
    return ray;
}

struct SRandomScene {
    std::vector<std::unique_ptr<CFakeSphere>> spheres;
    std::unique_ptr<CFakeGroundPlane> ground;

    // count spheres of radius 0.05 to 0.6 inside [-10, 10]^3 and, when asked, the plane y = -3.
    SRandomScene(unsigned seed, int count, bool withGround)
    {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> pos(-10, 10), rad(0.05, 0.6);
        for (int i = 0; i < count; ++i)
            spheres.push_back(std::make_unique<CFakeSphere>(C3dVector(pos(gen), pos(gen), pos(gen)), rad(gen)));
        if (withGround)
            ground = std::make_unique<CFakeGroundPlane>(-3.0);
    }

    std::vector<C3dObject*> Objects() const
    {
        std::vector<C3dObject*> out;
        if (ground)
            out.push_back(ground.get());
        for (const auto& s : spheres)
            out.push_back(s.get());
        return out;
    }

    // The nearest hit beyond nearLimit by trying every object; null when none.
    const C3dObject* BruteForce(const SRay& ray, double nearLimit, double& distance) const
    {
        const C3dObject* best = nullptr;
        distance = 1e300;
        for (const auto& s : spheres) {
            double t0, t1;
            if (!s->Roots(ray, t0, t1))
                continue;
            for (double t : {t0, t1})
                if (t > nearLimit && t < distance) {
                    distance = t;
                    best = s.get();
                    break;
                }
        }
        if (ground) {
            const double t = ground->Distance(ray);
            if (t > nearLimit && t < distance) {
                distance = t;
                best = ground.get();
            }
        }
        return best;
    }

    // A ray origin outside every sphere.
    C3dVector FreeOrigin(std::mt19937& gen) const
    {
        std::uniform_real_distribution<double> pos(-14, 14);
        for (;;) {
            const C3dVector p(pos(gen), pos(gen), pos(gen));
            bool inside = false;
            for (const auto& s : spheres)
                inside = inside || s->IsInside(p);
            if (!inside)
                return p;
        }
    }
};

inline C3dVector RandomDirection(std::mt19937& gen)
{
    std::normal_distribution<double> n(0, 1);
    const C3dVector d(n(gen), n(gen), n(gen));
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return C3dVector(d.x / len, d.y / len, d.z / len);
}
