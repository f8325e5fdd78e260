#include "quarn/tree/MeshConversions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dLeaf.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/BlobPolygonise.h"

namespace {

constexpr size_t kMeshConversionFaceStep = 100000;

// A face over three consecutive vertices and normals of the materializer's output. The
// polygoniser winds a triangle counter-clockwise seen from outside, and a mesh's front side is
// the clockwise one: the face takes the last two corners in turned order.
SMeshFace MeshConversionFace(int32_t first, uint8_t cornerBytes)
{
    SMeshFace f;
    constexpr int kCornerOrder[3] = {0, 2, 1};
    for (int c = 0; c < 3; ++c) {
        f.vertex[c] = f.normal[c] = first + kCornerOrder[c];
        f.uv[c] = 0;
        f.cornerFlags[c] = cornerBytes;
    }
    f.flags = 0x21;
    return f;
}

// Appends the materializer's triangles to the mesh, numbered after its present vertices; false
// when memory runs out.
bool AppendMaterializedTriangles(C3dTriangleMesh& mesh, const C3dMaterializer& m, uint8_t cornerBytes)
{
    const uint32_t v = std::min(m.vertices.Used(), m.normals.Used());
    const size_t base = mesh.vertices.size();
    if (base + v > size_t(INT32_MAX))
        return false;
    try {
        mesh.vertices.reserve(base + v);
        mesh.normals.reserve(mesh.normals.size() + v);
        for (uint32_t i = 0; i < v; ++i) {
            mesh.vertices.push_back(*m.vertices[i]);
            mesh.normals.push_back(*m.normals[i]);
        }
        for (uint32_t k = 0; 3 * k + 2 < v; ++k) {
            if (mesh.faces.size() == mesh.faces.capacity())
                mesh.faces.reserve(mesh.faces.size() + kMeshConversionFaceStep);
            mesh.faces.push_back(MeshConversionFace(int32_t(base + 3 * k), cornerBytes));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

int32_t MetaballLatticeCount(double diagonal, float resolution)
{
    const float step = 0.08f / resolution;
    const double cells = std::isfinite(diagonal) && step > 0.0f ? diagonal / double(step) : 0.0;
    if (!(cells > double(kMinMetaballLattice)))
        return kMinMetaballLattice;
    if (cells >= double(kMaxMetaballLattice))
        return kMaxMetaballLattice;
    return int32_t(cells);
}

int32_t ConvertMetaballsToMesh(C3dObject* group, C3dTriangleMesh*& out, float resolution)
{
    out = nullptr;
    if (!group)
        return kErrInvalidParameter;
    std::vector<C3dBlob*> blobs;
    for (uint32_t i = 0; i < group->CountChildren(false); ++i)
        if (auto* blob = dynamic_cast<C3dBlob*>(group->GetChild(i)))
            blobs.push_back(blob);
    if (blobs.empty())
        return kErrFailedCreation;
    for (C3dBlob* blob : blobs) {
        blob->ClearTouchingBlobs();
        for (C3dBlob* other : blobs)
            if (other != blob)
                blob->AddNeighbourIfTouching(other);
    }
    std::unique_ptr<C3dTriangleMesh> mesh(new (std::nothrow) C3dTriangleMesh());
    if (!mesh)
        return kErrOutOfMemory;

    CProgress progress(uint32_t(blobs.size()) + 1, "14Generating mesh...", 0);
    std::vector<C3dBlob*> converted;
    for (C3dBlob* blob : blobs) {
        if (std::find(converted.begin(), converted.end(), blob) != converted.end()) {
            progress.Advance(nullptr, 1);
            continue;
        }
        CDynTable<C3dBlob*> cluster(CDynParms(0, 128));
        if (!blob->GatherGroup(cluster))
            return kErrOutOfMemory;
        // The lattice lies over the cluster's own box: a box stretched to the world origin would
        // spend its cells (and memory) between the origin and a distant cluster.
        SBoundingBox box;
        InitEmptyBox(box);
        auto materializer = std::make_unique<C3dBlobMaterializer>();
        for (uint32_t i = 0; i < cluster.Used(); ++i) {
            C3dBlob* member = *cluster[i];
            materializer->blobs.push_back(member);
            ExtendBoundsByBox(member->WorldBounds(), box);
            if (std::find(converted.begin(), converted.end(), member) == converted.end())
                converted.push_back(member);
        }
        const C3dVector extent(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
        const double diagonal = std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
        materializer->SetupGrid(box.max, box.min, MetaballLatticeCount(diagonal, resolution));
        if (!materializer->Cells())
            return kErrOutOfMemory;
        if (int32_t err = materializer->Materialize())
            return err;
        if (!AppendMaterializedTriangles(*mesh, *materializer, 2))
            return kErrOutOfMemory;
        progress.Advance(nullptr, 1);
    }
    progress.SetMessage("14Calculating normals...");
    mesh->ComputeBounds();
    mesh->RecomputeFlatNormals(false);
    progress.Advance(nullptr, 1);
    mesh->SetMaterial(blobs.front()->Material());
    mesh->SetName(group->Name());
    out = mesh.release();
    return kNoErr;
}

int32_t TreeTrunkLattice(float resolution)
{
    const float x = std::min(resolution, 1.0f);
    return int32_t(x * 2.2f * 100.0f);
}

int32_t ConvertTreeToMeshes(C3dTree* tree, C3dObjectTable& out, float resolution, bool trunk, bool leaves)
{
    C3dTreeData* data = tree ? tree->TreeData() : nullptr;
    if (!data)
        return kErrFailedCreation;
    const bool shift = gBlobShiftDown && gBlobShiftDown();
    const bool makeLeaves = leaves && !shift;
    C3dTriangleMesh* leaf = tree->LeafMeshObject();
    if (makeLeaves && !leaf)
        return kErrFailedCreation;
    CProgress progress(trunk && leaves ? 3 : 2, nullptr, 0);
    std::vector<std::unique_ptr<C3dTriangleMesh>> made;

    if (makeLeaves) {
        progress.SetMessage("14Generating leaves...");
        auto mesh = std::unique_ptr<C3dTriangleMesh>(new (std::nothrow) C3dTriangleMesh());
        if (!mesh)
            return kErrOutOfMemory;
        const size_t v = leaf->vertices.size(), n = leaf->normals.size();
        const size_t leafCount = data->elements.size() - std::min(data->elements.size(), size_t(std::max(data->segmentCount, 0)));
        if ((v + n + leaf->faces.size()) * leafCount > size_t(INT32_MAX))
            return kErrOutOfMemory;
        try {
            mesh->vertices.reserve(v * leafCount);
            mesh->normals.reserve(n * leafCount);
            mesh->faces.reserve(leaf->faces.size() * leafCount);
            int32_t k = 0;
            for (size_t e = size_t(std::max(data->segmentCount, 0)); e < data->elements.size(); ++e) {
                auto* placed = dynamic_cast<C3dLeaf*>(data->elements[e].object);
                if (!placed)
                    continue;
                const C34Matrix& m = placed->Matrix();
                for (const C3dVector& p : leaf->vertices) {
                    C3dVector q;
                    mesh->vertices.push_back(m.TransformPoint(p, q));
                }
                for (const C3dVector& d : leaf->normals) {
                    C3dVector q;
                    m.TransformVector(d, q);
                    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
                    mesh->normals.push_back(length > 0.0 ? C3dVector(q.x / length, q.y / length, q.z / length) : q);
                }
                for (SMeshFace f : leaf->faces) {
                    for (int c = 0; c < 3; ++c) {
                        f.vertex[c] += int32_t(v) * k;
                        f.normal[c] += int32_t(n) * k;
                        f.cornerFlags[c] = 0;
                    }
                    // The shared texture coordinates stay in use where the leaf's face had them.
                    // Flat: the tree's leaf hits take the leaf's shading normal for the surface's
                    // own, while a smooth mesh face keeps its face normal beside the leaf's vertex
                    // normals, which lean away from the thin faces and left most leaves dark.
                    f.flags = uint8_t(f.flags & SMeshFace::kHasUVs);
                    mesh->faces.push_back(f);
                }
                ++k;
            }
            mesh->uvs = leaf->uvs;
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        progress.SetMessage("14Calculating normals...");
        mesh->ComputeBounds();
        mesh->RecomputeFlatNormals(false);
        progress.Advance(nullptr, 1);
        mesh->SetMaterial(tree->LeafMaterial());
        mesh->SetName("Leaves");
        made.push_back(std::move(mesh));
        progress.Advance(nullptr, 1);
    }

    if (trunk) {
        progress.SetMessage("14Generating trunk...");
        auto mesh = std::unique_ptr<C3dTriangleMesh>(new (std::nothrow) C3dTriangleMesh());
        if (!mesh)
            return kErrOutOfMemory;
        if (!data->HasGrid())
            if (int32_t err = tree->RebuildGrid())
                return err;
        C3dTinyBlobMaterializer materializer(TreeTrunkLattice(resolution), data, data->bounds.min, data->bounds.max);
        materializer.allWood = shift;
        if (int32_t err = materializer.Materialize())
            return err;
        if (!AppendMaterializedTriangles(*mesh, materializer, 0))
            return kErrOutOfMemory;
        progress.SetMessage("14Calculating normals...");
        mesh->ComputeBounds();
        mesh->RecomputeFlatNormals(false);
        progress.Advance(nullptr, 1);
        // The first wood segment carries the tree's material; a tree whose material was set after
        // it grew has its segments without, and its wood shows the tree's own.
        C3dAnimBase* material = nullptr;
        if (!data->elements.empty() && data->elements.front().object)
            material = data->elements.front().object->material;
        mesh->SetMaterial(material ? material : tree->Material());
        mesh->SetName("Trunk");
        made.push_back(std::move(mesh));
        progress.Advance(nullptr, 1);
    }

    const uint32_t before = out.Used();
    for (auto& mesh : made)
        if (!out.Grow(mesh.get(), 1)) {
            out.Remove(before, out.Used() - before);
            return kErrOutOfMemory;
        }
    for (auto& mesh : made)
        (void)mesh.release();
    return kNoErr;
}
