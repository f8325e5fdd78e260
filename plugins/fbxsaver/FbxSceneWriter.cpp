/*
 * Gathers the objects a host hands over into one scene in memory and writes it as FBX or COLLADA
 * when the last part ends. The begin step creates a single shared writer, each object step points
 * it at the current record and adds a node with a mesh or a light, and the finish step exports the
 * scene and releases the writer. A mesh needs its geometry first, then its material, then its
 * texture maps, because the later two find their mesh through the root's last child. An object
 * that fails releases the writer, so the following steps return errors until a new begin.
 */
#include "plugins/fbxsaver/FbxSceneWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <unistd.h>

#include "plugins/common/DecomposeMatrix.h"
#include "plugins/common/ImportPlugInFrame.h"

using namespace scenekit;

namespace {

constexpr SPlugInString kFbxSaverStrings[] = {
    {1, "FBX export (*.fbx)"},   {2, ".fbx"},          {3, "FBX SDK Export"},   {4, "FBX File"},
    {5, "Opening file"},         {6, "Writing vertexes"}, {7, "Writing normals"}, {8, "Writing UVs"},
    {9, "Writing faces"},        {10, "Creating image maps"}, {11, "COLLADA export (*.dae)"}, {12, ".dae"},
    {13, "COLLADA File"},
};

// Bits of the record's part flags: the first and the last part of a run of parts.
constexpr int32_t kFbxFirstPart = 1;
constexpr int32_t kFbxLastPart = 2;

// The order is tied to the string table: BeginSceneExport loads string 5 + i into text i, so
// kTextMaps, which is 5, shows string 10, "Creating image maps".
enum { kTextOpening, kTextVertexes, kTextNormals, kTextUVs, kTextFaces, kTextMaps };

constexpr int32_t FbxCode(const char (&c)[5])
{
    return int32_t(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
                   uint8_t(c[3]));
}

// Material words of the export record (after the world matrix).
enum : int {
    // Each factor is followed by the three words of its colour: the diffuse factor is word 4 and
    // its colour words 5 to 7. Words 16 to 19 are not read here.
    kWordAmbientFactor = 0,
    kWordAmbient = 1,
    kWordDiffuseFactor = 4,
    kWordDiffuse = 5,
    kWordSpecularFactor = 8,
    kWordSpecular = 9,
    kWordTransparencyFactor = 12,
    kWordTransparent = 13,
    kWordReflectionFactor = 20,
};

struct SFbxMapChannel {
    const char* name;
    int32_t channel;
};
// The position in this table is the map kind, which also indexes the record's maps.
// ExportTextureChannel tests kinds 3 and 7 by number, so rows cannot be reordered on their own.
constexpr SFbxMapChannel kFbxMapChannels[10] = {
    {"Diffuse", kChannelDiffuse},
    {"Ambient", kChannelAmbient},
    {"Specular", kChannelSpecular},
    {"Transparent", kChannelTransparent},
    {"Diffuse_factor", kChannelDiffuseFactor},
    {"Ambient_factor", kChannelAmbientFactor},
    {"Specular_factor", kChannelSpecularFactor},
    {"Transparency_factor", kChannelTransparencyFactor},
    {"Reflection_factor", kChannelReflectionFactor},
    {"Bump", kChannelBump},
};

// The plug-in's one writer, from the begin step to the finish.
std::unique_ptr<FbxSceneWriter>& FbxWriter()
{
    // Starts out null and outlives the single calls into the plug-in; the three steps take null to
    // mean that no scene is in progress.
    static std::unique_ptr<FbxSceneWriter> writer;
    return writer;
}

std::string FbxName(const char* text, size_t size)
{
    // The length is bounded by the field's size, so a name that fills its field without a closing
    // zero is not read past the end.
    return std::string(text, strnlen(text, size));
}

bool FbxIsLight(int32_t type)
{
    // These are the same five codes as in the shapes table of ExportFbxLight; a code added only
    // here would end there as unsupported.
    return type == FbxCode("conl") || type == FbxCode("cubl") || type == FbxCode("cyll") || type == FbxCode("pyrl") ||
           type == FbxCode("sphl");
}

// A triangle's corners in the files' order: the document winds its faces the other way round
// from the files, so through the mirror between the spaces they keep their order.
constexpr int kFbxFileCorners[3] = {0, 1, 2};

bool FbxFaceHasNormals(const int32_t* face, int32_t normalCount)
{
    // A face holds its vertex indexes in words 0 to 2, texture coordinate indexes in 3 to 5 and
    // normal indexes in 6 to 8. One normal index out of range rules out the whole face.
    for (int j = 0; j < 3; ++j)
        if (face[6 + j] < 0 || face[6 + j] >= normalCount)
            return false;
    return true;
}

bool FbxMeshHasUVs(const PluginMeshArrays& arrays)
{
    if (!arrays.texCoords || arrays.texCoordCount <= 0 || !arrays.faces)
        return false;
    // Only the first corner's index is looked at, and one face with a coordinate is enough;
    // FbxFillUVs gives coordinate 0 to corners that have none.
    for (int32_t f = 0; f < arrays.faceCount; ++f)
        if (arrays.faces[size_t(f) * PluginMeshArrays::kFaceWords + 3] >= 0)
            return true;
    return false;
}

// The mesh's texture coordinates by corner, in the files' corner order; a corner without one
// (or with an index past the table) takes coordinate 0. The document counts v down from the
// picture's top, the files up from its bottom.
void FbxFillUVs(LayerElement& uvs, const PluginMeshArrays& arrays)
{
    uvs.mapping = kMapByPolygonVertex;
    uvs.reference = kRefIndexToDirect;
    // The channel may have been filled before: ExportFbxMesh fills the diffuse one and
    // ExportTextureChannel does so again for a diffuse map. Without clearing, the indexes would be
    // doubled.
    uvs.direct.clear();
    uvs.index.clear();
    const int32_t coordinates = arrays.texCoords ? std::max(arrays.texCoordCount, 0) : 0;
    for (int32_t i = 0; i < coordinates; ++i)
        uvs.direct.push_back({arrays.texCoords[2 * size_t(i)], 1.0 - double(arrays.texCoords[2 * size_t(i) + 1]), 0, 0});
    // Corners without a coordinate point at entry 0, so the table needs at least one entry. This
    // one is the document's (0, 0) after the flip of v, as a v of 0.25 becomes 0.75.
    if (uvs.direct.empty())
        uvs.direct.push_back({0, 1, 0, 0});
    const int32_t faces = arrays.faces ? std::max(arrays.faceCount, 0) : 0;
    uvs.index.reserve(size_t(faces) * 3);
    for (int32_t f = 0; f < faces; ++f) {
        const int32_t* face = arrays.faces + size_t(f) * PluginMeshArrays::kFaceWords;
        for (const int j : kFbxFileCorners)
            uvs.index.push_back(face[3 + j] >= 0 && face[3 + j] < coordinates ? face[3 + j] : 0);
    }
}

// The unit normal of a polygon's first three corners (written positions), or +y when degenerate.
std::array<double, 4> FbxFaceNormal(const Mesh& mesh, const std::vector<int32_t>& polygon)
{
    // Corners with an index outside the vertex table were left out of the polygon, so fewer than
    // three can arrive here.
    if (polygon.size() < 3)
        return {0, 1, 0, 1};
    const auto& a = mesh.controlPoints[size_t(polygon[0])];
    const auto& b = mesh.controlPoints[size_t(polygon[1])];
    const auto& c = mesh.controlPoints[size_t(polygon[2])];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of the two edges from the first corner: with corners (0,0,0), (1,0,0) and
    // (0,1,0) it gives (0,0,1). Swapping two corners would turn the normal round.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negation so that a length that is not a number also takes the +y answer; a
    // plain test for 0 would let it through to the division.
    if (!(length > 0))
        return {0, 1, 0, 1};
    return {n[0] / length, n[1] / length, n[2] / length, 1};
}

} // namespace

bool LoadFbxSaverString(int32_t number, char* dst, size_t size)
{
    return LoadPlugInString(kFbxSaverStrings, std::size(kFbxSaverStrings), number, dst, size);
}

int32_t TextureChannelForMap(int32_t kind)
{
    // A kind outside 0 to 9 gives -1, which is no channel, so callers that index with the result
    // must pass a kind from the table.
    return kind >= 0 && kind < 10 ? kFbxMapChannels[kind].channel : -1;
}

const char* TextureChannelName(int32_t kind)
{
    return kind >= 0 && kind < 10 ? kFbxMapChannels[kind].name : "";
}

std::string BitmapPathForMap(const char* mapName, const std::string& targetPath)
{
    const size_t slash = targetPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    std::string name = mapName ? mapName : "";
    // The folder goes before the extension is looked for, so a dot in a folder's name is not taken
    // for one. With the target "/out/scene.fbx", the map "C:\pics\wood.v2.png" becomes
    // "/out/wood.v2.bmp": both kinds of slash count and only the last dot cuts.
    const size_t nameSlash = name.find_last_of("/\\");
    if (nameSlash != std::string::npos)
        name.erase(0, nameSlash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return folder + name + ".bmp";
}

bool FbxCanExportType(int32_t format, int32_t type)
{
    return (format == 0 || format == 1) && (FbxIsLight(type) || type == FbxCode("tmsh"));
}

// Both pointers are borrowed. The host table given at the begin step must stay valid until the
// finish, since the later steps ignore their own host argument and only hand over a new record.
FbxSceneWriter::FbxSceneWriter(const PluginHostTable* host, PluginExportRecord* record) : host_(host), record_(record)
{
}

std::string FbxSceneWriter::TargetPath() const
{
    // The path is read as text from byte 8 of the file spec, bounded by the bytes left after it.
    // Only when that text is empty does the record's plain path count.
    const char* spec = reinterpret_cast<const char*>(record_->fileType.fileSpec + 8);
    const std::string fromSpec(spec, strnlen(spec, sizeof record_->fileType.fileSpec - 8));
    return fromSpec.empty() ? FbxName(record_->fileType.path, sizeof record_->fileType.path) : fromSpec;
}

int32_t FbxSceneWriter::Progress(int32_t text, int32_t done, int32_t total)
{
    if (!host_->HostShowProgress)
        return 0;
    // Any answer other than 0 from the host means cancel, and callers pass the resulting error
    // straight up. A host without the callback cannot cancel.
    return host_->HostShowProgress(texts_[text], done, total) != 0 ? kPlugErrCancelled : 0;
}

int32_t FbxSceneWriter::BeginSceneExport()
{
    scene_.name = "Exported_from_Quarn";
    char fbx[64] = {}, dae[64] = {};
    if (record_->partFlags & 1) {
        for (int i = 0; i < 6; ++i) {
            char text[64];
            if (LoadFbxSaverString(5 + i, text, sizeof text))
                PlugInConvertFromSys(texts_[i], sizeof texts_[i], text);
        }
        LoadFbxSaverString(2, fbx, sizeof fbx);
        LoadFbxSaverString(12, dae, sizeof dae);
        // The answer is not looked at here, so a cancel is noticed from the next Progress call on.
        if (host_->HostShowProgress)
            host_->HostShowProgress(texts_[kTextOpening], 0, 1);
    } else {
        // Without the texts the extensions are still those of the two formats.
        LoadFbxSaverString(2, fbx, sizeof fbx);
        LoadFbxSaverString(12, dae, sizeof dae);
    }
    // The comparison is exact, with the dot and in lower case; any other extension leaves
    // embedded_ as it was. The flag later decides whether the map bitmaps go into the file and are
    // deleted beside it.
    const std::string extension = FbxName(record_->fileType.extension, sizeof record_->fileType.extension);
    if (extension == dae)
        embedded_ = false;
    else if (extension == fbx)
        embedded_ = true;
    return 0;
}

void FbxSceneWriter::Place(Node& node) const
{
    // Rows 0 to 2 are the axes and row 3 the translation. The mirror changes the sign of [0][1],
    // [0][2], [1][0], [2][0] and [3][0]; [0][0] would change twice and so stays. A translation of
    // (5, 2, 1) goes out as (-5, 2, 1).
    double matrix[4][3];
    SetDecomposeInput(record_->worldMatrix, false, matrix);
    // The files' space is the document's mirrored in x: the placement is conjugated by the mirror.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if ((r == 0) != (c == 0) && !(r == 3 && c != 0))
                matrix[r][c] = -matrix[r][c];
    SDecomposedMatrix parts{};
    // The split has to come after the mirroring, or the angles would belong to the document's
    // space. Mirroring on both sides keeps the determinant, so it adds no negative scale of its
    // own.
    DecomposeMatrix(matrix, parts);
    node.Set("Lcl Translation", {parts.translation[0], parts.translation[1], parts.translation[2]});
    // The split gives radians; FBX files and every reader of them hold the rotation in degrees.
    constexpr double kDegrees = 180.0 / 3.141592653589793;
    node.Set("Lcl Rotation", {parts.rotation[0] * kDegrees, parts.rotation[1] * kDegrees, parts.rotation[2] * kDegrees});
    node.Set("Lcl Scaling", {parts.scale[0], parts.scale[1], parts.scale[2]});
}

int32_t FbxSceneWriter::ExportFbxObject()
{
    const int32_t type = record_->objectType;
    if (FbxIsLight(type))
        return ExportFbxLight();
    if (type != FbxCode("tmsh"))
        return kPlugErrUnsupported;
    // Each step builds on the one before, and the first error ends the object. Nothing is taken
    // back from the scene here; the calling function drops the whole writer instead.
    if (const int32_t err = ExportFbxMesh())
        return err;
    if (const int32_t err = ExportFbxMaterial())
        return err;
    return ExportTextureMaps();
}

int32_t FbxSceneWriter::ExportFbxMesh()
{
    const auto* arrays = static_cast<const PluginMeshArrays*>(record_->data);
    if (!arrays)
        return kPlugErrNullRecord;
    // The scene keeps the objects it makes, so the plain pointers held by nodes and layers stay
    // usable as long as the scene does.
    Mesh* mesh = scene_.Make<Mesh>();
    const int32_t vertices = std::max(arrays->vertexCount, 0);
    mesh->controlPoints.resize(size_t(vertices));
    // The document's space is the files' mirrored in x: positions and normals are mirrored back;
    // each face keeps its outside with its corners in their order.
    for (int32_t i = 0; i < vertices; ++i) {
        const float* v = arrays->vertices + 3 * size_t(i);
        mesh->controlPoints[size_t(i)] = {-double(v[0]), v[1], v[2], 1};
        // Progress is reported for every tenth item and for the last one: with 25 vertices at 0,
        // 10, 20 and 24. This is also where a cancel ends the loop.
        if ((i % 10 == 0 || i == vertices - 1))
            if (const int32_t err = Progress(kTextVertexes, i, vertices))
                return err;
    }
    mesh->layers.resize(1);
    auto normals = std::make_unique<LayerElementNormal>();
    normals->mapping = kMapByPolygonVertex;
    // Corners refer to normals by index, which lets the face loop below append flat normals to the
    // table without moving the existing ones.
    normals->reference = kRefIndexToDirect;
    const int32_t normalCount = arrays->normals ? std::max(arrays->normalCount, 0) : 0;
    for (int32_t i = 0; i < normalCount; ++i) {
        const float* n = arrays->normals + 3 * size_t(i);
        normals->direct.push_back({-double(n[0]), n[1], n[2], 1});
        if ((i % 10 == 0 || i == normalCount - 1))
            if (const int32_t err = Progress(kTextNormals, i, normalCount))
                return err;
    }
    const int32_t faces = arrays->faces ? std::max(arrays->faceCount, 0) : 0;
    bool anyNormal = false;
    // One face with three usable normals is enough for the layer to be written. Every other face
    // then needs entries too, because the layer is mapped by polygon corner.
    for (int32_t f = 0; f < faces && normalCount > 0 && !anyNormal; ++f)
        anyNormal = FbxFaceHasNormals(arrays->faces + size_t(f) * PluginMeshArrays::kFaceWords, normalCount);
    const bool anyUV = FbxMeshHasUVs(*arrays);
    LayerElement* uvs = nullptr;
    if (anyUV) {
        // The coordinates go out with or without a picture: a map rendered later fills the same.
        uvs = &mesh->layers[0].uvs[kChannelDiffuse];
        FbxFillUVs(*uvs, *arrays);
    }
    normals->index.reserve(size_t(faces) * 3);
    for (int32_t f = 0; f < faces; ++f) {
        const int32_t* face = arrays->faces + size_t(f) * PluginMeshArrays::kFaceWords;
        // Vertex indexes out of range are dropped here, since FbxFaceNormal uses the remaining
        // ones on the control points without checking them.
        std::vector<int32_t> polygon;
        for (const int j : kFbxFileCorners)
            if (face[j] >= 0 && face[j] < vertices)
                polygon.push_back(face[j]);
        if (anyNormal) {
            if (FbxFaceHasNormals(face, normalCount)) {
                for (const int j : kFbxFileCorners)
                    normals->index.push_back(face[6 + j]);
            } else {
                // A face without normals of its own takes its flat normal.
                const auto index = int32_t(normals->direct.size());
                // The index was taken before this append, so it names the new entry: with 8
                // normals in the table it is 8. All three corners share it, which makes the face
                // flat.
                normals->direct.push_back(FbxFaceNormal(*mesh, polygon));
                normals->index.insert(normals->index.end(), {index, index, index});
            }
        }
        mesh->polygons.push_back(polygon);
        if ((f % 10 == 0 || f == faces - 1))
            if (const int32_t err = Progress(kTextFaces, f, faces))
                return err;
    }
    // A mesh without normals leaves the layer out: an empty one makes the geometry unreadable.
    if (anyNormal)
        mesh->layers[0].normals = std::move(normals);
    Node* node = scene_.Make<Node>(FbxName(record_->name, sizeof record_->name));
    node->attribute = mesh;
    node->attributeType = kAttributeMesh;
    node->setting = 4;
    Place(*node);
    // The node joins the root only once the mesh is complete, and as its last child, which is
    // where ExportFbxMaterial and ExportTextureMaps look for it.
    scene_.root->children.push_back(node);
    return 0;
}

int32_t FbxSceneWriter::ExportFbxMaterial()
{
    auto* material = scene_.Make<SurfacePhong>("Material");
    const float* w = record_->material;
    const auto colour = [&](const char* property, int word) {
        material->Set(property, {w[word], w[word + 1], w[word + 2]});
    };
    colour("AmbientColor", kWordAmbient);
    material->Set("AmbientFactor", {w[kWordAmbientFactor]});
    colour("DiffuseColor", kWordDiffuse);
    material->Set("DiffuseFactor", {w[kWordDiffuseFactor]});
    colour("SpecularColor", kWordSpecular);
    material->Set("SpecularFactor", {w[kWordSpecularFactor]});
    colour("TransparentColor", kWordTransparent);
    material->Set("TransparencyFactor", {w[kWordTransparencyFactor]});
    material->Set("ReflectionFactor", {w[kWordReflectionFactor]});
    // The object's own node, the last one added (for the first object, the root's first child).
    Node* first = scene_.root->children.empty() ? nullptr : scene_.root->children.back();
    // The cast gives null when the last child carries something other than a mesh, such as a
    // light, and the step then ends with kPlugErrWrongType.
    auto* mesh = first ? dynamic_cast<Mesh*>(first->attribute) : nullptr;
    if (!mesh || !mesh->GetLayer(0))
        return kPlugErrWrongType;
    auto element = std::make_unique<LayerElementMaterial>();
    element->name = "Material_layer";
    // One material covers every polygon, so the list holds a single object and needs no index per
    // face.
    element->mapping = kMapAllSame;
    element->reference = kRefDirect;
    element->objects.push_back(material);
    mesh->layers[0].materials = std::move(element);
    // The material is attached twice, to the mesh's layer above and to the node here; both refer
    // to the same object.
    first->materials.push_back(material);
    return 0;
}

Texture* FbxSceneWriter::CreateFbxTexture(int32_t kind, const std::string& name)
{
    auto* texture = scene_.Make<Texture>(name);
    // The name comes from the record's map, which the host fills in MakeMaps, so textures can be
    // created only after that call.
    texture->fileName = BitmapPathForMap(record_->maps[kind].name, TargetPath());
    texture->settings = {0, 6, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    return texture;
}

int32_t FbxSceneWriter::MakeMaps(const char* baseName, PluginImageRecord* maps, PluginImageRecord* extra)
{
    if (const int32_t err = Progress(kTextMaps, 0, 1))
        return err;
    void* object = record_->object;
    const std::string target = TargetPath();
    // The order matters: the maps are rendered, then named from baseName, and saved last, because
    // the save call gets only the map records and the target path. Each callback is optional and
    // its step is skipped when absent.
    if (host_->HostRenderTextureMaps)
        host_->HostRenderTextureMaps(object, maps, 2, extra);
    if (host_->HostGetTextureMapNames)
        host_->HostGetTextureMapNames(object, maps, 2, baseName, extra);
    if (host_->HostSaveTextureMaps)
        host_->HostSaveTextureMaps(maps, target.c_str(), extra);
    return Progress(kTextMaps, 1, 1);
}

int32_t FbxSceneWriter::ExportTextureMaps()
{
    Node* first = scene_.root->children.empty() ? nullptr : scene_.root->children.back();
    auto* mesh = first ? dynamic_cast<Mesh*>(first->attribute) : nullptr;
    if (!mesh)
        return kPlugErrWrongType;
    char base[160];
    // The cut at 127 characters keeps the text within the buffer: 127 and 7 for "_mtltmp", one
    // digit and the closing zero make 136 of 160 bytes.
    std::snprintf(base, sizeof base, "%.127s_mtltmp%lu", FbxName(record_->name, sizeof record_->name).c_str(), 1ul);
    if (const int32_t err = MakeMaps(base, record_->maps, &record_->extraMap))
        return err;
    for (int32_t i = 0; i < PluginExportRecord::kMapKinds; ++i) {
        // A cancel between two maps still has to give the host's maps back before leaving.
        if (const int32_t err = Progress(kTextFaces, i, 10)) {
            if (host_->HostFreeTextureMaps)
                host_->HostFreeTextureMaps(record_->maps, nullptr);
            return err;
        }
        // A map the host did not render and name has no file to refer to.
        if (record_->maps[i].valid && record_->maps[i].name[0])
            ExportTextureChannel(*mesh, i);
    }
    // The textures hold file paths of their own by now, so the host's map records are no longer
    // needed. The bitmaps on disk are, until the scene has been exported.
    if (host_->HostFreeTextureMaps)
        host_->HostFreeTextureMaps(record_->maps, nullptr);
    return 0;
}

void FbxSceneWriter::ExportTextureChannel(Mesh& mesh, int32_t kind)
{
    const auto* arrays = static_cast<const PluginMeshArrays*>(record_->data);
    const int32_t channel = TextureChannelForMap(kind);
    const std::string name = TextureChannelName(kind);
    // Every channel with a picture gets its own full set of coordinates, all built from the same
    // table of the document.
    if (arrays)
        FbxFillUVs(mesh.layers[0].uvs[channel], *arrays);
    Texture* texture = CreateFbxTexture(kind, name + "_texture");
    LayerElement& textures = mesh.layers[0].textures[channel];
    textures.name = name + "_layer";
    textures.mapping = kMapAllSame;
    textures.reference = kRefDirect;
    textures.objects.push_back(texture);
    // Kind 7 is the transparency factor and kind 3 the transparent colour. With no valid map of
    // kind 3, the bitmap of kind 7 also serves the transparent channel, through a second texture
    // naming the same file.
    if (kind == 7 && !record_->maps[3].valid) {
        Texture* second = CreateFbxTexture(kind, "Transparency texture");
        LayerElement& transparent = mesh.layers[0].textures[kChannelTransparent];
        transparent.name = "Transparency texture";
        transparent.mapping = kMapAllSame;
        transparent.reference = kRefDirect;
        transparent.objects.push_back(second);
    }
}

int32_t FbxSceneWriter::ExportFbxLight()
{
    const int32_t type = record_->objectType;
    struct SLightShape {
        int32_t type;
        double lightType, cone, hotSpot;
    };
    // Each row gives the code, then the light type, cone angle and hot spot: "conl" goes out as
    // type 2 with 45 and 0.
    const SLightShape shapes[] = {{FbxCode("conl"), 2, 45, 0},  {FbxCode("cubl"), 1, 60, 15},
                                  {FbxCode("cyll"), 1, 60, 30}, {FbxCode("pyrl"), 2, 60, 30},
                                  {FbxCode("sphl"), 0, 360, 360}};
    const SLightShape* shape = nullptr;
    for (const SLightShape& s : shapes)
        if (s.type == type)
            shape = &s;
    if (!shape)
        return kPlugErrUnsupported;
    const auto* data = static_cast<const PluginLightRecord*>(record_->data);
    if (!data)
        return kPlugErrNullRecord;
    Light* light = scene_.Make<Light>("Light");
    light->Set("LightType", {shape->lightType});
    light->Set("Cone angle", {shape->cone});
    light->Set("HotSpot", {shape->hotSpot});
    light->Set("Color", {data->color[0], data->color[1], data->color[2]});
    light->Set("Intensity", {data->intensity});
    light->Set("DrawVolumetricLight", {1});
    light->Set("DrawGroundProjection", {1});
    light->Set("DrawFrontFacingVolumetricLight", {0});
    light->Set("CastShadows", {data->castsShadows ? 1.0 : 0.0});
    light->Set("ShadowColor", {data->color2[0], data->color2[1], data->color2[2]});
    light->Set("CastLightOnObject", {1});
    // Only mode 1 uses the record's falloff, as the end of the far attenuation without decay.
    // Modes 2 and 3 give decay types 1 and 2 and end at 1000; any other mode turns the attenuation
    // off.
    switch (data->mode) {
    case 1:
        light->Set("DecayType", {0});
        light->Set("EnableFarAttenuation", {1});
        light->Set("FarAttenuationEnd", {data->falloff});
        break;
    case 2:
    case 3:
        light->Set("DecayType", {double(data->mode - 1)});
        light->Set("EnableFarAttenuation", {1});
        light->Set("FarAttenuationEnd", {1000});
        break;
    default:
        light->Set("DecayType", {0});
        light->Set("EnableFarAttenuation", {0});
        light->Set("FarAttenuationEnd", {1000});
    }
    // The gobo: the host renders it beside the target file.
    PluginImageRecord maps[PluginExportRecord::kMapKinds];
    // The host works on copies here, so the record's own maps keep their values, unlike in
    // ExportTextureMaps, which passes the record's maps themselves.
    std::memcpy(maps, record_->maps, sizeof maps);
    PluginImageRecord extra = record_->extraMap;
    char base[300];
    // At most 255 characters of the name, 9 of the suffix and the closing zero make 265 of the 300
    // bytes.
    std::snprintf(base, sizeof base, "%.255s_gobo_tmp", FbxName(record_->name, sizeof record_->name).c_str());
    const int32_t made = MakeMaps(base, maps, &extra);
    if (made == 0 && maps[0].valid) {
        // The light refers to the bitmap by its path, so the file must survive the export. Turning
        // embedding off holds for the whole scene: WriteFbxScene then deletes no bitmaps, not even
        // those of meshes.
        embedded_ = false;
        light->texts["FileName"] = BitmapPathForMap(maps[0].name, TargetPath());
    }
    // The maps are freed before the error is looked at, so a cancelled light gives them back too.
    // The path was already stored in the light.
    if (host_->HostFreeTextureMaps)
        host_->HostFreeTextureMaps(maps, nullptr);
    if (made)
        return made;
    Node* node = scene_.Make<Node>("Light node");
    node->attribute = light;
    node->attributeType = kAttributeLight;
    Place(*node);
    scene_.root->children.push_back(node);
    return 0;
}

bool FbxSceneWriter::WriteFbxScene()
{
    const std::string extension = FbxName(record_->fileType.extension, sizeof record_->fileType.extension);
    if (extension.empty())
        return false;
    // The exporter gets the format without the dot: ".fbx" becomes "fbx".
    const std::string format = extension[0] == '.' ? extension.substr(1) : extension;
    const SdkManager manager;
    Exporter exporter(manager);
    const std::string path = FbxName(record_->fileType.path, sizeof record_->fileType.path);
    if (!exporter.Initialize(path, format))
        return false;
    scene_.settings["Export|AdvOptGrp|Fbx|EMBEDDED"] = embedded_;
    const bool written = exporter.Export(scene_);
    // The bitmaps are deleted only after a successful export, as they are its source until then.
    // Two textures may name the same file; the second unlink then fails without effect.
    if (written && embedded_) {
        // The media are in the file: the map bitmaps of every exported object beside it go.
        for (const auto& object : scene_.objects)
            if (const auto* texture = dynamic_cast<const Texture*>(object.get()))
                unlink(texture->fileName.c_str());
    }
    return written;
}

int32_t CreateFbxSceneWriter(const PluginHostTable* host, PluginExportRecord* record)
{
    // A later part of a run of parts joins the scene its first part began.
    if (!(record->partFlags & kFbxFirstPart) && record->partCount > 1 && FbxWriter()) {
        // All three conditions are needed: a later part that finds no writer, for instance after a
        // failed object, begins a new scene below instead.
        FbxWriter()->Use(record);
        return 0;
    }
    // The nothrow form gives null when memory runs out, which becomes an error code for the host
    // instead of an exception.
    auto writer = std::unique_ptr<FbxSceneWriter>(new (std::nothrow) FbxSceneWriter(host, record));
    if (!writer)
        return kPlugErrMemory;
    if (const int32_t err = writer->BeginSceneExport())
        return err;
    // The shared writer is replaced only once the new one has begun. One left over from an export
    // that never finished is destroyed here, with its scene.
    FbxWriter() = std::move(writer);
    return 0;
}

int32_t ExportFbxObject([[maybe_unused]] const PluginHostTable* host, PluginExportRecord* record)
{
    std::unique_ptr<FbxSceneWriter>& writer = FbxWriter();
    // An object after a failed one (which released the writer) has no scene to join.
    if (!writer)
        return kPlugErrFailed;
    writer->Use(record);
    // After a failure the objects that went well are lost too: later ones get kPlugErrFailed, the
    // finish step gets kPlugErrFile, and no file is written.
    const int32_t err = writer->ExportFbxObject();
    if (err)
        writer.reset();
    return err;
}

int32_t FinishSceneExport([[maybe_unused]] const PluginHostTable* host, PluginExportRecord* record)
{
    std::unique_ptr<FbxSceneWriter>& writer = FbxWriter();
    if (!writer)
        return kPlugErrFile;
    writer->Use(record);
    // The file is written once, at the end of the last part.
    if (!(record->partFlags & kFbxLastPart) && record->partCount > 1)
        return 0;
    // In a run of three parts the first two have returned above with the scene kept, and the third
    // arrives here. A single part is written whatever its flags say.
    const bool written = writer->WriteFbxScene();
    // The writer goes whether or not the file was written, so the next begin starts with an empty
    // scene.
    writer.reset();
    if (!written)
        return kPlugErrFile;
    // Set only after a successful write; a part that merely adds to the scene returns 0 without
    // it.
    record->done = 1;
    return 0;
}
