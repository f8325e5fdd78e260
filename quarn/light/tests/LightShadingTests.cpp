/*
 * Checks the lighting side of the ray tracer against numbers worked out by hand: object lists,
 * falloff, shadow tests, the light loop, volumes, media, curvature and volumetric light. Simple
 * analytic lights, planes and spheres replace real scene objects, and they count calls so that a
 * test can also prove how often something was asked. The fixture owns the settings, sky, light
 * table and ray parameters that its rays point to. A test usually builds lights and materials,
 * calls AddLight and Scene, makes a ray with HitRay, and hands it to one shading function. Many
 * loops reuse one light or object, so each case first resets the state it depends on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/material/Material.h"
#include "quarn/render/HitShading.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

constexpr double kLsInf = std::numeric_limits<double>::infinity();

// A light that answers its colour and intensities everywhere (an ordinary point light).
class CLsPointLight : public C3dLight {
public:
    // The intensities are 1, so an expected colour is simply the surface terms times any falloff
    // or shadow. The light has to be switched on here because the light loop leaves out a light
    // without kLightOn.
    CLsPointLight()
    {
        color = C3dColor(1, 1, 1);
        intensity = 1.0;
        specularIntensity = 1.0;
        range = 1.0;
        SetAttributeFlag(kLightOn, this, true);
    }
    uint32_t TypeCode() const override { return FourCC("tstl"); }
    const char* ResourceTypeName() const override { return "CLsPointLight"; }
    C3dObject* CreatorCallback() const override { return new CLsPointLight; }
    void IlluminateST(const SBoundingBox&, const C3dVector&, C3dColor& c, double& d, double& s) override
    {
        // Counted before anything is returned, so a test can tell "the light gave black" from "the
        // light was never asked". The volumetric light test also uses it as the number of march
        // points.
        ++calls;
        c = color;
        d = intensity;
        s = specularIntensity;
    }
    void IlluminateMT(const SBoundingBox& b, const C3dVector& p, C3dColor& c, double& d, double& s, int32_t) override
    {
        // Forwards to the single-thread form, so one threaded query also counts as exactly one
        // call.
        IlluminateST(b, p, c, d, s);
    }
    void MoveTo(double x, double y, double z)
    {
        // The frame is built anew on each call, so a move sets an absolute position and does not
        // add to the previous one.
        C34Matrix frame;
        frame.Translate(x, y, z);
        SetFrameMatrix(frame);
    }
    std::atomic<int> calls{0};
};

// The plane n . p = c (n a unit axis); it reports n as every normal and counts its tests.
class CLsPlane : public CTestObject {
public:
    CLsPlane(const C3dVector& normal, double offset) : CTestObject("sqre"), n(normal), c(offset) {}
    C3dVector n;
    double c;
    std::atomic<int> tests{0};
    std::vector<C3dVector> directions;  // of the rays tested, single-thread tests only
    // Large but finite bounds. The plane itself extends past them, which IsUnbounded reports.
    SBoundingBox box{{-1e4, -1e4, -1e4}, {1e4, 1e4, 1e4}};
    const SBoundingBox& WorldBounds() override { return box; }
    bool IsUnbounded() const override { return true; }
    bool IntersectNearest(SRay& ray) override
    {
        // Stored before the test, so rays that miss are recorded too. The threaded form leaves
        // this out because push_back on a shared vector must not run on several threads at once;
        // the atomic counter in Hit_ can.
        directions.push_back(ray.direction);
        return Hit_(ray);
    }
    bool IntersectNearestMT(SRay& ray) override { return Hit_(ray); }

private:
    // Solves n . (origin + t x direction) = c for t. For the floor (c = 0), a ray from (0, 1, 0)
    // along (0, -1, 0) has dn = -1 and t = (0 - 1) / -1 = 1.
    bool Hit_(SRay& ray)
    {
        ++tests;
        const double dn = C3dVector::Dot(ray.direction, n);
        // A ray parallel to the plane has no single crossing, and dividing by such a dn would give
        // a huge or undefined t.
        if (std::fabs(dn) < 1e-12)
            return false;
        const double t = (c - C3dVector::Dot(ray.origin, n)) / dn;
        // The near limit is exclusive and the far limit inclusive. A hit as far away as
        // nearestLimit is refused, so an equal distance does not replace an earlier hit. Writing
        // the test as a negation also refuses a t that is not a number.
        if (!(t > ray.nearLimit && t <= ray.farLimit && t < ray.nearestLimit))
            return false;
        ray.hitDistance = t;
        ray.hitObject = this;
        ray.hit.worldPoint = ray.origin + C3dVector(t * ray.direction.x, t * ray.direction.y, t * ray.direction.z);
        // The plane has no transform of its own, so object space and world space coincide, here
        // and for the normals below.
        ray.hit.objectPoint = ray.hit.worldPoint;
        ray.hit.normal = ray.hit.worldNormal = ray.hit.shadingNormal = ray.hit.objectNormal = n;
        return true;
    }
};

// The unit sphere at the origin with its outward normals; its inside value is 1 throughout.
class CLsSphere : public CTestObject {
public:
    // One object serves as solid ball, volume container and curvature target; the flags below
    // switch its behaviour between cases.
    CLsSphere() : CTestObject("sphr") {}
    std::atomic<int> tests{0};
    std::atomic<int> insideValues{0};
    // Makes each intersection test fail while still counting it, so that a test can see how many
    // probes were tried.
    bool misses = false;
    bool graded = false;  // the inside value falls from 1 at the centre to 0 at the surface
    SBoundingBox box{{-1, -1, -1}, {1, 1, 1}};
    const SBoundingBox& WorldBounds() override { return box; }
    // Same box as the world bounds, so lengths measured in local space need no scaling.
    const SBoundingBox& LocalBounds() override { return box; }
    bool HasVolume() const override { return true; }
    double InsideValue(const C3dVector& p) override
    {
        ++insideValues;
        // Without grading the value is 1 outside the sphere as well, which lets a march run for
        // hundreds of units through a unit ball. With grading, (0, 0.5, 0) gives 0.5 and points
        // beyond the surface are held at 0.
        return graded ? std::max(0.0, 1.0 - p.Length()) : 1.0;
    }
    double InsideValueMT(const C3dVector& p, int32_t) override { return InsideValue(p); }
    bool IntersectNearest(SRay& ray) override { return Hit_(ray); }
    bool IntersectNearestMT(SRay& ray) override { return Hit_(ray); }

private:
    // Solves |o + t d| = 1 for a unit direction; the quadratic's leading term is taken as 1, so an
    // unnormalised direction would give wrong distances. From (0, 2, 0) along (0, -1, 0): b = -2,
    // disc = 4 - 3 = 1, and t is 1 or 3.
    bool Hit_(SRay& ray)
    {
        ++tests;
        if (misses)
            return false;
        const C3dVector& o = ray.origin;
        const C3dVector& d = ray.direction;
        const double b = C3dVector::Dot(o, d);
        const double disc = b * b - (C3dVector::Dot(o, o) - 1.0);
        if (disc < 0)
            return false;
        // The smaller root comes first, so a ray from outside reports its entry. For a ray
        // starting inside, that root lies behind the near limit and the exit is reported instead.
        for (double t : {-b - std::sqrt(disc), -b + std::sqrt(disc)}) {
            if (t > ray.nearLimit && t <= ray.farLimit && t < ray.nearestLimit) {
                ray.hitDistance = t;
                ray.hitObject = this;
                const C3dVector p = o + C3dVector(t * d.x, t * d.y, t * d.z);
                ray.hit.worldPoint = ray.hit.objectPoint = p;
                // On a unit sphere at the origin the hit point is its own outward normal. It
                // points outwards at an exit hit too and is not turned towards the ray.
                ray.hit.normal = ray.hit.worldNormal = ray.hit.shadingNormal = ray.hit.objectNormal = p;
                return true;
            }
        }
        return false;
    }
};

// Gives the object a white diffuse material without reflection and returns it, so a test can
// adjust channels and flags after it has been attached. Calling it again for the same object sets
// another new material, which the shadow lightness test does for each case.
C3dMaterial* LsMaterial(C3dObject& o, double transparency = 0.0)
{
    C3dMaterial* m = CreateMaterial();
    EXPECT_NE(m, nullptr);
    m->ColorChannel(kMatDiffuseC).constantA = C3dColor(1, 1, 1);
    m->ColorChannel(kMatTransC).constantA = C3dColor(1, 1, 1);
    m->ValueChannel(kMatDiffuse).constantA = 1.0f;
    m->ValueChannel(kMatReflect).constantA = 0.0f;
    m->ValueChannel(kMatTrans).constantA = float(transparency);
    // Start from no flags at all; the volume, medium and curvature tests then switch on just the
    // bits they examine.
    m->SetFlags(0);
    o.SetMaterial(m);
    return m;
}

// Uses EXPECT for the three channels, so one wrong channel does not hide the others. The default
// tolerance leaves room for float colours; a tolerance of 0 demands the exact value.
void ExpectLsColor(const C3dColor& c, double r, double g, double b, double tolerance = 1e-5)
{
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
}

class LightShadingTest : public PooledTest {
protected:
    LightShadingTest() : parms(0, 5, 0)
    {
        // The parameters keep a pointer to the fixture's settings, so a test can change the
        // options later and the next shading call sees them.
        parms.settings = &settings;
        settings.options = uint32_t(kLightShadowsOn) | uint32_t(kShadeTransparency);
        sky = std::make_unique<C3dSky>();
        sky->SetDefaults();
        // With no ambient light and no environment shadow lightness, what a test measures comes
        // from its own lights. Tests that need a lit backdrop or a lightened shadow raise these
        // again.
        sky->RenShadowInt = 0.0;
        sky->RenAmbientInt = 0.0;
        sky->SkyFlags &= ~uint32_t(C3dSky::kDomeColorOn);
        env.sky = sky.get();
        parms.SetEnvironment(&env, nullptr);
        parms.SetTables(nullptr, &lights, nullptr);
        EXPECT_TRUE(parms.shadowCacheRoot.Reset(0, 8));
        // The services are shared by the whole process. They have to be saved before the next line
        // replaces them, or the destructor would put back the installed ones instead of the
        // earlier ones.
        saved = ShadingServices();
        InstallLightShadingServices();
        // Soft shadows and sampling jitter use random numbers; a fixed seed makes each test repeat
        // the same rays.
        CrtSRand(1);
    }
    ~LightShadingTest() override
    {
        // Puts the process-wide state back, so the next test does not depend on which one ran
        // before it.
        SetShadingServices(saved);
        gSkyVisibleAir = nullptr;
        // The light table, sky and environment are declared after the parameters and so are
        // destroyed before them. Detaching them here keeps the parameters from holding pointers to
        // destroyed members.
        parms.SetTables(nullptr, nullptr, nullptr);
        parms.SetEnvironment(nullptr, nullptr);
    }

    // The table refers to the light itself: tests move, dim or switch off a light after adding it
    // and expect the loop to follow.
    void AddLight(C3dLight& light)
    {
        CHolder hold(&lights, true, true);
        ASSERT_TRUE(lights.Grow(static_cast<C3dBase*>(&light), 1));
    }
    // Replaces the whole scene. Reset drops the objects of the previous case, and Build must come
    // after the last AddObject, before any ray is traced. A failing ASSERT leaves this helper but
    // not the test that called it.
    void Scene(std::initializer_list<C3dObject*> objects)
    {
        CAbstractOptimizer* o = parms.Optimizer();
        ASSERT_TRUE(o && o->Reset());
        for (C3dObject* object : objects)
            ASSERT_TRUE(o->AddObject(object));
        ASSERT_TRUE(o->Build());
    }
    // A camera ray that has hit the object at p with normal n, coming straight down onto it.
    SRay HitRay(C3dObject* object, const C3dVector& p = C3dVector(), const C3dVector& n = C3dVector(0, 1, 0))
    {
        const C3dColor white(1, 1, 1);
        SRay r;
        // Starts one normal's length above the point and looks back along the normal, so n must be
        // a unit vector for the hit distance of 1 set below to be true.
        InitRayST(p + n, C3dVector() - n, r, nullptr, white, white, {0.0, kLsInf}, nullptr, nullptr, -1);
        r.parameters = &parms;
        r.statistics = &parms.statistics;
        r.shadowCacheNode = &parms.shadowCacheRoot;
        // The hit is filled in by hand and nothing is traced. The object may therefore be absent
        // from the scene, or null when a test needs just a point in space.
        r.hitObject = object;
        r.hitDistance = 1.0;
        r.hit.worldPoint = r.hit.objectPoint = p;
        r.hit.normal = r.hit.shadingNormal = r.hit.objectNormal = n;
        return r;
    }
    // The three channels differ by default, so a swapped channel or a lost colour factor shows up
    // in the result.
    static SSurfaceSample Diffuse(const C3dColor& kd = C3dColor(1.0f, 0.5f, 0.25f))
    {
        SSurfaceSample s;
        s.diffuseColor = kd;
        s.diffuse = 1.0;
        return s;
    }
    // The light leaving a hit on the object with the sample (single-thread light loop).
    C3dColor ShadeLit(C3dObject& object, const SSurfaceSample& s)
    {
        SRay ray = HitRay(&object);
        // The loop takes a modifiable sample, so it works on a copy and the caller can shade the
        // same sample again.
        SSurfaceSample sample = s;
        C3dColor c;
        ShadeLightsST(ray, sample, c, nullptr, nullptr);
        return c;
    }
    // A running total over the life of the fixture; tests read it before and after a call and
    // compare the difference.
    uint64_t ShadowRays() const { return parms.statistics.shadowRays; }

    // The order of these members matters. They are destroyed from the bottom up, so the settings
    // outlive the parameters that point to them.
    SRenderSettings settings;
    C3dRaytraceParm parms;
    C3dEnvParm env;
    std::unique_ptr<C3dSky> sky;
    C3dBaseSpoolTable lights;
    SShadingServices saved;
};

}  // namespace

// With excludeListed set to 1 the listed names are left dark and all others lit; with 0 the list
// works the other way round. Names are compared with case, so "Rock" does not cover "rock". A null
// object counts as the name "Background", just like an object that really bears that name.
TEST(LightObjectLists, AffectsObjectFollowsTheListAndItsMode)
{
    CLsPointLight light;
    CTestObject rock;
    rock.SetName("Rock");
    CTestObject other;
    other.SetName("rock");
    CTestObject background;
    background.SetName("Background");
    struct {
        std::vector<const char*> names;
        uint8_t mode;
        const C3dObject* object;
        bool lit;
    } const cases[] = {
        {{}, 1, &rock, true},          {{}, 1, nullptr, true},          {{}, 0, &rock, false},
        {{}, 0, nullptr, false},       {{"Rock"}, 1, &rock, false},     {{"Rock"}, 1, &other, true},
        {{"Rock"}, 0, &rock, true},    {{"Rock"}, 0, &other, false},    {{"Background"}, 1, nullptr, false},
        {{"Background"}, 1, &background, false}, {{"Background"}, 0, nullptr, true},
    };
    for (const auto& c : cases) {
        // One light serves all cases, so names from the previous case must go first.
        light.excludedNames.clear();
        for (const char* n : c.names)
            light.excludedNames.insert(n);
        light.excludeListed = c.mode;
        EXPECT_EQ(light.AffectsObject(c.object), c.lit)
            << (c.object ? c.object->Name() : "background") << " mode " << int(c.mode);
        // The service answers the opposite question, "is it excluded", so its result must be the
        // negation for each case.
        EXPECT_EQ(LightExcludesObjectService(&light, const_cast<C3dObject*>(c.object)), !c.lit);
    }
    // Linking adds the name once; unlinking removes it, and removing a missing name does nothing.
    light.excludedNames.clear();
    light.SetObjectLinked(&rock, true);
    light.SetObjectLinked(&rock, true);
    light.SetObjectLinked(nullptr, true);
    EXPECT_EQ(light.excludedNames, (std::set<std::string>{"Background", "Rock"}));
    light.SetObjectLinked(&rock, false);
    light.SetObjectLinked(&other, false);
    EXPECT_EQ(light.excludedNames, (std::set<std::string>{"Background"}));
}

// The extent is the light's own box multiplied by the scale of each frame axis. The three scales
// differ so that mixed-up axes fail, and the translation is there to show that it has no part in
// the size.
TEST(LightObjectLists, TheScaledExtentTakesTheFrameScale)
{
    C3dSphereLight light;
    C34Matrix frame;
    frame.ScaleColumns(2.0, 3.0, 4.0);
    frame.Translate(5.0, 6.0, 7.0);
    light.SetFrameMatrix(frame);
    const C3dVector extent = light.GetScaledExtent();
    const SBoundingBox& box = light.FrameBounds();
    EXPECT_NEAR(extent.x, (box.max.x - box.min.x) * 2.0, 1e-9);
    EXPECT_NEAR(extent.y, (box.max.y - box.min.y) * 3.0, 1e-9);
    EXPECT_NEAR(extent.z, (box.max.z - box.min.z) * 4.0, 1e-9);
    // Without this, an empty box would satisfy the comparisons above with 0 = 0.
    EXPECT_GT(extent.x, 0.0);
    C3dVector position;
    EXPECT_EQ(light.GetWorldPosition(position), C3dVector(5, 6, 7));
}

// The argument is 1 plus the distance, so it is 1 at the light. Without bits the result is 1 / x:
// 0.25 at 4. Squared gives 1/16. Ranged falls in a straight line over the range: with range 4, x =
// 3 is distance 2 and gives 0.5, and x = 9 is past the end and gives 0. When both bits are set,
// ranged wins.
TEST(LightFalloff, TheBitsChooseLinearSquaredOrInverse)
{
    CLsPointLight light;
    light.range = 4.0;
    struct {
        uint32_t bits;
        double x;
        double f;
    } const cases[] = {
        {0, 4.0, 0.25},
        {C3dLight::kSquaredFalloff, 4.0, 1.0 / 16},
        {C3dLight::kRangedFalloff, 1.0, 1.0},
        {C3dLight::kRangedFalloff, 3.0, 0.5},
        {C3dLight::kRangedFalloff, 9.0, 0.0},
        {C3dLight::kRangedFalloff | C3dLight::kSquaredFalloff, 3.0, 0.5},
    };
    for (const auto& c : cases) {
        // Both bits are cleared first, since setting a case's bits would otherwise add to those of
        // the case before.
        C3dObject::SetAttributeFlag(C3dLight::kSquaredFalloff | C3dLight::kRangedFalloff, &light, false);
        C3dObject::SetAttributeFlag(c.bits, &light, true);
        EXPECT_DOUBLE_EQ(light.Falloff(c.x), c.f) << std::hex << c.bits << " at " << c.x;
    }
}

// The images of the three axes must form an orthonormal frame with z along the direction. The list
// holds the plain axes, where a frame built from cross products can degenerate, and two slanted
// unit vectors such as (0.6, 0.8, 0).
TEST(LightShadowFrame, TheRotationCarriesZOntoTheDirection)
{
    const C3dVector directions[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0.6, 0.8, 0}, {1.0 / 3, 2.0 / 3, -2.0 / 3}};
    for (const C3dVector& d : directions) {
        const C3dVector z = RotateOntoDirection(d, C3dVector(0, 0, 1));
        EXPECT_NEAR((z - d).Length(), 0.0, 1e-12) << d;
        const C3dVector x = RotateOntoDirection(d, C3dVector(1, 0, 0));
        const C3dVector y = RotateOntoDirection(d, C3dVector(0, 1, 0));
        EXPECT_NEAR(x.Length(), 1.0, 1e-12) << d;
        EXPECT_NEAR(y.Length(), 1.0, 1e-12) << d;
        EXPECT_NEAR(C3dVector::Dot(x, d), 0.0, 1e-12) << d;
        EXPECT_NEAR(C3dVector::Dot(y, d), 0.0, 1e-12) << d;
        EXPECT_NEAR(C3dVector::Dot(x, y), 0.0, 1e-12) << d;
    }
    // Along x the local axes are swapped: (q.z, q.y, q.x), the first negated towards -x.
    EXPECT_EQ(RotateOntoDirection(C3dVector(-1, 0, 0), C3dVector(0.25, 0.5, 0.75)), C3dVector(-0.75, 0.5, 0.25));
}

// A radius of 0 casts one ray. A positive radius casts grid x grid rays, 9 or 4 here, unless the
// ray carries a stratum, which reduces it to one. At depth 100 nothing is traced and the light
// arrives whole, while depth 99 still traces. The fraction is the share that gets through: 1 is
// unblocked, 0 fully blocked.
TEST_F(LightShadingTest, ShadowTestsCastOneRayOrAGridAndReportTheBlocker)
{
    // The light sits at y = 10 above the floor, so the roof at y = 5 lies between them.
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    CLsPlane roof(C3dVector(0, 1, 0), 5.0);
    LsMaterial(floor);
    LsMaterial(roof);
    CLsPointLight light;
    light.MoveTo(0, 10, 0);
    struct {
        bool blocked;
        double radius;
        int32_t grid;
        int32_t stratum;
        int32_t depth;
        uint64_t rays;
        double fraction;
    } const cases[] = {
        {false, 0.0, 3, -1, 0, 1, 1.0}, {true, 0.0, 3, -1, 0, 1, 0.0},   {true, 1.0, 3, -1, 0, 9, 0.0},
        {true, 1.0, 2, -1, 0, 4, 0.0},  {true, 1.0, 3, 0, 0, 1, 0.0},    {true, 1.0, 3, -1, 100, 0, 1.0},
        {true, 0.0, 3, -1, 99, 1, 0.0},
        // An unblocked soft-shadowed light arrives whole: its rays' mean, not their sum.
        {false, 1.0, 3, -1, 0, 9, 1.0}, {false, 0.5, 2, -1, 0, 4, 1.0},
    };
    for (const auto& c : cases) {
        if (c.blocked)
            Scene({&floor, &roof});
        else
            Scene({&floor});
        light.softShadow = c.radius;
        parms.softShadowGrid = c.grid;
        SRay ray = HitRay(&floor);
        ray.stratum = c.stratum;
        ray.depth = c.depth;
        const uint64_t before = ShadowRays();
        // The filter and the fraction start at values that no case expects, so an output left
        // unwritten is noticed.
        C3dColor filter(0.5f, 0.5f, 0.5f);
        double fraction = -1.0;
        C3dObject* occluder = nullptr;
        TestShadowST(ray, light, 0, filter, fraction, occluder, 0, nullptr);
        EXPECT_EQ(ShadowRays() - before, c.rays) << c.radius << " " << c.grid << " " << c.depth;
        EXPECT_DOUBLE_EQ(fraction, c.fraction);
        const float f = float(c.fraction);
        EXPECT_EQ(filter.r, f);
        // At the depth limit the roof is in the scene but never tested, so no blocker may be
        // reported there.
        EXPECT_EQ(occluder, c.blocked && c.rays ? &roof : nullptr);
    }
    // The thread-indexed form agrees.
    Scene({&floor, &roof});
    SRay ray = HitRay(&floor);
    // The threaded form takes its per-thread data by this index, so it is set to something other
    // than the first thread.
    ray.threadIndex = 3;
    C3dColor filter;
    double fraction = -1.0;
    C3dObject* occluder = nullptr;
    light.softShadow = 0.0;
    TestShadowMT(ray, light, 0, filter, fraction, occluder, 0, nullptr);
    EXPECT_EQ(fraction, 0.0);
    EXPECT_EQ(occluder, &roof);
}

TEST_F(LightShadingTest, ASoftShadowRayBelowTheSurfaceCountsAsUnblocked)
{
    // A sun grazing the floor behind a wall that blocks everything above the floor: the jittered
    // rays that point into the floor arrive whole, the others are blocked.
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    // Each ray that leaves above the floor has a positive x part and so meets this wall at x = 1.
    CLsPlane wall(C3dVector(1, 0, 0), 1.0);
    LsMaterial(floor);
    LsMaterial(wall);
    Scene({&floor, &wall});
    C3dSunLight sun;
    C3dObject::SetAttributeFlag(C3dLight::kLightOn | C3dLight::kNoFalloff, &sun, true);
    // The sun stands only about 0.6 degrees above the floor. A radius of 10 spreads the rays up to
    // a tangent of 10 x 400 / 10000 = 0.4, some 22 degrees, so part of the nine must point below
    // the surface.
    C3dVector d(1, 0.01, 0);
    d.Normalize();
    sun.sunDirection = d;
    sun.softShadow = 10.0;
    SRay ray = HitRay(&floor);
    const uint64_t before = ShadowRays();
    C3dColor filter;
    double fraction = -1.0;
    C3dObject* occluder = nullptr;
    TestShadowST(ray, sun, 0, filter, fraction, occluder, 0, nullptr);
    const uint64_t traced = ShadowRays() - before;
    // Both kinds of ray have to occur, or the fraction below would prove nothing about mixing
    // them.
    EXPECT_GT(traced, 0u);
    EXPECT_LT(traced, 9u);
    // Rays into the floor are not traced and count as 1, traced ones hit the wall and count as 0.
    // With 6 traced rays the fraction is 3 / 9.
    EXPECT_DOUBLE_EQ(fraction, double(9 - traced) / 9.0) << "each untraced ray arrives whole, each traced one is blocked";
}

TEST_F(LightShadingTest, SoftShadowRaysSpreadByTheLightKind)
{
    // Nine rays towards a light straight above the floor, each recorded by the roof: their
    // largest angle off the axis is that of the grid's outer ring, tan = r E / F with r between
    // sqrt(2/3) and 1.
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    CLsPlane roof(C3dVector(0, 1, 0), 5.0);
    LsMaterial(floor);
    LsMaterial(roof);
    Scene({&floor, &roof});
    CLsPointLight point;
    point.MoveTo(0, 10, 0);
    C3dSunLight sun;
    sun.sunDirection = C3dVector(0, 1, 0);
    C3dHDRImage image;
    C3dHDRILight hdri;
    hdri.image = &image;
    hdri.currentDirection = C3dVector(0, 1, 0);
    struct {
        C3dLight* light;
        double spread;  // E / F for radius 0.5
    } const cases[] = {{&point, 0.5 / 10.0}, {&sun, 0.5 * 400 / 10000.0}, {&hdri, 0.5 * 1200 / 10000.0}};
    for (const auto& c : cases) {
        // For radius 0.5 the expected spreads are 0.05 for the point light at distance 10, 0.02
        // for the sun and 0.06 for the HDRI light. The last two use a fixed distance, as they lie
        // in a direction and not at a place.
        c.light->softShadow = 0.5;
        // The roof is shared by the three lights and would otherwise keep the rays of the one
        // before.
        roof.directions.clear();
        SRay ray = HitRay(&floor);
        C3dColor filter;
        double fraction = -1.0;
        C3dObject* occluder = nullptr;
        TestShadowST(ray, *c.light, 0, filter, fraction, occluder, 0, nullptr);
        // All nine rays must reach the roof. This is an ASSERT because the widest angle of an
        // incomplete set means nothing.
        ASSERT_EQ(roof.directions.size(), 9u);
        // The light is straight above, so horizontal length divided by height is the tangent of
        // the angle off the axis.
        double widest = 0.0;
        for (const C3dVector& d : roof.directions)
            widest = std::max(widest, std::hypot(d.x, d.z) / d.y);
        // The upper limit has a little slack for rounding. The lower one is the inner edge of the
        // outermost of three rings of equal area.
        EXPECT_LE(widest, c.spread * (1 + 1e-9)) << c.light->TypeCode();
        EXPECT_GE(widest, c.spread * std::sqrt(2.0 / 3.0)) << c.light->TypeCode();
    }
}

TEST_F(LightShadingTest, AnHdriLightFromInsideIsTestedTowardsTheOrigin)
{
    C3dHDRImage image;
    C3dHDRILight hdri;
    hdri.image = &image;
    hdri.softShadow = 0.0;
    // The shaded point is (0, 10, 0) and the light lies downwards. From inside, the test ends at
    // the origin, 10 units away: the plane at y = 5 blocks after 5 units, and the one at y = -5
    // would need 15 and does not. Without the flag the ray goes on and the plane at -5 blocks it.
    hdri.currentDirection = C3dVector(0, -1, 0);
    CLsPlane between(C3dVector(0, 1, 0), 5.0);
    CLsPlane beyond(C3dVector(0, 1, 0), -5.0);
    LsMaterial(between);
    LsMaterial(beyond);
    struct {
        uint32_t flags;
        CLsPlane* plane;
        double fraction;
    } const cases[] = {
        {C3dHDRImage::kLightFromInside, &between, 0.0},
        {C3dHDRImage::kLightFromInside, &beyond, 1.0},
        {0, &beyond, 0.0},
    };
    for (const auto& c : cases) {
        image.flags = c.flags;
        Scene({c.plane});
        SRay ray = HitRay(nullptr, C3dVector(0, 10, 0));
        C3dColor filter;
        double fraction = -1.0;
        C3dObject* occluder = nullptr;
        TestShadowST(ray, hdri, 0, filter, fraction, occluder, 0, nullptr);
        EXPECT_EQ(fraction, c.fraction) << c.flags << " " << c.plane->c;
    }
}

TEST_F(LightShadingTest, IndirectSamplesLeaveAboveTheNormalAndStopAtTheDepthLimit)
{
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    LsMaterial(floor);
    Scene({&floor});
    // Stratified samples of a 4 x 4 pixel grid.
    parms.qualityMode = C3dRaytraceParm::kStratifiedMode;
    // Four by four gives the 16 strata looped over below. The mode and the ray count have to be in
    // place before the table is built from them.
    parms.aaRays = 4;
    C3dRaytraceParm::BuildStratifiedTable(parms);
    // A tilted normal exposes a sampler that spreads its directions around a fixed axis and not
    // around the surface normal.
    C3dVector N(1, 1, 0);
    N.Normalize();
    for (uint32_t options : {0u, uint32_t(kLightIndirectUniform), uint32_t(kLightIndirectFrame)}) {
        // Replaces the whole option word, so the shadow and transparency bits from the fixture are
        // off here as well.
        settings.options = options;
        for (int32_t stratum = 0; stratum < 16; ++stratum) {
            SRay ray = HitRay(&floor, C3dVector(0, 1, 0), N);
            ray.stratum = stratum;
            C3dVector U;
            C3dColor G(9, 9, 9);
            SampleIndirectLightST(ray, U, G);
            EXPECT_NEAR(U.Length(), 1.0, 1e-6) << options << " " << stratum;
            // A sample may lie in the tangent plane itself; the small negative bound allows for
            // rounding there.
            EXPECT_GE(C3dVector::Dot(U, N), -1e-9) << options << " " << stratum;
        }
    }
    SRay deep = HitRay(&floor);
    deep.stratum = 0;
    // At the depth limit no sample is taken. Direction and colour start at 1 so that the zeros
    // below show they were cleared and not just left alone.
    deep.depth = parms.maximumDepth;
    C3dVector U(1, 1, 1);
    C3dColor G(1, 1, 1);
    SampleIndirectLightMT(deep, U, G);
    EXPECT_EQ(U, C3dVector());
    ExpectLsColor(G, 0, 0, 0, 0);
}

TEST_F(LightShadingTest, TheLightLoopSkipsWhatGivesNoLight)
{
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    Scene({&floor});
    CLsPointLight point;
    point.MoveTo(0, 10, 0);
    // No falloff and no shadows leave each light contributing exactly 1 x Kd, so the sums below
    // count the lights.
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff | C3dLight::kNoShadows, &point, true);
    C3dSunLight sun;
    // The sun takes its light colour from previewColor, where the test light uses color.
    sun.previewColor = C3dColor(1, 1, 1);
    sun.intensity = sun.specularIntensity = 1.0;
    sun.sunDirection = C3dVector(0, 1, 0);
    C3dObject::SetAttributeFlag(C3dLight::kLightOn | C3dLight::kNoFalloff | C3dLight::kNoShadows, &sun, true);
    AddLight(point);
    AddLight(sun);
    const auto shade = [&](const SSurfaceSample& s) { return ShadeLit(floor, s); };
    // Both lights light the floor: 2 x Kd.
    ExpectLsColor(shade(Diffuse()), 2.0, 1.0, 0.5);
    // No diffuse and no specular: no light is asked.
    point.calls = 0;
    SSurfaceSample dark = Diffuse();
    dark.diffuse = 0.0;
    ExpectLsColor(shade(dark), 0, 0, 0);
    // The loop gives up before it asks any light. A black result alone could also come from
    // multiplying by zero.
    EXPECT_EQ(point.calls, 0);
    // Hidden: the point light gives nothing, the sun still lights.
    C3dObject::SetAttributeFlag(0x1, &point, true);
    C3dObject::SetAttributeFlag(0x1, &sun, true);
    ExpectLsColor(shade(Diffuse()), 1.0, 0.5, 0.25);
    C3dObject::SetAttributeFlag(0x1, &point, false);
    // A light whose list leaves the floor out, or that is off, gives nothing.
    point.SetObjectLinked(&floor, true);
    // While hidden the sun still lit the floor, so it is the missing kLightOn bit that silences it
    // now.
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, &sun, false);
    ExpectLsColor(shade(Diffuse()), 0, 0, 0);
    point.excludedNames.clear();
    // The thread-indexed form gives the same.
    SRay ray = HitRay(&floor);
    // The sun stays off and the point light's list is empty again, so the point light alone gives
    // 1 x Kd.
    ray.threadIndex = 2;
    SSurfaceSample sample = Diffuse();
    C3dColor c;
    ShadeLightsMT(ray, sample, c, nullptr, nullptr);
    ExpectLsColor(c, 1.0, 0.5, 0.25);
}

TEST_F(LightShadingTest, BackLightsSpecularExponentsAndFalloff)
{
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    Scene({&floor});
    CLsPointLight point;
    // Shadows are off so that the floor itself cannot block the light once that moves below it.
    C3dObject::SetAttributeFlag(C3dLight::kNoShadows, &point, true);
    AddLight(point);
    const auto shade = [&](const SSurfaceSample& s) { return ShadeLit(floor, s); };
    // Distance 10 gives 1/x falloff at x = 11.
    point.MoveTo(0, 10, 0);
    ExpectLsColor(shade(Diffuse()), 1.0 / 11, 0.5 / 11, 0.25 / 11);
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff, &point, true);
    // Behind the surface: only through the transparency, which scales the light.
    point.MoveTo(0, -10, 0);
    ExpectLsColor(shade(Diffuse()), 0, 0, 0);
    SSurfaceSample seeThrough = Diffuse();
    // Of the light from behind, half comes through: 0.5 x (1, 0.5, 0.25).
    seeThrough.transparency = 0.5;
    ExpectLsColor(shade(seeThrough), 0.5, 0.25, 0.125);
    // A highlight 45 degrees off the mirror direction: exponent control 1 gives b^0 = 1, control
    // 0 gives b^255, next to nothing.
    point.MoveTo(10, 10, 0);
    SSurfaceSample shiny;
    shiny.specular = 1.0;
    shiny.specularColor = C3dColor(1, 1, 1);
    shiny.specularExponentColor = C3dColor(1, 0, 1);
    // The highlight has its own intensity. Doubling it gives 2 x 1 in the channels with control 1,
    // and the sample has no diffuse colour that could add to this.
    point.specularIntensity = 2.0;
    ExpectLsColor(shade(shiny), 2.0, 0.0, 2.0);
}

TEST_F(LightShadingTest, HdriSamplesFallOffByTheImagesMode)
{
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    Scene({&floor});
    C3dHDRImage image;
    image.width = 4;
    image.height = 2;
    image.pixels = std::make_shared<C3dHDRImage::CPixels>(8, C3dHDRIColor{200, 100, 50, 129});
    image.flags = C3dHDRImage::kRenderImage;
    // The sample lists below are filled in by hand: one white sample from straight above with
    // energy 1. The expected colours depend on these lists and hold nothing of the pixel values.
    image.lightingPrepared = 1;
    image.lightColors = {C3dColor(1, 1, 1)};
    image.lightDirections = {C3dVector(0, 1, 0)};
    image.lightEnergies = {1.0};
    image.specularEnergies = {1.0};
    image.lightSampleCount = 1;
    image.intensity = 1.0;
    image.radius = 2.0;
    C3dHDRILight hdri;
    hdri.image = &image;
    C3dObject::SetAttributeFlag(C3dLight::kLightOn | C3dLight::kNoShadows, &hdri, true);
    AddLight(hdri);
    // This is about 40, so mode 1 dims to roughly 0.025 and mode 2 to roughly 0.000625. Values
    // that small need the tighter tolerance used in the loop, since 1e-5 would hide an error of
    // several percent.
    const double x = (200000.0 + 1.0) / 5000.0;
    struct {
        uint8_t mode;
        double factor;
    } const cases[] = {{0, 1.0}, {1, 1.0 / x}, {2, 1.0 / (x * x)}};
    const uint32_t flags = hdri.AttributeFlags();
    // Checked beforehand, so that the 1 found after the loop can only come from shading.
    ASSERT_EQ(hdri.sampleValid, 0);
    for (const auto& c : cases) {
        image.falloffMode = c.mode;
        SCOPED_TRACE(int(c.mode));
        const C3dColor out = ShadeLit(floor, Diffuse());
        ExpectLsColor(out, c.factor, 0.5 * c.factor, 0.25 * c.factor, 1e-7);
        EXPECT_EQ(hdri.AttributeFlags(), flags) << "the light itself is not written";
    }
    EXPECT_EQ(hdri.sampleValid, 1) << "a taken sample marks the light as sampled";
    // An image that is not rendered gives no light.
    image.flags = 0;
    // Tolerance 0: the light must be left out altogether, not merely dimmed.
    ExpectLsColor(ShadeLit(floor, Diffuse()), 0, 0, 0, 0);
}

// The lightness H of a shadow is the sum of the sky's and the light's own value, and the roof's
// transparency lets part of the light through by itself. The shadow colour is added on top in
// proportion to what is blocked.
TEST_F(LightShadingTest, ShadowLightnessAndShadowColour)
{
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    CLsPlane roof(C3dVector(0, 1, 0), 5.0);
    LsMaterial(floor);
    CLsPointLight point;
    point.MoveTo(0, 10, 0);
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff, &point, true);
    AddLight(point);
    SSurfaceSample sample = Diffuse(C3dColor(1, 1, 1));
    sample.specular = 1.0;
    sample.specularColor = C3dColor(1, 1, 1);
    sample.specularExponentColor = C3dColor(1, 1, 1);  // highlight 1 wherever b > 0
    struct {
        double roofTransparency;
        double env, own;  // shadow lightness of the environment and the light
        double fade;      // shadow colour intensity
        double diffusePart, specularPart;
        double shadowColourPart;
    } const cases[] = {
        {0.0, 0.5, 0.5, 0.0, 1.0, 1.0, 0.0},  // H = 1: the shadow keeps everything
        // H = 0.5: half the diffuse intensity, all the specular; the colour moves halfway to
        // the black filter, and diffuse and highlight are both weighted by it.
        {0.0, 0.25, 0.25, 0.0, 0.25, 0.25, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},  // H = 0, blocked: nothing
        {0.5, 0.0, 0.0, 0.0, 0.5, 0.5, 0.0},  // H = 0, T = 0.5: half of both
        {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0},  // the shadow colour also for a dropped sample
        {0.5, 0.0, 0.0, 1.0, 0.5, 0.5, 0.5},
    };
    const C3dColor shadowColour(0.2f, 0.4f, 0.6f);
    for (const auto& c : cases) {
        // The roof gets a new material for each case, and the scene is built after that.
        LsMaterial(roof, c.roofTransparency);
        Scene({&floor, &roof});
        sky->RenShadowInt = c.env;
        point.shadowAmbience = c.own;
        point.shadowFade = c.fade;
        point.shadowAmbientColor = shadowColour;
        SRay ray = HitRay(&floor);
        SSurfaceSample s = sample;
        C3dColor out;
        SLightContext list;
        ShadeLightsST(ray, s, out, &list, nullptr);
        // Diffuse 1 x c = 1 and the highlight 1, each times an intensity of 1.
        const double v = c.diffusePart + c.specularPart;
        SCOPED_TRACE(testing::Message() << c.roofTransparency << " " << c.env << "+" << c.own << " fade " << c.fade);
        // For transparency 0.5 with fade 1, v = 0.5 + 0.5 = 1 and the shadow colour counts half:
        // (1.1, 1.2, 1.3). An opaque roof with fade 1 leaves just the shadow colour, (0.2, 0.4,
        // 0.6).
        ExpectLsColor(out, v + c.shadowColourPart * 0.2, v + c.shadowColourPart * 0.4, v + c.shadowColourPart * 0.6);
        // The state records what the shadow test found. An opaque roof is "shadowed" even where a
        // lightness of 1 keeps all the light.
        EXPECT_EQ(list.lights[0].state,
                  c.roofTransparency > 0 ? uint32_t(SLightContext::kPartial) : uint32_t(SLightContext::kShadowed));
    }
    // The recorded state moves on: shadowed, then lit, is partial.
    Scene({&floor});
    SLightContext list;
    list.lights[0].state = SLightContext::kShadowed;
    SRay ray = HitRay(&floor);
    SSurfaceSample s = sample;
    C3dColor out;
    ShadeLightsST(ray, s, out, &list, nullptr);
    EXPECT_EQ(list.lights[0].state, uint32_t(SLightContext::kPartial));
}

TEST_F(LightShadingTest, HitShadingLightsThroughTheInstalledLoop)
{
    // Unlike the tests that use HitRay, the ray here starts without a hit, so ShadeHitST has to
    // find the floor, evaluate its material and reach the light loop through the installed
    // services. Specular and ambient are zero so that the result is Kd alone.
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    CLsPlane roof(C3dVector(0, 1, 0), 5.0);
    C3dMaterial* m = LsMaterial(floor);
    m->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 0.5f, 0.25f);
    m->ValueChannel(kMatSpecular).constantA = 0.0f;
    m->ValueChannel(kMatAmbient).constantA = 0.0f;
    LsMaterial(roof);
    CLsPointLight point;
    point.MoveTo(0, 10, 0);
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff, &point, true);
    AddLight(point);
    for (bool roofed : {false, true}) {
        if (roofed)
            Scene({&floor, &roof});
        else
            Scene({&floor});
        const C3dColor white(1, 1, 1);
        SRay ray;
        // The ray starts at y = 1, below the roof at y = 5, so the roof can meet the shadow ray
        // but not the camera ray.
        InitRayST(C3dVector(0, 1, 0), C3dVector(0, -1, 0), ray, nullptr, white, white, {0.0, kLsInf}, nullptr, nullptr,
                  -1);
        ray.parameters = &parms;
        ray.statistics = &parms.statistics;
        SLightContext none;
        ShadeHitST(ray, &none, 0, nullptr, nullptr);
        if (roofed)
            ExpectLsColor(ray.color, 0, 0, 0);
        else
            ExpectLsColor(ray.color, 1.0, 0.5, 0.25);
    }
}

TEST_F(LightShadingTest, AThickTransparentObjectAbsorbsAlongItsChord)
{
    // A glass ball seen from above with an ambient-lit backdrop below: the continuation leaves
    // the ball at its far side and the absorption is that of the diameter.
    sky->RenAmbientInt = 1.0;
    sky->RenAmbientC = C3dColor(1, 1, 1);
    CLsSphere ball;
    C3dMaterial* glass = LsMaterial(ball, 0.5);
    glass->SetFlags(SSurfaceSample::kTransparent);
    CLsPlane backdrop(C3dVector(0, 1, 0), -5.0);
    C3dMaterial* back = LsMaterial(backdrop);
    // Lit by ambient light alone, the backdrop returns the same 0.25 wherever it is hit, with no
    // light in the table.
    back->ValueChannel(kMatDiffuse).constantA = 0.0f;
    back->ValueChannel(kMatAmbient).constantA = 1.0f;
    back->ColorChannel(kMatAmbientC).constantA = C3dColor(0.25f, 0.25f, 0.25f);
    Scene({&ball, &backdrop});
    SRay ray = HitRay(&ball, C3dVector(0, 1, 0));
    SSurfaceSample sample;
    sample.transparency = 0.5;
    C3dColor colour;
    double absorption = -1.0;
    EXPECT_FALSE(TraceThroughObjectST(ray, sample, ball, colour, absorption));
    // The sample's transparency is used up by the call.
    EXPECT_EQ(sample.transparency, 0.0);
    // The path runs from the top of the ball to the bottom, a chord of 2. At transparency 0.5 the
    // reference length is 2 as well, so the absorption is (2 / 2)^2 = 1.
    EXPECT_DOUBLE_EQ(absorption, VolumeAbsorption(ball, C3dVector(0, 1, 0), C3dVector(0, -1, 0), *glass, 0.5));
    EXPECT_GT(absorption, 0.0);
    // The backdrop's colour comes back undimmed; the absorption is handed over separately for the
    // caller to apply.
    ExpectLsColor(colour, 0.25, 0.25, 0.25);
    EXPECT_EQ(ball.InsideCounter(), 0u) << "the inside counter is restored";
}

// Transmission and colour are decided separately. A refraction of 1.5 dims: a ray without a hit
// keeps exp(-1) = 0.368, and a hit at 10 keeps 1 - 0.2 x 0.632 = 0.874. Refraction 1 or flag 0x4
// leaves the transmission whole. Flag 0x8 turns the tint off, and 0x4000 makes it depend on
// distance: none at 0, the full volume colour at about 5.77 or without a hit.
TEST_F(LightShadingTest, TheMediumTintsAndFadesTheRay)
{
    CTestObject glass;
    C3dMaterial* m = LsMaterial(glass);
    m->volumeColor = C3dColor(0.2f, 0.4f, 0.6f);
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    const double e = std::exp(-1.0);
    struct {
        uint32_t flags;
        float refract;
        double hitDistance;  // < 0: no hit
        double fraction;
        C3dColor colour;
    } const cases[] = {
        {0, 1.5f, -1.0, e, C3dColor(0.2f, 0.4f, 0.6f)},
        {0, 1.5f, 10.0, 1.0 - 0.2 * (1.0 - e), C3dColor(0.2f, 0.4f, 0.6f)},
        {0, 1.0f, 10.0, 1.0, C3dColor(0.2f, 0.4f, 0.6f)},
        {0x4, 1.5f, 10.0, 1.0, C3dColor(0.2f, 0.4f, 0.6f)},
        {0x8, 1.0f, 10.0, 1.0, C3dColor(1, 1, 1)},
        {0x4000, 1.0f, 0.0, 1.0, C3dColor(1, 1, 1)},
        {0x4000, 1.0f, std::sqrt(1.0 / 0.03), 1.0, C3dColor(0.2f, 0.4f, 0.6f)},
        {0x4000, 1.0f, -1.0, 1.0, C3dColor(0.2f, 0.4f, 0.6f)},
    };
    for (const auto& c : cases) {
        m->SetFlags(c.flags);
        m->refract = c.refract;
        SRay ray = HitRay(c.hitDistance >= 0 ? &floor : nullptr);
        ray.hitDistance = c.hitDistance;
        // The medium is that of the object the ray travels inside, not of the one it hits.
        ray.enclosingObject = &glass;
        SMediumFog medium;
        ApplyMediumService(ray, medium, false);
        EXPECT_NEAR(medium.transmission, c.fraction, 1e-12) << std::hex << c.flags << " " << c.hitDistance;
        ExpectLsColor(medium.filter, c.colour.r, c.colour.g, c.colour.b);
        EXPECT_EQ(medium.fogAmount, 0.0);
    }
    // Height grading: from VolC at the bottom of the enclosing object's box to the reference
    // colour (white) at its top; hit points outside the box are clamped into it.
    CLsSphere tank;
    C3dMaterial* water = LsMaterial(tank);
    water->volumeColor = C3dColor(0.2f, 0.4f, 0.6f);
    // This flag turns on the tint by height. The earlier material belongs to another object and
    // plays no part here.
    water->SetFlags(0x8000);
    // The box runs from y = -1 to 1, so y = 0 is halfway and gives (0.6, 0.7, 0.8). At y = -5 the
    // position is clamped to the bottom and gives the plain volume colour.
    for (const auto& [y, t] : {std::pair{-5.0, 0.0}, {-1.0, 0.0}, {0.0, 0.5}, {1.0, 1.0}}) {
        SRay ray = HitRay(&floor, C3dVector(0, y, 0));
        ray.enclosingObject = &tank;
        SMediumFog medium;
        ApplyMediumService(ray, medium, true);
        ExpectLsColor(medium.filter, 0.2 + 0.8 * t, 0.4 + 0.6 * t, 0.6 + 0.4 * t);
    }
}

TEST(VolumeMarch, TheStepFollowsTheQualityAndTheBounceDepth)
{
    // Quality 1 steps one unit at a time and a bounce depth of 1 doubles that. The steps shrink
    // quickly with quality: at 0.1, exp(-8) is 0.000335, so the step is about 0.00133, close to
    // the finest.
    EXPECT_DOUBLE_EQ(VolumeStepLength(1.0, 0), 1.0);
    EXPECT_DOUBLE_EQ(VolumeStepLength(1.0, 1), 2.0);
    EXPECT_NEAR(VolumeStepLength(0.0, 0), 0.001, 1e-9) << "quality 0: the finest step";
    EXPECT_NEAR(VolumeStepLength(0.1, 0), std::exp(-8.0) * 0.999 + 0.001, 1e-12);
}

TEST_F(LightShadingTest, VolumeMarchesStopAtTwoHundredAndWhenOpaque)
{
    CLsSphere cloud;
    C3dMaterial* m = LsMaterial(cloud);
    // Quality 1 makes the step exactly one unit, so the number of inside values read equals the
    // units marched.
    m->htQuality = 1.0f;
    m->htSharp = 1.0f;
    m->htEdge = 1.0f;
    m->SetFlags(0x100);
    m->ValueChannel(kMatAmbient).constantA = 0.0f;
    C3dMaterial& mat = *m;
    // The channel works in reverse: 1 is empty and 0 is dense. The march starts at the centre
    // along z and runs far outside the sphere, where the ungraded inside value is still 1.
    const auto march = [&](float density, bool shadow, double far, C3dColor& colour) {
        mat.ValueChannel(kMatHTDensity).constantA = density;
        SRay ray = HitRay(nullptr);
        ray.origin = C3dVector();
        ray.direction = C3dVector(0, 0, 1);
        ray.nearLimit = 0.0;
        ray.farLimit = far;
        ray.shadow = shadow ? 1 : 0;
        // Reset for each march, so the count read afterwards belongs to the latest one.
        cloud.insideValues = 0;
        double opacity = 0.0;
        RenderVolumeLitST(ray, cloud, mat, colour, opacity, C3dColor(1, 1, 1));
        return opacity;
    };
    C3dColor colour;
    // Density 1 is transparent.
    EXPECT_EQ(march(1.0f, false, 50.0, colour), 0.0);
    ExpectLsColor(colour, 0, 0, 0, 0);
    // A faint volume is marched to 200 units, one point per unit, and no further; from 100 on
    // the density fades linearly (halved at 150). Its colour is the diffuse colour times the
    // opacity.
    const double g0 = (1.0 - double(0.9999f)) * (1.0 - std::exp(-6.0));
    double through = 1.0;
    // Each unit lets (1 - g)^20 through. The first hundred points count fully and the fading ones
    // add up to 50.5 more, so the exponent is 150.5 x 20 x 0.0001 = 0.30 and the opacity comes to
    // about 0.26.
    for (int t = 0; t < 200; ++t) {
        const double g = t >= 100 ? g0 * (1.0 - (t - 100) / 100.0) : g0;
        through *= std::pow(1.0 - g, 20.0);
    }
    // The far limit is 1000, so it is the march's own limit that ends it after 200 points.
    EXPECT_NEAR(march(0.9999f, false, 1000.0, colour), 1.0 - through, 1e-6);
    EXPECT_EQ(cloud.insideValues, 200);
    ExpectLsColor(colour, 1.0 - through, 1.0 - through, 1.0 - through, 1e-6);
    // A zero-length segment is sampled once.
    march(0.99999f, false, 0.0, colour);
    EXPECT_EQ(cloud.insideValues, 1);
    // A dense volume becomes opaque and stops early; its colour is the diffuse colour, and a
    // shadow ray sees white with the same opacity.
    EXPECT_EQ(march(0.0f, false, 50.0, colour), 1.0);
    // At density 0, g is about 0.9975. By the same law one point lets through around 1e-52, which
    // leaves the opacity at exactly 1.
    EXPECT_LT(cloud.insideValues, 5);
    ExpectLsColor(colour, 1, 1, 1, 1e-3);
    EXPECT_EQ(march(0.0f, true, 50.0, colour), 1.0);
    ExpectLsColor(colour, 1, 1, 1, 0);
    // With a white diffuse colour the camera ray and the shadow ray both end up white. Grey shows
    // that the camera ray really takes the material's colour.
    mat.ColorChannel(kMatDiffuseC).constantA = C3dColor(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(march(0.0f, false, 50.0, colour), 1.0);
    ExpectLsColor(colour, 0.5, 0.5, 0.5, 1e-3);
}

TEST_F(LightShadingTest, LitAndScatterVolumesTakeTheLightsColour)
{
    CLsSphere cloud;
    C3dMaterial* m = LsMaterial(cloud);
    m->htQuality = 1.0f;
    m->htSharp = 1.0f;
    m->htEdge = 1.0f;
    m->ValueChannel(kMatHTDensity).constantA = 0.99f;
    m->ValueChannel(kMatAmbient).constantA = 0.0f;
    m->ColorChannel(kMatDiffuseC).constantA = C3dColor(0.5f, 0.5f, 0.5f);
    CLsPointLight point;
    point.color = C3dColor(1.0f, 0.5f, 0.25f);
    point.intensity = 0.5;
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff | C3dLight::kNoShadows, &point, true);
    AddLight(point);
    const auto march = [&](uint32_t flags, C3dColor& colour) {
        m->SetFlags(flags);
        SRay ray = HitRay(nullptr);
        ray.origin = C3dVector();
        ray.direction = C3dVector(0, 0, 1);
        ray.nearLimit = 0.0;
        ray.farLimit = 10.0;
        double opacity = 0.0;
        // The lit march goes through the single-thread form and the scatter march through the
        // threaded one, so both are exercised.
        if (flags & 0x100)
            RenderVolumeLitST(ray, cloud, *m, colour, opacity, C3dColor(1, 1, 1));
        else
            RenderVolumeScatterMT(ray, cloud, *m, colour, opacity, C3dColor(1, 1, 1));
        return opacity;
    };
    C3dColor colour;
    // Lit by the lights: each point is Id x C x Kd x kd.
    double o = march(0x100 | 0x400000, colour);
    ASSERT_GT(o, 0.0);
    // Red is 0.5 x 1 x 0.5 x 1 = 0.25; green and blue follow the light's 0.5 and 0.25. The opacity
    // multiplies each channel because the points are weighted by it.
    ExpectLsColor(colour, o * 0.25, o * 0.125, o * 0.0625, 1e-6);
    // Without the lit flag the point is kd x Kd + ka x Ka.
    o = march(0x100, colour);
    ExpectLsColor(colour, o * 0.5, o * 0.5, o * 0.5, 1e-6);
    // Scatter: Kd tinted by the light's colour, with an amount that grows with its intensity;
    // the sun scatters less than other lights.
    const double scattered = march(0x400, colour);
    ASSERT_GT(scattered, 0.0);
    // The intensity is missing from the colour here: red is Kd x C = 0.5 and not 0.25, because the
    // intensity goes into the amount.
    ExpectLsColor(colour, scattered * 0.5, scattered * 0.25, scattered * 0.125, 1e-6);
    // With shadows on, the march of a camera ray tests the light's shadow at every point; the
    // march of a shadow ray does not (its tests would start new shadow rays through the volume
    // without end), and it sees white.
    C3dObject::SetAttributeFlag(C3dLight::kNoShadows, &point, false);
    // The marches before this cast no shadow rays and managed without a scene. From here on the
    // shadow tests need a built one.
    Scene({&cloud});
    uint64_t before = ShadowRays();
    march(0x400, colour);
    EXPECT_GT(ShadowRays(), before);
    m->SetFlags(0x400);
    SRay shadow = HitRay(nullptr);
    shadow.origin = C3dVector();
    shadow.direction = C3dVector(0, 0, 1);
    shadow.farLimit = 10.0;
    shadow.shadow = 1;
    before = ShadowRays();
    double opacity = 0.0;
    RenderVolumeScatterST(shadow, cloud, *m, colour, opacity, C3dColor(1, 1, 1));
    EXPECT_EQ(ShadowRays(), before);
    // Compared with the march made while the light cast no shadows: a shadow ray's march must give
    // the same amount although shadows are now on.
    EXPECT_NEAR(opacity, scattered, 1e-12);
    ExpectLsColor(colour, 1, 1, 1, 0);
    C3dObject::SetAttributeFlag(C3dLight::kNoShadows, &point, true);

    C3dSunLight sun;
    // Same colour and intensity as the point light, which is switched off below, so that the kind
    // of light is what makes the amounts differ.
    sun.previewColor = point.color;
    sun.intensity = sun.specularIntensity = point.intensity;
    C3dObject::SetAttributeFlag(C3dLight::kLightOn | C3dLight::kNoFalloff | C3dLight::kNoShadows, &sun, true);
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, &point, false);
    AddLight(sun);
    EXPECT_LT(march(0x400, colour), scattered * 0.5);
}

TEST_F(LightShadingTest, ShadedVolumesAreLitByTheModelAlongTheDensityGradient)
{
    CLsSphere cloud;
    // Grading is needed here: a constant inside value has no gradient and so no direction to use
    // as a normal.
    cloud.graded = true;
    C3dMaterial* m = LsMaterial(cloud);
    m->htQuality = 0.5f;
    m->htSharp = 1.0f;
    m->htEdge = 1.0f;
    m->ValueChannel(kMatHTDensity).constantA = 0.0f;
    m->ValueChannel(kMatAmbient).constantA = 0.0f;
    m->ValueChannel(kMatSpecular).constantA = 0.0f;
    m->SetFlags(0x200);
    CLsPointLight point;
    point.MoveTo(0, 10, 0);
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff | C3dLight::kNoShadows, &point, true);
    AddLight(point);
    // The ray is handed back to the test so that its hit can be inspected after the march.
    const auto march = [&](bool shadow, C3dColor& colour, SRay& ray) {
        ray = HitRay(nullptr);
        // Passes half a unit above the centre, crossing the ball from z = -0.87 to 0.87. In the
        // middle the density falls straight up, towards the light at y = 10.
        ray.origin = C3dVector(0, 0.5, -2);
        ray.direction = C3dVector(0, 0, 1);
        ray.farLimit = 4.0;
        ray.shadow = shadow ? 1 : 0;
        double opacity = 0.0;
        RenderVolumeShadedST(ray, cloud, *m, colour, opacity, C3dColor(1, 1, 1));
        return opacity;
    };
    C3dColor colour;
    SRay ray;
    const double o = march(false, colour, ray);
    ASSERT_GT(o, 0.0);
    // Above the centre the density falls upwards, so the gradient normal faces the light: the
    // volume is lit, never more than fully.
    EXPECT_GT(colour.r, 0.0f);
    // Intensity, Kd and kd are all 1, so the light collected cannot exceed the opacity that
    // weights it.
    EXPECT_LE(colour.r, float(o) + 1e-6f);
    // Shading the points needs hit data on the ray. The caller's own hit, from HitRay, must be
    // back in place afterwards.
    EXPECT_EQ(ray.hit.normal, C3dVector(0, 1, 0)) << "the ray's hit is restored";
    EXPECT_EQ(ray.hit.worldPoint, C3dVector());
    // Shadow rays take the diffuse colour without lighting and see white.
    EXPECT_DOUBLE_EQ(march(true, colour, ray), o);
    ExpectLsColor(colour, 1, 1, 1, 0);
}

// The absorption is the square of chord over reference length f, held at 1. More transparent
// material has a longer f: 1.1 at t = 0, 2 at 0.5 and 2.9 at 1. At t = 0.5 a chord of 1 gives
// 0.25; at t = 0 a chord of 2 would give 3.3 and is cut to 1.
TEST(VolumeAbsorptionTest, TheChordLengthDecides)
{
    CLsSphere sphere;  // local box -1..1: chords are measured unscaled
    C3dMaterial material;
    for (float t : {0.0f, 0.5f, 1.0f}) {
        material.ValueChannel(kMatTrans).constantA = t;
        const double f = std::clamp(2.0 - 1.8 * (0.5 - t), 1.0, 3.0);
        const C3dVector a(0, 0, -1);
        for (double L : {0.0, 0.5, 1.0, 2.0}) {
            const C3dVector b(0, 0, -1 + L);
            const double g = (L / f) * (L / f);
            EXPECT_DOUBLE_EQ(VolumeAbsorption(sphere, a, b, material, t), std::min(g, 1.0)) << t << " " << L;
        }
        // A path of no length absorbs nothing, and one of 101 units reaches the cap.
        EXPECT_EQ(VolumeAbsorption(sphere, a, a, material, 0.0), 0.0);
        EXPECT_EQ(VolumeAbsorption(sphere, a, C3dVector(0, 0, 100), material, 0.0), 1.0);
    }
}

TEST_F(LightShadingTest, VolumesComposeWhatLiesBehind)
{
    // The continuation behind the volume's surface meets an ambient-lit backdrop of 0.25.
    sky->RenAmbientInt = 1.0;
    sky->RenAmbientC = C3dColor(1, 1, 1);
    CLsPlane surface(C3dVector(0, 1, 0), 0.0);
    CLsPlane backdrop(C3dVector(0, 1, 0), -5.0);
    LsMaterial(surface);
    C3dMaterial* back = LsMaterial(backdrop);
    back->ValueChannel(kMatDiffuse).constantA = 0.0f;
    back->ValueChannel(kMatAmbient).constantA = 1.0f;
    back->ColorChannel(kMatAmbientC).constantA = C3dColor(0.25f, 0.25f, 0.25f);
    const C3dColor C(0.5f, 0.25f, 1.0f);

    Scene({&surface, &backdrop});
    SRay ray = HitRay(&surface);
    // With true, the background stays whole and C is weighted by the opacity: red is 0.25 + 0.5 x
    // 0.5. With false, below, the background is dimmed by 1 - 0.5 and C is added whole: red is
    // 0.125 + 0.5.
    ComposeVolumeST(ray, 0.5, C, true, nullptr);
    ExpectLsColor(ray.color, 0.25 + 0.25, 0.25 + 0.125, 0.25 + 0.5);
    ray = HitRay(&surface);
    ComposeVolumeMT(ray, 0.5, C, false, nullptr);
    ExpectLsColor(ray.color, 0.125 + 0.5, 0.125 + 0.25, 0.125 + 1.0);

    // A shadow ray towards a light that does not light the surface takes the composed light.
    CLsPointLight light;
    light.SetObjectLinked(&surface, true);
    SRay passing = HitRay(&surface);
    passing.shadow = 1;
    // The target lies beyond the backdrop at y = -5, so the continuation could be blocked there.
    // Because the light leaves the surface out, the transmission must still be 1.
    passing.targetDistance = 100.0;
    ComposeVolumeST(passing, 0.5, C, true, &light);
    EXPECT_EQ(passing.shadowTransmission, 1.0);
    light.excludedNames.clear();

    // Shadow rays: opacity 0 carries the continuation's state; else it is dimmed and filtered.
    Scene({&surface});
    // The backdrop is gone from the scene, so the continuation arrives whole. Opacity 0 then gives
    // transmission 1 with a white filter; opacity 0.5 gives 0.5 with C as the filter.
    for (double b : {0.0, 0.5}) {
        SRay shadow = HitRay(&surface);
        shadow.shadow = 1;
        shadow.targetDistance = 100.0;
        // A start value that neither case expects, so the result must have been written by the
        // call.
        shadow.shadowTransmission = 0.1;
        ComposeVolumeST(shadow, b, C, false, &light);
        EXPECT_DOUBLE_EQ(shadow.shadowTransmission, 1.0 - b);
        if (b == 0.0)
            ExpectLsColor(shadow.shadowFilter, 1, 1, 1, 0);
        else
            ExpectLsColor(shadow.shadowFilter, C.r, C.g, C.b, 0);
    }
}

TEST_F(LightShadingTest, TheCurvatureProbe)
{
    CLsSphere ball;
    CLsPlane flat(C3dVector(0, 1, 0), 0.0);
    C3dMaterial* m = LsMaterial(ball);
    // The material flag turns the probe on; without it the value is 0. Option 0x1 keeps the sign
    // by mapping v to (v + 1) / 2, so flat or unmeasured surfaces land on 0.5. Option 0x2 uses 400
    // times the mean turn in place of the fifth root. Two of three probes turning by 0.001 give a
    // mean of 0.00067.
    struct {
        C3dObject* object;
        bool flag;
        bool misses;
        uint32_t options;
        double low, high;  // the expected range of the value
    } const cases[] = {
        {&ball, false, false, 0, 0.0, 0.0},
        {&ball, true, true, 0, 0.0, 0.0},
        {&ball, true, true, 0x1, 0.5, 0.5},
        {&ball, true, true, 0x2, 0.0, 0.0},
        {&flat, true, false, 0, 0.0, 0.0},
        {&flat, true, false, 0x1, 0.5, 0.5},
        // Of the probes +x, +y, +z only +x and +z turn the normal, by about 0.001.
        {&ball, true, false, 0, 0.55, 0.6},     // (100 x 0.00067)^0.2 = 0.58
        {&ball, true, false, 0x2, 0.26, 0.27},  // 400 x 0.00067
        {&ball, true, false, 0x1, 0.78, 0.8},   // convex: (0.58 + 1) / 2
    };
    for (const auto& c : cases) {
        m->SetFlags(c.flag ? 0x40000000u : 0u);
        ball.misses = c.misses;
        ball.tests = 0;
        SRay ray = HitRay(c.object, c.object == &ball ? C3dVector(0, 1, 0) : C3dVector());
        // Set well outside the range of results, so the zeros in the table prove that the value
        // was written.
        ray.extraInput = 9.0f;
        SSurfaceSample sample;
        sample.materialWord = c.options;
        ProbeCurvatureST(ray, *m, sample);
        EXPECT_GE(ray.extraInput, c.low) << c.flag << c.misses << " " << c.options;
        EXPECT_LE(ray.extraInput, c.high) << c.flag << c.misses << " " << c.options;
        if (c.object == &ball && c.flag) {
            // When all probes miss, six are tried before it gives up; on the ball the first three
            // hit and end the search.
            EXPECT_EQ(ball.tests, c.misses ? 6 : 3) << "probes until three hit";
        }
    }
}

TEST_F(LightShadingTest, VolumetricLightMarchesToTheHitAndWeightsByLight)
{
    CLsPlane floor(C3dVector(0, 1, 0), 0.0);
    Scene({&floor});
    CLsPointLight point;
    // Kept low so that the sum stays well below 1 and the upper limit on the colour cannot hide an
    // error.
    point.intensity = 0.01;
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff | C3dLight::kNoShadows, &point, true);
    AddLight(point);
    const auto scatter = [&](int32_t bounce, C3dColor& colour, double x = 1.0) {
        SRay ray = HitRay(&floor);
        // From y = 10 down to the floor at 0, matching the hit distance of 10 set below, so the
        // number of points follows from the step alone.
        ray.origin = C3dVector(0, 10, 0);
        ray.hitDistance = 10.0;
        ray.bounceCount = bounce;
        point.calls = 0;
        double factor = -1.0;
        ScatterLightAlongRayST(64, ray, colour, factor, x);
        EXPECT_EQ(factor, 1.0);
        return int(point.calls);
    };
    C3dColor colour;
    EXPECT_EQ(scatter(0, colour), 11) << "e = 0, 1, ..., 10";
    // The weight falls with distance as 1 - e / 64; over the eleven points it adds up to 11 - 55 /
    // 64 = 10.14. Times 0.0576 that is 0.584, and divided by 128 the colour is about 0.00456.
    double expected = 0.0;
    for (int e = 0; e <= 10; ++e)
        expected += (1.0 - e / 64.0) * 2.4 * 0.01 * 2.4;
    ExpectLsColor(colour, expected / 128, expected / 128, expected / 128, 1e-7);
    // A step of 2 visits 0, 2, 4, 6, 8 and 10.
    EXPECT_EQ(scatter(1, colour), 6) << "secondary depth 1 doubles the step";
    // A huge scale shows that the colour is held at 1.
    scatter(0, colour, 1e6);
    ExpectLsColor(colour, 1, 1, 1, 0);

    // The sun's intensity is not raised by 2.4.
    C3dSunLight sun;
    sun.previewColor = C3dColor(1, 1, 1);
    sun.intensity = sun.specularIntensity = 0.01;
    C3dObject::SetAttributeFlag(C3dLight::kLightOn | C3dLight::kNoFalloff | C3dLight::kNoShadows, &sun, true);
    // The point light is off from here on, so the sum is the sun's alone.
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, &point, false);
    AddLight(sun);
    scatter(0, colour);
    // One of the two factors of 2.4 drops out, which leaves about 0.0019.
    ExpectLsColor(colour, expected / 128 / 2.4, expected / 128 / 2.4, expected / 128 / 2.4, 1e-7);

    // A shadow ray gets nothing.
    SRay shadow = HitRay(&floor);
    shadow.shadow = 1;
    // Starts at -1, so the 0 expected below must have been written by the call.
    double factor = -1.0;
    ScatterLightAlongRayMT(64, shadow, colour, factor, 1.0);
    EXPECT_EQ(factor, 0.0);
}
