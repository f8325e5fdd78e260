#include "plugins/common/MissingFileLocator.h"
#include "plugins/fbxloader/FbxSceneReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/common/MaterialMeshCache.h"
#include "plugins/common/PolygonTriangulator.h"
#include "plugins/fbxloader/FbxMeshBatch.h"
#include "platform/scenekit/SceneKitFiles.h"
#include "platform/scenekit/SceneKitMatrix.h"

using namespace scenekit;

namespace {

constexpr SPlugInString kFbxLoaderStrings[] = {
    {1, "FBX SDK import COLLADA (*.dae)"}, {2, ".dae"}, {3, "FBX SDK Importer"}, {4, "COLLADA File"},
    {5, "Opening file"}, {10, "FBX SDK Import (*.fbx)"}, {11, ".fbx"}, {12, "FBX File"},
};

// The channels examined for picture textures, in order.
struct SFbxChannel {
    const char* property;
    uint32_t flags;
};
constexpr SFbxChannel kFbxChannels[] = {
    {"DiffuseColor", 8},       {"DiffuseFactor", 4},       {"EmissiveColor", 8},      {"EmissiveFactor", 8},
    {"AmbientColor", 2},       {"AmbientFactor", 1},       {"SpecularColor", 32},     {"SpecularFactor", 512},
    {"ShininessExponent", 8},  {"NormalMap", 8},           {"Bump", 4096},            {"TransparentColor", 128},
    {"TransparencyFactor", 64}, {"ReflectionColor", 8},    {"ReflectionFactor", 1024}, {"DisplacementColor", 8},
};

// Host selectors and values used here.
constexpr int32_t kFbxPlacementSelector = 2;
constexpr int32_t kFbxFlagsSelector = 10;
constexpr int32_t kFbxIntensitySelector = 21;
constexpr int32_t kFbxColourSelector = 22;
constexpr int32_t kFbxRangeSelector = 23;
constexpr int32_t kFbxFalloffSelector = 24;
constexpr int32_t kFbxShadowSelector = 25;
constexpr uint32_t kFbxNoShadowFlag = 0x800;

// The folder of the record's file, with its final separator.
std::string FbxRecordFolder(const PluginFileTypeRecord& record)
{
    std::string path(record.path, strnlen(record.path, sizeof record.path));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The deepest node chain walked.
constexpr int kFbxMostDepth = 1000;

// The most triangles of one host mesh sent in one batch (about 100 bytes each while sent).
constexpr size_t kFbxMostBatched = size_t(1) << 18;

// A node's world matrix applied to its points and normals, mirrored into the document's space
// (x negated), and the order of a triangle's corners and edges that keeps its outside.
struct SFbxPlacement {
    explicit SFbxPlacement(const XMatrix& global) : matrix(global), inverse(InvertAffine(global))
    {
        const auto at = [&](int r, int c) { return global[size_t(4 * r + c)]; };
        const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
        // The document winds its faces the other way round from the files, so the mirror in x
        // keeps each face's outside as it stands; a node whose matrix mirrors turns it, and its
        // corners are taken in the other order.
        if (det < 0) {
            corners[1] = 2, corners[2] = 1;
            edges[0] = 2, edges[2] = 0;
        }
    }
    // Each coordinate p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c], summed in
    // that order (x and y side by side where the processor pairs doubles: the same operations).
    void Point(const std::array<double, 4>& p, float out[3]) const
    {
#if defined(__SSE2__)
        __m128d xy = _mm_mul_pd(_mm_set1_pd(p[0]), _mm_loadu_pd(&matrix[0]));
        xy = _mm_add_pd(xy, _mm_mul_pd(_mm_set1_pd(p[1]), _mm_loadu_pd(&matrix[4])));
        xy = _mm_add_pd(xy, _mm_mul_pd(_mm_set1_pd(p[2]), _mm_loadu_pd(&matrix[8])));
        xy = _mm_add_pd(xy, _mm_loadu_pd(&matrix[12]));
        const __m128 xyFloat = _mm_cvtpd_ps(xy);
        out[0] = -_mm_cvtss_f32(xyFloat);
        out[1] = _mm_cvtss_f32(_mm_shuffle_ps(xyFloat, xyFloat, 1));
        out[2] = float(p[0] * matrix[2] + p[1] * matrix[6] + p[2] * matrix[10] + matrix[14]);
#else
        for (int c = 0; c < 3; ++c)
            out[c] = float(p[0] * matrix[size_t(c)] + p[1] * matrix[size_t(4 + c)] + p[2] * matrix[size_t(8 + c)] +
                           matrix[size_t(12 + c)]);
        out[0] = -out[0];
#endif
    }
    // Normals go through the inverse transpose of the linear part: each coordinate
    // n[0] * inverse[4c] + n[1] * inverse[4c + 1] + n[2] * inverse[4c + 2], in that order.
    void Normal(const double n[3], float out[3]) const
    {
#if defined(__SSE2__)
        __m128d xy = _mm_mul_pd(_mm_set1_pd(n[0]), _mm_loadu_pd(&inverseColumns[0]));
        xy = _mm_add_pd(xy, _mm_mul_pd(_mm_set1_pd(n[1]), _mm_loadu_pd(&inverseColumns[2])));
        xy = _mm_add_pd(xy, _mm_mul_pd(_mm_set1_pd(n[2]), _mm_loadu_pd(&inverseColumns[4])));
        const __m128 xyFloat = _mm_cvtpd_ps(xy);
        out[0] = -_mm_cvtss_f32(xyFloat);
        out[1] = _mm_cvtss_f32(_mm_shuffle_ps(xyFloat, xyFloat, 1));
        out[2] = float(n[0] * inverse[8] + n[1] * inverse[9] + n[2] * inverse[10]);
#else
        for (int c = 0; c < 3; ++c)
            out[c] = float(n[0] * inverse[size_t(4 * c)] + n[1] * inverse[size_t(4 * c + 1)] +
                           n[2] * inverse[size_t(4 * c + 2)]);
        out[0] = -out[0];
#endif
    }
    XMatrix matrix, inverse;
    // inverse[4c + k] for c = 0, 1 side by side, k = 0, 1, 2: the pairs Normal takes.
    double inverseColumns[6] = {inverse[0], inverse[4], inverse[1], inverse[5], inverse[2], inverse[6]};
    int corners[3] = {0, 1, 2};
    int edges[3] = {0, 1, 2};
};

void FbxPutInt(float data[4], int32_t value)
{
    std::memset(data, 0, 4 * sizeof(float));
    std::memcpy(data, &value, sizeof value);
}

TextureMappingRecord MakeTextureMapping(uint32_t channels)
{
    TextureMappingRecord mapping{};
    mapping.mapping[0] = 2;
    mapping.mapping[1] = 64;
    mapping.channels = channels;
    return mapping;
}

// The mesh of a material named name under the text.
PluginObject GetFbxMaterialMesh(const PluginHostTable* host, PluginDoc doc, const char* text, const std::string& name)
{
    PluginMaterialRecord material;
    SetDefaultMaterial(&material);
    std::snprintf(material.text, sizeof material.text, "%s", text);
    std::snprintf(material.name, sizeof material.name, "%.255s", name.c_str());
    PluginObject mesh = nullptr;
    return GetMaterialMesh(host, doc, &material, &mesh) == 0 ? mesh : nullptr;
}

// The place in a by-corner layer element's values of the corner of running number n (over all
// polygons' corners): -1 where its index has none.
int64_t FbxCornerValueAt(const LayerElement& element, int64_t n)
{
    if (element.reference == kRefDirect)
        return n;
    return size_t(n) < element.index.size() ? element.index[size_t(n)] : -1;
}

} // namespace

bool LoadFbxLoaderString(int32_t number, char* dst, size_t size)
{
    return LoadPlugInString(kFbxLoaderStrings, std::size(kFbxLoaderStrings), number, dst, size);
}

bool ProbeFbxFile(const char* path)
{
    if (!path)
        return false;
    const size_t length = std::strlen(path);
    for (const int32_t text : {2, 11}) {
        char extension[8];
        if (!LoadFbxLoaderString(text, extension, sizeof extension))
            continue;
        const size_t n = std::strlen(extension);
        if (length >= n && std::strcmp(path + length - n, extension) == 0)
            return true;
    }
    return false;
}

XMatrix NodeLocalMatrix(const Node& node)
{
    return LclMatrix(node);
}

void XMatrixToHostMatrix(const XMatrix& matrix, float out[12])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = float(matrix[size_t(4 * r + c)]);
}

uint32_t TextureChannelFlags(const std::string& property)
{
    for (const SFbxChannel& c : kFbxChannels)
        if (property == c.property)
            return c.flags;
    return 0;
}

FbxSceneReader::FbxSceneReader(const PluginHostTable* host, const PluginFileTypeRecord* record)
    : host_(host), record_(record)
{
}

FbxSceneReader::~FbxSceneReader()
{
    if (!scene_.mediaFolder.empty() && !scene_.mediaFolderOnUse) {
        std::error_code ignored;
        std::filesystem::remove_all(scene_.mediaFolder, ignored);
    }
}

int32_t FbxSceneReader::OpenFbxScene()
{
    if (host_->HostShowProgress)
        host_->HostShowProgress(openingText_, 0, 1);
    // The pictures the file carries go into a private folder of this import (made at the first
    // picture), read from there into the document's pictures and removed with the reader:
    // nothing is written beside the user's file. Without the folder they stay in the file.
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quarn-fbx-XXXXXX").string();
    if (ec)
        pattern = "/tmp/quarn-fbx-XXXXXX";
    scene_.mediaFolder = pattern;
    scene_.mediaFolderOnUse = true;
    const SdkManager manager;
    Importer importer(manager);
    const std::string path(record_->path, strnlen(record_->path, sizeof record_->path));
    if (!importer.Initialize(path, -1) || !importer.Import(scene_))
        return kPlugNo;
    return 0;
}

std::string FbxRecordBaseName(const PluginFileTypeRecord& record)
{
    std::string path(record.path, strnlen(record.path, sizeof record.path));
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0)
        path.resize(dot);
    return path;
}

int32_t FbxSceneReader::ImportFbxScene()
{
    if (!scene_.root)
        return 0;
    scene_.preparations = {"frame rate 30 false true", "0 true true 0", "true true"};
    doc_ = host_->HostGetDocument ? host_->HostGetDocument() : nullptr;
    // The whole file is one import: every node's meshes in world coordinates, fitted and placed
    // together, so that the parts keep their places and sizes relative to each other.
    if (host_->HostBeginMeshImport)
        host_->HostBeginMeshImport(doc_);
    ImportFbxNode(*scene_.root, IdentityMatrix(), 0);
    if (host_->HostEndMeshImport)
        host_->HostEndMeshImport(doc_, FbxRecordBaseName(*record_).c_str(), 1, nullptr);
    return 0;
}

int32_t FbxSceneReader::ImportFbxNode(Node& node, const XMatrix& parentGlobal, int depth)
{
    // Row vectors: a point of the node goes through its own matrix, then its parent's.
    const XMatrix global = MultiplyMatrices(MultiplyMatrices(node.kept, NodeLocalMatrix(node)), parentGlobal);
    int32_t result = 0;
    if (node.attribute) {
        if (node.attributeType == kAttributeMesh) {
            if (auto* mesh = dynamic_cast<Mesh*>(node.attribute))
                result = ImportFbxMesh(node, *mesh, global);
        } else if (node.attributeType == kAttributeLight) {
            if (auto* light = dynamic_cast<Light*>(node.attribute))
                result = ImportFbxLight(node, *light, global);
        }
    }
    // A node's failure ends only its own conversion; its children are still read. The depth
    // guard keeps a damaged tree finite.
    if (depth < kFbxMostDepth)
        for (Node* child : node.children)
            if (child && child != &node)
                ImportFbxNode(*child, global, depth + 1);
    return result;
}

int32_t FbxSceneReader::ImportFbxMesh(Node& node, Mesh& mesh, const XMatrix& global)
{
    const Layer* layer = mesh.GetLayer(0);
    const LayerElement* materials = layer && layer->materials ? layer->materials.get() : nullptr;
    const bool hasNormals = layer && layer->normals;
    const LayerElement* uvs = nullptr;
    if (layer)
        if (const auto channel = layer->uvs.find(kChannelDiffuse); channel != layer->uvs.end())
            uvs = &channel->second;
    // The files' space is the document's mirrored in x: positions and normals are mirrored; the
    // corners keep their order unless the node's own matrix mirrors.
    const SFbxPlacement placing(global);
    auto triangulator = std::unique_ptr<PolygonTriangulator>(new (std::nothrow) PolygonTriangulator{});
    if (!triangulator)
        return kPlugErrMemory;
    const LayerElement* normals = hasNormals ? layer->normals.get() : nullptr;
    // The triangles of material m, each handed to emit until one answers non-zero: emit takes
    // a filler that writes every field the triangle's values leave set (positions, edges and
    // the flags; the normals and texture coordinates where the flags say so).
    const auto forEachTriangle = [&](size_t m, auto&& emit) -> int32_t {
        // first: the running number of polygon p's first corner over all polygons' corners.
        int64_t first = 0;
        for (size_t p = 0; p < mesh.polygons.size(); first += int64_t(mesh.polygons[p].size()), ++p) {
            // Without a material element every polygon belongs to material 0.
            const int32_t index = materials ? (materials->mapping == kMapAllSame
                                                   ? (materials->index.empty() ? 0 : materials->index[0])
                                                   : (p < materials->index.size() ? materials->index[p] : -1))
                                            : 0;
            if (index != int32_t(m))
                continue;
            const PolygonCorners& corners = mesh.polygons[p];
            // The triangle of polygon corners at[0..2] (the triangulator's corner order) with
            // its edges' flags, in the document's corner order.
            const auto fill = [&](SFbxTriangle& triangle, const int32_t (&at)[3], const int32_t (&edgeFlags)[3]) {
                triangle.normals = hasNormals;
                triangle.uvs = uvs != nullptr;
#pragma GCC unroll 3
                for (int j = 0; j < 3; ++j) {
                    const int32_t k = at[placing.corners[j]];
                    placing.Point(mesh.controlPoints[size_t(corners[size_t(k)])], triangle.position[j]);
                    triangle.edges[j] = uint8_t(edgeFlags[placing.edges[j]] != 0);
                    // The corner's normal and texture coordinates, as Mesh::PolygonVertexNormal and
                    // Mesh::TextureUVIndex give them, from the elements found once.
                    const int64_t number = first + k;
                    const int64_t normalAt = triangle.normals ? FbxCornerValueAt(*normals, number) : -1;
                    if (normalAt >= 0 && size_t(normalAt) < normals->direct.size()) {
                        const double n3[3] = {normals->direct[size_t(normalAt)][0], normals->direct[size_t(normalAt)][1],
                                              normals->direct[size_t(normalAt)][2]};
                        placing.Normal(n3, triangle.normal[j]);
                    } else {
                        triangle.normals = false;
                    }
                    const int32_t u = triangle.uvs ? int32_t(FbxCornerValueAt(*uvs, number)) : -1;
                    if (uvs && u >= 0 && size_t(u) < uvs->direct.size()) {
                        // The files count v up from the picture's bottom, the document down
                        // from its top (as the OBJ reader hands them).
                        triangle.uv[j][0] = float(uvs->direct[size_t(u)][0]);
                        triangle.uv[j][1] = float(1.0 - uvs->direct[size_t(u)][1]);
                    } else {
                        triangle.uvs = false;
                    }
                }
            };
            if (corners.size() == 3) {
                // A triangle is its own one triangle where the triangulator would take it so.
                const size_t points = mesh.controlPoints.size();
                const bool inside = corners[0] >= 0 && size_t(corners[0]) < points && corners[1] >= 0 &&
                                    size_t(corners[1]) < points && corners[2] >= 0 && size_t(corners[2]) < points;
                if (!inside || !TriangleTriangulates(mesh.controlPoints[size_t(corners[0])].data(),
                                                     mesh.controlPoints[size_t(corners[1])].data(),
                                                     mesh.controlPoints[size_t(corners[2])].data()))
                    continue;
                if (const int32_t err = emit([&](SFbxTriangle& t) { fill(t, {0, 1, 2}, {1, 1, 1}); }))
                    return err;
                continue;
            }
            const int n = int(std::min<size_t>(corners.size(), PolygonTriangulator::kMaxCorners));
            TriangulatorBegin(triangulator.get(), n);
            bool usable = n >= 3;
            for (int k = 0; k < n && usable; ++k) {
                const int32_t c = corners[size_t(k)];
                if (c < 0 || size_t(c) >= mesh.controlPoints.size()) {
                    usable = false;
                    break;
                }
                triangulator->x[k] = mesh.controlPoints[size_t(c)][0];
                triangulator->y[k] = mesh.controlPoints[size_t(c)][1];
                triangulator->z[k] = mesh.controlPoints[size_t(c)][2];
                triangulator->cornerDataA[k] = k;
                triangulator->cornerDataB[k] = c;
            }
            if (!usable || TriangulatePolygon(triangulator.get()) != 0) {
                TriangulatorEnd(triangulator.get());
                continue;
            }
            for (int32_t t = 0; t < triangulator->count; ++t) {
                const int32_t* tc = triangulator->triangleCorners + 3 * t;
                const int32_t* tf = triangulator->edgeFlags + 3 * t;
                const int32_t at[3] = {triangulator->cornerDataA[tc[0]], triangulator->cornerDataA[tc[1]],
                                       triangulator->cornerDataA[tc[2]]};
                const int32_t flags[3] = {tf[0], tf[1], tf[2]};
                if (const int32_t err = emit([&](SFbxTriangle& tri) { fill(tri, at, flags); })) {
                    TriangulatorEnd(triangulator.get());
                    return err;
                }
            }
            TriangulatorEnd(triangulator.get());
        }
        return 0;
    };
    int32_t result = 0;
    std::vector<SFbxTriangle> batch;
    if (mesh.polygons.size() <= kFbxMostBatched) {
        try {
            batch.reserve(mesh.polygons.size());
        } catch (const std::bad_alloc&) {
        }
    }
    for (size_t m = 0; m < node.materials.size() && result == 0; ++m) {
        const std::string name = materials && m < materials->objects.size() && materials->objects[m]
                                     ? materials->objects[m]->name
                                     : std::string("mat");
        PluginObject target = GetFbxMaterialMesh(host_, doc_, "sub", name);
        if (!target) {
            result = kPlugErrMemory;
            break;
        }
        // A mesh of up to kFbxMostBatched triangles goes to the host in one batch where the
        // host's tables come out the same; a larger one, or one the batch cannot take, a
        // triangle at a time.
        EFbxBatch sent = EFbxBatch::kOneByOne;
        batch.clear();
        if (mesh.polygons.size() <= kFbxMostBatched) {
            try {
                // The walk stops at the first triangle past the batch's most.
                const int32_t full = forEachTriangle(m, [&batch](auto&& filler) {
                    if (batch.size() >= kFbxMostBatched)
                        return int32_t(kPlugErrRange);
                    filler(batch.emplace_back());
                    return int32_t(kPlugOk);
                });
                if (full == kPlugOk)
                    sent = SendFbxTriangles(host_, doc_, target, batch);
            } catch (const std::bad_alloc&) {
            }
        }
        if (sent == EFbxBatch::kFailed)
            result = kPlugErrMemory;
        else if (sent == EFbxBatch::kOneByOne)
            result = forEachTriangle(m, [&](auto&& filler) {
                SFbxTriangle t{};
                filler(t);
                return SendFbxTriangle(host_, doc_, target, t);
            });
        if (result != 0)
            break;
        ApplyFbxMaterial(node, m, target);
        ApplyFbxTextures(node, m, target);
    }
    // Each node's meshes are finished apart: another node of the same material (an instance of
    // the same mesh) makes meshes of its own.
    ReleaseMaterialMeshes(host_);
    return result;
}

void FbxSceneReader::ApplyFbxMaterial(Node& node, size_t m, PluginObject mesh)
{
    const auto* kitMesh = dynamic_cast<const Mesh*>(node.attribute);
    const Layer* layer = kitMesh ? kitMesh->GetLayer(0) : nullptr;
    if (!layer || !layer->materials || layer->materials->reference == kRefIndex || m >= node.materials.size() ||
        !node.materials[m])
        return;
    const SurfaceMaterial& material = *node.materials[m];
    // Surfaces of other shading models carry no values the host takes.
    if (!dynamic_cast<const SurfaceLambert*>(&material))
        return;
    const bool phong = dynamic_cast<const SurfacePhong*>(&material) != nullptr;
    const auto colour = [&](const char* property, int32_t channel) {
        const double rgb[3] = {material.Number(property, 0) * 255.0, material.Number(property, 1) * 255.0,
                               material.Number(property, 2) * 255.0};
        host_->HostSetMaterialColor(doc_, mesh, channel, rgb);
    };
    colour("AmbientColor", 1);
    colour("DiffuseColor", 2);
    if (phong) {
        colour("SpecularColor", 3);
        colour("TransparentColor", 4);
    }
    // The host keeps these values as levels of 0 to 255 divided by 255.
    const double transparency = std::clamp(material.Number("TransparencyFactor") * 255.0, 0.0, 255.0);
    host_->HostSetObjectValue(doc_, mesh, 7, float(transparency));
    if (phong)
        host_->HostSetObjectValue(doc_, mesh, 6,
                                  float(std::clamp(material.Number("ShininessExponent"), 0.0, 255.0)));
}

int32_t FbxSceneReader::LoadPicture(const std::string& fileName, PluginImageRecord& image)
{
    if (fileName.empty() || !host_->HostLoadImage)
        return kPlugErrNotFound;
    const std::string path = PictureBesideModel(FbxRecordFolder(*record_), fileName);
    return host_->HostLoadImage(doc_, path.c_str(), &image);
}

void FbxSceneReader::ApplyFbxTextures(Node& node, size_t m, PluginObject mesh)
{
    const auto* kitMesh = dynamic_cast<const Mesh*>(node.attribute);
    const Layer* layer = kitMesh ? kitMesh->GetLayer(0) : nullptr;
    if (!layer || !layer->materials || layer->materials->reference == kRefIndex || m >= node.materials.size() ||
        !node.materials[m])
        return;
    const SurfaceMaterial& material = *node.materials[m];
    int found = 0;
    for (const SFbxChannel& channel : kFbxChannels) {
        const auto* texture = dynamic_cast<const Texture*>(material.FindProperty(channel.property).GetSrcObject(0));
        if (!texture)
            continue;
        const uint32_t flags = channel.flags | (found < 4 ? 0x10000000u << found : 0u);
        ++found;
        PluginImageRecord image{};
        if (LoadPicture(texture->fileName, image) != 0)
            continue;
        TextureMappingRecord mapping = MakeTextureMapping(flags);
        host_->HostApplyImage(doc_, mesh, &image, &mapping);
    }
}

int32_t FbxSceneReader::ImportFbxLight(Node& node, Light& light, const XMatrix& global)
{
    int32_t type = 0;
    switch (int32_t(light.Number("LightType", 0, -1))) {
    case 0:
        type = 's' << 24 | 'p' << 16 | 'h' << 8 | 'l';
        break;
    case 1:
        type = 'c' << 24 | 'y' << 16 | 'l' << 8 | 'l';
        break;
    case 2:
        type = 'c' << 24 | 'o' << 16 | 'n' << 8 | 'l';
        break;
    default:
        return kPlugErrWrongType;
    }
    PluginObject object = nullptr;
    if (const int32_t err = host_->HostCreateObject(doc_, type, &object, nullptr))
        return err;
    if (!object)
        return kPlugErrNullObject;
    // The host takes the angles in radians; the file holds degrees.
    // The light stands where its node's world matrix puts it, mirrored into the document's
    // space: the x position and the turns about y and z change sign.
    float placement[12] = {};
    for (int i = 0; i < 3; ++i) {
        const double mirrored = i == 0 ? -1.0 : 1.0;
        placement[i] = float(node.Number("Lcl Scaling", size_t(i), 1.0));
        placement[6 + i] = float((i == 0 ? 1.0 : -1.0) * node.Number("Lcl Rotation", size_t(i)) * 3.141592653589793 / 180.0);
        placement[9 + i] = float(mirrored * global[size_t(12 + i)]);
    }
    if (light.Number("LightType") == 2) {
        const double cone = std::tan(light.Number("Cone angle") * 3.141592653589793 / 180.0);
        placement[1] = float(placement[1] / cone * std::tan(0.7853981633974483));
    }
    host_->HostSetObjectAttributes(doc_, object, kFbxPlacementSelector, placement);
    float colour[3] = {float(light.Number("Color", 0)), float(light.Number("Color", 1)),
                       float(light.Number("Color", 2))};
    host_->HostSetObjectAttributes(doc_, object, kFbxColourSelector, colour);
    const float intensity = float(light.Number("Intensity"));
    host_->HostSetObjectAttributes(doc_, object, kFbxIntensitySelector, &intensity);
    const float range = float(light.Number("FarAttenuationEnd"));
    host_->HostSetObjectAttributes(doc_, object, kFbxRangeSelector, &range);

    // Shadows: the light's flag word says whether it casts them; the shadow selector is sent only
    // for a light that does.
    float word[4] = {};
    int32_t flags = 0;
    if (host_->HostGetObjectAttributes && host_->HostGetObjectAttributes(doc_, object, kFbxFlagsSelector, word) == 0)
        std::memcpy(&flags, word, sizeof flags);
    if (light.Bool("CastShadows")) {
        host_->HostSetObjectValue(doc_, object, 13, 1.0f);
        flags &= ~int32_t(kFbxNoShadowFlag);
        float data[4];
        FbxPutInt(data, 1);
        host_->HostSetObjectAttributes(doc_, object, kFbxShadowSelector, data);
        const double shadow[3] = {light.Number("ShadowColor", 0), light.Number("ShadowColor", 1),
                                  light.Number("ShadowColor", 2)};
        host_->HostSetMaterialColor(doc_, object, 5, shadow);
    } else {
        flags |= int32_t(kFbxNoShadowFlag);
    }
    FbxPutInt(word, flags);
    host_->HostSetObjectAttributes(doc_, object, kFbxFlagsSelector, word);

    int32_t falloff = 0;
    switch (int32_t(light.Number("DecayType"))) {
    case 0:
        falloff = light.Bool("EnableFarAttenuation") ? 1 : 0;
        break;
    case 1:
        falloff = 2;
        break;
    case 2:
    case 3:
        falloff = 3;
        break;
    default:
        falloff = 0;
    }
    float falloffData[4];
    FbxPutInt(falloffData, falloff);
    host_->HostSetObjectAttributes(doc_, object, kFbxFalloffSelector, falloffData);

    const std::string gobo = light.Text("FileName");
    if (!gobo.empty()) {
        PluginImageRecord image{};
        if (LoadPicture(gobo, image) == 0) {
            TextureMappingRecord mapping = MakeTextureMapping(0x10000008u);
            host_->HostApplyImage(doc_, object, &image, &mapping);
        }
    }
    return 0;
}

int32_t FbxSceneReader::InitFbxSceneReader()
{
    LoadFbxLoaderString(5, openingText_, sizeof openingText_);
    return 0;
}

int32_t CreateFbxSceneReader(const PluginHostTable* host, const PluginFileTypeRecord* record,
                             std::unique_ptr<FbxSceneReader>& reader)
{
    reader.reset(new (std::nothrow) FbxSceneReader(host, record));
    if (!reader)
        return kPlugErrMemory;
    int32_t err = reader->InitFbxSceneReader();
    if (!err)
        err = reader->OpenFbxScene();
    if (err)
        reader.reset();
    return err;
}

int32_t ImportFbxFile(const PluginHostTable* host, const PluginFileTypeRecord* record)
{
    std::unique_ptr<FbxSceneReader> reader;
    if (const int32_t err = CreateFbxSceneReader(host, record, reader))
        return err;
    return reader->ImportFbxScene();
}
