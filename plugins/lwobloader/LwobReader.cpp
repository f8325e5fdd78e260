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
#include "plugins/lwobloader/LwObjectReader.h"
#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/LwScene.h"

namespace {

// One surface name of the file with the mesh its polygons go to. The mesh stays null until the
// first polygon uses the surface. The values hold defaults until a SURF chunk describes them.
struct LwobSurface {
    std::string name; // at most 255 characters
    PluginObject mesh = nullptr;
    int64_t triangles = 0;
    uint8_t color[3] = {0, 0, 0};
    uint16_t flags = 0;
    // Both the integer and the float sub-chunks end up on this scale, where 256 is full strength.
    int32_t luminosity = 0, diffuse = 0, specular = 0, reflection = 0, transparency = 0; // 0-256
    uint16_t glossiness = 0;
    uint16_t reflectionMode = 3;
    float refraction = 1;
    float edgeTransparency = 0;
    float smoothing = kLwDefaultSmoothing; // radians
};

// Reports again only after this many polygon bytes.
constexpr int64_t kLwobProgressStep = 4096;

// Maps the file's glossiness to the exponent sent to the host, falling as glossiness rises: 16
// gives 250 and 1024 gives 3. Other values give 50, including the 0 of a surface without a GLOS
// sub-chunk.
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

// Polygons carry their surface number with them in this layout, so triangles are emitted while
// POLS is being read. That needs the points and the surface names beforehand, and SURF has an
// effect only after the polygons that use the surface.
class LwobReader : public LwObjectReader {
public:
    LwobReader(const PluginHostTable* host, const char* path, LwscObject* scene)
        : LwObjectReader(host, path, scene, "LWOB", kPlugErrOpen)
    {
    }

private:
    int32_t ReadChunk(const char id[4], uint32_t length) override;
    int32_t EndRead() override;
    int32_t ReadSurfaceNames(uint32_t length);
    int32_t ReadPolygons(uint32_t length);
    int32_t ReadSurface(uint32_t length);

    std::vector<LwobSurface> surfaces_;
    // Takes polygons whose surface number is 0 or beyond the list of names.
    PluginObject unnamedMesh_ = nullptr;
    int64_t unnamedTriangles_ = 0;
};

int32_t LwobReader::ReadChunk(const char id[4], uint32_t length)
{
    if (LwId(id, "PNTS"))
        return ReadPoints(length);
    if (LwId(id, "SRFS"))
        return ReadSurfaceNames(length);
    if (LwId(id, "POLS"))
        return ReadPolygons(length);
    if (LwId(id, "SURF"))
        return ReadSurface(length);
    return Skip(length);
}

int32_t LwobReader::EndRead()
{
    PlaceForScene(EndObject("LWOB Group"));
    return 0;
}

int32_t LwobReader::ReadSurfaceNames(uint32_t length)
{
    uint32_t left = length;
    while (left > 0) {
        char name[256];
        const size_t used = ReadS0(*stream_, left, name, sizeof(name));
        // Nothing used means that no name could be read, and going on would repeat the loop
        // without end.
        if (!used)
            return kPlugErrFile;
        left -= uint32_t(used);
        // Polygons refer to surfaces by position in this list, counted from 1, so the order of the
        // file is kept.
        surfaces_.emplace_back();
        surfaces_.back().name = name;
    }
    return 0;
}

int32_t LwobReader::ReadPolygons(uint32_t length)
{
    LwStream& s = *stream_;
    uint32_t left = length;
    // One step below zero, so that a report is already due at the first polygon.
    int64_t shown = -kLwobProgressStep;
    std::vector<uint32_t> corners;
    while (left >= 2) {
        const int64_t done = int64_t(length) - left;
        // The first test thins out the reports, and the second spaces them by at least 4096 bytes.
        // The bytes done are the chunk's length less what is left.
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
        // Counts the corner count itself, the corners and the surface number: a triangle takes 3 *
        // 2 + 4 = 10 bytes.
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
        // Read as a signed number, because the sign marks detail polygons: 0xFFFE is -2, which
        // means surface 2 with details.
        const int32_t surface = int16_t(raw);
        if (surface < 0) {
            // Detail polygons follow in the same list; their count is not needed to read them.
            uint16_t details = 0;
            if (left < 2 || !ReadU2(s, details))
                return kPlugErrFile;
            left -= 2;
        }
        // Tested only after the whole polygon has been read, so that skipping it leaves the stream
        // at the next one. Points and lines, with fewer than three corners, and polygons naming a
        // point that does not exist give no triangles.
        const size_t pointCount = points_.size() / 3;
        if (n < 3 || std::any_of(corners.begin(), corners.end(), [&](uint32_t c) { return c >= pointCount; }))
            continue;
        // Numbers count from 1: 3 and -3 both give index 2, while 0 gives -1 and so the unnamed
        // mesh.
        const int32_t index = std::abs(surface) - 1;
        LwobSurface* named = index >= 0 && size_t(index) < surfaces_.size() ? &surfaces_[size_t(index)] : nullptr;
        // A reference, so that a mesh made here is remembered in the surface for its later
        // polygons and for ReadSurface.
        PluginObject& mesh = named ? named->mesh : unnamedMesh_;
        if (!mesh && meshes_->MeshFor(named ? named->name.c_str() : nullptr, mesh) != 0)
            return kPlugErrMemory;
        if (const int32_t result =
                meshes_->EmitPolygon(mesh, corners.data(), corners.size(), points_, named ? named->triangles : unnamedTriangles_))
            return result;
    }
    return Skip(left);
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
    // A surface that no polygon has used has no mesh to receive the values.
    if (!found || !found->mesh)
        return Skip(left);
    // The description starts again from the defaults, so values of an earlier SURF for this name
    // do not linger. Name, mesh and triangle count come from the other chunks and must survive the
    // reset.
    LwobSurface& f = *found;
    const std::string keptName = f.name;
    const PluginObject mesh = f.mesh;
    const int64_t triangles = f.triangles;
    f = LwobSurface{};
    f.name = keptName, f.mesh = mesh, f.triangles = triangles;
    const int32_t described = ReadSubChunks(left, [&](const char id[4], uint32_t body) -> int64_t {
        uint32_t read = 0;
        uint16_t u = 0;
        float v = 0;
        // The field may be wider than the 16 bits read, as the levels are. A body that is too
        // short leaves the field unchanged and counts nothing as read.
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
        // Brings the float form of a level to the scale of the integer form: 0.5 becomes 128.
        // Whichever form comes last in the file wins.
        const auto level = [&](int32_t& field) {
            if (body >= 4 && ReadF4(s, v)) {
                field = LwTruncate(v * 256.0f, -1e6f, 1e6f);
                read = 4;
            }
        };
        if (LwId(id, "COLR")) {
            // Three colour bytes and a fourth that is read and dropped.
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
        return read;
    });
    if (described)
        return described;

    // Red goes into the high byte: 255, 128, 0 becomes 0xFF8000.
    const int32_t c = (f.color[0] << 16) | (f.color[1] << 8) | f.color[2];
    host_->HostSetMaterialValue(doc_, mesh, 4, c);
    host_->HostSetMaterialValue(doc_, mesh, 2, c);
    // These two flags act as plain switches: one sends full strength for attribute 15, the other
    // reuses the surface colour for attribute 8.
    if (f.flags & 0x8)
        host_->HostSetMaterialValue(doc_, mesh, 15, 255);
    if (f.flags & 0x10)
        host_->HostSetMaterialValue(doc_, mesh, 8, c);
    // The scene's ambient light is added to the surface's luminosity: an intensity of 0.5 adds
    // 127. An object read without a scene adds nothing.
    const int32_t ambient = scene_ ? int32_t(255.0f * meshes_->AmbientIntensity()) : 0;
    host_->HostSetMaterialValue(doc_, mesh, 1, LwLevel(f.luminosity + ambient));
    host_->HostSetMaterialValue(doc_, mesh, 3, LwLevel(f.diffuse));
    host_->HostSetMaterialValue(doc_, mesh, 5, LwLevel(f.specular));
    host_->HostSetMaterialValue(doc_, mesh, 13, LwLevel(f.reflection));
    host_->HostSetMaterialValue(doc_, mesh, 7, LwLevel(f.transparency));
    for (int32_t attribute : {10, 11, 12})
        host_->HostSetMaterialValue(doc_, mesh, attribute, LwobSpecularExponent(f.glossiness));
    host_->HostSetMaterialValue(doc_, mesh, 9, LwTruncate(f.refraction * 100.0f, -1e6f, 1e6f));
    // The smoothing angle counts only when the surface's flag 0x4 is set, and is turned from
    // radians to degrees. Otherwise 0 is sent outright, whatever SMAN held.
    host_->HostSetObjectValue(doc_, mesh, 3, (f.flags & 0x4) ? f.smoothing * 57.29577951308f : 0.0f);
    meshes_->SetShadowOptions(mesh);
    return 0;
}

} // namespace

// A null scene means that the object is read by itself.
int32_t ReadLwobObject(const PluginHostTable* host, const char* path, LwscObject* scene)
{
    if (!host || !path)
        return kPlugErrNullArg;
    LwobReader reader(host, path, scene);
    return reader.Run();
}
