#pragma once
// The scene kit's standard file provider. It reads FBX 7.1 and later and COLLADA through assimp
// (no post-processing, pivots folded into the node matrices) into a kit scene; what those files
// carry that assimp does not hand on is left absent. Its writer registry sends "fbx" to our own
// ASCII FBX 7.4 writer and "dae" to assimp's COLLADA writer.

#include <array>
#include <cstdint>
#include <string>

#include "platform/SceneKit.h"

namespace scenekit {

// Reads FBX 7.1 and later and COLLADA through assimp (ASCII FBX converted into the binary form
// first, which assimp reads in a fraction of the memory): false for a file that cannot be read or
// damaged text, and for FBX files older than 7.1.
bool ReadSceneFile(const std::string& path, Scene& scene);
// The FBXVersion of an FBX file's first bytes (binary or ASCII), 0 when none is found.
int32_t FbxFileVersion(const char* data, size_t size);

// The writer registry: whether a writer of the format exists, and a write through it.
bool HasSceneWriter(const std::string& format);
bool WriteSceneFile(const std::string& path, const std::string& format, const Scene& scene);

// The writers behind the registry.
bool WriteFbxText(const std::string& path, const Scene& scene);
bool WriteColladaFile(const std::string& path, const Scene& scene);

// The local matrix of a node from its "Lcl Translation", "Lcl Rotation" (degrees, about x, then y,
// then z) and "Lcl Scaling", row-vector convention.
XMatrix LclMatrix(const Object& node);

class CStandardFiles : public CFileProvider {
public:
    bool Import(const std::string& path, int32_t format, Scene& scene) override;
    bool HasWriter(const std::string& format) const override;
    bool Export(const std::string& path, const std::string& format, const Scene& scene) override;
};

CStandardFiles& StandardFiles();
// Makes the standard provider the installed one unless another is installed.
void InstallStandardFiles();

} // namespace scenekit
