// The import driver and the plug-in: header and probe checks, the two phases, progress,
// cancelling, the message of a failed parse, and damaged files cut at every length.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/PlugInApplication.h"
#include "plugins/vrmlloader/VrmlImport.h"
#include "plugins/vrmlloader/tests/VrmlFixtures.h"

namespace {

// The application's services as the import reaches them: Shift and the message box.
struct ImportApplication {
    // A function-local static, because the lambdas in the services table capture nothing and so
    // can reach only static state. The list outlives each ImportApplication, which is why the
    // constructor empties it.
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    // Returned by reference so that a test can press or release the key by assignment, as in
    // application.Shift() = true.
    static bool& Shift()
    {
        static bool shift = false;
        return shift;
    }
    // Resets the state an earlier test may have left before the services become reachable. The
    // statics are shared, so a test holds one instance at a time: a second would clear the first
    // one's messages, and its destructor would unregister the services for both.
    ImportApplication()
    {
        Messages().clear();
        Shift() = false;
        // Captureless lambdas convert to the plain function pointers of the table. Static storage
        // keeps the registered address valid after this constructor returns.
        static const SPlugInApplication services = {[] { return int32_t(Shift()); },
                                                   [](const char* text) { Messages().emplace_back(text); }};
        SetPlugInApplication(&services);
    }
    // Unregisters the table, so the lambdas are no longer called for a later test that sets up no
    // application.
    ~ImportApplication() { SetPlugInApplication(nullptr); }
};

// Gives three objects: the cube, one triangle mesh, and the cube again through USE. The tests also
// depend on its first line being 17 bytes long with the line feed, and on its tree having five
// nodes.
const char kImportScene[] = "#VRML V1.0 ascii\n"
                            "Separator {\n"
                            "  DEF Box Cube { width 1 }\n"
                            "  Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                            "  IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n"
                            "}\n"
                            "USE Box\n";

// Blanks and tabs between the three words may vary and a carriage return may end the line. Other
// letter case, text after the last word, a byte order mark or a blank line in front are refused
// with kPlugErrOpen.
TEST(VrmlImport, TheFirstLineMustBeTheVrml1Header)
{
    const struct {
        const char* head;
        int32_t result;
    } cases[] = {
        {"#VRML V1.0 ascii\n", 0},
        {"#VRML\tV1.0 \t ascii\r\n", 0},
        {"#VRML V1.0 ascii", 0},
        {"#VRML V2.0 utf8\n", kPlugErrOpen},
        {"#vrml V1.0 ascii\n", kPlugErrOpen},
        {"#VRML V1.0 ascii # exported\n", kPlugErrOpen},
        {"#VRML V1.0 asciix\n", kPlugErrOpen},
        {"\xEF\xBB\xBF#VRML V1.0 ascii\n", kPlugErrOpen},
        {"\n#VRML V1.0 ascii\n", kPlugErrOpen},
        {"", kPlugErrOpen},
    };
    ImportApplication application;
    VrmlTempFolder folder;
    for (const auto& c : cases) {
        SVrmlHost host;
        // The line feed added here ends the heads that have none, so the empty head tests an empty
        // first line and not an empty file. The cube behind it makes acceptance visible: one
        // object if the header passed, none if it did not.
        const std::string path = folder.Write("head.wrl", std::string(c.head) + "\nCube { }\n");
        EXPECT_EQ(ImportVrmlFile(&host.table, path.c_str()), c.result) << c.head;
        EXPECT_EQ(host.objects.size(), c.result == 0 ? 1u : 0u) << c.head;
    }
    SVrmlHost host;
    // A missing file and a folder in place of a file answer kPlugErrFile, which keeps them apart
    // from a readable file with the wrong header.
    EXPECT_EQ(ImportVrmlFile(&host.table, (folder.path + "/missing.wrl").c_str()), kPlugErrFile);
    EXPECT_EQ(ImportVrmlFile(&host.table, folder.path.c_str()), kPlugErrFile);
    // Header and file failures are reported by the return value alone; the message box belongs to
    // a failed parse.
    EXPECT_TRUE(application.Messages().empty());
}

TEST(VrmlImport, ASceneIsReadThenConverted)
{
    ImportApplication application;
    VrmlTempFolder folder;
    SVrmlHost host;
    const std::string path = folder.Write("scene.wrl", kImportScene);
    ASSERT_EQ(ImportVrmlFile(&host.table, path.c_str()), 0);
    // One cube from the DEF and one from the USE, which makes an object of its own.
    EXPECT_EQ(host.OfType(VrmlType("cube")).size(), 2u);
    EXPECT_EQ(host.Meshes().size(), 1u);
    // Objects are stored in the order they are made, so index 0 is the DEF'd cube, and it carries
    // the DEF name.
    EXPECT_EQ(host.objects[0].name, "Box");
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "end VRML Group 1"), 1);
    // Reading reports bytes of the file, converting nodes visited against nodes of the tree (the
    // USE and its cube count both), and the display closes.
    const std::string size = std::to_string(sizeof(kImportScene) - 1);
    // The first report comes before any byte is counted. The size leaves out the terminating zero
    // that sizeof includes, as that byte is not in the file.
    EXPECT_EQ(host.progress.front(), "Reading file 0/" + size);
    // 17 bytes is the header line with its line feed, so this report falls at the end of the first
    // line.
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "Reading file 17/" + size), host.progress.end());
    // The five tree nodes are Separator, Cube, Coordinate3, IndexedFaceSet and USE. Visiting the
    // cube again through the USE makes six visits, so the first number can pass the second.
    EXPECT_NE(std::find(host.progress.begin(), host.progress.end(), "Converting objects 6/5"), host.progress.end());
    EXPECT_EQ(host.progress.back(), "(close) 0/0");
    EXPECT_TRUE(application.Messages().empty());
    // Without Shift the second object stays unlinked, which the host stores as parent -1.
    EXPECT_EQ(host.objects[1].parent, -1);

    // With Shift held every object after the first is linked to the one before it.
    application.Shift() = true;
    // A fresh host, since the first one still holds its three objects and the parent indices are
    // counted per host.
    SVrmlHost linked;
    ASSERT_EQ(ImportVrmlFile(&linked.table, path.c_str()), 0);
    EXPECT_EQ(linked.objects[1].parent, 0);
}

TEST(VrmlImport, FailuresOfTheReadingPhase)
{
    ImportApplication application;
    VrmlTempFolder folder;
    {
        // A syntax error mid-file: what came before stays, the half-read cone included; the
        // message is shown once; 0.
        SVrmlHost host;
        // The error is the field radius: a Cone knows bottomRadius only. The first Cube, the
        // Sphere and the Cone make the three objects, and the Cube after the error is never
        // reached.
        const std::string path =
            folder.Write("broken.wrl", "#VRML V1.0 ascii\nCube { }\nSeparator { Sphere { } Cone { radius 2 } }\nCube { }\n");
        EXPECT_EQ(ImportVrmlFile(&host.table, path.c_str()), 0);
        EXPECT_EQ(host.objects.size(), 3u);
        EXPECT_EQ(application.Messages(), (std::vector<std::string>{"Parsing error"}));
    }
    {
        // Escape while reading: nothing made, nothing shown.
        application.Messages().clear();
        SVrmlHost host;
        // The second report still belongs to the reading phase, which makes five reports for this
        // same text, so the import ends before any conversion starts.
        host.cancelAtProgress = 2;
        const std::string path = folder.Write("long.wrl", "#VRML V1.0 ascii\nCube { }\nCube { }\nCube { }\n");
        EXPECT_EQ(ImportVrmlFile(&host.table, path.c_str()), 0);
        EXPECT_TRUE(host.objects.empty());
        EXPECT_TRUE(application.Messages().empty());
    }
    {
        // Escape while converting: the conversion's answer, the objects so far stay.
        SVrmlHost host;
        host.cancelAtProgress = 8; // five lines, the opening report, two nodes
        const std::string path = folder.Write("long.wrl", "#VRML V1.0 ascii\nCube { }\nCube { }\nCube { }\n");
        // Cancelling the conversion passes its own answer through, while cancelling the reading
        // above answers 0.
        EXPECT_EQ(ImportVrmlFile(&host.table, path.c_str()), 24);
        // The cancel falls on the report of the second node, before that node's cube is made, so
        // only the first cube exists.
        EXPECT_EQ(host.objects.size(), 1u);
    }
    // All three bodies parse without an error but leave no tree. Unknown nodes are skipped with
    // everything in their braces, so the Cube inside MyNode makes no object either.
    for (const char* body : {"", "# nothing\n", "MyNode { Cube { } }\nOther { }\n"}) {
        SVrmlHost host;
        const std::string path = folder.Write("empty.wrl", std::string("#VRML V1.0 ascii\n") + body);
        EXPECT_EQ(ImportVrmlFile(&host.table, path.c_str()), kPlugErrNullArg) << body;
    }
    {
        application.Messages().clear();
        SVrmlHost host;
        // The image announces 2 x 2 = 4 pixels and gives three. The parser has a reason of its own
        // for this, but the user sees the same text as for a syntax error, and the cube read
        // before it is still converted.
        const std::string path = folder.Write("image.wrl", "#VRML V1.0 ascii\nCube { }\nTexture2 { image 2 2 1 0 0 0 }\n");
        EXPECT_EQ(ImportVrmlFile(&host.table, path.c_str()), 0);
        EXPECT_EQ(host.objects.size(), 1u);
        EXPECT_EQ(application.Messages(), (std::vector<std::string>{"Parsing error"}));
    }
}

// None of these paths has to exist. Letter case is ignored, only the last extension counts, so
// car.wrl.gz is refused, and a bare .wrl is refused because no name stands before the dot.
TEST(VrmlImport, TheProbeLooksAtTheExtensionOnly)
{
    const struct {
        const char* path;
        bool yes;
    } cases[] = {
        {"/models/car.wrl", true}, {"CAR.WRL", true},     {"a.Wrl", true},         {".wrl", false},
        {"car.wrl.gz", false},     {"car.vrml", false},   {"carwrl", false},       {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VrmlProbePath(c.path), c.yes) << c.path;
}

// Every cut of a file and damaged bytes, through the whole import: no crash, no hang, and an
// answer of the import's own.
TEST(VrmlImport, CutAndDamagedFilesAreImportedAsFarAsTheyGo)
{
    ImportApplication application;
    VrmlTempFolder folder;
    // The added nodes parse but hold values the conversion must withstand: point index 9 with four
    // points, a last face without its closing -1, normal index 5 with one normal, a child number
    // far past the single child, a huge angle and a direction of length zero.
    const std::string scene = std::string(kImportScene) +
                              "Texture2 { image 2 1 4 0xFF0000FF 0x00FF0080 }\n"
                              "TextureCoordinate2 { point [ 0 0, 1 0, 0 1 ] }\n"
                              "Normal { vector [ 0 0 1 ] } NormalBinding { value PER_FACE_INDEXED }\n"
                              "Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
                              "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1, 3, 9, 1 ] normalIndex [ 0, 5 ] "
                              "textureCoordIndex [ 0, 1, 2, 0, -1 ] }\n"
                              "Switch { whichChild 2147483647 Cube { } }\n"
                              "SpotLight { cutOffAngle 1e300 direction 0 0 0 }\n";
    // The last round uses the whole scene, as n may equal its size. Cuts of 1 to 15 bytes leave
    // the header incomplete and answer kPlugErrOpen; a cut behind the header but before any node
    // leaves no tree and answers kPlugErrNullArg.
    for (size_t n = 0; n <= scene.size(); ++n) {
        SVrmlHost host;
        const std::string path = folder.Write("cut.wrl", scene.substr(0, n));
        const int32_t result = ImportVrmlFile(&host.table, path.c_str());
        EXPECT_TRUE(result == 0 || result == kPlugErrOpen || result == kPlugErrNullArg) << n << " " << result;
    }
    // A fixed seed gives the same damage on every run, so a failing round can be repeated. The
    // arithmetic is unsigned and wraps by definition.
    uint32_t seed = 171;
    for (int round = 0; round < 300; ++round) {
        std::string damaged = scene;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Starting at byte 17 keeps the header line whole; otherwise many rounds would end at
            // the header check and never reach the parser. The position comes from the bits above
            // the lowest eight, the new byte from the top eight.
            const size_t at = 17 + (seed >> 8) % (damaged.size() - 17);
            damaged[at] = char(seed >> 24);
        }
        SVrmlHost host;
        host.keepProgress = false;
        (void)ImportVrmlFile(&host.table, folder.Write("damaged.wrl", damaged).c_str());
    }
}

// Layouts other programs write: cameras, lines, points and text (kinds without keyword, skipped
// whole), CR LF line ends and tabs, numbers with exponents, per-face materials, a texture beside
// the file, one object per DEF'd Separator.
TEST(VrmlImport, AnExportersSceneImportsAsItsObjects)
{
    ImportApplication application;
    VrmlTempFolder folder;
    std::string scene =
        "#VRML V1.0 ascii\r\n"
        "\r\n"
        "Separator {\r\n"
        "\tInfo { string \"exported 2026-12-19\" }\r\n"
        "\tPerspectiveCamera { position 0 0 10 orientation 0 0 1 0 focalDistance 10 heightAngle 0.785 }\r\n"
        "\tDirectionalLight { direction 0.0e+00 -1.000000e+00 0.0 }\r\n"
        "\tDEF Object1 Separator {\r\n"
        "\t\tTransform { translation 1.500000e+00 0 -2.5E-01 scaleFactor 1 1 1 }\r\n"
        "\t\tMaterial {\r\n"
        "\t\t\tambientColor [ 0.2 0.2 0.2, 0.1 0.1 0.1 ]\r\n"
        "\t\t\tdiffuseColor [ 0.8 0.1 0.1, 0.1 0.8 0.1 ]\r\n"
        "\t\t\tspecularColor [ 0 0 0, 0 0 0 ]\r\n"
        "\t\t\temissiveColor [ 0 0 0, 0 0 0 ]\r\n"
        "\t\t\tshininess [ 0.2, 0.2 ]\r\n"
        "\t\t\ttransparency [ 0, 0 ]\r\n"
        "\t\t}\r\n"
        "\t\tMaterialBinding { value PER_FACE_INDEXED }\r\n"
        "\t\tShapeHints { vertexOrdering COUNTERCLOCKWISE shapeType SOLID faceType CONVEX creaseAngle 0.5 }\r\n"
        "\t\tTexture2 { filename \"crate.bmp\" wrapS REPEAT wrapT REPEAT }\r\n"
        "\t\tCoordinate3 { point [\r\n"
        "\t\t\t-1 -1 0,\t1 -1 0,\t1 1 0,\t-1 1 0,\r\n"
        "\t\t] }\r\n"
        "\t\tTextureCoordinate2 { point [ 0 0, 1 0, 1 1, 0 1 ] }\r\n"
        "\t\tIndexedFaceSet {\r\n"
        "\t\t\tcoordIndex [ 0, 1, 2, -1,\r\n\t\t\t\t0, 2, 3, -1 ]\r\n"
        "\t\t\tmaterialIndex [ 0, 1 ]\r\n"
        "\t\t\ttextureCoordIndex [ 0, 1, 2, -1, 0, 2, 3, -1 ]\r\n"
        "\t\t}\r\n"
        "\t\tIndexedLineSet { coordIndex [ 0, 1, -1 ] }\r\n"
        "\t\tPointSet { startIndex 0 numPoints 4 }\r\n"
        "\t}\r\n"
        "\tDEF Label Separator { FontStyle { size 2 family SANS } AsciiText { string \"Crate\" } }\r\n"
        "\tSeparator { Translation { translation 0 3 0 } USE Object1 }\r\n"
        "}\r\n";
    SVrmlHost host;
    folder.Write("crate.bmp", "x");
    // The file on disk holds a single letter and no picture. Its one pixel comes from this table,
    // keyed by the scene's folder plus the bare name in the filename field.
    host.files[folder.path + "/crate.bmp"] = {0x00808080u};
    ASSERT_EQ(ImportVrmlFile(&host.table, folder.Write("export.wrl", scene).c_str()), 0);
    EXPECT_TRUE(application.Messages().empty());
    // The DirectionalLight is converted; the camera, line set, point set and text in the same
    // scene raise no message.
    EXPECT_EQ(host.OfType(VrmlType("sunl")).size(), 1u);
    const std::vector<int> meshes = host.Meshes();
    ASSERT_EQ(meshes.size(), 2u); // the face set, and again through the USE
    for (int m : meshes) {
        const SVrmlObject& mesh = host.objects[size_t(m)];
        EXPECT_EQ(mesh.triangles.size(), 2u);
        EXPECT_TRUE(mesh.triangles[0].hasUVs);
        // 0.8 x 255 = 204 is 0xCC, and 0.1 x 255 = 25.5 is cut to 25, or 0x19. Red stands in the
        // highest of the three bytes.
        EXPECT_EQ(mesh.materialValues.at(4), 0xCC1919); // the first diffuse colour
        ASSERT_EQ(mesh.images.size(), 1u);
        // The file's pixel has a zero top byte, and the picture made from it has 0xFF there.
        EXPECT_EQ(host.pictures.at(size_t(mesh.images[0].first)).pixels[0], 0xFF808080u);
        // The crease angle of 0.5 is in radians; 0.5 x 180 / pi gives 28.64789 degrees.
        EXPECT_NEAR(mesh.smoothingAngle, 28.64789, 1e-3);
    }
    // Element 9 holds the x translation with its sign turned: 1.5 in the file becomes -1.5.
    EXPECT_NEAR(host.objects[size_t(meshes[0])].attributes.at(3)[9], -1.5, 1e-6);
    // The second mesh comes from the USE below Translation 0 3 0. That 3 plus the 0 of Object1's
    // own Transform gives 3 in element 10, where the sign is kept.
    EXPECT_NEAR(host.objects[size_t(meshes[1])].attributes.at(3)[10], 3, 1e-6);
    // Searching backwards from position 0 matches only at the start of the text, so whatever
    // follows the group name does not matter.
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(),
                            [](const std::string& c) { return c.rfind("group WRL Group", 0) == 0; }),
              1);
}

// The built plug-in, loaded as the host loads it.
TEST(VrmlImport, ThePlugInAnswersItsSelectors)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here and not in the middle of
    // a later call.
    void* library = dlopen(QUARN_PLUGIN_DIR "/vrmlloader.vlo", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<PluginEntryProc>(dlsym(library, "VLIMPORTOBJECTPLUGINENTRY"));
    auto sizes = reinterpret_cast<PluginRecordSizesProc>(dlsym(library, QUARN_PLUGIN_RECORD_SIZES_NAME));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(sizes, nullptr);
    // Test and library exchange raw records, so their sizes must agree before any record is
    // passed.
    EXPECT_EQ(std::memcmp(sizes(), &kPluginRecordSizes, sizeof(kPluginRecordSizes)), 0);

    PluginVersionRecord version{};
    EXPECT_EQ(entry(kPlugInit, nullptr, &version), 0);
    EXPECT_EQ(version.interfaceVersion[0], 1u);
    EXPECT_EQ(version.oldestHost[3], 21u);
    PluginFileTypeRecord record{};
    EXPECT_EQ(entry(kPlugCountFormats, nullptr, &record), 0);
    // For this selector typeIndex is an output that holds the number of formats.
    EXPECT_EQ(record.typeIndex, 1);
    // The fill pattern shows which bytes the plug-in writes. Only typeIndex is then set, as the
    // input that picks the first format.
    std::memset(&record, 0x55, sizeof(record));
    record.typeIndex = 0;
    EXPECT_EQ(entry(kPlugGetFormat, nullptr, &record), 0);
    EXPECT_STREQ(record.path, "VRML 1.0 Files (*.wrl)");
    EXPECT_STREQ(record.typeName, "VRML 1.0 File");
    EXPECT_STREQ(record.extension, ".wrl");
    // ".wrl" and its terminating zero take indices 0 to 4. Index 5 must keep the fill, so the rest
    // of the field is not overwritten.
    EXPECT_EQ(record.extension[5], 0x55);
    PluginFileTypeRecord untouched;
    std::memset(&untouched, 0x55, sizeof(untouched));
    // With one format, index 1 is just past the end. Both selectors still answer 0 and must leave
    // the record as it was, byte for byte.
    untouched.typeIndex = 1;
    const PluginFileTypeRecord copy = untouched;
    EXPECT_EQ(entry(kPlugGetFormat, nullptr, &untouched), 0);
    EXPECT_EQ(entry(kPlugClearExtension, nullptr, &untouched), 0);
    EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof(copy)), 0);
    // The import's name comes back in the path field, so the record is used here for something
    // other than a path.
    EXPECT_EQ(entry(kPlugGetName, nullptr, &record), 0);
    EXPECT_STREQ(record.path, "VRML 1.0 Import");

    VrmlTempFolder folder;
    PluginFileTypeRecord file{};
    // -1 is no valid index, so the 0 expected after the probe must have been written by it.
    file.typeIndex = -1;
    std::snprintf(file.path, sizeof(file.path), "%s", folder.Write("scene.WRL", kImportScene).c_str());
    EXPECT_EQ(entry(kPlugProbeFile, nullptr, &file), kPlugYes);
    EXPECT_EQ(file.typeIndex, 0);
    SVrmlHost host;
    // The record the probe filled in is passed on with its path, and the scene gives the same two
    // cubes and one mesh as a direct import.
    EXPECT_EQ(entry(kPlugImport, &host.table, &file), 0);
    EXPECT_EQ(host.objects.size(), 3u);
    std::snprintf(file.path, sizeof(file.path), "%s", "/models/scene.wrl.gz");
    EXPECT_EQ(entry(kPlugProbeFile, nullptr, &file), kPlugNo);
    EXPECT_EQ(entry(kPlugTerminate, nullptr, nullptr), 0);
    // Comes last, because entry and sizes point into the library and are invalid once it is
    // unloaded.
    dlclose(library);
}

} // namespace
