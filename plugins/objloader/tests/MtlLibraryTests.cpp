/*
 * Feeds hand-written MTL libraries to the OBJ import and compares what the recording host was told
 * (attribute values, colours, map loads and applications) with numbers worked out by hand. The
 * import tests write a library and an OBJ file into a temporary folder, set the host's answers,
 * and only then run ObjImportRun, which meets those answers while it runs. The last test leaves
 * the host out and gives ReadMtlStream an open file and a table, so that damaged text can be tried
 * at many lengths.
 */
#include "plugins/objloader/MtlLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugins/common/MissingFileLocator.h"
#include "plugins/objloader/tests/ObjFixtures.h"

namespace {

// One triangle per material, each in a mesh of its own.
std::string MtlTestObj(const std::string& library, std::initializer_list<const char*> materials)
{
    // The three vertices are shared and the faces are identical, so the meshes differ in material
    // alone. The library name goes in as given, relative to the folder of the OBJ file.
    std::string text = "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (const char* m : materials)
        text += std::string("usemtl ") + m + "\nf 1 2 3\n";
    return text;
}

TEST(MtlLibrary, ValuesReachTheMeshOfTheirMaterial)
{
    ObjTempFolder folder;
    // "plain" shows the defaults, and "skipped" must come out with the same numbers, so its
    // statements change none of the values compared. The single Kd number of "grey" fills all
    // three components: 0.4 * 255 = 102.
    folder.Write("m/lib.mtl", "# library\n"
                              "Ns 500\nKd 9 9 9\n#dif_amt 0.1\n" // before any newmtl: no effect
                              "newmtl plain\n"
                              "newmtl shiny\nNs 0\n"
                              "newmtl dull\nNs 1000\n"
                              "newmtl half\nNs 500\nKa 1 1 1\nKd 1 0 0\nd 0.25\nTf 1 0.5 0\n"
                              "newmtl amounts\nKa 1 0.5 0\nKd 1 0 0\n#dif_amt 0.5\n#amb_amt 1\n#bump_amt 0.2 rest\n"
                              "newmtl grey\n\tKd 0.4\n"
                              "newmtl skipped\nTr 0.5\nNi 1.45\nKe 1 1 1\nmap_d a.png\nmap_bump b.png\nillum 2\n");
    SRecordingHost host;
    ASSERT_EQ(ObjImportRun(host, folder.Write("m/model.obj",
                                              MtlTestObj("lib.mtl", {"plain", "shiny", "dull", "half", "amounts",
                                                                     "grey", "skipped", "unknown"}))),
              0);
    // This check is fatal because the loop and the lines after it index meshes up to 7.
    ASSERT_EQ(host.meshes.size(), 8u);
    // Expected values are fractions times 255. In "half", Ns 500 gives 255 * (1 - 500 / 1000) =
    // 127.5, kept as the integer 127, and d 0.25 gives 255 * (1 - 0.25) = 191.25. Its Ka 1 1 1
    // still leaves ambient at 0, because no #amb_amt raises the ambient level. In "amounts" the
    // amount scales the colour as well as setting the level: Kd 1 with 0.5 gives 127.5, and
    // #bump_amt 0.2 gives 51 with the text after the number ignored.
    const struct {
        size_t mesh;
        int32_t exponent;
        float transparency;
        std::array<double, 3> ambient, diffuse, filter;
        float diffuseLevel, ambientLevel, bump;
    } cases[] = {
        {0, 255, 0, {0, 0, 0}, {127.5, 127.5, 127.5}, {76.5, 76.5, 76.5}, 255, 0, 0},
        {1, 255, 0, {0, 0, 0}, {127.5, 127.5, 127.5}, {76.5, 76.5, 76.5}, 255, 0, 0},
        {2, 0, 0, {0, 0, 0}, {127.5, 127.5, 127.5}, {76.5, 76.5, 76.5}, 255, 0, 0},
        {3, 127, 191.25f, {0, 0, 0}, {255, 0, 0}, {255, 127.5, 0}, 255, 0, 0},
        {4, 255, 0, {255, 127.5, 0}, {127.5, 0, 0}, {76.5, 76.5, 76.5}, 127.5f, 255, 51},
        {5, 255, 0, {0, 0, 0}, {102, 102, 102}, {76.5, 76.5, 76.5}, 255, 0, 0},
        {6, 255, 0, {0, 0, 0}, {127.5, 127.5, 127.5}, {76.5, 76.5, 76.5}, 255, 0, 0},
    };
    for (const auto& c : cases) {
        // One Ns value is expected in all three attributes.
        for (int32_t attribute : {10, 11, 12})
            EXPECT_EQ(host.Value(c.mesh, attribute), c.exponent) << c.mesh;
        EXPECT_FLOAT_EQ(host.ObjectValue(c.mesh, 7), c.transparency) << c.mesh;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(host.Color(c.mesh, 1)[size_t(k)], c.ambient[size_t(k)], 1e-4) << c.mesh;
            EXPECT_NEAR(host.Color(c.mesh, 2)[size_t(k)], c.diffuse[size_t(k)], 1e-4) << c.mesh;
            EXPECT_NEAR(host.Color(c.mesh, 4)[size_t(k)], c.filter[size_t(k)], 1e-4) << c.mesh;
        }
        EXPECT_FLOAT_EQ(host.ObjectValue(c.mesh, 5), c.diffuseLevel) << c.mesh;
        EXPECT_FLOAT_EQ(host.ObjectValue(c.mesh, 4), c.ambientLevel) << c.mesh;
        EXPECT_NEAR(host.ObjectValue(c.mesh, 11), c.bump, 1e-4) << c.mesh;
    }
    // A material no library has keeps the defaults: no value is set.
    EXPECT_TRUE(host.meshes[7].colors.empty());
    // NaN marks a value that was not set. It compares unequal even to itself, so the test needs
    // isnan.
    EXPECT_TRUE(std::isnan(host.ObjectValue(7, 7)));
    // The lower-case map statements are not maps.
    EXPECT_TRUE(host.loads.empty());
}

TEST(MtlLibrary, MapsLoadBesideTheObjFileWithTheirChannelsAndComponents)
{
    ObjTempFolder folder;
    SRecordingHost host;
    // "all" is named twice, yet its maps must be applied once: six applications, all on mesh 0.
    const std::string obj = folder.Write("m/model.obj", MtlTestObj("lib.mtl", {"all", "second", "second2", "all"}));
    // The second material's picture is declined; a third mesh of the same picture is not asked.
    folder.Write("m/lib.mtl", "newmtl all\n"
                              "map_Ka amb.png\nmap_Kd tex\\wood grain.png  \nmap_Ks \"spec map.png\"\n"
                              "map_D /abs/alpha.png\nmap_Bump -bm 0.5 bump.png\nrefl -type sphere refl.png\n"
                              "newmtl second\nmap_Kd missing.png\nnewmtl second2\nmap_Kd missing.png\n");
    const std::string base = folder.Path() + "/m/";
    // Answers are looked up by the full path the import asks for, so the key needs the folder of
    // the OBJ file in front.
    host.loadAnswers[base + "missing.png"] = kPlugErrCancelled;
    ASSERT_EQ(ObjImportRun(host, obj), 0);
    // The order of the loads is checked too. A backslash becomes a slash, trailing spaces and
    // quotes go, and an absolute path stays as it is. "-type sphere" is dropped from the
    // reflection map, while "-bm 0.5" stays part of the bump map's name.
    EXPECT_EQ(host.loads, (std::vector<std::string>{base + "amb.png", base + "tex/wood grain.png", base + "spec map.png",
                                                    "/abs/alpha.png", base + "-bm 0.5 bump.png", base + "refl.png",
                                                    base + "missing.png"}));
    // Seven pictures were asked for and one was declined, which leaves six applications and does
    // not fail the import.
    ASSERT_EQ(host.applied.size(), 6u);
    // In the order of the loads: the first four maps carry a second, high bit beside their
    // channel, the bump and reflection maps a single bit.
    const uint32_t channels[6] = {0x2 | 0x10000000, 0x8 | 0x20000000, 0x20 | 0x40000000,
                                  0x40 | 0x80000000, 0x1000, 0x400};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(host.applied[i].mesh, 0);
        EXPECT_EQ(host.applied[i].channels, channels[i]) << i;
        EXPECT_EQ(host.applied[i].mapping[0], 2);
        EXPECT_EQ(host.applied[i].mapping[1], 64);
    }
    // Levels of the mapped channels go to full before their maps.
    for (int32_t attribute : {1, 3, 5, 13})
        EXPECT_EQ(host.Value(0, attribute), 255) << attribute;
    // Mesh 1 has its level at full although its picture was declined, since the level is set
    // before the load.
    EXPECT_EQ(host.Value(1, 3), 255);
}

TEST(MtlLibrary, FailuresOfTheHostAndOfTheLibrary)
{
    ObjTempFolder folder;
    folder.Write("lib.mtl", "newmtl a\nmap_Kd a.png\nmap_Bump b.png\n");
    const std::string obj = folder.Write("model.obj", MtlTestObj("lib.mtl", {"a", "a2"}));
    {
        // A bump picture whose alpha cannot be made is skipped.
        SRecordingHost host;
        // Only the bump map needs an alpha, so a.png is still applied and the count is 1. Material
        // "a2" is in no library and adds none.
        host.alphaAnswer = kPlugErrMemory;
        ASSERT_EQ(ObjImportRun(host, obj), 0);
        EXPECT_EQ(host.applied.size(), 1u);
    }
    {
        // A map the host cannot apply ends the application and is the import's answer.
        SRecordingHost host;
        host.applyAnswer = kPlugErrFailed;
        EXPECT_EQ(ObjImportRun(host, obj), kPlugErrFailed);
        // The failure on a.png stops the work before b.png is asked for. The mesh is still
        // finished and kept.
        EXPECT_EQ(host.loads.size(), 1u);
        EXPECT_TRUE(host.meshes[0].finished && !host.meshes[0].deleted);
    }
    // A damaged library (a number missing, a "newmtl" without a name) ends only itself: the
    // geometry after "mtllib" is read and the materials read before the damage apply. A library
    // that is nowhere lets reading go on too.
    const struct {
        const char* library;
        const char* name;
        size_t triangles;
        bool red;
    } cases[] = {
        {"newmtl a\nKd 1 0 0\nNs\n", "lib.mtl", 2, true},
        {"newmtl\n", "lib.mtl", 2, false},
        {"newmtl a\nKd 1 0 0\n", "nowhere.mtl", 2, false},
        {"newmtl a\nKd 1 0 0\n", "\"lib.mtl\"", 2, true},
    };
    for (const auto& c : cases) {
        folder.Write("lib.mtl", c.library);
        // The first face comes before "mtllib" and the second after it, so a count of 1 + 1 = 2
        // shows that reading went on. Material "a" is also in use before its library is read, and
        // must still receive its colour.
        const std::string text = std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\nmtllib ") + c.name +
                                 "\nf 1 2 3\n";
        SRecordingHost host;
        ASSERT_EQ(ObjImportRun(host, folder.Write("stop.obj", text)), 0) << c.library;
        EXPECT_EQ(host.TriangleCount(), 1u + (c.triangles ? 1u : 0u)) << c.library;
        if (c.red) {
            EXPECT_NEAR(host.Color(0, 2)[0], 255.0, 1e-4) << c.library;
        }
    }
}

TEST(MtlLibrary, DamagedLibrariesNeverCrash)
{
    ObjTempFolder folder;
    const std::string library = "newmtl a\nNs 96.07\nKa 1 1 1\nKd 0.8 0.8 0.8\nKs 0.5 0.5 0.5\nNi 1.45\nd 1\n"
                                "illum 2\nmap_Kd tex.png\nrefl -type sphere r.png\n#refl_amt 0.5\n";
    // The upper bound is inclusive, so the cuts run from an empty file to the whole library. A cut
    // after "Ns" lacks its number, while one after "Ns 9" still has a valid one, hence either
    // result is accepted.
    for (size_t cut = 0; cut <= library.size(); ++cut) {
        MtlLibraryTable table;
        const std::string path = folder.Write("cut.mtl", library.substr(0, cut));
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        const EMtlResult result = ReadMtlStream(file, table);
        // ReadMtlStream leaves the file open; closing it is up to the caller.
        std::fclose(file);
        EXPECT_TRUE(result == kMtlOk || result == kMtlFormatError) << cut;
        EXPECT_LE(table.materials.size(), 1u);
    }
    MtlLibraryTable table;
    // Each line breaks a different limit: the name is cut to 255 characters, the path is too long
    // for its buffer and becomes empty, and the unknown 900-character keyword is passed over. None
    // of them is a format error.
    const std::string path = folder.Write("long.mtl", "newmtl " + std::string(3000, 'n') + "\nmap_Kd " +
                                                          std::string(600, 'p') + "\n" + std::string(900, 'K') + "\n");
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadMtlStream(file, table), kMtlOk);
    std::fclose(file);
    ASSERT_EQ(table.materials.size(), 1u);
    EXPECT_EQ(table.materials[0].name.size(), 255u);
    EXPECT_TRUE(table.materials[0].maps[1].empty()); // a path line beyond 255 characters
}

} // namespace
