#pragma once
// What the LWOB and LWO2 readers share: one host mesh per surface through the material-mesh
// cache, polygons cut into triangles with their corner order reversed (LightWave faces turn the
// other way), the scene's ambient intensity and shadow options, and the end of an object.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/files/PluginAbi.h"

struct LwscObject;
struct PolygonTriangulator;

class LwMeshBuilder {
public:
    LwMeshBuilder(const PluginHostTable* host, PluginDoc doc, const LwscObject* scene);
    ~LwMeshBuilder();
    LwMeshBuilder(const LwMeshBuilder&) = delete;
    LwMeshBuilder& operator=(const LwMeshBuilder&) = delete;

    // The mesh of the surface (null name: a surface the file does not list); 0 or 10002.
    int32_t MeshFor(const char* surfaceName, PluginObject& mesh);
    // Cuts the polygon (point indices in file order) into triangles of the mesh: 0, or 10002 when
    // memory or the host fails. A polygon naming a point beyond the table makes nothing; of a
    // polygon of more than 256 corners the first 256 are kept.
    int32_t EmitPolygon(PluginObject mesh, const uint32_t* corners, size_t count, const std::vector<float>& points,
                        int64_t& triangles);
    // Attributes 19, 17 and 18 from the scene object's shadow options.
    void SetShadowOptions(PluginObject mesh) const;
    // The scene's ambient intensity (0 for a stand-alone object).
    float AmbientIntensity() const;

    // Progress with the text; false when the user cancels.
    bool ShowProgress(const char* text, int64_t done, int64_t total) const;

    // Finishes the meshes and ends the import of the object: "group" names the group, fit for a
    // stand-alone object. The object made (group or single mesh), or null.
    PluginObject EndObject(const char* group);

private:
    const PluginHostTable* host_;
    PluginDoc doc_;
    const LwscObject* scene_;
    std::unique_ptr<PolygonTriangulator> triangulator_;
};

// A float from a file as an integer within lo..hi, truncated; not a number gives lo.
inline int32_t LwTruncate(float v, float lo, float hi) { return !(v > lo) ? int32_t(lo) : !(v < hi) ? int32_t(hi) : int32_t(v); }

// Clamps a level to 0..255.
inline int32_t LwLevel(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }
