// Damaged and hostile drawings: cut at every length, absurd counts, blocks that insert
// themselves. Each answers a result code, never a crash or a hang, and a failure leaves no mesh.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "plugins/dxfloader/tests/DxfFixtures.h"

namespace {

// One small drawing that touches the layer table, the style table, a block and five kinds of
// entity, so that a cut can fall inside each of them. The insert asks for two columns, which is
// why the block's circle is counted twice.
std::string DxfDamageDrawing()
{
    DxfText t;
    t.Begin("TABLES")(0, "TABLE")(2, "LAYER")(0, "LAYER")(2, "A")(62, "3")(0, "ENDTAB");
    t(0, "TABLE")(2, "STYLE")(0, "STYLE")(2, "STANDARD")(3, "txt")(0, "ENDTAB").End();
    t.Begin("BLOCKS")(0, "BLOCK")(2, "B").Point(10, 0, 0, 0);
    t(0, "CIRCLE")(39, 1.0).Point(10, 0, 0, 0)(40, 1.0)(0, "ENDBLK").End();
    t.Begin("ENTITIES");
    t.Face("A", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    t(0, "POLYLINE")(66, "1")(70, "1")(0, "VERTEX").Point(10, 0, 0, 0)(42, 0.5);
    t(0, "VERTEX").Point(10, 1, 0, 0)(0, "VERTEX").Point(10, 1, 1, 0)(0, "SEQEND");
    t(0, "INSERT")(2, "B").Point(10, 5, 5, 0)(70, "2");
    t(0, "TEXT")(1, "%%123456789012345678^").Point(10, 0, 0, 0)(40, 1.0);
    t.End().Eof();
    return t.text;
}

TEST(DxfDamage, EveryCutOfADrawingAnswersAResultAndLeavesNoMeshOnFailure)
{
    const std::string whole = DxfDamageDrawing();
    DxfTempFolder folder;
    // Runs from the empty text to the whole one. A fresh host for each length keeps the meshes of
    // one cut apart from those of the next.
    for (size_t n = 0; n <= whole.size(); ++n) {
        SRecordingHost host;
        const int32_t result = DxfImportText(host, folder, whole.substr(0, n));
        ASSERT_TRUE(result == 0 || result == kPlugErrFile || result == kPlugErrOpen) << n << " " << result;
        if (result != 0) {
            for (const auto& m : host.meshes)
                ASSERT_TRUE(m.deleted) << n;
        }
    }
    SRecordingHost host;
    // The outline's 22 corners are its 3 vertices and 19 points put in along the one bulged side;
    // n corners give n - 2 triangles, here 20.
    EXPECT_EQ(DxfImportText(host, folder, whole), 0);
    // The face, the bulged outline (22 corners), two thick circles of the block; no font, no text.
    EXPECT_EQ(host.TriangleCount(), 2u + 20u + 80u * 2u);
}

TEST(DxfDamage, AbsurdCountsAndValuesStayBounded)
{
    auto drawing = [](const std::string& blocks, const DxfText& entities) {
        std::string text;
        if (!blocks.empty())
            text += DxfText().Begin("BLOCKS").text + blocks + DxfText().End().text;
        return text + DxfText().Begin("ENTITIES").text + entities.text + DxfText().End().Eof().text;
    };
    // LOOP draws a face and then itself one unit further along x. A tenth nested level would reach
    // x = 11, so the bound of 10 used below also limits how deep the nesting may go.
    DxfText selfBlocks;
    selfBlocks(0, "BLOCK")(2, "LOOP").Point(10, 0, 0, 0);
    selfBlocks.Face("0", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    selfBlocks(0, "INSERT")(2, "LOOP").Point(10, 1, 0, 0)(0, "ENDBLK");
    selfBlocks(0, "BLOCK")(2, "PING")(0, "INSERT")(2, "PONG")(0, "ENDBLK");
    selfBlocks(0, "BLOCK")(2, "PONG")(0, "INSERT")(2, "PING")(0, "ENDBLK");
    DxfText loops;
    loops(0, "INSERT")(2, "LOOP")(0, "INSERT")(2, "PING");
    DxfText huge;
    // 2000000000 columns by as many rows would be 4e18 copies, and the spacing of 1e300 does not
    // fit the float corners a host receives.
    huge(0, "INSERT")(2, "LOOP")(70, "2000000000")(71, "2000000000")(44, 1e300)(45, -1e300);
    huge(0, "POLYLINE")(66, "1")(70, "16")(71, "2147483647")(72, "2147483647");
    huge(0, "VERTEX").Point(10, 0, 0, 0)(70, "64")(0, "VERTEX").Point(10, 1, 0, 0)(70, "64")(0, "SEQEND");
    // The corner number -2147483648 has no positive counterpart in 32 bits, so its sign can't
    // simply be dropped in an int32_t.
    huge(0, "POLYLINE")(66, "1")(70, "64")(0, "VERTEX")(70, "128")(71, "-2147483648")(72, "2")(73, "3");
    huge(0, "SEQEND");
    huge(0, "POLYLINE")(66, "1")(70, "1")(0, "VERTEX").Point(10, 0, 0, 0)(42, "nan");
    huge(0, "VERTEX").Point(10, 1, 0, 0)(42, "1e308")(0, "VERTEX").Point(10, 1, 1, 0)(42, "-inf")(0, "SEQEND");
    huge(0, "CIRCLE").Point(10, 0, 0, 0)(40, "1e400")(39, "nan");
    // At 1e30 adding or taking away 360 leaves a double unchanged, so a loop that turns the angle
    // into range step by step would never end.
    huge(0, "ARC").Point(10, 0, 0, 0)(40, 1.0)(39, 1.0)(50, "1e30")(51, "-1e30");
    huge(0, "3DFACE")(210, 0.0)(220, 0.0)(230, 0.0).Point(10, 0, 0, 0).Point(11, 1, 0, 0).Point(12, 0, 1, 0);
    DxfText mitre;
    mitre(0, "POLYLINE")(66, "1")(40, 1.0)(41, 1.0);
    for (int i = 0; i < 3; ++i)
        mitre(0, "VERTEX").Point(10, i, (i % 2) * 1e-5, 0); // nearly parallel: the mitre stays near
    mitre(0, "SEQEND");
    const struct {
        std::string text;
        float bound;
    } cases[] = {{drawing(selfBlocks.text, loops), 10}, {drawing(selfBlocks.text, huge), FLT_MAX},
                 {drawing("", mitre), 10}};
    for (const auto& c : cases) {
        DxfTempFolder folder;
        SRecordingHost host;
        EXPECT_EQ(DxfImportText(host, folder, c.text), 0);
        // Without a triangle the corner checks below would pass with nothing to look at.
        EXPECT_GT(host.TriangleCount(), 0u);
        for (const auto& m : host.meshes)
            for (const auto& t : m.triangles)
                for (float v : t.corners)
                    ASSERT_LE(std::fabs(v), c.bound); // never NaN or infinite
    }
}

} // namespace
