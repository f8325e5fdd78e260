/*
 * Picks the slab test's path at program start and computes where a ray enters and leaves a box.
 * RayBoxEntryExit works in double whatever path is picked: it finds a near and a far distance per
 * axis, takes the largest near as entry, checks that point against the other two axes, and takes
 * the smallest far as exit.
 */
#include "quarn/math/BoundingBox.h"

#include <limits>

// Chosen once when the program starts, from the processor's feature bits.
bool gRayBoxVectorPath = ProcessorHasSSE2();

bool ProcessorHasSSE2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();  // the flag is read before main
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

int RayBoxEntryExit(const SBoundingBox& box, const C3dVector& origin, const C3dVector& direction,
                    double& entry, double& exit)
{
    const double e = 1e-7;
    const double inf = std::numeric_limits<double>::infinity();
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    double nearT[3], farT[3];
    for (int i = 0; i < 3; ++i) {
        bool towardsMax;
        // From on or below the low face, only a ray moving up the axis can get in.
        if (lo[i] >= o[i]) {
            if (d[i] < e) return 0;
            towardsMax = true;
        } else if (o[i] >= hi[i]) {
            if (d[i] > -e) return 0;
            towardsMax = false;
        } else if (d[i] > e) {
            towardsMax = true;
        } else if (d[i] < -e) {
            towardsMax = false;
        } else {
            // Parallel to the slab and inside it: infinite limits leave the choice of entry and
            // exit to the other axes.
            nearT[i] = -inf;
            farT[i] = inf;
            continue;
        }
        // The branches above leave d[i] at least about 1e-7 in size. With lo 1, hi 3, origin 2 and
        // d 2 this gives -0.5 and 0.5, so entry is negative for an origin inside the box.
        nearT[i] = ((towardsMax ? lo[i] : hi[i]) - o[i]) / d[i];
        farT[i] = ((towardsMax ? hi[i] : lo[i]) - o[i]) / d[i];
    }
    int k = 0;
    if (nearT[0] < nearT[1]) k = 1;
    if (nearT[k] < nearT[2]) k = 2;
    for (int i = 0; i < 3; ++i) {
        // On axis k the point lies on the face by construction.
        if (i == k) continue;
        const double p = o[i] + nearT[k] * d[i];
        if (p < lo[i] - e || p > hi[i] + e) return 0;
    }
    entry = nearT[k];
    double f = farT[0];
    if (farT[1] < f) f = farT[1];
    if (farT[2] < f) f = farT[2];
    exit = f;
    return 1;
}

std::ostream& operator<<(std::ostream& os, const SBoundingBox& b)
{
    return os << '[' << b.min << " .. " << b.max << ']';
}
