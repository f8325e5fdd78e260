/*
 * Turns a mesh into a multi-resolution one in three steps. MakeMultiResInput flattens the linked
 * vertex and face records into an indexed mesh, RunMultiResGenerator runs the generator on it and
 * copies out the reduced mesh with its contraction list, and BuildMultiResMesh hands both to
 * BuildProgressiveTrans. The flat mesh carries raw pointers to the source's records, so the source
 * has to stay alive and unchanged in structure throughout. The source is not read-only here: its
 * unattached vertices may be removed and its normals updated.
 */
#include "plugins/terrainsaver/mesh/MultiResMesh.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MRMGen.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/UMFConvertor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace yqk {

namespace {

// Copies the bytes of the pointer itself, not of the record. The block must already be sized for
// entry i, as the assign calls in MakeMultiResInput do.
template <typename Record>
void MultiResPutPointer(IMeshBlock& block, uint32_t i, Record* record)
{
    std::memcpy(block.data.data() + size_t(i) * sizeof(Record*), &record, sizeof(Record*));
}

}  // namespace

// Marks each vertex that a face uses, virtual faces included, with a temporary flag bit and lets
// RenumberVertices drop the unmarked real ones. RenumberVertices returns early when the ids are
// already compact or the mesh keeps its ids, and then nothing is removed.
void RemoveUnattachedVertices(DuTrans& object)
{
    DuTriang* t = object.Triang();
    if (!t)
        return;
    ClrTempVertFlag used(*t, 1);
    // Without a bit there is nothing to mark with, and a mask of 0 would make RenumberVertices
    // keep everything.
    if (!used.Mask())
        return;
    for (DuFace* f = t->Faces(); f; f = f->next)
        for (DuVertex* v : f->v)
            v->flags |= used.Mask();
    RenumberVertices(object, used.Mask());
}

// Vertex ids serve directly as positions in the flat mesh, which is why coordinates, normals and
// texture indices below can all be looked up by id. Real faces are packed in list order instead,
// and entry i of every face array belongs to faces[i]. historyFlags is both read by the caller and
// extended here.
MultiResInput MakeMultiResInput(DuTrans& source, uint32_t& historyFlags)
{
    if (source.Query() != 0)
        throw ErrorX("Unknown", "DuTrans version doesn't match");
    if (source.coords.count <= 0 || !source.Triang())
        throw ErrorX("Unknown", "object doesn't have coords");
    // Has to come before the counts are taken, since it can change the ids and the length of
    // coords.
    RemoveUnattachedVertices(source);
    DuTriang& t = *source.Triang();

    MultiResInput in;
    IMESH& m = in.mesh;
    m.meshName = "YQK Mesh";
    // Bounded by both the ids and the coordinates: with ids up to 9 but 8 coordinates there are 8
    // vertices, and a face using id 8 or 9 is left out below.
    m.numVertices = uint32_t(std::max(0, std::min(t.MaxVertexIdPlusOne(), source.coords.count)));
    m.vertices.resize(m.numVertices);
    for (uint32_t i = 0; i < m.numVertices; ++i) {
        const Float3& p = source.coords[int32_t(i)];
        m.vertices[i] = {p.x, p.y, p.z};
    }

    // An id that no vertex carries leaves a null entry, which goes into the vertex data as a null
    // pointer.
    std::vector<DuVertex*> vertexById(m.numVertices, nullptr);
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        if (v->id >= 0 && uint32_t(v->id) < m.numVertices)
            vertexById[size_t(v->id)] = v;
    std::vector<DuFace*> faces;
    for (DuFace* f = t.Faces(); f; f = f->next) {
        if (f->flags & kFaceVirtual)
            continue;
        bool inRange = true;
        for (const DuVertex* v : f->v)
            inRange = inRange && v && v->id >= 0 && uint32_t(v->id) < m.numVertices;
        if (inRange)
            faces.push_back(f);
    }
    m.numFaces = uint32_t(faces.size());
    m.faces.resize(faces.size());
    m.faceAttributes.resize(faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            m.faces[i][size_t(k)] = uint32_t(faces[i]->v[k]->id);

    // Materials and texture coordinates: per-face textures, else a crease material, else
    // per-vertex coordinates, else none.
    const DuTxtCoordSet* textures = source.TxtCoordSet();
    const DuCreaseMat* creaseMat = source.CreaseMat();
    if (textures && !textures->textures.empty()) {
        const int32_t n = int32_t(textures->textures.size());
        for (int32_t i = 0; i < n; ++i) {
            IMeshMaterial material;
            const TxtInfo* info = textures->textures[size_t(i)].get();
            material.name = info && info->Name() && *info->Name() ? info->Name() : std::to_string(i);
            material.textured = 1;
            material.textureFile = "In Memory";
            m.materials.push_back(material);
        }
        // This extra material sits at index n, where faces with no texture or one out of range are
        // sent.
        IMeshMaterial plain;
        plain.name = "Non-textured";
        m.materials.push_back(plain);
        // Padded to one entry per vertex even when baseCoords is shorter, so that the second
        // coordinates appended next start exactly at numVertices.
        m.texCoords.assign(m.numVertices, {0, 0});
        for (uint32_t i = 0; i < m.numVertices && int32_t(i) < textures->baseCoords.count; ++i)
            m.texCoords[i] = {textures->baseCoords[int32_t(i)].u, textures->baseCoords[int32_t(i)].v};
        for (const Float2& c : textures->secondCoords)
            m.texCoords.push_back({c.u, c.v});
        for (size_t i = 0; i < faces.size(); ++i) {
            const int32_t* faceTexture = textures->faceTextureOffset >= 0 ? textures->FaceTexture(faces[i]) : nullptr;
            const int32_t texture = faceTexture && *faceTexture >= 0 && *faceTexture < n ? *faceTexture : n;
            IMeshFaceAttributes& a = m.faceAttributes[i];
            a.material = texture;
            for (int k = 0; k < 3; ++k) {
                DuVertex* v = faces[i]->v[k];
                const int32_t* crease = textures->vertexTextureOffset >= 0 ? textures->VertexTexture(v) : nullptr;
                // The second pair counts only when the vertex's own texture index equals that of
                // the face. With 100 vertices, vertex 7 then uses coordinate 107, otherwise 7.
                const bool second = crease && texture < n && *crease == texture &&
                                    v->id < textures->secondCoords.count;
                a.texIndex[size_t(k)] = v->id + (second ? int32_t(m.numVertices) : 0);
            }
        }
    } else if (creaseMat && !creaseMat->slots.empty()) {
        const int32_t n = int32_t(creaseMat->slots.size());
        for (int32_t i = 0; i < n; ++i) {
            IMeshMaterial material;
            const bool textured = creaseMat->slots[size_t(i)].hasTexture;
            material.name = "Material #" + std::to_string(i) + (textured ? ", Textured" : ", Non-Textured");
            material.textured = textured ? 1 : 0;
            material.textureFile = textured ? "In Memory" : "";
            m.materials.push_back(material);
        }
        for (const Float2& c : creaseMat->coords)
            m.texCoords.push_back({c.u, c.v});
        for (size_t i = 0; i < faces.size(); ++i) {
            IMeshFaceAttributes& a = m.faceAttributes[i];
            const int32_t* slot = creaseMat->SlotIndex(faces[i]);
            // A missing or out-of-range slot falls back to material 0, which exists because slots
            // is not empty in this branch.
            a.material = slot && *slot >= 0 && *slot < n ? *slot : 0;
            const int32_t* corners = creaseMat->PerCorner() ? creaseMat->CoordIndices(faces[i]) : nullptr;
            if (corners && m.materials[size_t(a.material)].textured)
                for (size_t k = 0; k < 3; ++k)
                    a.texIndex[k] = corners[k] >= 0 && corners[k] < creaseMat->coords.count ? corners[k] : 0;
        }
    } else if (source.txtCoords.count > 0) {
        for (int32_t i = 0; i < source.txtCoords.count; ++i)
            m.texCoords.push_back({source.txtCoords[i].u, source.txtCoords[i].v});
        // One textured material covers all faces, and each corner takes the coordinate of its
        // vertex id, or 0 when the array is too short.
        IMeshMaterial material;
        material.textured = 1;
        m.materials.push_back(material);
        for (size_t i = 0; i < faces.size(); ++i)
            for (size_t k = 0; k < 3; ++k) {
                const int32_t id = faces[i]->v[k]->id;
                m.faceAttributes[i].texIndex[k] = id < source.txtCoords.count ? id : 0;
            }
    }
    // Gives the texture indices one entry to point at; the flag lets RunMultiResGenerator strip
    // the coordinates from the result again.
    if (m.texCoords.empty()) {
        m.texCoords.push_back({0, 0});
        in.dummyTexCoord = true;
    }
    m.numTexCoords = int32_t(m.texCoords.size());
    m.numMaterials = uint32_t(m.materials.size());

    // Normals: the crease normals with their per-corner indices, else the vertex normals.
    if (const DuCreaseNorm* crease = source.CreaseNorms(); crease && crease->Triang() == &t) {
        for (const Float3& n : crease->normals)
            m.normals.push_back({n.x, n.y, n.z});
        // Passed back through the reference, so that BuildMultiResMesh gives the flag to
        // BuildProgressiveTrans along with the smoothing groups stored here.
        if (crease->SmoothIds())
            historyFlags |= kHistorySmoothingGroups;
        for (size_t i = 0; i < faces.size(); ++i) {
            const int32_t* indices = crease->NormalIndices(faces[i]);
            for (size_t k = 0; k < 3; ++k)
                m.faceAttributes[i].normalIndex[k] =
                    indices && indices[k] >= 0 && indices[k] < crease->normals.count ? indices[k] : 0;
            if (crease->SmoothIds())
                if (const int32_t* group = crease->SmoothId(faces[i]))
                    m.faceAttributes[i].smoothingGroup = *group;
        }
    } else {
        // The argument is true only when the source has no vertex normals yet. Each corner then
        // uses its vertex's normal by id.
        source.UpdateNormals(source.norms.count == 0);
        for (const Float3& n : source.norms)
            m.normals.push_back({n.x, n.y, n.z});
        if (!m.normals.empty())
            for (size_t i = 0; i < faces.size(); ++i)
                for (size_t k = 0; k < 3; ++k) {
                    const int32_t id = faces[i]->v[k]->id;
                    m.faceAttributes[i].normalIndex[k] = id < source.norms.count ? id : 0;
                }
    }
    m.numNormals = uint32_t(m.normals.size());

    m.flags = IMESH::kFaceAttributes | IMESH::kVertexData | IMESH::kFaceData;
    // Holds one record pointer per vertex id, so a vertex of the flat mesh can be traced back to
    // its source record.
    m.vertexData.count = m.numVertices;
    m.vertexData.elementSize = sizeof(DuVertex*);
    m.vertexData.data.assign(size_t(m.numVertices) * sizeof(DuVertex*), 0);
    for (uint32_t i = 0; i < m.numVertices; ++i)
        MultiResPutPointer(m.vertexData, i, vertexById[i]);
    // Entry i is the record of face i, so that the record travels with its face when faces are
    // reordered.
    m.faceData.count = m.numFaces;
    m.faceData.elementSize = sizeof(DuFace*);
    m.faceData.data.assign(faces.size() * sizeof(DuFace*), 0);
    for (size_t i = 0; i < faces.size(); ++i)
        MultiResPutPointer(m.faceData, uint32_t(i), faces[i]);
    return in;
}

// Runs the generator through its fixed order of calls: Init, AddMesh, Run, GetResult, then the
// releases. Any failing step, or a result without mesh or list, ends in an exception. The input is
// passed by address and must outlive the run.
MultiResResult RunMultiResGenerator(const MultiResInput& input, void (*progress)(int32_t pairsLeft))
{
    ResetPairsRemaining();
    MRMOptions options;
    options.size = 44;
    options.mask = -113;
    options.pairDistance = -1.0f;
    options.allNearPairs = 1;
    // A null callback falls back to the built-in printer.
    options.progress = progress ? progress : PrintPairsRemaining;
    options.progressInterval = MultiResProgressInterval(input.mesh.numVertices);
    options.fixedCount = 0;
    options.fixedVertices = nullptr;

    MRMGen generator;
    generator.Init();
    int32_t index = 0;
    IMESH* mesh = nullptr;
    ContractionList* list = nullptr;
    if (!generator.AddMesh(&input.mesh, &options) || !generator.Run() || !generator.GetResult(index, mesh, list) ||
        !mesh || !list)
        throw ErrorX("Unknown", "multi-resolution generator failed");
    // Mesh and list are still the generator's, so both are copied before the two release calls
    // below.
    MultiResResult result{CopyIMesh(*mesh), *list};
    result.mesh.meshName = mesh->meshName;
    generator.ReleaseContractor();
    generator.ReleaseResult(index);
    if (input.dummyTexCoord) {
        result.mesh.numTexCoords = 0;
        result.mesh.texCoords.clear();
    }
    return result;
}

}  // namespace yqk

namespace yqk {

// historyFlags is a local copy: MakeMultiResInput may add the smoothing group bit to it, so it
// must run before the flags reach BuildProgressiveTrans, and the caller's value stays as it was.
// The result is a plain pointer that nothing here releases.
DuTrans* BuildMultiResMesh(DuTrans& source, void (*progress)(int32_t pairsLeft), uint32_t historyFlags)
{
    MultiResInput input = MakeMultiResInput(source, historyFlags);
    MultiResResult result = RunMultiResGenerator(input, progress);
    DuTrans* object = BuildProgressiveTrans(result.mesh, result.list, &source, historyFlags);
    // The built object gets the same clean-up as the source did, under the same early returns.
    RemoveUnattachedVertices(*object);
    return object;
}

}  // namespace yqk
