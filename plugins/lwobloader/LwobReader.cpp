// Objects in the older LWOB layout: points, surface names, polygons with their surface numbers
// and surface descriptions of 16-bit levels.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "plugins/common/MaterialMeshCache.h"
#include "plugins/lwobloader/LwChunks.h"
#include "plugins/lwobloader/LwMeshes.h"
#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/LwScene.h"
#include "plugins/lwobloader/LwStrings.h"

namespace {

struct LwobSurface {
    std::string name; // at most 255 characters
    PluginObject mesh = nullptr;
    int64_t triangles = 0;
    uint8_t color[3] = {0, 0, 0};
    uint16_t flags = 0;
    int32_t luminosity = 0, diffuse = 0, specular = 0, reflection = 0, transparency = 0; // 0-256
    uint16_t glossiness = 0;
    uint16_t reflectionMode = 3;
    float refraction = 1;
    float edgeTransparency = 0;
    float smoothing = kLwDefaultSmoothing; // radians
};

// Reports again only after this many points or polygon bytes.
constexpr int64_t kLwobProgressStep = 4096;

int32_t LwobSpecularExponent(uint16_t glossiness)
{
    switch (glossiness) {
    case 16: return 250;
    case 64: return 220;
    case 256: return 100;
    case 1024: return 3;
    default: return 50;
    }
}

class LwobReader {
public:
    LwobReader(const PluginHostTable* host, const char* path, LwscObject* scene)
        : host_(host), path_(path), scene_(scene)
    {
    }
    int32_t Run();

private:
    int32_t Read();
    int32_t ReadPoints(uint32_t length);
    int32_t ReadSurfaceNames(uint32_t length);
    int32_t ReadPolygons(uint32_t length);
    int32_t ReadSurface(uint32_t length);

    const PluginHostTable* host_;
    const char* path_;
    LwscObject* scene_;
    PluginDoc doc_ = nullptr;
    FILE* file_ = nullptr;
    std::unique_ptr<LwStream> stream_;
    std::unique_ptr<LwMeshBuilder> meshes_;
    int64_t fileSize_ = 0;
    std::vector<float> points_;
    std::vector<LwobSurface> surfaces_;
    PluginObject unnamedMesh_ = nullptr;
    int64_t unnamedTriangles_ = 0;
    char vertexText_[64] = {}, polygonText_[64] = {};
};

int32_t LwobReader::Run()
{
    doc_ = host_->HostGetDocument ? host_->HostGetDocument() : nullptr;
    char opening[64], smoothing[64];
    LoadLwString(5, opening, sizeof(opening));
    LoadLwString(6, vertexText_, sizeof(vertexText_));
    LoadLwString(7, polygonText_, sizeof(polygonText_));
    LoadLwString(11, smoothing, sizeof(smoothing));
    host_->HostShowProgress(opening, 0, 1);
    file_ = std::fopen(path_, "rb");
    if (!file_)
        return kPlugErrFile;
    if (fseeko(file_, 0, SEEK_END) == 0)
        fileSize_ = ftello(file_);
    std::rewind(file_);
    int32_t result = 0;
    try {
        stream_ = std::make_unique<LwStream>(file_);
        meshes_ = std::make_unique<LwMeshBuilder>(host_, doc_, scene_);
        result = Read();
    } catch (const std::bad_alloc&) {
        result = kPlugErrMemory;
    }
    std::fclose(file_);
    if (result != 0 && result != kPlugErrOpen)
        DiscardMaterialMeshes(host_);
    return result;
}

int32_t LwobReader::Read()
{
    LwStream& s = *stream_;
    char id[4];
    uint32_t formLength = 0;
    if (!ReadChunkHeader(s, id, formLength) || !LwId(id, "FORM"))
        return kPlugErrOpen;
    char type[4];
    if (!s.Read(type, 4) || !LwId(type, "LWOB"))
        return kPlugErrOpen;
    host_->HostBeginMeshImport(doc_);
    int64_t left = int64_t(formLength) - 4;
    while (left > 0) {
        uint32_t length = 0;
        if (!ReadChunkHeader(s, id, length))
            return kPlugErrFile;
        left -= 8 + int64_t(length) + (length & 1);
        int32_t result = 0;
        if (LwId(id, "PNTS"))
            result = ReadPoints(length);
        else if (LwId(id, "SRFS"))
            result = ReadSurfaceNames(length);
        else if (LwId(id, "POLS"))
            result = ReadPolygons(length);
        else if (LwId(id, "SURF"))
            result = ReadSurface(length);
        else if (!s.Skip(length))
            result = kPlugErrFile;
        if (result == 0 && (length & 1) && !s.Skip(1))
            result = kPlugErrFile;
        if (result)
            return result;
    }
    PluginObject made = meshes_->EndObject("LWOB Group");
    if (scene_) {
        scene_->object = made;
        if (made)
            PlaceSceneObject(host_, doc_, made, *scene_);
    }
    return 0;
}

int32_t LwobReader::ReadPoints(uint32_t length)
{
    LwStream& s = *stream_;
    const int64_t count = length / 12;
    // The table is sized by what the file can hold, not by the length a damaged chunk claims.
    points_.clear();
    points_.reserve(size_t(std::min<int64_t>(count, fileSize_ / 12)) * 3);
    int64_t shown = -kLwobProgressStep;
    for (int64_t i = 0; i < count; ++i) {
        if ((i % 10 == 0 && i - shown >= kLwobProgressStep) || i == count - 1) {
            if (!meshes_->ShowProgress(vertexText_, i, count - 1))
                return kPlugErrCancelled;
            shown = i;
        }
        float p[3];
        if (!ReadVec12(s, p))
            return kPlugErrFile;
        points_.insert(points_.end(), p, p + 3);
    }
    return s.Skip(length - uint32_t(count * 12)) ? 0 : int32_t(kPlugErrFile);
}

int32_t LwobReader::ReadSurfaceNames(uint32_t length)
{
    uint32_t left = length;
    while (left > 0) {
        char name[256];
        const size_t used = ReadS0(*stream_, left, name, sizeof(name));
        if (!used)
            return kPlugErrFile;
        left -= uint32_t(used);
        surfaces_.emplace_back();
        surfaces_.back().name = name;
    }
    return 0;
}

int32_t LwobReader::ReadPolygons(uint32_t length)
{
    LwStream& s = *stream_;
    uint32_t left = length;
    int64_t shown = -kLwobProgressStep;
    std::vector<uint32_t> corners;
    while (left >= 2) {
        const int64_t done = int64_t(length) - left;
        if ((left % 16 == 0 || left <= 16) && done - shown >= kLwobProgressStep) {
            if (!meshes_->ShowProgress(polygonText_, done, length))
                return kPlugErrCancelled;
            shown = done;
        }
        uint16_t n = 0;
        if (!ReadU2(s, n))
            return kPlugErrFile;
        // The corners and the surface number must lie within the chunk.
        if (uint32_t(n) * 2 + 4 > left)
            return kPlugErrFile;
        left -= uint32_t(n) * 2 + 4;
        corners.resize(n);
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t index = 0;
            if (!ReadU2(s, index))
                return kPlugErrFile;
            corners[i] = index;
        }
        uint16_t raw = 0;
        if (!ReadU2(s, raw))
            return kPlugErrFile;
        const int32_t surface = int16_t(raw);
        if (surface < 0) {
            // Detail polygons follow in the same list; their count is not needed to read them.
            uint16_t details = 0;
            if (left < 2 || !ReadU2(s, details))
                return kPlugErrFile;
            left -= 2;
        }
        const size_t pointCount = points_.size() / 3;
        if (n < 3 || std::any_of(corners.begin(), corners.end(), [&](uint32_t c) { return c >= pointCount; }))
            continue;
        const int32_t index = std::abs(surface) - 1;
        LwobSurface* named = index >= 0 && size_t(index) < surfaces_.size() ? &surfaces_[size_t(index)] : nullptr;
        PluginObject& mesh = named ? named->mesh : unnamedMesh_;
        if (!mesh && meshes_->MeshFor(named ? named->name.c_str() : nullptr, mesh) != 0)
            return kPlugErrMemory;
        if (const int32_t result =
                meshes_->EmitPolygon(mesh, corners.data(), corners.size(), points_, named ? named->triangles : unnamedTriangles_))
            return result;
    }
    return s.Skip(left) ? 0 : int32_t(kPlugErrFile);
}

int32_t LwobReader::ReadSurface(uint32_t length)
{
    LwStream& s = *stream_;
    char name[256];
    const size_t used = length ? ReadS0(s, length, name, sizeof(name)) : 0;
    if (length && !used)
        return kPlugErrFile;
    uint32_t left = length - uint32_t(used);
    LwobSurface* found = nullptr;
    for (LwobSurface& surface : surfaces_)
        if (surface.name == name) {
            found = &surface;
            break;
        }
    if (!found || !found->mesh)
        return s.Skip(left) ? 0 : int32_t(kPlugErrFile);
    LwobSurface& f = *found;
    const std::string keptName = f.name;
    const PluginObject mesh = f.mesh;
    const int64_t triangles = f.triangles;
    f = LwobSurface{};
    f.name = keptName, f.mesh = mesh, f.triangles = triangles;
    while (left >= 6) {
        char id[4];
        uint16_t sub = 0;
        if (!ReadSubChunkHeader(s, id, sub))
            return kPlugErrFile;
        left -= 6;
        const uint32_t body = std::min<uint32_t>(sub + (sub & 1u), left);
        left -= body;
        uint32_t read = 0;
        uint16_t u = 0;
        float v = 0;
        const auto u2 = [&](auto& field) {
            if (body >= 2 && ReadU2(s, u)) {
                field = u;
                read = 2;
            }
        };
        const auto f4 = [&](float& field) {
            if (body >= 4 && ReadF4(s, v)) {
                field = v;
                read = 4;
            }
        };
        const auto level = [&](int32_t& field) {
            if (body >= 4 && ReadF4(s, v)) {
                field = LwTruncate(v * 256.0f, -1e6f, 1e6f);
                read = 4;
            }
        };
        if (LwId(id, "COLR")) {
            if (body >= 4 && s.Read(f.color, 3) && s.Read(&u, 1))
                read = 4;
        } else if (LwId(id, "FLAG")) {
            u2(f.flags);
        } else if (LwId(id, "LUMI")) {
            u2(f.luminosity);
        } else if (LwId(id, "DIFF")) {
            u2(f.diffuse);
        } else if (LwId(id, "SPEC")) {
            u2(f.specular);
        } else if (LwId(id, "REFL")) {
            u2(f.reflection);
        } else if (LwId(id, "TRAN")) {
            u2(f.transparency);
        } else if (LwId(id, "VLUM")) {
            level(f.luminosity);
        } else if (LwId(id, "VDIF")) {
            level(f.diffuse);
        } else if (LwId(id, "VSPC")) {
            level(f.specular);
        } else if (LwId(id, "VRFL")) {
            level(f.reflection);
        } else if (LwId(id, "VTRN")) {
            level(f.transparency);
        } else if (LwId(id, "GLOS")) {
            u2(f.glossiness);
        } else if (LwId(id, "RFLT")) {
            u2(f.reflectionMode);
        } else if (LwId(id, "RIND")) {
            f4(f.refraction);
        } else if (LwId(id, "EDGE")) {
            f4(f.edgeTransparency);
        } else if (LwId(id, "SMAN")) {
            f4(f.smoothing);
        }
        // Texture descriptions and unknown sub-chunks have no effect: skipped with the rest.
        if (!s.Skip(body - read))
            return kPlugErrFile;
    }
    if (!s.Skip(left))
        return kPlugErrFile;

    const int32_t c = (f.color[0] << 16) | (f.color[1] << 8) | f.color[2];
    host_->HostSetMaterialValue(doc_, mesh, 4, c);
    host_->HostSetMaterialValue(doc_, mesh, 2, c);
    if (f.flags & 0x8)
        host_->HostSetMaterialValue(doc_, mesh, 15, 255);
    if (f.flags & 0x10)
        host_->HostSetMaterialValue(doc_, mesh, 8, c);
    const int32_t ambient = scene_ ? int32_t(255.0f * meshes_->AmbientIntensity()) : 0;
    host_->HostSetMaterialValue(doc_, mesh, 1, LwLevel(f.luminosity + ambient));
    host_->HostSetMaterialValue(doc_, mesh, 3, LwLevel(f.diffuse));
    host_->HostSetMaterialValue(doc_, mesh, 5, LwLevel(f.specular));
    host_->HostSetMaterialValue(doc_, mesh, 13, LwLevel(f.reflection));
    host_->HostSetMaterialValue(doc_, mesh, 7, LwLevel(f.transparency));
    for (int32_t attribute : {10, 11, 12})
        host_->HostSetMaterialValue(doc_, mesh, attribute, LwobSpecularExponent(f.glossiness));
    host_->HostSetMaterialValue(doc_, mesh, 9, LwTruncate(f.refraction * 100.0f, -1e6f, 1e6f));
    host_->HostSetObjectValue(doc_, mesh, 3, (f.flags & 0x4) ? f.smoothing * 57.29577951308f : 0.0f);
    meshes_->SetShadowOptions(mesh);
    return 0;
}

} // namespace

int32_t ReadLwobObject(const PluginHostTable* host, const char* path, LwscObject* scene)
{
    if (!host || !path)
        return kPlugErrNullArg;
    LwobReader reader(host, path, scene);
    return reader.Run();
}
