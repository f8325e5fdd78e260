#pragma once
// Imports an FBX or COLLADA scene through the scene kit: every mesh node becomes host triangle
// meshes (one per material of the node) in world coordinates, with the material colours and
// picture textures, all gathered, fitted and placed as one import named after the file; every
// light node a host light.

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
uint32_t TextureChannelFlags(const std::string& property);

// The record a picture is applied with (HostApplyImage): mapping kind 2, 64, the channel flags.
using TextureMappingRecord = PluginTextureMapping;

class FbxSceneReader {
public:
    FbxSceneReader(const PluginHostTable* host, const PluginFileTypeRecord* record);
    // Removes the folder the file's own pictures were taken out into.
    ~FbxSceneReader();
    FbxSceneReader(const FbxSceneReader&) = delete;
    FbxSceneReader& operator=(const FbxSceneReader&) = delete;

    // Takes the opening text of the progress window from the string table: 0.
    int32_t InitFbxSceneReader();
    // Opens the file into the scene, the pictures it carries taken out into a temporary folder
    // of the reader's own: 0; 10000 when the kit cannot read it.
    int32_t OpenFbxScene();
    // Walks the scene's nodes: 0 whatever the nodes give.
    int32_t ImportFbxScene();

    // A node and its children under the parent's world matrix (row vectors).
    int32_t ImportFbxNode(scenekit::Node& node, const scenekit::XMatrix& parentGlobal, int depth);
    // The node's meshes, one per material, their points in world coordinates.
    int32_t ImportFbxMesh(scenekit::Node& node, scenekit::Mesh& mesh, const scenekit::XMatrix& global);
    int32_t ImportFbxLight(scenekit::Node& node, scenekit::Light& light, const scenekit::XMatrix& global);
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

// A new reader, set up, with the record's file opened into its scene: 0, 10002 when it cannot be
// made, or the opening's error (the reader is then gone).
int32_t CreateFbxSceneReader(const PluginHostTable* host, const PluginFileTypeRecord* record,
                             std::unique_ptr<FbxSceneReader>& reader);
// The import selector: a fresh reader opens the record's file and imports it.
int32_t ImportFbxFile(const PluginHostTable* host, const PluginFileTypeRecord* record);
