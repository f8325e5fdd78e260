#pragma once
// Small scene objects for the tracer's tests: a sphere with real ray and inside tests, a glass
// group of such spheres answering all crossings, and an object whose answers are scripted.

#include <algorithm>
#include <cmath>
#include <vector>

#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"

// A sphere in world space. Its crossings go to the list of the ray's path (single thread when
// perThread is false).
class CFakeSphere : public CTestObject {
public:
    CFakeSphere(const C3dVector& c, double r, const char (&type)[5] = "sphr") : CTestObject(type), centre(c), radius(r)
    {
        box = SBoundingBox{{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}};
    }

    C3dVector centre;
    double radius;
    SBoundingBox box;
    int nearestTests = 0;
    uint32_t family = FourCC("3dob");
    bool unbounded = false;

    uint32_t FamilyCode() const override { return family; }
    const SBoundingBox& WorldBounds() override { return box; }
    bool IsUnbounded() const override { return unbounded; }
    bool IsInside(const C3dVector& p) override { return Distance2(p) < radius * radius; }
    bool IsInsideMT(const C3dVector& p, int32_t) override { return IsInside(p); }

    // The two distances where the ray crosses the surface; false when it misses.
    bool Roots(const SRay& ray, double& t0, double& t1) const
    {
        const C3dVector o(ray.origin.x - centre.x, ray.origin.y - centre.y, ray.origin.z - centre.z);
        const C3dVector& d = ray.direction;
        const double a = d.x * d.x + d.y * d.y + d.z * d.z;
        const double b = 2 * (o.x * d.x + o.y * d.y + o.z * d.z);
        const double c = o.x * o.x + o.y * o.y + o.z * o.z - radius * radius;
        const double disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        t0 = (-b - std::sqrt(disc)) / (2 * a);
        t1 = (-b + std::sqrt(disc)) / (2 * a);
        return true;
    }
    bool IntersectNearest(SRay& ray) override { return Nearest_(ray); }
    bool IntersectNearestMT(SRay& ray) override { return Nearest_(ray); }
    bool IntersectAll(SRay& ray) override { return All_(ray, Crossings()); }
    bool IntersectAllMT(SRay& ray) override { return All_(ray, *CrossingsForThread(ray.threadIndex)); }

private:
    double Distance2(const C3dVector& p) const
    {
        const double x = p.x - centre.x, y = p.y - centre.y, z = p.z - centre.z;
        return x * x + y * y + z * z;
    }
    bool Nearest_(SRay& ray)
    {
        ++nearestTests;
        double t0, t1;
        if (!Roots(ray, t0, t1))
            return false;
        for (double t : {t0, t1}) {
            if (t > ray.nearLimit && t <= ray.farLimit) {
                ray.hitDistance = t;
                ray.hitObject = this;
                return true;
            }
        }
        return false;
    }
    bool All_(SRay& ray, CCrossingList& list)
    {
        double t0, t1;
        if (!Roots(ray, t0, t1))
            return false;
        for (double t : {t0, t1}) {
            SCrossing c;
            c.distance = t;
            c.object = this;
            (void)list.Grow(c, 1);
        }
        return true;
    }
};

// A group of spheres whose all-crossings test lists every member's crossings in ray order.
class CFakeGlassGroup : public CTestObject {
public:
    CFakeGlassGroup() : CTestObject("grou") {}
    std::vector<CFakeSphere*> members;
    SBoundingBox box{{-100, -100, -100}, {100, 100, 100}};

    const SBoundingBox& WorldBounds() override { return box; }
    bool IsInside(const C3dVector& p) override
    {
        return std::any_of(members.begin(), members.end(), [&p](CFakeSphere* m) { return m->IsInside(p); });
    }
    bool IsInsideMT(const C3dVector& p, int32_t) override { return IsInside(p); }
    bool IntersectAll(SRay& ray) override { return All_(ray, Crossings()); }
    bool IntersectAllMT(SRay& ray) override { return All_(ray, *CrossingsForThread(ray.threadIndex)); }

private:
    bool All_(SRay& ray, CCrossingList& list)
    {
        std::vector<SCrossing> all;
        for (CFakeSphere* m : members) {
            double t0, t1;
            if (!m->Roots(ray, t0, t1))
                continue;
            for (double t : {t0, t1}) {
                SCrossing c;
                c.distance = t;
                c.object = m;
                all.push_back(c);
            }
        }
        std::sort(all.begin(), all.end(), [](const SCrossing& a, const SCrossing& b) { return a.distance < b.distance; });
        for (const SCrossing& c : all)
            (void)list.Grow(c, 1);
        return !all.empty();
    }
};

inline void FillObjectTable(C3dBaseSpoolTable& table, std::initializer_list<C3dObject*> objects)
{
    CHolder hold(&table, true, true);
    for (C3dObject* o : objects)
        ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
}
