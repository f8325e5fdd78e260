/*
 * Checks the static tables of vertices and edges that shape classes share for their wire frames:
 * how tables grow, how their edges are drawn, how start-up makes them and how the builder fills
 * them. InitStaticGeometry has to run before BuildClassWireframes, which fills the global tables
 * it made, and FreeStaticGeometry sets them back to null. Drawing goes through an orthographic
 * context into a 40 by 40 image, so a test can name the pixels an edge must cover. Start-up is a
 * global array of routines, which one test replaces in part and puts back.
 */
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/WireframeBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/tests/PixelFixture.h"
#include "fulcrum/core/MemPool.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/scene/3dDraw.h"

namespace {

constexpr uint32_t kBack = 0xFF000000u;

// The object pool must be ready before the fixture's members are made.
struct PoolReady_ {
    PoolReady_()
    {
        // Initializes only when no pool exists yet, since this runs again for every test.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};

// C++ constructs bases in the order listed, and all of them before the members, so PoolReady_ has
// to stay first.
class GeometryTablesTest : private PoolReady_, public PixelFixture {
protected:
    void SetUp() override
    {
        PixelFixture::SetUp();
        image_ = MakeImage(scratch_.get(), 40, 40);
        Fill(image_.get(), {kBack});
        const CiRect all = image_->TotalArea();
        nav_ = std::make_unique<CImNavigator>(image_.get(), &all, true, true);
        draw_.SetTargetImage(nav_.get());
        draw_.currentColour = 0xFFFFFF;
        draw_.depthCue = 0;
        draw_.groundClip = 0;
        // Orthographic through the identity view: 10 pixels per unit, the origin in the middle.
        draw_.projectionBits = C3dDraw::kOrthographicBit;
        draw_.orthographic = 1;
        // The scale is a fraction of the target's size: 10 / 40 = 0.25 for this image. The target
        // image is therefore set before these lines.
        draw_.scaleX = 10.0f / float(draw_.width);
        draw_.scaleY = 10.0f / float(draw_.height);
    }
    void TearDown() override
    {
        // The tables are globals, so they are freed after each test, including tests that made
        // none or freed them already.
        FreeStaticGeometry();
        // The navigator was built on the image, so it goes first.
        nav_.reset();
        image_.reset();
        PixelFixture::TearDown();
    }

    // A horizontal unit segment and a vertical one.
    static void FillCross(CGeometryTables& t)
    {
        // Holders on both tables are in place before the first Grow and last until the function
        // ends.
        CHolder hv(&t.vertices, true, true), he(&t.edges, true, true);
        for (const C3dVector& p : {C3dVector(-1, 0, 0), C3dVector(1, 0, 0), C3dVector(0, -1, 0), C3dVector(0, 1, 0)})
            ASSERT_TRUE(t.vertices.Grow(SVertex{p}, 1));
        // Edges name vertices by index, so they depend on the order in which the four points were
        // added: 0 and 1 are horizontal, 2 and 3 vertical.
        ASSERT_TRUE(t.edges.Grow(SEdge{0, 1}, 1));
        ASSERT_TRUE(t.edges.Grow(SEdge{2, 3}, 1));
    }
    int Lit()
    {
        int n = 0;
        for (uint32_t p : Pixels(image_.get()))
            n += p != kBack;
        return n;
    }

    C3dDraw draw_;
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CImNavigator> nav_;
};

std::vector<std::string> gStepsRun;

// Each Code makes a separate plain function that fits the routine array. It logs its number and
// returns it as the step's result, where 0 lets start-up go on.
template <int Code>
int32_t RecordStep()
{
    gStepsRun.push_back(std::to_string(Code));
    return Code;
}

} // namespace

TEST_F(GeometryTablesTest, TablesStartEmptyAndGrowByFiveHundredTwelveEntries)
{
    CGeometryTables t(nullptr);
    ASSERT_TRUE(t.IsValid());
    EXPECT_EQ(t.vertices.Allocated(), 0u);
    CHolder hold(&t.edges, true, true);
    ASSERT_TRUE(t.edges.Grow(SEdge{1, 2}, 1));
    // A single entry already reserves the whole block of 512; before the first Grow nothing is
    // allocated.
    EXPECT_EQ(t.edges.Allocated(), 512u);
    EXPECT_EQ(t.edges.EntrySize(), 8u);
    EXPECT_EQ(t.faces.EntrySize(), 20u);
}

TEST_F(GeometryTablesTest, EdgesAreDrawnUnderTheContextsMatrixUnlessTheObjectIsShownAsABox)
{
    CGeometryTables t(nullptr);
    FillCross(t);
    CTestObject object;
    C34Matrix shift;
    shift.m[3][0] = 1.0;  // one unit right: 10 pixels
    ASSERT_TRUE(draw_.PushMatrix(shift));
    ASSERT_TRUE(CGeometryTables::DrawEdges(draw_, object, t));
    // The alpha byte is masked off, as only the drawn colour matters. The origin is at pixel 20,
    // and the shift adds 10.
    EXPECT_EQ(PixelAt(image_.get(), 30, 20) & 0xFFFFFF, 0xFFFFFFu) << "the vertical edge moved to x = 30";
    // An unshifted vertical edge would cover x = 20 from y = 10 to 30. The shifted horizontal edge
    // starts at x = 20 too, but in row 20, so row 15 tells them apart.
    EXPECT_EQ(PixelAt(image_.get(), 20, 15), kBack) << "nothing stays at the untransformed place";
    // About 20 pixels of the horizontal edge remain inside the image and about 21 of the vertical
    // one, so more than 30 means both were drawn.
    EXPECT_GT(Lit(), 30);

    Fill(image_.get(), {kBack});
    C3dObject::SetObjectFlags(C3dObject::kShownAsBox, &object, true);
    EXPECT_FALSE(CGeometryTables::DrawEdges(draw_, object, t));
    EXPECT_EQ(Lit(), 0);
}

TEST_F(GeometryTablesTest, AnEmptyEdgeTableDrawsNothingAndAnswersTrue)
{
    CGeometryTables t(nullptr);
    CTestObject object;
    // True with nothing drawn: the answer does not report lit pixels. An object shown as a box
    // gets false instead.
    EXPECT_TRUE(CGeometryTables::DrawEdges(draw_, object, t));
    EXPECT_EQ(Lit(), 0);
}

TEST_F(GeometryTablesTest, StartUpMakesEveryClassesSetsAndStopsAtTheFirstFailingStep)
{
    ASSERT_EQ(InitStaticGeometry(), kNoErr);
    for (CGeometryTables* t : {gSphereTables[0], gSphereTables[2], gPlaneTables, gSlabTables, gPyramidTables,
                               gCubeTables, gCylinderTables[1], gConeTables[2], gCircleTables[0], gSquareTables,
                               gTorusTables, gCameraTables, gSphereLightTables, gConeLightTables,
                               gCylinderLightTables, gCubeLightTables, gPyramidLightTables})
        ASSERT_TRUE(t && t->IsValid());
    FreeStaticGeometry();
    EXPECT_EQ(gSphereTables[1], nullptr);
    EXPECT_EQ(gPyramidLightTables, nullptr);
    EXPECT_EQ(gCameraTables, nullptr);

    CStaticGeometryRoutine saved[kStaticGeometryStepCount];
    // The array is global and later tests start up through it, so the original routines are saved
    // here. The checks up to the restoring copy are EXPECTs, because a failed ASSERT would return
    // and leave the replacements in place.
    std::copy(std::begin(gStaticGeometryRoutines), std::end(gStaticGeometryRoutines), saved);
    gStepsRun.clear();
    gStaticGeometryRoutines[kStepPictureList] = RecordStep<0>;
    gStaticGeometryRoutines[kStepBlob] = RecordStep<0>;
    gStaticGeometryRoutines[kStepCamera] = RecordStep<9>;
    gStaticGeometryRoutines[kStepSphereLight] = RecordStep<1>;
    // The failing step returned 9, yet the caller sees kErrOutOfMemory: the step's own code is not
    // passed on.
    EXPECT_EQ(InitStaticGeometry(), kErrOutOfMemory);
    EXPECT_EQ(gStepsRun, (std::vector<std::string>{"0", "0", "9"})) << "the lights after the camera never run";
    EXPECT_NE(gTorusTables, nullptr) << "the steps before the camera ran";
    std::copy(std::begin(saved), std::end(saved), gStaticGeometryRoutines);
}

TEST_F(GeometryTablesTest, TheWireframeBuilderFillsEachClassAtItsResolutionAndRefillsIt)
{
    ASSERT_EQ(InitStaticGeometry(), kNoErr);
    struct Case {
        // Holds the address of the global pointer, so each check reads the table that is current
        // at that moment.
        CGeometryTables* const* tables;
        uint32_t points, edges;
        const char* what;
    } const cases[] = {
        {&gCubeTables, 8, 12, "cube"},
        {&gCylinderTables[0], 16, 24, "cylinder at 8"},
        {&gCylinderTables[2], 64, 96, "cylinder at 32"},
        {&gConeTables[1], 17, 32, "cone at 16"},
        {&gCircleTables[0], 8, 8, "circle at 8"},
        {&gSphereTables[0], 2 + 3 * 8, 3 * 8 + 4 * 8, "sphere at 8: three rings, four meridian steps"},
        {&gBlobTables[1], 2 + 7 * 16, 7 * 16 + 8 * 16, "metaball at 16"},
        {&gPyramidTables, 5, 8, "pyramid"},
        {&gSlabTables, 8, 12, "slab"},
        {&gPlaneTables, 4, 4, "plane"},
        {&gSquareTables, 4, 4, "square"},
    };
    // The second pass must give the same counts: refilling replaces the entries, where appending
    // would leave the cube with 16 points.
    for (int pass = 0; pass < 2; ++pass) {
        // The three resolutions go to table indexes 0, 1 and 2 of the classes that have several.
        ASSERT_EQ(BuildClassWireframes(8, 16, 32), kNoErr);
        for (const Case& c : cases) {
            EXPECT_EQ((*c.tables)->vertices.Used(), c.points) << c.what;
            EXPECT_EQ((*c.tables)->edges.Used(), c.edges) << c.what;
        }
    }
    CGeometryTables& cylinder = *gCylinderTables[0];
    CHolder hv(&cylinder.vertices), he(&cylinder.edges);
    // At resolution 8 the top ring takes vertices 0 to 7, so vertex 8 is the bottom point under
    // vertex 0.
    const C3dVector first = cylinder.vertices[0]->point, bottom = cylinder.vertices[8]->point;
    EXPECT_EQ(first, C3dVector(0, 1, 1)) << "(sin 0, 1, cos 0)";
    EXPECT_EQ(bottom, C3dVector(0, -1, 1));
    for (uint32_t i = 0; i < cylinder.edges.Used(); ++i)
        EXPECT_LT(cylinder.edges[i]->second, cylinder.vertices.Used());

    // A resolution of 1 is raised to 3 points for the circle.
    ASSERT_EQ(BuildClassWireframes(1, 1, 1), kNoErr);
    EXPECT_EQ(gCircleTables[0]->vertices.Used(), 3u) << "fewer than three points make no ring";
}
