#pragma once
// Exports the objects the host hands over (triangle meshes with their material and texture maps,
// and lights) into one FBX or COLLADA file through the scene kit: the begin step makes the
// scene, each object adds a node under its root, the finish step writes the file by the
// target's extension.

#include <array>
#include <cstdint>
#include <string>

#include "platform/SceneKit.h"
#include "quarn/files/PluginAbi.h"

bool LoadFbxSaverString(int32_t number, char* dst, size_t size);

// The kit texture channel of a host map kind, and the map's channel name.
int32_t TextureChannelForMap(int32_t kind);
const char* TextureChannelName(int32_t kind);
// The bitmap file of a map: the target's folder, the map's file name, the extension "bmp".
std::string BitmapPathForMap(const char* mapName, const std::string& targetPath);

class FbxSceneWriter {
public:
    FbxSceneWriter(const PluginHostTable* host, PluginExportRecord* record);

    // The scene, the texts with flag bit 0, and the embedding by the target's extension.
    int32_t BeginSceneExport();
    // One object: 0, 10021, 10022, 10026 or a host code.
    int32_t ExportFbxObject();
    int32_t ExportFbxMesh();
    int32_t ExportFbxMaterial();
    int32_t ExportTextureMaps();
    int32_t ExportFbxLight();
    // Writes the scene: true when the kit wrote it.
    bool WriteFbxScene();

    // The record of the current step (the host may hand over another one each time).
    void Use(PluginExportRecord* record) { record_ = record; }
    const scenekit::Scene& Scene() const { return scene_; }
    bool Embedded() const { return embedded_; }

private:
    int32_t Progress(int32_t text, int32_t done, int32_t total);
    void ExportTextureChannel(scenekit::Mesh& mesh, int32_t kind);
    scenekit::Texture* CreateFbxTexture(int32_t kind, const std::string& name);
    // Runs the host's map services for the base name: 0 or 10022.
    int32_t MakeMaps(const char* baseName, PluginImageRecord* maps, PluginImageRecord* extra);
    std::string TargetPath() const;
    void Place(scenekit::Node& node) const;

    const PluginHostTable* host_;
    PluginExportRecord* record_;
    scenekit::Scene scene_;
    char texts_[6][64] = {};
    bool embedded_ = false;
};

// The entry's three export steps over the plug-in's one writer.
int32_t CreateFbxSceneWriter(const PluginHostTable* host, PluginExportRecord* record);
int32_t ExportFbxObject(const PluginHostTable* host, PluginExportRecord* record);
int32_t FinishSceneExport(const PluginHostTable* host, PluginExportRecord* record);
// Whether the plug-in exports the type (for file formats 0 and 1).
bool FbxCanExportType(int32_t format, int32_t type);
