#include "plugins/objloader/ObjReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "plugins/objloader/ObjText.h"
#include "plugins/objloader/tests/ObjFixtures.h"

namespace {

// True when one of the triangle's corners is the point.
bool ObjReaderHasCorner(const SRecordedTriangle& t, float x, float y, float z)
{
    for (int q = 0; q < 3; ++q)
        if (t.corners[size_t(3 * q)] == x && t.corners[size_t(3 * q + 1)] == y && t.corners[size_t(3 * q + 2)] == z)
            return true;
    return false;
}

std::vector<std::string> ObjReaderMeshNames(const SRecordingHost& host)
{
    std::vector<std::string> names;
    for (const auto& m : host.meshes)
        names.push_back(m.name);
    return names;
}

// A chair as a modeller exports it: library, object, groups, texture coordinates and normals,
// quads, smoothing groups, Windows line ends.
const std::string kObjReaderChair = "# exported model\r\n"
                                    "mtllib chair.mtl\r\n"
                                    "o chair\r\n"
                                    "v 0.000000 0.000000 0.000000\r\n"
                                    "v 1.000000 0.000000 0.000000\r\n"
                                    "v 1.000000 1.000000 0.000000\r\n"
                                    "v 0.000000 1.000000 0.000000\r\n"
                                    "vt 0.000000 0.000000\r\n"
                                    "vt 1.000000 0.000000\r\n"
                                    "vt 1.000000 1.000000\r\n"
                                    "vt 0.000000 1.000000\r\n"
                                    "vn 0.0000 0.0000 1.0000\r\n"
                                    "g legs\r\n"
                                    "usemtl wood\r\n"
                                    "s off\r\n"
                                    "f 1/1/1 2/2/1 3/3/1 4/4/1\r\n"
                                    "g seat\r\n"
                                    "s 1\r\n"
                                    "f 1//1 2//1 3//1\r\n";

TEST(ObjProbe, AcceptsStatementLinesAndRejectsEverythingElse)
{
    ObjTempFolder folder;
    const struct {
        const char* text;
        int32_t answer;
    } cases[] = {
        {"v 1 2 3\n", kPlugYes},
        {"# only a comment\n\n   \n# another\n", kPlugNo},
        {"", kPlugNo},
        {"usemap wood\nv 1 2 3\n", kPlugNo},         // a statement the table does not list
        {"\t  # indented comment\n\tv 1 2 3\n", kPlugYes},
        {"V 1 2 3\n", kPlugNo},                       // keywords are case-sensitive
        {"v\n", kPlugYes},                            // a keyword alone still matches
        {"v 1 2 3\nv 1 2 3\nv 1 2 3\nv 1 2 3\nv 1 2 3\nnot obj\n", kPlugYes}, // five lines decide
        {"v 1 2 3\nnot obj\n", kPlugNo},
        {"\x89PNG\r\n\x1a\n", kPlugNo},
        {"solid cube\nfacet normal 0 0 1\n", kPlugNo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeObjFile(folder.Write("probe.obj", c.text).c_str()), c.answer) << c.text;
    EXPECT_EQ(ProbeObjFile((folder.Path() + "/missing.obj").c_str()), kPlugNo);
    EXPECT_EQ(ProbeObjFile(folder.Path().c_str()), kPlugNo); // a folder

    SRecordingHost host;
    EXPECT_EQ(ObjImportRun(host, folder.Write("comments.obj", "# nothing\n\n")), kPlugErrOpen);
    EXPECT_TRUE(host.meshes.empty());
    EXPECT_EQ(ObjImportRun(host, folder.Path() + "/missing.obj"), kPlugErrOpen);
}

TEST(ObjReader, ExportedChairBecomesOneMeshPerGroupWithNormalsAndTextureCoordinates)
{
    ObjTempFolder folder;
    SRecordingHost host;
    ASSERT_EQ(ObjImportRun(host, folder.Write("models/chair.obj", kObjReaderChair)), 0);
    EXPECT_EQ(ObjReaderMeshNames(host), (std::vector<std::string>{"chair_legs_0", "chair_seat_0"}));
    ASSERT_EQ(host.meshes[0].triangles.size(), 2u);
    ASSERT_EQ(host.meshes[1].triangles.size(), 1u);
    for (const SRecordedTriangle& t : host.meshes[0].triangles) {
        EXPECT_TRUE(t.hasNormals && t.hasUVs);
        for (int q = 0; q < 3; ++q) {
            // x is negated; every corner's normal is the file's (0, 0, 1) with x negated.
            EXPECT_LE(t.corners[size_t(3 * q)], 0.0f);
            EXPECT_EQ(t.normals[size_t(3 * q + 2)], 1.0f);
            // (u, v) arrives as (u, 1 - v): each corner's u is -x and its v is 1 - y.
            EXPECT_EQ(t.uvs[size_t(2 * q)], -t.corners[size_t(3 * q)]);
            EXPECT_EQ(t.uvs[size_t(2 * q + 1)], 1.0f - t.corners[size_t(3 * q + 1)]);
        }
        EXPECT_TRUE(ObjReaderHasCorner(t, -1, 0, 0) || ObjReaderHasCorner(t, 0, 1, 0));
    }
    // The quad's diagonal is no edge of the polygon.
    int outer = 0;
    for (const SRecordedTriangle& t : host.meshes[0].triangles)
        outer += t.edges[0] + t.edges[1] + t.edges[2];
    EXPECT_EQ(outer, 4);
    const SRecordedTriangle& seat = host.meshes[1].triangles[0];
    EXPECT_TRUE(seat.hasNormals);
    EXPECT_FALSE(seat.hasUVs);
    EXPECT_TRUE(host.meshes[0].finished && host.meshes[1].finished);
    EXPECT_EQ(host.calls.front(), "begin");
    EXPECT_EQ(host.calls.back(), "end chair 1");
    EXPECT_EQ(host.progress.front(), "Opening file 0/1");
    EXPECT_EQ(host.progress.back(), "Reading file 1/1");
}

TEST(ObjReader, IndicesResolveRelativeToTheTablesReadSoFar)
{
    ObjTempFolder folder;
    std::string text = "o p\n";
    for (int i = 1; i <= 6; ++i)
        text += "v " + std::to_string(i) + " " + std::to_string(i * i) + " 0\n";
    text += "vt 0.1 0.2\nvt 0.3 0.4\nvt 0.5 0.6\n";
    text += "f -3 -2 -1\n"   // positions 4, 5, 6
            "f 0 2 3\n"      // 0 names the first position, as 1 does
            "f 1/4 2/5 3/1\n" // texture 4 and 5 wrap to the first and second
            "f 1/7 2/1 3/1\n" // 7 is outside even after wrapping: the face is dropped
            "f 1/-4 2/1 3/1\n"
            "f 1 2 -7\n"     // before the first position
            "f 4 5 6\n";
    SRecordingHost host;
    ASSERT_EQ(ObjImportRun(host, folder.Write("i.obj", text), kObjByMaterial), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    const auto& t = host.meshes[0].triangles;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_TRUE(ObjReaderHasCorner(t[0], -4, 16, 0) && ObjReaderHasCorner(t[0], -5, 25, 0) &&
                ObjReaderHasCorner(t[0], -6, 36, 0));
    EXPECT_TRUE(ObjReaderHasCorner(t[1], -1, 1, 0) && ObjReaderHasCorner(t[1], -2, 4, 0));
    ASSERT_TRUE(t[2].hasUVs);
    EXPECT_FLOAT_EQ(t[2].uvs[0], 0.1f);
    EXPECT_FLOAT_EQ(t[2].uvs[1], 0.8f);
    EXPECT_FLOAT_EQ(t[2].uvs[2], 0.3f);
    EXPECT_FLOAT_EQ(t[2].uvs[3], 0.6f);
    EXPECT_TRUE(ObjReaderHasCorner(t[3], -4, 16, 0)); // the faces after the dropped ones still come
}

TEST(ObjReader, PolygonShapesAndLineContinuations)
{
    ObjTempFolder folder;
    // A regular 300-gon: its first 256 corners make 254 triangles; the rest of the line is
    // skipped as a statement and the next face still comes.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "v " + std::to_string(std::cos(i * 2 * M_PI / 300)) + " " + std::to_string(std::sin(i * 2 * M_PI / 300)) +
                " 0\n";
    text += "v 0 0 5\nv 1 0 5\nv 2 0 5\n"; // 301-303 collinear
    text += "f";
    for (int i = 1; i <= 300; ++i)
        text += " " + std::to_string(i);
    text += "\nf 1 2 \\\n 3 4\n"  // one quad over two lines
            "f 301 302 303\n"     // collinear: nothing, no error
            "f 1 2\n"             // two corners: nothing
            "fo 1 2 3\n";
    SRecordingHost host;
    ASSERT_EQ(ObjImportRun(host, folder.Write("shapes.obj", text)), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].triangles.size(), 254u + 2u + 1u);
}

TEST(ObjReader, GroupingModesDecideWhichNamesSplitMeshes)
{
    ObjTempFolder folder;
    const std::string file = folder.Write("thing.obj", "o thing\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                       "g part\nusemtl red\nf 1 2 3\n"
                                                       "usemtl blue\nf 1 2 3\n"
                                                       "g\nf 1 2 3\n");
    const struct {
        int32_t mode;
        std::vector<std::string> meshes;
    } cases[] = {
        {kObjByMaterial, {"thing_0", "thing_0"}},                       // "g" has no effect
        {kObjByGroup, {"thing_part_0", "thing__0"}},                    // "usemtl" has no effect
        {kObjByGroupAndMaterial, {"thing_part_0", "thing_part_0", "thing__0"}},
    };
    for (const auto& c : cases) {
        SRecordingHost host;
        ASSERT_EQ(ObjImportRun(host, file, c.mode), 0);
        EXPECT_EQ(ObjReaderMeshNames(host), c.meshes) << c.mode;
    }
    // Without "o", the mesh is named after the file's base name.
    SRecordingHost host;
    ASSERT_EQ(ObjImportRun(host, folder.Write("dir.v2/base.name.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
                           kObjByMaterial),
              0);
    EXPECT_EQ(ObjReaderMeshNames(host), (std::vector<std::string>{"base.name_0"}));
    EXPECT_EQ(host.calls.back(), "end base.name 1");
}

TEST(ObjReader, AMissingNumberStopsReadingAndKeepsWhatCameBefore)
{
    ObjTempFolder folder;
    const struct {
        const char* text;
        size_t triangles;
    } cases[] = {
        {"v 1 2 3\nv 4 5 7\nv 7 8 8\nf 1 2 3\nv 1 2\nf 1 2 3\n", 1},
        {"v 1 2 3\nv 4 5 7\nv 7 8 8\nvt 1\nf 1 2 3\n", 0},
        {"v 1 2 3\nv 4 5 7\nv 7 8 8\nvn 1 2\nf 1//1 2//1 3//1\n", 1},    // a short normal is (0, 0, 1)
        {"v 1 2 3\nv 4 5 7\nv 7 8 8\nf 1 2 3\nf 1 2 9\nf 1 2 3\n", 1},   // beyond the positions: stops
        {"v 1 2 3\nv 4 5 7\nv 7 8 8\nf 1//2 2 3\nf 1 2 3\n", 0},          // a missing normal: stops
        {"v 1 2 3\nv 4 5 7\nv 7 8 8\nv nan 1 2\nf 1 2 3\n", 1},
    };
    for (const auto& c : cases) {
        SRecordingHost host;
        ASSERT_EQ(ObjImportRun(host, folder.Write("stop.obj", c.text)), 0) << c.text;
        EXPECT_EQ(host.TriangleCount(), c.triangles) << c.text;
        EXPECT_EQ(host.calls.back().rfind("end ", 0), 0u) << c.text;
    }
    SRecordingHost host;
    ASSERT_EQ(ObjImportRun(host, folder.Write("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 2\nf 1//1 2//1 3//1\n")), 0);
    ASSERT_EQ(host.TriangleCount(), 1u);
    EXPECT_EQ(host.meshes[0].triangles[0].normals[2], 1.0f);
}

TEST(ObjReader, CancelDiscardsEveryMeshMade)
{
    ObjTempFolder folder;
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 20000; ++i)
        text += "g g" + std::to_string(i % 3) + "\nf 1 2 3\n";
    SRecordingHost host;
    host.cancelAtProgress = 2; // "Opening file", then the first two reports of reading
    EXPECT_EQ(ObjImportRun(host, folder.Write("big.obj", text)), kPlugErrCancelled);
    ASSERT_EQ(host.meshes.size(), 3u);
    for (const auto& m : host.meshes)
        EXPECT_TRUE(m.finished && m.deleted);
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(), [](const std::string& c) { return c.rfind("end", 0) == 0; }), 0);
    // Progress is not reported per statement: a few reports for the whole file.
    SRecordingHost whole;
    ASSERT_EQ(ObjImportRun(whole, folder.Path() + "/big.obj"), 0);
    EXPECT_LE(whole.progress.size(), text.size() / (64 * 1024) + 4);
    EXPECT_EQ(whole.TriangleCount(), 20000u);
}

TEST(ObjReader, OverlongNamesAndTokensAreCut)
{
    ObjTempFolder folder;
    const std::string name(2000, 'n');
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\no " + name + "\ng " + name + "\nusemtl " + name + "\n" +
                             std::string(5000, 'x') + " 1 2 3\nf 1/" + std::string(40, '1') + "/ 2 3\n" +
                             "f 1 2 3 " + std::string(3000, '7') + "\nf 3 2 1\n";
    SRecordingHost host;
    ASSERT_EQ(ObjImportRun(host, folder.Write("long.obj", text)), 0);
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].name, std::string(127, 'n') + "_0");
    // The corner with 40 digits keeps 19 of them: beyond the table, the face is dropped. The
    // corner of 3000 digits is beyond the positions: the hand-over fails and reading stops.
    EXPECT_EQ(host.TriangleCount(), 0u);
}

// Numbers and corners read in place when they end inside the read buffer and byte by byte when
// they run across its end: every place of the buffer's end in the statements reads alike, signs,
// a number cut at 63 characters, a NUL inside a number and signed corners included.
TEST(ObjReader, TokensAcrossTheReadBuffersEndReadAlike)
{
    ObjTempFolder folder;
    // 65 characters: the exponent lies past the 63 kept.
    const std::string longNumber = "1.5" + std::string(60, '0') + "e3";
    const std::string body = "v +1.5 -2.25 " + longNumber + "\nv 4e-1\t5.5 -6\nv 7 8 9.75\nv 1.5" + std::string(1, '\0') +
                             "9 2 3\nvt 0.25 +0.5\nvt 1 0\nvn 0 0 -1\nf 1/1/1 2/2/1 3/1/1 4/2/1\nf -1/-1/-1 -2//-1 -3\n" +
                             // a line too long for the look for its end
                             "v 1" + std::string(150, ' ') + std::string(150, '\t') + "2 3.5\nf -1 -2 -3\n";
    const auto read = [&](size_t lead) {
        SRecordingHost host;
        // A comment line of lead bytes before the statements.
        const std::string text = lead == 0 ? body : "#" + std::string(lead - 2, 'c') + "\n" + body;
        EXPECT_EQ(ObjImportRun(host, folder.Write("edge.obj", text)), 0) << lead;
        std::vector<SRecordedTriangle> all;
        for (const auto& m : host.meshes)
            all.insert(all.end(), m.triangles.begin(), m.triangles.end());
        return all;
    };
    const std::vector<SRecordedTriangle> within = read(0);
    ASSERT_EQ(within.size(), 4u);
    EXPECT_TRUE(ObjReaderHasCorner(within[3], -1.0f, 2.0f, 3.5f));
    EXPECT_TRUE(ObjReaderHasCorner(within[0], -1.5f, -2.25f, 1.5f) || ObjReaderHasCorner(within[1], -1.5f, -2.25f, 1.5f));
    const size_t buffer = ObjTextStream::kBufferBytes;
    for (size_t lead = buffer - body.size() - 1; lead <= buffer + 1; ++lead) {
        const std::vector<SRecordedTriangle> across = read(lead);
        ASSERT_EQ(across.size(), within.size()) << lead;
        for (size_t t = 0; t < within.size(); ++t) {
            EXPECT_EQ(across[t].corners, within[t].corners) << lead << " " << t;
            EXPECT_EQ(across[t].normals, within[t].normals) << lead << " " << t;
            EXPECT_EQ(across[t].uvs, within[t].uvs) << lead << " " << t;
        }
    }
}

TEST(ObjReader, DamagedFilesNeverCrash)
{
    ObjTempFolder folder;
    const std::string source = kObjReaderChair + "f -1/-1/-1 -2/-2/-1 -3/-3/-1\nvt 0.5\nf 1/1/1 2/2/1 3/3/1\n";
    for (size_t cut = 0; cut <= source.size(); ++cut) {
        SRecordingHost host;
        const int32_t result = ObjImportRun(host, folder.Write("cut.obj", source.substr(0, cut)));
        EXPECT_TRUE(result == 0 || result == kPlugErrOpen) << cut;
    }
    std::mt19937 random(7);
    const char alphabet[] = "vtnfog/-\\# \n\r\t0123456789.e";
    for (int round = 0; round < 300; ++round) {
        std::string damaged = source;
        for (int k = 0; k < 8; ++k)
            damaged[random() % damaged.size()] =
                round % 2 ? char(random() % 256) : alphabet[random() % (sizeof(alphabet) - 1)];
        SRecordingHost host;
        const int32_t result = ObjImportRun(host, folder.Write("damaged.obj", damaged));
        EXPECT_TRUE(result == 0 || result == kPlugErrOpen) << round;
    }
}

TEST(ObjCorner, FieldsKeepDigitsAndMinusSigns)
{
    const struct {
        const char* token;
        int32_t p, t, n;
    } cases[] = {
        {"3", 2, kObjNoIndex, kObjNoIndex},
        {"3/4/5", 2, 3, 4},
        {"3//5", 2, kObjNoIndex, 4},
        {"3/4", 2, 3, kObjNoIndex},
        {"-1/-2/-3", -1, -2, -3},
        {"0/0/0", 0, 0, 0},
        {"1/2/3/4", 0, 1, 2},
        {"1/2/3/", 0, 1, 2},
        {"/5/", kObjNoIndex, 4, kObjNoIndex},
        {"123456789/1000000000/7", 123456788, 999999999, 6},
        {"x1y2", 11, kObjNoIndex, kObjNoIndex},
        {"", kObjNoIndex, kObjNoIndex, kObjNoIndex},
        {"-", 0, kObjNoIndex, kObjNoIndex},
        {"99999999999999999999", INT32_MAX - 1, kObjNoIndex, kObjNoIndex},
        {"-99999999999999999999", INT32_MIN, kObjNoIndex, kObjNoIndex},
    };
    for (const auto& c : cases) {
        int32_t p, t, n;
        ParseObjCorner(c.token, p, t, n);
        EXPECT_EQ(p, c.p) << c.token;
        EXPECT_EQ(t, c.t) << c.token;
        EXPECT_EQ(n, c.n) << c.token;
    }
}

} // namespace

// The reader's numbers are std::from_chars's to the bit, with the same end and error: short
// decimals worked out by the reader, everything else handed on.
TEST(ObjNumber, EveryNumberIsStdFromCharsToTheBit)
{
    std::vector<std::string> texts = {"0",          "-0",         "-0.000000", "1.",         "1.5x",       ".5",
                                      "-.5",        "-",          "",          "16777216",   "16777217",   "0.0000000001",
                                      "0.00000000001", "999999999", "1234567890", "123456.789", "1.5e3",     "1.5E",
                                      "1e",         "nan",        "inf",       "-inf",       "0x1p3",      "1+2",
                                      "3.4028235e38", "1e-46",    "0.099833",  "-0.963558",  "7..5",       "12/3"};
    std::mt19937 random(11);
    const char alphabet[] = "0123456789.-eE+x";
    for (int round = 0; round < 200000; ++round) {
        std::string t;
        if (round % 4 == 0) {
            for (int k = int(random() % 12); k >= 0; --k)
                t += alphabet[random() % (sizeof(alphabet) - 1)];
        } else {
            // A decimal as files write them: a sign, up to eight whole digits and ten after the point.
            if (random() % 2)
                t += '-';
            for (int k = int(random() % 8); k >= 0; --k)
                t += char('0' + random() % 10);
            t += '.';
            for (int k = int(random() % 11); k > 0; --k)
                t += char('0' + random() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        float ours = -7.0f, theirs = -7.0f;
        const auto a = ParseObjNumber(t.data(), t.data() + t.size(), ours);
        const auto b = std::from_chars(t.data(), t.data() + t.size(), theirs);
        ASSERT_EQ(a.ptr - t.data(), b.ptr - t.data()) << t;
        ASSERT_EQ(int(a.ec), int(b.ec)) << t;
        uint32_t x, y;
        std::memcpy(&x, &ours, 4);
        std::memcpy(&y, &theirs, 4);
        ASSERT_EQ(x, y) << t;
    }
}

// A line's numbers read at once, in place where the line ends inside the buffer, read as one
// number after another does: the same values to the bit, the same count, the same bytes consumed.
TEST(ObjNumber, ALinesNumbersAtOnceReadAsOneAfterAnother)
{
    std::mt19937 random(5);
    const char alphabet[] = "0123456789.-eE+x";
    std::string text;
    for (int line = 0; line < 60000; ++line) {
        for (int k = int(random() % 4); k >= 0; --k) {
            text += random() % 3 ? " " : random() % 2 ? "\t" : "  \t ";
            if (random() % 5 == 0) {
                for (int c = int(random() % 12); c >= 0; --c)
                    text += alphabet[random() % (sizeof(alphabet) - 1)];
            } else {
                if (random() % 2)
                    text += '-';
                for (int c = int(random() % 8); c >= 0; --c)
                    text += char('0' + random() % 10);
                if (random() % 4) {
                    text += '.';
                    for (int c = int(random() % 10); c > 0; --c)
                        text += char('0' + random() % 10);
                }
            }
            if (random() % 50 == 0)
                text += std::string(1, '\0') + "7";
        }
        text += random() % 20 ? "\n" : random() % 2 ? "\r\n" : std::string(300, ' ') + "1\n";
    }
    FILE* a = std::tmpfile();
    FILE* b = std::tmpfile();
    ASSERT_TRUE(a && b);
    std::fwrite(text.data(), 1, text.size(), a);
    std::fwrite(text.data(), 1, text.size(), b);
    std::rewind(a);
    std::rewind(b);
    ObjTextStream one(a), all(b);
    for (int line = 0; one.Peek() != EOF; ++line) {
        float each[3] = {-7, -7, -7}, atOnce[3] = {-7, -7, -7};
        int count = 0;
        while (count < 3 && ReadObjFloat(one, each[count]))
            ++count;
        ASSERT_EQ(ReadObjFloats(all, atOnce, 3), count) << line;
        ASSERT_EQ(std::memcmp(each, atOnce, sizeof(float) * size_t(count)), 0) << line;
        ASSERT_EQ(all.Position(), one.Position()) << line;
        SkipObjLine(one);
        SkipObjLine(all);
    }
    std::fclose(a);
    std::fclose(b);
}
