// The grammar and the node tree: files as other programs write them, what each field stores,
// where the parse fails and what the tree keeps then, and damaged files.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "plugins/vrmlloader/tests/VrmlFixtures.h"

namespace {

// Laid out as modelling programs export: nested Separators, DEF/USE, comments, odd whitespace.
const char kParserSample[] =
    "#VRML V1.0 ascii\r\n"
    "# Produced by a modeller's export\r\n"
    "Separator {\n"
    "\tInfo { string \"Made by hand\" }\n"
    "  DEF Body Separator {\n"
    "    renderCulling OFF\n"
    "    ShapeHints { vertexOrdering COUNTERCLOCKWISE shapeType SOLID creaseAngle 0.8 }\n"
    "    Material {\n"
    "      diffuseColor [ 1 0 0, 0 1 0,\n 0 0 1, ]\n"
    "      shininess 0.3 transparency [ 0.1 ]\n"
    "    }\n"
    "    MaterialBinding { value PER_FACE }\n"
    "    Texture2 { filename \"wood.bmp\" wrapS CLAMP }\n"
    "    Coordinate3 { point [\n 0 0 0, 1 0 0, 1 1 0,\n 0 1 0 ] }\n"
    "    IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] materialIndex [ 0 ] }\n"
    "  }\n"
    "  Transform { translation 2 0 0 rotation 0 1 0 1.57 scaleFactor 2 2 2 }\n"
    "  USE Body\n"
    "  WWWAnchor { name \"http://example.invalid/\" description \"a link\" map NONE Sphere { radius 0.5 } }\n"
    "  MyExtension { fields [ SFFloat size ] size 3 child { } }\n"
    "  Texture2 { image 2 1 3 0xFF0000 0x00FF00 }\n"
    "}\n";

// Walks the tree by its links: child is the first node inside, next the following sibling, parent
// the node around it. A static_cast to a node's struct is valid only if its kind matches, so a
// wrong order in the tree would make the later casts meaningless.
TEST(VrmlParser, AModellersFileBuildsItsTree)
{
    VrmlParsed parsed(kParserSample);
    // The tree is kept after a failed parse too, so success has to be asserted before the nodes
    // are trusted to be complete.
    ASSERT_TRUE(parsed.ok) << parsed.Reason();
    node_header* top = parsed.Root();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->kind, EVrmlKind::Separator);
    EXPECT_EQ(top->next, nullptr);
    // Separator, Info, Body and its six, Transform, USE, WWWAnchor, Sphere, Texture2.
    EXPECT_EQ(parsed.parser.NodeCount(), 14);

    node_header* info = top->child;
    ASSERT_EQ(info->kind, EVrmlKind::Info);
    EXPECT_EQ(static_cast<SVrmlInfo*>(info)->string[0], "Made by hand");
    node_header* body = info->next;
    ASSERT_EQ(body->kind, EVrmlKind::Separator);
    EXPECT_EQ(body->name, "Body");
    EXPECT_EQ(body->parent, top);
    EXPECT_EQ(static_cast<SVrmlSeparator*>(body)->renderCulling, kCullingOff);
    node_header* hints = body->child;
    auto* h = static_cast<SVrmlShapeHints*>(hints);
    EXPECT_EQ(h->vertexOrdering, kOrderingCounterClockwise);
    EXPECT_TRUE(h->solid);
    // The sample gives no faceType, so this is the default.
    EXPECT_TRUE(h->convex);
    EXPECT_DOUBLE_EQ(h->creaseAngle, 0.8);
    auto* material = static_cast<SVrmlMaterial*>(hints->next);
    // Three colours are stored as nine numbers in a row. The comma before the closing bracket adds
    // nothing.
    EXPECT_EQ(material->diffuseColor, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // A single value without brackets is stored like a list of one, the same as transparency with
    // them.
    EXPECT_EQ(material->shininess, (std::vector<double>{0.3}));
    EXPECT_EQ(material->transparency, (std::vector<double>{0.1}));
    // A colour list missing from the file stays empty instead of receiving a default colour.
    EXPECT_TRUE(material->ambientColor.empty());
    auto* binding = static_cast<SVrmlBinding*>(material->next);
    EXPECT_EQ(binding->value, kBindingPerFace);
    auto* texture = static_cast<SVrmlTexture2*>(binding->next);
    EXPECT_EQ(texture->filename, "wood.bmp");
    EXPECT_EQ(texture->wrapS, kWrapClamp);
    // Only wrapS is given in the file; wrapT keeps its default.
    EXPECT_EQ(texture->wrapT, kWrapRepeat);
    auto* coordinates = static_cast<SVrmlCoordinate3*>(texture->next);
    // Four points of three coordinates each, in one flat array.
    EXPECT_EQ(coordinates->point.size(), 12u);
    auto* faces = static_cast<SVrmlIndexedFaceSet*>(coordinates->next);
    // The -1 that ends a face is stored with the indices, so users of the array have to look for
    // it.
    EXPECT_EQ(faces->coordIndex, (std::vector<int32_t>{0, 1, 2, 3, -1}));
    EXPECT_EQ(faces->materialIndex, (std::vector<int32_t>{0}));
    EXPECT_TRUE(faces->normalIndex.empty());

    auto* transform = static_cast<SVrmlTransform*>(body->next);
    EXPECT_DOUBLE_EQ(transform->translation[0], 2);
    // Elements 0 to 2 are the axis and element 3 is the angle.
    EXPECT_DOUBLE_EQ(transform->rotation[3], 1.57);
    EXPECT_DOUBLE_EQ(transform->scaleFactor[2], 2);
    EXPECT_DOUBLE_EQ(transform->center[0], 0);
    node_header* use = transform->next;
    // A USE becomes a node of its own that holds the name. Body's nodes are not copied into the
    // tree, which is why the count above has them once.
    EXPECT_EQ(use->kind, EVrmlKind::Use);
    EXPECT_EQ(use->name, "Body");
    node_header* anchor = use->next;
    ASSERT_EQ(anchor->kind, EVrmlKind::WWWAnchor);
    // The anchor's own fields come first in its braces, and the sphere after them becomes its
    // child.
    EXPECT_DOUBLE_EQ(static_cast<SVrmlSphere*>(anchor->child)->radius, 0.5);
    // The extension node made no tree node.
    auto* image = static_cast<SVrmlTexture2*>(anchor->next);
    ASSERT_EQ(image->kind, EVrmlKind::Texture2);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->components, 3);
    // Each pixel is one integer whatever the number of components, so 2 x 1 pixels of three
    // components give two entries and not six.
    EXPECT_EQ(image->pixels, (std::vector<int32_t>{0xFF0000, 0x00FF00}));
}

TEST(VrmlParser, TheLanguageIsAcceptedExactly)
{
    // The rows fix some uneven rules. Index lists need commas and refuse one at the end, while
    // lists of three-number values allow it and TextureCoordinate2 does not. Fields stand before
    // children, and a Switch needs whichChild exactly once. Unknown nodes are skipped, but an
    // unknown field in a known node fails. After a stray + nothing more is read, so the parse
    // succeeds.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"# comments only\n# and more\n", true},
        {"IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }", true},
        {"IndexedFaceSet { coordIndex [ 0 1 2 -1 ] }", false},
        {"IndexedFaceSet { coordIndex [ 0, 1, 2, ] }", false},
        {"IndexedFaceSet { coordIndex 3 }", true},
        {"IndexedFaceSet { coordIndex [ 0, 1.5 ] }", false},
        {"Coordinate3 { point [ 0 0 0, 1 1 1, ] }", true},
        {"Coordinate3 { point 1 2 3 }", true},
        {"Coordinate3 { point [ 0 0 0 1 1 1 ] }", false},
        {"Coordinate3 { point [ 0 0 0 ] point [ 1 1 1 ] }", false},
        {"Material { diffuseColor [ 1 0 0, ] ambientColor [ ] }", true},
        {"TextureCoordinate2 { point [ 0 0, 1 1, ] }", false},
        {"Switch { Cube { } }", false},
        {"Switch { }", false},
        {"Switch { whichChild 0 whichChild 1 }", false},
        {"Switch { Cube { } whichChild 0 }", false},
        {"Separator { renderCulling ON Cube { } }", true},
        {"Separator { Cube { } renderCulling ON }", false},
        {"Cylinder { parts SIDES|TOP }", false},
        {"Cylinder { parts BOTTOM radius 2 height 3 radius 4 }", true},
        {"Cone { bottomRadius 2 }", true},
        {"Cone { radius 2 }", false},
        {"PointLight { direction 0 0 1 }", false},
        {"DEF a USE b", false},
        {"DEF a MyNode { }", true},
        {"DEF 1abc Cube { }", false},
        {"Material { foo 1 }", false},
        {"Cube { Sphere { } }", false},
        {"Cube { fields [ SFFloat x ] width 1 }", true},
        {"Cube { width 1 fields [ SFFloat x ] }", false},
        {"VisibilityTree { through a canSeeCell b VisibilityTree { through c } }", true},
        {"VisibilityTree { DEF x VisibilityTree { } }", false},
        {"Boundary { cellA a Cube { } cellB b }", true},
        {"LOD { range [ 1, 2, ] center 1 2 3 Cube { } }", true},
        {"LOD { Cube { } range [ 1 ] }", false},
        {"Group { renderCulling ON }", false},
        {"Texture2 { image 0 0 0 }", true},
        {"Texture2 { image 1 1 }", false},
        {"DirectionalLight { on TRUE intensity 1 color 1 1 1 on 2 }", false},
        {"Separator {", false},
        {"Separator { Cube { } } }", false},
        {"Cube { } + this is never read", true},
        {"Info { string \"x\" string \"y\" }", true},
        {"Info { string x }", false},
    };
    for (const auto& c : cases) {
        VrmlParsed parsed(c.text);
        EXPECT_EQ(parsed.ok, c.ok) << c.text;
        // Every refused row is a plain grammar error. That includes the image with two numbers,
        // which lacks its component count and never gets as far as comparing pixel counts.
        if (!c.ok)
            EXPECT_STREQ(parsed.Reason(), kVrmlParseError) << c.text;
    }
}

TEST(VrmlParser, FieldsStoreExactlyTheirOwnValues)
{
    {
        // dropOffRate before color: the colour gets exactly its three values.
        VrmlParsed parsed("SpotLight { dropOffRate 0.5 color 0.1 0.2 0.3 cutOffAngle 1 }");
        ASSERT_TRUE(parsed.ok);
        auto* light = static_cast<SVrmlLight*>(parsed.Root());
        EXPECT_DOUBLE_EQ(light->dropOffRate, 0.5);
        // Copied into a vector so that all three numbers are compared at once; the 0.5 read just
        // before must not appear among them.
        EXPECT_EQ(std::vector<double>(light->color, light->color + 3), (std::vector<double>{0.1, 0.2, 0.3}));
        EXPECT_DOUBLE_EQ(light->cutOffAngle, 1);
        // Not in the text, so this is the default.
        EXPECT_DOUBLE_EQ(light->intensity, 1);
    }
    {
        VrmlParsed parsed("Switch { whichChild 1 Cube { } Sphere { } Cone { } }");
        ASSERT_TRUE(parsed.ok);
        int children = 0;
        for (node_header* c = parsed.Root()->child; c; c = c->next)
            ++children;
        // whichChild selects nothing during the parse; all three children stay in the tree, and
        // the choice is left to its user.
        EXPECT_EQ(children, 3);
        EXPECT_EQ(static_cast<SVrmlSwitch*>(parsed.Root())->whichChild, 1);
    }
    {
        // Eleven strings are one more than the node can hold.
        std::string text = "Info {";
        for (int i = 1; i <= 11; ++i)
            text += " string \"s" + std::to_string(i) + "\"";
        VrmlParsed parsed(text + " }");
        ASSERT_TRUE(parsed.ok);
        auto* info = static_cast<SVrmlInfo*>(parsed.Root());
        EXPECT_EQ(info->count, 10);
        EXPECT_EQ(info->string[8], "s9");
        // The count stops at ten and further strings go into the last slot, so s11 has replaced
        // s10 while s9 is untouched.
        EXPECT_EQ(info->string[9], "s11");
    }
    {
        // A repeated field replaces the earlier value; an empty bracket pair keeps it.
        VrmlParsed parsed("Normal { vector [ ] } Material { diffuseColor 1 0 0 diffuseColor [ 0 0 1 ] shininess [ ] }");
        ASSERT_TRUE(parsed.ok);
        // The empty brackets leave the default normal 0 0 1 in place.
        EXPECT_EQ(static_cast<SVrmlNormal*>(parsed.Root())->vector, (std::vector<double>{0, 0, 1}));
        // The second diffuseColor replaces the first; appending it would give six numbers.
        EXPECT_EQ(static_cast<SVrmlMaterial*>(parsed.Root()->next)->diffuseColor, (std::vector<double>{0, 0, 1}));
    }
    {
        VrmlParsed parsed("MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1 } Rotation { rotation 1 0 0 3 }");
        ASSERT_TRUE(parsed.ok);
        // The sixteen numbers are stored in file order, so index 13 is the second number of the
        // last row, 5 6 7 1.
        EXPECT_DOUBLE_EQ(static_cast<SVrmlMatrixTransform*>(parsed.Root())->matrix[13], 6);
        EXPECT_DOUBLE_EQ(static_cast<SVrmlRotation*>(parsed.Root()->next)->rotation[3], 3);
    }
}

TEST(VrmlParser, AFailedParseKeepsWhatWasBuiltAndNamesItsReason)
{
    {
        // The closing bracket stands where bottomRadius needs a number, so the parse fails inside
        // the Cone, two levels deep.
        VrmlParsed parsed("Cube { width 3 } Separator { Sphere { radius 2 } Cone { height 5 bottomRadius ] } Cube { }");
        EXPECT_FALSE(parsed.ok);
        EXPECT_STREQ(parsed.Reason(), kVrmlParseError);
        node_header* separator = parsed.Root()->next;
        ASSERT_NE(separator, nullptr);
        // Cones and cylinders share this struct; the kind tells them apart.
        auto* cone = static_cast<SVrmlCylinder*>(separator->child->next);
        ASSERT_EQ(cone->kind, EVrmlKind::Cone);
        EXPECT_DOUBLE_EQ(cone->height, 5); // the half-read node with its completed fields
        // The Cube behind the error was never read, so nothing follows the Separator.
        EXPECT_EQ(separator->next, nullptr);
    }
    {
        // 2 x 2 x 1 asks for four pixels and three follow.
        VrmlParsed parsed("Texture2 { image 2 2 1 1 2 3 }");
        EXPECT_FALSE(parsed.ok);
        EXPECT_STREQ(parsed.Reason(), kVrmlImageMismatch);
        // The node stays in the tree, but the pixels that were read are not stored in it.
        EXPECT_TRUE(static_cast<SVrmlTexture2*>(parsed.Root())->pixels.empty());
    }
    {
        // Sizes whose product overflows 32 bits do not meet the pixel count by wrapping.
        VrmlParsed parsed("Texture2 { image 65536 65536 1 }");
        EXPECT_FALSE(parsed.ok);
        EXPECT_STREQ(parsed.Reason(), kVrmlImageMismatch);
    }
}

// Builds depth Separators, one inside the other, with a Cube in the innermost. With named set,
// each one also carries a DEF, which costs the parser more stack per level.
std::string ParserNested(int depth, bool named)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += named ? "DEF n Separator {" : "Separator {";
    text += "Cube { }";
    return text + std::string(size_t(depth), '}');
}

TEST(VrmlParser, DeepNestingStopsAtTheStackLimitAndIsFreedWithoutRecursion)
{
    {
        VrmlParsed parsed(ParserNested(4999, false));
        EXPECT_TRUE(parsed.ok) << parsed.Reason();
        // 4999 Separators and the Cube.
        EXPECT_EQ(parsed.parser.NodeCount(), 5000);
    }
    {
        VrmlParsed parsed(ParserNested(5001, false));
        EXPECT_FALSE(parsed.ok);
        EXPECT_STREQ(parsed.Reason(), kVrmlStackOverflow);
        // The nodes made before the limit was hit are kept, as after any other failed parse.
        EXPECT_EQ(parsed.parser.NodeCount(), 5000);
    }
    {
        // 3000 levels fail here although 4999 pass without names, so the depth that can be read
        // depends on how the nodes are written.
        VrmlParsed parsed(ParserNested(3000, true));
        EXPECT_FALSE(parsed.ok);
        EXPECT_STREQ(parsed.Reason(), kVrmlStackOverflow);
    }
    // A tree far deeper than any stack, freed.
    node_header* top = nullptr;
    node_header* parent = nullptr;
    // Built by hand, since the parser stops long before this depth. Each new node becomes the only
    // child of the one before it, and the first becomes the top.
    for (int i = 0; i < 200000; ++i) {
        node_header* n = NewVrmlNode(EVrmlKind::Separator);
        n->parent = parent;
        (parent ? parent->child : top) = n;
        parent = n;
    }
    // Nothing is checked afterwards: a free that called itself for each level would need 200000
    // nested calls and could run out of stack, so the test passes by getting past this line.
    FreeVrmlTree(top);
}

// Every cut of a well-formed file and random damage end as an accepted or failed parse.
TEST(VrmlParser, CutAndDamagedFilesEndTheParse)
{
    const std::string sample = kParserSample;
    for (size_t n = 0; n <= sample.size(); ++n) {
        VrmlParsed parsed(sample.substr(0, n));
        // A cut may still parse, for example inside the opening comments. If it fails, a stack
        // overflow is not an accepted reason, because the sample is nested only a few levels deep.
        if (!parsed.ok)
            EXPECT_TRUE(std::string(parsed.Reason()) == kVrmlParseError ||
                        std::string(parsed.Reason()) == kVrmlImageMismatch)
                << n;
    }
    // The standard fixes the number sequence of this generator for a given seed, so the rounds can
    // be repeated.
    std::mt19937 random(71);
    for (int round = 0; round < 400; ++round) {
        std::string damaged = sample;
        for (int k = 0; k < 4; ++k)
            damaged[random() % damaged.size()] = char(random() % 256);
        // Either result is allowed, since damage inside a comment or a string can leave the text
        // valid. The round checks that the parse ends and that its tree can be freed.
        VrmlParsed parsed(damaged);
        (void)parsed.ok;
    }
}

} // namespace
