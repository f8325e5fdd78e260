/*
 * Resets, sizes, copies and releases mesh records. A record is filled in stages: counts and flags
 * first, then AllocIMeshArrays, then the count and element size of its blocks, and last
 * AllocIMeshBlockData. That order matters because AllocIMeshArrays empties the blocks whose flags
 * are set. CopyIMesh goes through the same stages.
 */
#include "plugins/terrainsaver/mesh/IMesh.h"

#include <algorithm>

namespace yqk {

namespace {

// The blocks in flag order: meshData 4, vertexData 8, faceData 0x10, extraData 0x20.
template <class Mesh, class F>
void ForEachPresentBlock_(Mesh& mesh, F&& f)
{
    // The member pointer goes along with the block so that a callback can reach the same block in
    // a second mesh, as CopyIMesh does.
    if (mesh.flags & IMESH::kMeshData)
        f(mesh.meshData, &IMESH::meshData);
    if (mesh.flags & IMESH::kVertexData)
        f(mesh.vertexData, &IMESH::vertexData);
    if (mesh.flags & IMESH::kFaceData)
        f(mesh.faceData, &IMESH::faceData);
    if (mesh.flags & IMESH::kExtraData)
        f(mesh.extraData, &IMESH::extraData);
}

}  // namespace

void InitIMesh(IMESH& mesh)
{
    mesh = IMESH();
}

void AllocIMeshArrays(IMESH& mesh, bool withMaterials)
{
    ForEachPresentBlock_(mesh, [](IMeshBlock& block, auto) { block = IMeshBlock(); });
    mesh.vertices.assign(mesh.numVertices, {0, 0, 0});
    mesh.faces.assign(mesh.numFaces, {0, 0, 0});
    // The signed counts are clamped, since a negative one turned into size_t would ask for a huge
    // array.
    mesh.triStrips.assign(size_t(std::max(mesh.numTriStrips, 0)), IMeshTriStrip());
    if (withMaterials)
        mesh.materials.assign(mesh.numMaterials, IMeshMaterial());
    mesh.texCoords.assign(size_t(std::max(mesh.numTexCoords, 0)), {0, 0});
    mesh.normals.assign(mesh.numNormals, {0, 0, 0});
    if (mesh.flags & IMESH::kFaceAttributes)
        mesh.faceAttributes.assign(mesh.numFaces, IMeshFaceAttributes());
    if (mesh.flags & IMESH::kStripAttributes)
        mesh.stripAttributes.assign(mesh.triStrips.size(), IMeshStripAttributes());
}

void AllocIMeshBlockData(IMESH& mesh)
{
    ForEachPresentBlock_(mesh, [](IMeshBlock& block, auto) {
        // Widening count before the multiplication keeps the product from wrapping at 32 bits
        // where size_t is larger.
        block.data.assign(size_t(block.count) * block.elementSize, 0);
    });
}

IMESH CopyIMesh(const IMESH& mesh)
{
    IMESH copy;
    InitIMesh(copy);
    copy.numVertices = mesh.numVertices;
    copy.numFaces = mesh.numFaces;
    copy.numTriStrips = mesh.numTriStrips;
    copy.numMaterials = mesh.numMaterials;
    copy.numTexCoords = mesh.numTexCoords;
    copy.numNormals = mesh.numNormals;
    copy.flags = mesh.flags;
    // Flags must already be set here, as they decide which blocks and attribute arrays are
    // prepared.
    AllocIMeshArrays(copy, true);
    // The arrays as they are: a record being replayed may hold more entries than its counts.
    copy.vertices = mesh.vertices;
    copy.faces = mesh.faces;
    copy.normals = mesh.normals;
    copy.texCoords = mesh.texCoords;
    copy.triStrips = mesh.triStrips;
    if (mesh.flags & IMESH::kFaceAttributes)
        copy.faceAttributes = mesh.faceAttributes;
    copy.materials = mesh.materials;
    ForEachPresentBlock_(copy, [&mesh](IMeshBlock& block, IMeshBlock IMESH::*member) {
        const IMeshBlock& from = mesh.*member;
        block.count = from.count;
        block.elementSize = from.elementSize;
    });
    AllocIMeshBlockData(copy);
    ForEachPresentBlock_(copy, [&mesh](IMeshBlock& block, IMeshBlock IMESH::*member) {
        const std::vector<uint8_t>& from = (mesh.*member).data;
        // The smaller size bounds the copy: if the source holds 10 bytes but states 3 x 4, 10 are
        // copied and the last 2 stay zero.
        std::copy_n(from.begin(), std::min(from.size(), block.data.size()), block.data.begin());
    });
    return copy;
}

void FreeIMesh(IMESH*& mesh, [[maybe_unused]] const std::vector<IMeshMaterial>* materialTable, bool keepRecord)
{
    if (!mesh)
        return;
    // A kept record leaves the caller's pointer valid; otherwise the pointer is nulled, so a
    // second call returns at once.
    if (keepRecord)
        InitIMesh(*mesh);
    else {
        delete mesh;
        mesh = nullptr;
    }
}

}  // namespace yqk
