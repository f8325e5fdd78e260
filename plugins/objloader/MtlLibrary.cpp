/*
 * Turns material library statements into table entries, then gives their values and pictures to
 * the host's meshes. ReadMtlFile finds and opens a library, and ReadMtlStream appends its
 * materials to a table the caller keeps for the whole import, so several libraries add up.
 * ApplyMtlMaterials visits the cached meshes, so it has to run after they are made and before
 * their cache is released. For each mesh ApplyMtlMaterial looks up the entry by name, and
 * ApplyMtlMaps loads its pictures.
 */
#include "plugins/objloader/MtlLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "plugins/common/MaterialMeshCache.h"
#include "plugins/common/MissingFileLocator.h"
#include "plugins/objloader/ObjLoaderStrings.h"
#include "plugins/objloader/ObjText.h"

namespace {

// Pairs of label and pattern, each part ended by a NUL. The literal's own terminator is the second
// NUL that closes the list, so an added pair needs its trailing \0 too.
constexpr char kMtlLocatorFilter[] = "Wavefront Material Files (*.mtl)\0*.mtl\0All Files (*.*)\0*.*\0";

// Reads "r [g b]": one value alone is a grey (the format allows it; some exporters write it).
bool ReadMtlColor(ObjTextStream& s, float rgb[3])
{
    if (!ReadObjFloat(s, rgb[0]))
        return false;
    // When no second number follows, "Kd 0.4" gives 0.4 three times. Two numbers without a third
    // are a failure.
    if (!ReadObjFloat(s, rgb[1])) {
        rgb[1] = rgb[2] = rgb[0];
        return true;
    }
    return ReadObjFloat(s, rgb[2]);
}

// The rest of the line as a map path: cleaned, at most 255 characters, trailing spaces gone.
std::string ReadMtlMapPath(ObjTextStream& s)
{
    char path[256];
    SkipObjLine(s, path, sizeof(path));
    TrimObjTrailingSpaces(path);
    return path;
}

struct SMtlAmountKeyword {
    const char* keyword;
    float MtlMaterial::*amount;
};
constexpr SMtlAmountKeyword kMtlAmounts[] = {
    {"#bump_amt", &MtlMaterial::bumpAmount},      {"#refl_amt", &MtlMaterial::reflectionAmount},
    {"#amb_amt", &MtlMaterial::ambientAmount},    {"#dif_amt", &MtlMaterial::diffuseAmount},
    {"#spec_amt", &MtlMaterial::specularAmount},
};

// The index is the slot in MtlMaterial::maps and in the kinds table of ApplyMtlMaps, so the three
// orders must stay alike; slots 4 and 5 are also tested by number.
constexpr const char* kMtlMapKeywords[6] = {"map_Ka", "map_Kd", "map_Ks", "map_D", "map_Bump", "refl"};

} // namespace

const MtlMaterial* FindMtlMaterial(const MtlLibraryTable& table, const char* name)
{
    // If two libraries define the same name, the entry read first wins. The pointer returned goes
    // stale when the table grows.
    for (const MtlMaterial& m : table.materials)
        if (m.name == name)
            return &m;
    return nullptr;
}

EMtlResult ReadMtlStream(FILE* file, MtlLibraryTable& table)
{
    auto stream = std::make_unique<ObjTextStream>(file);
    ObjTextStream& s = *stream;
    // Statements before the first "newmtl" of a library go to a scratch material.
    MtlMaterial scratch;
    // Each call has its own scratch, so stray statements at the top of a second library cannot
    // change the last material of the first.
    MtlMaterial* m = &scratch;
    char token[200];
    while (ReadObjToken(s, token, sizeof(token))) {
        // The amounts are written as comments, so a comment's first token is compared before its
        // line is dropped: "#bump_amt 0.5" stores 127.5.
        if (token[0] == '#') {
            for (const SMtlAmountKeyword& k : kMtlAmounts)
                if (std::strcmp(token, k.keyword) == 0) {
                    float v = 0;
                    if (!ReadObjFloat(s, v))
                        return kMtlFormatError;
                    m->*k.amount = v * 255.0f;
                }
            SkipObjLine(s);
        } else if (std::strcmp(token, "newmtl") == 0) {
            char name[256];
            if (!ReadObjLineToken(s, name, sizeof(name)))
                return kMtlFormatError;
            try {
                table.materials.emplace_back();
            } catch (const std::bad_alloc&) {
                return kMtlNoMemory;
            }
            // Growing the vector can move its entries, so m is taken afresh after each one is
            // added.
            m = &table.materials.back();
            m->name = name;
            SkipObjLine(s);
        } else if (std::strcmp(token, "Ns") == 0 || std::strcmp(token, "d") == 0) {
            float v = 0;
            if (!ReadObjFloat(s, v))
                return kMtlFormatError;
            // Ns 200 is kept as (1000 - 200) x 0.1 = 80, which ApplyMtlMaterial later scales to
            // 204 of 255.
            if (token[0] == 'N')
                m->shininess = (1000.0f - v) * 0.1f;
            else
                m->dissolve = v;
            SkipObjLine(s);
        } else if (std::strcmp(token, "illum") == 0) {
            if (!ReadObjInt(s, m->illumination))
                return kMtlFormatError;
            SkipObjLine(s);
        } else if (token[0] == 'K' || std::strcmp(token, "Tf") == 0) {
            float* rgb = std::strcmp(token, "Ka") == 0   ? m->ambient
                         : std::strcmp(token, "Kd") == 0 ? m->diffuse
                         : std::strcmp(token, "Ks") == 0 ? m->specular
                         : std::strcmp(token, "Tf") == 0 ? m->filter
                                                         : nullptr;
            if (!rgb)
                continue; // "Ke" and the like: skipped token by token
            // Read into a local first, so a broken colour leaves the material's earlier value
            // whole.
            float v[3];
            if (!ReadMtlColor(s, v))
                return kMtlFormatError;
            std::copy(v, v + 3, rgb);
            SkipObjLine(s);
        } else {
            int map = -1;
            for (int i = 0; i < 6; ++i)
                if (std::strcmp(token, kMtlMapKeywords[i]) == 0)
                    map = i;
            if (map < 0)
                continue;
            if (map == 5) {
                // "refl -type sphere path": the option and its value come first.
                char skipped[200];
                ReadObjLineToken(s, skipped, sizeof(skipped));
                ReadObjLineToken(s, skipped, sizeof(skipped));
            }
            m->maps[map] = ReadMtlMapPath(s);
        }
    }
    return kMtlOk;
}

EMtlResult ReadMtlFile(const PluginHostTable* host, const char* libraryName, const char* objPath,
                       MtlLibraryTable& table)
{
    // A relative name is the OBJ file's, not the program's current folder's: the locator finds it
    // beside the OBJ file first.
    std::string path;
    // The test itself fills path, so nothing is left to do here. An absolute name that does not
    // exist goes to the locator like a relative one.
    if (libraryName[0] == '/' && LocatorFileExists(libraryName, &path)) {
    } else {
        MissingFileLocator locator(false, kMtlLocatorFilter);
        char text[512];
        if (LoadObjString(8, text, sizeof(text)))
            locator.SetPrompt(text);
        if (LoadObjString(9, text, sizeof(text)))
            locator.SetTitle(text);
        path = locator.LocateMissingFile(ConvertColonPath(libraryName), objPath ? objPath : "", true, true);
        if (host && host->HostPumpMessages)
            host->HostPumpMessages();
    }
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file)
        return kMtlNotFound;
    const EMtlResult result = ReadMtlStream(file, table);
    std::fclose(file);
    return result;
}

namespace {

struct SMtlApplyContext {
    const PluginHostTable* host;
    MtlLibraryTable* table;
    std::string objFolder; // ends in "/" or is empty
};

// A picture that cannot be loaded or converted costs only its own map; an error from
// HostApplyImage ends the work and is returned.
int32_t ApplyMtlMaps(const SMtlApplyContext& c, PluginDoc doc, PluginObject mesh, const MtlMaterial& m)
{
    const PluginHostTable* host = c.host;
    struct {
        int32_t levelAttribute; // set to 255 before loading; 0 none
        uint32_t channels;
    } const kinds[6] = {{1, 0x2}, {3, 0x8}, {5, 0x20}, {0, 0x40}, {0, 0x1000}, {13, 0x400}};
    int handled = 0;
    for (int i = 0; i < 6; ++i) {
        if (m.maps[i].empty())
            continue;
        PluginTextureMapping mapping{};
        mapping.mapping[0] = 2;
        mapping.mapping[1] = 64;
        // The first four maps with a path get a flag each, bits 28 to 31, and later ones none.
        // With ambient and diffuse maps, the diffuse one gets 0x8 | 0x20000000 = 0x20000008. A map
        // counts even when its picture then fails to load.
        mapping.channels = kinds[i].channels | (handled < 4 ? 0x10000000u << handled : 0u);
        ++handled;
        if (kinds[i].levelAttribute)
            host->HostSetMaterialValue(doc, mesh, kinds[i].levelAttribute, 255);
        char quoted[256];
        std::snprintf(quoted, sizeof(quoted), "%s", m.maps[i].c_str());
        StripObjQuotes(quoted);
        if (!quoted[0])
            continue;
        const std::string file = PictureBesideModel(c.objFolder, quoted);
        // The list lives in the table, so a picture declined for one mesh is not asked for again
        // on the next.
        auto& declined = c.table->declinedImages;
        if (std::find(declined.begin(), declined.end(), file) != declined.end())
            continue;
        PluginImageRecord image{};
        const int32_t loaded = host->HostLoadImage(doc, file.c_str(), &image);
        if (loaded == kPlugErrCancelled) {
            try {
                declined.push_back(file);
            } catch (const std::bad_alloc&) {
            }
            continue;
        }
        if (loaded != 0)
            continue;
        // Slot 4, map_Bump, needs its alpha made from the colour first; without it the map is left
        // out.
        if (i == 4 && host->HostMakeAlphaFromColor(&image, 0) != 0)
            continue;
        if (const int32_t applied = host->HostApplyImage(doc, mesh, &image, &mapping); applied != 0)
            return applied;
    }
    return 0;
}

// Callback of ForEachMaterialMesh, with the SMtlApplyContext as data. A mesh whose name has no
// entry keeps its values and counts as a success.
int32_t ApplyMtlMaterial(const PluginMaterialRecord& record, PluginDoc doc, PluginObject mesh, void* data)
{
    const auto& c = *static_cast<const SMtlApplyContext*>(data);
    // record.text may fill its whole field without a terminator, so the copy is one byte longer.
    char name[sizeof(record.text) + 1];
    std::memcpy(name, record.text, sizeof(record.text));
    name[sizeof(record.text)] = 0;
    const MtlMaterial* m = FindMtlMaterial(*c.table, name);
    if (!m)
        return 0;
    const PluginHostTable* host = c.host;
    const auto exponent = int32_t(m->shininess / 100.0f * 255.0f);
    for (int32_t attribute = 10; attribute <= 12; ++attribute)
        host->HostSetMaterialValue(doc, mesh, attribute, exponent);
    // The scale is turned round: dissolve 1 gives 0, and 0.25 gives 191.25.
    host->HostSetObjectValue(doc, mesh, 7, (1.0f - m->dissolve) * 255.0f);
    // The amount scales the colour to 0-255: diffuse 0.5 with amount 255 gives 127.5, while an
    // amount of 0, the default for ambient and specular, gives black.
    const auto color = [&](int32_t channel, const float rgb[3], float scale) {
        const double value[3] = {double(rgb[0] * scale), double(rgb[1] * scale), double(rgb[2] * scale)};
        host->HostSetMaterialColor(doc, mesh, channel, value);
    };
    color(1, m->ambient, m->ambientAmount);
    color(2, m->diffuse, m->diffuseAmount);
    color(3, m->specular, m->specularAmount);
    color(4, m->filter, 255.0f);
    host->HostSetObjectValue(doc, mesh, 11, m->bumpAmount);
    host->HostSetObjectValue(doc, mesh, 9, m->reflectionAmount);
    host->HostSetObjectValue(doc, mesh, 4, m->ambientAmount);
    host->HostSetObjectValue(doc, mesh, 5, m->diffuseAmount);
    host->HostSetObjectValue(doc, mesh, 6, m->specularAmount);
    return ApplyMtlMaps(c, doc, mesh, *m);
}

} // namespace

int32_t ApplyMtlMaterials(const PluginHostTable* host, MtlLibraryTable& table, const char* objPath)
{
    if (!host || table.materials.empty())
        return 0;
    SMtlApplyContext context{host, &table, {}};
    const SLocatorPathParts parts = SplitLocatorPath(objPath ? objPath : "");
    context.objFolder = parts.drive + parts.folder;
    return ForEachMaterialMesh(ApplyMtlMaterial, &context);
}
