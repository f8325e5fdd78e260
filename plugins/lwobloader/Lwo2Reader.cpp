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
#include "plugins/lwobloader/LwObjectReader.h"
#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/LwScene.h"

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

constexpr size_t kLwo2TextLimit = 500;

// A level taken at most 1, as 0..255.
int32_t Lwo2Level(float v) { return LwTruncate(std::min(v, 1.0f) * 255.0f, 0.0f, 255.0f); }

// Chunks are handled in file order and build on one another: TAGS names the surfaces, POLS stores
// bare corners, PTAG turns them into triangles in a mesh per surface, and SURF writes material
// values to a mesh that already exists. A SURF that comes before its PTAG is therefore skipped.
class Lwo2Reader : public LwObjectReader {
public:
    Lwo2Reader(const PluginHostTable* host, const char* path, LwscObject* scene)
        : LwObjectReader(host, path, scene, "LWO2", kPlugErrFile)
    {
    }

private:
    int32_t ReadChunk(const char id[4], uint32_t length) override;
    int32_t EndRead() override;
    int32_t ReadTags(uint32_t length);
    int32_t ReadPolygons(uint32_t length);
    int32_t ReadPolygonTags(uint32_t length);
    int32_t ReadClip(uint32_t length);
    int32_t ReadSurface(uint32_t length);

    // The polygons of the last "POLS": the corners of polygon i are corners_[starts_[i]] up to
    // corners_[starts_[i + 1]].
    std::vector<uint32_t> corners_;
    // Holds one entry more than there are polygons: a triangle followed by a quad gives 0, 3, 7.
    std::vector<size_t> starts_;
    // PTAG picks a surface by its position in this list, so the file's order must be kept and
    // unused names must stay in it.
    std::vector<Lwo2Surface> tags_;
    std::vector<std::string> clips_;
    // Takes the polygons whose tag number lies beyond tags_.
    PluginObject untaggedMesh_ = nullptr;
    int64_t untaggedTriangles_ = 0;
};

int32_t Lwo2Reader::ReadChunk(const char id[4], uint32_t length)
{
    if (LwId(id, "PNTS"))
        return ReadPoints(length);
    if (LwId(id, "TAGS"))
        return ReadTags(length);
    if (LwId(id, "POLS"))
        return ReadPolygons(length);
    if (LwId(id, "PTAG"))
        return ReadPolygonTags(length);
    if (LwId(id, "CLIP"))
        return ReadClip(length);
    if (LwId(id, "SURF"))
        return ReadSurface(length);
    return Skip(length);
}

int32_t Lwo2Reader::EndRead()
{
    PluginObject made = EndObject("LWO2 Group");
    // Smoothing is asked for when a surface in use smooths at all; each mesh is then smoothed by
    // its own angle.
    const bool smooth = std::any_of(tags_.begin(), tags_.end(), [](const Lwo2Surface& t) { return t.mesh && t.smoothing != 0; });
    if (made && smooth) {
        host_->HostShowProgress(smoothingText_, 0, 1);
        if (const int32_t answer = host_->HostSmoothMesh(doc_, made, 1); answer != 0) {
            // A result other than 0 drops the imported group, and the scene's record gives up its
            // handle as well, so that it does not point to a deleted object.
            host_->HostDeleteObject(doc_, made);
            if (scene_)
                scene_->object = nullptr;
            return answer;
        }
    }
    PlaceForScene(made);
    return 0;
}

int32_t Lwo2Reader::ReadTags(uint32_t length)
{
    uint32_t left = length;
    while (left > 0) {
        char name[256];
        const size_t used = ReadS0(*stream_, std::min<size_t>(kLwo2TextLimit, left), name, sizeof(name));
        // With no bytes used, left would not shrink and the loop would not end.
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
    // A further POLS replaces the list, and later PTAG numbers count from the new one. Triangles
    // already emitted stay in their meshes.
    corners_.clear();
    starts_.clear();
    starts_.push_back(0);
    while (left >= 2) {
        uint16_t word = 0;
        if (!ReadU2(s, word))
            return kPlugErrFile;
        left -= 2;
        // The low ten bits are the corner count and the upper six are flags: 0x0404 is a polygon
        // of 4 corners.
        const unsigned n = word & 0x3FF;
        for (unsigned i = 0; i < n; ++i) {
            uint32_t index = 0;
            // An index takes two or four bytes, and which it was is known only after the read.
            // Hence the test for two bytes before it and the test against left after it.
            const size_t used = left >= 2 ? ReadVX(s, index) : 0;
            if (!used || used > left)
                return kPlugErrFile;
            left -= uint32_t(used);
            corners_.push_back(index);
        }
        starts_.push_back(corners_.size());
    }
    // A single odd byte can remain here.
    return Skip(left);
}

int32_t Lwo2Reader::ReadPolygonTags(uint32_t length)
{
    LwStream& s = *stream_;
    char type[4];
    if (length < 4 || !s.Read(type, 4))
        return kPlugErrFile;
    uint32_t left = length - 4;
    // Other kinds of polygon tag do not choose a surface and are passed over.
    if (!LwId(type, "SURF"))
        return Skip(left);
    // Before the first POLS this is 0, so a polygon number read then is refused below.
    const size_t polygons = starts_.empty() ? 0 : starts_.size() - 1;
    while (left > 0) {
        uint32_t polygon = 0;
        uint16_t tag = 0;
        const size_t used = left >= 2 ? ReadVX(s, polygon) : 0;
        // An entry is a polygon number of variable length and a two-byte tag. The room for the tag
        // is checked before it is read.
        if (!used || used + 2 > left || !ReadU2(s, tag))
            return kPlugErrFile;
        left -= uint32_t(used) + 2;
        if (polygon >= polygons)
            return kPlugErrUnsupported;
        Lwo2Surface* named = tag < tags_.size() ? &tags_[tag] : nullptr;
        // A reference, so that the handle MeshFor stores lands in the surface itself. The next
        // polygon with this tag then finds the mesh ready, and ReadSurface can tell that the
        // surface is in use.
        PluginObject& mesh = named ? named->mesh : untaggedMesh_;
        if (!mesh && meshes_->MeshFor(named ? named->name.c_str() : nullptr, mesh) != 0)
            return kPlugErrMemory;
        // With starts_ of 0, 3, 7, polygon 1 begins at corner 3 and has 7 - 3 = 4 corners.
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
    // Ten bytes are the four of the index and the six of the sub-chunk header; less cannot hold a
    // clip.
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
    return Skip(left);
}

int32_t Lwo2Reader::ReadSurface(uint32_t length)
{
    LwStream& s = *stream_;
    uint32_t left = length;
    char name[256], source[256];
    for (char* text : {name, source}) {
        // Set before the length test, so that a chunk ending right after the name leaves the
        // source as an empty string.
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
    // Without a mesh no polygon uses the surface, and there is nothing to set values on.
    if (!found || !found->mesh)
        return Skip(left);
    Lwo2Surface& f = *found;
    // The callback answers with the bytes it consumed, so that the rest of the sub-chunk can be
    // skipped, or with a negated error code. Values are gathered in the surface first and sent to
    // the host after the last sub-chunk, since some of them are combined.
    const int32_t described = ReadSubChunks(left, [&](const char id[4], uint32_t body) -> int64_t {
        uint32_t read = 0;
        // A body shorter than four bytes leaves the field as it was and counts nothing as read.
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
                return -int64_t(kPlugErrFile);
            read = 6;
            if ((LwId(header, "IMAP") || LwId(header, "PROC") || LwId(header, "GRAD") || LwId(header, "SHDR")) &&
                body > 6) {
                char ordinal[8];
                bool terminated = false;
                // Only the length and the terminator matter; the ordinal text itself is not used.
                const size_t used = ReadS0(s, std::min<size_t>(kLwo2TextLimit, body - 6), ordinal, sizeof(ordinal),
                                           &terminated);
                if (!used)
                    return -int64_t(kPlugErrFile);
                read += uint32_t(used);
                if (!terminated)
                    return -int64_t(kPlugErrUnsupported);
            }
        }
        return read;
    });
    if (described)
        return described;

    const PluginObject mesh = f.mesh;
    const auto component = [](float v) { return Lwo2Level(v); };
    // Packed with red in the high byte: full red alone gives 0xFF0000.
    const int32_t c = (component(f.color[0]) << 16) | (component(f.color[1]) << 8) | component(f.color[2]);
    for (int32_t attribute : {4, 2, 6})
        host_->HostSetMaterialValue(doc_, mesh, attribute, c);
    host_->HostSetMaterialValue(doc_, mesh, 15, component(f.highlights));
    if (f.filter != 0)
        host_->HostSetMaterialValue(doc_, mesh, 8, c);
    // Inside a scene its ambient intensity is added to the surface's own light: 0.25 with an
    // ambient of 0.5 is sent as the level of 0.75. A sum above 1 counts as 1.
    host_->HostSetMaterialValue(doc_, mesh, 1, Lwo2Level(f.luminosity + (scene_ ? meshes_->AmbientIntensity() : 0.0f)));
    host_->HostSetMaterialValue(doc_, mesh, 3, Lwo2Level(f.diffuse));
    host_->HostSetMaterialValue(doc_, mesh, 5, Lwo2Level(f.specular));
    host_->HostSetMaterialValue(doc_, mesh, 13, Lwo2Level(f.reflection));
    host_->HostSetMaterialValue(doc_, mesh, 7, Lwo2Level(f.transparency));
    // The exponent doubles for every tenth of glossiness: 0 gives 4, 0.4 gives 64 and 0.8 gives
    // 1024. The cap at 0.8 keeps it within that last value.
    const float glossiness = f.glossiness < 0.8f ? f.glossiness : 0.8f;
    const int32_t exponent = LwTruncate(std::pow(2.0f, 10.0f * glossiness + 2.0f), 0.0f, 1024.0f);
    for (int32_t attribute : {10, 11, 12})
        host_->HostSetMaterialValue(doc_, mesh, attribute, exponent);
    // Sent in hundredths: an index of 1.5 becomes 150.
    host_->HostSetMaterialValue(doc_, mesh, 9, LwTruncate(f.refraction * 100.0f, -1e6f, 1e6f));
    // Radians become degrees here. With an angle of 0 nothing is set, and the surface does not
    // count towards the smoothing pass in EndRead.
    if (f.smoothing != 0)
        host_->HostSetObjectValue(doc_, mesh, 3, f.smoothing * 57.29577951308f);
    meshes_->SetShadowOptions(mesh);
    return 0;
}

} // namespace

// The scene may be null, for an object read by itself; its ambient light then plays no part.
int32_t ReadLwo2Object(const PluginHostTable* host, const char* path, LwscObject* scene)
{
    if (!host || !path)
        return kPlugErrNullArg;
    Lwo2Reader reader(host, path, scene);
    return reader.Run();
}
