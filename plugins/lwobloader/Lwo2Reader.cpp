// Objects in the LWO2 layout: points, tag names, polygons of variable-length indices that the
// polygon-tag chunk assigns to surfaces (and that are cut into triangles there), and surface
// descriptions of float levels.

#include <algorithm>
#include <cmath>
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

struct Lwo2Surface {
    std::string name; // at most 255 characters
    PluginObject mesh = nullptr;
    int64_t triangles = 0;
    float color[3] = {0, 0, 0};
    float highlights = 0, filter = 0;
    float luminosity = 0, diffuse = 0, specular = 0, reflection = 0, transparency = 0, glossiness = 0;
    float refraction = 1;
    float smoothing = kLwDefaultSmoothing; // radians
};

constexpr int64_t kLwo2ProgressStep = 4096;
constexpr size_t kLwo2TextLimit = 500;

// A level taken at most 1, as 0..255.
int32_t Lwo2Level(float v) { return LwTruncate(std::min(v, 1.0f) * 255.0f, 0.0f, 255.0f); }

class Lwo2Reader {
public:
    Lwo2Reader(const PluginHostTable* host, const char* path, LwscObject* scene) : host_(host), path_(path), scene_(scene) {}
    int32_t Run();

private:
    int32_t Read();
    int32_t ReadPoints(uint32_t length);
    int32_t ReadTags(uint32_t length);
    int32_t ReadPolygons(uint32_t length);
    int32_t ReadPolygonTags(uint32_t length);
    int32_t ReadClip(uint32_t length);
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
    // The polygons of the last "POLS": the corners of polygon i are corners_[starts_[i]] up to
    // corners_[starts_[i + 1]].
    std::vector<uint32_t> corners_;
    std::vector<size_t> starts_;
    std::vector<Lwo2Surface> tags_;
    std::vector<std::string> clips_;
    PluginObject untaggedMesh_ = nullptr;
    int64_t untaggedTriangles_ = 0;
    char vertexText_[64] = {}, smoothingText_[64] = {};
};

int32_t Lwo2Reader::Run()
{
    doc_ = host_->HostGetDocument ? host_->HostGetDocument() : nullptr;
    char opening[64], polygons[64];
    LoadLwString(5, opening, sizeof(opening));
    LoadLwString(6, vertexText_, sizeof(vertexText_));
    LoadLwString(7, polygons, sizeof(polygons));
    LoadLwString(11, smoothingText_, sizeof(smoothingText_));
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
    if (result != 0)
        DiscardMaterialMeshes(host_);
    return result;
}

int32_t Lwo2Reader::Read()
{
    LwStream& s = *stream_;
    char id[4];
    uint32_t formLength = 0;
    if (!ReadChunkHeader(s, id, formLength))
        return kPlugErrFile;
    if (!LwId(id, "FORM"))
        return kPlugErrOpen;
    char type[4];
    if (!s.Read(type, 4))
        return kPlugErrFile;
    if (!LwId(type, "LWO2"))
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
        else if (LwId(id, "TAGS"))
            result = ReadTags(length);
        else if (LwId(id, "POLS"))
            result = ReadPolygons(length);
        else if (LwId(id, "PTAG"))
            result = ReadPolygonTags(length);
        else if (LwId(id, "CLIP"))
            result = ReadClip(length);
        else if (LwId(id, "SURF"))
            result = ReadSurface(length);
        else if (!s.Skip(length))
            result = kPlugErrFile;
        if (result == 0 && (length & 1) && !s.Skip(1))
            result = kPlugErrFile;
        if (result)
            return result;
    }
    PluginObject made = meshes_->EndObject("LWO2 Group");
    // Smoothing is asked for when a surface in use smooths at all; each mesh is then smoothed by
    // its own angle.
    const bool smooth = std::any_of(tags_.begin(), tags_.end(), [](const Lwo2Surface& t) { return t.mesh && t.smoothing != 0; });
    if (made && smooth) {
        host_->HostShowProgress(smoothingText_, 0, 1);
        if (const int32_t answer = host_->HostSmoothMesh(doc_, made, 1); answer != 0) {
            host_->HostDeleteObject(doc_, made);
            return answer;
        }
    }
    if (scene_) {
        scene_->object = made;
        if (made)
            PlaceSceneObject(host_, doc_, made, *scene_);
    }
    return 0;
}

int32_t Lwo2Reader::ReadPoints(uint32_t length)
{
    LwStream& s = *stream_;
    const int64_t count = length / 12;
    // Each layer's points replace the last layer's: its polygons index them from 0. The table
    // is sized by what the file can hold, not by the length a damaged chunk claims.
    points_.clear();
    points_.reserve(size_t(std::min<int64_t>(count, fileSize_ / 12)) * 3);
    int64_t shown = -kLwo2ProgressStep;
    for (int64_t i = 0; i < count; ++i) {
        if ((i % 10 == 0 && i - shown >= kLwo2ProgressStep) || i == count - 1) {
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

int32_t Lwo2Reader::ReadTags(uint32_t length)
{
    uint32_t left = length;
    while (left > 0) {
        char name[256];
        const size_t used = ReadS0(*stream_, std::min<size_t>(kLwo2TextLimit, left), name, sizeof(name));
        if (!used)
            return kPlugErrFile;
        left -= uint32_t(used);
        tags_.emplace_back();
        tags_.back().name = name;
    }
    return 0;
}

int32_t Lwo2Reader::ReadPolygons(uint32_t length)
{
    LwStream& s = *stream_;
    char type[4];
    if (length < 4 || !s.Read(type, 4))
        return kPlugErrFile;
    if (!LwId(type, "FACE") && !LwId(type, "PTCH") && !LwId(type, "BONE"))
        return kPlugErrUnsupported;
    uint32_t left = length - 4;
    corners_.clear();
    starts_.clear();
    starts_.push_back(0);
    while (left >= 2) {
        uint16_t word = 0;
        if (!ReadU2(s, word))
            return kPlugErrFile;
        left -= 2;
        const unsigned n = word & 0x3FF;
        for (unsigned i = 0; i < n; ++i) {
            uint32_t index = 0;
            const size_t used = left >= 2 ? ReadVX(s, index) : 0;
            if (!used || used > left)
                return kPlugErrFile;
            left -= uint32_t(used);
            corners_.push_back(index);
        }
        starts_.push_back(corners_.size());
    }
    return s.Skip(left) ? 0 : int32_t(kPlugErrFile);
}

int32_t Lwo2Reader::ReadPolygonTags(uint32_t length)
{
    LwStream& s = *stream_;
    char type[4];
    if (length < 4 || !s.Read(type, 4))
        return kPlugErrFile;
    uint32_t left = length - 4;
    if (!LwId(type, "SURF"))
        return s.Skip(left) ? 0 : int32_t(kPlugErrFile);
    const size_t polygons = starts_.empty() ? 0 : starts_.size() - 1;
    while (left > 0) {
        uint32_t polygon = 0;
        uint16_t tag = 0;
        const size_t used = left >= 2 ? ReadVX(s, polygon) : 0;
        if (!used || used + 2 > left || !ReadU2(s, tag))
            return kPlugErrFile;
        left -= uint32_t(used) + 2;
        if (polygon >= polygons)
            return kPlugErrUnsupported;
        Lwo2Surface* named = tag < tags_.size() ? &tags_[tag] : nullptr;
        PluginObject& mesh = named ? named->mesh : untaggedMesh_;
        if (!mesh && meshes_->MeshFor(named ? named->name.c_str() : nullptr, mesh) != 0)
            return kPlugErrMemory;
        const size_t first = starts_[polygon], count = starts_[polygon + 1] - first;
        if (const int32_t result = meshes_->EmitPolygon(mesh, corners_.data() + first, count, points_,
                                                        named ? named->triangles : untaggedTriangles_))
            return result;
    }
    return 0;
}

int32_t Lwo2Reader::ReadClip(uint32_t length)
{
    LwStream& s = *stream_;
    uint32_t index = 0;
    char id[4];
    uint16_t sub = 0;
    if (length < 10)
        return s.Skip(length) ? 0 : int32_t(kPlugErrFile);
    if (!ReadU4(s, index) || !ReadSubChunkHeader(s, id, sub))
        return kPlugErrFile;
    uint32_t left = length - 10;
    if (LwId(id, "STIL") && sub > 0 && left > 0) {
        char name[261];
        const size_t used = ReadS0(s, std::min<size_t>({sub, 260, left}), name, sizeof(name));
        if (!used)
            return kPlugErrFile;
        left -= uint32_t(used);
        clips_.push_back(name);
    }
    return s.Skip(left) ? 0 : int32_t(kPlugErrFile);
}

int32_t Lwo2Reader::ReadSurface(uint32_t length)
{
    LwStream& s = *stream_;
    uint32_t left = length;
    char name[256], source[256];
    for (char* text : {name, source}) {
        text[0] = 0;
        if (left == 0)
            break;
        const size_t used = ReadS0(s, std::min<size_t>(kLwo2TextLimit, left), text, 256);
        if (!used)
            return kPlugErrFile;
        left -= uint32_t(used);
    }
    Lwo2Surface* found = nullptr;
    for (Lwo2Surface& tag : tags_)
        if (tag.name == name) {
            found = &tag;
            break;
        }
    if (!found || !found->mesh)
        return s.Skip(left) ? 0 : int32_t(kPlugErrFile);
    Lwo2Surface& f = *found;
    while (left >= 6) {
        char id[4];
        uint16_t sub = 0;
        if (!ReadSubChunkHeader(s, id, sub))
            return kPlugErrFile;
        left -= 6;
        const uint32_t body = std::min<uint32_t>(sub + (sub & 1u), left);
        left -= body;
        uint32_t read = 0;
        const auto f4 = [&](float& field) {
            float v = 0;
            if (body >= 4 && ReadF4(s, v)) {
                field = v;
                read = 4;
            }
        };
        if (LwId(id, "COLR")) {
            if (body >= 12 && ReadVec12(s, f.color))
                read = 12;
        } else if (LwId(id, "LUMI")) {
            f4(f.luminosity);
        } else if (LwId(id, "DIFF")) {
            f4(f.diffuse);
        } else if (LwId(id, "SPEC")) {
            f4(f.specular);
        } else if (LwId(id, "REFL")) {
            f4(f.reflection);
        } else if (LwId(id, "TRAN")) {
            f4(f.transparency);
        } else if (LwId(id, "CLRH")) {
            f4(f.highlights);
        } else if (LwId(id, "CLRF")) {
            f4(f.filter);
        } else if (LwId(id, "GLOS")) {
            f4(f.glossiness);
        } else if (LwId(id, "RIND")) {
            f4(f.refraction);
        } else if (LwId(id, "SMAN")) {
            f4(f.smoothing);
        } else if (LwId(id, "BLOK") && body >= 6) {
            // A texture block has no effect here, but its header's ordinal text must end.
            char header[4];
            uint16_t headerLength = 0;
            if (!ReadSubChunkHeader(s, header, headerLength))
                return kPlugErrFile;
            read = 6;
            if ((LwId(header, "IMAP") || LwId(header, "PROC") || LwId(header, "GRAD") || LwId(header, "SHDR")) &&
                body > 6) {
                char ordinal[8];
                bool terminated = false;
                const size_t used = ReadS0(s, std::min<size_t>(kLwo2TextLimit, body - 6), ordinal, sizeof(ordinal),
                                           &terminated);
                if (!used)
                    return kPlugErrFile;
                read += uint32_t(used);
                if (!terminated)
                    return kPlugErrUnsupported;
            }
        }
        if (!s.Skip(body - read))
            return kPlugErrFile;
    }
    if (!s.Skip(left))
        return kPlugErrFile;

    const PluginObject mesh = f.mesh;
    const auto component = [](float v) { return Lwo2Level(v); };
    const int32_t c = (component(f.color[0]) << 16) | (component(f.color[1]) << 8) | component(f.color[2]);
    for (int32_t attribute : {4, 2, 6})
        host_->HostSetMaterialValue(doc_, mesh, attribute, c);
    host_->HostSetMaterialValue(doc_, mesh, 15, component(f.highlights));
    if (f.filter != 0)
        host_->HostSetMaterialValue(doc_, mesh, 8, c);
    host_->HostSetMaterialValue(doc_, mesh, 1, Lwo2Level(f.luminosity + (scene_ ? meshes_->AmbientIntensity() : 0.0f)));
    host_->HostSetMaterialValue(doc_, mesh, 3, Lwo2Level(f.diffuse));
    host_->HostSetMaterialValue(doc_, mesh, 5, Lwo2Level(f.specular));
    host_->HostSetMaterialValue(doc_, mesh, 13, Lwo2Level(f.reflection));
    host_->HostSetMaterialValue(doc_, mesh, 7, Lwo2Level(f.transparency));
    const float glossiness = f.glossiness < 0.8f ? f.glossiness : 0.8f;
    const int32_t exponent = LwTruncate(std::pow(2.0f, 10.0f * glossiness + 2.0f), 0.0f, 1024.0f);
    for (int32_t attribute : {10, 11, 12})
        host_->HostSetMaterialValue(doc_, mesh, attribute, exponent);
    host_->HostSetMaterialValue(doc_, mesh, 9, LwTruncate(f.refraction * 100.0f, -1e6f, 1e6f));
    if (f.smoothing != 0)
        host_->HostSetObjectValue(doc_, mesh, 3, f.smoothing * 57.29577951308f);
    meshes_->SetShadowOptions(mesh);
    return 0;
}

} // namespace

int32_t ReadLwo2Object(const PluginHostTable* host, const char* path, LwscObject* scene)
{
    if (!host || !path)
        return kPlugErrNullArg;
    Lwo2Reader reader(host, path, scene);
    return reader.Run();
}
