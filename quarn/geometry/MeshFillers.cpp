/*
 * Turns lists of polygons into triangle meshes, adds single triangles with given corner normals,
 * and tests a mesh for open edges. The three filling entry points differ in where corner values
 * come from, and meet in one routine that empties the mesh, adds a face per polygon and then
 * derives bounds, flat normals, the face table and smoothing, in that order. While faces are
 * added, dictionaries number the distinct values in step with the mesh's own tables, so a
 * dictionary number serves directly as a table index.
 */
#include "quarn/geometry/MeshFillers.h"

#include <algorithm>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/TolerantDictionary.h"
#include "quarn/math/VectorNormalize.h"
#include "quarn/scene/EntityCreator.h"

namespace {

// Where a polygon's corners come from: kPieces reads the polygon's own points and values, the
// other two read indexes into shared lists. Only kLists takes normals from its source.
enum class EMeshFillKind { kTessellation, kPieces, kLists };

// Borrowed pointers, used only during the call. kPieces leaves all three null, which works because
// the shared points and texture coordinates are read for the other kinds alone.
struct SMeshFillSources {
    const std::vector<C3dVector>* points = nullptr;
    const std::vector<C3dVector>* texCoords = nullptr;
    const std::vector<C3dVector>* normals = nullptr;
};

// Adds the polygons' faces; 0, 9, 2 for an index outside its list or a polygon of fewer than
// three corners, or the first error of adding a face.
int32_t FillFaces_(C3dTriangleMesh& mesh, EMeshFillKind kind, const SMeshFillSources& from,
                   const std::vector<SMeshBuilder>& polygons)
{
    // A mesh table gets an entry exactly when its dictionary reports a new value, which keeps both
    // numberings equal. Polygons A, B, C and B, C, D, all distinct, give faces 0, 1, 2 and 1, 2, 3
    // over four vertices.
    STolerantDictionary<C3dVector> pointDictionary(&CompareDictionaryPoints);
    STolerantDictionary<SDictionaryUV> uvDictionary(&CompareDictionaryUVs);
    STolerantDictionary<C3dVector> normalDictionary(&CompareDictionaryPoints);
    const bool own = kind == EMeshFillKind::kPieces;
    std::vector<int32_t> numbers;
    for (const SMeshBuilder& polygon : polygons) {
        // The smaller of count and list size, so a pointCount larger than the list never reads
        // past its end.
        const size_t corners =
            own ? std::min<size_t>(polygon.pointCount, polygon.points.size()) : polygon.pointIndexes.size();
        if (corners < 3)
            return kErrInvalidFormat;
        // Positions.
        numbers.assign(corners, 0);
        for (size_t k = 0; k < corners; ++k) {
            C3dVector p;
            if (own) {
                p = polygon.points[k];
            } else {
                const int32_t index = polygon.pointIndexes[k];
                if (index < 0 || size_t(index) >= from.points->size())
                    return kErrInvalidFormat;
                p = (*from.points)[size_t(index)];
            }
            bool added = false;
            const auto* node = pointDictionary.Insert(p, &added);
            if (!node || (added && !mesh.AddVertex(&p)))
                return kErrOutOfMemory;
            numbers[k] = node->number;
        }
        // The face takes the first three corners; further ones have only entered the vertex table.
        // The check for fewer than three corners above keeps these three reads in range.
        if (int32_t err = mesh.AddFaceByIndices(numbers[0], numbers[1], numbers[2]))
            return err;
        // Texture coordinates, when the polygon has one per corner.
        const bool withUVs = own ? (polygon.valueCount == polygon.pointCount && polygon.values.size() >= corners)
                                 : polygon.valueIndexes.size() == corners;
        // A polygon whose values don't match its corners is still accepted and simply gets no
        // texture coordinates; an index outside the shared list, however, ends the filling with an
        // error.
        if (withUVs) {
            int32_t uvNumbers[3] = {0, 0, 0};
            for (size_t k = 0; k < corners; ++k) {
                C3dVector t;
                if (own) {
                    t = polygon.values[k];
                } else {
                    const int32_t index = polygon.valueIndexes[k];
                    if (index < 0 || size_t(index) >= from.texCoords->size())
                        return kErrInvalidFormat;
                    t = (*from.texCoords)[size_t(index)];
                }
                bool added = false;
                // Only x and y take part, compared as doubles; the mesh stores them narrowed to
                // float.
                const auto* node = uvDictionary.Insert(SDictionaryUV{t.x, t.y}, &added);
                if (!node)
                    return kErrOutOfMemory;
                if (added) {
                    const C2Vector uv(float(t.x), float(t.y));
                    if (!mesh.AddUV(&uv))
                        return kErrOutOfMemory;
                }
                if (k < 3)
                    uvNumbers[k] = node->number;
            }
            // The last face is the one added above for this polygon, since nothing in between adds
            // another.
            SMeshFace& face = mesh.faces.back();
            for (int k = 0; k < 3; ++k) {
                face.uv[k] = uvNumbers[k];
                face.cornerFlags[k] &= uint8_t(~SMeshFace::kCornerNoUV);
            }
            face.flags |= SMeshFace::kHasUVs;
        }
        // Normals of the indexed lists.
        if (kind == EMeshFillKind::kLists && from.normals && !from.normals->empty()) {
            int32_t normalNumbers[3] = {0, 0, 0};
            // Runs over every normal index, not just three, so a bad index after the third corner
            // also fails the filling.
            for (size_t k = 0; k < polygon.normalIndexes.size(); ++k) {
                const int32_t index = polygon.normalIndexes[k];
                if (index < 0 || size_t(index) >= from.normals->size())
                    return kErrInvalidFormat;
                const C3dVector& n = (*from.normals)[size_t(index)];
                bool added = false;
                const auto* node = normalDictionary.Insert(n, &added);
                if (!node || (added && !mesh.AddNormal(&n)))
                    return kErrOutOfMemory;
                if (k < 3)
                    normalNumbers[k] = node->number;
            }
            SMeshFace& face = mesh.faces.back();
            std::copy(normalNumbers, normalNumbers + 3, face.normal);
        }
    }
    return kNoErr;
}

int32_t FillMesh_(C3dTriangleMesh& mesh, EMeshFillKind kind, const SMeshFillSources& from,
                  const std::vector<SMeshBuilder>& polygons)
{
    // The tables must start empty: the dictionaries begin new with each filling, and leftover
    // vertices would shift every index.
    mesh.ResetGeometry();
    if (int32_t err = FillFaces_(mesh, kind, from, polygons)) {
        // Face i must be polygon i and the dictionary numbers the table indexes: a filling cut
        // short leaves nothing half made.
        mesh.ResetGeometry();
        return err;
    }
    mesh.ComputeBounds();
    std::fill(std::begin(mesh.reservedBounds), std::end(mesh.reservedBounds), 0.0);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, &mesh, true);
    if (int32_t err = mesh.RecomputeFlatNormals(false))
        return err;
    if (int32_t err = mesh.RebuildFaceTable())
        return err;
    // Indexed lists skip this step, so normals handed in by the caller are not smoothed over.
    if (kind != EMeshFillKind::kLists)
        if (int32_t err = mesh.SmoothNormals(nullptr, false))
            return err;
    // Pieces are always set smooth; the other kinds only when the mesh has normals by now, so
    // lists that came without any are set flat.
    const bool smooth = kind == EMeshFillKind::kPieces || !mesh.normals.empty();
    if (int32_t err = mesh.SetSmoothingAll(smooth))
        return err;
    // Solid, but not marked as a generated stone: a stone's copy is a new random stone, which
    // would throw away the filled geometry.
    C3dObject::SetAttributeFlag(C3dObject::kSolid, &mesh, true);
    return kNoErr;
}

}  // namespace

int32_t FillMeshFromTessellation(C3dTriangleMesh& mesh, const std::vector<C3dVector>& points,
                                 const std::vector<C3dVector>& texCoords, const std::vector<SMeshBuilder>& polygons)
{
    SMeshFillSources from;
    from.points = &points;
    from.texCoords = &texCoords;
    return FillMesh_(mesh, EMeshFillKind::kTessellation, from, polygons);
}

int32_t FillMeshFromPieces(C3dTriangleMesh& mesh, const std::vector<SMeshBuilder>& polygons)
{
    return FillMesh_(mesh, EMeshFillKind::kPieces, SMeshFillSources{}, polygons);
}

// Creates the mesh and hands it over through out only after the whole filling succeeded; on any
// error out stays null and the new mesh is disposed of here.
int32_t CreateMeshFromLists(C3dTriangleMesh*& out, const std::vector<C3dVector>& points,
                            const std::vector<C3dVector>& normals, const std::vector<C3dVector>& texCoords,
                            const std::vector<SMeshBuilder>& polygons)
{
    out = nullptr;
    C3dTriangleMesh* mesh = NewValidEntity<C3dTriangleMesh>();
    if (!mesh)
        return kErrOutOfMemory;
    SMeshFillSources from;
    from.points = &points;
    from.texCoords = &texCoords;
    from.normals = &normals;
    if (int32_t err = FillMesh_(*mesh, EMeshFillKind::kLists, from, polygons)) {
        DisposeObject(mesh);
        return err;
    }
    out = mesh;
    return kNoErr;
}

// The triangle goes in first because its face normal decides the side each corner normal must
// point to. Normals already in the mesh are reused by number, and new ones are appended.
int32_t AddTriangleWithNormals(C3dTriangleMesh& mesh, const C3dVector& pA, const C3dVector& pB, const C3dVector& pC,
                               const C3dVector& nA, const C3dVector& nB, const C3dVector& nC)
{
    if (int32_t err = mesh.AddTriangle(pA, pB, pC))
        return err;
    const size_t faceIndex = mesh.faces.size() - 1;
    const C3dVector corners[3] = {nA, nB, nC};
    int32_t indexes[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        C3dVector n = corners[k];
        NormalizeVector(n);
        // A normal pointing against the face is reversed: with face normal (0, 0, 1), a given (0,
        // 0, -2) becomes (0, 0, -1) and then (0, 0, 1). One at a right angle gives 0 and is kept.
        if (C3dVector::Dot(n, mesh.faces[faceIndex].faceNormal) < 0.0)
            n = C3dVector(-n.x, -n.y, -n.z);
        int32_t index = mesh.FindNormal(n);
        if (index < 0) {
            if (!mesh.AddNormal(&n))
                return kErrOutOfMemory;
            index = int32_t(mesh.normals.size() - 1);
        }
        indexes[k] = index;
    }
    SMeshFace& face = mesh.faces[faceIndex];
    for (int k = 0; k < 3; ++k) {
        face.normal[k] = indexes[k];
        face.cornerFlags[k] = 0;
    }
    // Assigned rather than or-ed in, so it replaces whatever flags the new face had.
    face.flags = SMeshFace::kSmooth;
    return kNoErr;
}

// Returns true when the mesh is open, not when it is closed. Edges are keyed by the vertices
// themselves instead of their numbers.
bool CheckMeshClosure(C3dTriangleMesh& mesh)
{
    SEdgeTree tree;
    tree.Init();
    const uint32_t vertices = mesh.VertexCount();
    const uint32_t faces = mesh.FaceCount();
    for (uint32_t f = 0; f < faces; ++f) {
        const SMeshFace& face = *mesh.GetFace(f);
        for (int corner = 0; corner < 3; ++corner) {
            const uint32_t from = uint32_t(face.vertex[corner]);
            const uint32_t to = uint32_t(face.vertex[(corner + 1) % 3]);
            // A face naming a vertex the mesh does not have leaves an edge without a partner.
            if (from >= vertices || to >= vertices)
                return true;
            SEdgeKey key;
            MakeEdgeKey(key, *mesh.GetVertex(from), *mesh.GetVertex(to));
            if (!tree.Insert(key))
                throw std::bad_alloc();
        }
    }
    // In a closed mesh each edge belongs to two faces, so twice the edges equals three times the
    // faces. A tetrahedron has 6 edges and 4 faces, 12 on both sides; a lone triangle gives 6
    // against 3 and is open. A mesh without faces gives 0 on both sides and counts as closed. The
    // 64-bit products keep large counts from overflowing.
    const bool open = 2 * int64_t(tree.count) != 3 * int64_t(faces);
    tree.FreeNodes();
    return open;
}
