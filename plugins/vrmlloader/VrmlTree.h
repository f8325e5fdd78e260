#pragma once
// The node tree of a VRML 1.0 file as the parser builds it: one `node_header` per node, linked to
// its parent, first child and next sibling, followed by the fields of its kind with their VRML
// defaults. The tree owns every name, text and array; FreeVrmlTree releases it without recursion,
// so any depth of nesting can be freed.

#include <cstdint>
#include <string>
#include <vector>

enum class EVrmlKind : uint8_t {
    Separator, Group, Coordinate3, IndexedFaceSet, MatrixTransform, Rotation, Scale, Translation, Transform,
    Material, Boundary, Portal, Cell, Cube, Cylinder, VisibilityTree, Cone, Sphere, DirectionalLight, PointLight,
    SpotLight, MaterialBinding, NormalBinding, Normal, Texture2, Texture2Transform, TextureCoordinate2,
    WWWAnchor, ShapeHints, TransformSeparator, Switch, LOD, Info,
    Use, // a USE of a DEF name
};
constexpr int kVrmlNodeKinds = 33; // the kinds with a keyword, Separator .. Info

// Values of the enumeration fields, in keyword order within each field.
enum EVrmlCulling : uint8_t { kCullingOn, kCullingOff, kCullingAuto };
enum EVrmlParts : uint8_t { kPartsSides, kPartsTop, kPartsBottom, kPartsAll };
enum EVrmlBinding : uint8_t {
    kBindingDefault, kBindingOverall, kBindingPerPart, kBindingPerPartIndexed, kBindingPerFace,
    kBindingPerFaceIndexed, kBindingPerVertex, kBindingPerVertexIndexed,
};
enum EVrmlOrdering : uint8_t { kOrderingClockwise, kOrderingCounterClockwise, kOrderingUnknown };
enum EVrmlWrap : uint8_t { kWrapRepeat, kWrapClamp };

struct node_header {
    explicit node_header(EVrmlKind k) : kind(k) {}
    virtual ~node_header() = default;
    node_header(const node_header&) = delete;
    node_header& operator=(const node_header&) = delete;

    EVrmlKind kind;
    std::string name;               // DEF name ("" for none); for a USE the name it refers to
    node_header* next = nullptr;    // next sibling
    node_header* child = nullptr;   // first child
    node_header* parent = nullptr;  // enclosing node, null at top level
    int32_t visiting = 0;           // the conversion's mark while the node is being visited
};

struct SVrmlSeparator : node_header {
    using node_header::node_header;
    EVrmlCulling renderCulling = kCullingAuto;
};
struct SVrmlSwitch : node_header {
    SVrmlSwitch() : node_header(EVrmlKind::Switch) {}
    int32_t whichChild = -1;
};
struct SVrmlLOD : node_header {
    SVrmlLOD() : node_header(EVrmlKind::LOD) {}
    std::vector<double> range;
    double center[3] = {0, 0, 0};
};
struct SVrmlBoundary : node_header {
    SVrmlBoundary() : node_header(EVrmlKind::Boundary) {}
    std::string cellA, cellB;
};
struct SVrmlVisibilityTree : node_header {
    SVrmlVisibilityTree() : node_header(EVrmlKind::VisibilityTree) {}
    std::string through, canSeeCell;
};
struct SVrmlCoordinate3 : node_header {
    SVrmlCoordinate3() : node_header(EVrmlKind::Coordinate3) {}
    std::vector<double> point; // 3 per point
};
struct SVrmlIndexedFaceSet : node_header {
    SVrmlIndexedFaceSet() : node_header(EVrmlKind::IndexedFaceSet) {}
    std::vector<int32_t> coordIndex, materialIndex, normalIndex, textureCoordIndex;
};
struct SVrmlMatrixTransform : node_header {
    SVrmlMatrixTransform() : node_header(EVrmlKind::MatrixTransform) {}
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
struct SVrmlRotation : node_header {
    SVrmlRotation() : node_header(EVrmlKind::Rotation) {}
    double rotation[4] = {0, 0, 1, 0};
};
struct SVrmlScale : node_header {
    SVrmlScale() : node_header(EVrmlKind::Scale) {}
    double scaleFactor[3] = {1, 1, 1};
};
struct SVrmlTranslation : node_header {
    SVrmlTranslation() : node_header(EVrmlKind::Translation) {}
    double translation[3] = {0, 0, 0};
};
struct SVrmlTransform : node_header {
    SVrmlTransform() : node_header(EVrmlKind::Transform) {}
    double translation[3] = {0, 0, 0};
    double rotation[4] = {0, 0, 1, 0};
    double scaleFactor[3] = {1, 1, 1};
    double scaleOrientation[4] = {0, 0, 1, 0};
    double center[3] = {0, 0, 0};
};
struct SVrmlMaterial : node_header {
    SVrmlMaterial() : node_header(EVrmlKind::Material) {}
    std::vector<double> ambientColor, diffuseColor, specularColor, emissiveColor; // 3 per colour
    std::vector<double> shininess, transparency;
};
struct SVrmlCube : node_header {
    SVrmlCube() : node_header(EVrmlKind::Cube) {}
    double width = 2, height = 2, depth = 2;
};
struct SVrmlCylinder : node_header {
    explicit SVrmlCylinder(EVrmlKind k) : node_header(k) {} // Cylinder or Cone
    EVrmlParts parts = kPartsAll;
    double radius = 1; // bottomRadius of a Cone
    double height = 2;
};
struct SVrmlSphere : node_header {
    SVrmlSphere() : node_header(EVrmlKind::Sphere) {}
    double radius = 1;
};
struct SVrmlLight : node_header {
    explicit SVrmlLight(EVrmlKind k) : node_header(k) {} // the three light kinds
    bool on = true;
    double intensity = 1;
    double color[3] = {1, 1, 1};
    double direction[3] = {0, 0, -1};
    double location[3] = {0, 0, 1};
    double dropOffRate = 0;
    double cutOffAngle = 0.785398;
};
struct SVrmlBinding : node_header {
    explicit SVrmlBinding(EVrmlKind k) : node_header(k) {} // MaterialBinding or NormalBinding
    EVrmlBinding value = kBindingDefault;
};
struct SVrmlNormal : node_header {
    SVrmlNormal() : node_header(EVrmlKind::Normal) {}
    std::vector<double> vector = {0, 0, 1}; // 3 per normal
};
struct SVrmlTexture2 : node_header {
    SVrmlTexture2() : node_header(EVrmlKind::Texture2) {}
    std::string filename;
    EVrmlWrap wrapS = kWrapRepeat, wrapT = kWrapRepeat;
    int32_t width = 0, height = 0, components = 0;
    std::vector<int32_t> pixels; // width x height words as written
};
struct SVrmlTexture2Transform : node_header {
    SVrmlTexture2Transform() : node_header(EVrmlKind::Texture2Transform) {}
    double translation[2] = {0, 0};
    double rotation = 0;
    double scaleFactor[2] = {1, 1};
    double center[2] = {0, 0};
};
struct SVrmlTextureCoordinate2 : node_header {
    SVrmlTextureCoordinate2() : node_header(EVrmlKind::TextureCoordinate2) {}
    std::vector<double> point = {0, 0}; // 2 per point
};
struct SVrmlShapeHints : node_header {
    SVrmlShapeHints() : node_header(EVrmlKind::ShapeHints) {}
    EVrmlOrdering vertexOrdering = kOrderingUnknown;
    bool solid = false;  // shapeType SOLID
    bool convex = true;  // faceType CONVEX
    double creaseAngle = 0.5;
};
struct SVrmlInfo : node_header {
    static constexpr int kMaxStrings = 10;
    SVrmlInfo() : node_header(EVrmlKind::Info) {}
    std::string string[kMaxStrings];
    int32_t count = 0;
};

// A new node of the kind with its defaults; null when memory runs out.
node_header* NewVrmlNode(EVrmlKind kind);
// Releases the nodes of a top-level list (or a subtree's first node and its siblings) with all
// they own.
void FreeVrmlTree(node_header* first);
