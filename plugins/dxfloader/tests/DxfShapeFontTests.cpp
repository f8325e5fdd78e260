/*
 * Checks the shape font reader from its number and path helpers up to text placed in an imported
 * drawing. The lower tests write small fonts as test.shp into a temporary folder, interpret one
 * shape and compare the strokes, the final pen position and the error code. The upper tests import
 * a generated drawing that uses such a font and measure the triangles the host receives. Shape
 * numbers double as stroke lengths there, so the reach of the result tells which shapes were
 * drawn.
 */
#include "plugins/dxfloader/DxfShapeFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "plugins/dxfloader/tests/DxfFixtures.h"

namespace {

// A font with the header "above 8, below 2" and the shapes given as "*number,bytes,name" lines
// with their items.
std::string ShapeFontText(const std::string& shapes, const std::string& header = "*0,4,test\n8,2,2,0\n")
{
    return header + shapes;
}

// Each call builds its own CDxfShapeFonts, because tests rewrite test.shp between calls and must
// not depend on what an earlier object has read. The returned request carries the results:
// strokes, end position, header sizes and error.
ShapeRequest ShapeDraw(const DxfTempFolder& folder, int number, int vertical = 0)
{
    CDxfShapeFonts fonts({folder.Path()});
    ShapeRequest r;
    r.number = number;
    r.vertical = vertical;
    fonts.InterpretShape("test", r);
    return r;
}

TEST(DxfShapeFont, NumbersAreDecimalOrHexadecimalByTheirLeadingZero)
{
    // A zero after the optional sign switches to hexadecimal, so "065" is 0x65 = 101 but "65" is
    // 65. Reading stops at the first character that is no digit of the base: "7x" gives 7 and "A"
    // gives 0.
    const std::pair<const char*, int> cases[] = {{"", 0},     {"65", 65},    {"065", 0x65}, {"0", 0},
                                                 {"-012", -0x12}, {"+012", 0x12}, {"-12", -12}, {"0FF", 255},
                                                 {"A", 0},    {"7x", 7}};
    for (auto [text, value] : cases)
        EXPECT_EQ(ParseShapeNumber(text), value) << text;
    // Brackets are dropped and only commas part the fields, so ",," yields an empty field. At the
    // end of the text the answer is an empty field again.
    const char* cursor = "(-2,3),,014";
    std::string field;
    const char* expected[] = {"-2", "3", "", "014", ""};
    for (const char* e : expected) {
        NextShapeField(cursor, field);
        EXPECT_EQ(field, e);
    }
    char hex[3];
    FormatShapeByte(0x1F, hex);
    EXPECT_STREQ(hex, "1F");
}

TEST(DxfShapeFont, FontPathsNameOnlyAFileOfTheFolder)
{
    // Directories go with either kind of slash, and the extension is replaced by .shp. A name that
    // leaves nothing usable gives an empty path.
    const std::pair<const char*, const char*> cases[] = {{"txt", "/f/txt.shp"},
                                                         {"romans.shx", "/f/romans.shp"},
                                                         {"C:\\fonts\\simplex", "/f/simplex.shp"},
                                                         {"../../etc/passwd", "/f/passwd.shp"},
                                                         {"..", ""},
                                                         {"", ""}};
    for (auto [name, path] : cases)
        EXPECT_EQ(ShapeFontPath("/f", name), path) << name;
}

TEST(DxfShapeFont, DrawingCodesMoveAndDrawThePen)
{
    DxfTempFolder folder;
    folder.Write("test.shp", ShapeFontText("*65,6,A\n014,2,8,(-2,3),0\n"
                                           "*66,4,octants\n10,(1,012),0\n"
                                           "*67,4,none\n10,(1,0),0\n"
                                           "*68,29,stack\n5,8,(1,0),5,8,(1,0),5,8,(1,0),5,8,(1,0),5,8,(1,0),\n"
                                           "6,8,(0,1),6,6,6,6,0\n"
                                           "*69,5,sub\n7,65,8,(1,0)\n"
                                           "*70,2,loop\n7,71\n*71,2,loop2\n7,70\n"
                                           "*72,8,vertical\n14,8,(1,0),8,(0,1),0\n"
                                           "*73,3,cut\n8,(1\n"));
    {
        const ShapeRequest r = ShapeDraw(folder, 65);
        EXPECT_EQ(r.error, 0);
        ASSERT_EQ(r.strokes.size(), 1u); // vector 0x14: length 1 upwards, then the pen is lifted
        EXPECT_EQ(r.strokes[0].x0, 0);
        EXPECT_EQ(r.strokes[0].y1, 1);
        // The stroke ends at (0, 1), and the move (-2, 3) with the pen up leads to (-2, 4).
        EXPECT_EQ(r.x, -2);
        EXPECT_EQ(r.y, 4);
        EXPECT_EQ(r.above, 8);
        EXPECT_EQ(r.below, 2);
    }
    {
        const ShapeRequest r = ShapeDraw(folder, 66); // start octant 1, two octants counter-clockwise
        ASSERT_EQ(r.strokes.size(), 10u);
        // The pen starts on the arc, so the end is the 135 degree point minus the 45 degree point.
        // The tolerance pins the factor 0.01745: an exact pi / 180 would be off by more than 1e-4.
        EXPECT_NEAR(r.x, std::cos(135 * 0.01745) - std::cos(45 * 0.01745), 1e-9);
        EXPECT_NEAR(r.y, std::sin(135 * 0.01745) - std::sin(45 * 0.01745), 1e-9);
        EXPECT_EQ(ShapeDraw(folder, 67).strokes.size(), 0u);
    }
    {
        const ShapeRequest r = ShapeDraw(folder, 68); // the fifth push and the last pop are ignored
        EXPECT_EQ(r.error, 0);
        ASSERT_EQ(r.strokes.size(), 6u);
        // Pushes store x = 0, 1, 2 and 3, and the pen runs on to 5. The first pop returns to 3,
        // where the upward stroke starts; three more pops lead back to 0.
        EXPECT_EQ(r.strokes.back().x0, 3);
        EXPECT_EQ(r.strokes.back().y1, 1);
        EXPECT_EQ(r.x, 0);
    }
    {
        const ShapeRequest r = ShapeDraw(folder, 69); // continues from the subshape's pen and place
        EXPECT_EQ(r.strokes.size(), 1u);
        EXPECT_EQ(r.x, -1);
        EXPECT_EQ(r.y, 4);
    }
    EXPECT_EQ(ShapeDraw(folder, 70).error, 0); // a chain that leads back is cut
    {
        // Code 14 makes the next command count for vertical text only. Flat text skips the step
        // (1, 0) and draws just (0, 1); upright text draws both.
        const ShapeRequest flat = ShapeDraw(folder, 72);
        EXPECT_EQ(flat.strokes.size(), 1u);
        EXPECT_EQ(flat.x, 0);
        const ShapeRequest upright = ShapeDraw(folder, 72, 2);
        EXPECT_EQ(upright.strokes.size(), 2u);
        EXPECT_EQ(upright.x, 1);
    }
    // Shape 73 declares three bytes but the font ends after two items, which is error 3. A number
    // the font does not hold is error 5.
    EXPECT_EQ(ShapeDraw(folder, 73).error, 3);
    EXPECT_EQ(ShapeDraw(folder, 99).error, 5);
    CDxfShapeFonts fonts({folder.Path()});
    EXPECT_EQ(fonts.FindShapeNumber("test", "octants"), 66);
    EXPECT_EQ(fonts.FindShapeNumber("TEST", "sub"), 69); // file names ignore case
    EXPECT_EQ(fonts.FindShapeNumber("test", "missing"), 0);
    EXPECT_EQ(fonts.FindShapeNumber("nofont", "A"), 0);
    ShapeRequest r;
    r.number = 65;
    fonts.InterpretShape("nofont", r);
    EXPECT_EQ(r.error, 1);
}

TEST(DxfShapeFont, FormatFaultsOfHeaderAndShapeAreErrors)
{
    const struct {
        const char* font;
        int error;
    } cases[] = {
        {"*0,5,test\n8,2,2,0\n*65,2,A\n8,(1,0)\n", 2},    // header byte count
        {"*0,4,test\n8,2,1,0\n*65,2,A\n8,(1,0)\n", 2},    // modes
        {"*0,4,test\n8,2,2,7\n*65,2,A\n8,(1,0)\n", 2},    // last item
        {"*0,4,test\n", 3},                             // header line missing
        {"*0,4,test\n8,2,0,0\n*65,2,A\n8,1,0,0\n", 2},    // more items than bytes
        {"*0,4,test\n8,2,0,0\n*65,3,A\n\n8,\n1,0\n", 0}, // items over several lines, an empty line
    };
    for (const auto& c : cases) {
        DxfTempFolder folder;
        folder.Write("test.shp", c.font);
        EXPECT_EQ(ShapeDraw(folder, 65).error, c.error) << c.font;
    }
}

TEST(DxfShapeFont, EveryCutOfAFontAnswersAnErrorOrTheShape)
{
    const std::string font = ShapeFontText("*65,10,A\n014,10,(1,-012),12,(2,0,127),7,66\n*66,7,B\n"
                                           "13,(1,1,-127),(0,0),0\n");
    DxfTempFolder folder;
    // The bound includes the full size, so the last round leaves the whole font in the folder for
    // the check after the loop.
    for (size_t n = 0; n <= font.size(); ++n) {
        folder.Write("test.shp", font.substr(0, n));
        const ShapeRequest r = ShapeDraw(folder, 65);
        ASSERT_GE(r.error, 0) << n;
        ASSERT_LE(r.error, 5) << n;
        // Strokes gathered before an error are checked as well; an arc computed from incomplete
        // data must not produce NaN or infinity.
        for (const ShapeStroke& s : r.strokes)
            ASSERT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1)) << n;
    }
    const ShapeRequest whole = ShapeDraw(folder, 65);
    EXPECT_EQ(whole.error, 0);
    EXPECT_EQ(whole.strokes.size(), 1u + 10u + 20u + 20u); // vector, two octants, bulge, the subshape's bulge
}

// A font in which shape n draws a stroke of length n to the right, above 1.
std::string ShapeTextFont()
{
    // With above 1 and text height 1 the scale is 1, so shape n reaches exactly n units.
    std::string font = "*0,4,test\n1,0,2,0\n";
    for (int n : {10, 65, 66, 67, 94, 100, 101, 176})
        font += "*" + std::to_string(n) + ",4,c" + std::to_string(n) + "\n8,(" + std::to_string(n) + ",0),0\n";
    return font;
}

// The TEXT of a drawing with thickness 1 (so strokes become walls), height 1, in style TEST.
std::string ShapeTextDrawing(const std::string& text, const std::string& styleFont = "TEST", double fixedHeight = 0,
                             double height = 1, int generation = 0)
{
    // The default font name is upper case while the file is test.shp, so these drawings also rely
    // on file names ignoring case. The second style, flagged 70 = 1, is a shape file for SHAPE
    // entities.
    DxfText t;
    t.Begin("TABLES")(0, "TABLE")(2, "STYLE")(0, "STYLE")(2, "TEST")(70, "0")(40, fixedHeight)(41, 1.0)
        (3, styleFont)(0, "STYLE")(2, "SHAPES")(70, "1")(3, "test")(0, "ENDTAB").End();
    t.Begin("ENTITIES")(0, "TEXT")(7, "TEST")(39, 1.0).Point(10, 0, 0, 0)(40, height)(71, std::to_string(generation))
        (1, text)
        .End()
        .Eof();
    return t.text;
}

// The largest |x| of the drawing's triangles.
double ShapeTextReach(const SRecordingHost& host)
{
    double reach = 0;
    for (const auto& m : host.meshes)
        for (const auto& t : m.triangles)
            for (int q = 0; q < 3; ++q)
                reach = std::max(reach, double(std::fabs(t.corners[size_t(3 * q)])));
    // The absolute value lets mirrored text be measured the same way; a drawing without triangles
    // gives 0.
    return reach;
}

TEST(DxfShapeFont, TextCodesChooseTheirShapes)
{
    // One stroke becomes a wall of two triangles. "^J" is code 74 - 64 = 10, while a caret before
    // a space draws the caret itself, 94. A character without a shape ends the text: "ABCZA" stops
    // at Z with reach 65 + 66 + 67 = 198 and 6 triangles, so the last A is not drawn.
    const struct {
        const char* text;
        double reach;
        size_t triangles;
    } cases[] = {
        {"%%65", 65, 2},       {"%%065", 101, 2}, {"%%d", 100, 2},       {"^J", 10, 2},
        {"^ ", 94, 2},         {"\xB0", 176, 2},  {"%%176", 176, 2},     {"ABCZA", 65 + 66 + 67, 6},
        {"ZA", 0, 0},          {"A^", 65, 2},
        {"%%0000000000000000000065", 0, 0}}; // digits past the buffer are passed over: code 0
    for (const auto& c : cases) {
        DxfTempFolder folder;
        folder.Write("test.shp", ShapeTextFont());
        SRecordingHost host;
        ASSERT_EQ(DxfImportText(host, folder, ShapeTextDrawing(c.text)), 0) << c.text;
        EXPECT_EQ(host.TriangleCount(), c.triangles) << c.text;
        EXPECT_NEAR(ShapeTextReach(host), c.reach, 1e-3) << c.text;
    }
}

TEST(DxfShapeFont, TextScaleMirrorAndShapesArePlaced)
{
    DxfTempFolder folder;
    folder.Write("test.shp", ShapeTextFont());
    folder.Write("big.shp", "*0,4,big\n8,2,2,0\n*65,4,A\n8,(65,0),0\n");
    {
        SRecordingHost host; // height 0: the fixed height 2 over above 8
        ASSERT_EQ(DxfImportText(host, folder, ShapeTextDrawing("A", "big", 2, 0)), 0);
        EXPECT_NEAR(ShapeTextReach(host), 65 * 0.25, 1e-4);
    }
    {
        SRecordingHost host; // mirrored in x
        ASSERT_EQ(DxfImportText(host, folder, ShapeTextDrawing("A", "TEST", 0, 1, 2)), 0);
        ASSERT_EQ(host.TriangleCount(), 2u);
        for (const auto& t : host.meshes[0].triangles)
            for (int q = 0; q < 3; ++q)
                EXPECT_LE(t.corners[size_t(3 * q)], 0);
        EXPECT_NEAR(ShapeTextReach(host), 65, 1e-4);
    }
    {
        SRecordingHost host; // a font without header shape has no scale: nothing is drawn
        folder.Write("bare.shp", "*65,4,A\n8,(65,0),0\n");
        ASSERT_EQ(DxfImportText(host, folder, ShapeTextDrawing("A", "bare")), 0);
        EXPECT_EQ(host.TriangleCount(), 0u);
    }
    {
        SRecordingHost host; // a SHAPE by name from the shape-file style, by its size
        // The TEXT is empty, so both triangles counted below come from the SHAPE.
        std::string text = ShapeTextDrawing("");
        DxfText shape;
        shape(0, "SHAPE")(2, "c65")(39, 1.0).Point(10, 1, 0, 0)(40, 0.5);
        // The search must match the padded group code as DxfText writes it. If it found nothing,
        // insert would throw std::out_of_range.
        text.insert(text.find("  0\nTEXT"), shape.text);
        ASSERT_EQ(DxfImportText(host, folder, text), 0);
        EXPECT_EQ(host.TriangleCount(), 2u);
        // Inserted at x = 1 with size 0.5, the shape of length 65 reaches 1 + 32.5 = 33.5.
        EXPECT_NEAR(ShapeTextReach(host), 1 + 65 * 0.5, 1e-4);
    }
}

} // namespace
