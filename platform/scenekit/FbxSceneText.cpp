// The scene kit's FBX writer: a kit scene as an ASCII FBX 7.4 file (FBXVersion 7400) with its
// global settings, the document, the object definitions with their default properties, the
// objects (geometry, models, Phong and Lambert materials, textures, videos with their pictures
// when the media are embedded, light attributes) and the connections between them.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/scenekit/FbxTextEmitter.h"
#include "platform/scenekit/SceneKitFiles.h"

namespace scenekit {

namespace {

using Values = std::vector<std::string>;

// The material property a texture channel is connected to.
struct SFbxTextChannel {
    int32_t channel;
    const char* property;
};
constexpr SFbxTextChannel kFbxTextChannels[] = {
    {kChannelDiffuse, "DiffuseColor"},       {kChannelDiffuseFactor, "DiffuseFactor"},
    {kChannelAmbient, "AmbientColor"},       {kChannelAmbientFactor, "AmbientFactor"},
    {kChannelSpecular, "SpecularColor"},     {kChannelSpecularFactor, "SpecularFactor"},
    {kChannelBump, "Bump"},                  {kChannelTransparent, "TransparentColor"},
    {kChannelTransparencyFactor, "TransparencyFactor"}, {kChannelReflectionFactor, "ReflectionFactor"},
};

const char* FbxTextChannelProperty(int32_t channel)
{
    for (const SFbxTextChannel& c : kFbxTextChannels)
        if (c.channel == channel)
            return c.property;
    return nullptr;
}

const char* FbxTextMapping(int32_t mapping)
{
    switch (mapping) {
    case kMapByControlPoint:
        return "ByVertice";
    case kMapByPolygon:
        return "ByPolygon";
    case 4:
        return "ByEdge";
    case kMapAllSame:
        return "AllSame";
    default:
        return "ByPolygonVertex";
    }
}

const char* FbxTextReference(int32_t reference)
{
    return reference == kRefDirect ? "Direct" : reference == kRefIndex ? "Index" : "IndexToDirect";
}

bool FbxTextIsBool(const std::string& name)
{
    static const std::set<std::string> kBools = {"CastShadows",          "CastLightOnObject",
                                                 "DrawVolumetricLight",  "DrawGroundProjection",
                                                 "DrawFrontFacingVolumetricLight", "EnableFarAttenuation",
                                                 "EnableNearAttenuation", "Visibility"};
    return kBools.count(name) != 0;
}

bool FbxTextIsEnum(const std::string& name)
{
    return name == "LightType" || name == "DecayType" || name == "AreaLightShape";
}

std::string FbxTextBaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class CFbxTextScene {
public:
    CFbxTextScene(const Scene& scene, FbxTextEmitter& out) : scene_(scene), out_(out) {}

    void Write()
    {
        if (scene_.root)
            for (const Node* child : scene_.root->children)
                Collect(child, 0, 0);
        const auto embedded = scene_.settings.find("Export|AdvOptGrp|Fbx|EMBEDDED");
        embed_ = embedded != scene_.settings.end() && embedded->second;
        Header();
        Definitions();
        out_.Begin("Objects");
        for (const Node* node : nodes_)
            if (const auto* mesh = dynamic_cast<const Mesh*>(node->attribute); mesh && node->attributeType == kAttributeMesh)
                WriteGeometry(*node, *mesh);
        for (const Node* node : nodes_)
            WriteModel(*node);
        for (const SurfaceMaterial* material : materials_)
            WriteMaterial(*material);
        for (const Texture* texture : textures_)
            WriteTexture(*texture);
        for (const Node* node : nodes_)
            if (const auto* light = dynamic_cast<const Light*>(node->attribute); light && node->attributeType == kAttributeLight)
                WriteLight(*light);
        out_.End();
        Connections();
        out_.Begin("Takes");
        out_.Line("Current", {FbxTextEmitter::Text("")});
        out_.End();
    }

private:
    struct SConnection {
        int64_t from, to;
        std::string property;
    };

    int64_t Id(const void* object)
    {
        const auto found = ids_.find(object);
        if (found != ids_.end())
            return found->second;
        const int64_t id = nextId_++;
        ids_.emplace(object, id);
        return id;
    }

    void AddTexture(const Texture* texture, int64_t to, const char* property)
    {
        if (!texture)
            return;
        if (ids_.find(texture) == ids_.end())
            textures_.push_back(texture);
        connections_.push_back({Id(texture), to, property ? property : ""});
    }

    void Collect(const Node* node, int64_t parent, int depth)
    {
        if (!node || depth > 1000 || ids_.count(node))
            return;
        nodes_.push_back(node);
        const int64_t id = Id(node);
        connections_.push_back({id, parent, ""});
        if (node->attribute && (node->attributeType == kAttributeMesh || node->attributeType == kAttributeLight))
            connections_.push_back({Id(node->attribute), id, ""});
        const auto* mesh = dynamic_cast<const Mesh*>(node->attribute);
        std::vector<SurfaceMaterial*> materials = node->materials;
        if (materials.empty() && mesh && mesh->GetLayer(0) && mesh->GetLayer(0)->materials)
            for (Object* object : mesh->GetLayer(0)->materials->objects)
                if (auto* material = dynamic_cast<SurfaceMaterial*>(object))
                    materials.push_back(material);
        for (const SurfaceMaterial* material : materials) {
            if (!material)
                continue;
            const bool known = ids_.count(material) != 0;
            const int64_t materialId = Id(material);
            connections_.push_back({materialId, id, ""});
            if (known)
                continue;
            materials_.push_back(material);
            for (const auto& [property, source] : material->sources)
                AddTexture(dynamic_cast<const Texture*>(source), materialId, property.c_str());
        }
        // Textures of the layer go to the node's materials by their channel.
        if (mesh && mesh->GetLayer(0))
            for (const auto& [channel, element] : mesh->GetLayer(0)->textures)
                for (const Object* object : element.objects) {
                    const auto* texture = dynamic_cast<const Texture*>(object);
                    if (!texture)
                        continue;
                    const char* property = FbxTextChannelProperty(channel);
                    if (materials.empty() || !property) {
                        if (ids_.find(texture) == ids_.end())
                            textures_.push_back(texture);
                        Id(texture);
                    }
                    else
                        for (const SurfaceMaterial* material : materials)
                            AddTexture(texture, Id(material), property);
                    textureUVSets_[texture] = channel;
                }
        for (const Node* child : node->children)
            Collect(child, id, depth + 1);
    }

    void Header()
    {
        out_.Comment("FBX 7.4.0 project file");
        out_.Comment("----------------------------------------------------");
        out_.Blank();
        out_.Begin("FBXHeaderExtension");
        out_.Line("FBXHeaderVersion", {"1003"});
        out_.Line("FBXVersion", {"7400"});
        out_.Line("Creator", {FbxTextEmitter::Text("Quarn")});
        out_.End();
        out_.Line("Creator", {FbxTextEmitter::Text("Quarn")});
        out_.Begin("GlobalSettings");
        out_.Line("Version", {"1000"});
        out_.Begin("Properties70");
        const auto integer = [&](const char* name, int value) {
            out_.Property(name, "int", "Integer", "", {FbxTextEmitter::Integer(value)});
        };
        integer("UpAxis", 1);
        integer("UpAxisSign", 1);
        integer("FrontAxis", 2);
        integer("FrontAxisSign", 1);
        integer("CoordAxis", 0);
        integer("CoordAxisSign", 1);
        integer("OriginalUpAxis", 1);
        integer("OriginalUpAxisSign", 1);
        out_.Property("UnitScaleFactor", "double", "Number", "", {"1"});
        out_.Property("OriginalUnitScaleFactor", "double", "Number", "", {"1"});
        out_.Property("TimeMode", "enum", "", "", {"6"});
        out_.End();
        out_.End();
        out_.Begin("Documents");
        out_.Line("Count", {"1"});
        out_.Begin("Document", {FbxTextEmitter::Integer(Id(&scene_)), FbxTextEmitter::Text(scene_.name),
                                FbxTextEmitter::Text("Scene")});
        out_.Begin("Properties70");
        out_.Property("SourceObject", "object", "", "", {});
        out_.Property("ActiveAnimStackName", "KString", "", "", {FbxTextEmitter::Text("")});
        out_.End();
        out_.Line("RootNode", {"0"});
        out_.End();
        out_.End();
        out_.Begin("References");
        out_.End();
    }

    // One object type of the definitions with its template of default properties.
    void Definition(const char* type, size_t count, const char* templateName, void (CFbxTextScene::*defaults)())
    {
        out_.Begin("ObjectType", {FbxTextEmitter::Text(type)});
        out_.Line("Count", {FbxTextEmitter::Integer(int64_t(count))});
        if (templateName) {
            out_.Begin("PropertyTemplate", {FbxTextEmitter::Text(templateName)});
            out_.Begin("Properties70");
            (this->*defaults)();
            out_.End();
            out_.End();
        }
        out_.End();
    }

    // The kit's own class templates, typed as the objects' properties are.
    void ModelDefaults()
    {
        for (const auto& [name, values] : Node::Defaults())
            out_.Property(name, name.rfind("Lcl ", 0) == 0 ? name : "Visibility", "", "A", Written(values));
        out_.Property("InheritType", "enum", "", "", {"0"});
        out_.Property("RotationOrder", "enum", "", "", {"0"});
    }

    void GeometryDefaults()
    {
        out_.Property("Color", "ColorRGB", "Color", "", {"0.8", "0.8", "0.8"});
        out_.Property("Primary Visibility", "bool", "", "", {"1"});
        out_.Property("Casts Shadows", "bool", "", "", {"1"});
        out_.Property("Receive Shadows", "bool", "", "", {"1"});
    }

    void MaterialDefaults()
    {
        out_.Property("ShadingModel", "KString", "", "", {FbxTextEmitter::Text("Phong")});
        for (const auto& [name, values] : SurfacePhong::Defaults())
            NumberProperty(name, values);
    }

    void TextureDefaults()
    {
        out_.Property("TextureTypeUse", "enum", "", "", {"0"});
        out_.Property("AlphaSource", "enum", "", "", {"2"});
        out_.Property("Texture alpha", "Number", "", "A", {"1"});
        out_.Property("UVSet", "KString", "", "", {FbxTextEmitter::Text("default")});
        out_.Property("UseMaterial", "bool", "", "", {"0"});
    }

    void VideoDefaults()
    {
        out_.Property("Path", "KString", "XRefUrl", "", {FbxTextEmitter::Text("")});
    }

    void LightDefaults()
    {
        for (const auto& [name, values] : Light::Defaults())
            NumberProperty(name, values);
        out_.Property("FileName", "KString", "", "", {FbxTextEmitter::Text("")});
    }

    void Definitions()
    {
        size_t geometries = 0, lights = 0;
        for (const Node* node : nodes_) {
            geometries += dynamic_cast<const Mesh*>(node->attribute) && node->attributeType == kAttributeMesh;
            lights += dynamic_cast<const Light*>(node->attribute) && node->attributeType == kAttributeLight;
        }
        out_.Begin("Definitions");
        out_.Line("Version", {"100"});
        out_.Line("Count", {FbxTextEmitter::Integer(int64_t(1 + nodes_.size() + geometries + materials_.size() +
                                                            2 * textures_.size() + lights))});
        Definition("GlobalSettings", 1, nullptr, nullptr);
        Definition("Model", nodes_.size(), "FbxNode", &CFbxTextScene::ModelDefaults);
        Definition("Geometry", geometries, "FbxMesh", &CFbxTextScene::GeometryDefaults);
        Definition("Material", materials_.size(), "FbxSurfacePhong", &CFbxTextScene::MaterialDefaults);
        Definition("Texture", textures_.size(), "FbxFileTexture", &CFbxTextScene::TextureDefaults);
        Definition("Video", textures_.size(), "FbxVideo", &CFbxTextScene::VideoDefaults);
        Definition("NodeAttribute", lights, "FbxLight", &CFbxTextScene::LightDefaults);
        out_.End();
    }

    // A layer element's values for the kept corners: "Direct" by corner, otherwise by the index.
    void ElementValues(const LayerElement& element, const std::vector<int64_t>& corners, size_t components,
                       const char* valuesName, const char* indexName)
    {
        std::vector<double> values;
        if (element.reference == kRefDirect) {
            values.reserve(corners.size() * components);
            for (const int64_t n : corners)
                for (size_t i = 0; i < components; ++i)
                    values.push_back(size_t(n) < element.direct.size() ? element.direct[size_t(n)][i] : 0.0);
            out_.Array(valuesName, values);
            return;
        }
        values.reserve(element.direct.size() * components);
        for (const auto& v : element.direct)
            for (size_t i = 0; i < components; ++i)
                values.push_back(v[i]);
        out_.Array(valuesName, values);
        std::vector<int64_t> index;
        index.reserve(corners.size());
        for (const int64_t n : corners) {
            const int32_t at = size_t(n) < element.index.size() ? element.index[size_t(n)] : 0;
            index.push_back(at >= 0 && size_t(at) < element.direct.size() ? at : 0);
        }
        out_.Array(indexName, index);
    }

    void WriteGeometry(const Node& node, const Mesh& mesh)
    {
        out_.Begin("Geometry", {FbxTextEmitter::Integer(Id(&mesh)), FbxTextEmitter::Text("Geometry::" + mesh.name),
                                FbxTextEmitter::Text("Mesh")});
        std::vector<double> points;
        points.reserve(mesh.controlPoints.size() * 3);
        for (const auto& p : mesh.controlPoints)
            points.insert(points.end(), {p[0], p[1], p[2]});
        out_.Array("Vertices", points);
        // Polygons of at least three good corners; the last corner is written as -i-1.
        std::vector<int64_t> indices, corners;
        std::vector<size_t> polygons;
        for (size_t p = 0; p < mesh.polygons.size(); ++p) {
            const PolygonCorners& polygon = mesh.polygons[p];
            bool good = polygon.size() >= 3;
            for (const int32_t c : polygon)
                good = good && c >= 0 && size_t(c) < mesh.controlPoints.size();
            if (!good)
                continue;
            polygons.push_back(p);
            for (size_t k = 0; k < polygon.size(); ++k) {
                indices.push_back(k + 1 == polygon.size() ? -int64_t(polygon[k]) - 1 : polygon[k]);
                corners.push_back(mesh.PolygonVertexNumber(p, k));
            }
        }
        out_.Array("PolygonVertexIndex", indices);
        out_.Line("GeometryVersion", {"124"});
        struct SLayerEntry {
            const char* type;
            int index;
        };
        std::vector<SLayerEntry> entries;
        const Layer* layer = mesh.GetLayer(0);
        if (layer && layer->normals) {
            out_.Begin("LayerElementNormal", {"0"});
            out_.Line("Version", {"101"});
            out_.Line("Name", {FbxTextEmitter::Text(layer->normals->name)});
            out_.Line("MappingInformationType", {FbxTextEmitter::Text("ByPolygonVertex")});
            out_.Line("ReferenceInformationType", {FbxTextEmitter::Text(FbxTextReference(layer->normals->reference == kRefDirect ? kRefDirect : kRefIndexToDirect))});
            ElementValues(*layer->normals, corners, 3, "Normals", "NormalsIndex");
            out_.End();
            entries.push_back({"LayerElementNormal", 0});
        }
        int uvIndex = 0;
        if (layer)
            for (const auto& [channel, element] : layer->uvs) {
                if (element.direct.empty())
                    continue; // nothing for an index to point at
                out_.Begin("LayerElementUV", {FbxTextEmitter::Integer(uvIndex)});
                out_.Line("Version", {"101"});
                out_.Line("Name", {FbxTextEmitter::Text(UVSetName(channel))});
                out_.Line("MappingInformationType", {FbxTextEmitter::Text("ByPolygonVertex")});
                out_.Line("ReferenceInformationType", {FbxTextEmitter::Text(FbxTextReference(element.reference == kRefDirect ? kRefDirect : kRefIndexToDirect))});
                ElementValues(element, corners, 2, "UV", "UVIndex");
                out_.End();
                entries.push_back({"LayerElementUV", uvIndex++});
            }
        // A node with materials and no element of them: all polygons take the first.
        LayerElement allFirst;
        allFirst.mapping = kMapAllSame;
        const LayerElement* materials = layer && layer->materials ? layer->materials.get()
                                         : !node.materials.empty() ? &allFirst
                                                                   : nullptr;
        if (materials) {
            const LayerElement& element = *materials;
            out_.Begin("LayerElementMaterial", {"0"});
            out_.Line("Version", {"101"});
            out_.Line("Name", {FbxTextEmitter::Text(element.name)});
            const bool allSame = element.mapping == kMapAllSame;
            out_.Line("MappingInformationType", {FbxTextEmitter::Text(allSame ? "AllSame" : "ByPolygon")});
            out_.Line("ReferenceInformationType", {FbxTextEmitter::Text("IndexToDirect")});
            std::vector<int64_t> index;
            if (allSame) {
                index.push_back(element.index.empty() ? 0 : std::max(element.index[0], 0));
            } else {
                for (const size_t p : polygons)
                    index.push_back(p < element.index.size() ? std::max(element.index[p], 0) : 0);
            }
            out_.Array("Materials", index);
            out_.End();
            entries.push_back({"LayerElementMaterial", 0});
        }
        int textureIndex = 0;
        if (layer)
            for (const auto& [channel, element] : layer->textures) {
                out_.Begin("LayerElementTexture", {FbxTextEmitter::Integer(textureIndex)});
                out_.Line("Version", {"101"});
                out_.Line("Name", {FbxTextEmitter::Text(element.name)});
                out_.Line("MappingInformationType", {FbxTextEmitter::Text(FbxTextMapping(element.mapping))});
                out_.Line("ReferenceInformationType", {FbxTextEmitter::Text("IndexToDirect")});
                out_.Line("BlendMode", {FbxTextEmitter::Text("Translucent")});
                out_.Line("TextureAlpha", {"1"});
                std::vector<int64_t> index(element.objects.empty() ? 0 : 1, 0);
                out_.Array("TextureId", index);
                out_.End();
                entries.push_back({"LayerElementTexture", textureIndex++});
            }
        out_.Begin("Layer", {"0"});
        out_.Line("Version", {"100"});
        for (const SLayerEntry& entry : entries) {
            out_.Begin("LayerElement");
            out_.Line("Type", {FbxTextEmitter::Text(entry.type)});
            out_.Line("TypedIndex", {FbxTextEmitter::Integer(entry.index)});
            out_.End();
        }
        out_.End();
        out_.End();
    }

    static std::string UVSetName(int32_t channel)
    {
        const char* property = FbxTextChannelProperty(channel);
        return property ? std::string(property) + "_UV" : "UV" + std::to_string(channel);
    }

    void WriteModel(const Node& node)
    {
        const char* kind = "Null";
        if (node.attribute && node.attributeType == kAttributeMesh && dynamic_cast<const Mesh*>(node.attribute))
            kind = "Mesh";
        else if (node.attribute && node.attributeType == kAttributeLight && dynamic_cast<const Light*>(node.attribute))
            kind = "Light";
        out_.Begin("Model", {FbxTextEmitter::Integer(Id(&node)), FbxTextEmitter::Text("Model::" + node.name),
                             FbxTextEmitter::Text(kind)});
        out_.Line("Version", {"232"});
        out_.Begin("Properties70");
        const auto vector = [&](const char* name, double fallback) {
            Values values;
            for (size_t i = 0; i < 3; ++i)
                values.push_back(FbxTextEmitter::Number(node.Number(name, i, fallback)));
            out_.Property(name, name, "", "A", values);
        };
        // The values as the scene holds them.
        vector("Lcl Translation", 0);
        vector("Lcl Rotation", 0);
        vector("Lcl Scaling", 1);
        out_.Property("DefaultAttributeIndex", "int", "Integer", "", {"0"});
        out_.Property("InheritType", "enum", "", "", {"1"});
        out_.End();
        out_.Line("Shading", {"T"});
        out_.Line("Culling", {FbxTextEmitter::Text("CullingOff")});
        out_.End();
    }

    static Values Written(const std::vector<double>& values)
    {
        Values written;
        for (const double v : values)
            written.push_back(FbxTextEmitter::Number(v));
        return written;
    }

    // A number property in a Properties70 block, typed by its name and size.
    void NumberProperty(const std::string& name, const std::vector<double>& values)
    {
        if (FbxTextIsBool(name))
            out_.Property(name, "bool", "", "", {values.empty() || values[0] == 0 ? "0" : "1"});
        else if (FbxTextIsEnum(name))
            out_.Property(name, "enum", "", "", {FbxTextEmitter::Integer(values.empty() ? 0 : int64_t(values[0]))});
        else if (values.size() == 3 && name.size() >= 5 && name.compare(name.size() - 5, 5, "Color") == 0)
            out_.Property(name, "Color", "", "A", Written(values));
        else if (values.size() == 3)
            out_.Property(name, "Vector3D", "Vector", "", Written(values));
        else
            out_.Property(name, "Number", "", "A", Written(values));
    }

    // The properties an object holds itself.
    void ObjectProperties(const Object& object)
    {
        for (const auto& [name, values] : object.numbers)
            NumberProperty(name, values);
        for (const auto& [name, text] : object.texts)
            out_.Property(name, "KString", "", "", {FbxTextEmitter::Text(text)});
    }

    void WriteMaterial(const SurfaceMaterial& material)
    {
        const char* shading = dynamic_cast<const SurfacePhong*>(&material) ? "phong" : "lambert";
        out_.Begin("Material", {FbxTextEmitter::Integer(Id(&material)), FbxTextEmitter::Text("Material::" + material.name),
                                FbxTextEmitter::Text("")});
        out_.Line("Version", {"102"});
        out_.Line("ShadingModel", {FbxTextEmitter::Text(shading)});
        out_.Line("MultiLayer", {"0"});
        out_.Begin("Properties70");
        out_.Property("ShadingModel", "KString", "", "", {FbxTextEmitter::Text(shading)});
        ObjectProperties(material);
        out_.End();
        out_.End();
    }

    void WriteTexture(const Texture& texture)
    {
        const int64_t id = Id(&texture);
        const std::string relative = FbxTextBaseName(texture.fileName);
        out_.Begin("Texture", {FbxTextEmitter::Integer(id), FbxTextEmitter::Text("Texture::" + texture.name),
                               FbxTextEmitter::Text("")});
        out_.Line("Type", {FbxTextEmitter::Text("TextureVideoClip")});
        out_.Line("Version", {"202"});
        out_.Line("TextureName", {FbxTextEmitter::Text("Texture::" + texture.name)});
        out_.Begin("Properties70");
        const auto uvSet = textureUVSets_.find(&texture);
        if (uvSet != textureUVSets_.end())
            out_.Property("UVSet", "KString", "", "", {FbxTextEmitter::Text(UVSetName(uvSet->second))});
        out_.Property("UseMaterial", "bool", "", "", {"1"});
        out_.End();
        out_.Line("Media", {FbxTextEmitter::Text("Video::" + texture.name)});
        out_.Line("FileName", {FbxTextEmitter::Text(texture.fileName)});
        out_.Line("RelativeFilename", {FbxTextEmitter::Text(relative)});
        out_.Line("ModelUVTranslation", {"0", "0"});
        out_.Line("ModelUVScaling", {"1", "1"});
        out_.Line("Texture_Alpha_Source", {FbxTextEmitter::Text("None")});
        out_.Line("Cropping", {"0", "0", "0", "0"});
        out_.End();

        const int64_t video = nextId_++;
        connections_.push_back({video, id, ""});
        out_.Begin("Video", {FbxTextEmitter::Integer(video), FbxTextEmitter::Text("Video::" + texture.name),
                             FbxTextEmitter::Text("Clip")});
        out_.Line("Type", {FbxTextEmitter::Text("Clip")});
        out_.Begin("Properties70");
        out_.Property("Path", "KString", "XRefUrl", "", {FbxTextEmitter::Text(texture.fileName)});
        out_.End();
        out_.Line("UseMipMap", {"0"});
        out_.Line("Filename", {FbxTextEmitter::Text(texture.fileName)});
        out_.Line("RelativeFilename", {FbxTextEmitter::Text(relative)});
        if (embed_) {
            std::vector<unsigned char> content;
            if (std::FILE* file = std::fopen(texture.fileName.c_str(), "rb")) {
                unsigned char chunk[65536];
                size_t got = 0;
                while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                    content.insert(content.end(), chunk, chunk + got);
                std::fclose(file);
            }
            if (!content.empty())
                out_.Content(content);
        }
        out_.End();
    }

    void WriteLight(const Light& light)
    {
        out_.Begin("NodeAttribute", {FbxTextEmitter::Integer(Id(&light)),
                                     FbxTextEmitter::Text("NodeAttribute::" + light.name), FbxTextEmitter::Text("Light")});
        out_.Begin("Properties70");
        ObjectProperties(light);
        // The names of the 2011 files beside those of the 2010 ones.
        if (!light.numbers.count("InnerAngle") && light.numbers.count("HotSpot"))
            out_.Property("InnerAngle", "Number", "", "A", {FbxTextEmitter::Number(light.Number("HotSpot"))});
        if (!light.numbers.count("OuterAngle") && light.numbers.count("Cone angle"))
            out_.Property("OuterAngle", "Number", "", "A", {FbxTextEmitter::Number(light.Number("Cone angle"))});
        out_.End();
        out_.Line("TypeFlags", {FbxTextEmitter::Text("Light")});
        out_.Line("GeometryVersion", {"124"});
        out_.Line("NodeAttributeName", {FbxTextEmitter::Text("NodeAttribute::" + light.name)});
        out_.End();
    }

    void Connections()
    {
        out_.Begin("Connections");
        for (const SConnection& c : connections_) {
            if (c.property.empty())
                out_.Line("C", {FbxTextEmitter::Text("OO"), FbxTextEmitter::Integer(c.from), FbxTextEmitter::Integer(c.to)});
            else
                out_.Line("C", {FbxTextEmitter::Text("OP"), FbxTextEmitter::Integer(c.from), FbxTextEmitter::Integer(c.to),
                                FbxTextEmitter::Text(c.property)});
        }
        out_.End();
    }

    const Scene& scene_;
    FbxTextEmitter& out_;
    bool embed_ = false;
    int64_t nextId_ = 1000000;
    std::map<const void*, int64_t> ids_;
    std::vector<const Node*> nodes_;
    std::vector<const SurfaceMaterial*> materials_;
    std::vector<const Texture*> textures_;
    std::map<const Texture*, int32_t> textureUVSets_;
    std::vector<SConnection> connections_;
};

} // namespace

bool WriteFbxText(const std::string& path, const Scene& scene)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool good = false;
    {
        FbxTextEmitter out(file);
        CFbxTextScene(scene, out).Write();
        good = out.Good();
    }
    good = std::fclose(file) == 0 && good;
    if (!good)
        (void)std::remove(path.c_str());
    return good;
}

} // namespace scenekit
