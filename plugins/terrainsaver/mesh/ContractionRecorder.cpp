/*
 * Turns contractions, reported from the finest level to the coarsest, into splits that run the
 * other way. Each Record call edits the corners of copy_ to their coarser state, so the next call
 * starts from what the last one left, and stores old and new values in a slot filled from the
 * back. Finish then reverses the recording order to get the new numbering, rewrites mesh and
 * records with it, and replays the splits to bring copy_ back to full detail. Call Record for
 * every contraction, then Finish once, then GetResult.
 */
#include "plugins/terrainsaver/mesh/ContractionRecorder.h"

#include "plugins/terrainsaver/mesh/Errors.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace yqk {

namespace {

using Vec3 = std::array<float, 3>;

// A zero vector comes back unchanged instead of being divided by zero, so a degenerate face adds
// nothing to a sum of normals.
Vec3 RecorderUnit_(const Vec3& v)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

uint16_t RecorderCount_(size_t n)
{
    // Tested before the cast, which would silently wrap: 65536 would become 0.
    if (n > std::numeric_limits<uint16_t>::max())
        throw ErrorX("ContractionRecorder::Record", "more than 65535 items in one contraction record");
    return uint16_t(n);
}

// Also false for -1, which RecordTexCoords uses for a pair face that lacks the vertex.
bool RecorderHasTexture_(const IMESH& mesh, int32_t index)
{
    return index >= 0 && size_t(index) < mesh.texCoords.size();
}

// Element `from` of the block moves to count - 1 - its recording order; unrecorded ones are dropped.
template <class Order>
void RecorderMoveBlock_(IMeshBlock& block, const Order& order, uint32_t count)
{
    const size_t size = block.elementSize;
    // A block holding fewer bytes than its count calls for is left as it is, count included.
    if (size == 0 || block.data.size() < size_t(block.count) * size)
        return;
    std::vector<uint8_t> moved(size_t(count) * size, 0);
    // With count 4, the element recorded first (rank 0) lands in place 3 and the one recorded last
    // in place 0. This is the same reversal Finish applies to vertices and faces, so block
    // elements stay with their owners.
    order.ForEach([&](uint32_t from, uint32_t rank) {
        if (from < block.count)
            std::copy_n(block.data.begin() + ptrdiff_t(from * size), size, moved.begin() + ptrdiff_t((count - 1 - rank) * size));
    });
    block.data = std::move(moved);
    block.count = count;
}

}  // namespace

void ContractionRecorder::RecordingOrder_::Note(uint32_t index, uint32_t rank)
{
    if (index >= rank_.size())
        throw ErrorX("ContractionRecorder::Record", "a contraction names a vertex or face beyond the mesh");
    if (rank_[index] == kUnrecorded)
        rank_[index] = rank;
}

// nextSlot_ is signed, so a mesh without vertices starts at -1 and the first Record throws. The
// normal index is filled once: recording changes which normal a corner names, not the normals
// themselves, so the indices it returns hold until Finish renumbers them.
ContractionRecorder::ContractionRecorder(const IMESH& mesh)
    : vertexOrder_(mesh.vertices.size()), faceOrder_(mesh.faces.size()), records_(mesh.numVertices),
      nextSlot_(int64_t(mesh.numVertices) - 1), copy_(CopyIMesh(mesh)), normalIndex_(uint32_t(mesh.normals.size()))
{
    normalScratch_.reserve(kNormalFaces);
    normalIndex_.Fill(copy_.normals);
}

void ContractionRecorder::Record(Vertex& kept, Vertex& removed, const FaceSet& pairFaces, const FaceSet& movedFaces)
{
    if (nextSlot_ < 0)
        throw ErrorX("ContractionRecorder::Record", "more records than vertices");
    vertexOrder_.Note(removed.index, verticesRecorded_);
    ++verticesRecorded_;
    // A record's faces get consecutive ranks and so form one run after the reversal. With 10 faces
    // in all, a first contraction removing two gives them ranks 0 and 1, and they become faces 9
    // and 8, the last to appear when splits are replayed.
    for (const ContractionFace* f : pairFaces)
        faceOrder_.Note(f->meshFace, facesRecorded_++);

    // The faces around the kept vertex: its faces less the pair's, with the moved ones, in
    // creation order.
    kept.CollectFacesInOrder(keptFaces_);
    // Erasing keeps the list sorted, which the set_union below needs of both its inputs; a face
    // found in both comes out once.
    keptFaces_.erase(std::remove_if(keptFaces_.begin(), keptFaces_.end(),
                                    [&](ContractionFace* f) { return pairFaces.count(f) != 0; }),
                     keptFaces_.end());
    std::vector<ContractionFace*>& around = around_;
    around.clear();
    std::set_union(keptFaces_.begin(), keptFaces_.end(), movedFaces.begin(), movedFaces.end(),
                   std::back_inserter(around), CreationOrder());

    // With 5 vertices the first contraction fills slot 4, the split from 4 to 5 vertices.
    ContractionRecord& r = records_[size_t(nextSlot_--)];
    r.removedVertex = int32_t(removed.index);
    r.keptVertex = int32_t(kept.index);
    r.faceCount = RecorderCount_(pairFaces.size());
    r.changes.reserve(movedFaces.size() + (copy_.HasFaceAttributes() ? around.size() + movedFaces.size() : 0));
    // This must run first: it fills removedCorner_ for RecordTexCoords, and it puts the kept
    // vertex into the moved faces, where RecordNormals looks for it and measures the coarser
    // shape.
    RecordVertexCorners(r, kept, removed, movedFaces);
    if (copy_.HasFaceAttributes()) {
        RecordTexCoords(r, kept, removed, pairFaces, movedFaces);
        RecordNormals(r, kept, around);
    }
    // Called for its exception alone, since changeCount() narrows the size to 16 bits.
    RecorderCount_(r.changes.size());
}

void ContractionRecorder::RecordVertexCorners(ContractionRecord& r, Vertex& kept, Vertex& removed, const FaceSet& moved)
{
    removedCorner_.clear();
    for (const ContractionFace* f : moved) {
        auto& corners = copy_.faces[f->meshFace];
        for (int32_t k = 0; k < 3; ++k)
            if (corners[size_t(k)] == removed.index) {
                // The old index goes into the record before the corner is overwritten. If corner 1
                // held the removed vertex, the type is 2.
                r.changes.push_back({int32_t(f->meshFace), CornerChange::kVertex0 + k, int32_t(kept.index), int32_t(removed.index)});
                corners[size_t(k)] = kept.index;
                removedCorner_[f->meshFace] = k;
                break;
            }
    }
}

// A pair face touches both vertices, so it shows which texture coordinate replaces the removed
// vertex's when a corner slides to the kept one. Say it has index 5 at the removed vertex and 8 at
// the kept one: a moved face whose index 6 has the same coordinates as 5 gets coarse value 8 and
// fine value 6.
void ContractionRecorder::RecordTexCoords(ContractionRecord& r, Vertex& kept, Vertex& removed,
    const FaceSet& pairFaces, const FaceSet& moved)
{
    for (const ContractionFace* f : moved) {
        const auto corner = removedCorner_.find(f->meshFace);
        if (corner == removedCorner_.end())
            continue;
        const size_t k = size_t(corner->second);
        IMeshFaceAttributes& fa = copy_.faceAttributes[f->meshFace];
        for (const ContractionFace* p : pairFaces) {
            const IMeshFaceAttributes& pa = copy_.faceAttributes[p->meshFace];
            // Pair faces without texture or of another material are passed over and the search
            // goes on.
            if (pa.texIndex[0] == IMeshFaceAttributes::kNoTexture || pa.material != fa.material)
                continue;
            const auto& pc = copy_.faces[p->meshFace];
            int32_t atRemoved = -1, atKept = -1;
            for (size_t c = 0; c < 3; ++c) {
                if (pc[c] == removed.index)
                    atRemoved = pa.texIndex[c];
                if (pc[c] == kept.index)
                    atKept = pa.texIndex[c];
            }
            // Coordinates are compared by value, so two indices holding equal pairs count as
            // continuous.
            if (RecorderHasTexture_(copy_, atRemoved) && RecorderHasTexture_(copy_, fa.texIndex[k]) &&
                copy_.texCoords[size_t(atRemoved)] == copy_.texCoords[size_t(fa.texIndex[k])]) {
                r.changes.push_back({int32_t(f->meshFace), CornerChange::kTexture0 + int32_t(k), atKept, fa.texIndex[k]});
                fa.texIndex[k] = atKept;
            }
            break;  // the first pair face that qualifies decides; a seam keeps its index
        }
    }
}

// Reads the corners as they stand in copy_, so within Record it gives the normal after the
// contraction. The result has unit length whatever the face's area, which makes faces count
// equally in the mean.
Vec3 ContractionRecorder::FaceNormal(uint32_t face) const
{
    const auto& c = copy_.faces[face];
    const Vec3& c0 = copy_.vertices[c[0]];
    const Vec3& c1 = copy_.vertices[c[1]];
    const Vec3& c2 = copy_.vertices[c[2]];
    const Vec3 e1 = RecorderUnit_({c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]});
    const Vec3 e2 = RecorderUnit_({c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]});
    return RecorderUnit_({e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]});
}

// Gives the kept vertex's corners one normal per smoothing group, picked from the mesh's existing
// normals as the nearest to the group's mean. Each pass handles one group and notes the first
// other group still open: groups 1, 1, 2, 1, 3 take three passes, for 1, 2 and 3. Faces beyond the
// kNormalFaces limit keep their normals.
void ContractionRecorder::RecordNormals(ContractionRecord& r, Vertex& kept, const std::vector<ContractionFace*>& around)
{
    if (copy_.normals.empty())
        return;
    normalScratch_.clear();
    for (const ContractionFace* f : around) {
        if (normalScratch_.size() == kNormalFaces)
            break;
        normalScratch_.push_back({f->meshFace, FaceNormal(f->meshFace), copy_.faceAttributes[f->meshFace].smoothingGroup, false});
    }
    if (normalScratch_.empty())
        return;
    int32_t group = normalScratch_.front().smoothingGroup;
    for (;;) {
        Vec3 sum = {0, 0, 0};
        int32_t count = 0;
        bool otherNoted = false;
        int32_t other = 0;
        for (const NormalEntry_& e : normalScratch_) {
            if (e.done)
                continue;
            if (e.smoothingGroup == group) {
                for (size_t i = 0; i < 3; ++i)
                    sum[i] += e.normal[i];
                ++count;
            } else if (!otherNoted) {
                otherNoted = true;
                other = e.smoothingGroup;
            }
        }
        if (count) {
            const Vec3 mean = {sum[0] / float(count), sum[1] / float(count), sum[2] / float(count)};
            const int32_t nearest = normalIndex_.Nearest(mean).index;
            for (NormalEntry_& e : normalScratch_)
                if (!e.done && e.smoothingGroup == group) {
                    if (nearest >= 0)
                        SetCornerNormal(r, e.face, kept.index, nearest);
                    // Set even when no normal was found; otherwise the group would be noted as
                    // open again and the loop would not end.
                    e.done = true;
                }
        }
        if (!otherNoted)
            break;
        group = other;
    }
}

void ContractionRecorder::SetCornerNormal(ContractionRecord& r, uint32_t face, uint32_t vertex, int32_t normal)
{
    const auto& c = copy_.faces[face];
    for (size_t k = 0; k < 3; ++k)
        if (c[k] == vertex) {
            int32_t& current = copy_.faceAttributes[face].normalIndex[k];
            // A corner that already has this normal adds no change, which keeps records short.
            if (current != normal) {
                r.changes.push_back({int32_t(face), CornerChange::kNormal0 + int32_t(k), normal, current});
                current = normal;
            }
            return;
        }
}

void ContractionRecorder::Finish()
{
    const uint32_t n = verticesRecorded_, f = facesRecorded_;
    std::vector<int32_t> newVertex(copy_.vertices.size(), -1);
    // With 5 vertices recorded, the first one removed becomes vertex 4 and the last becomes vertex
    // 0. Everything below is built from the old arrays through these maps before the arrays are
    // replaced.
    vertexOrder_.ForEach([&](uint32_t v, uint32_t order) { newVertex[v] = int32_t(n - 1 - order); });
    std::vector<int32_t> newFace(copy_.faces.size(), -1);
    faceOrder_.ForEach([&](uint32_t face, uint32_t order) { newFace[face] = int32_t(f - 1 - order); });
    const auto vertexOf = [&](int64_t v) {
        if (v < 0 || size_t(v) >= newVertex.size() || newVertex[size_t(v)] < 0)
            throw ErrorX("ContractionRecorder::Finish", "a record names a vertex that was not recorded");
        return newVertex[size_t(v)];
    };

    std::vector<std::array<float, 3>> vertices(n);
    vertexOrder_.ForEach([&](uint32_t v, uint32_t order) { vertices[size_t(n - 1 - order)] = copy_.vertices[v]; });

    std::vector<std::array<uint32_t, 3>> faces(f);
    std::vector<IMeshFaceAttributes> attributes(copy_.HasFaceAttributes() ? f : 0);
    faceOrder_.ForEach([&](uint32_t face, uint32_t order) {
        const size_t to = size_t(f - 1 - order);
        for (size_t k = 0; k < 3; ++k)
            faces[to][k] = uint32_t(vertexOf(copy_.faces[face][k]));
        if (copy_.HasFaceAttributes())
            attributes[to] = copy_.faceAttributes[face];
    });

    // Record j is the one whose removed vertex becomes vertex j.
    list_.records.assign(std::make_move_iterator(records_.begin() + ptrdiff_t(nextSlot_ + 1)),
        std::make_move_iterator(records_.end()));
    records_.clear();
    for (ContractionRecord& r : list_.records) {
        r.removedVertex = vertexOf(r.removedVertex);
        r.keptVertex = vertexOf(r.keptVertex);
        for (CornerChange& c : r.changes) {
            c.face = newFace[size_t(c.face)];
            // Types 1 to 3 hold vertex indices and are mapped here; normal and texture values keep
            // their old numbers until the reorder calls below.
            if (c.type >= CornerChange::kVertex0 && c.type < CornerChange::kVertex0 + 3) {
                c.coarseValue = vertexOf(c.coarseValue);
                c.fineValue = vertexOf(c.fineValue);
            }
        }
    }

    copy_.vertices = std::move(vertices);
    copy_.faces = std::move(faces);
    copy_.faceAttributes = std::move(attributes);
    if (copy_.flags & IMESH::kVertexData)
        RecorderMoveBlock_(copy_.vertexData, vertexOrder_, n);
    if (copy_.flags & IMESH::kFaceData)
        RecorderMoveBlock_(copy_.faceData, faceOrder_, f);
    copy_.numVertices = n;
    copy_.numFaces = f;
    if (copy_.HasFaceAttributes()) {
        if (copy_.numNormals)
            reOrderNormals();
        if (copy_.numTexCoords)
            reOrderTexCoords();
    }
    list_.numVertices = n;
    list_.numFaces = f;
    // Read after the reordering, which drops entries that no corner uses.
    list_.numNormals = copy_.numNormals;
    list_.numTexCoords = uint32_t(copy_.numTexCoords);
    // Recording left the corners at their coarse values, so the counts must start from 0 too. The
    // replay then applies every split, writing the fine values back and counting up to n; with the
    // counts already at n it would apply none.
    copy_.numVertices = copy_.numFaces = copy_.numNormals = 0;
    copy_.numTexCoords = 0;
    ApplyContractionRecords(list_, copy_, n);
}

void ContractionRecorder::reOrderNormals()
{
    ReorderNormals(list_, copy_);
}

void ContractionRecorder::reOrderTexCoords()
{
    ReorderTexCoords(list_, copy_);
}

// Both pointers lead into this object and end with it. Before Finish the list is empty and the
// mesh still has its old numbering.
void ContractionRecorder::GetResult(IMESH*& mesh, ContractionList*& list)
{
    mesh = &copy_;
    list = &list_;
}

}  // namespace yqk
