/*
 * Checks the mesh object and what hangs on it: pictures, shared textures, normals, bounds,
 * properties and the triangulation with its temporary flag bits and record pools. A DuTrans holds
 * a DuTriang, whose vertex ids index the mesh's coordinate and normal arrays, so ids and arrays
 * have to change together. Resolution requests pass through the mesh to a history if the
 * triangulation has one, and a change there can make the normals out of date. Textures are counted
 * references that tell an observer about changes and about their end. Small meshes are built by
 * hand so that expected values can be worked out on paper.
 */
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/Picture.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "plugins/terrainsaver/mesh/VertexNormals.h"

#include "plugins/terrainsaver/mesh/tests/ScriptedHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace yqk;

// A picture whose pixel (x, y) channel c holds a value that names it.
Picture* NamedPicture(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // The caller owns the picture; the texture tests pass it on by calling SetPicture with true.
    // Values wrap at 256, so they repeat in large pictures, but neighbouring pixels and channels
    // always differ.
    Picture* p = new Picture(width, height, 0, bytesPerPixel);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < bytesPerPixel; ++c)
                p->Row(y)[x * bytesPerPixel + c] = uint8_t(x * 3 + y * 7 + c + 1);
    return p;
}

TEST(MeshPicture, DefaultStrideIsPaddedToFourBytes)
{
    // 100 * 3 = 300 is already a multiple of 4, 5 * 3 = 15 goes up to 16, and 3 goes up to 4.
    EXPECT_EQ(Picture::DefaultStride(100, 3), 300);
    EXPECT_EQ(Picture::DefaultStride(5, 3), 16);
    EXPECT_EQ(Picture::DefaultStride(3, 1), 4);
    Picture p(5, 2, 0, 3);
    p.Row(0)[0] = 1;
    p.Row(0)[2] = 3;
    p.SwapBytes(0, 2);
    EXPECT_EQ(p.Row(0)[0], 3);
    EXPECT_EQ(p.Row(0)[2], 1);
}

// Counts the notices and keeps the last sender, which lets the tests tell a clone's notice from
// its source's.
class CountingObserver : public TxtObserver {
public:
    void TextureChanged(TxtInfo* info) override
    {
        ++calls;
        last = info;
    }
    int calls = 0;
    TxtInfo* last = nullptr;
};

TEST(MeshTexture, PowerOfTwoPaddingSetsTheFactors)
{
    // Without square each side goes up to a power of two: 100 to 128 and 60 to 64, and the factors
    // are 100 / 128 = 0.78125 and 60 / 64 = 0.9375. With square both sides are 64, so the width is
    // clipped and its factor is 100 / 64 = 1.5625, above 1.
    struct Case {
        bool square;
        int32_t bytesPerPixel;
        int32_t width, height;
        float xfac, yfac;
    } cases[] = {
        {false, 3, 128, 64, 0.78125f, 0.9375f},
        {true, 3, 64, 64, 1.5625f, 0.9375f},
        {false, 1, 128, 64, 0.78125f, 0.9375f},
        {true, 4, 64, 64, 1.5625f, 0.9375f},
    };
    for (const Case& c : cases) {
        TxtInfo info("ground");
        info.square = c.square;
        Picture* source = NamedPicture(100, 60, c.bytesPerPixel);
        // A private copy is compared against, because the texture takes over the source and may no
        // longer have it after the conversion.
        std::unique_ptr<Picture> reference(new Picture(*source));
        info.SetPicture(source, true);
        const Picture* stored = info.GetPicture();
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->Width(), c.width);
        EXPECT_EQ(stored->Height(), c.height);
        EXPECT_EQ(stored->BytesPerPixel(), 3);
        EXPECT_EQ(info.SourceWidth(), 100);
        EXPECT_EQ(info.SourceHeight(), 60);
        EXPECT_FLOAT_EQ(info.xfac, c.xfac);
        EXPECT_FLOAT_EQ(info.yfac, c.yfac);
        // The source lands top-left, converted to 3 bytes per pixel and clipped; the rest is zero.
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                for (int32_t ch = 0; ch < 3; ++ch) {
                    uint8_t expected = 0;
                    if (x < 100 && y < 60) {
                        // A grey pixel fills all three channels with its one value; of four
                        // channels the first three are taken and the fourth is dropped.
                        const int32_t from = c.bytesPerPixel == 1 ? 0 : ch;
                        expected = reference->Row(y)[x * c.bytesPerPixel + from];
                    }
                    ASSERT_EQ(stored->Row(y)[x * 3 + ch], expected)
                        << "pixel " << x << "," << y << " channel " << ch << (c.square ? " square" : "");
                }
            }
        }
    }
}

TEST(MeshTexture, SourcePictureIsTheSourceSizedCorner)
{
    TxtInfo info;
    EXPECT_EQ(info.SourcePicture(), nullptr);
    info.square = true;
    info.SetPicture(NamedPicture(100, 60, 3), true);
    std::unique_ptr<Picture> source(info.SourcePicture());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Width(), 100);
    EXPECT_EQ(source->Height(), 60);
    // Column 63 is the last one inside the 64-wide stored square, so it must still match. Column
    // 64 was clipped away and comes back as zero, although the returned picture is 100 wide again.
    EXPECT_EQ(source->Row(59)[63 * 3], info.GetPicture()->Row(59)[63 * 3]);
    EXPECT_EQ(source->Row(10)[64 * 3], 0) << "beyond the stored square nothing is made up";

    TxtInfo plain;
    plain.powerOfTwo = false;
    Picture borrowed(128, 64, 0, 3);
    // With false the texture borrows the picture and uses the very same object, so the caller has
    // to keep it alive.
    plain.SetPicture(&borrowed, false);
    EXPECT_EQ(plain.GetPicture(), &borrowed);
    EXPECT_FLOAT_EQ(plain.xfac, 1.0f);
    // The borrowed picture is destroyed before plain, as it was declared later, so it is detached
    // first. Clearing also resets the source size to 0 and leaves the factor at 1.
    plain.SetPicture(nullptr, false);
    EXPECT_FLOAT_EQ(plain.xfac, 1.0f);
    EXPECT_EQ(plain.SourceWidth(), 0);
}

TEST(MeshTexture, ObserverHearsChangesClonesAndTheEnd)
{
    CountingObserver observer;
    TxtInfo* info = new TxtInfo("rock");
    info->SetObserver(&observer);
    info->quality = 60;
    info->SetPicture(NamedPicture(4, 4, 3), true);
    EXPECT_EQ(observer.calls, 1);
    TxtInfo* clone = info->Clone(0);
    EXPECT_EQ(observer.calls, 3) << "the source is told, then the clone registers";
    EXPECT_EQ(observer.last, clone);
    EXPECT_STREQ(clone->Name(), "rock");
    EXPECT_EQ(clone->quality, 60);
    ASSERT_NE(clone->GetPicture(), nullptr);
    EXPECT_NE(clone->GetPicture(), info->GetPicture());
    // A quiet clone causes one notice instead of two, taking the count from 3 to 4.
    TxtInfo* bare = info->Clone(TxtInfo::kCloneWithoutPicture | TxtInfo::kCloneQuietly);
    EXPECT_EQ(bare->GetPicture(), nullptr);
    EXPECT_EQ(observer.calls, 4);
    delete bare;
    delete clone;
    delete info;
    // Each of the three deletions adds one notice, the quiet clone's included: 4 + 3 = 7.
    EXPECT_EQ(observer.calls, 7);
}


// Builds a unit square of two triangles with vertex ids 0..3 on mesh's own triangulation.
void BuildSquare(DuTrans& mesh)
{
    mesh.ResetTriang(true, false);
    DuTriang& t = *mesh.Triang();
    DuVertex* v[4];
    // The ids run against the array: v[0] has id 3 and v[3] has id 0. Code that confuses position
    // with id therefore fails in these tests.
    for (int i = 0; i < 4; ++i)
        v[i] = t.AddVertex(0, 3 - i);  // list order 3, 2, 1, 0 from the head
    const Float3 corners[4] = {{1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};  // by id
    // Coordinates are looked up by vertex id, so the corners have to be appended in id order.
    mesh.coords.count = 0;
    mesh.coords.Append(corners, 4);
    // Both triangles wind the same way and have a cross product of (0, 0, 1), so their normals add
    // up at the shared corners, ids 1 and 2, instead of cancelling.
    DuFace* a = t.AddFace(0, 1);
    a->v[0] = v[3], a->v[1] = v[2], a->v[2] = v[1];  // ids 0, 1, 2
    DuFace* b = t.AddFace(0, 0);
    b->v[0] = v[2], b->v[1] = v[0], b->v[2] = v[1];  // ids 1, 3, 2
}

TEST(MeshObject, WithoutTriangulationEveryCountIsZero)
{
    DuTrans mesh;
    // Starting at -1 means that outputs left unwritten would give a sum of -3 and fail.
    int a = -1, b = -1, c = -1;
    mesh.GetFaceRange(a, b, c);
    EXPECT_EQ(a + b + c, 0);
    mesh.GetVertexRange(a, b, c);
    EXPECT_EQ(a + b + c, 0);
    EXPECT_EQ(mesh.SetFaceCount(5), 0);
    EXPECT_EQ(mesh.SetVertexCount(5), 0);
    EXPECT_EQ(mesh.SetLevel(5), 0);
    EXPECT_EQ(mesh.GetMaxFaces() + mesh.GetMaxVertices() + mesh.GetMaxLevel(), 0);
    EXPECT_EQ(mesh.Flags(), 0x101u);
}

TEST(MeshObject, WithoutHistoryTheMeshAnswersItsOwnCounts)
{
    DuTrans mesh;
    BuildSquare(mesh);
    int a, b, c;
    mesh.GetFaceRange(a, b, c);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 2);
    // The setters return the count in force, not the one asked for; with no history to change the
    // resolution, that stays at 2.
    EXPECT_EQ(mesh.SetFaceCount(5), 2);
    EXPECT_EQ(mesh.GetFaceCount(), 2);
    EXPECT_EQ(mesh.SetVertexCount(1), 4);
    EXPECT_EQ(mesh.GetMaxVertices(), 4);
    EXPECT_EQ(mesh.SetLevel(3), 0);
    mesh.GetLevelRange(a, b, c);
    EXPECT_EQ(a + b + c, 0);
}

TEST(MeshObject, ResolutionChangesGoToTheHistoryAndInvalidateNormals)
{
    DuTrans mesh;
    BuildSquare(mesh);
    auto* history = new ScriptedHistory;
    mesh.Triang()->SetHistory(history, true);
    mesh.UpdateNormals(true);
    // The flag is set by hand so that the later check can see the level change clear it.
    mesh.SetFlags(mesh.Flags() | DuTrans::kDerived);
    ASSERT_TRUE(mesh.NormalsValid());
    EXPECT_EQ(mesh.GetMaxFaces(), 20);
    EXPECT_EQ(mesh.GetFaceCount(), 2) << "the mesh's own count, not the history's";
    // The history is already at level 3, so this request changes nothing and must not cost the
    // normals.
    EXPECT_EQ(mesh.SetLevel(3), 3);
    EXPECT_TRUE(mesh.NormalsValid()) << "an unchanged level keeps the normals";
    // 9 is beyond what the history offers and is limited to 5. That is a real change, so the
    // normals and the derived state are both dropped.
    EXPECT_EQ(mesh.SetLevel(9), 5);
    EXPECT_FALSE(mesh.NormalsValid());
    EXPECT_FALSE(mesh.Flags() & DuTrans::kDerived);
    history->keepsNormals = true;
    // The level change above made the normals invalid, so they are marked valid again to show that
    // the next change leaves them alone.
    mesh.MarkNormalsValid();
    EXPECT_EQ(mesh.SetFaceCount(12), 12);
    EXPECT_TRUE(mesh.NormalsValid()) << "a history that keeps normals leaves them valid";
    int a, b, c;
    mesh.GetVertexRange(a, b, c);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(c, 12);
}

TEST(MeshObject, NormalsAreTheAreaWeightedSumNormalisedWhenAsked)
{
    DuTrans mesh;
    BuildSquare(mesh);
    mesh.UpdateNormals(false);
    ASSERT_EQ(mesh.norms.count, 4);
    for (const Float3& n : mesh.norms) {
        EXPECT_FLOAT_EQ(n.x, 0.0f);
        EXPECT_FLOAT_EQ(std::fabs(n.z), 1.0f);
    }
    EXPECT_TRUE(mesh.Flags() & DuTrans::kNormalsUnit);
    // Clearing the flag does not touch normals that are already valid; it takes effect at the next
    // forced update.
    mesh.SetFlags(mesh.Flags() & ~DuTrans::kNormalise);
    mesh.UpdateNormals(false);
    EXPECT_FLOAT_EQ(std::fabs(mesh.norms[1].z), 1.0f) << "valid normals are not recomputed";
    mesh.UpdateNormals(true);
    // Vertex 1 and 2 lie on both triangles, each of cross-product length 1.
    EXPECT_FLOAT_EQ(std::fabs(mesh.norms[1].z), 2.0f);
    EXPECT_FLOAT_EQ(std::fabs(mesh.norms[0].z), 1.0f);
    EXPECT_FALSE(mesh.Flags() & DuTrans::kNormalsUnit);

    // Disabling also releases the array. Enabling again clears the flag but does not by itself
    // bring the normals back.
    mesh.DisableNormals(true);
    EXPECT_EQ(mesh.norms.items, nullptr);
    EXPECT_TRUE(mesh.Flags() & DuTrans::kNoNormals);
    mesh.DisableNormals(false);
    EXPECT_FALSE(mesh.Flags() & DuTrans::kNoNormals);
}

TEST(MeshObject, VertexNormalsSkipFacesWithoutUsableIds)
{
    DuTriang t(0, 0, 8);
    DuVertex* v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = t.AddVertex(0, i);
    DuFace* f = t.AddFace(0, 0);
    f->v[0] = v[0], f->v[1] = v[1], f->v[2] = v[2];
    DuFace* outside = t.AddFace(0, 1);
    // There are three coordinates, so id 99 lies outside the array and the whole face has to be
    // left out.
    DuVertex* far = t.AddVertex(0, 99);  // no coordinate: must be skipped, not read
    outside->v[0] = v[0], outside->v[1] = v[1], outside->v[2] = far;
    DynArray<Float3> coords;
    const Float3 p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    coords.Append(p, 3);
    DynArray<Float3> normals;
    DynArray<Float3> faceNormals;
    // The face array is given its size, one slot per face, before the call.
    faceNormals.Resize(2);
    ComputeVertexNormals(t, coords, normals, &faceNormals, kNormalsUnnormalised);
    // The legs are 2 long, so the cross product is 2 * 2 = 4. The face with the stray vertex adds
    // nothing to the shared corners, and its own slot is zero.
    EXPECT_FLOAT_EQ(normals[0].z, 4.0f);
    EXPECT_FLOAT_EQ(faceNormals[0].z, 4.0f);
    EXPECT_FLOAT_EQ(faceNormals[1].z, 0.0f);
    ComputeVertexNormals(t, coords, normals, nullptr, kNormalsAngleWeighted | kNormalsUnnormalised);
    // Weighted by angle, the unit face normal is scaled by the corner's angle: 90 degrees at
    // vertex 0 and 45 degrees at vertex 1. The size of the triangle no longer matters.
    EXPECT_NEAR(normals[0].z, float(M_PI / 2), 1e-6);
    EXPECT_NEAR(normals[1].z, float(M_PI / 4), 1e-6);
}

TEST(MeshObject, TheSameTextureAgainKeepsItsCountAndTheLastReleaseDeletesIt)
{
    CountingObserver observer;
    TxtInfo* info = new TxtInfo("sand");
    info->SetObserver(&observer);
    {
        DuTrans mesh;
        mesh.SetTxtInfo(info);
        EXPECT_EQ(info->RefCount(), 1);
        // Setting the same texture again must not release it first: the count would go from 1 to 0
        // and delete the object about to be stored.
        mesh.SetTxtInfo(info);
        EXPECT_EQ(info->RefCount(), 1);
        DuTrans other;
        other.SetTxtInfo(info);
        EXPECT_EQ(info->RefCount(), 2);
        other.ClearTextures();
        EXPECT_EQ(info->RefCount(), 1);
        EXPECT_EQ(observer.calls, 0);
    }
    // The test never deletes info itself. Leaving the block destroys the mesh, which gives back
    // the last reference, and the observer hears the deletion.
    EXPECT_EQ(observer.calls, 1) << "the description went with the last mesh";
}

TEST(MeshObject, PropertiesKeepOneEntryPerKey)
{
    DuTrans mesh;
    // A null value stores nothing, and does not even create the table.
    mesh.SetProperty("author", nullptr);
    EXPECT_EQ(mesh.Properties(), nullptr);
    mesh.SetProperty("author", "first");
    mesh.SetProperty("author", "second");
    ASSERT_NE(mesh.Properties(), nullptr);
    EXPECT_EQ(mesh.Properties()->BucketCount(), 31);
    EXPECT_EQ(mesh.Properties()->Count(), 1);
    EXPECT_STREQ(mesh.Properties()->GetString("author"), "second");
}

TEST(MeshObject, OnlyTheDefaultTransformIsTheIdentity)
{
    // The turn angle is judged from the whole quaternion: w = -1 gives 2 * acos(-1) = 360 degrees
    // and is not folded back to 0. In the last row 0.001 means a turn of about 0.115 degrees, well
    // above the limit.
    struct Case {
        XForm xform;
        bool identity;
    } cases[] = {
        {XForm{}, true},
        {XForm{1.0f, 1e-12f, 0.0f, 0.0f, 1.0f, 0, 0, 0}, true},  // far below 1e-7 degrees
        {XForm{1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0, 0, 0}, false},  // w = -1: a turn of 360 degrees
        {XForm{2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0}, false},
        {XForm{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0.5f}, false},
        {XForm{1.0f, 0.0f, 0.001f, 0.0f, 1.0f, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIdentity(c.xform), c.identity) << c.xform.scale << " " << c.xform.qy << " " << c.xform.qw;
    DuTrans mesh;
    XForm moved;
    moved.tx = 3.0f;
    mesh.SetXForm(moved);
    EXPECT_EQ(mesh.GetXForm().tx, 3.0f);
}

TEST(MeshObject, BoundsFollowTheCoordinatesWhenForced)
{
    DuTrans mesh;
    mesh.ComputeBounds(false);
    // With no points the minimum stays at FLT_MAX, so that a first point would replace it.
    EXPECT_EQ(mesh.BoundsMin()[0], FLT_MAX);
    const Float3 p[2] = {{1, -2, 3}, {-4, 5, 0}};
    mesh.coords.Append(p, 2);
    // Appending coordinates does not make the box out of date by itself, so code that changes them
    // has to force the update.
    mesh.ComputeBounds(false);
    EXPECT_EQ(mesh.BoundsMin()[0], FLT_MAX) << "a current box is kept";
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    mesh.ComputeBounds(true);
    // The caller's box is widened, not replaced. As it starts at the origin, a side that no point
    // passes stays at 0.
    mesh.ExtendBounds(lo, hi);
    EXPECT_EQ(lo[0], -4.0f);
    EXPECT_EQ(lo[1], -2.0f);
    EXPECT_EQ(hi[1], 5.0f);
    EXPECT_EQ(hi[2], 3.0f);
}

TEST(MeshObject, DroppingTheTriangulationRenumbersAndDropsWhatIsBoundToIt)
{
    DuTrans mesh;
    BuildSquare(mesh);
    DuTriang& t = *mesh.Triang();
    // Scramble the ids: list order 3, 2, 1, 0 now carries 0, 1, 2, 3.
    int id = 0;
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        v->id = id++;
    // Saved by value, because renumbering moves the coordinates within the mesh's own array.
    const Float3 before[4] = {mesh.coords[0], mesh.coords[1], mesh.coords[2], mesh.coords[3]};
    // Both bits are set beforehand so that the check after the renumbering can see them cleared.
    mesh.SetFlags(mesh.Flags() | 0x4 | 0x200);
    testing::internal::CaptureStderr();
    // A mask of 0 keeps all vertices, so nothing is removed and nothing is logged.
    RenumberVertices(mesh, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The ids go down along the list, ending at 0 for the last vertex. A vertex that had id k now
    // has 3 - k, and its coordinate has to move to that place with it.
    id = 3;
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        EXPECT_EQ(v->id, id--);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mesh.coords[i].x, before[3 - i].x) << "coordinates follow their vertices";
    EXPECT_FALSE(mesh.Flags() & 0x204);

    // A mask keeps only the marked vertices.
    t.Vertices()->flags |= 0x10000;
    t.Vertices()->next->next->flags |= 0x10000;
    t.Vertices()->id = 0;  // not compact any more
    testing::internal::CaptureStderr();
    RenumberVertices(mesh, 0x10000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "removed 2 unattached verts.\n");
    EXPECT_EQ(t.VertexCount(), 2);
    EXPECT_EQ(mesh.coords.count, 2);
    EXPECT_EQ(t.Vertices()->flags & 0x10000, 0u);

    // The marker reserves 4 bits of the face flags, 12 to 15. It is bound to this triangulation,
    // so the reset below has to drop it as well.
    mesh.SetMarker(new FaceMarker(t, 4));
    EXPECT_EQ(*t.FaceTempMask() & 0xF000u, 0xF000u);
    mesh.ResetTriang(true, false);
    // The reset is checked through the mesh, not through t, which refers to the triangulation from
    // before it.
    EXPECT_NE(mesh.Triang(), nullptr);
    EXPECT_EQ(mesh.Triang()->FaceCount(), 0);
    EXPECT_EQ(mesh.Marker(), nullptr);
}

TEST(MeshTriangulation, TemporaryBitsAreTheLowestFreeRun)
{
    DuTriang t(0, 0, 16);
    // The lowest free vertex bit is 4, so 17 bits take 4 to 20. After that no 8 free bits lie side
    // by side, and the answer is 0 instead of a shorter run.
    EXPECT_EQ(AllocFlagBits(t.VertexTempMask(), 17), 0x1FFFFu << 4);
    EXPECT_EQ(AllocFlagBits(t.VertexTempMask(), 8), 0u);
    EXPECT_EQ(AllocFlagBits(t.FaceTempMask(), 32), 0u);
    const uint32_t two = AllocFlagBits(t.FaceTempMask(), 2);
    EXPECT_EQ(two, 0x3000u);
    FreeFlagBits(t.FaceTempMask(), two);
    // After the release the mask is as before: the low 12 and the top 4 bits are reserved, which
    // leaves 16 for temporary use and explains why 32 could not be had.
    EXPECT_EQ(*t.FaceTempMask(), 0xF0000FFFu);
    EXPECT_EQ(AllocFlagBits(t.ObserverMask(), 1), 1u);
}

TEST(MeshTriangulation, ExtensionAreasFollowTheFixedPartAndStayAligned)
{
    // The pools are not made by the constructor but by the first record added. Extra bytes have to
    // be reserved before that, because the record size is fixed from then on.
    DuTriang t(-1, -1, 16);
    EXPECT_FALSE(t.PoolsExist());
    const int32_t first = t.ReserveFaceBytes(4);
    const int32_t second = t.ReserveFaceBytes(12);
    EXPECT_EQ(first, int32_t(sizeof(DuFace)));
    // The second area may start later than first + 4, since padding for alignment is allowed
    // between the two.
    EXPECT_GE(second, first + 4);
    const int32_t vertexArea = t.ReserveVertexBytes(4);
    DuFace* f = t.AddFace(0, 7);
    DuVertex* v = t.AddVertex(2, 9);
    EXPECT_TRUE(t.PoolsExist());
    EXPECT_EQ(f->flags, 0xFFu);
    EXPECT_EQ(uintptr_t(f) % alignof(void*), 0u);
    *RecordArea<int32_t>(f, second + 8) = 42;  // the last bytes of the area are inside the record
    *RecordArea<int32_t>(v, vertexArea) = 5;
    testing::internal::CaptureStderr();
    // Records already exist at the old size, so a late reservation has to throw.
    EXPECT_THROW(t.ReserveFaceBytes(4), ErrorX);
    testing::internal::GetCapturedStderr();
    // These are one past the highest id used, 7 for faces and 9 for vertices, and so give the size
    // an array indexed by id needs.
    EXPECT_EQ(t.MaxFaceIdPlusOne(), 8);
    EXPECT_EQ(t.MaxVertexIdPlusOne(), 10);

    DuFace *a, *b;
    DuVertex* split;
    const int32_t point[2] = {0, 0};
    // Makes two faces and one vertex in one call and puts them at the head of their lists, a
    // before b. With the face added earlier that makes three.
    t.CreateSplitRecords(point, 11, a, b, split);
    EXPECT_EQ(t.Faces(), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(t.Vertices(), split);
    EXPECT_EQ(split->id, 11);
    EXPECT_EQ(t.FaceCount(), 3);
}

}  // namespace
