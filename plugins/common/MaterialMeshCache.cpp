/*
 * Keeps the host meshes of an import in a linked list, which fixes their order, and in a hash
 * index for lookup. Given a record, GetMaterialMesh looks for an equal one and asks the host for a
 * new mesh only when none matches, then stores a copy of the record in an entry that both
 * structures point to. The list owns the entries and the index only borrows them. This state is
 * global and has no lock, so an import ends with a release or discard to leave it empty for the
 * next.
 */
#include "plugins/common/MaterialMeshCache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

struct MaterialMeshEntry {
    MaterialMeshEntry* next;
    MaterialMeshEntry* previous;
    PluginMaterialRecord material;
    PluginDoc doc;
    PluginObject mesh;
};

MaterialMeshEntry* gMaterialMeshFirst = nullptr;
MaterialMeshEntry* gMaterialMeshLast = nullptr;
// The entries by a hash of their record, each bucket in append order, so that the first match
// is found without walking the whole list (an import of many materials would otherwise compare
// every polygon's record with every mesh's).
std::unordered_map<uint64_t, std::vector<MaterialMeshEntry*>> gMaterialMeshIndex;

// Covers every byte of the record, also those behind a text's terminator, to agree with the memcmp
// in GetMaterialMesh: equal records land in one bucket, and a collision only costs another
// comparison.
uint64_t MaterialRecordHash(const PluginMaterialRecord& record)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(record); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// The first letter ends up in the top byte: 0x746D7368.
constexpr int32_t kMeshType = ('t' << 24) | ('m' << 16) | ('s' << 8) | 'h';

// False when the index cannot take the entry (out of memory).
bool AppendMaterialMeshEntry(MaterialMeshEntry* entry)
{
    // The step that can fail comes first, so a false answer leaves the list untouched and the
    // entry still the caller's to free.
    try {
        gMaterialMeshIndex[MaterialRecordHash(entry->material)].push_back(entry);
    } catch (const std::bad_alloc&) {
        return false;
    }
    entry->previous = gMaterialMeshLast;
    entry->next = nullptr;
    if (gMaterialMeshLast)
        gMaterialMeshLast->next = entry;
    else
        gMaterialMeshFirst = entry;
    gMaterialMeshLast = entry;
    return true;
}

} // namespace

void SetDefaultMaterial(PluginMaterialRecord* record)
{
    if (!record)
        return;
    // Clears the unused bytes too: leftovers behind a terminator would make two like records
    // differ.
    std::memset(record, 0, sizeof(*record));
    // Attribute 14 is left out because it has no slot; attribute 15 follows 13 directly, in slot
    // 13.
    struct {
        int attribute;
        int32_t value;
    } const defaults[] = {{1, 50},  {2, 0xFFFFFF}, {3, 255}, {4, 0x7F7F7F}, {5, 0},   {6, 0xFFFFFF},
                          {7, 0},   {8, 0xFFFFFF}, {9, 100}, {10, 205},     {11, 205}, {12, 205},
                          {13, 0},  {15, 0},       {16, 0},  {17, 1},       {18, 1},   {19, 1}};
    for (const auto& d : defaults)
        record->attributes[MaterialAttributeSlot(d.attribute)] = d.value;
}

int32_t GetMaterialMesh(const PluginHostTable* host, PluginDoc doc, const PluginMaterialRecord* material,
                        PluginObject* out)
{
    if (!host || !out)
        return kPlugErrNullArg;
    // Without a record there is no lookup, so each such call makes another mesh. It is cached
    // under the default record, where a later call passing an equal record can find it.
    if (!material) {
        auto* entry = static_cast<MaterialMeshEntry*>(std::calloc(1, sizeof(MaterialMeshEntry)));
        if (!entry)
            return kPlugErrMemory;
        if (int32_t result = host->HostCreateObject(doc, kMeshType, out, nullptr); result != 0) {
            std::free(entry);
            return result;
        }
        const int32_t result = host->HostSetMaterialValue(doc, *out, 14, 0);
        SetDefaultMaterial(&entry->material);
        entry->doc = doc;
        entry->mesh = *out;
        if (!AppendMaterialMeshEntry(entry)) {
            std::free(entry);
            return kPlugErrMemory;
        }
        return result;
    }
    // The document takes no part in the match.
    if (const auto bucket = gMaterialMeshIndex.find(MaterialRecordHash(*material)); bucket != gMaterialMeshIndex.end())
        for (MaterialMeshEntry* entry : bucket->second)
            if (std::memcmp(&entry->material, material, sizeof(PluginMaterialRecord)) == 0) {
                *out = entry->mesh;
                return 0;
            }
    // The name field holds at most 255 characters before its terminator; a field without one
    // is cut there rather than read past.
    char baseName[sizeof(material->name) + 3];
    // "steel" becomes "steel_0". The longest name takes 255 + 3 = 258 of the 259 bytes, and an
    // empty one is passed to the host as null.
    const size_t nameLength = strnlen(material->name, sizeof(material->name) - 1);
    std::memcpy(baseName, material->name, nameLength);
    std::memcpy(baseName + nameLength, "_0", 3);
    if (int32_t result = host->HostCreateObject(doc, kMeshType, out, nameLength ? baseName : nullptr); result != 0)
        return result;
    host->HostSetMaterialValue(doc, *out, 14, 0);
    int32_t result = 0;
    for (int attribute = 1; attribute <= 19; ++attribute)
        if (attribute != 14)
            result = host->HostSetMaterialValue(doc, *out, attribute,
                                                material->attributes[MaterialAttributeSlot(attribute)]);
    auto* entry = static_cast<MaterialMeshEntry*>(std::calloc(1, sizeof(MaterialMeshEntry)));
    if (!entry)
        return kPlugErrMemory;
    std::memcpy(&entry->material, material, sizeof(PluginMaterialRecord));
    entry->doc = doc;
    entry->mesh = *out;
    if (!AppendMaterialMeshEntry(entry)) {
        std::free(entry);
        return kPlugErrMemory;
    }
    return result;
}

int32_t ForEachMaterialMesh(MaterialMeshVisitor visit, void* data)
{
    // The link is read after the visitor returns, so a visitor must not empty the cache.
    for (const MaterialMeshEntry* entry = gMaterialMeshFirst; entry && visit; entry = entry->next)
        if (const int32_t answer = visit(entry->material, entry->doc, entry->mesh, data); answer != 0)
            return answer;
    return 0;
}

namespace {

void EmptyMaterialMeshes(const PluginHostTable* host, bool discard)
{
    MaterialMeshEntry* entry = gMaterialMeshFirst;
    // List and index are detached before the entries are freed, so neither is left pointing at
    // freed memory.
    gMaterialMeshFirst = gMaterialMeshLast = nullptr;
    gMaterialMeshIndex.clear();
    while (entry) {
        MaterialMeshEntry* next = entry->next;
        if (host) {
            host->HostFinishMesh(entry->doc, entry->mesh);
            if (discard)
                host->HostDeleteObject(entry->doc, entry->mesh);
        }
        std::free(entry);
        entry = next;
    }
}

} // namespace

void ReleaseMaterialMeshes(const PluginHostTable* host) { EmptyMaterialMeshes(host, false); }

void DiscardMaterialMeshes(const PluginHostTable* host) { EmptyMaterialMeshes(host, true); }
