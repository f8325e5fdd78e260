/*
 * Imports an OBJ file by replaying parsed steps on the host, and tells whether a file looks like
 * OBJ at all. ReadObjFile sets up an ObjReader, whose Run takes blocks from an ObjFileParse,
 * either one started earlier or its own. ApplyBlock carries out each block's steps in order: names
 * choose a mesh, triangles go into it, and libraries fill the material table. Materials are
 * applied only after the last block, while the mesh cache still exists. ProbeObjFile and
 * ParseObjCorner work on plain text and share no state with the reader.
 */
#include "plugins/objloader/ObjReader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "plugins/common/MaterialMeshCache.h"
#include "plugins/objloader/MtlLibrary.h"
#include "plugins/objloader/ObjLoaderStrings.h"
#include "plugins/objloader/ObjStatements.h"

namespace {

// Matched as prefixes of a line. The trailing space keeps "v " from matching "vt 0 1"; only "end"
// has none.
constexpr const char* kObjKeywords[] = {
    "v ",     "vt ",   "vn ",    "vp ",   "cstype ", "deg ",   "bmat ",     "step ",     "p ",         "l ",
    "f ",     "fo ",   "curv ",  "curv2 ", "surf ",  "parm ",  "trim ",     "hole ",     "scrv ",      "sp ",
    "end",    "con ",  "g ",     "s ",    "mg ",     "o ",     "bevel ",    "c_interp ", "d_interp ",  "lod ",
    "usemtl ", "mtllib ", "shadow_obj ", "trace_obj ", "ctech ", "stech ", "bsp ", "bzp ",   "cdc ",       "cdp ",
    "res ",
};

class ObjReader {
public:
    ObjReader(const PluginHostTable* host, const PluginFileTypeRecord* record, int32_t mode)
        : host_(host), mode_(mode)
    {
        std::memcpy(path_, record->path, sizeof(record->path));
        path_[sizeof(record->path)] = 0;
    }
    int32_t Run(EObjParsing parsing, ObjFileParse* ahead);

private:
    // kStop ends the reading but keeps the meshes made so far and finishes the import; kCancel
    // throws them away.
    enum class EStop { kNo, kStop, kCancel };

    // The block's steps in order: kNo when reading goes on with the next block.
    EStop ApplyBlock(const SObjStepBlock& block);
    // The mesh of the polygons that follow the last names; false when it cannot be had.
    bool FindMesh();
    bool AddTriangle(const SObjTriangle& triangle);
    bool ShowProgress(int64_t done, int64_t total);

    const PluginHostTable* host_;
    int32_t mode_;
    char path_[sizeof(PluginFileTypeRecord::path) + 1];
    PluginDoc doc_ = nullptr;
    int64_t size_ = 0;
    char readingText_[64] = {};
    char object_[256] = {};
    MtlLibraryTable materials_;
    // The names the parser gave last, and whether a polygon came since: neighbouring polygons
    // mostly share them, and the cache need not compare their records.
    char material_[sizeof(ObjFaceRecord::materialName)] = {}, meshName_[sizeof(ObjFaceRecord::meshName)] = {};
    bool namesGiven_ = false;
    // The mesh of the last polygon and the names it was found for.
    PluginObject lastMesh_ = nullptr;
    char lastMaterial_[128] = {}, lastMeshName_[128] = {};
};

// True to go on; any answer but 0 from the host is a cancel. The host takes 32-bit numbers, so a
// position or size of 3000000000 is shown as 2147483647.
bool ObjReader::ShowProgress(int64_t done, int64_t total)
{
    const auto clamp = [](int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); };
    return host_->HostShowProgress(readingText_, clamp(done), clamp(total)) == 0;
}

int32_t ObjReader::Run(EObjParsing parsing, ObjFileParse* ahead)
{
    doc_ = host_->HostGetDocument ? host_->HostGetDocument() : nullptr;
    char opening[64];
    LoadObjString(5, opening, sizeof(opening));
    LoadObjString(6, readingText_, sizeof(readingText_));
    host_->HostShowProgress(opening, 0, 1);
    std::unique_ptr<ObjFileParse> own;
    // A parse handed in stays the caller's. One made here belongs to own and lives until Run
    // returns, with ahead merely pointing at it.
    if (!ahead) {
        try {
            own = std::make_unique<ObjFileParse>(path_, parsing);
        } catch (const std::bad_alloc&) {
            return kPlugErrMemory;
        }
        ahead = own.get();
    }
    ObjFileParse& parse = *ahead;
    // A failed parse returns before HostBeginMeshImport, so there is no import to end.
    if (parse.Result() != 0)
        return parse.Result();
    size_ = parse.Size();
    ObjFileBaseName(path_, object_);
    // The grouping must be known before the first Next(), because the steps that depend on it wait
    // for it.
    parse.SetMode(mode_);
    host_->HostBeginMeshImport(doc_);
    EStop stop = EStop::kNo;
    while (stop == EStop::kNo) {
        const SObjStepBlock* block = parse.Next();
        if (!block)
            break;
        stop = ApplyBlock(*block);
    }
    parse.Close();
    if (stop == EStop::kCancel) {
        DiscardMaterialMeshes(host_);
        return kPlugErrCancelled;
    }
    host_->HostShowProgress(readingText_, 1, 1);
    // The order matters: the materials are applied by walking the mesh cache, so it is released
    // only afterwards. An error in result still lets the release and the end of the import take
    // place.
    const int32_t result = ApplyMtlMaterials(host_, materials_, path_);
    ReleaseMaterialMeshes(host_);
    host_->HostEndMeshImport(doc_, object_, 1, nullptr);
    return result;
}

ObjReader::EStop ObjReader::ApplyBlock(const SObjStepBlock& block)
{
    // Runs on through the whole block: triangle steps with counts 2 and 3 take entries 0-1 and
    // then 2-4.
    const SObjTriangle* triangle = block.triangles.data();
    for (const SObjStep& step : block.steps) {
        switch (step.kind) {
        case EObjStep::kProgress:
            if (!ShowProgress(step.at, size_))
                return EStop::kCancel;
            break;
        case EObjStep::kLibrary:
            // A damaged library ends only itself: the materials it gave before the damage are
            // kept and the geometry is read. Only a lack of memory stops.
            try {
                if (ReadMtlFile(host_, block.text.data() + step.at, path_, materials_) == kMtlNoMemory)
                    return EStop::kStop;
            } catch (const std::bad_alloc&) {
                return EStop::kStop;
            }
            break;
        case EObjStep::kNames: {
            // Two names lie end to end in the block's text. For "red\0wheel\0" the material starts
            // at step.at and the mesh name 4 bytes later.
            const char* material = block.text.data() + step.at;
            ObjCopyName(material_, material);
            ObjCopyName(meshName_, material + std::strlen(material) + 1);
            namesGiven_ = true;
            break;
        }
        case EObjStep::kTriangles:
            if (!FindMesh())
                return EStop::kStop;
            for (uint32_t i = 0; i < step.count; ++i)
                if (!AddTriangle(*triangle++))
                    return EStop::kStop;
            break;
        case EObjStep::kBadPolygon:
            // Called only for its effect: the mesh for the current names is still obtained, though
            // the polygon adds nothing. The answer does not matter, as reading stops either way.
            FindMesh();
            return EStop::kStop;
        }
    }
    // The last block ends the loop as a normal stop, so Run goes on to the materials.
    return block.last ? EStop::kStop : EStop::kNo;
}

bool ObjReader::FindMesh()
{
    // The quick path for neighbouring polygons: no new names since the last look-up and a mesh at
    // hand.
    if (!namesGiven_ && lastMesh_)
        return true;
    namesGiven_ = false;
    if (!lastMesh_ || std::strcmp(lastMaterial_, material_) != 0 || std::strcmp(lastMeshName_, meshName_) != 0) {
        PluginMaterialRecord record;
        SetDefaultMaterial(&record);
        ObjCopyName(record.text, material_);
        // Without a mesh name the record takes the material's name in its place.
        ObjCopyName(record.name, meshName_[0] ? meshName_ : material_);
        if (GetMaterialMesh(host_, doc_, &record, &lastMesh_) != 0) {
            // Clearing the mesh closes the quick path, so a later call has to look it up again.
            lastMesh_ = nullptr;
            return false;
        }
        // Copies 128 bytes, so the parser's name fields must not be shorter than that.
        std::memcpy(lastMaterial_, material_, sizeof(lastMaterial_));
        std::memcpy(lastMeshName_, meshName_, sizeof(lastMeshName_));
    }
    return true;
}

// Bit q of the masks says whether corner q has a value; the others are passed as null. With
// normals 5, corners 0 and 2 have a normal and np[1] is null. The index from HostAddTriangle is
// needed by the calls after it, so the first failure skips the rest.
bool ObjReader::AddTriangle(const SObjTriangle& t)
{
    const float* np[3] = {};
    const float* uvp[3] = {};
    for (int q = 0; q < 3; ++q) {
        if (t.normals & (1u << q))
            np[q] = t.normal[q];
        if (t.uvs & (1u << q))
            uvp[q] = t.uv[q];
    }
    int32_t index = 0;
    bool ok = host_->HostAddTriangle(doc_, lastMesh_, &index, t.corner[0], t.corner[1], t.corner[2]) == 0 &&
              host_->HostSetTriangleEdges(doc_, lastMesh_, index, t.edges[0], t.edges[1], t.edges[2]) == 0;
    // A triangle without any normal or texture coordinate has nothing to set.
    if (ok && t.normals)
        ok = host_->HostSetTriangleNormals(doc_, lastMesh_, index, np[0], np[1], np[2]) == 0;
    if (ok && t.uvs)
        ok = host_->HostSetTriangleUVs(doc_, lastMesh_, index, uvp[0], uvp[1], uvp[2]) == 0;
    return ok;
}

} // namespace

// Reads until five statements are recognised or the file ends. One unknown statement is enough for
// a no, and so is a file of nothing but blank lines and comments.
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
            // Control characters are dropped, among them the carriage return of a CR LF line end.
            if (c < 32 && c != '\t')
                continue;
            leading = false;
            // Stops at 254 characters to leave room for the added space and the terminator; the
            // rest of a long line is read but not kept.
            if (n < 254)
                line[n++] = c == '\t' ? ' ' : char(c);
        }
        if (n == 0 || line[0] == '#')
            continue;
        // The added space lets a bare "g" match the keyword "g ".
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
    // Gathered locally and written out only on success, so a refused token leaves the caller's
    // fields at kObjNoIndex for the general reading.
    int32_t values[3] = {kObjNoIndex, kObjNoIndex, kObjNoIndex};
    const char* at = token;
    for (int field = 0; field < 3; ++field) {
        int32_t value = 0, digits = 0;
        for (; *at >= '0' && *at <= '9'; ++at, ++digits) {
            // Nine digits reach at most 999999999, which fits in 32 bits; a tenth sends the token
            // to the general reading.
            if (digits == 9)
                return false;
            value = value * 10 + (*at - '0');
        }
        if (*at != '/' && *at != 0)
            return false;
        // The file counts from 1 and the result from 0: "12//3" gives 11, kObjNoIndex and 2. A
        // written 0 stays 0.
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
        // Characters other than digits and minus are dropped, so "1a2" reads as 12 and gives 11.
        // At most 19 are kept, which leaves room for the terminator.
        for (; *at && *at != '/'; ++at)
            if (((*at >= '0' && *at <= '9') || *at == '-') && n < 19)
                digits[n++] = *at;
        digits[n] = 0;
        if (n > 0) {
            // Like atol: the leading number of the kept characters, 0 when there is none.
            long long value = 0;
            const auto [end, error] = std::from_chars(digits, digits + n, value);
            // 19 digits can exceed even a long long; the sign then picks the limit.
            if (error == std::errc::result_out_of_range)
                value = digits[0] == '-' ? INT32_MIN : INT32_MAX;
            else if (end == digits)
                value = 0;
            // Positive numbers become 0-based, while 0 and negative ones pass unchanged: "-1"
            // stays -1. "3000000000" is first cut to 2147483647 and ends as 2147483646.
            value = std::clamp<long long>(value, INT32_MIN, INT32_MAX);
            *fields[field] = int32_t(value > 0 ? value - 1 : value);
        }
        if (*at != '/')
            break;
        ++at;
    }
}

// ahead may be null; parsing is used only then, for the parse that Run makes itself.
int32_t ReadObjFile(const PluginHostTable* host, const PluginFileTypeRecord* record, int32_t mode, EObjParsing parsing,
                    ObjFileParse* ahead)
{
    if (!host || !record)
        return kPlugErrNullArg;
    ObjReader reader(host, record, mode);
    return reader.Run(parsing, ahead);
}
