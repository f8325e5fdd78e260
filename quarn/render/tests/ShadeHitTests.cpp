#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/Material.h"
#include "quarn/render/ContinuationRays.h"
#include "quarn/render/HitShading.h"
#include "quarn/scene/IllumModel.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/ObjectStack.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/terrain/HeightField.h"

namespace {

// The horizontal plane y = height; its geometric normal points up (or down when flipped).
class CShadePlane : public CTestObject {
public:
    // A normalY of -1 makes the plane face down, as the upper one of two facing mirrors needs.
    explicit CShadePlane(double height, double normalY = 1.0) : CTestObject("sqre"), y(height), ny(normalY) {}

    double y;
    double ny;
    // Answered for every ray that asks, so a test can choose the density directly.
    double density = 1.0;
    bool compound = false;
    // Counts the times the plane was asked, not its hits. It is atomic because several render
    // threads may test the same plane at once.
    std::atomic<int> tests{0};
    SBoundingBox box{{-1e4, -1e4, -1e4}, {1e4, 1e4, 1e4}};

    const SBoundingBox& WorldBounds() override { return box; }
    bool IsUnbounded() const override { return true; }
    bool IsCompound() const override { return compound; }
    double HitDensity(SRay&) override { return density; }
    // Both paths use the same intersection, so a difference between their results comes from the
    // code under test.
    bool IntersectNearest(SRay& ray) override { return Hit_(ray); }
    bool IntersectNearestMT(SRay& ray) override { return Hit_(ray); }

private:
    // Solves origin.y + t * direction.y = y for t and fills in the hit. On a miss the ray is left
    // untouched. The nearest limit is read but not lowered here.
    bool Hit_(SRay& ray)
    {
        ++tests;
        // A ray parallel to the plane would divide by zero or by almost zero.
        if (std::fabs(ray.direction.y) < 1e-12)
            return false;
        const double t = (y - ray.origin.y) / ray.direction.y;
        // The near limit is exclusive, so a ray that starts on the plane with limit 0 does not hit
        // it again at t = 0. The far limit is inclusive, and at equal distance the earlier hit
        // stays. Written as a negated condition, it also turns away a t that is not a number.
        if (!(t > ray.nearLimit && t <= ray.farLimit && t < ray.nearestLimit))
            return false;
        ray.hitDistance = t;
        ray.hitObject = this;
        ray.hit.worldPoint = ray.origin + C3dVector(t * ray.direction.x, t * ray.direction.y, t * ray.direction.z);
        // The planes are not transformed, so object and world space are the same.
        ray.hit.objectPoint = ray.hit.worldPoint;
        // The normal is not turned towards the ray; a ray from behind gets the same one.
        ray.hit.normal = C3dVector(0, ny, 0);
        ray.hit.worldNormal = ray.hit.normal;
        ray.hit.shadingNormal = ray.hit.normal;
        return true;
    }
};

// What the test light loop and sky saw.
struct SShadeLog {
    int lightLoops = 0;
    int misses = 0;
    int volumes = 0;
    // A copy made as the light loop starts, so it holds the sample after the material rules and
    // before lighting.
    SSurfaceSample lastSample;
    // Optional. Runs in the middle of shading, where a test can look at state that is restored by
    // the time the shading call returns.
    std::function<void(SRay&)> onLight;
    bool excludeLight = false;
};
SShadeLog gShadeLog;

// Three different channels, so swapped components would be noticed.
const C3dColor kShadeTestSky(0.25f, 0.5f, 0.75f);

// A light loop that answers the diffuse colour times diffuse.
void ShadeTestLightLoop(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext*, const SShadowHint*, bool)
{
    ++gShadeLog.lightLoops;
    gShadeLog.lastSample = sample;
    if (gShadeLog.onLight)
        gShadeLog.onLight(ray);
    // There is no light geometry in the answer: a material with diffuse 1 simply shows its own
    // diffuse colour, which makes the expected values easy to work out.
    const float d = float(sample.diffuse);
    color.SetRGB(sample.diffuseColor.r * d, sample.diffuseColor.g * d, sample.diffuseColor.b * d);
}

void ShadeTestSky(SRay& ray, const SMediumFog&, bool)
{
    ++gShadeLog.misses;
    ray.color = kShadeTestSky;
}

void ShadeTestVolume(SRay& ray, const SMediumFog&, const C3dLight*, bool)
{
    ++gShadeLog.volumes;
    // A grey that differs from the sky, so the colour tells which service answered.
    ray.color.SetAll(0.5f);
}

bool ShadeTestLightExcludes(const C3dLight*, C3dObject*)
{
    // The arguments are ignored, so a test may pass any non-null pointer as the light.
    return gShadeLog.excludeLight;
}

class ShadeHitTest : public PooledTest {
protected:
    // The maximum depth is 5 unless a test changes it.
    ShadeHitTest() : parms(0, 5, 0)
    {
        parms.settings = &settings;
        EXPECT_TRUE(parms.shadowCacheRoot.Reset(0, 1));
        // Taken before the test services are installed, so that the destructor can put the earlier
        // ones back.
        saved = ShadingServices();
        SShadingServices s;
        s.lightLoop = &ShadeTestLightLoop;
        s.shadeMiss = &ShadeTestSky;
        s.shadeVolume = &ShadeTestVolume;
        s.lightExcludesObject = &ShadeTestLightExcludes;
        SetShadingServices(s);
        gShadeLog = SShadeLog();
    }
    ~ShadeHitTest() override
    {
        SetShadingServices(saved);
        gShadeLog = SShadeLog();
    }

    // A material of diffuse colour c (diffuse 1) for the object.
    static C3dMaterial& Give(C3dObject& o, const C3dColor& c = C3dColor(1, 1, 1))
    {
        C3dMaterial* m = CreateMaterial();
        EXPECT_NE(m, nullptr);
        m->ColorChannel(kMatDiffuseC).constantA = c;
        m->ValueChannel(kMatDiffuse).constantA = 1.0f;
        m->ValueChannel(kMatReflect).constantA = 0.0f;
        m->ValueChannel(kMatTrans).constantA = 0.0f;
        // Flags, reflection and transparency all start at zero, so a ray casts no children unless
        // the test asks for them. The returned reference is the object's own material: later
        // changes through it affect the next ray shaded.
        m->SetFlags(0);
        o.SetMaterial(m);
        return *m;
    }
    // Replaces the optimizer's contents and builds it anew. An empty list is useful as well: every
    // ray then misses and reaches the sky, where it is counted.
    void Scene(std::initializer_list<C3dObject*> objects)
    {
        CAbstractOptimizer* o = parms.Optimizer();
        ASSERT_TRUE(o && o->Reset());
        for (C3dObject* object : objects)
            ASSERT_TRUE(o->AddObject(object));
        ASSERT_TRUE(o->Build());
    }
    // A negative thread sets the ray up for the single-threaded path, any other value for the
    // render thread of that number. The ray points into the fixture, so it must not outlive it.
    // The budget is shared, so counts add up over all the rays of a test.
    SRay Primary(const C3dVector& origin, const C3dVector& direction, int32_t thread = -1)
    {
        const C3dColor white(1, 1, 1);
        SRay r;
        const SRayLimits limits{0.0, std::numeric_limits<double>::infinity()};
        if (thread < 0)
            InitRayST(origin, direction, r, nullptr, white, white, limits, nullptr, nullptr, -1);
        else
            InitRayMT(origin, direction, r, nullptr, white, white, limits, nullptr, nullptr, -1, thread);
        r.parameters = &parms;
        r.statistics = &parms.statistics;
        r.shadowCacheNode = &parms.shadowCacheRoot;
        r.rayBudget = &budget;
        return r;
    }
    SRay ShadowRay(const C3dVector& origin, const C3dVector& direction, double target)
    {
        SRay r = Primary(origin, direction);
        // Keeps the ray out of the budget and the primary count.
        r.counted = 0;
        r.shadow = 1;
        r.targetDistance = target;
        // Surfaces beyond the light must not cast a shadow, so the search ends at the target
        // distance.
        r.farLimit = r.nearestLimit = target;
        return r;
    }
    // The mt argument must agree with the way the ray was set up: a ray made with a thread number
    // goes to the MT function.
    void Shade(SRay& ray, bool mt = false)
    {
        SLightContext none;
        if (mt)
            ShadeHitMT(ray, &none, 0, nullptr, nullptr);
        else
            ShadeHitST(ray, &none, 0, nullptr, nullptr);
    }

    // Declared before parms, which keeps a pointer to it, and so destroyed after it.
    SRenderSettings settings;
    C3dRaytraceParm parms;
    // Counts up from 0 towards kRayTreeBudget.
    uint32_t budget = 0;
    SShadingServices saved;
};

void ExpectShadeColor(const C3dColor& c, float r, float g, float b)
{
    EXPECT_NEAR(c.r, r, 1e-6);
    EXPECT_NEAR(c.g, g, 1e-6);
    EXPECT_NEAR(c.b, b, 1e-6);
}

}  // namespace

TEST_F(ShadeHitTest, MissesTakeTheSkyAndTheGreyModesTheirOwnValue)
{
    Scene({});
    struct {
        uint32_t options;
        float grey;  // < 0: the sky
    } const cases[] = {{0, -1.0f}, {kShadeDistance, 1.0f}, {kShadeAltitude, 0.0f}};
    for (const auto& c : cases) {
        settings.options = c.options;
        SRay ray = Primary(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
        // A leftover value that matches no case, so the expected colour has to be written by the
        // shading.
        ray.color.SetAll(0.9f);
        Shade(ray);
        if (c.grey < 0)
            ExpectShadeColor(ray.color, kShadeTestSky.r, kShadeTestSky.g, kShadeTestSky.b);
        else
            ExpectShadeColor(ray.color, c.grey, c.grey, c.grey);
    }
}

TEST_F(ShadeHitTest, AHitIsLitAndCountedOnBothPaths)
{
    CShadePlane floor(0.0);
    Give(floor, C3dColor(0.5f, 0.25f, 1.0f));
    Scene({&floor});
    for (bool mt : {false, true}) {
        SRay ray = Primary(C3dVector(0, 2, 0), C3dVector(0, -1, 0), mt ? 3 : -1);
        Shade(ray, mt);
        ExpectShadeColor(ray.color, 0.5f, 0.25f, 1.0f);
        // From y = 2 straight down to the plane at 0.
        EXPECT_DOUBLE_EQ(ray.pathLength, 2.0);
    }
    // Both paths add to the same statistics and the same budget: one ray each.
    EXPECT_EQ(parms.statistics.primaryRays, 2u);
    EXPECT_EQ(budget, 2u);

    // A shadow ray is not counted against the budget; it raises the shadow-ray count.
    SRay shadow = ShadowRay(C3dVector(0, 2, 0), C3dVector(0, -1, 0), 5.0);
    Shade(shadow);
    EXPECT_EQ(parms.statistics.shadowRays, 1u);
    EXPECT_EQ(parms.statistics.primaryRays, 2u);
    EXPECT_EQ(budget, 2u);
}

TEST_F(ShadeHitTest, ParallelMirrorsStopAtTheMaximumDepthAndTheBudget)
{
    CShadePlane floor(0.0, 1.0);
    // The ray starts halfway between two mirrors that face each other, so it bounces straight up
    // and down and only a limit can end it.
    CShadePlane ceiling(1.0, -1.0);
    for (CShadePlane* p : {&floor, &ceiling})
        Give(*p).ValueChannel(kMatReflect).constantA = 1.0f;
    Scene({&floor, &ceiling});
    settings.options = kShadeReflections;

    parms.maximumDepth = 5;
    SRay ray = Primary(C3dVector(0, 0.5, 0), C3dVector(0, -1, 0));
    Shade(ray);
    EXPECT_EQ(parms.statistics.primaryRays, 6u);  // the primary ray and five bounces
    EXPECT_EQ(gShadeLog.lightLoops, 6);

    // The budget ends a deep tree: only the rays left under it are shaded.
    parms.maximumDepth = 1000;
    parms.statistics.primaryRays = 0;
    // The budget counts upwards, so exactly ten rays are left. The depth limit of 1000 is far away
    // and cannot be what stops the tree.
    budget = kRayTreeBudget - 10;
    SRay deep = Primary(C3dVector(0, 0.5, 0), C3dVector(0, -1, 0));
    Shade(deep);
    EXPECT_EQ(parms.statistics.primaryRays, 10u);
    EXPECT_EQ(budget, kRayTreeBudget);
    // An exhausted budget leaves a new ray as it was set up.
    SRay late = Primary(C3dVector(0, 0.5, 0), C3dVector(0, -1, 0));
    // Nothing is traced or counted, and the colour keeps the black it was set up with.
    Shade(late);
    ExpectShadeColor(late.color, 0, 0, 0);
    EXPECT_EQ(parms.statistics.primaryRays, 10u);
}

TEST_F(ShadeHitTest, ChildrenOfTooLittleImportanceAreNotCast)
{
    CShadePlane floor(0.0);
    C3dMaterial& m = Give(floor);
    Scene({&floor});
    settings.options = kShadeReflections;
    // Allows one generation of children, so each cast child gives one miss.
    parms.maximumDepth = 1;
    struct {
        float reflection;
        float importance;
        int misses;  // the reflected child goes to the sky
    } const cases[] = {{0.0009f, 1.0f, 0}, {0.0011f, 1.0f, 1}, {0.0019f, 0.5f, 0}, {0.5f, 0.5f, 1}};
    for (const auto& c : cases) {
        m.ValueChannel(kMatReflect).constantA = c.reflection;
        gShadeLog.misses = 0;
        SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
        ray.importance.SetAll(c.importance);
        Shade(ray);
        EXPECT_EQ(gShadeLog.misses, c.misses) << c.reflection << " x " << c.importance;
    }
}

TEST_F(ShadeHitTest, TotalInternalReflectionMovesTransparencyIntoReflectionUpToTheLimit)
{
    CShadePlane glass(0.0);
    Give(glass).refract = 1.5f;
    // With no objects to hit, a refracted child always ends in the sky, so the miss count tells
    // whether one was cast.
    Scene({});
    settings.options = kShadeTransparency | kShadeBendRefraction | kShadeTotalReflection;
    // The sine of 60 degrees; the 0.5 in the directions is its cosine. Going out of index 1.5, 1.5
    // * 0.866 = 1.3 is above 1, so no refracted ray exists. Going in, 0.866 / 1.5 = 0.58 and the
    // ray refracts.
    const double s = std::sqrt(0.75);
    struct {
        bool inside;      // the ray is inside the glass, meeting its surface at 60 degrees
        int32_t countIn;
        int32_t countOut;
        double reflection;
        bool childCast;
    } const cases[] = {
        {true, 0, 1, 1.0, false},
        {true, 1, 2, 1.0, false},
        {true, 2, 0, 0.0, true},   // at the limit the ray goes straight on and the count restarts
        {false, 1, 0, 0.0, true},  // a refracted ray that enters resets the count
    };
    for (const auto& c : cases) {
        // The counter has to agree with the enclosing object set below: 1 means that the ray is
        // already within the glass.
        glass.InsideCounter() = c.inside ? 1 : 0;
        SRay ray = Primary(C3dVector(0, 0, 0), C3dVector(0, 1, 0));
        ray.direction = c.inside ? C3dVector(s, 0.5, 0) : C3dVector(s, -0.5, 0);
        ray.hitObject = &glass;
        ray.enclosingObject = c.inside ? &glass : nullptr;
        ray.totalReflectionCount = c.countIn;
        ray.hit.normal = C3dVector(0, 1, 0);
        // Turned against the ray: down for a ray going up and out, up for one going down and in.
        const C3dVector G(0, c.inside ? -1 : 1, 0);
        SSurfaceSample sample;
        sample.transparency = 1.0;
        sample.transmissionColor.SetAll(1.0f);
        sample.diffuseColor.SetAll(1.0f);
        sample.refractionIndex = 1.5;
        gShadeLog.misses = 0;
        // Calls the refraction step alone. In a total reflection it only moves the share from
        // transparency to reflection in the sample and casts nothing itself, so no miss is logged.
        RefractST(*PhongExtModel(), G, ray, sample, G, 100.0, 0.0);
        EXPECT_EQ(ray.totalReflectionCount, c.countOut) << c.countIn;
        EXPECT_DOUBLE_EQ(sample.reflection, c.reflection) << c.countIn;
        // The two shares still add up to 1 after the move, so no light is gained or lost.
        EXPECT_DOUBLE_EQ(sample.transparency, 1.0 - c.reflection) << c.countIn;
        EXPECT_EQ(gShadeLog.misses, c.childCast ? 1 : 0) << c.countIn;
        EXPECT_EQ(glass.InsideCounter(), c.inside ? 1u : 0u);  // restored after the child
    }
}

TEST_F(ShadeHitTest, ShadowRaysPassBlockOrDimByTheSurface)
{
    CShadePlane leaf(1.0);
    C3dMaterial& m = Give(leaf);
    Scene({&leaf});
    enum Parent { kNone, kPrimaryOnLeaf, kShadowParent };
    // The leaf at y = 1 stands between the origin and the light at distance 5. A case names the
    // material, the side the ray is on and its parent. Transmission and blocker are checked apart,
    // because a surface can stop all light without being recorded as the blocker.
    struct {
        const char* what;
        uint32_t options;
        uint32_t flags;
        float transparency;
        uint32_t inside;
        Parent parent;
        bool excluded;
        double transmission;
        bool blocked;
    } const cases[] = {
        {"opaque, transparency off", 0, 0, 0.0f, 0, kNone, false, 0.0, true},
        {"opaque", kShadeTransparency, 0, 0.0f, 0, kNone, false, 0.0, true},
        {"casts no shadow", 0, 0x80, 0.0f, 0, kNone, false, 1.0, false},
        {"spares its own shadow", 0, 0x200000, 0.0f, 0, kPrimaryOnLeaf, false, 1.0, false},
        {"excluded by the light", 0, 0, 0.0f, 0, kNone, true, 1.0, false},
        {"transparent 0.5", kShadeTransparency, 0x2, 0.5f, 0, kNone, false, 0.75, false},
        {"transparent, transparency off", 0, 0x2, 0.5f, 0, kNone, false, 0.0, true},
        {"see-through, entering", 0, 0x2000, 0.0f, 0, kNone, false, 1.0, false},
        // Inside, the surface's own transmission applies; a see-through surface is never
        // recorded as the blocker.
        {"see-through, inside", 0, 0x2000, 0.0f, 1, kNone, false, 0.0, false},
        {"see-through, inside, half transparent", kShadeTransparency, 0x2000, 0.5f, 1, kNone, false, 0.5, false},
        {"see-through, inside, shadow parent", 0, 0x2000, 0.0f, 1, kShadowParent, false, 1.0, false},
    };
    for (const auto& c : cases) {
        settings.options = c.options;
        m.SetFlags(c.flags);
        m.ValueChannel(kMatTrans).constantA = c.transparency;
        leaf.InsideCounter() = c.inside;
        gShadeLog.excludeLight = c.excluded;
        SRay parent = Primary(C3dVector(0, 0, 0), C3dVector(0, 1, 0));
        // The parent has hit the leaf, so the shadow ray starts on the surface that is now in its
        // way. That is the situation in which a surface may spare itself.
        parent.hitObject = parent.hitPart = &leaf;
        parent.shadow = c.parent == kShadowParent;
        SRay shadow = ShadowRay(C3dVector(0, 0, 0), C3dVector(0, 1, 0), 5.0);
        // Linked only where the case needs it, so the others run as shadow rays without a parent.
        if (c.parent != kNone)
            shadow.parent = &parent;
        SLightContext context;
        int lightToken = 0; // the test's exclusion service reads only whether there is a light
        context.light = reinterpret_cast<const C3dLight*>(&lightToken);
        ShadeHitST(shadow, &context, 0, nullptr, nullptr);
        EXPECT_NEAR(shadow.shadowTransmission, c.transmission, 1e-6) << c.what;
        EXPECT_EQ(shadow.blocker, c.blocked ? &leaf : nullptr) << c.what;
        // The counter is as before even where the ray went on through the leaf.
        EXPECT_EQ(leaf.InsideCounter(), c.inside) << c.what;
    }
}

TEST_F(ShadeHitTest, ShadowContinuationAppliesFogButStopsBeyondDepth100)
{
    CShadePlane leaf(1.0);
    Give(leaf);
    Scene({&leaf});
    // One value on each side of the limit: 100 still goes on, 101 does not. Transmission and
    // filter are applied in both cases.
    for (int32_t depth : {100, 101}) {
        SRay ray = ShadowRay(C3dVector(0, 0, 0), C3dVector(0, 1, 0), 5.0);
        ray.depth = depth;
        ray.hitObject = &leaf;
        // The hit is filled in by hand, one unit along the ray, because the continuation is called
        // without the shading that would find it.
        ray.hitDistance = 1.0;
        ray.hit.worldPoint = C3dVector(0, 1, 0);
        // The plane's counter is never reset, so the difference is what counts.
        const int testsBefore = leaf.tests;
        // The ray starts with full transmission and a white filter, so afterwards it shows just
        // the factors passed here.
        ContinueShadowRayST(nullptr, C3dColor(0.5f, 1.0f, 1.0f), 0.5, ray);
        EXPECT_DOUBLE_EQ(ray.shadowTransmission, 0.5) << depth;
        ExpectShadeColor(ray.shadowFilter, 0.5f, 1.0f, 1.0f);
        // Depth 100 goes on the rest of the way to the light (and meets nothing there).
        EXPECT_EQ(leaf.tests - testsBefore, depth == 100 ? 1 : 0) << depth;
    }
}

TEST_F(ShadeHitTest, ContinuationsRestoreTheInsideCounterAndWorkStack)
{
    CShadePlane window(0.0);
    CShadePlane wall(-1.0);
    // The window lets the ray through to the red wall behind it. While the wall is shaded, the ray
    // is inside the window.
    Give(window).SetFlags(SSurfaceSample::kSeeThrough);
    Give(wall, C3dColor(1.0f, 0.0f, 0.0f));
    Scene({&window, &wall});
    for (bool mt : {false, true}) {
        const int32_t thread = mt ? 2 : -1;
        SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0), thread);
        // Each render thread has a counter and a work stack of its own; the single-threaded path
        // uses the common ones. Looking at the wrong pair would show no change at all.
        uint32_t& counter = mt ? *window.InsideCounterForThread(thread) : window.InsideCounter();
        C3dObjectStack& stack = mt ? parms.workingStacks[thread] : parms.workStack;
        // Neither start value can be a result, so a ray that never reached the wall fails the
        // checks below.
        uint32_t counterSeen = 99;
        int32_t stackSeen = -1;
        // Captures locals of this pass by reference, so it may run only during the pass. The next
        // pass replaces it before shading, and the fixture clears it at the end.
        gShadeLog.onLight = [&](SRay& lit) {
            // Other surfaces may be lit too, but only at the wall is the ray beyond the window.
            if (lit.hitObject == &wall) {
                counterSeen = counter;
                stackSeen = stack.Count();
                EXPECT_EQ(stack.Top()->object, &window);
            }
        };
        Shade(ray, mt);
        EXPECT_EQ(counterSeen, 1u);
        EXPECT_EQ(stackSeen, 1);
        // Entering raised the counter and pushed the window. Both must be undone, or the next ray
        // would start out as if inside the window.
        EXPECT_EQ(counter, 0u);
        EXPECT_EQ(stack.Count(), 0);
        // The wall's red arrived through the window.
        ExpectShadeColor(ray.transmittedColor, 1.0f, 0.0f, 0.0f);
    }
}

TEST_F(ShadeHitTest, ThinSurfaceBlendsTowardsWhatLiesBehind)
{
    CShadePlane film(0.0);
    Give(film);
    Scene({});
    for (double t : {0.0, 0.5}) {
        SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
        ray.hitObject = &film;
        ray.hit.worldPoint = C3dVector(0, 0, 0);
        gShadeLog.misses = 0;
        ContinueThroughThinSurfaceST(ray, t);
        EXPECT_EQ(gShadeLog.misses, 1);  // shaded even when it does not count
        // The ray's colour starts black, so only the share from behind is seen: at 0.5 the sky
        // gives (0.125, 0.25, 0.375), at 0 it adds nothing.
        ExpectShadeColor(ray.color, float(kShadeTestSky.r * t), float(kShadeTestSky.g * t), float(kShadeTestSky.b * t));
    }
}

TEST_F(ShadeHitTest, TheSampleFollowsTheMaterialRulesBeforeLighting)
{
    CShadePlane floor(0.0);
    floor.density = 0.5;
    C3dMaterial& m = Give(floor, C3dColor(0.2f, 0.4f, 0.6f));
    Scene({&floor});
    // About 0.9933, rounded to float first, because the exact comparison below expects the float
    // value widened to double.
    const float s = float(1.0 - std::exp(-5.0));

    // Glass: the Fresnel terms are the hit's own even though the material's are still zero.
    m.refract = 1.5f;
    m.ValueChannel(kMatTrans).constantA = 1.0f;
    // Makes sure that the strengths seen by the light loop are computed for the hit and not read
    // from the material.
    ASSERT_EQ(m.fresnel[1], 0.0);
    SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
    Shade(ray);
    EXPECT_EQ(gShadeLog.lastSample.fresnelStrength1, double(s));
    EXPECT_EQ(gShadeLog.lastSample.fresnelExponent2, 4.0);

    // A thin material refracts with index 1 and no Fresnel strengths.
    m.SetFlags(0x8);
    // A fresh ray for each step, because shading writes its results into the ray.
    ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
    Shade(ray);
    EXPECT_EQ(gShadeLog.lastSample.refractionIndex, 1.0);
    EXPECT_EQ(gShadeLog.lastSample.fresnelStrength1, 0.0);

    // Density: c = 1 - (1 - t^2) d with t 0.5 and d 0.5.
    m.SetFlags(0x4);
    m.ValueChannel(kMatTrans).constantA = 0.5f;
    ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
    Shade(ray);
    // Refers to the log, not to a copy: the next light loop would overwrite it.
    const SSurfaceSample& d = gShadeLog.lastSample;
    EXPECT_EQ(d.flags, 0x2020A8u);
    // 1 - (1 - 0.25) * 0.5 = 0.625.
    EXPECT_DOUBLE_EQ(d.transparency, 0.625);
    // The 0.4 is scaled by what the transparency leaves: 0.4 * 0.375 = 0.15. With diffuse at 0 the
    // surface shows by its ambient part only, in the diffuse colour.
    EXPECT_DOUBLE_EQ(d.ambient, 0.4 - 0.4 * 0.625);
    EXPECT_EQ(d.diffuse, 0.0);
    ExpectShadeColor(d.ambientColor, 0.2f, 0.4f, 0.6f);

    // A volume material is left to the volume step, unlit.
    m.SetFlags(0x100);
    // Noted first, since the earlier steps have already run the light loop.
    const int loops = gShadeLog.lightLoops;
    ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
    Shade(ray);
    EXPECT_EQ(gShadeLog.lightLoops, loops);
    EXPECT_EQ(gShadeLog.volumes, 1);
    // The grey of the volume service; the material's own colour does not come through.
    ExpectShadeColor(ray.color, 0.5f, 0.5f, 0.5f);
}

TEST_F(ShadeHitTest, MediumAfterACrossing)
{
    CShadePlane inner(0.0);
    CShadePlane outer(5.0);
    C3dObject* object = nullptr;
    C3dObject* part = nullptr;

    // Entering: the medium is the hit object.
    SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
    // The counter of inner is still 0, so this crossing goes in and the answer is true.
    ray.hitObject = &inner;
    EXPECT_TRUE(FindMediumAfterCrossingST(ray, object, part));
    EXPECT_EQ(object, &inner);
    EXPECT_EQ(part, nullptr);

    // Leaving: the ray's parent entered inner from inside outer, which it is still inside.
    inner.InsideCounter() = 1;
    outer.InsideCounter() = 1;
    // The parent's hit on inner, made while enclosed by outer, records what surrounds inner. That
    // is what the ray returns to when it leaves.
    SRay parent = Primary(C3dVector(0, 2, 0), C3dVector(0, -1, 0));
    parent.hitObject = &inner;
    parent.enclosingObject = &outer;
    parent.enclosingMember = &outer;
    ray.parent = &parent;
    ray.enclosingObject = &inner;
    EXPECT_FALSE(FindMediumAfterCrossingST(ray, object, part));
    EXPECT_EQ(object, &outer);
    EXPECT_EQ(part, &outer);

    // Without such a parent the entry below the top of the work stack is the medium.
    ray.parent = nullptr;
    // Pushed in the order of entering: inner is on top and is being left, so outer below it is the
    // medium that remains.
    ASSERT_TRUE(parms.workStack.Push(&outer, 0));
    ASSERT_TRUE(parms.workStack.Push(&inner, 0));
    EXPECT_FALSE(FindMediumAfterCrossingST(ray, object, part));
    EXPECT_EQ(object, &outer);
    parms.workStack.Clear();
    EXPECT_FALSE(FindMediumAfterCrossingST(ray, object, part));
    // With no parent and an empty stack there is nothing around the ray, and the object is reset
    // to null.
    EXPECT_EQ(object, nullptr);
}

TEST_F(ShadeHitTest, SelectionMaskIsWhiteForSelectedObjects)
{
    CShadePlane floor(0.0);
    Give(floor);
    Scene({&floor});
    settings.options = kShadeSelectionMask;
    // The material is white and would look the same both times. The black result for the
    // unselected object shows that the mask replaces the shading.
    for (bool selected : {false, true}) {
        C3dObject::SetObjectFlags(C3dObject::kSelected, &floor, selected);
        SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
        Shade(ray);
        const float v = selected ? 1.0f : 0.0f;
        ExpectShadeColor(ray.color, v, v, v);
    }
}

TEST_F(ShadeHitTest, WorkStackUpdatesAroundACrossingUndoEachOther)
{
    CShadePlane other(3.0);
    CShadePlane crossed(0.0);
    for (uint32_t inside : {0u, 1u}) {  // entering, then leaving
        parms.workStack.Clear();
        ASSERT_TRUE(parms.workStack.Push(&other, 0));
        // A counter of 1 goes together with an entry on the stack, so the leaving case starts with
        // the object already pushed.
        if (inside) {
            ASSERT_TRUE(parms.workStack.Push(&crossed, 0));
        }
        crossed.InsideCounter() = inside;
        SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0));
        ray.hitObject = &crossed;
        // The counter must change before the update, which goes by it. An odd count means inside.
        // Entering goes from 0 to 1 and pushes the object; leaving goes from 1 to 2 and removes
        // it.
        ++crossed.InsideCounter();
        UpdateWorkStackST(ray);
        EXPECT_EQ(parms.workStack.Count(), inside ? 1 : 2) << inside;
        // Back to the old count, whose parity is the opposite again, so the second update reverses
        // the first: the pushed entry goes, or the removed one returns.
        --crossed.InsideCounter();
        UpdateWorkStackST(ray);
        ASSERT_EQ(parms.workStack.Count(), inside ? 2 : 1) << inside;
        // The surrounding object at the bottom stays in place through both updates.
        EXPECT_EQ(parms.workStack[0].object, &other);
    }
}

TEST_F(ShadeHitTest, RenderThreadsCountEveryRay)
{
    CShadePlane floor(0.0);
    Give(floor);
    Scene({&floor});
    // Default services take the place of the test ones, because the log has no locking.
    SShadingServices quiet;  // the test light loop keeps a log shared by the threads
    SetShadingServices(quiet);
    constexpr int kRays = 2000;
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            // The fixture's budget is a plain integer that four threads must not write together,
            // so each ray is pointed at its thread's own before shading.
            uint32_t ownBudget = 0;
            for (int i = 0; i < kRays; ++i) {
                SRay ray = Primary(C3dVector(0, 1, 0), C3dVector(0, -1, 0), t);
                ray.rayBudget = &ownBudget;
                Shade(ray, true);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // 8000 rays in one counter shared by the threads: a single lost increment would show. It is
    // read after the joins, when nobody writes any more.
    EXPECT_EQ(parms.statistics.primaryRays, 4u * kRays);
}

TEST_F(ShadeHitTest, ShorelineFoamWhitensWaterBelowNearbyTerrain)
{
    constexpr int32_t n = 16;
    // A terrain whose world box is its grid's extent at scale 1.
    struct CBoxedTerrain : C3dHeightField {
        SBoundingBox box{{-8, -40000, -8}, {8, 40000, 8}};
        const SBoundingBox& WorldBounds() override { return box; }
    };
    auto terrain = std::make_unique<CBoxedTerrain>();
    terrain->SetDefaults();
    ASSERT_EQ(terrain->SetGridSide(n), kNoErr);
    {
        // Local height 0.5 everywhere but one low corner.
        C3dHeightField::CMemHolder holder(true, terrain.get());
        // The grid may be written only while the holder has it in memory.
        ASSERT_TRUE(holder.IsHeld());
        for (int32_t k = 0; k < n * n; ++k)
            terrain->Grid()[k] = k == 0 ? 0 : 32768;
    }
    // Comes after the heights are written, so the bounds fit the new surface and not the defaults.
    terrain->UpdateBounds();
    C3dObjectTransform& tr = terrain->GetTransform();
    tr.originComponents.Scale = C3dVector(1, 1, 1);
    tr.OriginPartsToMatrix();
    tr.validBits = 0;
    CTestObject water("plne");
    C3dBaseSpoolTable table;
    {
        CHolder hold(&table, true, true);
        ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(terrain.get()), 1));
    }
    // The parameters only borrow this local table. They belong to the fixture and live longer, so
    // the table is taken out again before the test ends.
    parms.SetTables(&table, nullptr, nullptr);

    struct {
        double waterY;
        bool foam;
    } const cases[] = {{0.3, true}, {0.7, false}};  // below and above the terrain's surface
    for (const auto& c : cases) {
        SRay ray = Primary(C3dVector(0.2, 2, 0.2), C3dVector(0, -1, 0));
        ray.hitObject = &water;
        // Near the middle of the terrain, away from the low corner, so the surface around the
        // point is level at 0.5.
        ray.hit.worldPoint = C3dVector(0.2, c.waterY, 0.2);
        SSurfaceSample sample;
        sample.diffuseColor = C3dColor(0.0f, 0.2f, 0.4f);
        sample.transparency = 0.8;
        ShorelineFoam(ray, sample);
        if (c.foam) {
            EXPECT_GT(sample.diffuseColor.r, 0.3f);
            EXPECT_LT(sample.transparency, 0.8 * 0.7);
            // Whitening and clearing go together: both scale by the same foam amount.
            EXPECT_NEAR((1.0 - sample.diffuseColor.r) * 0.8, sample.transparency, 1e-6);
        } else {
            ExpectShadeColor(sample.diffuseColor, 0.0f, 0.2f, 0.4f);
            // Above the terrain the sample must come back exactly as it went in.
            EXPECT_DOUBLE_EQ(sample.transparency, 0.8);
        }
    }
    parms.SetTables(nullptr, nullptr, nullptr);
}
