/*
 * Converts small bumpy grids to plain indexed meshes, simplifies them to nothing and checks that
 * every step can be undone without loss. MakeMultiResInput turns the linked records into arrays,
 * RunMultiResGenerator produces a contraction list with a reordered mesh, and BuildMultiResMesh
 * does the whole way to an object whose level can be set. Since the generator may reorder vertices
 * and faces, meshes are compared through a canonical list of corner positions rather than by
 * index. Further tests cover the materials made from each texturing, the refusal of a source
 * without coordinates, and the notification of attached targets when an object is copied.
 */
#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/tests/MultiResGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// The plain mesh's index of a face record.
uint32_t MultiResFaceIndex_(const IMESH& m, const DuFace* record)
{
    // The face block is raw bytes holding one DuFace pointer per face, so the pointer is compared
    // bytewise at its stride.
    for (uint32_t i = 0; i < m.numFaces; ++i)
        if (std::memcmp(m.faceData.data.data() + i * sizeof(DuFace*), &record, sizeof record) == 0)
            return i;
    // Not found gives the largest uint32_t, which fails a check against numFaces.
    return ~0u;
}

// Every face as its corner positions, turned so the smallest comes first, sorted.
std::vector<std::array<std::array<float, 3>, 3>> MultiResFaces_(const IMESH& m)
{
    std::vector<std::array<std::array<float, 3>, 3>> out;
    for (uint32_t i = 0; i < m.numFaces; ++i) {
        std::array<std::array<float, 3>, 3> f;
        for (size_t k = 0; k < 3; ++k)
            f[k] = m.vertices[m.faces[i][k]];
        // Rotation keeps the winding: c a b becomes a b c, while a flipped face a c b stays
        // different. Sorting the corners instead would hide flipped faces.
        std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
        out.push_back(f);
    }
    // With the faces sorted, two meshes compare equal whatever order their faces are stored in.
    std::sort(out.begin(), out.end());
    return out;
}

// Follows one textured grid through conversion, generation and replay. The source has one material
// and a texture coordinate for every vertex, so all corner indices should agree with the vertex
// ids.
TEST(MultiResMesh, AGridConvertsWithItsRecordsAndNormalsAndRunsToOneVertexAndBack)
{
    auto object = MultiResGrid_(6, MultiResTexturing_::PerVertex);
    uint32_t flags = 0;
    MultiResInput in = MakeMultiResInput(*object, flags);
    const IMESH& m = in.mesh;
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(m.meshName, "YQK Mesh");
    EXPECT_EQ(m.numVertices, 36u) << "the unused vertex is removed from the source first";
    // The conversion changes the source object itself: it was built with 37 vertices and has 36
    // afterwards.
    EXPECT_EQ(object->Triang()->VertexCount(), 36);
    // A grid of 6 by 6 vertices has 5 * 5 cells of two triangles each.
    EXPECT_EQ(m.numFaces, 50u);
    EXPECT_EQ(m.flags, IMESH::kFaceAttributes | IMESH::kVertexData | IMESH::kFaceData);
    ASSERT_EQ(m.numMaterials, 1u);
    EXPECT_EQ(m.materials[0].textured, 1);
    EXPECT_FALSE(in.dummyTexCoord);
    EXPECT_EQ(m.numNormals, 36u);
    // Corner indices, texture and normal indices all name the corner's vertex id, and the face and
    // vertex blocks hold the source's records.
    for (uint32_t i = 0; i < m.numFaces; ++i) {
        // The block stores the pointer's bytes, so they are copied into a pointer variable before
        // use.
        DuFace* record = nullptr;
        std::memcpy(&record, m.faceData.data.data() + i * sizeof(DuFace*), sizeof record);
        ASSERT_NE(record, nullptr);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(m.faces[i][k], uint32_t(record->v[k]->id));
            EXPECT_EQ(m.faceAttributes[i].texIndex[k], record->v[k]->id);
            EXPECT_EQ(m.faceAttributes[i].normalIndex[k], record->v[k]->id);
            const Float3& p = object->coords[record->v[k]->id];
            EXPECT_EQ(m.vertices[m.faces[i][k]], (std::array<float, 3>{p.x, p.y, p.z}));
        }
    }
    for (uint32_t i = 0; i < m.numVertices; ++i) {
        DuVertex* record = nullptr;
        std::memcpy(&record, m.vertexData.data.data() + i * sizeof(DuVertex*), sizeof record);
        ASSERT_NE(record, nullptr);
        // The vertex block is in id order, so entry i must be the record with id i; the corner
        // checks above depend on this numbering.
        EXPECT_EQ(record->id, int32_t(i));
    }
    // Vertex 14 is column 2 of row 2, inside the grid, so its normal is made from faces on all
    // sides.
    EXPECT_EQ(m.normals[14][1] > 0.0f, true) << "vertex normals of an upward grid point up";

    // Static variables can be used in the callback without a capture. Their initialisers run only
    // once, so the next line resets them in case the test is repeated in the same process.
    static int32_t reports = 0, first = -1;
    reports = 0, first = -1;
    MultiResResult result = RunMultiResGenerator(in, [](int32_t left) {
        if (reports++ == 0)
            first = left;
    });
    EXPECT_GT(reports, 0);
    EXPECT_GT(first, 0);
    // The list covers each vertex, so positions in it run from 0 to 36.
    ASSERT_EQ(result.list.numVertices, 36u);
    EXPECT_EQ(MultiResFaces_(result.mesh), MultiResFaces_(m)) << "the finest level is the input mesh";
    // The replay works on a copy, which leaves result.mesh at its finest level.
    IMESH replay = CopyIMesh(result.mesh);
    // Position 0 undoes the whole mesh, leaving no faces; moving to numVertices must then bring
    // back every face with its winding.
    ApplyContractionRecords(result.list, replay, 0);
    EXPECT_EQ(replay.numFaces, 0u);
    ApplyContractionRecords(result.list, replay, result.list.numVertices);
    EXPECT_EQ(MultiResFaces_(replay), MultiResFaces_(m));
}

// Each case lists the materials expected in order. No texturing gives no material and a dummy
// coordinate. In the texture set the unnamed texture is called by its index, "1", and faces
// without a texture get an extra material at the end.
TEST(MultiResMesh, EachTexturingBecomesItsMaterials)
{
    struct Case {
        MultiResTexturing_ texturing;
        std::vector<std::string> names;
        std::vector<int32_t> textured;
        bool dummy;
    };
    const Case cases[] = {
        {MultiResTexturing_::None, {}, {}, true},
        {MultiResTexturing_::TextureSet, {"rock", "1", "Non-textured"}, {1, 1, 0}, false},
        {MultiResTexturing_::CreaseMaterial, {"Material #0, Textured", "Material #1, Non-Textured"}, {1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.texturing));
        std::vector<DuFace*> added;
        auto object = MultiResGrid_(4, c.texturing, &added);
        uint32_t flags = 0;
        MultiResInput in = MakeMultiResInput(*object, flags);
        const IMESH& m = in.mesh;
        std::vector<std::string> names;
        std::vector<int32_t> textured;
        for (const IMeshMaterial& material : m.materials) {
            names.push_back(material.name);
            textured.push_back(material.textured);
            EXPECT_EQ(material.textureFile, material.textured ? "In Memory" : "");
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(textured, c.textured);
        EXPECT_EQ(in.dummyTexCoord, c.dummy);
        // The count must match the array for the dummy coordinate as well.
        EXPECT_EQ(m.numTexCoords, int32_t(m.texCoords.size()));
        if (c.texturing == MultiResTexturing_::TextureSet) {
            // Face 0 uses texture 0 and its vertex 0 has its crease pair there; face 1 has none.
            const uint32_t f0 = MultiResFaceIndex_(m, added[0]);
            // Stops here if the face was not found, before its index is used to read
            // faceAttributes.
            ASSERT_LT(f0, m.numFaces);
            EXPECT_EQ(m.faceAttributes[f0].material, 0);
            EXPECT_EQ(m.faceAttributes[MultiResFaceIndex_(m, added[1])].material, 2);
            EXPECT_EQ(m.faceAttributes[MultiResFaceIndex_(m, added[2])].material, 1);
            const int32_t v0 = added[0]->v[0]->id;
            // Second coordinates follow one base coordinate per vertex. Face 0 has corners 0, 4
            // and 1 and the mesh has 16 vertices, so corner 0 points at 16 + 0 = 16, while corner
            // 1 keeps its plain vertex id, 4.
            EXPECT_EQ(m.faceAttributes[f0].texIndex[0], int32_t(m.numVertices) + v0);
            EXPECT_EQ(m.faceAttributes[f0].texIndex[1], added[0]->v[1]->id);
            EXPECT_EQ(m.numTexCoords, int32_t(m.numVertices) + object->TxtCoordSet()->secondCoords.count);
        }
        if (c.texturing == MultiResTexturing_::CreaseMaterial) {
            // Slots were given out as face index modulo 2, so face 1 has material 1 and face 0
            // material 0.
            EXPECT_EQ(m.faceAttributes[MultiResFaceIndex_(m, added[1])].material, 1);
            EXPECT_EQ(m.faceAttributes[MultiResFaceIndex_(m, added[0])].material, 0);
            // All corners share one coordinate, and it is not repeated per vertex.
            EXPECT_EQ(m.numTexCoords, 1);
        }
        MultiResResult result = RunMultiResGenerator(in, [](int32_t) {});
        // The grid was built with 17 vertices, and the one that no face uses does not reach the
        // result.
        EXPECT_EQ(result.mesh.numVertices, 16u);
        if (c.dummy) {
            EXPECT_EQ(result.mesh.numTexCoords, 0) << "the dummy coordinate is hidden from the builder";
            EXPECT_TRUE(result.mesh.texCoords.empty());
        }
    }
}

// The topology exists but is empty and no position was added, so the conversion has to stop with
// its own error rather than return an empty mesh.
TEST(MultiResMesh, ASourceWithoutCoordinatesIsRefused)
{
    DuTrans empty;
    empty.SetTriang(new DuTriang(0, 0, 16));
    uint32_t flags = 0;
    try {
        MakeMultiResInput(empty, flags);
        // Reached only when nothing was thrown.
        FAIL() << "no error";
    } catch (const ErrorX& e) {
        EXPECT_STREQ(e.Where(), "Unknown");
        EXPECT_STREQ(e.What(), "object doesn't have coords");
    }
}

}  // namespace

namespace {

// The listed faces as corner positions, turned so the smallest comes first, sorted.
std::vector<std::array<std::array<float, 3>, 3>> MultiResObjectFaces_(const DuTrans& object)
{
    // Gives the same canonical form as MultiResFaces_, read from the linked records, so a source
    // and a built object can be compared although their records and ids differ.
    std::vector<std::array<std::array<float, 3>, 3>> out;
    for (DuFace* f = object.Triang()->Faces(); f; f = f->next) {
        std::array<std::array<float, 3>, 3> face;
        for (size_t k = 0; k < 3; ++k) {
            // Positions are looked up by vertex id, which must therefore be a valid index into
            // coords at the current level.
            const Float3& p = object.coords[f->v[k]->id];
            face[k] = {p.x, p.y, p.z};
        }
        std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
        out.push_back(face);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every face's vertices, links, normal and texture indices in list order.
std::vector<std::array<uintptr_t, 12>> MultiResRaw_(const DuTrans& object)
{
    // Unlike the position lists, this keeps record addresses and list order, so it is only useful
    // for comparing one object with itself at two times.
    std::vector<std::array<uintptr_t, 12>> out;
    const DuCreaseNorm* creases = object.CreaseNorms();
    const DuCreaseMat* materials = object.CreaseMat();
    for (DuFace* f = object.Triang()->Faces(); f; f = f->next) {
        const int32_t* n = creases ? creases->NormalIndices(f) : nullptr;
        // Coordinate indices are read only in per-corner mode; without it, or without the
        // attribute, the columns stay zero.
        const int32_t* t = materials && materials->PerCorner() ? materials->CoordIndices(f) : nullptr;
        out.push_back({uintptr_t(f->v[0]), uintptr_t(f->v[1]), uintptr_t(f->v[2]), f->n[0], f->n[1], f->n[2],
                       n ? uintptr_t(n[0]) : 0, n ? uintptr_t(n[1]) : 0, n ? uintptr_t(n[2]) : 0,
                       t ? uintptr_t(t[0]) : 0, t ? uintptr_t(t[1]) : 0, t ? uintptr_t(t[2]) : 0});
    }
    return out;
}

}  // namespace

// Builds each kind of source, walks the object down through all levels to nothing, then jumps back
// to the top and expects the very same records, links and indices.
TEST(MultiResMesh, TheBuiltObjectsHistoryRunsFromNothingToTheSourceMeshAndBackExactly)
{
    // Side 2 is the smallest grid, a single cell of two triangles.
    const struct {
        int side;
        MultiResTexturing_ texturing;
    } cases[] = {{2, MultiResTexturing_::None},
                 {5, MultiResTexturing_::None},
                 {9, MultiResTexturing_::None},
                 {6, MultiResTexturing_::PerVertex},
                 {6, MultiResTexturing_::TextureSet},
                 {6, MultiResTexturing_::CreaseMaterial},
                 {4, MultiResTexturing_::Colours}};
    for (const auto& [side, texturing] : cases) {
        SCOPED_TRACE(testing::Message() << side << " texturing " << int(texturing));
        auto source = MultiResGrid_(side, texturing);
        // The build reports its timings on stderr; capturing them keeps the test output quiet and
        // lets one label be checked.
        testing::internal::CaptureStderr();
        std::unique_ptr<DuTrans> built(BuildMultiResMesh(*source, [](int32_t) {}, 0));
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(built, nullptr);
        EXPECT_NE(log.find("remove_dead = "), std::string::npos);
        VirtHistory* history = built->Triang()->History();
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->HistoryType(), FourCharCode("umfh"));
        EXPECT_TRUE(built->Triang()->RingMode());
        EXPECT_EQ(MultiResObjectFaces_(*built), MultiResObjectFaces_(*source)) << "the finest level is the source";
        EXPECT_EQ(built->Triang()->VertexCount(), side * side);
        ASSERT_NE(built->CreaseNorms(), nullptr) << "crease normals from the vertex normals";

        // Taken before any level change, as the reference for the return to the finest level.
        const auto finest = MultiResRaw_(*built);
        const int levels = built->GetMaxLevel();
        EXPECT_GT(levels, 0);
        int lo, cur, hi;
        built->GetFaceRange(lo, cur, hi);
        // The object starts at its finest level, so the current and highest face counts are equal:
        // for side 5, 2 * 4 * 4 = 32.
        EXPECT_EQ(std::vector<int>({lo, cur, hi}), std::vector<int>({0, 2 * (side - 1) * (side - 1), cur}));
        int faces = built->GetFaceCount();
        // One level at a time, a step down may leave the face count as it is but must not raise
        // it.
        for (int l = levels - 1; l >= 0; --l) {
            ASSERT_EQ(built->SetLevel(l), l);
            EXPECT_LE(built->GetFaceCount(), faces) << "level " << l;
            faces = built->GetFaceCount();
        }
        EXPECT_EQ(built->GetFaceCount(), 0);
        EXPECT_EQ(built->GetVertexCount(), 0);
        // The return is a single jump over all levels, where the way down was stepwise.
        EXPECT_EQ(built->SetLevel(levels), levels);
        EXPECT_TRUE(MultiResRaw_(*built) == finest) << "links, normal and texture indices come back exactly";
        if (texturing == MultiResTexturing_::Colours) {
            // Each vertex and face keeps the colours of the source's record at its place.
            ASSERT_NE(built->vertColorOffset, 0);
            ASSERT_NE(built->faceColorOffset, 0);
            // The built object may number its vertices differently, so the source id is recovered
            // from the position: with side 4, x = 2 and z = 3 give 3 * 4 + 2 = 14.
            const auto at = [side](const Float3& p) { return int32_t(p.z) * side + int32_t(p.x); };
            for (DuVertex* v = built->Triang()->Vertices(); v; v = v->next) {
                const int32_t id = at(built->coords[v->id]);
                EXPECT_EQ(*RecordArea<uint32_t>(v, built->vertColorOffset), uint32_t(id * 3 + 1));
                EXPECT_EQ(built->vertColors[v->id], uint32_t(id * 7));
            }
            for (DuFace* f = built->Triang()->Faces(); f; f = f->next) {
                // A face is identified by its smallest source id. With side 4, the cell at x = 1,
                // y = 1 has faces 8 (5 9 6) and 9 (6 9 10). The first has low 5, so upper is 8 and
                // the colour 108. The second has low 6, one column further, so upper is 10 and the
                // colour is 10 - 1 + 100 = 109.
                int32_t low = INT32_MAX;
                for (DuVertex* v : f->v)
                    low = std::min(low, at(built->coords[v->id]));
                const int32_t x = low % side, y = low / side;
                const int32_t upper = (y * (side - 1) + x) * 2;
                const uint32_t colour = *RecordArea<uint32_t>(f, built->faceColorOffset);
                EXPECT_TRUE(colour == uint32_t(upper + 100) || colour == uint32_t(upper - 1 + 100)) << colour;
            }
        }
        // Both kinds of source end as a crease material in the built object, even though the
        // source held its coordinates in another form.
        if (texturing == MultiResTexturing_::PerVertex || texturing == MultiResTexturing_::TextureSet) {
            ASSERT_NE(built->CreaseMat(), nullptr);
            EXPECT_TRUE(built->CreaseMat()->PerCorner()) << "texture coordinates per corner";
        }
    }
}

namespace {

using namespace yqk;

// A target that notes every copy it is told of, with the order among all targets.
class MultiResTarget_;
// Only addresses are kept, for comparing identities afterwards.
struct MultiResTold_ {
    const MultiResTarget_* target;
    const DuTrans* source;
    const DuTrans* destination;
};

// All targets of a test write to one log held by reference, so the order of entries is the order
// of notification, and the log must outlive the targets.
class MultiResTarget_ : public TransTarget {
public:
    explicit MultiResTarget_(std::vector<MultiResTold_>& log) : log_(log) {}
    int32_t CopyNotification(ClusterContext& job) override
    {
        log_.push_back({this, job.source, job.destination});
        return 0;
    }

private:
    std::vector<MultiResTold_>& log_;
};

// Checks who is told, in which order and with which objects, for a multi-resolution build and for
// a plain copy.
TEST(MultiResMesh, TheSourcesAttachedTargetsAreToldOfTheBuiltCopyLastFirst)
{
    auto source = MultiResGrid_(4, MultiResTexturing_::None);
    std::vector<MultiResTold_> log;
    MultiResTarget_ first(log), second(log);
    source->AttachTarget(&first);
    source->AttachTarget(&second);
    // Attaching first again must neither add it twice nor move it behind second; a move would
    // reverse the order expected below.
    source->AttachTarget(&first);
    ASSERT_EQ(source->TargetCount(), 2) << "a target is attached once";

    testing::internal::CaptureStderr();
    std::unique_ptr<DuTrans> built(BuildMultiResMesh(*source, [](int32_t) {}, 0));
    testing::internal::GetCapturedStderr();
    // Exactly one notification per target for the whole build; the size is asserted before the
    // entries are read.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, &second);
    EXPECT_EQ(log[1].target, &first);
    for (const MultiResTold_& told : log) {
        EXPECT_EQ(told.source, source.get());
        EXPECT_EQ(told.destination, built.get());
    }

    // A plain copy tells them too.
    log.clear();
    std::unique_ptr<DuTrans> copy(CopyMesh(source.get()));
    ASSERT_EQ(log.size(), 2u);
    // Entry 1 is the target told last, so the copy's address was the same for the end of the
    // round.
    EXPECT_EQ(log[1].destination, copy.get());
    source->DetachTarget(&second);
    EXPECT_EQ(source->TargetCount(), 1);
    EXPECT_EQ(built->TargetCount(), 0) << "targets are not copied, only told";
}

}  // namespace
