/*
 * Turns an indexed mesh and its contraction list into a triangulation whose steps can be undone
 * from the finest level. IMeshToTriang fills faceRecords and vertexRecords, OrientFaces turns
 * those faces and notes each turn in faceRotation, and TransferFaceAttributes needs those turns to
 * put normal and texture indices at the right corners. RegisterFaceCorners fills the edge tables
 * from which FindSplitEdge and RecordCreaseNormals walk round a vertex. IsFlipStep and
 * RecordCreaseNormals work on the contraction in step, so that pointer, liveFaces and the face
 * links must describe the same level when they are called.
 */
#include "plugins/terrainsaver/mesh/UMFConvertor.h"

#include "plugins/terrainsaver/mesh/BmpFile.h"
#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/HistoryBuilderSupport.h"
#include "plugins/terrainsaver/mesh/JpegGlue.h"
#include "plugins/terrainsaver/mesh/MeshContainers.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/TriangPrimitives.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace yqk {

namespace {

// A BMP file by its extension (any letter case), else a JPEG file; null when it cannot be read.
std::unique_ptr<Picture> UMFConvertorReadPicture(const std::string& path, const std::string& extension)
{
    // The lower-case copy serves the comparison alone; the path is opened as given. The cast to
    // unsigned char is needed because tolower is undefined for negative char values.
    std::string lower = extension;
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == ".bmp")
        return ReadBmpFile(path.c_str());
    return std::unique_ptr<Picture>(jpeg_custom::ReadJpegFile(path.c_str()));
}

}  // namespace

// A later call overwrites the entry of a vertex that several faces share, so the last face
// registered decides where its walk starts. Ids outside the tables are passed over. A neighbour's
// slot is its face id times 3 plus the corner: edge 2 of face 4 is entry 14.
void UMFconvertor::RegisterFaceCorners(DuFace* face)
{
    for (int k = 0; k < 3; ++k) {
        const int32_t v = face->v[k]->id;
        if (v >= 0 && size_t(v) < vertexEdges.size())
            vertexEdges[size_t(v)] = MakeRef(face, PrevCorner(k));
        if (const DuRef across = face->n[k]) {
            const size_t at = size_t(RefFace(across)->id) * 3 + size_t(RefIndex(across));
            if (RefFace(across)->id >= 0 && at < cornerEdges.size())
                cornerEdges[at] = MakeRef(face, k);
        }
    }
}

// At each face the walk leaves through the other edge that meets at the vertex: an edge (g, 2)
// belongs to the vertex at corner 0, and the walk goes on through g->n[1]. Absent faces are
// crossed but not counted. The walk goes one way and stops at a zero link, so in an open ring it
// sees just the faces from the registered edge onward.
void UMFconvertor::FindSplitEdge(DuRef& edge, const DuVertex* vertex, int32_t& count) const
{
    edge = 0;
    count = 0;
    if (!vertex || vertex->id < 0 || size_t(vertex->id) >= vertexEdges.size())
        return;
    const DuRef start = vertexEdges[size_t(vertex->id)];
    if (!start)
        return;
    bool absentMet = false;
    DuRef r = start;
    // A ring longer than the limit has broken links; the walk gives up instead of circling.
    for (int32_t guard = 0; r && guard < UMFHistory::kRingLimit; ++guard) {
        DuFace* g = RefFace(r);
        const int c = PrevCorner(RefIndex(r));
        const DuRef next = g->n[c];
        if (!(g->flags & kFaceAbsent)) {
            ++count;
            const DuRef b = MakeRef(g, c);
            // An edge before an absent face outranks a broken link, and once one is met only
            // another such edge replaces it. With A, B and D present, C absent and the walk
            // starting at A, A's edge is the first candidate, B's replaces it because C follows,
            // and D leaves it alone; the count is 3.
            if (next && (RefFace(next)->flags & kFaceAbsent)) {
                edge = b;
                absentMet = true;
            } else if (!absentMet && (!edge || !next || RefSlot(next) != b)) {
                // The first present face supplies a default, so a closed ring with intact links
                // still answers an edge.
                edge = b;
            }
        }
        r = next;
        if (r == start)
            break;
    }
}

// Expects the step's two faces at liveFaces and liveFaces + 1 in faceRecords, already turned by
// OrientFaces so that the kept vertex is at corner 0. f1 and f2 are cleared first, so they stay 0
// whenever the answer is false.
bool UMFconvertor::IsFlipStep()
{
    f1 = f2 = 0;
    if (!step || step->faceCount != 2 || liveFaces < 0 || size_t(liveFaces) + 1 >= faceRecords.size())
        return false;
    DuFace* r = faceRecords[size_t(liveFaces)];
    DuFace* s = faceRecords[size_t(liveFaces) + 1];
    // The child must be at corner 1 of r and corner 2 of s. The two records may come in either
    // order, so the opposite arrangement is swapped rather than refused.
    if (r->v[1] != m_child || s->v[2] != m_child) {
        if (r->v[2] != m_child || s->v[1] != m_child)
            return false;
        std::swap(r, s);
    }
    // The faces must share the edge between the kept vertex and the child, which lies opposite
    // corner 2 in r and corner 1 in s, and both links must agree.
    if (s->n[1] != MakeRef(r, 2) || r->n[2] != MakeRef(s, 1))
        return false;
    // These are the four outer edges of the quad. Each needs a neighbour that is neither of the
    // two faces and that links back to exactly this edge, since a border or a one-sided link
    // leaves no full quad to flip.
    const std::pair<DuFace*, int> outer[4] = {{s, 0}, {r, 0}, {s, 2}, {r, 1}};
    for (const auto& [face, corner] : outer) {
        const DuRef across = face->n[corner];
        if (!across || RefFace(across) == r || RefFace(across) == s || RefSlot(across) != MakeRef(face, corner))
            return false;
    }
    f1 = MakeRef(s, 0);
    f2 = MakeRef(r, 0);
    return true;
}

// A mapping is a pair of entries in vertexMap that name each other, so both ends are reset to
// themselves and both lose mapFlag. Clearing one end alone would leave the partner pointing at a
// dead vertex. A vertex without mapFlag just becomes dead.
void UMFconvertor::MarkDead(DuVertex* vertex)
{
    vertex->flags |= kVertexDead;
    if (!(vertex->flags & mapFlag) || vertex->id < 0 || size_t(vertex->id) >= vertexMap.size())
        return;
    const int32_t self = vertex->id;
    const int32_t other = vertexMap[size_t(self)];
    STR() << "Remove map of " << self << " and " << other << endl;
    vertex->flags &= ~mapFlag;
    vertexMap[size_t(self)] = self;
    if (other >= 0 && size_t(other) < vertexMap.size()) {
        if (size_t(other) < vertexRecords.size() && vertexRecords[size_t(other)])
            vertexRecords[size_t(other)]->flags &= ~mapFlag;
        vertexMap[size_t(other)] = other;
    }
}

// Leaves every neighbour link at 0 and every entry of vertexEdges empty, so ring walks find
// nothing until links are built and corners registered. A vertex that no face uses gets
// coordinates but no record, and its entry in vertexRecords stays null.
void UMFconvertor::IMeshToTriang(const IMESH& imesh, const DuTrans* source)
{
    STR() << "UMFconvertor::IMeshToTriang: MeshInfo: " << endl;
    STR() << "mesh->meshName = " << imesh.meshName << "; " << endl;
    STR() << "mesh->numVertices = " << imesh.numVertices << "; " << endl;
    STR() << "mesh->numFaces = " << imesh.numFaces << "; " << endl;
    STR() << "mesh->numTriStrips = " << imesh.numTriStrips << "; " << endl;
    STR() << "mesh->numMaterials = " << imesh.numMaterials << "; " << endl;
    STR() << "mesh->numTexCoords = " << imesh.numTexCoords << "; " << endl;
    STR() << "mesh->numNormals = " << imesh.numNormals << "; " << endl;

    auto* t = new DuTriang(-1, -1, 1000);
    target->SetTriang(t);
    if (imesh.numNormals > 0 && creasesFromNormals) {
        auto* creases = new DuCreaseNorm;
        if (creasesBySmoothing)
            creases->EnableSmoothIds();
        else
            creases->SetCreaseAngleFlag(true);
        creases->AttachNormals(t);
        target->SetCreaseNorms(creases);
    }
    if (imesh.numMaterials > 0) {
        size_t textured = 0;
        for (const IMeshMaterial& m : imesh.materials)
            textured += m.textured ? 1 : 0;
        // A single untextured material needs no index per face; TransferFaceAttributes gives it to
        // the object as a whole.
        if (textured > 0 || imesh.materials.size() >= 2) {
            auto* materials = new DuCreaseMat;
            if (textured > 0)
                materials->EnablePerCorner();
            materials->AttachCreaseMat(t);
            target->SetCreaseMat(materials);
        }
    }

    // Colours travel with the records the mesh's blocks name.
    const auto blockRecord = [](const IMeshBlock& block, uint32_t i) -> void* {
        // The block holds pointers to records, copied out with memcpy because the bytes need not
        // be aligned for a pointer. An index past the block or a different element size gives
        // null: with 8-byte pointers, record 2 needs at least 24 bytes.
        void* record = nullptr;
        if ((size_t(i) + 1) * sizeof(void*) <= block.data.size() && block.elementSize == sizeof(void*))
            std::memcpy(&record, block.data.data() + size_t(i) * sizeof(void*), sizeof record);
        return record;
    };
    const bool vertexBlock = source && (imesh.flags & IMESH::kVertexData) && imesh.vertexData.count > 0;
    const bool faceBlock = source && (imesh.flags & IMESH::kFaceData) && imesh.faceData.count > 0;
    // Colour areas are reserved before the first face or vertex is added, and the copies below
    // reach them through these offsets. An offset of 0 means that the records carry no colour.
    if (vertexBlock && source->vertColorOffset)
        target->vertColorOffset = t->ReserveVertexBytes(4);
    if (vertexBlock && source->vertColors.count > 0) {
        target->vertColors.count = 0;
        target->vertColors.Resize(source->vertColors.count);
    }
    if (faceBlock && source->faceColorOffset)
        target->faceColorOffset = t->ReserveFaceBytes(4);

    // The stated counts are cut to what the arrays hold, so the loops below cannot run past a
    // short array.
    const uint32_t numVertices = std::min<uint32_t>(imesh.numVertices, uint32_t(imesh.vertices.size()));
    const uint32_t numFaces = std::min<uint32_t>(imesh.numFaces, uint32_t(imesh.faces.size()));
    faceRecords.clear();
    faceRecords.reserve(numFaces);
    vertexRecords.assign(numVertices, nullptr);
    vertexEdges.assign(numVertices, 0);
    for (uint32_t i = 0; i < numFaces; ++i) {
        const auto& corners = imesh.faces[i];
        // Corners are tested before they index vertexRecords. By the time this throws, target
        // already holds the partly filled triangulation.
        if (corners[0] >= numVertices || corners[1] >= numVertices || corners[2] >= numVertices)
            throw ErrorX("UMFconvertor::IMeshToTriang", "face corner outside the vertices");
        DuFace* f = t->AddFace(0, int32_t(i));
        for (int k = 0; k < 3; ++k) {
            DuVertex*& v = vertexRecords[corners[size_t(k)]];
            if (!v)
                v = t->AddVertex(0, int32_t(corners[size_t(k)]));
            f->v[k] = v;
            f->n[k] = 0;
        }
        if (target->faceColorOffset && source->faceColorOffset)
            if (const auto* from = static_cast<const DuFace*>(blockRecord(imesh.faceData, i)))
                *RecordArea<uint32_t>(f, target->faceColorOffset) = *RecordArea<const uint32_t>(from, source->faceColorOffset);
        faceRecords.push_back(f);
    }
    // Coordinates are stored by mesh index, which is also the id given to each vertex record, so
    // the two can be used interchangeably.
    MarkCompact(target);
    target->coords.count = 0;
    target->coords.Resize(int32_t(numVertices));
    target->coords.count = int32_t(numVertices);
    for (uint32_t i = 0; i < numVertices; ++i)
        target->coords[int32_t(i)] = {imesh.vertices[i][0], imesh.vertices[i][1], imesh.vertices[i][2]};
    if (vertexBlock)
        for (uint32_t i = 0; i < numVertices; ++i) {
            const auto* from = static_cast<const DuVertex*>(blockRecord(imesh.vertexData, i));
            DuVertex* to = vertexRecords[i];
            if (!from || !to)
                continue;
            if (target->vertColorOffset && source->vertColorOffset)
                *RecordArea<uint32_t>(to, target->vertColorOffset) = *RecordArea<const uint32_t>(from, source->vertColorOffset);
            // The source's colour table is read by the source vertex's id but written by mesh
            // index, because progressive order may number the vertices differently.
            if (from->id >= 0 && from->id < source->vertColors.count && int32_t(i) < target->vertColors.count)
                target->vertColors[int32_t(i)] = source->vertColors[from->id];
        }
}

// Replays the contractions on a plain copy of the corner ids, since a record names its kept vertex
// as it stands at that record's own level and not at the finest one. Each record owns the last
// faceCount faces still live. For corners (7, 4, 9) and kept vertex 4 the turn is 1, and the face
// becomes (4, 9, 7).
void UMFconvertor::OrientFaces(const ContractionList& list)
{
    const size_t numFaces = faceRecords.size();
    std::vector<int32_t> work(numFaces * 3);
    for (size_t i = 0; i < numFaces; ++i)
        for (size_t k = 0; k < 3; ++k)
            work[i * 3 + k] = faceRecords[i]->v[k]->id;
    faceRotation.assign(numFaces, 0);
    std::vector<size_t> turned;
    size_t end = numFaces;
    for (size_t j = list.records.size(); j-- > 0;) {
        const ContractionRecord& r = list.records[j];
        // Limiting the count to the faces left keeps end from wrapping below zero.
        const size_t count = std::min<size_t>(r.faceCount, end);
        for (size_t i = end - count; i < end; ++i) {
            // The kept vertex must be a corner of each face of its record: corner 2 is assumed
            // when the first two do not match.
            const uint8_t rotation = work[i * 3] == r.keptVertex ? 0 : work[i * 3 + 1] == r.keptVertex ? 1 : 2;
            faceRotation[i] = rotation;
            if (rotation)
                turned.push_back(i);
        }
        end -= count;
        // Applied after this record's faces are measured, so that the next, coarser record sees
        // the corners of its own level. The changes number corners as the mesh does, which is why
        // the faces themselves are turned only after the whole loop.
        for (const CornerChange& change : r.changes) {
            const int32_t corner = change.type - CornerChange::kVertex0;
            if (corner >= 0 && corner < 3 && change.face >= 0 && size_t(change.face) < numFaces)
                work[size_t(change.face) * 3 + size_t(corner)] = change.coarseValue;
        }
    }
    DuTriang* t = target->Triang();
    for (size_t i : turned)
        t->RotateCorners(MakeRef(faceRecords[i], faceRotation[i]));
    // Comes after the turns, so that the prepared triangulation is built on the final corner
    // order.
    Attach(t, false);
    MakeTriangUMF();
}

// Run it after IMeshToTriang, which creates the crease and material tables, and OrientFaces, which
// fills faceRotation. A face without a recorded turn is treated as unturned.
void UMFconvertor::TransferFaceAttributes(const IMESH& imesh, [[maybe_unused]] const ContractionList& list,
                                          const DuTrans* source)
{
    const DuCreaseMat* sourceMat = source ? source->CreaseMat() : nullptr;
    // With one material the object as a whole carries it, preferably as the source's first slot
    // has it, because BuildMaterials gives no colours to a lone mesh material. With two or more,
    // the source's overall material is copied and the separate ones go into slots.
    if (imesh.materials.size() == 1) {
        auto* props = new MaterialParams;
        if (sourceMat && !sourceMat->slots.empty())
            *props = sourceMat->slots[0].material;
        else
            MaterialToProps(imesh.materials[0], *props);
        target->SetMaterial(props);
    } else if (imesh.materials.size() >= 2 && source && source->Material()) {
        target->SetMaterial(new MaterialParams(*source->Material()));
    }

    DuCreaseNorm* creases = target->CreaseNorms();
    DuCreaseMat* materials = target->CreaseMat();
    const size_t numFaces = std::min(faceRecords.size(), imesh.faceAttributes.size());
    for (size_t i = 0; i < numFaces; ++i) {
        DuFace* f = faceRecords[i];
        const IMeshFaceAttributes& a = imesh.faceAttributes[i];
        const size_t r = i < faceRotation.size() ? faceRotation[i] : 0;
        if (creases) {
            if (int32_t* group = creases->SmoothIds() ? creases->SmoothId(f) : nullptr)
                *group = a.smoothingGroup;
            if (int32_t* indices = creases->NormalIndices(f))
                for (size_t k = 0; k < 3; ++k)
                    indices[k] = a.normalIndex[(k + r) % 3];
        }
        if (materials)
            if (int32_t* slot = materials->SlotIndex(f))
                *slot = a.material;
        if (materials && materials->PerCorner())
            if (int32_t* indices = materials->CoordIndices(f))
                for (size_t k = 0; k < 3; ++k)
                    indices[k] = a.texIndex[(k + r) % 3];
    }

    if (creases) {
        creases->normals.count = 0;
        for (const auto& n : imesh.normals)
            creases->normals.Append({n[0], n[1], n[2]});
        if (const DuCreaseNorm* from = source ? source->CreaseNorms() : nullptr) {
            // A source without smoothing groups separates its normals by angle, so its angle
            // replaces the grouping chosen in IMeshToTriang.
            if (!from->SmoothIds()) {
                creases->SetCreaseAngleFlag(true);
                creases->creaseAngle = from->creaseAngle;
            }
            creases->mergeTolerance = from->mergeTolerance;
        }
        target->norms.Release();
        target->MarkNormalsValid();
    }
    if (materials) {
        BuildMaterials(materials->slots, imesh, source);
        target->txtCoords.Release();
        if (materials->PerCorner()) {
            materials->coords.count = 0;
            for (const auto& uv : imesh.texCoords)
                materials->coords.Append({uv[0], uv[1]});
        }
        // Has to wait until the slot of each face and the slot table are both filled in.
        materials->BuildFaceLists(true);
    }
}

// Takes the normal indices round the ring, writes the coarse values into the faces and takes them
// again; the two lists decide which form is appended. Only corners held by this vertex are undone,
// so changes at other vertices wait for a call with those vertices. Nothing is appended when no
// index changed.
void UMFconvertor::RecordCreaseNormals(const DuVertex* vertex, DuCreaseNorm& creases, std::vector<uintptr_t>& output)
{
    if (!vertex || vertex->id < 0 || size_t(vertex->id) >= vertexEdges.size() || !vertexEdges[size_t(vertex->id)])
        return;
    // The present faces round the vertex: each edge starting at it and the normal index there.
    std::vector<DuRef> ring;
    const DuRef start = vertexEdges[size_t(vertex->id)];
    DuRef r = start;
    for (int32_t guard = 0; r && guard < UMFHistory::kRingLimit; ++guard) {
        if (!(RefFace(r)->flags & kFaceAbsent))
            ring.push_back(r);
        r = RefFace(r)->n[PrevCorner(RefIndex(r))];
        if (r == start)
            break;
    }
    // An edge in the ring starts at the vertex that follows its corner number, so that next corner
    // holds the vertex's normal index. A face without indices reads as -1 on both levels and never
    // counts as changed.
    const auto indexAt = [&creases](DuRef e) -> int32_t {
        const int32_t* indices = creases.NormalIndices(RefFace(e));
        return indices ? indices[NextCorner(RefIndex(e))] : -1;
    };
    std::vector<int32_t> fine(ring.size()), coarse(ring.size());
    // The fine indices must be saved before the loop below overwrites them, since they are what
    // the history needs to redo the step.
    for (size_t i = 0; i < ring.size(); ++i)
        fine[i] = indexAt(ring[i]);
    if (step)
        for (const CornerChange& change : step->changes) {
            int32_t corner = 0;
            if (!CornerOfNormalChange(change, faceRotation, corner) || change.face < 0 ||
                size_t(change.face) >= faceRecords.size())
                continue;
            DuFace* f = faceRecords[size_t(change.face)];
            if (f->v[corner] != vertex)
                continue;
            if (int32_t* indices = creases.NormalIndices(f))
                indices[corner] = change.coarseValue;
        }
    bool changed = false;
    for (size_t i = 0; i < ring.size(); ++i) {
        coarse[i] = indexAt(ring[i]);
        changed = changed || coarse[i] != fine[i];
    }
    // An empty ring also leaves here, so the code below may read element 0.
    if (!changed)
        return;
    const bool uniform = std::all_of(fine.begin(), fine.end(), [&](int32_t n) { return n == fine[0]; }) &&
                         std::all_of(coarse.begin(), coarse.end(), [&](int32_t n) { return n == coarse[0]; });
    if (uniform) {
        output.push_back(uintptr_t(fine[0]));
        output.push_back(ring[0]);
        return;
    }
    const size_t n = ring.size();
    const auto differs = [&](size_t i) {
        const size_t before = (i + n - 1) % n;
        return fine[i] != fine[before] || coarse[i] != coarse[before];
    };
    // Starting at a real change keeps a run that wraps past the end of the ring in one piece. With
    // fine indices 5, 5, 7, 5 and coarse indices all 5, the first change is at 2, and the output
    // is -2, edge 2, 7, edge 3, 5. A ring that is not uniform has such a start.
    size_t first = 0;
    while (first < n && !differs(first))
        ++first;
    const size_t placeholder = output.size();
    // Holds the place of the count, which is known only once the pairs have been written.
    output.push_back(0);
    intptr_t pairs = 0;
    for (size_t s = 0; s < n; ++s) {
        const size_t i = (first + s) % n;
        if (s == 0 || differs(i)) {
            output.push_back(ring[i]);
            output.push_back(uintptr_t(intptr_t(fine[i])));
            ++pairs;
        }
    }
    output[placeholder] = uintptr_t(-pairs);
}

// The sources are tried in order and the first that applies fills the whole list. An overall
// texture gives one slot whatever the mesh holds, a texture set gives one per mesh material, and
// face materials give one per source slot. Only without any of these are texture files read.
void UMFconvertor::BuildMaterials(std::vector<MaterialSlot>& materialList, const IMESH& imesh, const DuTrans* source)
{
    if (source) {
        if (TxtInfo* overall = source->GetTxtInfo()) {
            materialList.assign(1, MaterialSlot{});
            materialList[0].texture = refptr<TxtInfo>(overall);
            materialList[0].hasTexture = true;
            return;
        }
        if (const DuTxtCoordSet* set = source->TxtCoordSet(); set && !set->textures.empty()) {
            materialList.assign(imesh.materials.size(), MaterialSlot{});
            for (size_t i = 0; i < materialList.size(); ++i) {
                if (i < set->textures.size() && set->textures[i].get()) {
                    materialList[i].texture = set->textures[i];
                    materialList[i].hasTexture = true;
                }
                if (materialList.size() >= 2) {
                    MaterialToProps(imesh.materials[i], materialList[i].material);
                    materialList[i].hasMaterial = true;
                }
            }
            return;
        }
        if (const DuCreaseMat* mat = source->CreaseMat(); mat && !mat->slots.empty()) {
            materialList.assign(mat->slots.size(), MaterialSlot{});
            for (size_t i = 0; i < materialList.size(); ++i) {
                const MaterialSlot& from = mat->slots[i];
                if (from.hasTexture) {
                    materialList[i].texture = from.texture;
                    materialList[i].hasTexture = true;
                }
                if (from.hasMaterial) {
                    materialList[i].material = from.material;
                    materialList[i].hasMaterial = true;
                }
            }
            return;
        }
    }
    materialList.assign(imesh.materials.size(), MaterialSlot{});
    for (size_t i = 0; i < materialList.size(); ++i) {
        const IMeshMaterial& material = imesh.materials[i];
        // Colours go into slots only when there are several materials; a lone one reaches the
        // object through TransferFaceAttributes.
        if (materialList.size() >= 2) {
            STR() << "Material #" << i << endl;
            PrintMaterialColors(material);
            MaterialToProps(material, materialList[i].material);
            materialList[i].hasMaterial = true;
        }
        if (!material.textured)
            continue;
        // The named path first; then its bare file name, split on either separator, in the
        // texture folder only, so a stored path never reaches outside it.
        const std::string& path = material.textureFile;
        const size_t slash = path.find_last_of("/\\");
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        // The dot is looked for in the file name alone, so one in a folder name is not taken for
        // an extension. For "old.maps/wood" the extension is empty and the file is read as JPEG.
        const size_t dot = file.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
        std::string report = "Material #" + std::to_string(i) + " <" + material.name + ">, texture <" + path + ">";
        std::unique_ptr<Picture> picture = path.empty() ? nullptr : UMFConvertorReadPicture(path, extension);
        if (!picture) {
            report += ", failed, trying <" + file + ">";
            if (!file.empty() && file != "." && file != "..")
                picture = UMFConvertorReadPicture(textureFolder.empty() ? file : textureFolder + "/" + file, extension);
        }
        if (!picture) {
            STR() << report << ", Failed" << endl;
            // The slot stays in the list without a texture, so the material numbers stored in the
            // faces still match.
            continue;
        }
        STR() << report << ", OK" << endl;
        refptr<TxtInfo> texture(new TxtInfo(material.name.c_str()));
        if (textureTable)
            textureTable->RegisterTexture(texture.get());
        // release gives up the picture here, so the unique_ptr does not free it when the loop goes
        // on.
        texture->SetPicture(picture.release(), true);
        materialList[i].texture = texture;
        materialList[i].hasTexture = true;
    }
}

}  // namespace yqk
