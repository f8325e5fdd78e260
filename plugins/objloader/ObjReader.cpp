#include "plugins/objloader/ObjReader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "plugins/common/MaterialMeshCache.h"
#include "plugins/common/PolygonTriangulator.h"
#include "plugins/objloader/MtlLibrary.h"
#include "plugins/objloader/ObjLoaderStrings.h"
#include "plugins/objloader/ObjText.h"

namespace {

constexpr const char* kObjKeywords[] = {
    "v ",     "vt ",   "vn ",    "vp ",   "cstype ", "deg ",   "bmat ",     "step ",     "p ",         "l ",
    "f ",     "fo ",   "curv ",  "curv2 ", "surf ",  "parm ",  "trim ",     "hole ",     "scrv ",      "sp ",
    "end",    "con ",  "g ",     "s ",    "mg ",     "o ",     "bevel ",    "c_interp ", "d_interp ",  "lod ",
    "usemtl ", "mtllib ", "shadow_obj ", "trace_obj ", "ctech ", "stech ", "bsp ", "bzp ",   "cdc ",       "cdp ",
    "res ",
};

// Progress is reported again after this many bytes: a report per statement would cost more than
// reading the statement.
constexpr int64_t kObjProgressStep = 64 * 1024;

struct SObjVector3 {
    float x, y, z;
};
struct SObjVector2 {
    float u, v;
};

// Copies text into a field of size bytes, cut and terminated.
template <size_t N> void ObjCopyName(char (&field)[N], const char* text)
{
    const size_t n = strnlen(text, N - 1);
    std::memmove(field, text, n);
    field[n] = 0;
}

class ObjReader {
public:
    ObjReader(const PluginHostTable* host, const PluginFileTypeRecord* record, int32_t mode)
        : host_(host), mode_(mode)
    {
        std::memcpy(path_, record->path, sizeof(record->path));
        path_[sizeof(record->path)] = 0;
    }
    int32_t Run();

private:
    enum class EStop { kNo, kStop, kCancel };

    void SetBaseName();
    EStop ReadStatements();
    EStop ReadFace();
    // False when the polygon could not be handed over (reading stops).
    bool EmitObjPolygon();
    bool ShowProgress(int64_t done, int64_t total);

    const PluginHostTable* host_;
    int32_t mode_;
    char path_[sizeof(PluginFileTypeRecord::path) + 1];
    PluginDoc doc_ = nullptr;
    FILE* file_ = nullptr;
    std::unique_ptr<ObjTextStream> stream_;
    int64_t size_ = 0;
    int64_t lastProgress_ = -1;
    char readingText_[64] = {};

    std::vector<SObjVector3> positions_, normals_;
    std::vector<SObjVector2> textures_;
    char material_[256] = "OBJ Material";
    char object_[256] = {};
    char group_[256] = {};
    std::unique_ptr<ObjFaceRecord> face_;
    std::unique_ptr<PolygonTriangulator> triangulator_;
    MtlLibraryTable materials_;
    // The mesh of the last polygon and the names it was found for: neighbouring faces mostly
    // share them, and the cache need not compare their records.
    PluginObject lastMesh_ = nullptr;
    char lastMaterial_[128] = {}, lastMeshName_[128] = {};
    // A name of material, object or group was read since the last polygon's mesh was found:
    // until one is, the next polygon goes to the same mesh.
    bool namesChanged_ = true;
};

bool ObjReader::ShowProgress(int64_t done, int64_t total)
{
    const auto clamp = [](int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); };
    return host_->HostShowProgress(readingText_, clamp(done), clamp(total)) == 0;
}

void ObjReader::SetBaseName()
{
    const char* base = path_;
    if (const char* slash = std::strrchr(path_, '/'))
        base = slash + 1;
    else if (const char* backslash = std::strrchr(path_, '\\'))
        base = backslash + 1;
    else if (const char* colon = std::strrchr(path_, ':'))
        base = colon + 1;
    ObjCopyName(object_, base);
    if (char* dot = std::strrchr(object_, '.'))
        *dot = 0;
}

int32_t ObjReader::Run()
{
    doc_ = host_->HostGetDocument ? host_->HostGetDocument() : nullptr;
    char opening[64];
    LoadObjString(5, opening, sizeof(opening));
    LoadObjString(6, readingText_, sizeof(readingText_));
    host_->HostShowProgress(opening, 0, 1);
    if (ProbeObjFile(path_) != kPlugYes)
        return kPlugErrOpen;
    file_ = std::fopen(path_, "rb");
    if (!file_)
        return kPlugErrFile;
    if (fseeko(file_, 0, SEEK_END) != 0 || (size_ = ftello(file_)) < 0 || fseeko(file_, 0, SEEK_SET) != 0) {
        std::fclose(file_);
        return kPlugErrFile;
    }
    try {
        stream_ = std::make_unique<ObjTextStream>(file_);
        face_ = std::make_unique<ObjFaceRecord>();
        triangulator_ = std::make_unique<PolygonTriangulator>();
    } catch (const std::bad_alloc&) {
        std::fclose(file_);
        return kPlugErrMemory;
    }
    SetBaseName();
    host_->HostBeginMeshImport(doc_);
    const EStop stop = ReadStatements();
    std::fclose(file_);
    file_ = nullptr;
    if (stop == EStop::kCancel) {
        DiscardMaterialMeshes(host_);
        return kPlugErrCancelled;
    }
    const int32_t result = ApplyMtlMaterials(host_, materials_, path_);
    ReleaseMaterialMeshes(host_);
    host_->HostEndMeshImport(doc_, object_, 1, nullptr);
    return result;
}

ObjReader::EStop ObjReader::ReadStatements()
{
    ObjTextStream& s = *stream_;
    char token[1024];
    EStop stop = EStop::kNo;
    for (;;) {
        const int64_t at = s.Position();
        if (lastProgress_ < 0 || at - lastProgress_ >= kObjProgressStep) {
            if (!ShowProgress(at, size_))
                return EStop::kCancel;
            lastProgress_ = at;
        }
        if (!ReadObjToken(s, token, sizeof(token)))
            break;
        try {
            if (token[0] == '#') {
                SkipObjLine(s);
            } else if (token[0] == 'v' && token[1] == 0) {
                SObjVector3 p;
                if (!ReadObjFloat(s, p.x) || !ReadObjFloat(s, p.y) || !ReadObjFloat(s, p.z)) {
                    stop = EStop::kStop;
                    break;
                }
                positions_.push_back(p);
                SkipObjLine(s);
            } else if (std::strcmp(token, "vn") == 0) {
                SObjVector3 n;
                if (!ReadObjFloat(s, n.x) || !ReadObjFloat(s, n.y) || !ReadObjFloat(s, n.z))
                    n = {0, 0, 1};
                normals_.push_back(n);
                SkipObjLine(s);
            } else if (std::strcmp(token, "vt") == 0) {
                SObjVector2 t;
                if (!ReadObjFloat(s, t.u) || !ReadObjFloat(s, t.v)) {
                    stop = EStop::kStop;
                    break;
                }
                textures_.push_back(t);
                SkipObjLine(s);
            } else if ((token[0] == 'f' && token[1] == 0) || std::strcmp(token, "fo") == 0) {
                if ((stop = ReadFace()) != EStop::kNo)
                    break;
            } else if (std::strcmp(token, "mtllib") == 0) {
                char name[256];
                SkipObjLine(s, name, sizeof(name));
                TrimObjTrailingSpaces(name);
                StripObjQuotes(name);
                TrimObjTrailingSpaces(name);
                if (name[0]) {
                    // A damaged library ends only itself: the materials it gave before the damage
                    // are kept and the geometry is read. Only a lack of memory stops.
                    const EMtlResult r = ReadMtlFile(host_, name, path_, materials_);
                    if (r == kMtlNoMemory) {
                        stop = EStop::kStop;
                        break;
                    }
                }
            } else if ((std::strcmp(token, "usemtl") == 0 && (mode_ & 1)) ||
                       (token[0] == 'g' && token[1] == 0 && (mode_ & 2)) || (token[0] == 'o' && token[1] == 0)) {
                // The name is the next word of the same line. A bare "g" returns to the
                // default group; a bare "o" or "usemtl" keeps the current name.
                char name[256];
                if (ReadObjLineToken(s, name, sizeof(name)))
                    ObjCopyName(token[0] == 'u' ? material_ : token[0] == 'g' ? group_ : object_, name);
                else if (token[0] == 'g')
                    group_[0] = 0;
                namesChanged_ = true;
                SkipObjLine(s);
            } else {
                SkipObjLine(s);
            }
        } catch (const std::bad_alloc&) {
            stop = EStop::kStop;
            break;
        }
    }
    host_->HostShowProgress(readingText_, 1, 1);
    return EStop::kNo;
}

ObjReader::EStop ObjReader::ReadFace()
{
    ObjTextStream& s = *stream_;
    ObjFaceRecord& f = *face_;
    f.count = 0;
    const auto positionCount = int64_t(positions_.size()), normalCount = int64_t(normals_.size()),
               textureCount = int64_t(textures_.size());
    char token[256];
    for (;;) {
        int c = s.Peek();
        while (IsObjBlank(c) || c == 0) {
            s.Get();
            c = s.Peek();
        }
        if (c == EOF)
            break;
        if (c == '\n' || c == '\r') {
            s.Get();
            if (c == '\r' && s.Peek() == '\n')
                s.Get();
            break;
        }
        if (c == '\\') {
            SkipObjLine(s);
            continue;
        }
        if (f.count == ObjFaceRecord::kMaxCorners)
            break; // the corners beyond stay in the stream and are skipped as a statement
        size_t n = 0;
        // A corner that ends inside the buffer is copied at once; one that may not goes byte by
        // byte. Either keeps its first 255 characters.
        const size_t buffered =
            ObjBufferedToken(s, [](unsigned char b) { return b == '\\' || b == 0; });
        if (buffered < s.Buffered()) {
            n = std::min(buffered, sizeof(token) - 1);
            std::memcpy(token, s.Buffer(), n);
            s.Skip(buffered);
        } else {
            for (c = s.Peek(); c != EOF && !IsObjBlank(c) && !IsObjLineEnd(c) && c != '\\' && c != 0; c = s.Peek()) {
                s.Get();
                if (n + 1 < sizeof(token))
                    token[n++] = char(c);
            }
        }
        token[n] = 0;
        int32_t p, t, nn;
        ParseObjCorner(token, p, t, nn);
        int64_t position = p, texture = t, normal = nn;
        if (position != kObjNoIndex && position < 0)
            position += positionCount;
        if (normal != kObjNoIndex && normal < 0)
            normal += normalCount;
        if (texture != kObjNoIndex) {
            if (texture < 0)
                texture += textureCount;
            if (texture >= textureCount)
                texture -= textureCount;
        }
        if ((position != kObjNoIndex && position < 0) || (normal != kObjNoIndex && normal < 0) ||
            (texture != kObjNoIndex && (texture < 0 || texture >= textureCount))) {
            SkipObjLine(s);
            return EStop::kNo;
        }
        f.position[f.count] = int32_t(position);
        f.texture[f.count] = int32_t(texture);
        f.normal[f.count] = int32_t(normal);
        ++f.count;
    }
    if (f.count < 3)
        return EStop::kNo;
    return EmitObjPolygon() ? EStop::kNo : EStop::kStop;
}

bool ObjReader::EmitObjPolygon()
{
    ObjFaceRecord& f = *face_;
    if (namesChanged_ || !lastMesh_) {
        ObjCopyName(f.materialName, material_);
        if (mode_ & 2) {
            char name[sizeof(object_) + sizeof(group_) + 1];
            std::snprintf(name, sizeof(name), "%s_%s", object_, group_);
            ObjCopyName(f.meshName, name);
        } else {
            ObjCopyName(f.meshName, object_);
        }
        namesChanged_ = false;
    }
    if (!lastMesh_ || std::strcmp(lastMaterial_, f.materialName) != 0 || std::strcmp(lastMeshName_, f.meshName) != 0) {
        PluginMaterialRecord record;
        SetDefaultMaterial(&record);
        ObjCopyName(record.text, f.materialName);
        ObjCopyName(record.name, f.meshName[0] ? f.meshName : f.materialName);
        if (GetMaterialMesh(host_, doc_, &record, &lastMesh_) != 0) {
            lastMesh_ = nullptr;
            return false;
        }
        std::memcpy(lastMaterial_, f.materialName, sizeof(lastMaterial_));
        std::memcpy(lastMeshName_, f.meshName, sizeof(lastMeshName_));
    }
    PluginObject mesh = lastMesh_;
    PolygonTriangulator& t = *triangulator_;
    TriangulatorBegin(&t, f.count);
    const auto positionCount = int32_t(std::min<size_t>(positions_.size(), INT32_MAX));
    const auto normalCount = int32_t(std::min<size_t>(normals_.size(), INT32_MAX));
    const auto textureCount = int32_t(std::min<size_t>(textures_.size(), INT32_MAX));
    for (int32_t i = 0; i < f.count; ++i) {
        const int32_t p = f.position[i], n = f.normal[i], tx = f.texture[i];
        if (p == kObjNoIndex || p < 0 || p >= positionCount || (n != kObjNoIndex && (n < 0 || n >= normalCount)) ||
            (tx != kObjNoIndex && (tx < 0 || tx >= textureCount))) {
            TriangulatorEnd(&t);
            return false;
        }
        const SObjVector3& v = positions_[size_t(p)];
        t.x[i] = v.x, t.y[i] = v.y, t.z[i] = v.z;
        t.cornerDataA[i] = n;
        t.cornerDataB[i] = tx;
    }
    const int triangulated = TriangulatePolygon(&t);
    if (triangulated == 3) {
        TriangulatorEnd(&t);
        return false;
    }
    bool ok = true;
    // x is negated on the way in, a mirror; the document winds its faces the other way round
    // from the files, so the corners keep their order.
    if (triangulated == 0)
        for (int32_t k = 0; k < t.count && ok; ++k) {
            float corner[3][3], normal[3][3], uv[3][2];
            const float* np[3] = {};
            const float* uvp[3] = {};
            for (int q = 0; q < 3; ++q) {
                const int32_t at = t.triangleCorners[3 * k + q];
                corner[q][0] = -float(t.x[at]), corner[q][1] = float(t.y[at]), corner[q][2] = float(t.z[at]);
                if (const int32_t n = t.cornerDataA[at]; n != kObjNoIndex) {
                    const SObjVector3& v = normals_[size_t(n)];
                    normal[q][0] = -v.x, normal[q][1] = v.y, normal[q][2] = v.z;
                    np[q] = normal[q];
                }
                if (const int32_t tx = t.cornerDataB[at]; tx != kObjNoIndex) {
                    const SObjVector2& v = textures_[size_t(tx)];
                    uv[q][0] = v.u, uv[q][1] = 1.0f - v.v;
                    uvp[q] = uv[q];
                }
            }
            int32_t index = 0;
            ok = host_->HostAddTriangle(doc_, mesh, &index, corner[0], corner[1], corner[2]) == 0 &&
                 host_->HostSetTriangleEdges(doc_, mesh, index, uint8_t(t.edgeFlags[3 * k]),
                                             uint8_t(t.edgeFlags[3 * k + 1]), uint8_t(t.edgeFlags[3 * k + 2])) == 0;
            // A triangle without any normal or texture coordinate has nothing to set.
            if (ok && (np[0] || np[1] || np[2]))
                ok = host_->HostSetTriangleNormals(doc_, mesh, index, np[0], np[1], np[2]) == 0;
            if (ok && (uvp[0] || uvp[1] || uvp[2]))
                ok = host_->HostSetTriangleUVs(doc_, mesh, index, uvp[0], uvp[1], uvp[2]) == 0;
        }
    TriangulatorEnd(&t);
    return ok;
}

} // namespace

int32_t ProbeObjFile(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return kPlugNo;
    int matched = 0;
    char line[256];
    bool atEnd = false;
    while (!atEnd && matched < 5) {
        size_t n = 0;
        bool leading = true;
        for (;;) {
            const int c = std::getc(file);
            if (c == EOF) {
                atEnd = true;
                break;
            }
            if (c == '\n')
                break;
            if (leading && (c == ' ' || c == '\t'))
                continue;
            if (c < 32 && c != '\t')
                continue;
            leading = false;
            if (n < 254)
                line[n++] = c == '\t' ? ' ' : char(c);
        }
        if (n == 0 || line[0] == '#')
            continue;
        line[n++] = ' ';
        line[n] = 0;
        bool known = false;
        for (const char* keyword : kObjKeywords)
            if (std::strncmp(line, keyword, std::strlen(keyword)) == 0) {
                known = true;
                break;
            }
        if (!known) {
            std::fclose(file);
            return kPlugNo;
        }
        ++matched;
    }
    std::fclose(file);
    return matched > 0 ? kPlugYes : kPlugNo;
}

namespace {

// The corner of a token of plain indices ("12", "12/7", "12//3", "12/7/3": digits and slashes,
// at most nine digits a field), as the general reading below gives it; false for any other
// token, which that reading takes.
bool ParsePlainObjCorner(const char* token, int32_t* const (&fields)[3])
{
    int32_t values[3] = {kObjNoIndex, kObjNoIndex, kObjNoIndex};
    const char* at = token;
    for (int field = 0; field < 3; ++field) {
        int32_t value = 0, digits = 0;
        for (; *at >= '0' && *at <= '9'; ++at, ++digits) {
            if (digits == 9)
                return false;
            value = value * 10 + (*at - '0');
        }
        if (*at != '/' && *at != 0)
            return false;
        if (digits > 0)
            values[field] = value > 0 ? value - 1 : value;
        if (*at != '/')
            break;
        ++at;
    }
    // What follows a third slash is ignored, as by the general reading.
    for (int field = 0; field < 3; ++field)
        *fields[field] = values[field];
    return true;
}

} // namespace

void ParseObjCorner(const char* token, int32_t& position, int32_t& texture, int32_t& normal)
{
    int32_t* const fields[3] = {&position, &texture, &normal};
    position = texture = normal = kObjNoIndex;
    if (ParsePlainObjCorner(token, fields))
        return;
    const char* at = token;
    for (int field = 0; field < 3; ++field) {
        char digits[20];
        size_t n = 0;
        for (; *at && *at != '/'; ++at)
            if (((*at >= '0' && *at <= '9') || *at == '-') && n < 19)
                digits[n++] = *at;
        digits[n] = 0;
        if (n > 0) {
            // Like atol: the leading number of the kept characters, 0 when there is none.
            long long value = 0;
            const auto [end, error] = std::from_chars(digits, digits + n, value);
            if (error == std::errc::result_out_of_range)
                value = digits[0] == '-' ? INT32_MIN : INT32_MAX;
            else if (end == digits)
                value = 0;
            value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
            *fields[field] = int32_t(value > 0 ? value - 1 : value);
        }
        if (*at != '/')
            break;
        ++at;
    }
}

int32_t ReadObjFile(const PluginHostTable* host, const PluginFileTypeRecord* record, int32_t mode)
{
    if (!host || !record)
        return kPlugErrNullArg;
    ObjReader reader(host, record, mode);
    return reader.Run();
}
