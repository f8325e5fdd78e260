#pragma once
// The triangles of one host mesh sent together: the corners and texture coordinates as the
// mesh's own tables (each distinct one once, in the order the triangles first name it) and the
// faces as indices, in one HostSetMeshArrays call, then the hidden edges and the normals a
// triangle at a time. The host's look-ups take two points closer than a hair in every
// coordinate as one; the batch gives the same tables only when no two different values of a
// coordinate lie that close, and otherwise answers that the triangles go one at a time.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quarn/files/PluginAbi.h"

// One triangle as the import hands it to the host: corners in the document's space, the
// normals and texture coordinates when the triangle has them, and which edges show.
struct SFbxTriangle {
    float position[3][3];
    float normal[3][3];
    float uv[3][2];
    uint8_t edges[3];
    bool normals;
    bool uvs;
};

// Distinct points of N coordinates, each with the index of its first appearance. Points are
// the same when every coordinate compares equal (so 0 and -0 are one point, the first one's
// bits kept); a point with a coordinate that is not finite is never the same as another.
template <int N>
class CFbxDistinctPoints {
public:
    // Room for up to n points without growing.
    void Reserve(size_t n);
    // The point's index, added when it is new.
    int32_t IndexOf(const float* point);
    // True when every two different finite values of each coordinate lie at least least apart
    // (least at most 1.8e-9; false for a larger one).
    bool FarApart(double least) const;
    const std::vector<float>& Values() const { return values_; }
    int32_t Count() const { return int32_t(values_.size() / N); }

private:
    static uint64_t Hash(const float* point);
    // Appends a point; answers its index.
    int32_t Add_(const float* point);
    bool Same(int32_t index, const float* point) const;
    void Grow(size_t slots);

    std::vector<float> values_;
    std::vector<int32_t> slots_;
    size_t placed_ = 0;
};

template <int N>
uint64_t CFbxDistinctPoints<N>::Hash(const float* point)
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
#pragma GCC unroll 3
    for (int c = 0; c < N; ++c) {
        uint32_t bits = 0;
        std::memcpy(&bits, &point[c], sizeof bits);
        // 0 and -0 are one value: both hash as 0 (only they have no bit but the sign's).
        bits = (bits & 0x7FFFFFFFu) != 0 ? bits : 0u;
        h = (h ^ bits) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return h;
}

template <int N>
bool CFbxDistinctPoints<N>::Same(int32_t index, const float* point) const
{
    const float* v = values_.data() + size_t(index) * N;
    bool same = true;
#pragma GCC unroll 3
    for (int c = 0; c < N; ++c)
        same &= v[c] == point[c];
    return same;
}

template <int N>
int32_t CFbxDistinctPoints<N>::Add_(const float* point)
{
    const auto index = int32_t(values_.size() / N);
    for (int c = 0; c < N; ++c)
        values_.push_back(point[c]);
    return index;
}

// Defined here so that every caller sees the one definition; the batch's loop takes it in line,
// so that a point found costs the hash and the probes alone.
template <int N>
__attribute__((always_inline)) inline int32_t CFbxDistinctPoints<N>::IndexOf(const float* point)
{
    bool finite = true;
#pragma GCC unroll 3
    for (int c = 0; c < N; ++c)
        finite &= std::isfinite(point[c]);
    if (!finite)
        return Add_(point);
    if (2 * (placed_ + 1) > slots_.size()) [[unlikely]]
        Grow(std::max<size_t>(64, 2 * slots_.size()));
    const size_t mask = slots_.size() - 1;
    size_t s = size_t(Hash(point)) & mask;
    for (; slots_[s] >= 0; s = (s + 1) & mask)
        if (Same(slots_[s], point))
            return slots_[s];
    slots_[s] = int32_t(values_.size() / N);
    ++placed_;
    return Add_(point);
}

// The host call results of a batch: sent, or to be sent a triangle at a time (nothing was
// changed), or a host failure after the mesh took the batch.
enum class EFbxBatch { kSent, kOneByOne, kFailed };

// Sends the triangles into the empty host mesh (its first face 0); kOneByOne when the host lacks
// the services, the mesh is not empty, the values lie too close or the host refuses the tables.
EFbxBatch SendFbxTriangles(const PluginHostTable* host, PluginDoc doc, PluginObject mesh,
                           const std::vector<SFbxTriangle>& triangles);

// One triangle through the host's triangle services: 0 or 10002.
int32_t SendFbxTriangle(const PluginHostTable* host, PluginDoc doc, PluginObject mesh, const SFbxTriangle& triangle);
