#include "quarn/render/PixelSampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/render/tests/RenderFixtures.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

class PixelSamplerTest : public PooledTest {};

// Records where each primary ray of a pixel went (as screen points on the view plane z = 1).
std::vector<C3dVector> gSamplerRays;
C3dColor gSamplerColour(0.2f, 0.4f, 0.6f);

void RecordingShading(SRay& ray)
{
    gSamplerRays.push_back(ray.direction);
    ray.color = gSamplerColour;
}

}  // namespace

TEST(PixelFilters, ValuesFollowTheWrittenPolynomials)
{
    struct Case {
        C3dRaytraceParm::CFilterFunction f;
        double d, r, expected;
    };
    const Case cases[] = {
        {BoxFilter, 0.7071, 1.0, 1.0},
        {BoxFilter, 1.0, 1.0, 0.0},
        {QuadraticFilter, 0.0, 1.0, 0.75},
        {QuadraticFilter, 0.5, 1.0, 0.28125},
        {QuadraticFilter, 1.0, 1.0, 0.0},
        {QuadraticFilter, 1.0, 2.0, 0.28125},  // the radius scales the distance
        {CubicBSplineFilter, 0.0, 1.0, 0.6666666666666666},
        {CubicBSplineFilter, 0.25, 1.0, 0.0625 - 0.25 + 0.6666666666666666},
        {CubicBSplineFilter, 0.75, 1.0, 0.125 / 6.0},
        {CubicBSplineFilter, 1.0, 1.0, 0.0},
        {CatmullRomFilter, 0.0, 1.0, 1.0},
        {CatmullRomFilter, 0.5, 1.0, 0.0},
        {CatmullRomFilter, 0.75, 1.0, -0.0625},  // the negative lobe
        {MitchellNetravaliFilter, 0.0, 1.0, 0.8888888888888888},
        {MitchellNetravaliFilter, 0.75, 1.0,
         -0.3888888888888889 * 3.375 + 4.5 - 3.3333333333333335 * 1.5 + 1.7777777777777777},
        {MitchellNetravaliFilter, 1.0, 1.0, 0.0},
        {SineFilter, 0.0, 1.0, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.f(c.d, c.r), c.expected, 1e-15) << "d " << c.d << " r " << c.r;
    // Catmull-Rom is negative all through 1 < c < 2; Mitchell-Netravali towards c = 2.
    for (double c = 1.05; c < 2.0; c += 0.1)
        EXPECT_LT(CatmullRomFilter(c / 2.0, 1.0), 0.0) << c;
    EXPECT_LT(MitchellNetravaliFilter(0.95, 1.0), 0.0);
    for (double d = 0.0; d < 2.0; d += 0.01)
        EXPECT_TRUE(std::isfinite(SineFilter(d, 1.0))) << d;
}

// The sine filter weighs every sample a pixel can have (up to the corners, 0.7071 of the radius
// from the centre) more than 0, so neither one sample near the centre nor the plain mean stands
// for the pixel; it is 0 from the radius on.
TEST(PixelFilters, TheSineFilterCoversThePixelsSamples)
{
    for (double r : {0.5, 1.0, 2.0}) {
        EXPECT_EQ(SineFilter(0.0, r), 2.0);
        EXPECT_EQ(SineFilter(r, r), 0.0);
        EXPECT_EQ(SineFilter(3.0 * r, r), 0.0);
        int outside = 0;
        double first = -1.0;
        for (double d = 0.001 * r; d <= 0.7072 * r; d += 0.001 * r) {
            const double w = SineFilter(d, r);
            if (!(w > 0.15 && w < 2.0)) {
                first = first < 0.0 ? d : first;
                ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << "weights outside (0.15, 2) for r " << r << ", the first at d " << first;
    }
    EXPECT_EQ(SineFilter(std::nan(""), 1.0), 0.0);
}

TEST_F(PixelSamplerTest, TheFilterTypeSelectsItsFunction)
{
    C3dRaytraceParm p;
    const std::pair<int32_t, C3dRaytraceParm::CFilterFunction> cases[] = {
        {0, BoxFilter}, {1, BoxFilter}, {2, QuadraticFilter}, {3, CubicBSplineFilter}, {4, BoxFilter},
        {5, CatmullRomFilter}, {6, MitchellNetravaliFilter}, {7, SineFilter}, {99, BoxFilter}};
    for (const auto& [type, f] : cases) {
        p.filterType = type;
        SelectFilter(p);
        EXPECT_EQ(p.filterFunction, f) << type;
    }
}

TEST_F(PixelSamplerTest, RaysPerPixelAndSamplePositionsFollowTheQualityMode)
{
    C3dRaytraceParm p;
    p.aaRays = 3;
    const int32_t expected[] = {1, 1, 3, 9, 6, 9, 9, 4, 1, 0};
    for (int32_t mode = 0; mode <= 9; ++mode) {
        p.qualityMode = mode;
        EXPECT_EQ(C3dRaytraceParm::RaysPerPixel(p), expected[mode]) << mode;
    }

    struct Case {
        int32_t mode, n;
        float radius;
        std::vector<std::pair<double, double>> positions;
    };
    const Case cases[] = {
        {0, 1, 1.0f, {{0.0, 0.0}}},
        {1, 1, 1.0f, {{0.5, 0.5}}},
        {3, 2, 1.0f, {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}},
        {3, 2, 2.0f, {{0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}}},  // r enters before the scaling
        {4, 1, 1.0f, {{0.333333, 0.25}, {0.666666, 0.25}, {0.25, 0.5}, {0.75, 0.5}, {0.333333, 0.75},
                      {0.666666, 0.75}}},
    };
    for (const Case& c : cases) {
        p.qualityMode = c.mode;
        p.aaRays = c.n;
        p.radius = c.radius;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            double x = -1, y = -1;
            int32_t stratum = 7;
            SampleOffsetST(p, x, y, stratum, int32_t(i));
            EXPECT_DOUBLE_EQ(x, c.positions[i].first) << "mode " << c.mode << " sample " << i;
            EXPECT_DOUBLE_EQ(y, c.positions[i].second) << "mode " << c.mode << " sample " << i;
        }
    }

    p.qualityMode = 8;
    p.subPixelSide = 2;
    p.subPixelIndex = 3;
    double x, y;
    int32_t stratum = -1;
    SampleOffsetMT(p, x, y, stratum, 0, 5);
    EXPECT_DOUBLE_EQ(x, 0.75);
    EXPECT_DOUBLE_EQ(y, 0.75);
}

TEST_F(PixelSamplerTest, StratifiedSamplesStayInTheirCellsAndCarryAPermutedStratum)
{
    C3dRaytraceParm p(6);
    p.aaRays = 4;
    C3dRaytraceParm::BuildStratifiedTable(p);
    CrtSRand(7);
    std::vector<int> seen(16, 0);
    for (int32_t i = 0; i < 16; ++i) {
        double x, y;
        int32_t stratum = -1;
        SampleOffsetMT(p, x, y, stratum, i, 3);
        EXPECT_GE(x, (i % 4) / 4.0);
        EXPECT_LE(x, (i % 4 + 1) / 4.0);
        EXPECT_GE(y, (i / 4) / 4.0);
        EXPECT_LE(y, (i / 4 + 1) / 4.0);
        ASSERT_GE(stratum, 0);
        ASSERT_LT(stratum, 16);
        ++seen[stratum];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 16) << "the strata are a permutation";
    EXPECT_EQ(p.stratumPermutation[15], 15) << "the thread form leaves the single-thread permutation alone";
    InitStratifiedSamples(p);
    EXPECT_EQ(p.threadStratumPermutations[3][5], 5);

    // A stored root above 16 has no table: positions still cover the pixel, without strata.
    p.aaRays = 20;
    for (int32_t i : {0, 255, 256, 399}) {
        double x, y;
        int32_t stratum = -1;
        SampleOffsetST(p, x, y, stratum, i);
        EXPECT_EQ(stratum, -1) << i;
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, 1.0);
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, 1.0);
    }
}

// The grid comes from a camera as the program fills it: its position row is the eye, and the
// flat projection's rays go from the eye through the view plane in front of it. (Rays built
// from the position row had no forward part: the centre ray was zero.)
TEST_F(PixelSamplerTest, CameraRaysGoThroughTheViewPlaneAndTheDepthOfFieldAimsAtTheFocalPlane)
{
    struct Case {
        const char* what;
        C3dVector eye, target;  // the camera is placed at the eye and aimed at the target
        int32_t width, height;
        double panX;
        double u, v;
        C3dVector expected;  // the ray's direction, before normalising
    } cases[] = {
        {"centre", {0, 0, 0}, {0, 0, 5}, 1, 1, 0.0, 0.0, 0.0, {0, 0, 1}},
        {"bottom-right corner", {0, 0, 0}, {0, 0, 5}, 1, 1, 0.0, 0.5, -0.5, {1, -1, 1}},
        {"top-left corner of a wide image", {0, 0, 0}, {0, 0, 5}, 4, 2, 0.0, -0.5, 0.5, {-1, 0.5, 1}},
        {"panned by a quarter of the film", {0, 0, 0}, {0, 0, 5}, 1, 1, 0.25, 0.0, 0.0, {-0.5, 0, 1}},
        {"moved and aimed", {1, 2, 3}, {4, 2, 7}, 1, 1, 0.0, 0.0, 0.0, {3, 0, 4}},
        {"moved, aimed, right edge", {1, 2, 3}, {1, 2, -9}, 1, 1, 0.0, 0.5, 0.0, {-1, 0, -1}},
    };
    for (const Case& c : cases) {
        C3dCamera* camera = nullptr;
        ASSERT_EQ(CreateCamera(camera, nullptr), 0);
        camera->viewAngle = 1.5707963267948966 / 0.8;  // 90 degrees across the film
        camera->panX = c.panX;
        ASSERT_EQ(camera->PlaceAtWorldPosition(c.eye, false, false), 0);
        ASSERT_EQ(camera->AimAt(c.target, false), 0);
        C3dViewgrid view;
        FillViewgrid(view, *camera, c.width, c.height);
        DisposeObject(camera);

        C3dVector origin = c.eye, d;
        CameraRayDirection(view, origin, d, c.u, c.v);
        EXPECT_EQ(origin, c.eye) << c.what << ": the flat projection keeps the origin";
        ASSERT_GT(d.Length(), 0.0) << c.what;
        C3dVector expected = c.expected;
        expected.Normalize();
        d.Normalize();
        EXPECT_NEAR(d.x, expected.x, 1e-9) << c.what;
        EXPECT_NEAR(d.y, expected.y, 1e-9) << c.what;
        EXPECT_NEAR(d.z, expected.z, 1e-9) << c.what;
    }

    SSamplerScene scene;
    SRay ray;
    ray.parameters = &scene.parms;
    ray.origin = scene.eye;
    ray.direction = C3dVector(0.0, 0.6, 0.8);
    SRay unchanged = ray;
    ApplyDepthOfField(unchanged, -1, 15.0, 0.1);
    EXPECT_EQ(unchanged.direction, ray.direction);
    ApplyDepthOfField(ray, 0, 4.0, 0.5);
    // The focal plane lies 4 in front of the eye: the moved ray still meets the unmoved one's
    // point there, (0, 3, 4).
    const double t = (4.0 - ray.origin.z) / ray.direction.z;
    EXPECT_NEAR(ray.origin.x + t * ray.direction.x, 0.0, 1e-9);
    EXPECT_NEAR(ray.origin.y + t * ray.direction.y, 3.0, 1e-9);
    EXPECT_NEAR(ray.direction.Length(), 1.0, 1e-12);
    EXPECT_NE(ray.origin, scene.eye);
    // The move over the lens stays with the ray for the background's own bending.
    EXPECT_NEAR(ray.origin.x, scene.eye.x + ray.lensOffset.x, 1e-12);
    EXPECT_NEAR(ray.origin.y, scene.eye.y + ray.lensOffset.y, 1e-12);
    EXPECT_NEAR(ray.origin.z, scene.eye.z + ray.lensOffset.z, 1e-12);
}

TEST_F(PixelSamplerTest, APixelIsTheFilteredMeanOfItsRays)
{
    SSamplerScene scene;
    CScopedShading shading(RecordingShading, nullptr);
    const SPixelSize size{2, 2};

    // Mode 1: one ray through the pixel centre; pixel (1, 0) is the top right one.
    gSamplerRays.clear();
    scene.parms.qualityMode = 1;
    scene.parms.filterType = 5;
    SelectFilter(scene.parms);
    C3dColor c;
    RenderPixelST(c, nullptr, scene.parms, scene.eye, size, 1, 0, 1);
    ASSERT_EQ(gSamplerRays.size(), 1u);
    const C3dVector expected = [] { C3dVector v(0.5, 0.5, 1.0); v.Normalize(); return v; }();
    EXPECT_NEAR(gSamplerRays[0].x, expected.x, 1e-12);
    EXPECT_NEAR(gSamplerRays[0].y, expected.y, 1e-12);
    EXPECT_FLOAT_EQ(c.g, 0.4f);

    // No clamp: a sample above 1 enters the mean as it is, but the pixel is clamped.
    scene.parms.qualityMode = 3;
    scene.parms.aaRays = 2;
    scene.parms.filterType = 0;
    SelectFilter(scene.parms);
    scene.parms.noClamp = 1;
    gSamplerColour = C3dColor(3.0f, 0.1f, -1.0f);
    RenderPixelMT(size, c, nullptr, scene.parms, scene.eye, 0, 0, 4, 2);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.1f);
    EXPECT_EQ(c.b, 0.0f);

    // Mode 2 with r = 4 and seed 1: the one sample lies beyond the box, whose weight is 0. The
    // pixel is the sample's colour, not 0 / 0.
    scene.parms.noClamp = 0;
    gSamplerColour = C3dColor(0.2f, 0.4f, 0.6f);
    scene.parms.qualityMode = 2;
    scene.parms.aaRays = 1;
    scene.parms.radius = 4.0f;
    CrtSRand(1);
    RenderPixelST(c, nullptr, scene.parms, scene.eye, size, 0, 0, 1);
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
}

TEST_F(PixelSamplerTest, SignedWeightsMeanAndZeroSamplesGiveBlack)
{
    SSamplerScene scene;
    CScopedShading shading(DirectionShading, nullptr);
    const SPixelSize size{8, 8};
    // Mode 0 with r = 1 samples the pixel corner at 0.7071 of the centre: Catmull-Rom weighs it
    // negatively, and the mean with the signed total is the sample's own colour.
    scene.parms.qualityMode = 0;
    scene.parms.filterType = 5;
    SelectFilter(scene.parms);
    C3dColor c;
    RenderPixelST(c, nullptr, scene.parms, scene.eye, size, 4, 4, 1);
    SRay ray;
    TracePrimaryRay(ray, scene.parms, scene.eye, size, 4.0, 4.0, -1, 0, false);
    EXPECT_FLOAT_EQ(c.r, ray.color.r);
    EXPECT_FLOAT_EQ(c.g, ray.color.g);

    RenderPixelST(c, nullptr, scene.parms, scene.eye, size, 4, 4, 0);
    EXPECT_EQ(c.r + c.g + c.b, 0.0f);
}

TEST_F(PixelSamplerTest, ThePickedObjectIsTheSelectedObjectOrGroupOfSampleZero)
{
    SSamplerScene scene;
    static CFakeSphere* hit = nullptr;
    CScopedShading shading([](SRay& ray) { ray.hitObject = hit; }, nullptr);
    CFakeSphere sphere(C3dVector(0, 0, 5), 1.0);
    const SPixelSize size{2, 2};
    scene.parms.qualityMode = 1;
    C3dObject* picked = &sphere;

    C3dColor c;
    hit = nullptr;
    RenderPixelST(c, &picked, scene.parms, scene.eye, size, 0, 0, 1);
    EXPECT_EQ(picked, nullptr) << "no hit";
    hit = &sphere;
    RenderPixelST(c, &picked, scene.parms, scene.eye, size, 0, 0, 1);
    EXPECT_EQ(picked, nullptr) << "not selected";
    C3dObject::SetObjectFlags(C3dObject::kSelected, &sphere, true);
    RenderPixelMT(size, c, &picked, scene.parms, scene.eye, 0, 0, 1, 1);
    EXPECT_EQ(picked, &sphere);
}

namespace {

TEST_F(PixelSamplerTest, PrimaryRaysGoThroughTheHitShadingByDefault)
{
    // Nothing in the scene: the hit shading hands the ray to the miss shading, whose colour
    // reaches the pixel (a sampler that only found hits left every pixel black).
    SSamplerScene scene;
    const SShadingServices saved = ShadingServices();
    SShadingServices services = saved;
    services.shadeMiss = [](SRay& ray, const SMediumFog&, bool) { ray.color = C3dColor(0.25f, 0.5f, 0.75f); };
    SetShadingServices(services);
    scene.parms.qualityMode = 1;
    C3dColor single, threaded;
    RenderPixelST(single, nullptr, scene.parms, scene.eye, SPixelSize{2, 2}, 1, 0, 1);
    RenderPixelMT(SPixelSize{2, 2}, threaded, nullptr, scene.parms, scene.eye, 0, 1, 1, 1);
    SetShadingServices(saved);
    EXPECT_FLOAT_EQ(single.g, 0.5f);
    EXPECT_FLOAT_EQ(threaded.b, 0.75f);
}

}  // namespace

namespace {

// A sample's position in pixel (0, 0) of a 2 x 2 image: the fixture's view sees 90 degrees
// across, so x / z runs from -1 to 1 over the image.
double SamplerSampleX(const SRay& ray) { return ray.direction.x / ray.direction.z + 1.0; }
double SamplerSampleY(const SRay& ray) { return 1.0 - ray.direction.y / ray.direction.z; }

// Red is the square of the sample's x within the pixel and green that of its y (squares, so
// that positions placed symmetrically about the centre do not hide a wrong weight); blue 0 at
// the centre, else 1.
void SamplerPositionShading(SRay& ray)
{
    const double x = SamplerSampleX(ray), y = SamplerSampleY(ray);
    const bool centre = std::fabs(x - 0.5) < 1e-6 && std::fabs(y - 0.5) < 1e-6;
    ray.color.SetRGB(float(x * x), float(y * y), centre ? 0.0f : 1.0f);
}

}  // namespace

// The pixel is the filter-weighted mean of its samples, each weighed by its own distance from
// the centre: positions that are not symmetric (mode 4's six, a radius that moves them) and
// samples of different colours show a weight taken from the wrong sample or axis.
TEST_F(PixelSamplerTest, EachSampleIsWeighedByItsOwnDistance)
{
    struct Case {
        const char* what;
        int32_t mode, n, filterType;
        float radius;
    } cases[] = {
        {"six positions, quadratic", 4, 0, 2, 1.0f},
        {"six positions, Catmull-Rom, radius 1.5", 4, 0, 5, 1.5f},
        {"six positions, sine, radius 0.8", 4, 0, 7, 0.8f},
        {"3 x 3 grid, sine", 3, 3, 7, 1.0f},
        {"2 x 2 grid, radius 0.6, Mitchell-Netravali", 3, 2, 6, 0.6f},
        {"four quarters, Catmull-Rom, radius 1.3", 7, 0, 5, 1.3f},
    };
    CScopedShading shading(SamplerPositionShading, nullptr);
    for (const Case& c : cases) {
        SSamplerScene scene;
        scene.parms.qualityMode = c.mode;
        scene.parms.aaRays = c.n;
        scene.parms.filterType = c.filterType;
        scene.parms.radius = c.radius;
        SelectFilter(scene.parms);
        const int32_t samples = C3dRaytraceParm::RaysPerPixel(scene.parms);
        ASSERT_GT(samples, 1) << c.what;
        // The expected mean from the positions the sampler gives, scaled by the radius as the
        // sampler scales them.
        double r = 0.0, g = 0.0, b = 0.0, total = 0.0;
        for (int32_t i = 0; i < samples; ++i) {
            double sx, sy;
            int32_t stratum = -1;
            SampleOffsetST(scene.parms, sx, sy, stratum, i);
            sx = (sx - 0.5) * c.radius + 0.5;
            sy = (sy - 0.5) * c.radius + 0.5;
            const double w = scene.parms.filterFunction(std::hypot(sx - 0.5, sy - 0.5), c.radius);
            total += w;
            r += w * sx * sx;
            g += w * sy * sy;
            b += w * ((std::fabs(sx - 0.5) < 1e-6 && std::fabs(sy - 0.5) < 1e-6) ? 0.0 : 1.0);
        }
        C3dColor colour;
        RenderPixelST(colour, nullptr, scene.parms, scene.eye, SPixelSize{2, 2}, 0, 0, samples);
        EXPECT_NEAR(colour.r, r / total, 1e-5) << c.what;
        EXPECT_NEAR(colour.g, g / total, 1e-5) << c.what;
        EXPECT_NEAR(colour.b, std::clamp(b / total, 0.0, 1.0), 1e-5) << c.what;
        if (c.filterType == 7 && c.mode == 3) {
            EXPECT_GT(colour.b, 0.5f) << c.what << ": the centre sample does not stand for the pixel";
        }
        // A render thread's run of pixels, its samples' positions and weights formed once for
        // the run, gives each pixel the colour of the pixel sampled alone, to the bit.
        const int32_t xs[2] = {0, 1};
        C3dColor run[2];
        RenderPixelsMT(SPixelSize{2, 2}, run, nullptr, scene.parms, scene.eye, xs, 2, 0, samples, 1);
        for (int32_t k = 0; k < 2; ++k) {
            C3dColor alone;
            RenderPixelST(alone, nullptr, scene.parms, scene.eye, SPixelSize{2, 2}, xs[k], 0, samples);
            EXPECT_EQ(run[k].r, alone.r) << c.what << ", pixel " << k;
            EXPECT_EQ(run[k].g, alone.g) << c.what << ", pixel " << k;
            EXPECT_EQ(run[k].b, alone.b) << c.what << ", pixel " << k;
        }
    }
}
