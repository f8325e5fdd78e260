#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "platform/scenekit/SceneKitFiles.h"
#include "platform/scenekit/FbxTextToBinary.h"
#include "platform/scenekit/SceneKitMatrix.h"

namespace scenekit {

namespace {

constexpr double kImporterDegree = 57.29577951308232;
// FBX 2011 (7.1) is the oldest file version read.
constexpr int32_t kImporterOldestFbx = 7100;

// The material channels of assimp's texture types, for files that do not name their channels.
struct SImporterTextureType {
    aiTextureType type;
    const char* channel;
};
constexpr SImporterTextureType kImporterTextureTypes[] = {
    {aiTextureType_DIFFUSE, "DiffuseColor"},      {aiTextureType_AMBIENT, "AmbientColor"},
    {aiTextureType_SPECULAR, "SpecularColor"},    {aiTextureType_OPACITY, "TransparentColor"},
    {aiTextureType_EMISSIVE, "EmissiveColor"},    {aiTextureType_NORMALS, "NormalMap"},
    {aiTextureType_HEIGHT, "Bump"},               {aiTextureType_SHININESS, "ShininessExponent"},
    {aiTextureType_REFLECTION, "ReflectionColor"}, {aiTextureType_DISPLACEMENT, "DisplacementColor"},
};

// assimp's column-vector matrix as a kit matrix.
XMatrix ImporterKitMatrix(const aiMatrix4x4& m)
{
    return {m.a1, m.b1, m.c1, 0, m.a2, m.b2, m.c2, 0, m.a3, m.b3, m.c3, 0, m.a4, m.b4, m.c4, 1};
}

// Splits a kit matrix into "Lcl" translation, rotation (degrees, x then y then z) and scaling, and
// keeps the residual R with R x local = matrix, so that pivots and shear the split cannot hold
// survive.
void ImporterPlaceNode(Node& node, const XMatrix& matrix)
{
    double rows[3][3];
    double scale[3];
    for (int r = 0; r < 3; ++r) {
        scale[r] = std::sqrt(matrix[size_t(4 * r)] * matrix[size_t(4 * r)] +
                             matrix[size_t(4 * r + 1)] * matrix[size_t(4 * r + 1)] +
                             matrix[size_t(4 * r + 2)] * matrix[size_t(4 * r + 2)]);
        for (int c = 0; c < 3; ++c)
            rows[r][c] = scale[r] > 0 ? matrix[size_t(4 * r + c)] / scale[r] : (r == c ? 1.0 : 0.0);
        if (!(scale[r] > 0))
            scale[r] = 1;
    }
    const double det = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
                       rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
                       rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
    if (det < 0)
        for (int r = 0; r < 3; ++r) {
            scale[r] = -scale[r];
            for (double& v : rows[r])
                v = -v;
        }
    // rows = Rx(a) Ry(b) Rz(c) for row vectors.
    const double sb = std::clamp(-rows[0][2], -1.0, 1.0);
    const double b = std::asin(sb);
    double a = 0, c = 0;
    if (std::fabs(std::cos(b)) > 1e-9) {
        a = std::atan2(rows[1][2], rows[2][2]);
        c = std::atan2(rows[0][1], rows[0][0]);
    } else {
        a = std::atan2(-rows[2][1], rows[1][1]);
    }
    node.Set("Lcl Translation", {matrix[12], matrix[13], matrix[14]});
    node.Set("Lcl Rotation", {a * kImporterDegree, b * kImporterDegree, c * kImporterDegree});
    node.Set("Lcl Scaling", {scale[0], scale[1], scale[2]});
    node.kept = MultiplyMatrices(matrix, InvertAffine(LclMatrix(node)));
}

// A table of assimp's vectors read as the kit's four-value entries (x, y, z and w as given), so
// that a kit table takes them in one insert: each entry made once, without clearing first.
class CKitEntries {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::array<double, 4>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = value_type;

    CKitEntries(const aiVector3D* at, double z, double w, bool keepZ) : at_(at), z_(z), w_(w), keepZ_(keepZ) {}
    value_type operator*() const { return {at_->x, at_->y, keepZ_ ? double(at_->z) : z_, w_}; }
    CKitEntries& operator++()
    {
        ++at_;
        return *this;
    }
    CKitEntries operator++(int)
    {
        CKitEntries before = *this;
        ++at_;
        return before;
    }
    bool operator==(const CKitEntries& other) const { return at_ == other.at_; }
    bool operator!=(const CKitEntries& other) const { return at_ != other.at_; }

private:
    const aiVector3D* at_;
    double z_;
    double w_;
    bool keepZ_;
};

// The vectors [from, from + count) appended to a kit table: points and normals with w 1, texture
// coordinates with z and w 0.
void AppendKitEntries(std::vector<std::array<double, 4>>& table, const aiVector3D* from, size_t count, bool uv)
{
    table.insert(table.end(), CKitEntries(from, 0, uv ? 0 : 1, !uv), CKitEntries(from + count, 0, uv ? 0 : 1, !uv));
}

class CSceneReading {
public:
    CSceneReading(const aiScene& from, Scene& to) : from_(from), to_(to) {}

    void Read()
    {
        for (unsigned i = 0; i < from_.mNumLights; ++i)
            if (from_.mLights[i])
                lights_.emplace(from_.mLights[i]->mName.C_Str(), from_.mLights[i]);
        materials_.assign(from_.mNumMaterials, nullptr);
        if (from_.mRootNode)
            ReadNode(*from_.mRootNode, *to_.root, 0);
    }

    // The root also turns the file's axes into the kit's (y up, z to the front), as the file's
    // settings name them (FBX; assimp turns COLLADA files itself).
    void TurnRoot(const aiMatrix4x4& axes)
    {
        ImporterPlaceNode(*to_.root, ImporterKitMatrix(axes * from_.mRootNode->mTransformation));
    }

private:
    SurfaceMaterial* MaterialAt(unsigned index)
    {
        if (index >= materials_.size() || !from_.mMaterials[index])
            return nullptr;
        if (!materials_[index])
            materials_[index] = ReadMaterial(*from_.mMaterials[index]);
        return materials_[index];
    }

    SurfaceMaterial* ReadMaterial(const aiMaterial& from)
    {
        aiString name;
        // Only Phong (and Blinn) arrive as such; Lambert cannot be told from unknown models.
        int shading = 0;
        const bool phong = from.Get(AI_MATKEY_SHADING_MODEL, shading) == AI_SUCCESS &&
                           (shading == aiShadingMode_Phong || shading == aiShadingMode_Blinn);
        const std::string named = from.Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? name.C_Str() : "";
        SurfaceMaterial* material = phong ? static_cast<SurfaceMaterial*>(to_.Make<SurfacePhong>(named))
                                          : to_.Make<SurfaceLambert>(named);
        const auto colour = [&](const char* key, unsigned type, unsigned index, const char* property) {
            aiColor3D c;
            if (from.Get(key, type, index, c) == AI_SUCCESS)
                material->Set(property, {c.r, c.g, c.b});
        };
        // Ambient, diffuse (and transparent) colours arrive multiplied by their factors.
        colour(AI_MATKEY_COLOR_AMBIENT, "AmbientColor");
        colour(AI_MATKEY_COLOR_DIFFUSE, "DiffuseColor");
        colour(AI_MATKEY_COLOR_SPECULAR, "SpecularColor");
        colour(AI_MATKEY_COLOR_TRANSPARENT, "TransparentColor");
        colour(AI_MATKEY_COLOR_EMISSIVE, "EmissiveColor");
        colour(AI_MATKEY_COLOR_REFLECTIVE, "ReflectionColor");
        float value = 0;
        if (from.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS)
            material->Set("ShininessExponent", {value});
        if (from.Get(AI_MATKEY_TRANSPARENCYFACTOR, value) == AI_SUCCESS)
            material->Set("TransparencyFactor", {value});
        else if (from.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS)
            material->Set("TransparencyFactor", {1.0 - value});
        if (from.Get(AI_MATKEY_REFLECTIVITY, value) == AI_SUCCESS)
            material->Set("ReflectionFactor", {value});

        // Every channel with a picture: FBX names its channels ("$raw.<Channel>|file"); other
        // files give assimp's texture types.
        static constexpr char kRaw[] = "$raw.", kFile[] = "|file";
        for (unsigned i = 0; i < from.mNumProperties; ++i) {
            const aiMaterialProperty* p = from.mProperties[i];
            if (!p || p->mType != aiPTI_String)
                continue;
            const std::string key = p->mKey.C_Str();
            if (key.size() <= sizeof kRaw + sizeof kFile - 2 || key.compare(0, sizeof kRaw - 1, kRaw) != 0 ||
                key.compare(key.size() - (sizeof kFile - 1), sizeof kFile - 1, kFile) != 0)
                continue;
            aiString file;
            if (aiGetMaterialString(&from, p->mKey.C_Str(), p->mSemantic, p->mIndex, &file) == AI_SUCCESS)
                AddTexture(*material, key.substr(sizeof kRaw - 1, key.size() - (sizeof kRaw - 1) - (sizeof kFile - 1)),
                           file.C_Str());
        }
        for (const SImporterTextureType& t : kImporterTextureTypes) {
            aiString file;
            if (!material->FindProperty(t.channel).GetSrcObject(0) && from.GetTextureCount(t.type) > 0 &&
                from.GetTexture(t.type, 0, &file) == AI_SUCCESS)
                AddTexture(*material, t.channel, file.C_Str());
        }
        return material;
    }

    void AddTexture(SurfaceMaterial& material, const std::string& channel, const char* file)
    {
        std::string fileName = file;
        // A picture the file carries is taken out into the scene's media folder.
        if (const aiTexture* embedded = from_.GetEmbeddedTexture(file))
            fileName = ExtractPicture(*embedded, file);
        auto* texture = to_.Make<Texture>(channel);
        texture->fileName = fileName;
        material.sources[channel] = texture;
    }

    // The embedded picture as a file of the scene's media folder, named by the last part of its
    // own name; the picture's own name (else the file's reference) without a folder or when it
    // cannot be written.
    std::string ExtractPicture(const aiTexture& picture, const char* name)
    {
        const std::string own = picture.mFilename.length > 0 ? picture.mFilename.C_Str() : name;
        if (picture.mHeight != 0 || picture.mWidth == 0 || !picture.pcData || to_.mediaFolder.empty())
            return own; // raw texels, nothing, or nowhere to put it
        if (to_.mediaFolderOnUse) {
            to_.mediaFolderOnUse = false;
            if (!mkdtemp(to_.mediaFolder.data()))
                to_.mediaFolder.clear();
            if (to_.mediaFolder.empty())
                return own;
        }
        std::string base = own;
        const size_t slash = base.find_last_of("/\\");
        if (slash != std::string::npos)
            base.erase(0, slash + 1);
        if (base.empty() || base == "." || base == ".." || base[0] == '*')
            base = "picture" + std::to_string(++pictures_) + "." + std::string(picture.achFormatHint);
        // Each picture once, under a name of its own: two pictures of one name in different
        // folders of their file do not overwrite each other.
        if (const auto done = extracted_.find(&picture); done != extracted_.end())
            return done->second;
        const size_t dot = base.find_last_of('.');
        const std::string stem = dot != std::string::npos && dot > 0 ? base.substr(0, dot) : base;
        const std::string extension = dot != std::string::npos && dot > 0 ? base.substr(dot) : std::string();
        for (int n = 2; extractedNames_.count(base); ++n)
            base = stem + "-" + std::to_string(n) + extension;
        const std::string target = to_.mediaFolder + "/" + base;
        std::FILE* out = std::fopen(target.c_str(), "wb");
        if (!out)
            return own;
        const bool written = std::fwrite(picture.pcData, 1, picture.mWidth, out) == picture.mWidth;
        if (std::fclose(out) != 0 || !written) {
            (void)std::remove(target.c_str());
            return own;
        }
        extractedNames_.insert(base);
        extracted_[&picture] = target;
        return target;
    }

    void ReadNode(const aiNode& from, Node& node, int depth)
    {
        node.name = from.mName.C_Str();
        ImporterPlaceNode(node, ImporterKitMatrix(from.mTransformation));
        if (from.mNumMeshes > 0)
            ReadMeshes(from, node);
        else if (const auto light = lights_.find(node.name); light != lights_.end())
            ReadLight(*light->second, node);
        // assimp's node trees are trees; the depth guard keeps a damaged one finite.
        if (depth > 1000)
            return;
        for (unsigned i = 0; i < from.mNumChildren; ++i) {
            if (!from.mChildren[i])
                continue;
            Node* child = to_.Make<Node>();
            node.children.push_back(child);
            ReadNode(*from.mChildren[i], *child, depth + 1);
        }
    }

    // The node's meshes (one per material) as one kit mesh whose material element numbers the
    // node's materials polygon by polygon.
    void ReadMeshes(const aiNode& from, Node& node)
    {
        std::vector<const aiMesh*> meshes;
        size_t points = 0, faces = 0, corners = 0;
        bool normals = true, uvs = true;
        for (unsigned i = 0; i < from.mNumMeshes; ++i) {
            if (from.mMeshes[i] >= from_.mNumMeshes || !from_.mMeshes[from.mMeshes[i]])
                continue;
            const aiMesh* m = from_.mMeshes[from.mMeshes[i]];
            meshes.push_back(m);
            points += m->mNumVertices;
            faces += m->mNumFaces;
            for (unsigned f = 0; f < m->mNumFaces; ++f)
                corners += m->mFaces[f].mNumIndices;
            normals = normals && m->HasNormals();
            uvs = uvs && m->HasTextureCoords(0);
        }
        if (meshes.empty())
            return;
        auto* mesh = to_.Make<Mesh>(meshes[0]->mName.C_Str());
        node.attribute = mesh;
        node.attributeType = kAttributeMesh;
        mesh->controlPoints.reserve(points);
        mesh->polygons.reserve(faces);
        mesh->layers.resize(1);
        Layer& layer = mesh->layers[0];
        auto materials = std::make_unique<LayerElementMaterial>();
        materials->mapping = kMapByPolygon;
        materials->reference = kRefIndexToDirect;
        materials->index.reserve(faces);
        std::unique_ptr<LayerElementNormal> normalElement;
        if (normals) {
            normalElement = std::make_unique<LayerElementNormal>();
            normalElement->mapping = kMapByPolygonVertex;
            normalElement->reference = kRefIndexToDirect;
            normalElement->direct.reserve(points);
            normalElement->index.reserve(corners);
        }
        LayerElement* uvElement = nullptr;
        if (uvs) {
            uvElement = &layer.uvs[kChannelDiffuse];
            uvElement->name = meshes[0]->mTextureCoordsNames && meshes[0]->mTextureCoordsNames[0]
                                  ? meshes[0]->mTextureCoordsNames[0]->C_Str()
                                  : "";
            uvElement->mapping = kMapByPolygonVertex;
            uvElement->reference = kRefIndexToDirect;
            uvElement->direct.reserve(points);
            uvElement->index.reserve(corners);
        }
        for (const aiMesh* m : meshes) {
            SurfaceMaterial* material = MaterialAt(m->mMaterialIndex);
            int32_t slot = -1;
            if (material) {
                const auto found = std::find(node.materials.begin(), node.materials.end(), material);
                slot = int32_t(found - node.materials.begin());
                if (found == node.materials.end()) {
                    node.materials.push_back(material);
                    materials->objects.push_back(material);
                }
            }
            const auto base = int32_t(mesh->controlPoints.size());
            // The tables grow once a mesh, each entry written once.
            const size_t count = m->mNumVertices;
            AppendKitEntries(mesh->controlPoints, m->mVertices, count, false);
            if (normalElement)
                AppendKitEntries(normalElement->direct, m->mNormals, count, false);
            if (uvElement)
                AppendKitEntries(uvElement->direct, m->mTextureCoords[0], count, true);
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace& face = m->mFaces[f];
                PolygonCorners& polygon = mesh->polygons.emplace_back();
                polygon.reserve(face.mNumIndices);
                for (unsigned k = 0; k < face.mNumIndices; ++k) {
                    const unsigned at = face.mIndices[k];
                    const int32_t point = at < m->mNumVertices ? base + int32_t(at) : -1;
                    polygon.push_back(point);
                    if (normalElement)
                        normalElement->index.push_back(point);
                    if (uvElement)
                        uvElement->index.push_back(point);
                }
                materials->index.push_back(slot);
            }
        }
        layer.normals = std::move(normalElement);
        if (!node.materials.empty())
            layer.materials = std::move(materials);
    }

    void ReadLight(const aiLight& from, Node& node)
    {
        int32_t type = -1;
        switch (from.mType) {
        case aiLightSource_POINT:
            type = 0;
            break;
        case aiLightSource_DIRECTIONAL:
            type = 1;
            break;
        case aiLightSource_SPOT:
            type = 2;
            break;
        case aiLightSource_AREA:
            type = 3;
            break;
        default:
            return;
        }
        auto* light = to_.Make<Light>(from.mName.C_Str());
        node.attribute = light;
        node.attributeType = kAttributeLight;
        light->Set("LightType", {double(type)});
        // Colour and intensity arrive merged: the colour keeps components up to 1, the intensity
        // (100 for the plain colour) what is beyond.
        const double peak = std::max({1.0, double(from.mColorDiffuse.r), double(from.mColorDiffuse.g),
                                      double(from.mColorDiffuse.b)});
        light->Set("Color", {from.mColorDiffuse.r / peak, from.mColorDiffuse.g / peak, from.mColorDiffuse.b / peak});
        light->Set("Intensity", {100.0 * peak});
        if (type == 2) {
            light->Set("Cone angle", {from.mAngleOuterCone * kImporterDegree});
            light->Set("OuterAngle", {from.mAngleOuterCone * kImporterDegree});
            light->Set("HotSpot", {from.mAngleInnerCone * kImporterDegree});
            light->Set("InnerAngle", {from.mAngleInnerCone * kImporterDegree});
        }
        light->Set("DecayType", {from.mAttenuationQuadratic != 0 ? 2.0 : from.mAttenuationLinear != 0 ? 1.0 : 0.0});
    }

    const aiScene& from_;
    Scene& to_;
    int pictures_ = 0;
    // The pictures taken out so far, by the file's picture, and the names they took.
    std::map<const aiTexture*, std::string> extracted_;
    std::set<std::string> extractedNames_;
    std::map<std::string, const aiLight*> lights_;
    std::vector<SurfaceMaterial*> materials_;
};

bool ImporterIsFbxPath(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string extension = path.substr(path.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".fbx";
}

// The turn from an FBX file's axes (its settings' up, front and coordinate axes with their signs)
// to y up, z to the front and x across; false for a file already so or with no usable settings.
bool ImporterFbxAxes(const aiScene& scene, aiMatrix4x4& axes)
{
    if (!scene.mMetaData)
        return false;
    int32_t up = 1, upSign = 1, front = 2, frontSign = 1, coord = 0, coordSign = 1;
    const bool named = scene.mMetaData->Get("UpAxis", up);
    scene.mMetaData->Get("UpAxisSign", upSign);
    scene.mMetaData->Get("FrontAxis", front);
    scene.mMetaData->Get("FrontAxisSign", frontSign);
    scene.mMetaData->Get("CoordAxis", coord);
    scene.mMetaData->Get("CoordAxisSign", coordSign);
    if (!named || up < 0 || up > 2 || front < 0 || front > 2 || coord < 0 || coord > 2 || up == front ||
        up == coord || front == coord)
        return false;
    const auto sign = [](int32_t s) { return s < 0 ? -1.0f : 1.0f; };
    aiVector3D rows[3];
    rows[0][unsigned(coord)] = sign(coordSign);
    rows[1][unsigned(up)] = sign(upSign);
    rows[2][unsigned(front)] = sign(frontSign);
    axes = aiMatrix4x4(rows[0].x, rows[0].y, rows[0].z, 0, rows[1].x, rows[1].y, rows[1].z, 0, rows[2].x, rows[2].y,
                       rows[2].z, 0, 0, 0, 0, 1);
    return !axes.IsIdentity();
}

} // namespace

int32_t FbxFileVersion(const char* data, size_t size)
{
    static constexpr char kBinary[] = "Kaydara FBX Binary";
    if (size >= 27 && std::memcmp(data, kBinary, sizeof kBinary - 1) == 0) {
        const auto* b = reinterpret_cast<const unsigned char*>(data + 23);
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    static constexpr char kKey[] = "FBXVersion:";
    const std::string_view text(data, size);
    const size_t at = text.find(kKey);
    if (at == std::string_view::npos)
        return 0;
    int32_t version = 0;
    for (size_t i = at + sizeof kKey - 1; i < size; ++i) {
        const char c = data[i];
        if (c == ' ' || c == '\t')
            continue;
        if (c < '0' || c > '9' || version > 100000000)
            break;
        version = version * 10 + (c - '0');
    }
    return version;
}

bool ReadSceneFile(const std::string& path, Scene& scene)
{
    bool binary = false, text = false;
    if (ImporterIsFbxPath(path)) {
        // The oldest versions are refused outright: their files lay out what this reader needs
        // differently.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        std::vector<char> head(65536);
        const size_t got = std::fread(head.data(), 1, head.size(), file);
        std::fclose(file);
        const int32_t version = FbxFileVersion(head.data(), got);
        if (version != 0 && version < kImporterOldestFbx)
            return false;
        binary = got >= 18 && std::memcmp(head.data(), "Kaydara FBX Binary", 18) == 0;
        text = !binary;
    }
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* read = nullptr;
    if (text) {
        // ASCII FBX goes to assimp in the binary form: its text reader keeps a token for every
        // number of the file, many times the file's size.
        std::vector<char> converted;
        if (!FbxTextFileToBinary(path, converted))
            return false;
        read = importer.ReadFileFromMemory(converted.data(), converted.size(), 0, "fbx");
    } else {
        read = importer.ReadFile(path, 0);
    }
    if (!read || !read->mRootNode)
        return false;
    CSceneReading reading(*read, scene);
    reading.Read();
    aiMatrix4x4 axes;
    if (ImporterIsFbxPath(path) && ImporterFbxAxes(*read, axes))
        reading.TurnRoot(axes);
    return true;
}

} // namespace scenekit
