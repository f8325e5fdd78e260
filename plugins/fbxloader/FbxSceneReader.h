#pragma once
// Imports an FBX or COLLADA scene through the scene kit: every mesh node becomes host triangle
// meshes (one per material of the node, gathered into one group named after the node) with the
// node's transform, material colours and picture textures; every light node a host light.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SceneKit.h"
#include "quarn/files/PluginAbi.h"

// Texts of the plug-in's string table.
bool LoadFbxLoaderString(int32_t number, char* dst, size_t size);

// True when the path ends in ".dae" or ".fbx", compared exactly.
bool ProbeFbxFile(const char* path);

// The 4x4 matrix (row-vector convention) of a node's "Lcl Translation", "Lcl Rotation" (degrees,
// applied x, then y, then z) and "Lcl Scaling".
scenekit::XMatrix NodeLocalMatrix(const scenekit::Node& node);
// Twelve floats: rows 0 to 3, columns 0 to 2.
void XMatrixToHostMatrix(const scenekit::XMatrix& matrix, float out[12]);
// The host channel flags a texture of a kit channel property feeds; 0 for another name.
uint32_t FbxTextureChannelFlags(const std::string& property);

class FbxSceneReader {
public:
    FbxSceneReader(const PluginHostTable* host, const PluginFileTypeRecord* record);

    // Opens the file into the scene: 0; 10000 when the kit cannot read it.
    int32_t OpenFbxScene();
    // Walks the scene's nodes: 0 whatever the nodes give.
    int32_t ImportFbxScene();

    int32_t ImportFbxNode(scenekit::Node& node, PluginObject parent, PluginObject* produced);
    int32_t ImportFbxMesh(scenekit::Node& node, scenekit::Mesh& mesh, PluginObject parent, PluginObject* last);
    int32_t ImportFbxLight(scenekit::Node& node, scenekit::Light& light);
    void ApplyFbxMaterial(scenekit::Node& node, size_t m, PluginObject mesh);
    void ApplyFbxTextures(scenekit::Node& node, size_t m, PluginObject mesh);

private:
    // Loads a picture by file name beside the imported file's location; 0 on success.
    int32_t LoadPicture(const std::string& fileName, PluginImageRecord& image);

    const PluginHostTable* host_;
    const PluginFileTypeRecord* record_;
    PluginDoc doc_ = nullptr;
    scenekit::Scene scene_;
    char openingText_[64] = {};
};

// The import selector: a fresh reader opens the record's file and imports it.
int32_t ImportFbxFile(const PluginHostTable* host, const PluginFileTypeRecord* record);
