// The scene kit's COLLADA writer: the kit scene as an assimp scene (node tree with each node's
// matrix, one mesh per material with a vertex per polygon corner, materials with their picture
// channels, lights), written by assimp's "collada" exporter. COLLADA has no slot for the bump
// map, so it is left out; a spot light's cone goes as its inner cone.

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "platform/scenekit/SceneKitFiles.h"
#include "platform/scenekit/SceneKitMatrix.h"

namespace scenekit {

namespace {

constexpr double kColladaRadian = 3.141592653589793 / 180.0;

struct SColladaChannel {
    const char* property;
    int32_t channel;
    aiTextureType type;
};
constexpr SColladaChannel kColladaChannels[] = {
    {"DiffuseColor", kChannelDiffuse, aiTextureType_DIFFUSE},
    {"AmbientColor", kChannelAmbient, aiTextureType_AMBIENT},
    {"SpecularColor", kChannelSpecular, aiTextureType_SPECULAR},
    {"TransparentColor", kChannelTransparent, aiTextureType_OPACITY},
    {"ReflectionFactor", kChannelReflectionFactor, aiTextureType_REFLECTION},
    {"EmissiveColor", -1, aiTextureType_EMISSIVE},
};

aiMatrix4x4 ColladaMatrix(const XMatrix& m)
{
    return aiMatrix4x4(ai_real(m[0]), ai_real(m[4]), ai_real(m[8]), ai_real(m[12]), ai_real(m[1]), ai_real(m[5]),
                       ai_real(m[9]), ai_real(m[13]), ai_real(m[2]), ai_real(m[6]), ai_real(m[10]), ai_real(m[14]), 0,
                       0, 0, 1);
}

template <class T>
T** ColladaArray(const std::vector<T*>& items)
{
    if (items.empty())
        return nullptr;
    T** out = new T*[items.size()];
    for (size_t i = 0; i < items.size(); ++i)
        out[i] = items[i];
    return out;
}

class CColladaScene {
public:
    explicit CColladaScene(const Scene& from) : from_(from) {}

    // The assimp scene; the caller owns it.
    std::unique_ptr<aiScene> Build()
    {
        auto scene = std::make_unique<aiScene>();
        scene->mRootNode = new aiNode(from_.name.empty() ? std::string("Scene") : from_.name);
        std::vector<aiNode*> children;
        if (from_.root)
            for (const Node* child : from_.root->children)
                if (aiNode* made = MakeNode(child, scene->mRootNode, 0))
                    children.push_back(made);
        scene->mRootNode->mNumChildren = unsigned(children.size());
        scene->mRootNode->mChildren = ColladaArray(children);
        if (materials_.empty())
            DefaultMaterial();
        scene->mNumMeshes = unsigned(meshes_.size());
        scene->mMeshes = ColladaArray(meshes_);
        scene->mNumMaterials = unsigned(materials_.size());
        scene->mMaterials = ColladaArray(materials_);
        scene->mNumLights = unsigned(lights_.size());
        scene->mLights = ColladaArray(lights_);
        meshes_.clear();
        materials_.clear();
        lights_.clear();
        return scene;
    }

    ~CColladaScene()
    {
        for (aiMesh* m : meshes_)
            delete m;
        for (aiMaterial* m : materials_)
            delete m;
        for (aiLight* l : lights_)
            delete l;
    }

private:
    std::string UniqueName(const std::string& name)
    {
        std::string made = name.empty() ? std::string("node") : name;
        for (int n = 1; !names_.insert(made).second; ++n)
            made = name + "_" + std::to_string(n);
        return made;
    }

    unsigned DefaultMaterial()
    {
        auto* material = new aiMaterial();
        const aiString name("DefaultMaterial");
        material->AddProperty(&name, AI_MATKEY_NAME);
        materials_.push_back(material);
        return unsigned(materials_.size() - 1);
    }

    void AddTexture(aiMaterial& material, aiTextureType type, const Texture* texture, std::set<int>& done)
    {
        if (!texture || texture->fileName.empty() || !done.insert(int(type)).second)
            return;
        const aiString file(texture->fileName);
        material.AddProperty(&file, AI_MATKEY_TEXTURE(type, 0));
    }

    unsigned MakeMaterial(const SurfaceMaterial* from, const Mesh* mesh)
    {
        if (!from)
            return DefaultMaterial();
        const auto found = materialIndex_.find(from);
        if (found != materialIndex_.end())
            return found->second;
        auto* material = new aiMaterial();
        const aiString name(from->name);
        material->AddProperty(&name, AI_MATKEY_NAME);
        const int shading = dynamic_cast<const SurfacePhong*>(from) ? aiShadingMode_Phong : aiShadingMode_Gouraud;
        material->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
        const auto colour = [&](const char* property, const char* key, unsigned type, unsigned index) {
            if (!from->numbers.count(property))
                return;
            const aiColor3D c(ai_real(from->Number(property, 0)), ai_real(from->Number(property, 1)),
                              ai_real(from->Number(property, 2)));
            material->AddProperty(&c, 1, key, type, index);
        };
        colour("AmbientColor", AI_MATKEY_COLOR_AMBIENT);
        colour("DiffuseColor", AI_MATKEY_COLOR_DIFFUSE);
        colour("SpecularColor", AI_MATKEY_COLOR_SPECULAR);
        colour("TransparentColor", AI_MATKEY_COLOR_TRANSPARENT);
        colour("EmissiveColor", AI_MATKEY_COLOR_EMISSIVE);
        if (from->numbers.count("ShininessExponent")) {
            const ai_real shininess = ai_real(from->Number("ShininessExponent"));
            material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
        }
        if (from->numbers.count("TransparencyFactor")) {
            const ai_real factor = ai_real(from->Number("TransparencyFactor"));
            const ai_real opacity = 1 - factor;
            material->AddProperty(&factor, 1, AI_MATKEY_TRANSPARENCYFACTOR);
            material->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
        }
        if (from->numbers.count("ReflectionFactor")) {
            const ai_real reflectivity = ai_real(from->Number("ReflectionFactor"));
            material->AddProperty(&reflectivity, 1, AI_MATKEY_REFLECTIVITY);
        }
        std::set<int> done;
        for (const SColladaChannel& c : kColladaChannels) {
            AddTexture(*material, c.type, dynamic_cast<const Texture*>(from->FindProperty(c.property).GetSrcObject(0)), done);
            const Layer* layer = mesh ? mesh->GetLayer(0) : nullptr;
            if (layer && c.channel >= 0)
                if (const auto t = layer->textures.find(c.channel); t != layer->textures.end() && !t->second.objects.empty())
                    AddTexture(*material, c.type, dynamic_cast<const Texture*>(t->second.objects[0]), done);
        }
        materials_.push_back(material);
        const unsigned index = unsigned(materials_.size() - 1);
        materialIndex_.emplace(from, index);
        return index;
    }

    aiNode* MakeNode(const Node* from, aiNode* parent, int depth)
    {
        if (!from || depth > 1000 || !visited_.insert(from).second)
            return nullptr;
        auto* node = new aiNode(UniqueName(from->name));
        node->mParent = parent;
        node->mTransformation = ColladaMatrix(MultiplyMatrices(from->kept, LclMatrix(*from)));
        if (const auto* mesh = dynamic_cast<const Mesh*>(from->attribute); mesh && from->attributeType == kAttributeMesh)
            MakeMeshes(*from, *mesh, *node);
        else if (const auto* light = dynamic_cast<const Light*>(from->attribute);
                 light && from->attributeType == kAttributeLight)
            MakeLight(*light, node->mName);
        std::vector<aiNode*> children;
        for (const Node* child : from->children)
            if (aiNode* made = MakeNode(child, node, depth + 1))
                children.push_back(made);
        node->mNumChildren = unsigned(children.size());
        node->mChildren = ColladaArray(children);
        return node;
    }

    // One assimp mesh per material of the node, each corner its own vertex.
    void MakeMeshes(const Node& node, const Mesh& mesh, aiNode& to)
    {
        const Layer* layer = mesh.GetLayer(0);
        const LayerElement* materials = layer && layer->materials ? layer->materials.get() : nullptr;
        std::vector<const SurfaceMaterial*> nodeMaterials(node.materials.begin(), node.materials.end());
        if (nodeMaterials.empty() && materials)
            for (const Object* object : materials->objects)
                nodeMaterials.push_back(dynamic_cast<const SurfaceMaterial*>(object));
        const LayerElement* uvs = nullptr;
        if (layer && layer->uvs.count(kChannelDiffuse) && !layer->uvs.at(kChannelDiffuse).direct.empty())
            uvs = &layer->uvs.at(kChannelDiffuse);
        std::map<int32_t, std::vector<size_t>> byMaterial;
        for (size_t p = 0; p < mesh.polygons.size(); ++p) {
            bool good = mesh.polygons[p].size() >= 3;
            for (const int32_t c : mesh.polygons[p])
                good = good && c >= 0 && size_t(c) < mesh.controlPoints.size();
            if (!good)
                continue;
            int32_t m = 0;
            if (materials)
                m = materials->mapping == kMapAllSame ? (materials->index.empty() ? 0 : materials->index[0])
                                                      : (p < materials->index.size() ? materials->index[p] : 0);
            byMaterial[m].push_back(p);
        }
        std::vector<unsigned> made;
        for (const auto& [m, polygons] : byMaterial) {
            auto* out = new aiMesh();
            out->mName = aiString(node.name);
            out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON;
            size_t corners = 0;
            for (const size_t p : polygons)
                corners += mesh.polygons[p].size();
            out->mNumVertices = unsigned(corners);
            out->mVertices = new aiVector3D[corners];
            const bool normals = layer && layer->normals;
            if (normals)
                out->mNormals = new aiVector3D[corners];
            if (uvs) {
                out->mTextureCoords[0] = new aiVector3D[corners];
                out->mNumUVComponents[0] = 2;
            }
            out->mNumFaces = unsigned(polygons.size());
            out->mFaces = new aiFace[polygons.size()];
            unsigned v = 0;
            for (size_t f = 0; f < polygons.size(); ++f) {
                const size_t p = polygons[f];
                const PolygonCorners& polygon = mesh.polygons[p];
                aiFace& face = out->mFaces[f];
                face.mNumIndices = unsigned(polygon.size());
                face.mIndices = new unsigned[polygon.size()];
                for (size_t k = 0; k < polygon.size(); ++k, ++v) {
                    face.mIndices[k] = v;
                    const auto& point = mesh.controlPoints[size_t(polygon[k])];
                    out->mVertices[v] = aiVector3D(ai_real(point[0]), ai_real(point[1]), ai_real(point[2]));
                    double n[3] = {0, 0, 0};
                    if (normals && mesh.PolygonVertexNormal(p, k, n))
                        out->mNormals[v] = aiVector3D(ai_real(n[0]), ai_real(n[1]), ai_real(n[2]));
                    else if (normals)
                        out->mNormals[v] = aiVector3D(0, 0, 1);
                    if (uvs) {
                        const int32_t at = mesh.TextureUVIndex(p, k, kChannelDiffuse);
                        out->mTextureCoords[0][v] =
                            at >= 0 && size_t(at) < uvs->direct.size()
                                ? aiVector3D(ai_real(uvs->direct[size_t(at)][0]), ai_real(uvs->direct[size_t(at)][1]), 0)
                                : aiVector3D(0, 0, 0);
                    }
                }
            }
            out->mMaterialIndex =
                MakeMaterial(m >= 0 && size_t(m) < nodeMaterials.size() ? nodeMaterials[size_t(m)] : nullptr, &mesh);
            meshes_.push_back(out);
            made.push_back(unsigned(meshes_.size() - 1));
        }
        to.mNumMeshes = unsigned(made.size());
        if (!made.empty()) {
            to.mMeshes = new unsigned[made.size()];
            for (size_t i = 0; i < made.size(); ++i)
                to.mMeshes[i] = made[i];
        }
    }

    void MakeLight(const Light& from, const aiString& nodeName)
    {
        aiLightSourceType type = aiLightSource_UNDEFINED;
        switch (int(from.Number("LightType", 0, -1))) {
        case 0:
            type = aiLightSource_POINT;
            break;
        case 1:
            type = aiLightSource_DIRECTIONAL;
            break;
        case 2:
            type = aiLightSource_SPOT;
            break;
        default:
            return;
        }
        auto* light = new aiLight();
        light->mName = nodeName; // lights find their node by its name
        light->mType = type;
        const double intensity = from.Number("Intensity", 0, 100) / 100.0;
        light->mColorDiffuse = aiColor3D(ai_real(from.Number("Color", 0, 1) * intensity),
                                         ai_real(from.Number("Color", 1, 1) * intensity),
                                         ai_real(from.Number("Color", 2, 1) * intensity));
        light->mColorSpecular = light->mColorDiffuse;
        light->mDirection = aiVector3D(0, 0, -1);
        light->mUp = aiVector3D(0, 1, 0);
        if (type == aiLightSource_SPOT) {
            const double cone = from.Number("Cone angle", 0, 45) * kColladaRadian;
            light->mAngleInnerCone = ai_real(cone);
            light->mAngleOuterCone = ai_real(cone);
        }
        light->mAttenuationConstant = 1;
        light->mAttenuationLinear = 0;
        light->mAttenuationQuadratic = 0;
        switch (int(from.Number("DecayType"))) {
        case 1:
            light->mAttenuationConstant = 0;
            light->mAttenuationLinear = 1;
            break;
        case 2:
        case 3:
            light->mAttenuationConstant = 0;
            light->mAttenuationQuadratic = 1;
            break;
        default:
            break;
        }
        lights_.push_back(light);
    }

    const Scene& from_;
    std::set<std::string> names_;
    std::set<const Node*> visited_;
    std::vector<aiMesh*> meshes_;
    std::vector<aiMaterial*> materials_;
    std::map<const SurfaceMaterial*, unsigned> materialIndex_;
    std::vector<aiLight*> lights_;
};

} // namespace

bool WriteColladaFile(const std::string& path, const Scene& scene)
{
    std::unique_ptr<aiScene> built = CColladaScene(scene).Build();
    Assimp::Exporter exporter;
    const bool written = exporter.Export(built.get(), "collada", path) == AI_SUCCESS;
    if (!written)
        (void)std::remove(path.c_str());
    return written;
}

} // namespace scenekit
