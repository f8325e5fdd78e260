/*
 * Moves a mesh between levels of detail by replaying contraction records, and renumbers its
 * attribute arrays to suit. The mesh's vertex count is the position in the list: record n leads
 * from n vertices to n + 1, so splits run upwards writing fine values and collapses run downwards
 * writing coarse ones. Just the counts change, never the array sizes. Reordering therefore puts
 * attributes in order of first use, so that those needed at a level lie at the front, and stores
 * in each record how many it adds.
 */
#include "plugins/terrainsaver/mesh/ContractionList.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace yqk {

namespace {

std::mutex contractionListHookLock_;
RecorderMessageHook contractionListHook_;

void ShowRecorderMessage_(const char* title, const char* text)
{
    RecorderMessageHook hook;
    {
        // The hook is copied under the lock and called after its release, so a hook that sets
        // another hook does not deadlock.
        std::lock_guard<std::mutex> lock(contractionListHookLock_);
        hook = contractionListHook_;
    }
    if (hook)
        hook(title, text);
    else
        STR() << title << ": " << text << endl;
}

// Writes one change's value into the field its type names, when the mesh has that field.
void WriteChange_(IMESH& mesh, const CornerChange& change, int32_t value)
{
    // Changes for a face the mesh lacks are skipped, as are unknown types further down.
    if (change.face < 0 || size_t(change.face) >= mesh.faces.size())
        return;
    const size_t face = size_t(change.face);
    const int32_t type = change.type;
    if (type >= CornerChange::kVertex0 && type < CornerChange::kVertex0 + 3) {
        mesh.faces[face][size_t(type - CornerChange::kVertex0)] = uint32_t(value);
        return;
    }
    // Attributes may cover fewer faces than the mesh has, so this is checked after vertex changes
    // are done.
    if (face >= mesh.faceAttributes.size())
        return;
    IMeshFaceAttributes& a = mesh.faceAttributes[face];
    if (type >= CornerChange::kNormal0 && type < CornerChange::kNormal0 + 3)
        a.normalIndex[size_t(type - CornerChange::kNormal0)] = value;
    else if (type >= CornerChange::kTexture0 && type < CornerChange::kTexture0 + 3)
        a.texIndex[size_t(type - CornerChange::kTexture0)] = value;
}

}  // namespace

void ApplyRecord(const ContractionRecord& record, IMESH& mesh, bool split)
{
    for (const CornerChange& change : record.changes)
        WriteChange_(mesh, change, split ? change.fineValue : change.coarseValue);
    // A collapse adds -1 converted to unsigned, which wraps to a subtraction: 10 vertices become
    // 9. The mesh has to stand right next to this record's level, or fields and counts no longer
    // match.
    const int32_t sign = split ? 1 : -1;
    mesh.numVertices += uint32_t(sign);
    mesh.numFaces += uint32_t(sign * record.faceCount);
    mesh.numNormals += uint32_t(sign * record.normalCount);
    mesh.numTexCoords += sign * record.texCoordCount;
}

namespace {

// One index table: old index to new, handed out in order of first use.
template <class T, class Pick>
void ReorderIndices_(ContractionList& list, IMESH& mesh, std::vector<T>& array, int32_t firstType,
    uint16_t ContractionRecord::*count, Pick pick, bool report)
{
    // Old indices 5, 2, 5 become 0, 1, 0, with 5 and 2 kept as the old places; -1 marks an entry
    // not met yet.
    std::vector<int32_t> newIndex(array.size(), -1);
    std::vector<int32_t> oldOfNew;
    oldOfNew.reserve(array.size());
    bool outside = false;
    const auto renumber = [&](int32_t& index) {
        if (index < 0 || index == IMeshFaceAttributes::kNoTexture)
            return;  // a corner without an index
        // An index beyond the array keeps its value and is just noted, so the copy below reads
        // valid places.
        if (size_t(index) >= newIndex.size()) {
            outside = true;
            return;
        }
        int32_t& n = newIndex[size_t(index)];
        if (n < 0) {
            n = int32_t(oldOfNew.size());
            oldOfNew.push_back(index);
        }
        index = n;
    };

    // Faces are taken in record order, the next faceCount of them for each record, so the running
    // face index is not reset.
    size_t face = 0;
    for (ContractionRecord& record : list.records) {
        const size_t before = oldOfNew.size();
        for (uint32_t i = 0; i < record.faceCount && face < mesh.faceAttributes.size(); ++i, ++face)
            for (int32_t& index : pick(mesh.faceAttributes[face]))
                renumber(index);
        // Both values are renumbered, as either may be written back later. An entry first met in a
        // change counts towards this record.
        for (CornerChange& change : record.changes) {
            if (change.type < firstType || change.type >= firstType + 3)
                continue;
            renumber(change.coarseValue);
            renumber(change.fineValue);
        }
        // If 4 entries were known before this record and 6 after, it brings 2.
        record.*count = uint16_t(oldOfNew.size() - before);
    }

    std::vector<T> reordered;
    reordered.reserve(oldOfNew.size());
    // Entries that were never met are dropped, so the array may shrink.
    for (const int32_t old : oldOfNew)
        reordered.push_back(array[size_t(old)]);
    array = std::move(reordered);
    if (outside && report)
        ShowRecorderMessage_("ContractionRecorder::reOrderTexCoords() Error",
            "Error: Incorrect number of updated texture coordinates detected during re-order of the "
            "texcoord array");
}

}  // namespace

void SetRecorderMessageHook(RecorderMessageHook hook)
{
    std::lock_guard<std::mutex> lock(contractionListHookLock_);
    contractionListHook_ = std::move(hook);
}

namespace {

uint32_t ContractionListTotal_(const ContractionList& list)
{
    // Bounds the replay by the records actually present, whatever the stored vertex count says.
    return uint32_t(std::min<size_t>(list.numVertices, list.records.size()));
}

}  // namespace

void ApplySplits(const ContractionList& list, IMESH& mesh, uint32_t target)
{
    const uint32_t total = ContractionListTotal_(list);
    // ApplyRecord raises the count by one, which selects the next record and ends the loop; a
    // target above the total stops at the total.
    while (mesh.numVertices < target && mesh.numVertices < total)
        ApplyRecord(list.records[mesh.numVertices], mesh, true);
}

void ApplyCollapses(const ContractionList& list, IMESH& mesh, uint32_t target)
{
    const uint32_t total = ContractionListTotal_(list);
    // Going from 10 to 8 vertices undoes records 9 and 8. A mesh with more vertices than records
    // is left unchanged.
    while (mesh.numVertices > target && mesh.numVertices - 1 < total)
        ApplyRecord(list.records[mesh.numVertices - 1], mesh, false);
}

void ApplyContractionRecords(const ContractionList& list, IMESH& mesh, uint32_t target)
{
    // An equal target goes to the collapses, whose loop then does nothing.
    if (mesh.numVertices < target)
        ApplySplits(list, mesh, target);
    else
        ApplyCollapses(list, mesh, target);
}

void ReorderTexCoords(ContractionList& list, IMESH& mesh)
{
    ReorderIndices_(list, mesh, mesh.texCoords, CornerChange::kTexture0,
        &ContractionRecord::texCoordCount,
        [](IMeshFaceAttributes& a) -> std::array<int32_t, 3>& { return a.texIndex; }, true);
    // The full array size equals the sum of the records' counts, so this fits a mesh with all
    // records applied.
    mesh.numTexCoords = int32_t(mesh.texCoords.size());
}

void ReorderNormals(ContractionList& list, IMESH& mesh)
{
    // Unlike texture coordinates, normal indices out of range are passed over without a message.
    ReorderIndices_(list, mesh, mesh.normals, CornerChange::kNormal0, &ContractionRecord::normalCount,
        [](IMeshFaceAttributes& a) -> std::array<int32_t, 3>& { return a.normalIndex; }, false);
    mesh.numNormals = uint32_t(mesh.normals.size());
}

}  // namespace yqk
