#pragma once
// The scene kit's standard file provider. `Importer` reads FBX 7.1 and later and COLLADA through
// assimp (no post-processing, pivots folded into the node matrices) into a kit scene; what those
// files carry that assimp does not hand on is left absent. `Exporter` is the writer registry:
// "fbx" goes to our own ASCII FBX 7.4 writer, "dae" to assimp's COLLADA writer.

#include <array>
#include <cstdint>
#include <string>

#include "platform/SceneKit.h"

namespace scenekit {

class Importer {
public:
    // False for a file that cannot be read, and for FBX files older than 7.1.
    static bool Import(const std::string& path, SScene& scene);
    // The FBXVersion of an FBX file's first bytes (binary or ASCII), 0 when none is found.
    static int32_t FbxFileVersion(const char* data, size_t size);
};

class Exporter {
public:
    static bool HasWriter(const std::string& format);
    static bool Export(const std::string& path, const std::string& format, const SScene& scene);
};

// The writers behind the registry.
bool WriteFbxText(const std::string& path, const SScene& scene);
bool WriteColladaFile(const std::string& path, const SScene& scene);

// The local matrix of a node from its "Lcl Translation", "Lcl Rotation" (degrees, about x, then y,
// then z) and "Lcl Scaling", row-vector convention.
std::array<double, 16> LclMatrix(const SObject& node);

class CStandardFiles : public CFileProvider {
public:
    bool Import(const std::string& path, int32_t format, SScene& scene) override;
    bool HasWriter(const std::string& format) const override;
    bool Export(const std::string& path, const std::string& format, const SScene& scene) override;
};

CStandardFiles& StandardFiles();
// Makes the standard provider the installed one unless another is installed.
void InstallStandardFiles();

} // namespace scenekit
