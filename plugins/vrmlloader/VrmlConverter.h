#pragma once
// The conversion of a VRML node tree into host objects: a walk in file order with a property
// state in the manner of VRML 1.0 (property nodes change the state, grouping nodes decide how far
// a change reaches, shapes and lights are made with the state in force), then the grouping of the
// face-set objects and the smoothing of meshes without normals.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugins/vrmlloader/VrmlTree.h"
#include "quarn/files/PluginAbi.h"

struct PolygonTriangulator;

// HostSetObjectAttributes selector 30: five groups of a level and a colour (ambient, diffuse,
// specular, transparency, refraction with a fifth colour), then levels 5 (reflection), 6 and 7.
struct PluginMaterialValues {
    float values[23];

    float& Level(int n) { return values[n < 5 ? 4 * n : 15 + n]; }
    float* Colour(int group) { return values + 4 * group + 1; }
};
static_assert(sizeof(PluginMaterialValues) == 23 * sizeof(float));

// The plug-in's texts an import converts with.
struct SVrmlTexts {
    char converting[256] = {};  // "Converting objects"
    char smoothing[256] = {};   // "Smoothing object %d of %d"
    char group[256] = {};       // "VRML Group"
};

using VrmlMatrix = double[4][3]; // rows 0-2 the images of the axes, row 3 the translation

struct VrmlPropertyState {
    const PluginHostTable* host = nullptr;
    PluginDoc doc = nullptr;
    bool link = false;             // make every new object the child of the one before it
    bool rules = true;             // full material and light conversion
    bool counterClockwise = true;  // corner order of faces
    const SVrmlCoordinate3* coordinates = nullptr;
    const SVrmlTextureCoordinate2* textureCoordinates = nullptr;
    const SVrmlNormal* normals = nullptr;
    const SVrmlMaterial* material = nullptr;
    const SVrmlShapeHints* shapeHints = nullptr;
    const SVrmlTexture2* texture = nullptr;
    double textureScale[2] = {1, 1}; // of the current texture coordinates
    EVrmlBinding materialBinding = kBindingDefault;
    EVrmlBinding normalBinding = kBindingDefault;
    VrmlMatrix transform = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    VrmlMatrix textureTransform = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    PluginImageRecord images[2] = {};
    const char* folder = nullptr;  // the VRML file's folder, with its slash, for texture files
    int32_t noNormalsFace = -1;    // face bookkeeping of the face set being converted
    PluginObject lastObject = nullptr;
    int32_t lastError = 0;

    // A copy for a nested list: the face bookkeeping cleared, no last error.
    void CopyFrom(const VrmlPropertyState& other)
    {
        *this = other;
        noNormalsFace = -1;
        lastError = 0;
    }
};

class VrmlConverter {
public:
    VrmlConverter(const PluginHostTable* host, int32_t nodeTotal, const SVrmlTexts& texts);
    ~VrmlConverter();
    VrmlConverter(const VrmlConverter&) = delete;
    VrmlConverter& operator=(const VrmlConverter&) = delete;

    // The whole conversion of the tree whose first top-level node is root; 0 or a code. Texture
    // files named without a folder are looked for in folder (with its slash, or null) first.
    int32_t Convert(node_header* root, bool shiftHeld, const char* folder = nullptr);

    const SVrmlTexts& Texts() const { return texts_; }
    PolygonTriangulator* Triangulator();
    // The lists of the two passes after the walk; false when memory runs out.
    bool AddFaceSetObject(PluginObject object);
    bool AddSmoothing(PluginObject object);

private:
    // Visits the list from root and everything below it; 0 or the code that ended the walk.
    int32_t Visit(node_header* root, VrmlPropertyState& start);
    // A node that neither groups nor refers: property, shape, light or Info.
    int32_t VisitNode(node_header* node, VrmlPropertyState& state);

    const PluginHostTable* host_;
    PluginDoc doc_;
    int32_t total_;
    int32_t progress_ = 0;
    SVrmlTexts texts_;
    std::unordered_map<std::string_view, node_header*> names_;
    std::vector<PluginObject> faceSets_, smoothing_;
    std::unique_ptr<PolygonTriangulator> triangulator_;
};

// The transform composed with a node's matrix: M becomes X times M.
void VrmlComposeTransform(VrmlMatrix& m, const node_header& node);
// The placement record of a matrix: its 12 values in row order, the first of each row negated.
void VrmlPlacementRecord(const VrmlMatrix& m, float out[12]);

// Face sets (into one material mesh per face set, grouped by the host when there are several).
int32_t VrmlConvertFaceSet(VrmlConverter& converter, const SVrmlIndexedFaceSet& node, VrmlPropertyState& state);
void VrmlVisitTextureCoordinate2(const SVrmlTextureCoordinate2& node, VrmlPropertyState& state);

// Materials, primitives and lights.
PluginMaterialValues VrmlMaterialValues(const VrmlPropertyState& state);
// 0 when made (or when only its material or texture failed), else the code that ends the walk.
int32_t VrmlConvertPrimitive(const node_header& node, VrmlPropertyState& state);
int32_t VrmlConvertLight(const SVrmlLight& node, VrmlPropertyState& state);

// Textures.
void VrmlVisitTexture2Transform(const SVrmlTexture2Transform& node, VrmlPropertyState& state);
int32_t VrmlApplyTexture(PluginObject object, VrmlPropertyState& state);
