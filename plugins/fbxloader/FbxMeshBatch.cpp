#include "plugins/fbxloader/FbxMeshBatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The host takes two points as one when they differ by less than 1e-10 in every coordinate;
// the batch is sent only when different values keep ten times that apart.
constexpr double kFbxBatchLeastGap = 1e-9;
// The gaps FarApart can answer for, and the size below which values are compared.
constexpr double kFbxBatchLargestGap = 1.8e-9;
constexpr float kFbxBatchSmall = 1.0f / 32;

} // namespace

template <int N>
void CFbxDistinctPoints<N>::Reserve(size_t n)
{
    values_.reserve(n * N);
    // The slots start at room for a quarter of the points distinct (a mesh's corners mostly
    // share their points) and double as they fill.
    size_t slots = 64;
    while (slots < n / 2)
        slots *= 2;
    if (slots > slots_.size())
        Grow(slots);
}

template <int N>
void CFbxDistinctPoints<N>::Grow(size_t count)
{
    std::vector<int32_t> slots(count, -1);
    const size_t mask = slots.size() - 1;
    for (const int32_t index : slots_) {
        if (index < 0)
            continue;
        size_t s = size_t(Hash(values_.data() + size_t(index) * N)) & mask;
        while (slots[s] >= 0)
            s = (s + 1) & mask;
        slots[s] = index;
    }
    slots_.swap(slots);
}

template <int N>
bool CFbxDistinctPoints<N>::FarApart(double least) const
{
    if (!(least <= kFbxBatchLargestGap))
        return false;
    std::vector<float> column;
    column.reserve(values_.size() / N);
    for (int c = 0; c < N; ++c) {
        column.clear();
        // Two different floats of which one is 1/32 or more in size lie at least 2^-29 (over
        // 1.8e-9) apart: only the values nearer 0 can lie closer.
        for (size_t i = size_t(c); i < values_.size(); i += N)
            if (std::fabs(values_[i]) < kFbxBatchSmall)
                column.push_back(values_[i]);
        std::sort(column.begin(), column.end());
        for (size_t i = 1; i < column.size(); ++i)
            if (column[i] != column[i - 1] && std::fabs(double(column[i]) - double(column[i - 1])) < least)
                return false;
    }
    return true;
}

template class CFbxDistinctPoints<3>;
template class CFbxDistinctPoints<2>;

int32_t SendFbxTriangle(const PluginHostTable* host, PluginDoc doc, PluginObject mesh, const SFbxTriangle& t)
{
    int32_t triangle = -1;
    // A triangle is added with its three edges shown: only a hidden edge is told.
    const bool allShown = t.edges[0] && t.edges[1] && t.edges[2];
    if (host->HostAddTriangle(doc, mesh, &triangle, t.position[0], t.position[1], t.position[2]) != 0 ||
        (!allShown && host->HostSetTriangleEdges(doc, mesh, triangle, t.edges[0], t.edges[1], t.edges[2]) != 0) ||
        (t.normals && host->HostSetTriangleNormals(doc, mesh, triangle, t.normal[0], t.normal[1], t.normal[2]) != 0) ||
        (t.uvs && host->HostSetTriangleUVs(doc, mesh, triangle, t.uv[0], t.uv[1], t.uv[2]) != 0))
        return kPlugErrMemory;
    return kPlugOk;
}

EFbxBatch SendFbxTriangles(const PluginHostTable* host, PluginDoc doc, PluginObject mesh,
                           const std::vector<SFbxTriangle>& triangles)
{
    int32_t first = 0, last = 0;
    if (!host->HostSetMeshArrays || !host->HostGetTriangleRange || triangles.empty() ||
        triangles.size() > size_t(INT32_MAX) / PluginMeshArrays::kFaceWords ||
        host->HostGetTriangleRange(doc, mesh, &first, &last) != 0 || last != -1)
        return EFbxBatch::kOneByOne;
    // Every word of the faces is written below (the unused ones as 0): no clearing first.
    std::unique_ptr<int32_t[]> faces;
    CFbxDistinctPoints<3> points;
    CFbxDistinctPoints<2> uvs;
    try {
        faces.reset(new int32_t[triangles.size() * PluginMeshArrays::kFaceWords]);
        points.Reserve(3 * triangles.size());
        uvs.Reserve(3 * triangles.size());
        for (size_t f = 0; f < triangles.size(); ++f) {
            const SFbxTriangle& t = triangles[f];
            int32_t* w = faces.get() + f * PluginMeshArrays::kFaceWords;
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) {
                w[k] = points.IndexOf(t.position[k]);
                w[3 + k] = t.uvs ? uvs.IndexOf(t.uv[k]) : -1;
                // The normals follow a triangle at a time: the host makes them unit length.
                w[6 + k] = -1;
            }
            for (int k = 9; k < PluginMeshArrays::kFaceWords; ++k)
                w[k] = 0;
        }
    } catch (const std::bad_alloc&) {
        return EFbxBatch::kOneByOne;
    }
    if (!points.FarApart(kFbxBatchLeastGap) || !uvs.FarApart(kFbxBatchLeastGap))
        return EFbxBatch::kOneByOne;
    PluginMeshArrays arrays{};
    arrays.vertices = const_cast<float*>(points.Values().data());
    arrays.vertexCount = points.Count();
    arrays.texCoords = uvs.Count() > 0 ? const_cast<float*>(uvs.Values().data()) : nullptr;
    arrays.texCoordCount = uvs.Count();
    arrays.faces = faces.get();
    arrays.faceCount = int32_t(triangles.size());
    if (host->HostSetMeshArrays(doc, mesh, &arrays) != 0) {
        // A refusal leaves the mesh as it was, and one that could not take the tables empties it.
        return host->HostGetTriangleRange(doc, mesh, &first, &last) == 0 && last == -1 ? EFbxBatch::kOneByOne
                                                                                        : EFbxBatch::kFailed;
    }
    for (size_t f = 0; f < triangles.size(); ++f) {
        const SFbxTriangle& t = triangles[f];
        const auto triangle = int32_t(f);
        if ((!(t.edges[0] && t.edges[1] && t.edges[2]) &&
             host->HostSetTriangleEdges(doc, mesh, triangle, t.edges[0], t.edges[1], t.edges[2]) != 0) ||
            (t.normals && host->HostSetTriangleNormals(doc, mesh, triangle, t.normal[0], t.normal[1], t.normal[2]) != 0))
            return EFbxBatch::kFailed;
    }
    return EFbxBatch::kSent;
}
