// The torus's quartic ray tests against a brute-force march along the ray, over radii from
// 1e-3 to 1e3: hit or miss, the nearest distance, the normal there, and every crossing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/tests/ShapeTestRays.h"

namespace {

// Deterministic numbers in [0, 1).
class TorusMarchRandom {
public:
    explicit TorusMarchRandom(uint64_t seed) : state_(seed) {}
    double Next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return double(state_ >> 11) * (1.0 / 9007199254740992.0);
    }
    double Between(double lo, double hi) { return lo + (hi - lo) * Next(); }

private:
    uint64_t state_;
};

struct STorusMarchShape {
    double ring, tube;
    // Signed distance to the surface: negative inside the tube. Exact for a torus, so a step of
    // its size never passes a crossing.
    double Distance(const C3dVector& p) const
    {
        const double e = std::sqrt(p.x * p.x + p.z * p.z) - ring;
        return std::sqrt(e * e + p.y * p.y) - tube;
    }
    C3dVector Normal(const C3dVector& p) const
    {
        const double rho = std::sqrt(p.x * p.x + p.z * p.z);
        const double k = (rho - ring) / rho;
        C3dVector n(k * p.x, p.y, k * p.z);
        n.Normalize();
        return n;
    }
};

struct STorusMarchCrossing {
    double t;
    bool clear;  // met at a clear angle and with no near graze before it
};

// Every crossing of the ray (o, d), d of unit length, up to tMax. A step is the distance to the
// surface but at least a thousandth of the tube radius; a sign change is bisected to the last
// bit. A crossing is clear when the ray meets the surface at more than 3 degrees and did not
// come within 0.2 % of the tube radius of it (a local least distance without a crossing) since
// the previous one. grazed answers whether the ray anywhere is not clear.
std::vector<STorusMarchCrossing> TorusMarch(const STorusMarchShape& s, const C3dVector& o, const C3dVector& d,
                                            double tMax, bool& grazed)
{
    std::vector<STorusMarchCrossing> out;
    const double floor = 1e-3 * s.tube, near = 2e-3 * s.tube;
    auto at = [&](double t) { return C3dVector(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z); };
    double t = 0.0, g = s.Distance(o);
    double previous = std::numeric_limits<double>::infinity();  // |g| one step back
    bool nearMiss = false;
    while (t < tMax) {
        const double t1 = t + std::max(std::fabs(g), floor);
        const double g1 = s.Distance(at(t1));
        if ((g < 0.0) != (g1 < 0.0)) {
            double lo = t, hi = t1;
            for (int i = 0; i < 200; ++i) {
                const double mid = 0.5 * (lo + hi);
                if (mid <= lo || mid >= hi)
                    break;
                if ((s.Distance(at(mid)) < 0.0) == (g < 0.0))
                    lo = mid;
                else
                    hi = mid;
            }
            const double tc = 0.5 * (lo + hi);
            const C3dVector n = s.Normal(at(tc));
            const double cosine = std::fabs(n.x * d.x + n.y * d.y + n.z * d.z);
            out.push_back({tc, cosine > 0.05 && !nearMiss});
            nearMiss = false;
            previous = 0.0;  // leaving the surface is no graze
        } else {
            // |g| went down and up again close to the surface: a near graze.
            if (std::fabs(g) < near && std::fabs(g) < previous && std::fabs(g1) > std::fabs(g))
                nearMiss = true;
            previous = std::fabs(g);
        }
        t = t1;
        g = g1;
    }
    grazed = nearMiss;
    for (const STorusMarchCrossing& c : out)
        grazed = grazed || !c.clear;
    return out;
}

struct STorusMarchFigures {
    uint32_t rays = 0, compared = 0, wrongHitMiss = 0, wrongCrossingCount = 0;
    double worstDistance = 0.0;  // in tube radii
    double worstNormal = 0.0;    // radians
};

class TorusMarchTest : public ShapeRayTest {
protected:
    // Rays of three kinds: from a sphere round the torus towards a point of its box, parallel to
    // the ring plane at heights about the tube's, and from points inside the tube or the hole.
    STorusMarchFigures Run(double tube, double ring, uint32_t perKind)
    {
        C3dTorus torus;
        torus.SetMajorRadius(ring);
        torus.SetMinorRadius(tube);
        const STorusMarchShape shape{ring, tube};
        const double size = ring + tube;
        TorusMarchRandom random(uint64_t(tube * 1e6) * 31 + uint64_t(ring * 1e3) + 7);
        STorusMarchFigures f;
        for (uint32_t kind = 0; kind < 3; ++kind)
            for (uint32_t i = 0; i < perKind; ++i) {
                C3dVector o, target;
                if (kind == 0) {
                    const double a = random.Between(0.0, 2.0 * M_PI), b = std::acos(random.Between(-1.0, 1.0));
                    o.Set(3.0 * size * std::sin(b) * std::cos(a), 3.0 * size * std::cos(b),
                          3.0 * size * std::sin(b) * std::sin(a));
                    target.Set(random.Between(-size, size), random.Between(-tube, tube), random.Between(-size, size));
                } else if (kind == 1) {
                    const double a = random.Between(0.0, 2.0 * M_PI), y = random.Between(-1.2 * tube, 1.2 * tube);
                    o.Set(3.0 * size * std::cos(a), y, 3.0 * size * std::sin(a));
                    target.Set(random.Between(-size, size), y, random.Between(-size, size));
                } else {
                    const double a = random.Between(0.0, 2.0 * M_PI);
                    const double e = random.Between(-0.9, 0.9) * tube, y = random.Between(-0.4, 0.4) * tube;
                    o = i % 4 == 0 ? C3dVector(0, random.Between(-tube, tube), 0)
                                   : C3dVector((ring + e) * std::cos(a), y, (ring + e) * std::sin(a));
                    target.Set(random.Between(-size, size), random.Between(-2 * tube, 2 * tube),
                               random.Between(-size, size));
                }
                C3dVector d = target - o;
                d.Normalize();
                Compare(torus, shape, o, d, 8.0 * size, f);
            }
        return f;
    }

    void Compare(C3dTorus& torus, const STorusMarchShape& shape, const C3dVector& o, const C3dVector& d, double tMax,
                 STorusMarchFigures& f)
    {
        ++f.rays;
        bool grazed = false;
        const std::vector<STorusMarchCrossing> want = TorusMarch(shape, o, d, tMax, grazed);
        if (grazed)
            return;  // a near-tangent ray: either answer is right within rounding
        ++f.compared;
        SRay ray = MakeRay(o, d, ++rayId_);
        const bool hit = torus.IntersectNearest(ray);
        if (hit != !want.empty()) {
            ++f.wrongHitMiss;
        } else if (hit) {
            f.worstDistance = std::max(f.worstDistance, std::fabs(ray.hitDistance - want[0].t) / shape.tube);
            const C3dVector p(o.x + want[0].t * d.x, o.y + want[0].t * d.y, o.z + want[0].t * d.z);
            const C3dVector n = shape.Normal(p);
            const double c = n.x * ray.hit.objectNormal.x + n.y * ray.hit.objectNormal.y + n.z * ray.hit.objectNormal.z;
            f.worstNormal = std::max(f.worstNormal, std::acos(std::clamp(c, -1.0, 1.0)));
            if (!std::isfinite(c))
                f.worstNormal = M_PI;
        }

        // Every crossing, ahead of the origin and behind it: the march's are those ahead.
        SRay all = MakeRay(o, d, ++rayId_);
        ClearCrossings(torus.Crossings());
        EXPECT_TRUE(torus.IntersectAll(all));
        CCrossingList& list = torus.Crossings();
        std::vector<double> ahead;
        for (uint32_t k = 0; k < list.Used(); ++k)
            if (list[k]->distance > 0.0)
                ahead.push_back(list[k]->distance);
        if (ahead.size() != want.size()) {
            ++f.wrongCrossingCount;
            return;
        }
        for (size_t k = 0; k < ahead.size(); ++k)
            f.worstDistance = std::max(f.worstDistance, std::fabs(ahead[k] - want[k].t) / shape.tube);
    }

    uint32_t rayId_ = 0;
};

} // namespace

TEST_F(TorusMarchTest, QuarticHitsAgreeWithAMarchFromTinyToHugeRadii)
{
    struct Case {
        double tube, ring;
    } const cases[] = {
        {1e-3, 3e-3}, {0.01, 0.03}, {0.1, 0.3}, {1.0, 3.0}, {10.0, 30.0}, {1e3, 3e3},
        {1e-3, 1.0},  {0.5, 1.0},   {1.0, 1.2}, {0.05, 1e3}, {300.0, 500.0},
    };
    for (const Case& c : cases) {
        const STorusMarchFigures f = Run(c.tube, c.ring, 300);
        std::printf("tube %g ring %g: %u rays, %u compared, %u wrong hit/miss, %u wrong crossing counts, "
                    "worst distance %.3g tube radii, worst normal %.3g rad\n",
                    c.tube, c.ring, f.rays, f.compared, f.wrongHitMiss, f.wrongCrossingCount, f.worstDistance,
                    f.worstNormal);
        // Near-tangent rays are left out; they must stay few or the comparison proves little.
        EXPECT_GT(f.compared, f.rays * 9 / 10) << c.tube << " " << c.ring;
        EXPECT_EQ(f.wrongHitMiss, 0u) << c.tube << " " << c.ring;
        EXPECT_EQ(f.wrongCrossingCount, 0u) << c.tube << " " << c.ring;
        EXPECT_LT(f.worstDistance, 1e-5) << c.tube << " " << c.ring;
        EXPECT_LT(f.worstNormal, 1e-5) << c.tube << " " << c.ring;
    }
}
