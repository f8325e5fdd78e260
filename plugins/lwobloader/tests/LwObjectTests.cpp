/*
 * Builds small LightWave objects in memory, writes them to a temporary folder and runs the readers
 * on them, then compares the recorded host calls with values worked out by hand. The first tests
 * cover the low-level index and text reading and the choice of a reader; the others take the LWOB
 * and LWO2 readers in turn, each with well-formed objects first and then truncated, inconsistent
 * and randomly altered ones. Every run of a reader inside a loop gets a fresh host, so mesh 0
 * always belongs to the case at hand. The random rounds check no result: they pass when the reader
 * returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "plugins/lwobloader/LwChunks.h"
#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/tests/LwFixtures.h"

using namespace lwtest;

namespace {

// The z of the triangle's normal (corners as the host got them).
float LwObjectNormalZ(const SRecordedTriangle& t)
{
    // The corners are x, y, z triples. The result is the z of the cross product of the two edges
    // leaving the first corner, positive when the triangle runs counter-clockwise seen from +z:
    // (0,0), (1,0), (1,1) gives 1 * 1 - 0 * 1 = 1.
    const auto& c = t.corners;
    const float ax = c[3] - c[0], ay = c[4] - c[1], bx = c[6] - c[0], by = c[7] - c[1];
    return ax * by - ay * bx;
}

// An LWOB object: the square as surface 1, one surface description.
std::string LwobSquare(const std::string& surface, const std::string& extra = "")
{
    // The polygon is its corner count, four point indices and a surface number. Surface numbers
    // count from 1 in the SRFS list, so 1 is "Red", while point indices count from 0.
    return Form("LWOB", SquarePoints() + Chunk("SRFS", S0("Red") + S0("Unused")) +
                            Chunk("POLS", U2(4) + U2(0) + U2(1) + U2(2) + U2(3) + U2(1)) + extra +
                            Chunk("SURF", S0("Red") + surface));
}

TEST(LwChunks, IndicesAndTextsConsumeWhatTheFormatSays)
{
    PlugInTestFolder folder;
    // 0xFF as the first byte selects the four-byte form, whose other three bytes are the index:
    // 0x012345 is 74565. FE FF is the highest index in two bytes. A lone 0xFF is cut short and
    // must report that nothing was used.
    const struct {
        std::string bytes;
        uint32_t index;
        size_t used;
    } vx[] = {{std::string("\x00\x05", 2), 5, 2}, {std::string("\xFF\x01\x23\x45", 4), 74565, 4},
              {std::string("\xFE\xFF", 2), 0xFEFF, 2}, {std::string("\xFF", 1), 0, 0}};
    for (const auto& c : vx) {
        FILE* f = std::fopen(folder.Write("vx", c.bytes).c_str(), "rb");
        LwStream s(f);
        uint32_t index = 0;
        EXPECT_EQ(ReadVX(s, index), c.used);
        // With nothing read, the index has no agreed value and is not compared.
        if (c.used) {
            EXPECT_EQ(index, c.index);
        }
        std::fclose(f);
    }
    // Two characters take a pad byte, three do not; a text without its terminator within the
    // limit stops at the limit and the next read starts there.
    const std::string unterminated(300, 'x');
    // The explicit length of 8 keeps the zero bytes inside the literal, which would otherwise end
    // the string at "ab".
    FILE* f = std::fopen(folder.Write("s0", std::string("ab\0\0abc\0", 8) + unterminated).c_str(), "rb");
    LwStream s(f);
    char text[256];
    bool terminated = false;
    EXPECT_EQ(ReadS0(s, 500, text, sizeof(text)), 4u);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(ReadS0(s, 500, text, sizeof(text)), 4u);
    EXPECT_STREQ(text, "abc");
    // The limit equals the buffer size: 256 bytes are consumed, but only 255 characters are kept,
    // because the last place in the buffer holds the terminator. The other 44 of the 300
    // characters are left for the next read.
    EXPECT_EQ(ReadS0(s, 256, text, sizeof(text), &terminated), 256u);
    EXPECT_FALSE(terminated);
    EXPECT_EQ(std::strlen(text), 255u);
    EXPECT_EQ(ReadS0(s, 500, text, sizeof(text)), 0u); // the file ends before a terminator
    std::fclose(f);
}

TEST(LwImport, TheNameDecidesTheProbeAndTheContentTheReader)
{
    // The ending is compared without regard to case and must be the last part of the path. The dot
    // is required, but nothing has to stand before it: ".lwo" passes and "lwo" does not.
    const struct {
        const char* path;
        bool yes;
    } names[] = {{"MODEL.LWO", true}, {"dir/model.Lwo", true}, {"scene.lws", true},  {"model.lwo.bak", false},
                 {"model.lw", false}, {".lwo", true},          {"lwo", false},       {"", false}};
    for (const auto& n : names)
        EXPECT_EQ(ProbeLightWaveName(n.path), n.yes) << n.path;
    EXPECT_FALSE(ProbeLightWaveName(nullptr));

    PlugInTestFolder folder;
    SRecordingHost host;
    // Gives the smoothing request a successful answer; the LWO2 reader makes one unless a surface
    // description turns it off.
    host.table.HostSmoothMesh = [](PluginDoc, PluginObject, uint8_t) { return int32_t(0); };
    // An object form saved under a scene's ending: it has to be read as an object, because its
    // first bytes decide.
    const std::string lwo2 = Form("LWO2", Chunk("TAGS", S0("Default")) + SquarePoints() +
                                              Chunk("POLS", std::string("FACE") + U2(3) + VX(0) + VX(1) + VX(2)) +
                                              Chunk("PTAG", std::string("SURF") + VX(0) + U2(0)));
    EXPECT_EQ(ImportLightWaveFile(&host.table, folder.Write("object.lws", lwo2).c_str()), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].name, "Default_0");
    EXPECT_EQ(host.calls.back(), "end LWO2 Group 1 out");
    EXPECT_EQ(ImportLightWaveFile(&host.table, folder.Write("short.lwo", "FORM\0\0\0\4LWOB").c_str()), kPlugErrFile);
    // Content that is no IFF form is an open error, while a path that cannot be opened is a file
    // error.
    EXPECT_EQ(ImportLightWaveFile(&host.table, folder.Write("other.lwo", std::string(20, 'x')).c_str()), kPlugErrOpen);
    EXPECT_EQ(ImportLightWaveFile(&host.table, (folder.Path() + "/none.lwo").c_str()), kPlugErrFile);
}

TEST(LwobObject, PolygonsTurnAroundAndSurfacesSetTheirMaterial)
{
    PlugInTestFolder folder;
    // Expected values follow from the inputs: levels are clipped to 255 (SPEC 300 gives 255), a
    // VDIF of 0.8 becomes 0.8 * 255 = 204, and a RIND of 1.5 becomes 150, against 100 when it is
    // absent. Angles reach the host in degrees: 0.5 radians is 28.6479, and 89.5 is used when
    // smoothing is on without an angle. The "XXXX" body is three bytes long, so LUMI is found only
    // if the pad byte is skipped too. A described surface without COLR is black, not the grey of
    // an undescribed one.
    const struct {
        const char* label;
        std::string surface;
        std::vector<std::pair<int32_t, int32_t>> values; // attribute, value
        float smoothing;
    } cases[] = {
        {"colour and levels",
         Sub("COLR", std::string("\xFF\x80\x00\x00", 4)) + Sub("VDIF", F4(0.8f)) + Sub("SPEC", U2(300)) +
             Sub("GLOS", U2(64)) + Sub("FLAG", U2(0x8 | 0x10)) + Sub("RIND", F4(1.5f)),
         {{4, 0xFF8000}, {2, 0xFF8000}, {15, 255}, {8, 0xFF8000}, {3, 204}, {5, 255}, {10, 220}, {12, 220}, {9, 150}},
         0},
        {"smoothed without an angle", Sub("FLAG", U2(0x4)) + Sub("DIFF", U2(300)), {{3, 255}, {10, 50}, {9, 100}}, 89.5f},
        {"smoothed by its angle", Sub("FLAG", U2(0x4)) + Sub("SMAN", F4(0.5f)) + Sub("GLOS", U2(1024)),
         {{10, 3}}, 28.6479f},
        {"textures and unknown sub-chunks skipped",
         Sub("CTEX", S0("Planar Image Map")) + Sub("TIMG", S0("wood.iff")) + Sub("XXXX", "abc") + Sub("LUMI", U2(7)),
         {{1, 7}, {4, 0}}, 0},
    };
    for (const auto& c : cases) {
        // A new host for each case, so that the single mesh expected below cannot come from an
        // earlier one.
        SRecordingHost host;
        ASSERT_EQ(ReadLwobObject(&host.table, folder.Write("o.lwo", LwobSquare(c.surface)).c_str(), nullptr), 0)
            << c.label;
        ASSERT_EQ(host.meshes.size(), 1u) << c.label;
        EXPECT_EQ(host.meshes[0].name, "Red_0");
        // Four corners are cut into 4 - 2 = 2 triangles.
        ASSERT_EQ(host.meshes[0].triangles.size(), 2u);
        // The square runs counter-clockwise in the file and reaches the host clockwise.
        for (const auto& t : host.meshes[0].triangles)
            EXPECT_LT(LwObjectNormalZ(t), 0.0f) << c.label;
        for (const auto& [attribute, value] : c.values)
            EXPECT_EQ(host.Value(0, attribute), value) << c.label << " attribute " << attribute;
        EXPECT_NEAR(host.ObjectValue(0, 3), c.smoothing, 1e-3) << c.label;
        EXPECT_EQ(host.calls.back(), "end LWOB Group 1 out");
    }
    // A surface no polygon uses is not described; surfaces -1 and 1 are one surface, the first
    // announcing a detail polygon that follows.
    SRecordingHost host;
    // The first polygon has surface 0xFFFF, which is -1 as a signed number, so a count of detail
    // polygons follows it, here 1. The next polygon (0, 2, 3) is that detail. A reader that missed
    // the count would take the 1 for a corner count and lose its place in the rest of the chunk.
    const std::string object = Form(
        "LWOB", SquarePoints() + Chunk("SRFS", S0("Red") + S0("Unused")) +
                    Chunk("POLS", U2(3) + U2(0) + U2(1) + U2(2) + U2(0xFFFF) + U2(1) + U2(3) + U2(0) + U2(2) + U2(3) +
                                      U2(1) + U2(3) + U2(0) + U2(1) + U2(9) + U2(1)) +
                    Chunk("SURF", S0("Unused") + Sub("COLR", std::string("\x01\x02\x03\x00", 4))));
    ASSERT_EQ(ReadLwobObject(&host.table, folder.Write("d.lwo", object).c_str(), nullptr), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].triangles.size(), 2u); // the polygon naming point 9 makes nothing
    EXPECT_EQ(host.Value(0, 4), 0x7F7F7F);          // the default, untouched by "Unused"
}

TEST(LwobObject, DamagedFilesFailCleanly)
{
    PlugInTestFolder folder;
    const std::string good = LwobSquare(Sub("COLR", std::string("\xFF\x80\x00\x00", 4)) + Sub("FLAG", U2(4)));
    // Every proper prefix is tried, from the empty file to one byte short. The form's length then
    // promises more than is there, so none may succeed, and meshes already made must be removed
    // again.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SRecordingHost host;
        const int32_t result = ReadLwobObject(&host.table, folder.Write("cut.lwo", good.substr(0, cut)).c_str(), nullptr);
        EXPECT_TRUE(result == kPlugErrFile || result == kPlugErrOpen) << cut;
        for (const auto& m : host.meshes)
            EXPECT_TRUE(m.deleted) << cut;
    }
    // Form and Chunk compute true outer lengths, so in the points and corners cases only the inner
    // number is wrong: a chunk length of nearly 4 GB over 12 bytes, and 60000 corners with two
    // indices present. An unterminated surface name alone is not an error, and the object is
    // accepted without polygons.
    const struct {
        const char* label;
        std::string file;
        int32_t result;
    } cases[] = {
        {"not an IFF file", "FORX" + U4(4) + "LWOB", kPlugErrOpen},
        {"another form", Form("ILBM", ""), kPlugErrOpen},
        {"points beyond the file", Form("LWOB", "PNTS" + U4(0xFFFFFFF0u) + Vec(0, 0, 0)), kPlugErrFile},
        {"corners beyond the chunk", Form("LWOB", SquarePoints() + Chunk("POLS", U2(60000) + U2(0) + U2(1))), kPlugErrFile},
        {"form longer than the file", "FORM" + U4(1000) + "LWOB" + SquarePoints(), kPlugErrFile},
        {"surface name without end", Form("LWOB", Chunk("SRFS", "abc")), 0},
    };
    for (const auto& c : cases) {
        SRecordingHost host;
        const int32_t result = ReadLwobObject(&host.table, folder.Write("bad.lwo", c.file).c_str(), nullptr);
        EXPECT_EQ(result, c.result) << c.label;
    }
    // The fixed seed gives the same damage on each run, so a failing round can be repeated. Up to
    // four bytes change, since two picks may hit the same place.
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = good;
        for (int k = 0; k < 4; ++k)
            damaged[random() % damaged.size()] = char(random() % 256);
        SRecordingHost host;
        (void)ReadLwobObject(&host.table, folder.Write("damaged.lwo", damaged).c_str(), nullptr);
    }
}

// An LWO2 surface starts with two texts, its own name and a second one that is empty here but
// still takes two bytes; the sub-chunks follow.
std::string Lwo2Surface(const std::string& subs) { return Chunk("SURF", S0("Skin") + S0("") + subs); }

TEST(Lwo2Object, PolygonTagsCutPolygonsIntoTheirSurfacesMeshes)
{
    PlugInTestFolder folder;
    // A 70-gon on the unit circle after the square's points; its tag pair has a four-byte
    // polygon index (0xFF00 polygons come first), and the pair after it is read right.
    std::string points = Vec(0, 0, 0) + Vec(1, 0, 0) + Vec(1, 1, 0) + Vec(0, 1, 0);
    // These points get indices 4 to 73. They lie at z = 1, apart from the square at z = 0.
    for (int i = 0; i < 70; ++i)
        points += Vec(std::cos(i * 2 * float(M_PI) / 70), std::sin(i * 2 * float(M_PI) / 70), 1);
    std::string polygons = "FACE";
    // These fill polygon indices 0 to 0xFEFF, so the 70-gon is polygon 0xFF00, the first that
    // needs a four-byte index, and the square is 0xFF01.
    for (int i = 0; i < 0xFF00; ++i)
        polygons += U2(1) + VX(0); // completed to three corners: nothing
    polygons += U2(70);
    for (int i = 0; i < 70; ++i)
        polygons += VX(uint32_t(4 + i));
    polygons += U2(4) + VX(0) + VX(1) + VX(2) + VX(3);
    // Each pair is a polygon index and a tag index, where tag 0 is "Skin" and 1 is "Cloth". The
    // pair for polygon 0 comes last, so pairs need not be in polygon order.
    const std::string tags = std::string("SURF") + VX(0xFF00) + U2(0) + VX(0xFF01) + U2(1) + VX(0) + U2(0);
    const std::string object =
        Form("LWO2", Chunk("TAGS", S0("Skin") + S0("Cloth")) + Chunk("PNTS", points) + Chunk("POLS", polygons) +
                         Chunk("PTAG", tags) +
                         Lwo2Surface(Sub("COLR", Vec(1, 0.5f, 0)) + Sub("DIFF", F4(1.5f)) + Sub("TRAN", F4(-0.2f)) +
                                     Sub("GLOS", F4(0.5f)) + Sub("CLRH", F4(0.2f)) + Sub("LUMI", F4(0.25f)) +
                                     Sub("BLOK", Sub("IMAP", S0("\x80")) + Sub("CHAN", "COLR"))) +
                         Chunk("SURF", S0("Nobody") + S0("") + Sub("COLR", Vec(0, 0, 1))));
    LwSceneHost host;
    ASSERT_EQ(ReadLwo2Object(&host.table, folder.Write("o.lwo", object).c_str(), nullptr), 0);
    ASSERT_EQ(host.meshes.size(), 2u);
    EXPECT_EQ(host.meshes[0].name, "Skin_0");
    EXPECT_EQ(host.meshes[1].name, "Cloth_0");
    // A 70-gon is cut into 70 - 2 = 68 triangles. The one-corner polygon also tagged "Skin" adds
    // none.
    EXPECT_EQ(host.meshes[0].triangles.size(), 68u);
    EXPECT_EQ(host.meshes[1].triangles.size(), 2u);
    for (const auto& t : host.meshes[1].triangles)
        EXPECT_LT(LwObjectNormalZ(t), 0.0f);
    // Levels are clipped to 0..1 before scaling: DIFF 1.5 gives 255 and TRAN -0.2 gives 0.
    // Fractions are cut off in the colour and in LUMI: 0.5 * 255 = 127.5 gives 0x7F, and 0.25 *
    // 255 = 63.75 gives 63. GLOS 0.5 gives 128. The colour inside the BLOK is only a channel name
    // and must not be taken for the surface's own.
    const std::pair<int32_t, int32_t> values[] = {{4, 0xFF7F00}, {2, 0xFF7F00}, {6, 0xFF7F00}, {15, 51}, {3, 255},
                                                  {7, 0},        {10, 128},     {12, 128},     {1, 63},  {9, 100}};
    for (const auto& [attribute, value] : values)
        EXPECT_EQ(host.Value(0, attribute), value) << attribute;
    EXPECT_EQ(host.Value(1, 4), 0x7F7F7F); // "Cloth" has no description
    EXPECT_NEAR(host.ObjectValue(0, 3), 89.5f, 1e-3);
    // Two meshes were made, but smoothing is asked for once.
    EXPECT_EQ(host.scene, (std::vector<std::string>{"smooth"}));
}

// Two layers as a modeller writes them, each with its bounding box, points, polygons, a
// texture-coordinate map and tags: the second layer's polygons index its own points.
TEST(Lwo2Object, EachLayerIndexesItsOwnPoints)
{
    PlugInTestFolder folder;
    // The height z is the only difference in geometry between the layers, so it shows which points
    // a triangle was built from. Polygon and point indices start again from 0 in each.
    const auto layer = [](uint32_t number, float z) {
        return Chunk("LAYR", U2(number) + U2(0) + Vec(0, 0, 0) + S0("Layer")) + Chunk("PNTS", Vec(0, 0, z) + Vec(1, 0, z) + Vec(0, 1, z)) +
               Chunk("BBOX", Vec(0, 0, z) + Vec(1, 1, z)) +
               Chunk("VMAP", std::string("TXUV") + U2(2) + S0("UVMap") + VX(0) + F4(0) + F4(0)) +
               Chunk("POLS", std::string("FACE") + U2(3) + VX(0) + VX(1) + VX(2)) +
               Chunk("PTAG", std::string("SURF") + VX(0) + U2(0));
    };
    // COLR and DIFF end with an extra index after their values, as real files have, and the reader
    // must take the values without stumbling over it. "Skin" is described first but is no tag
    // here, so only the "Default" description may count.
    const std::string object = Form("LWO2", Chunk("TAGS", S0("Default")) + layer(0, 0) + layer(1, 5) +
                                                Lwo2Surface("") + Chunk("SURF", S0("Default") + S0("") +
                                                                            Sub("COLR", Vec(0.2f, 0.4f, 0.6f) + VX(0)) +
                                                                            Sub("DIFF", F4(1) + VX(0)) + Sub("SMAN", F4(0))));
    LwSceneHost host;
    ASSERT_EQ(ReadLwo2Object(&host.table, folder.Write("layers.lwo", object).c_str(), nullptr), 0);
    // Both layers use the same tag, so their triangles meet in one mesh, in file order. Had the
    // second layer used the first one's points, its z would be 0 and not 5.
    ASSERT_EQ(host.meshes.size(), 1u);
    ASSERT_EQ(host.meshes[0].triangles.size(), 2u);
    EXPECT_EQ(host.meshes[0].triangles[0].corners[2], 0.0f);
    EXPECT_EQ(host.meshes[0].triangles[1].corners[2], 5.0f);
    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, packed as red, green and blue from the high
    // byte down.
    EXPECT_EQ(host.Value(0, 4), (51 << 16) | (102 << 8) | 153);
    // The last description smooths nothing: no smoothing is asked for.
    EXPECT_TRUE(host.scene.empty());
}

TEST(Lwo2Object, UnsupportedAndDamagedFilesLeaveNothing)
{
    PlugInTestFolder folder;
    const std::string head = Chunk("TAGS", S0("Skin")) + SquarePoints();
    const std::string face = Chunk("POLS", std::string("FACE") + U2(3) + VX(0) + VX(1) + VX(2));
    // Most cases start from the same valid head and face, so that the labelled part alone decides
    // the answer. The head has one polygon, index 0, so a tag for polygon 5 has no target. The 520
    // characters of the block ordinal contain no zero byte to end it.
    const struct {
        const char* label;
        std::string file;
        int32_t result;
    } cases[] = {
        {"subdivision patches of a later layout",
         Form("LWO2", head + face + Chunk("PTAG", std::string("SURF") + VX(0) + U2(0)) +
                          Chunk("POLS", std::string("SUBD") + U2(3) + VX(0) + VX(1) + VX(2))),
         kPlugErrUnsupported},
        {"a tag for a missing polygon", Form("LWO2", head + face + Chunk("PTAG", std::string("SURF") + VX(0) + U2(0) + VX(5) + U2(0))),
         kPlugErrUnsupported},
        {"a tag before any polygon", Form("LWO2", head + Chunk("PTAG", std::string("SURF") + VX(0) + U2(0))), kPlugErrUnsupported},
        {"a block ordinal without end",
         Form("LWO2", head + face + Chunk("PTAG", std::string("SURF") + VX(0) + U2(0)) +
                          Lwo2Surface(Sub("BLOK", Sub("IMAP", std::string(520, 'o'))))),
         kPlugErrUnsupported},
        {"another form", Form("LWOB", head), kPlugErrOpen},
        {"a form longer than its chunks", "FORM" + U4(200) + "LWO2" + head + face, kPlugErrFile},
    };
    for (const auto& c : cases) {
        LwSceneHost host;
        EXPECT_EQ(ReadLwo2Object(&host.table, folder.Write("bad.lwo", c.file).c_str(), nullptr), c.result) << c.label;
        // Failing is not enough: each mesh begun must also have been finished and then deleted, so
        // the document is left as it was.
        for (const auto& m : host.meshes)
            EXPECT_TRUE(m.finished && m.deleted) << c.label;
    }
    {
        // A smoothing the host refuses removes the object and is the answer.
        LwSceneHost host;
        host.smoothAnswer = kPlugErrMemory;
        const std::string file = Form("LWO2", head + face + Chunk("PTAG", std::string("SURF") + VX(0) + U2(0)));
        EXPECT_EQ(ReadLwo2Object(&host.table, folder.Write("s.lwo", file).c_str(), nullptr), kPlugErrMemory);
        // The last object is the group made when the mesh import ended; the host marks a deletion
        // by changing the name.
        EXPECT_EQ(host.objects.back().name, "deleted");
    }
    const std::string good = Form("LWO2", head + face + Chunk("PTAG", std::string("SURF") + VX(0) + U2(0)) +
                                              Lwo2Surface(Sub("COLR", Vec(1, 0, 0)) + Sub("SMAN", F4(0.7f))));
    // As with LWOB, each shorter prefix must end in a file or open error, wherever the cut falls.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        LwSceneHost host;
        const int32_t result = ReadLwo2Object(&host.table, folder.Write("cut.lwo", good.substr(0, cut)).c_str(), nullptr);
        EXPECT_TRUE(result == kPlugErrFile || result == kPlugErrOpen) << cut;
    }
    // A fixed seed here too, so the 300 damaged files are the same on each run.
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = good;
        for (int k = 0; k < 4; ++k)
            damaged[random() % damaged.size()] = char(random() % 256);
        LwSceneHost host;
        (void)ReadLwo2Object(&host.table, folder.Write("damaged.lwo", damaged).c_str(), nullptr);
    }
}

} // namespace
