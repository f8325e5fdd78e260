/*
 * Runs the crease texture and crease normal writers over small grid meshes and reads the emitted
 * bits back field by field, so the assertions spell out the stream layout. UMFPlugTwoPasses drives
 * a plug through its passes and calls the given function in each; afterwards the MemBitStream is
 * read from its start. The texture test keeps its own counter to follow the numbering as a reader
 * would. The normal tests go from writer settings to plug type, angle and mode, then through a
 * whole multi-resolution write in which the plug applies the updates of the levels itself.
 */
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/UMFCreasePlugs.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"
#include "plugins/terrainsaver/mesh/tests/MultiResGrid.h"
#include "plugins/terrainsaver/mesh/tests/UMFPlugPasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace yqk;

class UMFCreasePlugsTest : public MeshLogTest {};

TEST_F(UMFCreasePlugsTest, CornerTextureReferencesNumberEachRowsCoordinatesOnFirstUse)
{
    // Two slots: 0 textured, 1 plain; every face alternates between them.
    auto object = MultiResGrid_(3, MultiResTexturing_::CreaseMaterial);
    DuCreaseMat& mat = *object->CreaseMat();
    // The four corners of the unit square replace the grid's own coordinates. Each value then sits
    // at an end of the quantizer's range and can be compared exactly after decoding.
    mat.coords.count = 0;
    for (const Float2 t : {Float2{0, 0}, Float2{1, 0}, Float2{0, 1}, Float2{1, 1}})
        mat.coords.Append(t);
    std::vector<DuFace*> faces;
    for (DuFace* f = object->Triang()->Faces(); f; f = f->next)
        faces.push_back(f);
    // Corner k of face i refers to coordinate (i + k) % 4, so face 0 uses 0, 1, 2 and face 2 uses
    // 2, 3, 0. Textured faces thus meet repeated coordinates as well as new ones.
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            mat.CoordIndices(faces[i])[k] = int32_t((i + size_t(k)) % 4);
    // The row names its texture by this id, so it has to be set before the passes run.
    mat.slots[0].texture->writeId = 2;
    mat.slots[0].texture->SetPicture(new Picture(64, 32, 0, 3), true);
    UMFTriang triang;
    triang.Attach(object->Triang(), false);

    UMFOCreaseTxtPlug plug;
    plug.Setup(object.get(), 8);
    ASSERT_EQ(plug.Rows().size(), 2u);
    EXPECT_TRUE(plug.Rows()[0].textured);
    EXPECT_FALSE(plug.Rows()[1].textured);
    MemBitStream out;
    // Both passes get the faces in list order, and the reading loop below walks the same vector.
    // The numbering depends on which face uses a coordinate first, so another order would give
    // other numbers.
    UMFPlugTwoPasses(plug, triang, out, [&](BitStream& s) {
        for (DuFace* f : faces)
            plug.WriteFace(s, triang, f);
    });

    EXPECT_EQ(out.ReadInt(), 2);
    EXPECT_EQ(out.ReadBit(), 0u) << "no material";
    EXPECT_EQ(out.ReadBit(), 1u);
    EXPECT_EQ(out.ReadInt(), 2) << "the texture's write id";
    for (float expected : {0.0f, 0.0f, 1.0f, 1.0f})
        EXPECT_EQ(out.ReadFloat(), expected);
    const int32_t bits[2] = {int32_t(out.ReadBits(5)), int32_t(out.ReadBits(5))};
    EXPECT_GT(bits[0], 0);
    // All four table headers lie between the bit widths and the next row, so all are read,
    // although the corners below decode only from the first two.
    IntervalSetCoder channels[4];
    for (IntervalSetCoder& c : channels)
        c.ReadHeader(out);
    const int32_t afterRows = out.Position();
    EXPECT_EQ(out.ReadBits(2), 0u) << "the plain row: its two header bits only";

    // Each face: its row; a textured face's corners: an earlier number, or the count for a new
    // coordinate followed by its grid values.
    int32_t written = 0;
    // Maps a coordinate's index in the mesh to its number in the stream; -1 means it has not been
    // met yet.
    std::vector<int32_t> numberOf(4, -1);
    for (size_t i = 0; i < faces.size(); ++i) {
        const int32_t row = *mat.SlotIndex(faces[i]);
        ASSERT_EQ(out.ReadBounded(2), row) << "face " << i;
        if (row != 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t coordinate = mat.CoordIndices(faces[i])[k];
            // The bound is one more than the count because the count itself is a legal value, the
            // mark for a new coordinate. With 3 written, 0 to 2 name earlier ones and 3 announces
            // the next.
            const int32_t got = out.ReadBounded(written + 1);
            if (numberOf[size_t(coordinate)] >= 0) {
                EXPECT_EQ(got, numberOf[size_t(coordinate)]);
                continue;
            }
            EXPECT_EQ(got, written) << "a new coordinate writes the count";
            numberOf[size_t(coordinate)] = written++;
            const Float2& t = mat.coords[coordinate];
            // A coordinate of 1 lands on the last grid step, 2^b - 1, and 0 on the first; a width
            // of 9 bits would give 511.
            EXPECT_EQ(uint32_t(channels[0].DecodeValue(out)), t.u ? (1u << bits[0]) - 1 : 0u);
            EXPECT_EQ(uint32_t(channels[1].DecodeValue(out)), t.v ? (1u << bits[1]) - 1 : 0u);
        }
    }
    EXPECT_EQ(written, 4);
    EXPECT_EQ(out.Position(), out.End());
    EXPECT_GT(afterRows, 0);

    // A textured row whose texture has no write id has nothing a reader could name.
    mat.slots[0].texture->writeId = -1;
    // Setup stands outside the try block, so the refusal has to come from the passes. The empty
    // function shows that it comes before any face is written.
    UMFOCreaseTxtPlug unnamed;
    unnamed.Setup(object.get(), 8);
    MemBitStream refused;
    try {
        UMFPlugTwoPasses(unnamed, triang, refused, [](BitStream&) {});
        ADD_FAILURE() << "a texture without write id";
    } catch (const ErrorX& error) {
        EXPECT_STREQ(error.What(), "Bad texture index");
    }

    // Here it is Setup itself that refuses, before any pass.
    DuTrans none;
    try {
        UMFOCreaseTxtPlug().Setup(&none, 8);
        ADD_FAILURE() << "an object without crease material";
    } catch (const ErrorX& error) {
        EXPECT_STREQ(error.What(), "no crease txts");
    }
}

TEST_F(UMFCreasePlugsTest, TheNormalModeFollowsTheSettingsAndTheCreaseNormals)
{
    struct Case {
        const char* name;
        bool option;
        bool creaseNormals;
        int32_t mode;
        bool attachNormals;  // the object gets crease normals
        bool angleFlag;
        int32_t expectType;  // -1: no plug
        float expectAngle;
        int32_t expectMode;  // -1: Begin refuses
    };
    // The rows separate the choice of plug from the choice of mode. For example, attached normals
    // with crease mode 0 give type 0 either way, but the angle flag decides between mode 0, where
    // a reader recomputes from the angle, and mode 2.
    const Case cases[] = {
        {"a crease material alone", false, false, 0, false, true, 2, 180.0f, 0},
        {"the option asks for normals it has not", true, true, 0, false, true, -1, 0, 0},
        {"crease mode 2 without normals", true, true, 2, false, true, 2, 60.0f, 0},
        {"normals by crease angle", true, true, 0, true, true, 0, 60.0f, 0},
        {"explicit normals", true, true, 0, true, false, 0, 60.0f, 2},
        {"crease mode 3 writes none", true, true, 3, true, true, -1, 0, 0},
        {"local groups", true, true, 1, true, true, 1, 60.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = MultiResGrid_(3, MultiResTexturing_::CreaseMaterial);
        if (c.attachNormals) {
            auto* normals = new DuCreaseNorm;
            object->SetCreaseNorms(normals);
            normals->SetCreaseAngleFlag(c.angleFlag);
            normals->normals.Append({0, 1, 0});
        }
        HistWriteSettings s;
        s.umf_option = c.option;
        s.crease_normals = c.creaseNormals;
        s.crease_mode = c.mode;
        UMFPlugList plugs;
        UMFCreaseNormFactory().CreateWriters(plugs, s, object.get());
        // Where no plug is expected the list must stay empty, and there is nothing further to run.
        if (c.expectType < 0) {
            EXPECT_TRUE(plugs.Empty());
            continue;
        }
        ASSERT_EQ(plugs.Size(), 1u);
        EXPECT_EQ(plugs[0].name, "aN");
        EXPECT_FALSE(plugs[0].hasWords);
        // The cast relies on the name checked just above.
        auto* plug = static_cast<UMFOCreaseNormPlug*>(plugs[0].plug);
        EXPECT_EQ(plug->Type(), c.expectType);
        EXPECT_EQ(plug->Angle(), c.expectAngle);
        UMFTriang triang;
        triang.Attach(object->Triang(), false);
        MemBitStream out;
        try {
            UMFPlugTwoPasses(*plug, triang, out, [](BitStream&) {});
        } catch (const ErrorX& error) {
            // Crease normals reserved in no face record give no per-corner indices.
            EXPECT_EQ(c.expectMode, 2);
            EXPECT_STREQ(error.What(), "Unknown type of normals");
            continue;
        }
        // The mode takes four bits. Only mode 0 is followed by the two floats that a reader needs
        // to rebuild the normals.
        EXPECT_EQ(int32_t(out.ReadBits(4)), c.expectMode);
        if (c.expectMode == 0) {
            EXPECT_EQ(out.ReadFloat(), 2.0f) << "the merge tolerance";
            EXPECT_EQ(out.ReadFloat(), c.expectAngle);
        }
    }
}

// A terrain's levels with explicit normals: every level's updates go through the plug, which
// applies them in the writer's place; the mesh ends with the corners it had.
TEST_F(UMFCreasePlugsTest, ExplicitNormalsCarryEveryLevelsUpdatesAndLeaveTheCornersAsTheyWere)
{
    auto source = MultiResGrid_(9, MultiResTexturing_::None);
    std::unique_ptr<DuTrans> built(BuildMultiResMesh(*source, [](int32_t) {}, 0));
    DuCreaseNorm* normals = built->CreaseNorms();
    ASSERT_NE(normals, nullptr);
    // With the flag cleared the plug picks the explicit mode, the one that carries the per-level
    // updates.
    normals->SetCreaseAngleFlag(false);
    auto* history = static_cast<UMFHistory*>(built->Triang()->History());
    int32_t withUpdates = 0;
    // A level's record starts at its offset in the stream, and its first word holds the flags.
    // Without a single level with updates the rest of the test would prove nothing.
    for (int32_t l = 0; l < history->levelCount; ++l)
        withUpdates += (history->stream[history->levels[l]] & UMFHistory::kNormalUpdates) != 0;
    ASSERT_GT(withUpdates, 0);
    history->SetLevel(history->levelCount);
    // Corners are collected in list order together with the face id, so a comparison also notices
    // faces that changed places in the list.
    const auto corners = [&] {
        std::vector<std::array<int32_t, 4>> out;
        for (DuFace* f = built->Triang()->Faces(); f; f = f->next) {
            const int32_t* n = normals->NormalIndices(f);
            out.push_back({f->id, n[0], n[1], n[2]});
        }
        return out;
    };
    const auto before = corners();

    HistWriteSettings s;
    ZFOHistFile file(nullptr);
    ZFOUMFPlug chunk(built.get(), s, &file);
    file.AddChannelPlugs(chunk, *built);
    const UMFOCreaseNormPlug* plug = nullptr;
    for (size_t i = 0; i < chunk.Plugs().Size(); ++i)
        if (chunk.Plugs()[i].name == "aN")
            plug = static_cast<const UMFOCreaseNormPlug*>(chunk.Plugs()[i].plug);
    ASSERT_NE(plug, nullptr);
    MemBitStream body;
    body.Reset(BitStream::kWrite);
    chunk.WriteBody(body);
    EXPECT_EQ(plug->Mode(), UMFOCreaseNormPlug::kModeExplicit);
    EXPECT_EQ(TakeLog().find("Strange"), std::string::npos) << "every updated vertex is around the new one";
    EXPECT_EQ(history->GetLevel(), history->levelCount);
    EXPECT_EQ(corners(), before) << "updates applied once per level, by the plug";
    // Going to the coarsest level and back applies each update block twice. If writing had left a
    // block half exchanged, the corners would not come back.
    history->SetLevel(0);
    history->SetLevel(history->levelCount);
    EXPECT_EQ(corners(), before) << "the records still undo and redo";

    // A level without updates writes one 0 bit after its default data.
    UMFOCreaseNormPlug bare;
    // The plug gets just its object here, without a trip through the factory and its settings.
    bare.SetObject(built.get());
    UMFTriang triang;
    triang.Attach(built->Triang(), false);
    MemBitStream out;
    UMFLevelInfo level;
    level.newVertex = built->Triang()->Vertices();
    UMFPlugTwoPasses(bare, triang, out, [&](BitStream& st) {
        // The difference is checked only on the final stream, since the other pass runs on a
        // different one.
        const int32_t at = st.Position();
        bare.WriteLevel(st, triang, level);
        if (&st == &out)
            EXPECT_EQ(st.Position() - at, 1);
    });
    EXPECT_EQ(bare.Mode(), UMFOCreaseNormPlug::kModeExplicit);
    // Skips the mode so that the next bit is the level's own.
    out.ReadBits(4);
    EXPECT_EQ(out.ReadBit(), 0u);
}

}  // namespace
