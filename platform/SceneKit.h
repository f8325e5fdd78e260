#pragma once
// The scene kit: the interchange-scene library that the FBX and COLLADA plug-ins read and write
// files with. Its scene graph is plain data of our own, named after the concepts of interchange
// scenes (nodes with a node attribute, meshes with their layers and layer elements, Lambert and
// Phong surfaces, textures and lights, each with properties by name). A manager's importer and
// exporter read and write files through the installed file provider. The plug-in modules install
// the standard provider (platform/scenekit: assimp beneath, our own FBX writer); without one no
// file opens (import answers "no") and no writer is found (export fails). Tests may install their
// own.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace scenekit {

// A matrix of row vectors (rows 0-2 the images of the axes, row 3 the translation).
using XMatrix = std::array<double, 16>;

struct Object;

// A property of an object found by its name: valid when the object has it; its first connected
// source object, if any.
class Property {
public:
    Property(const Object* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    bool IsValid() const;
    // The source object connected at the index (one source per property here); null for none.
    Object* GetSrcObject(int index = 0) const;

private:
    const Object* owner_;
    std::string name_;
};

using PropertyTable = std::map<std::string, std::vector<double>>;

// An object of the scene with named properties: numbers (a list of doubles each), texts, and the
// first connected source object of a property. A number the object does not hold is its class
// template's.
struct Object {
    virtual ~Object() = default;
    std::string name;
    PropertyTable numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, Object*> sources;

    // The default values of the object's class.
    virtual const PropertyTable* Template() const { return nullptr; }
    // Component i of a number property, else of the template's, else the fallback.
    double Number(const std::string& property, size_t i = 0, double fallback = 0.0) const
    {
        auto it = numbers.find(property);
        if (it == numbers.end()) {
            const PropertyTable* defaults = Template();
            if (!defaults || (it = defaults->find(property)) == defaults->end())
                return fallback;
        }
        return i < it->second.size() ? it->second[i] : fallback;
    }
    bool Bool(const std::string& property) const { return Number(property) != 0.0; }
    std::string Text(const std::string& property) const
    {
        const auto it = texts.find(property);
        return it != texts.end() ? it->second : std::string();
    }
    Property FindProperty(const std::string& property) const { return Property(this, property); }
    void Set(const std::string& property, std::vector<double> value) { numbers[property] = std::move(value); }
};

inline bool Property::IsValid() const
{
    if (!owner_)
        return false;
    const PropertyTable* defaults = owner_->Template();
    return owner_->numbers.count(name_) || owner_->texts.count(name_) || owner_->sources.count(name_) ||
           (defaults && defaults->count(name_));
}

inline Object* Property::GetSrcObject(int index) const
{
    if (!owner_ || index != 0)
        return nullptr;
    const auto it = owner_->sources.find(name_);
    return it != owner_->sources.end() ? it->second : nullptr;
}

struct Texture : Object {
    std::string fileName;
    // Further settings, as the writer gives them (their meaning is the library's).
    std::vector<double> settings;
};

// A surface of a shading model neither Lambert nor Phong.
struct SurfaceMaterial : Object {};

struct SurfaceLambert : SurfaceMaterial {
    const PropertyTable* Template() const override { return &Defaults(); }
    static const PropertyTable& Defaults()
    {
        static const PropertyTable defaults = {
            {"EmissiveColor", {0, 0, 0}}, {"EmissiveFactor", {1}},   {"AmbientColor", {0.2, 0.2, 0.2}},
            {"AmbientFactor", {1}},       {"DiffuseColor", {0.8, 0.8, 0.8}}, {"DiffuseFactor", {1}},
            {"BumpFactor", {1}},          {"TransparentColor", {0, 0, 0}}, {"TransparencyFactor", {0}},
            {"DisplacementFactor", {1}},
        };
        return defaults;
    }
};

struct SurfacePhong : SurfaceLambert {
    const PropertyTable* Template() const override { return &Defaults(); }
    static const PropertyTable& Defaults()
    {
        static const PropertyTable defaults = [] {
            PropertyTable table = SurfaceLambert::Defaults();
            table.insert({{"SpecularColor", {0.2, 0.2, 0.2}},
                          {"SpecularFactor", {1}},
                          {"ShininessExponent", {20}},
                          {"ReflectionColor", {0, 0, 0}},
                          {"ReflectionFactor", {1}}});
            return table;
        }();
        return defaults;
    }
};

// What a node carries: a mesh or a light.
struct NodeAttribute : Object {};

struct Light : NodeAttribute {
    const PropertyTable* Template() const override { return &Defaults(); }
    static const PropertyTable& Defaults()
    {
        static const PropertyTable defaults = {
            {"LightType", {0}},          {"CastLightOnObject", {1}},  {"DrawVolumetricLight", {1}},
            {"DrawGroundProjection", {1}}, {"DrawFrontFacingVolumetricLight", {0}}, {"Color", {1, 1, 1}},
            {"Intensity", {100}},        {"HotSpot", {0}},            {"Cone angle", {45}},
            {"InnerAngle", {0}},         {"OuterAngle", {45}},        {"DecayType", {0}},
            {"EnableFarAttenuation", {0}}, {"FarAttenuationEnd", {0}}, {"CastShadows", {0}},
            {"ShadowColor", {0, 0, 0}},
        };
        return defaults;
    }
};

// Mapping and reference modes of a layer element.
enum : int32_t { kMapByControlPoint = 1, kMapByPolygonVertex = 2, kMapByPolygon = 3, kMapAllSame = 5 };
enum : int32_t { kRefDirect = 0, kRefIndex = 1, kRefIndexToDirect = 2 };

struct LayerElement {
    std::string name;
    int32_t mapping = kMapByPolygonVertex;
    int32_t reference = kRefDirect;
    std::vector<std::array<double, 4>> direct;
    std::vector<int32_t> index;
    std::vector<Object*> objects; // materials or textures of the element
};
struct LayerElementNormal : LayerElement {};
struct LayerElementUV : LayerElement {};
struct LayerElementMaterial : LayerElement {};
struct LayerElementTexture : LayerElement {};

// Texture channels of the library (their numbers).
enum : int32_t {
    kChannelDiffuse = 13,
    kChannelDiffuseFactor = 14,
    kChannelAmbient = 17,
    kChannelAmbientFactor = 18,
    kChannelSpecular = 19,
    kChannelSpecularFactor = 20,
    kChannelBump = 23,
    kChannelTransparent = 24,
    kChannelTransparencyFactor = 25,
    kChannelReflectionFactor = 27,
};

struct Layer {
    std::unique_ptr<LayerElementNormal> normals;
    std::unique_ptr<LayerElementMaterial> materials;
    std::map<int32_t, LayerElementUV> uvs;           // by texture channel
    std::map<int32_t, LayerElementTexture> textures; // by texture channel
};

// A polygon's control point numbers: up to four (triangles and quads, nearly every polygon of a
// file) held in place, more on the heap, so that a mesh of many small polygons makes and frees
// no memory for each.
class PolygonCorners {
public:
    using value_type = int32_t;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;

    PolygonCorners() = default;
    PolygonCorners(std::initializer_list<int32_t> corners) { Assign(corners.begin(), corners.size()); }
    PolygonCorners(const std::vector<int32_t>& corners) { Assign(corners.data(), corners.size()); }
    PolygonCorners(const PolygonCorners& other) { Assign(other.data(), other.size()); }
    PolygonCorners(PolygonCorners&& other) noexcept { Take(other); }
    PolygonCorners& operator=(const PolygonCorners& other)
    {
        if (this != &other) {
            size_ = 0;
            Assign(other.data(), other.size());
        }
        return *this;
    }
    PolygonCorners& operator=(PolygonCorners&& other) noexcept
    {
        if (this != &other) {
            Free();
            Take(other);
        }
        return *this;
    }
    ~PolygonCorners() { Free(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int32_t* data() { return capacity_ > kInPlace ? heap_ : inPlace_; }
    const int32_t* data() const { return capacity_ > kInPlace ? heap_ : inPlace_; }
    int32_t& operator[](size_t k) { return data()[k]; }
    const int32_t& operator[](size_t k) const { return data()[k]; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    void clear() { size_ = 0; }
    void reserve(size_t n)
    {
        if (n <= capacity_)
            return;
        // Past 2^32 corners the count would not fit: refused as memory that cannot be had.
        if (n > UINT32_MAX)
            throw std::bad_alloc();
        auto* grown = new int32_t[n];
        std::memcpy(grown, data(), size_ * sizeof(int32_t));
        if (capacity_ > kInPlace)
            delete[] heap_;
        heap_ = grown;
        capacity_ = uint32_t(n);
    }
    void push_back(int32_t corner)
    {
        if (size_ == capacity_)
            reserve(size_t(capacity_) * 2);
        data()[size_++] = corner;
    }
    bool operator==(const PolygonCorners& other) const
    {
        return size_ == other.size_ && std::equal(begin(), end(), other.begin());
    }
    friend bool operator==(const PolygonCorners& a, const std::vector<int32_t>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    static constexpr uint32_t kInPlace = 4;
    void Assign(const int32_t* corners, size_t n)
    {
        reserve(n);
        if (n)
            std::memcpy(data(), corners, n * sizeof(int32_t));
        size_ = uint32_t(n);
    }
    void Free()
    {
        if (capacity_ > kInPlace)
            delete[] heap_;
        capacity_ = kInPlace;
        size_ = 0;
    }
    void Take(PolygonCorners& other)
    {
        size_ = other.size_;
        capacity_ = other.capacity_;
        if (capacity_ > kInPlace)
            heap_ = other.heap_;
        else
            std::memcpy(inPlace_, other.inPlace_, sizeof inPlace_);
        other.capacity_ = kInPlace;
        other.size_ = 0;
    }

    union {
        int32_t inPlace_[kInPlace] = {};
        int32_t* heap_;
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = kInPlace;
};

struct Mesh : NodeAttribute {
    std::vector<std::array<double, 4>> controlPoints;
    std::vector<PolygonCorners> polygons; // control point numbers
    std::vector<Layer> layers;

    Layer* GetLayer(size_t i) { return i < layers.size() ? &layers[i] : nullptr; }
    const Layer* GetLayer(size_t i) const { return i < layers.size() ? &layers[i] : nullptr; }
    // The running number of corner k of polygon p over all polygons' corners; -1 past them.
    int64_t PolygonVertexNumber(size_t p, size_t k) const
    {
        if (p >= polygons.size() || k >= polygons[p].size())
            return -1;
        // The polygons' first corners, counted once (the polygons do not change while read).
        if (firstCorners_.size() != polygons.size()) {
            firstCorners_.resize(polygons.size());
            int64_t n = 0;
            for (size_t i = 0; i < polygons.size(); ++i) {
                firstCorners_[i] = n;
                n += int64_t(polygons[i].size());
            }
        }
        return firstCorners_[p] + int64_t(k);
    }
    // The normal of polygon p at corner k from layer 0's normal element: false without one.
    bool PolygonVertexNormal(size_t p, size_t k, double out[3]) const;
    // The UV index of polygon p at corner k for a texture channel's UV element of layer 0: -1
    // without one.
    int32_t TextureUVIndex(size_t p, size_t k, int32_t channel) const;

private:
    mutable std::vector<int64_t> firstCorners_;
};

// Node attribute types.
enum : int32_t { kAttributeNone = 0, kAttributeMesh = 4, kAttributeLight = 10 };

struct Node : Object {
    const PropertyTable* Template() const override { return &Defaults(); }
    static const PropertyTable& Defaults()
    {
        static const PropertyTable defaults = {
            {"Lcl Translation", {0, 0, 0}}, {"Lcl Rotation", {0, 0, 0}}, {"Lcl Scaling", {1, 1, 1}}, {"Visibility", {1}}};
        return defaults;
    }
    NodeAttribute* attribute = nullptr;
    int32_t attributeType = kAttributeNone;
    std::vector<Node*> children;
    std::vector<SurfaceMaterial*> materials;
    // The matrix the library keeps for the node.
    XMatrix kept{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t setting = 0;
};

struct Scene {
    std::string name;
    Node* root = nullptr;
    std::vector<std::unique_ptr<Object>> objects;
    // The preparation calls a reader made before it walked the nodes.
    std::vector<std::string> preparations;
    // Settings of a write ("Export|AdvOptGrp|Fbx|EMBEDDED").
    std::map<std::string, bool> settings;
    // Where a reading puts the pictures the file carries, as files its textures name (the
    // reader's own folder, never the file's); empty: they stay in the file and their textures
    // keep the names the file gives.
    std::string mediaFolder;
    // mediaFolder is a pattern for mkdtemp ("/tmp/name-XXXXXX"): the folder is made at the first
    // picture the reading takes out (most files carry none), then named in mediaFolder and this
    // cleared. A folder that cannot be made leaves the pictures in the file.
    bool mediaFolderOnUse = false;

    Scene() { root = Make<Node>(); }
    template <class T>
    T* Make(const std::string& objectName = "")
    {
        auto made = std::make_unique<T>();
        made->name = objectName;
        T* raw = made.get();
        objects.push_back(std::move(made));
        return raw;
    }
};

// Reads and writes files for the kit.
class CFileProvider {
public:
    virtual ~CFileProvider() = default;
    // Reads the file at the path (format -1: by the file) into the scene.
    virtual bool Import(const std::string& path, int32_t format, Scene& scene) = 0;
    // Whether a writer of that format name ("fbx", "dae") exists.
    virtual bool HasWriter(const std::string& format) const = 0;
    virtual bool Export(const std::string& path, const std::string& format, const Scene& scene) = 0;
};

// The installed provider, if any.
inline CFileProvider*& Files()
{
    static CFileProvider* files = nullptr;
    return files;
}

// The kit's manager: the provider its importers and exporters use, the installed one when made.
class SdkManager {
public:
    SdkManager() : files_(Files()) {}
    CFileProvider* FileProvider() const { return files_; }

private:
    CFileProvider* files_;
};

// Reads one file into a scene.
class Importer {
public:
    explicit Importer(const SdkManager& manager) : files_(manager.FileProvider()) {}
    // False without a provider.
    bool Initialize(const std::string& path, int32_t format = -1)
    {
        path_ = path, format_ = format;
        return files_ != nullptr;
    }
    bool Import(Scene& scene) { return files_ && !path_.empty() && files_->Import(path_, format_, scene); }

private:
    CFileProvider* files_;
    std::string path_;
    int32_t format_ = -1;
};

// Writes one scene into a file through the provider's writer of a format.
class Exporter {
public:
    explicit Exporter(const SdkManager& manager) : files_(manager.FileProvider()) {}
    bool HasWriter(const std::string& format) const { return files_ && files_->HasWriter(format); }
    // False when no writer of the format exists.
    bool Initialize(const std::string& path, const std::string& format)
    {
        path_ = path, format_ = format;
        return HasWriter(format);
    }
    bool Export(const Scene& scene) { return HasWriter(format_) && files_->Export(path_, format_, scene); }

private:
    CFileProvider* files_;
    std::string path_, format_;
};

inline bool Mesh::PolygonVertexNormal(size_t p, size_t k, double out[3]) const
{
    const Layer* layer = GetLayer(0);
    if (!layer || !layer->normals)
        return false;
    const LayerElement& e = *layer->normals;
    const int64_t n = PolygonVertexNumber(p, k);
    if (n < 0)
        return false;
    int64_t at = n;
    if (e.reference != kRefDirect)
        at = size_t(n) < e.index.size() ? e.index[size_t(n)] : -1;
    if (at < 0 || size_t(at) >= e.direct.size())
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = e.direct[size_t(at)][size_t(i)];
    return true;
}

inline int32_t Mesh::TextureUVIndex(size_t p, size_t k, int32_t channel) const
{
    const Layer* layer = GetLayer(0);
    if (!layer)
        return -1;
    const auto it = layer->uvs.find(channel);
    if (it == layer->uvs.end())
        return -1;
    const int64_t n = PolygonVertexNumber(p, k);
    if (n < 0)
        return -1;
    if (it->second.reference == kRefDirect)
        return int32_t(n);
    return size_t(n) < it->second.index.size() ? it->second.index[size_t(n)] : -1;
}

} // namespace scenekit
