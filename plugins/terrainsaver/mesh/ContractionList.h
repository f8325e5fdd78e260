// The progressive record list: record j is the vertex split that takes a mesh from j to j + 1
// vertices. Each record names the corners it changes with their values on both levels, so a mesh
// can be moved to any level of detail and back exactly.
#pragma once

#include "plugins/terrainsaver/mesh/IMesh.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace yqk {

struct CornerChange {
    // Vertex index of corner 0..2 in faces.
    static constexpr int32_t kVertex0 = 1;
    // normalIndex of corner 0..2 in faceAttributes.
    static constexpr int32_t kNormal0 = 4;
    // texIndex of corner 0..2 in faceAttributes.
    static constexpr int32_t kTexture0 = 7;

    int32_t face = 0;
    int32_t type = 0;         // other types are ignored when records are applied
    int32_t coarseValue = 0;  // with the split undone
    int32_t fineValue = 0;    // with the split done
};

struct ContractionRecord {
    int32_t removedVertex = 0;  // the vertex this split introduces
    int32_t keptVertex = 0;     // the vertex it was contracted into; itself for a piece's last vertex
    uint16_t faceCount = 0;     // faces introduced: the next faceCount faces in mesh order
    uint16_t normalCount = 0;   // normals first used by this split
    uint16_t texCoordCount = 0; // texture coordinates first used by this split
    std::vector<CornerChange> changes;

    // Entries of the change array (the recorder refuses a record of more than 65535).
    uint16_t changeCount() const { return uint16_t(changes.size()); }
};

struct ContractionList {
    // Totals of the full mesh.
    uint32_t numVertices = 0;
    uint32_t numFaces = 0;
    uint32_t numNormals = 0;
    uint32_t numTexCoords = 0;
    std::vector<ContractionRecord> records;  // numVertices records
};

// Moves the mesh to `target` vertices by applying splits (upwards) or collapses (downwards), one
// record at a time; it stops at 0 and at the list's total. Changes naming a face or field the mesh
// lacks are passed over.
void ApplyContractionRecords(const ContractionList& list, IMESH& mesh, uint32_t target);
// The two directions of ApplyContractionRecords: record numVertices as a split while below the
// target (and the total), record numVertices - 1 as a collapse while above it.
void ApplySplits(const ContractionList& list, IMESH& mesh, uint32_t target);
void ApplyCollapses(const ContractionList& list, IMESH& mesh, uint32_t target);
// One record: each change writes its fine (split) or coarse (collapse) value into the field its
// type names; the mesh counts gain (split) or lose (collapse) one vertex and the record's faces,
// normals and texture coordinates.
void ApplyRecord(const ContractionRecord& record, IMESH& mesh, bool split);

// Renumber texture coordinates (normals) in the order the records first use them, walking each
// record's faces and then its changes; indices that no corner uses are dropped and each record
// learns how many it introduces. An index outside the array is left as it stands and reported
// (texture coordinates only) through the recorder's message hook.
void ReorderTexCoords(ContractionList& list, IMESH& mesh);
void ReorderNormals(ContractionList& list, IMESH& mesh);

// Shows a message of the recorder (title, text). The default writes it to the diagnostic stream,
// so a batch export never waits on a window.
using RecorderMessageHook = std::function<void(const char* title, const char* text)>;
void SetRecorderMessageHook(RecorderMessageHook hook);

}  // namespace yqk
