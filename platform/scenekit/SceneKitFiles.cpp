/*
 * Builds a node's local matrix from its properties and routes scene reading and writing. Exports
 * look their format up in one table, which also answers whether a writer exists, while imports go
 * straight to ReadSceneFile. The provider's methods only forward to these free functions.
 */
#include "platform/scenekit/SceneKitFiles.h"

#include "platform/scenekit/SceneKitMatrix.h"

namespace scenekit {

// ImporterPlaceNode inverts this result to find its residual, so the order of factors here must
// match its split.
XMatrix LclMatrix(const Object& node)
{
    constexpr double kDegree = 3.141592653589793 / 180.0;
    XMatrix scaling = IdentityMatrix(), translation = IdentityMatrix(), rotation = IdentityMatrix();
    for (int i = 0; i < 3; ++i) {
        // Entries 0, 5 and 10 are the diagonal; an absent scaling counts as 1, as 0 would flatten
        // the node.
        scaling[size_t(5 * i)] = node.Number("Lcl Scaling", size_t(i), 1.0);
        translation[size_t(12 + i)] = node.Number("Lcl Translation", size_t(i));
    }
    for (int axis = 0; axis < 3; ++axis) {
        const double a = node.Number("Lcl Rotation", size_t(axis)) * kDegree;
        const double c = std::cos(a), s = std::sin(a);
        XMatrix r = IdentityMatrix();
        // For axis 0, u is 1 and v is 2: y turns towards z.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        // Row vectors: the axis u turns towards v.
        r[size_t(4 * u + u)] = c, r[size_t(4 * u + v)] = s;
        r[size_t(4 * v + u)] = -s, r[size_t(4 * v + v)] = c;
        rotation = MultiplyMatrices(rotation, r);
    }
    return MultiplyMatrices(MultiplyMatrices(scaling, rotation), translation);
}

namespace {

struct SSceneWriter {
    const char* format;
    bool (*write)(const std::string& path, const Scene& scene);
};
// Names match exactly, so "FBX" finds no writer.
constexpr SSceneWriter kSceneWriters[] = {{"fbx", WriteFbxText}, {"dae", WriteColladaFile}};

} // namespace

bool HasSceneWriter(const std::string& format)
{
    for (const SSceneWriter& w : kSceneWriters)
        if (format == w.format)
            return true;
    return false;
}

bool WriteSceneFile(const std::string& path, const std::string& format, const Scene& scene)
{
    for (const SSceneWriter& w : kSceneWriters)
        if (format == w.format)
            return w.write(path, scene);
    // An unknown format and a failed write both give false; HasSceneWriter tells them apart.
    return false;
}

bool CStandardFiles::Import(const std::string& path, [[maybe_unused]] int32_t format, Scene& scene)
{
    return ReadSceneFile(path, scene);
}

bool CStandardFiles::HasWriter(const std::string& format) const
{
    return HasSceneWriter(format);
}

bool CStandardFiles::Export(const std::string& path, const std::string& format, const Scene& scene)
{
    return WriteSceneFile(path, format, scene);
}

CStandardFiles& StandardFiles()
{
    static CStandardFiles files;
    return files;
}

void InstallStandardFiles()
{
    // A provider already installed stays, so repeated calls change nothing.
    if (!Files())
        Files() = &StandardFiles();
}

} // namespace scenekit
