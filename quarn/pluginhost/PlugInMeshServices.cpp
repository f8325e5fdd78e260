// Host services: triangle meshes built and read by plug-ins, and the end of a mesh import.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_set>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInTriangleLookUps.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/MeshBuildParts.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"

namespace {

bool gMeshImportOpen = false;

// The last mesh handle that passed the whole check while an import is open: a plug-in fills one
// mesh with several calls a triangle, and the whole check (the database's index of its entities,
// the type codes and the cast) costs more than the triangle's look-ups. The handle is taken as
// checked only for the same document and database, holding as many entities as then; the plug-in's
// deletes, a new import and its end forget it.
struct SCheckedMesh {
    const C3dDocument* document = nullptr;
    const C3dBaseSys* database = nullptr;
    uint32_t entities = 0;
    PluginObject handle = nullptr;
    C3dTriangleMesh* mesh = nullptr;
} gCheckedMesh;

// The mesh behind the handle: 10007, 10008, 10023 (not of the document), 10021 (not a mesh).
// Unsettled: the look-ups of normals and texture coordinates handed to their thread may still
// be under way (for the services that read and write neither those tables nor the faces'
// indices into them).
C3dTriangleMesh* MeshServicesMesh(PluginDoc doc, PluginObject handle, int32_t& code, bool settled = true)
{
    C3dDocument* document = settled ? PlugInDocument(doc) : PlugInDocumentUnsettled(doc);
    if (!document) {
        code = kPlugErrNoDocument;
        return nullptr;
    }
    const C3dBaseSys* database = document->Database();
    const SCheckedMesh& checked = gCheckedMesh;
    if (handle && handle == checked.handle && document == checked.document && database == checked.database &&
        database && database->Count() == checked.entities) {
        code = kPlugOk;
        return checked.mesh;
    }
    C3dObject* object = PlugInTarget(*document, handle, FourCC("3dob"), FourCC("tmsh"), code);
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(object);
    if (object && !mesh)
        code = kPlugErrWrongType;
    if (mesh && gMeshImportOpen && database)
        gCheckedMesh = SCheckedMesh{document, database, database->Count(), handle, mesh};
    return mesh;
}

// The mesh and one of its faces: also 10010 for a triangle outside the face table.
C3dTriangleMesh* MeshServicesFace(PluginDoc doc, PluginObject handle, int32_t triangle, SMeshFace*& face, int32_t& code,
                                  bool settled = true)
{
    face = nullptr;
    C3dTriangleMesh* mesh = MeshServicesMesh(doc, handle, code, settled);
    if (!mesh)
        return nullptr;
    if (triangle < 0 || uint32_t(triangle) >= mesh->FaceCount()) {
        code = kPlugErrRange;
        return nullptr;
    }
    face = mesh->GetFace(uint32_t(triangle));
    return mesh;
}

C3dVector MeshServicesPoint(const float* p) { return C3dVector(double(p[0]), double(p[1]), double(p[2])); }

void MeshServicesNotify(C3dObject* object) { object->NotifyChanged(C3dObject::NextSerial(), 6); }

// A first index and a count of a kind within the table's 32-bit size; false when they do not fit.
bool MeshServicesRange(int32_t first, int32_t count, uint64_t& end)
{
    if (first < 0 || count < 0)
        return false;
    end = uint64_t(first) + uint64_t(count);
    return end <= uint64_t(std::numeric_limits<int32_t>::max());
}

// The most elements of one kind a mesh takes from a plug-in's arrays: the tables are allocated
// before anything is copied, so an absurd count must not reach the allocator.
constexpr uint64_t kMeshServicesMostElements = uint64_t(1) << 26;

// Between HostBeginMeshImport and HostEndMeshImport (or the end of the plug-in's run) the meshes
// of the import that the plug-in finishes wait for their face tables: the end of the import
// moves and finishes them again, and a box tree built before would be thrown away.
std::unordered_set<C3dObject*> gMeshTablesWaiting;

// Of those, the meshes whose flat normals wait too: the fit at the import's end moves their
// points and works their normals out again, so the normals of the plug-in's finish would be
// thrown away. Any host service works them out first (SettleWaitingFlatNormals), as does the
// import's end for a mesh it does not fit, so whatever reads them meets the finish's normals.
std::vector<C3dObject*> gFlatNormalsWaiting;

void BuildWaitingMeshTables(C3dDocument& document, const std::unordered_set<C3dObject*>& waiting);

// The flat normals of the listed meshes that are still the plug-in's.
void WorkOutFlatNormals(C3dDocument* document, const std::vector<C3dObject*>& meshes)
{
    for (C3dObject* entry : meshes)
        if (auto* mesh = entry && document && IsPlugInObject(*document, entry) ? dynamic_cast<C3dTriangleMesh*>(entry)
                                                                               : nullptr)
            mesh->RecomputeFlatNormals(false);
}

// A finished mesh of the open import: it waits for its face table and its flat normals. False
// (nothing listed) when the lists cannot take it.
bool MeshServicesWait(C3dTriangleMesh* mesh)
{
    try {
        gFlatNormalsWaiting.push_back(mesh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        gMeshTablesWaiting.insert(mesh);
    } catch (const std::bad_alloc&) {
        gFlatNormalsWaiting.pop_back();
        return false;
    }
    gFlatNormalsPending = true;
    return true;
}

int32_t HostBeginMeshImport(PluginDoc doc)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    StopTriangleLookUps();
    MeshImportList().clear();
    // An import begun again before its end: what waited gets its tables now.
    BuildWaitingMeshTables(*document, gMeshTablesWaiting);
    gMeshTablesWaiting.clear();
    ForgetCheckedMesh();
    gMeshImportOpen = true;
    return kPlugOk;
}

int32_t HostSetMeshArrays(PluginDoc doc, PluginObject handle, const PluginMeshArrays* arrays)
{
    int32_t code = kPlugOk;
    C3dTriangleMesh* mesh = MeshServicesMesh(doc, handle, code);
    if (!mesh)
        return code;
    if (!arrays)
        return kPlugErrNullArg;
    const PluginMeshArrays& a = *arrays;
    uint64_t vertexEnd = 0, uvEnd = 0, normalEnd = 0, faceEnd = 0;
    if (!MeshServicesRange(a.firstVertex, a.vertices ? a.vertexCount : 0, vertexEnd) ||
        !MeshServicesRange(a.firstTexCoord, a.texCoords ? a.texCoordCount : 0, uvEnd) ||
        !MeshServicesRange(a.firstNormal, a.normals ? a.normalCount : 0, normalEnd) ||
        !MeshServicesRange(a.firstFace, a.faces ? a.faceCount : 0, faceEnd))
        return kPlugErrRange;
    if (std::max({vertexEnd, uvEnd, normalEnd, faceEnd}) > kMeshServicesMostElements)
        return kPlugErrMemory;
    const uint32_t vertexCount = std::max<uint32_t>(mesh->VertexCount(), uint32_t(vertexEnd));
    const uint32_t uvCount = std::max<uint32_t>(mesh->UVCount(), uint32_t(uvEnd));
    const uint32_t normalCount = std::max<uint32_t>(mesh->NormalCount(), uint32_t(normalEnd));
    const uint32_t faceCount = std::max<uint32_t>(mesh->FaceCount(), uint32_t(faceEnd));
    // The faces' indices must name elements of the tables as they will be: a face that points
    // past them would be read out of bounds by every later operation on the mesh.
    if (a.faces) {
        for (int32_t f = 0; f < a.faceCount; ++f) {
            const int32_t* w = a.faces + size_t(f) * PluginMeshArrays::kFaceWords;
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k) {
                if (w[k] < 0 || uint32_t(w[k]) >= vertexCount)
                    return kPlugErrRange;
                if (w[3 + k] >= 0 && uint32_t(w[3 + k]) >= uvCount)
                    return kPlugErrRange;
                if (w[6 + k] >= 0 && uint32_t(w[6 + k]) >= normalCount)
                    return kPlugErrRange;
            }
        }
    }
    // Locators kept over the copy would hold the new elements' cells as zeros: the next triangle
    // call builds them again over the copied values.
    mesh->DropLocators();
    if (mesh->ResizeArrays(vertexCount, normalCount, uvCount, faceCount) != kNoErr)
        return kPlugErrMemory;
    for (int32_t i = 0; a.vertices && i < a.vertexCount; ++i)
        *mesh->GetVertex(uint32_t(a.firstVertex + i)) = MeshServicesPoint(a.vertices + size_t(i) * 3);
    for (int32_t i = 0; a.normals && i < a.normalCount; ++i)
        *mesh->GetNormal(uint32_t(a.firstNormal + i)) = MeshServicesPoint(a.normals + size_t(i) * 3);
    for (int32_t i = 0; a.texCoords && i < a.texCoordCount; ++i) {
        C2Vector* uv = mesh->GetUV(uint32_t(a.firstTexCoord + i));
        std::memcpy(&uv->x, a.texCoords + size_t(i) * 2, sizeof(float));
        std::memcpy(&uv->y, a.texCoords + size_t(i) * 2 + 1, sizeof(float));
    }
    for (int32_t f = 0; a.faces && f < a.faceCount; ++f) {
        const int32_t* w = a.faces + size_t(f) * PluginMeshArrays::kFaceWords;
        SMeshFace& face = *mesh->GetFace(uint32_t(a.firstFace + f));
        face = SMeshFace();
        bool anyUV = false, anyNormal = false;
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            face.vertex[k] = w[k];
            if (w[3 + k] < 0) {
                face.cornerFlags[k] |= SMeshFace::kCornerNoUV;
            } else {
                face.uv[k] = w[3 + k];
                anyUV = true;
            }
            if (w[6 + k] < 0) {
                face.cornerFlags[k] |= SMeshFace::kCornerNoNormal;
            } else {
                face.normal[k] = w[6 + k];
                anyNormal = true;
            }
        }
        if (anyUV)
            face.flags |= SMeshFace::kHasUVs;
        if (anyNormal)
            face.flags |= SMeshFace::kSmooth;
    }
    return kPlugOk;
}

// The face table of a finished mesh, and the notice.
int32_t MeshServicesBuildTable(C3dTriangleMesh* mesh)
{
    if (mesh->RebuildFaceTable() != kNoErr)
        return kPlugErrMemory;
    MeshServicesNotify(mesh);
    return kPlugOk;
}

// The common end of a filled mesh: flat normals, bounds, tables, notice. With wait, a mesh of
// the open import keeps its face table for the import's end.
int32_t MeshServicesFinish(C3dTriangleMesh* mesh, bool wait = false)
{
    mesh->DropLocators();
    // The table is built again for the faces as they are now: a mesh finished twice (by the
    // plug-in, then by the end of the import after fitting) would otherwise keep no box tree,
    // and neither render nor be picked.
    mesh->InvalidateFaceTable();
    if (C3dAnimBase* material = mesh->Material())
        mesh->SetMaterial(material);
    const bool waits = wait && gMeshImportOpen && MeshServicesWait(mesh);
    if (!waits)
        mesh->RecomputeFlatNormals(false);
    mesh->ComputeBounds();
    mesh->MarkChanged();
    mesh->ClearFamily();
    return waits ? kPlugOk : MeshServicesBuildTable(mesh);
}

// A plug-in fills a mesh a triangle at a time: the mesh's point locators find the corners,
// normals and texture coordinates it shares, where a scan of the tables would make a large
// import take quadratic time. Each is built at the first look-up in its table (a mesh whose
// corners came as arrays looks up only its normals). Finishing the mesh drops them.
void MeshServicesLocate(C3dTriangleMesh* mesh)
{
    if (!mesh->LocatorsActive())
        mesh->BuildLocators(true);
}

int32_t HostFinishMesh(PluginDoc doc, PluginObject handle)
{
    int32_t code = kPlugOk;
    C3dTriangleMesh* mesh = MeshServicesMesh(doc, handle, code);
    return mesh ? MeshServicesFinish(mesh, true) : code;
}

int32_t HostAddTriangle(PluginDoc doc, PluginObject handle, int32_t* index, const float a[3], const float b[3],
                        const float c[3])
{
    int32_t code = kPlugOk;
    C3dTriangleMesh* mesh = MeshServicesMesh(doc, handle, code, false);
    if (!mesh)
        return code;
    if (!a || !b)
        return kPlugErrNullArg;
    const C3dVector pc = c ? MeshServicesPoint(c) : C3dVector(0, 0, 0);
    MeshServicesLocate(mesh);
    if (mesh->AddTriangle(MeshServicesPoint(a), MeshServicesPoint(b), pc) != kNoErr)
        return kPlugErrMemory;
    if (index)
        *index = int32_t(mesh->FaceCount()) - 1;
    return kPlugOk;
}

int32_t MeshServicesVertexOf(C3dTriangleMesh* mesh, const float* p, int32_t& index)
{
    return mesh->FindOrAddVertex(MeshServicesPoint(p), index) ? kPlugOk : kPlugErrMemory;
}

int32_t HostSetTriangleVertices(PluginDoc doc, PluginObject handle, int32_t triangle, const float* a, const float* b,
                                const float* c)
{
    int32_t code = kPlugOk;
    SMeshFace* face = nullptr;
    C3dTriangleMesh* mesh = MeshServicesFace(doc, handle, triangle, face, code, false);
    if (!mesh)
        return code;
    const float* corners[3] = {a, b, c};
    MeshServicesLocate(mesh);
    for (int k = 0; k < 3; ++k) {
        if (!corners[k])
            continue;
        int32_t index = 0;
        if (const int32_t err = MeshServicesVertexOf(mesh, corners[k], index))
            return err;
        // The face table may have moved when a vertex was added; the face is looked up again.
        mesh->GetFace(uint32_t(triangle))->vertex[k] = index;
    }
    return kPlugOk;
}

int32_t HostSetTriangleNormals(PluginDoc doc, PluginObject handle, int32_t triangle, const float* na, const float* nb,
                               const float* nc)
{
    int32_t code = kPlugOk;
    SMeshFace* face = nullptr;
    C3dTriangleMesh* mesh = MeshServicesFace(doc, handle, triangle, face, code, false);
    if (!mesh)
        return code;
    const C3dVector faceNormal = C3dTriangleMesh::FaceNormalOf(*mesh->GetVertex(uint32_t(face->vertex[0])),
                                                               *mesh->GetVertex(uint32_t(face->vertex[1])),
                                                               *mesh->GetVertex(uint32_t(face->vertex[2])));
    const float* corners[3] = {na, nb, nc};
    // A large mesh of an import has its normals' and texture coordinates' look-ups made on
    // another thread, in call order: their answers reach the face before anything reads it.
    // A small mesh's normals are kept and looked up together when the mesh is next read or changed.
    if (gMeshImportOpen && HandOverNormalLookups(*mesh, triangle, corners, faceNormal))
        return kPlugOk;
    // Unit length, on the face's outer side.
    C3dVector normals[3];
    for (int k = 0; k < 3; ++k)
        if (corners[k])
            normals[k] = UnitNormalOnFace(corners[k], faceNormal);
    const uint8_t given = uint8_t((na ? 1 : 0) | (nb ? 2 : 0) | (nc ? 4 : 0));
    return LookUpTriangleNormals(*mesh, triangle, given, normals) ? kPlugOk : kPlugErrMemory;
}

int32_t HostSetTriangleUVs(PluginDoc doc, PluginObject handle, int32_t triangle, const float* uva, const float* uvb,
                           const float* uvc)
{
    int32_t code = kPlugOk;
    SMeshFace* face = nullptr;
    C3dTriangleMesh* mesh = MeshServicesFace(doc, handle, triangle, face, code, false);
    if (!mesh)
        return code;
    const float* corners[3] = {uva, uvb, uvc};
    if (gMeshImportOpen && QueueUVLookups(*mesh, triangle, corners))
        return kPlugOk;
    MeshServicesLocate(mesh);
    SLocatorQuery queries[3];
    for (int k = 0; k < 3; ++k)
        if (corners[k])
            mesh->PrefetchUV(corners[k], queries[k]);
    for (int k = 0; k < 3; ++k) {
        if (!corners[k])
            continue;
        int32_t index = 0;
        if (!mesh->FindOrAddUV(corners[k], index, &queries[k]))
            return kPlugErrMemory;
        SMeshFace& f = *mesh->GetFace(uint32_t(triangle));
        f.uv[k] = index;
        f.cornerFlags[k] &= uint8_t(~SMeshFace::kCornerNoUV);
        f.flags |= SMeshFace::kHasUVs;
    }
    return kPlugOk;
}

int32_t HostSetTriangleEdges(PluginDoc doc, PluginObject handle, int32_t triangle, uint8_t e1, uint8_t e2, uint8_t e3)
{
    int32_t code = kPlugOk;
    SMeshFace* face = nullptr;
    if (!MeshServicesFace(doc, handle, triangle, face, code, false))
        return code;
    const uint8_t bits[3] = {SMeshFace::kHideEdgeAB, SMeshFace::kHideEdgeBC, SMeshFace::kHideEdgeCA};
    const uint8_t shown[3] = {e1, e2, e3};
    for (int k = 0; k < 3; ++k)
        face->flags = shown[k] ? uint8_t(face->flags & ~bits[k]) : uint8_t(face->flags | bits[k]);
    return kPlugOk;
}

int32_t MeshServicesSmoothCode(int32_t code)
{
    if (code == kNoErr)
        return kPlugOk;
    return code == kErrOutOfMemory ? kPlugErrMemory : code == kStatusCancelled ? kPlugErrCancelled : kPlugErrFailed;
}

int32_t MeshServicesSmoothOne(C3dTriangleMesh* mesh, bool useAngle, const std::vector<C3dObject*>* neighbours)
{
    if (useAngle && std::fabs(mesh->SmoothingAngle()) > 1e-10) {
        if (const int32_t err = mesh->RebuildFaceTable())
            return MeshServicesSmoothCode(err);
        if (const int32_t err = mesh->RecomputeFlatNormals(false))
            return MeshServicesSmoothCode(err);
        if (const int32_t err = mesh->SmoothNormals(neighbours, false))
            return MeshServicesSmoothCode(err);
        return MeshServicesSmoothCode(mesh->SetSmoothingAll(true));
    }
    if (const int32_t err = mesh->RecomputeFlatNormals(false))
        return MeshServicesSmoothCode(err);
    return MeshServicesSmoothCode(mesh->SetSmoothingAll(false));
}

void MeshServicesCollect(C3dObject* object, std::vector<C3dTriangleMesh*>& meshes, bool& onlyMeshes)
{
    for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
        C3dObject* child = object->GetChild(i);
        if (!child || !child->IsVisible())
            continue;
        if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(child))
            meshes.push_back(mesh);
        else if (dynamic_cast<C3dGroup*>(child))
            MeshServicesCollect(child, meshes, onlyMeshes);
        else
            onlyMeshes = false;
    }
}

int32_t HostSmoothMesh(PluginDoc doc, PluginObject handle, uint8_t useAngle)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(object))
        return MeshServicesSmoothOne(mesh, useAngle != 0, nullptr);
    if (!dynamic_cast<C3dGroup*>(object))
        return kPlugErrWrongType;
    std::vector<C3dTriangleMesh*> meshes;
    bool onlyMeshes = true;
    try {
        MeshServicesCollect(object, meshes, onlyMeshes);
    } catch (const std::bad_alloc&) {
        return kPlugErrMemory;
    }
    if (!onlyMeshes)
        return kPlugErrUnsupported;
    for (C3dTriangleMesh* mesh : meshes) {
        std::vector<C3dObject*> neighbours;
        if (useAngle && mesh->Parent()) {
            for (C3dTriangleMesh* other : meshes)
                if (other != mesh && other->Parent() == mesh->Parent()) {
                    other->RebuildFaceTable();
                    neighbours.push_back(other);
                }
        }
        if (const int32_t err = MeshServicesSmoothOne(mesh, useAngle != 0, neighbours.empty() ? nullptr : &neighbours))
            return err;
    }
    return kPlugOk;
}

int32_t HostClearMeshNormals(PluginDoc doc, PluginObject handle)
{
    int32_t code = kPlugOk;
    C3dTriangleMesh* mesh = MeshServicesMesh(doc, handle, code);
    if (!mesh)
        return code;
    if (mesh->ClearNormals() != kNoErr || mesh->RebuildFaceTable() != kNoErr)
        return kPlugErrMemory;
    return kPlugOk;
}

int32_t HostClearMeshUVs(PluginDoc doc, PluginObject handle)
{
    int32_t code = kPlugOk;
    C3dTriangleMesh* mesh = MeshServicesMesh(doc, handle, code);
    if (!mesh)
        return code;
    if (mesh->ClearUVs() != kNoErr || mesh->RebuildFaceTable() != kNoErr)
        return kPlugErrMemory;
    return kPlugOk;
}

int32_t HostGetTriangleRange(PluginDoc doc, PluginObject handle, int32_t* first, int32_t* last)
{
    int32_t code = kPlugOk;
    C3dTriangleMesh* mesh = MeshServicesMesh(doc, handle, code);
    if (!mesh)
        return code;
    if (first)
        *first = 0;
    if (last)
        *last = int32_t(mesh->FaceCount()) - 1;
    return kPlugOk;
}

void MeshServicesWrite(float** out, const C3dVector& v)
{
    if (out && *out) {
        (*out)[0] = float(v.x);
        (*out)[1] = float(v.y);
        (*out)[2] = float(v.z);
    }
}

int32_t HostGetTriangleVertices(PluginDoc doc, PluginObject handle, int32_t triangle, float** a, float** b, float** c)
{
    int32_t code = kPlugOk;
    SMeshFace* face = nullptr;
    C3dTriangleMesh* mesh = MeshServicesFace(doc, handle, triangle, face, code);
    if (!mesh)
        return code;
    float** outs[3] = {a, b, c};
    for (int k = 0; k < 3; ++k)
        if (face->vertex[k] >= 0 && uint32_t(face->vertex[k]) < mesh->VertexCount())
            MeshServicesWrite(outs[k], *mesh->GetVertex(uint32_t(face->vertex[k])));
    return kPlugOk;
}

int32_t HostGetTriangleNormals(PluginDoc doc, PluginObject handle, int32_t triangle, float** na, float** nb, float** nc)
{
    int32_t code = kPlugOk;
    SMeshFace* face = nullptr;
    C3dTriangleMesh* mesh = MeshServicesFace(doc, handle, triangle, face, code);
    if (!mesh)
        return code;
    float** outs[3] = {na, nb, nc};
    for (int k = 0; k < 3; ++k) {
        if (!outs[k])
            continue;
        const int32_t n = face->normal[k];
        if ((face->cornerFlags[k] & SMeshFace::kCornerNoNormal) || n < 0 || uint32_t(n) >= mesh->NormalCount())
            *outs[k] = nullptr;
        else
            MeshServicesWrite(outs[k], *mesh->GetNormal(uint32_t(n)));
    }
    return kPlugOk;
}

int32_t HostGetTriangleUVs(PluginDoc doc, PluginObject handle, int32_t triangle, float** uva, float** uvb, float** uvc)
{
    int32_t code = kPlugOk;
    SMeshFace* face = nullptr;
    C3dTriangleMesh* mesh = MeshServicesFace(doc, handle, triangle, face, code);
    if (!mesh)
        return code;
    float** outs[3] = {uva, uvb, uvc};
    for (int k = 0; k < 3; ++k) {
        if (!outs[k])
            continue;
        const int32_t t = face->uv[k];
        if ((face->cornerFlags[k] & SMeshFace::kCornerNoUV) || t < 0 || uint32_t(t) >= mesh->UVCount()) {
            *outs[k] = nullptr;
        } else if (*outs[k]) {
            (*outs[k])[0] = float(mesh->GetUV(uint32_t(t))->x);
            (*outs[k])[1] = float(mesh->GetUV(uint32_t(t))->y);
        }
    }
    return kPlugOk;
}

// ---- The end of an import -------------------------------------------------------------------

bool MeshServicesBoxEmpty(const SBoundingBox& box)
{
    return !(box.max.x >= box.min.x && box.max.y >= box.min.y && box.max.z >= box.min.z);
}

// The face tables of the listed meshes that are still the plug-in's and have none (the fit of the
// import's end built those it finished again).
void BuildWaitingMeshTables(C3dDocument& document, const std::unordered_set<C3dObject*>& waiting)
{
    for (C3dObject* entry : waiting) {
        auto* mesh = IsPlugInObject(document, entry) ? dynamic_cast<C3dTriangleMesh*>(entry) : nullptr;
        if (mesh && !mesh->FaceTableBuilt())
            MeshServicesBuildTable(mesh);
    }
}

int32_t HostEndMeshImport(PluginDoc doc, const char* groupName, uint8_t fit, PluginObject* out)
{
    // The flat normals that wait are taken before the document's check would work them out.
    std::vector<C3dObject*> normalsWaiting;
    normalsWaiting.swap(gFlatNormalsWaiting);
    gFlatNormalsPending = false;
    C3dDocument* document = PlugInDocument(doc);
    if (!document) {
        gFlatNormalsWaiting.swap(normalsWaiting);
        WorkOutWaitingFlatNormals();
        return kPlugErrNoDocument;
    }
    if (out)
        *out = nullptr;
    // The meshes the fit below finishes again build their tables there; the others when the
    // import's end returns.
    struct SWaitingTables {
        C3dDocument& document;
        std::unordered_set<C3dObject*> meshes;
        ~SWaitingTables() { BuildWaitingMeshTables(document, meshes); }
    } waiting{*document, {}};
    // The fit below works out the normals of the meshes it moves; the others' are worked out
    // before anything after the fit reads them (on every way out, before their tables are built).
    struct SWaitingNormals {
        C3dDocument& document;
        std::vector<C3dObject*> meshes;
        void Settle()
        {
            WorkOutFlatNormals(&document, meshes);
            meshes.clear();
        }
        // A mesh whose normals are worked out otherwise, or that leaves the document.
        void Forget(const C3dObject* mesh)
        {
            for (C3dObject*& entry : meshes)
                if (entry == mesh)
                    entry = nullptr;
        }
        ~SWaitingNormals() { Settle(); }
    } normals{*document, std::move(normalsWaiting)};
    StopTriangleLookUps();
    waiting.meshes.swap(gMeshTablesWaiting);
    gMeshImportOpen = false;
    ForgetCheckedMesh();
    std::vector<C3dObject*>& list = MeshImportList();
    if (list.empty())
        return kPlugOk;
    std::vector<C3dTriangleMesh*> kept;
    SBoundingBox common;
    InitEmptyBox(common);
    try {
        for (C3dObject*& entry : list) {
            // Entries of meshes the plug-in deleted were cleared; others are checked again.
            auto* mesh = entry && IsPlugInObject(*document, entry) ? dynamic_cast<C3dTriangleMesh*>(entry) : nullptr;
            if (!mesh)
                continue;
            const SBoundingBox& box = mesh->LocalBounds();
            if (mesh->VertexCount() == 0 || MeshServicesBoxEmpty(box)) {
                normals.Forget(mesh);
                DeletePlugInObject(*document, mesh);
                entry = nullptr;
                continue;
            }
            ExtendBoundsByBox(box, common);
            kept.push_back(mesh);
        }
    } catch (const std::bad_alloc&) {
        return kPlugErrMemory;
    }
    if (kept.empty())
        return kPlugOk;
    const double extent = std::max({BoxExtentX(common), BoxExtentY(common), BoxExtentZ(common)});
    const double scale = extent > 10.0 ? 10.0 * std::log10(extent) / extent : 1.0;
    if (fit) {
        for (C3dTriangleMesh* mesh : kept) {
            const C3dVector centre = GetBoxCenter(mesh->LocalBounds());
            C3dVector* vertices = mesh->vertices.data();
            const size_t count = mesh->vertices.size();
            RunMeshBuildParts(count, MeshBuildParts(count, 50000), [&](uint32_t, size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    C3dVector& v = vertices[i];
                    v = C3dVector(scale * v.x - scale * centre.x, scale * v.y - scale * centre.y,
                                  scale * v.z - scale * centre.z);
                }
            });
            normals.Forget(mesh);
            if (const int32_t err = MeshServicesFinish(mesh))
                return err;
            // The origin moves with the frame: the re-centred vertices land where they were
            // (scaled), so the meshes of one file keep their places relative to each other.
            mesh->PlaceAtWorldPosition(C3dVector(scale * centre.x, scale * centre.y, scale * centre.z), false,
                                       false);
            MeshServicesNotify(mesh);
        }
    }
    normals.Settle();
    const C3dVector place(0.0, 3.0, 0.0);
    const double now = document->CurrentKeyTime();
    bool keyed = false;
    if (kept.size() >= 2) {
        CPlugInDocHost* host = PlugInDocHost();
        std::vector<C3dObject*> objects(kept.begin(), kept.end());
        C3dGroup* group = nullptr;
        if (!host || host->GroupObjects(objects, groupName, group) != kNoErr || !group)
            return kPlugErrMemory;
        C3dObject::SetStateFlags(0x80 | 0x200, group, true);
        document->RebuildSpools(false);
        if (out)
            *out = group;
        if (fit) {
            group->PlaceAtWorldPosition(place, false, false);
            if (document->AnimationMode()) {
                uint8_t changed = 0;
                if (group->AutoRecordKeys(&now, &changed, 0, 1) != kNoErr)
                    return kPlugErrFailed;
                keyed = changed != 0;
            }
        }
    } else {
        if (out)
            *out = kept.front();
        if (fit) {
            kept.front()->PlaceAtWorldPosition(place, false, false);
            if (document->AnimationMode()) {
                uint8_t changed = 0;
                if (kept.front()->RecordKeys(&now, &changed, true) != kNoErr)
                    return kPlugErrFailed;
                keyed = changed != 0;
            }
        }
    }
    if (keyed && PlugInDocHost())
        PlugInDocHost()->RefreshAfterKeys();
    return kPlugOk;
}

} // namespace

void ForgetCheckedMesh()
{
    gCheckedMesh = SCheckedMesh();
}

bool gFlatNormalsPending = false;

void WorkOutWaitingFlatNormals()
{
    std::vector<C3dObject*> waiting;
    waiting.swap(gFlatNormalsWaiting);
    gFlatNormalsPending = false;
    CPlugInDocHost* host = PlugInDocHost();
    WorkOutFlatNormals(host ? host->Document() : nullptr, waiting);
}

void CloseMeshImport()
{
    SettleWaitingFlatNormals();
    StopTriangleLookUps();
    std::unordered_set<C3dObject*> waiting;
    waiting.swap(gMeshTablesWaiting);
    const bool open = gMeshImportOpen;
    gMeshImportOpen = false;
    ForgetCheckedMesh();
    CPlugInDocHost* host = PlugInDocHost();
    if (open && host && host->Document())
        BuildWaitingMeshTables(*host->Document(), waiting);
}

void FillMeshServices(PluginHostTable& t)
{
    t.HostBeginMeshImport = HostBeginMeshImport;
    t.HostEndMeshImport = HostEndMeshImport;
    t.HostSetMeshArrays = HostSetMeshArrays;
    t.HostFinishMesh = HostFinishMesh;
    t.HostAddTriangle = HostAddTriangle;
    t.HostSetTriangleVertices = HostSetTriangleVertices;
    t.HostSetTriangleNormals = HostSetTriangleNormals;
    t.HostSetTriangleUVs = HostSetTriangleUVs;
    t.HostSetTriangleEdges = HostSetTriangleEdges;
    t.HostSmoothMesh = HostSmoothMesh;
    t.HostClearMeshNormals = HostClearMeshNormals;
    t.HostClearMeshUVs = HostClearMeshUVs;
    t.HostGetTriangleRange = HostGetTriangleRange;
    t.HostGetTriangleVertices = HostGetTriangleVertices;
    t.HostGetTriangleNormals = HostGetTriangleNormals;
    t.HostGetTriangleUVs = HostGetTriangleUVs;
}
