#pragma once
// Splitting a mesh's table builds over threads: the face normals, grid and
// box tree of a large mesh are built on up to 8 threads. And the outward rounding of doubles to
// floats that the box tree's sides and the tree walk's limits take.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/SystemInfo.h"

// The most parts a build is split into.
inline constexpr uint32_t kMeshBuildPartsMost = 8;

// The most parts the builders use from now on (1 to kMeshBuildPartsMost; kMeshBuildPartsMost at
// first): the tests compare a build on one thread with one on several.
inline std::atomic<uint32_t>& MeshBuildPartsLimit()
{
    static std::atomic<uint32_t> limit{kMeshBuildPartsMost};
    return limit;
}

// Whether the builds may use the processor's wider vector instructions where it has them (true
// at first): the tests compare a build with them and one without.
inline std::atomic<bool>& MeshBuildWideAllowed()
{
    static std::atomic<bool> allowed{true};
    return allowed;
}

// How many parts the builders split count elements into: as many as there are processors (at
// most the limit above), each of at least minimum elements.
inline uint32_t MeshBuildParts(size_t count, size_t minimum)
{
    const uint32_t most = std::clamp<uint32_t>(MeshBuildPartsLimit().load(std::memory_order_relaxed), 1,
                                               kMeshBuildPartsMost);
    // Asked once: the system reads its processor files for every question, and small builds
    // (each leaf of a tree bounds its mesh) ask here thousands of times.
    static const uint32_t online = platform::ProcessorCount();
    const size_t processors = std::clamp<size_t>(online, 1, most);
    return uint32_t(std::clamp<size_t>(count / std::max<size_t>(minimum, 1), 1, processors));
}

// Runs run(context, part) for every part of [0, parts): on this thread and the build threads,
// which the process keeps once started (started where they can be; a part no thread takes runs
// here). Returns when every part has run. run must not throw.
void RunMeshBuildPool(uint32_t parts, void (*run)(void* context, uint32_t part), void* context);

// Runs work(part, begin, end) for the parts of [0, count), side by side on this thread and the
// build threads. work must not throw.
template <class Work>
void RunMeshBuildParts(size_t count, uint32_t parts, Work&& work)
{
    if (parts <= 1) {
        work(0u, size_t(0), count);
        return;
    }
    struct SCall {
        Work* work;
        size_t count;
        uint32_t parts;
    } call{&work, count, parts};
    RunMeshBuildPool(
        parts,
        [](void* context, uint32_t part) {
            const SCall& c = *static_cast<SCall*>(context);
            (*c.work)(part, c.count * part / c.parts, c.count * (part + 1) / c.parts);
        },
        &call);
}

// The least and the most of three values, the first of equals as std::min and std::max of a list
// give it; written as comparisons so that they compile to minimum and maximum instructions
// instead of branches, which the builds' corners take at random.
inline double MeshLeast3(double a, double b, double c)
{
    double m = a;
    m = b < m ? b : m;
    return c < m ? c : m;
}
inline double MeshMost3(double a, double b, double c)
{
    double m = a;
    m = m < b ? b : m;
    return m < c ? c : m;
}

// The float next to f towards +infinity (up) or -infinity, as std::nextafter gives it, in a few
// integer steps (the build rounds six sides a face, and the library call costs more than the
// rest of the face's box).
inline float MeshNextFloat(float f, bool up)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (f != f || f == (up ? inf : -inf))
        return f;
    if (f == 0.0f)
        return up ? std::numeric_limits<float>::denorm_min() : -std::numeric_limits<float>::denorm_min();
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // Away from zero the magnitude's bits grow by one, towards it they shrink by one.
    const uint32_t away = (f > 0.0f) == up ? 1u : 0u;
    bits = bits + away + away - 1u;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// f where keep, else g; without a branch, for choices as good as random (whether a rounding
// went up or down).
inline float MeshPickFloat(bool keep, float f, float g)
{
    uint32_t a, b;
    std::memcpy(&a, &f, sizeof a);
    std::memcpy(&b, &g, sizeof b);
    const uint32_t mask = 0u - uint32_t(keep);
    const uint32_t bits = (a & mask) | (b & ~mask);
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

// The float at or below v, and at or above it. Without a branch (the mesh's walk rounds its
// nearest distance at every hit, and the branch on a zero there was often mispredicted). The
// step is taken only where f lies beyond v, so f is neither NaN nor the infinity on the far
// side; either zero is made the one that steps as nextafter does (-0 down to -denorm_min, +0 up
// to +denorm_min), and a float's bits then move one away from zero or towards it by its sign.
inline float MeshFloatBelow(double v)
{
    const float f = float(v);
    const float g = -(-f + 0.0f);  // -0 for either zero
    uint32_t bits;
    std::memcpy(&bits, &g, sizeof bits);
    bits = bits - 1u + ((bits >> 31) << 1);
    float below;
    std::memcpy(&below, &bits, sizeof below);
    return MeshPickFloat(double(f) > v, below, f);
}
inline float MeshFloatAbove(double v)
{
    const float f = float(v);
    const float g = f + 0.0f;  // +0 for either zero
    uint32_t bits;
    std::memcpy(&bits, &g, sizeof bits);
    bits = bits + 1u - ((bits >> 31) << 1);
    float above;
    std::memcpy(&above, &bits, sizeof above);
    return MeshPickFloat(double(f) < v, above, f);
}
