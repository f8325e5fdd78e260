/*
 * Builds one triangulated height grid in a scenekit scene: a single node under the root carries
 * the mesh, and layer 0 carries its normals, UVs and material. Normals are stored once per polygon
 * corner, UVs once per grid point and reached through an index per corner. Both per-corner lists
 * grow in the polygon loop, so they must keep the order of the polygons and their corners.
 */
#pragma once
// The generated scene the FBX and COLLADA benchmarks write and read.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/SceneKit.h"

// A side x side grid of cells, two triangles each, with a normal and a UV per corner and one
// material, as one mesh node.
inline void FbxBenchScene(scenekit::Scene& scene, int side)
{
    scenekit::Node* node = scene.Make<scenekit::Node>("grid");
    scene.root->children.push_back(node);
    auto* mesh = scene.Make<scenekit::Mesh>("grid");
    node->attribute = mesh;
    node->attributeType = scenekit::kAttributeMesh;
    // Cells need one more point than their count along an edge: side 2 gives 9 points and 8
    // triangles.
    const int points = side + 1;
    mesh->controlPoints.reserve(size_t(points) * size_t(points));
    for (int y = 0; y < points; ++y)
        for (int x = 0; x < points; ++x)
            mesh->controlPoints.push_back({x * 0.01, std::sin(x * 0.1) * std::cos(y * 0.1), y * 0.01, 1});
    mesh->layers.resize(1);
    auto normals = std::make_unique<scenekit::LayerElementNormal>();
    normals->reference = scenekit::kRefDirect;
    scenekit::LayerElement& uvs = mesh->layers[0].uvs[scenekit::kChannelDiffuse];
    uvs.reference = scenekit::kRefIndexToDirect;
    // Same row order as the control points, so that a point's number is also its UV index.
    for (int y = 0; y < points; ++y)
        for (int x = 0; x < points; ++x)
            uvs.direct.push_back({double(x) / side, double(y) / side, 0, 0});
    mesh->polygons.reserve(size_t(side) * size_t(side) * 2);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // With side 2, cell (1, 0) gives a = 1, b = 2, c = 4, d = 5: triangles 1 2 5 and 1 5
            // 4, which share the diagonal a-d.
            const int32_t a = y * points + x, b = a + 1, c = a + points, d = c + 1;
            for (const std::vector<int32_t>& polygon : {std::vector<int32_t>{a, b, d}, std::vector<int32_t>{a, d, c}}) {
                mesh->polygons.push_back(polygon);
                for (const int32_t corner : polygon) {
                    normals->direct.push_back({0.1 * std::cos(corner * 0.1), 0.99, 0.1 * std::sin(corner * 0.1), 1});
                    uvs.index.push_back(corner);
                }
            }
        }
    // Moved only after the loop, because `normals` is null from here on.
    mesh->layers[0].normals = std::move(normals);
    auto* material = scene.Make<scenekit::SurfacePhong>("ground");
    material->Set("DiffuseColor", {0.4, 0.6, 0.2});
    node->materials.push_back(material);
    auto element = std::make_unique<scenekit::LayerElementMaterial>();
    // One entry stands for the whole mesh, so no index per polygon is stored.
    element->mapping = scenekit::kMapAllSame;
    element->objects.push_back(material);
    mesh->layers[0].materials = std::move(element);
}
