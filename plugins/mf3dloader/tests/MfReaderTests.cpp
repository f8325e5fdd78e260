/*
 * Checks the reader by building small model files in memory, reading them back and comparing
 * records and result codes. MfSampleBinary and kMfSampleText hold one scene in big-endian,
 * little-endian and text form, and MfDescribe turns each record into a string, so two whole reads
 * can be compared as lists. The error tests run through tables of MfCodeCase, each pairing the
 * bytes of a file with the code its reading must end in. Later tests replace the file with a
 * memory source behind caller-supplied operations, then send records through the writer and back.
 * Many checks address records by index, so the order of objects in the built files matters.
 */
#include "plugins/mf3dloader/MfReader.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "plugins/mf3dloader/tests/MfFixtures.h"

namespace {

// A record as text, so that the forms can be compared whole.
std::string MfDescribe(const MfObject& o)
{
    // The branches below are tested one after another, not as alternatives, and a record that
    // matches none of them is described by its type alone. A field missing here is not compared by
    // the tests that rely on descriptions.
    std::ostringstream s;
    // std::hex stays in force on a stream, so it is switched back at once; otherwise the counts
    // and indices further down would be printed in hexadecimal too.
    s << std::hex << o.type << std::dec;
    // Coordinates go out with the stream's default of six significant digits, so smaller
    // differences do not show in a comparison.
    auto points = [&s](const std::vector<MfPoint3>& p) {
        for (const auto& q : p)
            s << " (" << q.x << "," << q.y << "," << q.z << ")";
    };
    if (auto* p = dynamic_cast<const MfPointsObject*>(&o))
        points(p->points);
    if (auto* m = dynamic_cast<const MfMeshObject*>(&o)) {
        points(m->vertices);
        s << " f" << m->faceCount << " c" << m->contourCount;
        for (const auto& f : m->faces) {
            // The count is printed with its sign, and the number of indices comes from Corners
            // because a hole has a negative count. The sample's two faces give " [4 0 1 2 3] [-3 0
            // 1 2]".
            s << " [" << f.count;
            for (uint32_t i = 0; i < MfMeshObject::Corners(f); ++i)
                s << " " << m->IndicesOf(f)[i];
            s << "]";
        }
    }
    // Values are printed through their u member whether the field is a count or a float, so the
    // reader of a description cannot tell the two apart.
    if (auto* f = dynamic_cast<const MfFieldsObject*>(&o))
        for (const MfValue& v : f->values)
            s << " " << v.u;
    if (auto* h = dynamic_cast<const MfHeaderObject*>(&o))
        s << " v" << h->majorVersion << "." << h->minorVersion << " " << h->flags;
    // The group and its state are records of their own held by the begin-group record, so they are
    // described by recursion. A missing one becomes "-", which keeps "no state" distinct from an
    // empty state.
    if (auto* g = dynamic_cast<const MfBeginGroupObject*>(&o))
        s << " {" << (g->group ? MfDescribe(*g->group) : "-") << "|" << (g->state ? MfDescribe(*g->state) : "-") << "}";
    // Only the presence of data is told, not its numbers. An object stored without contents, such
    // as the sample's box, has a null pointer here.
    if (auto* q = dynamic_cast<const MfQuadricObject*>(&o))
        s << (q->data ? " data" : " null");
    if (auto* t = dynamic_cast<const MfStringObject*>(&o))
        s << " '" << t->text << "'";
    // The data is copied with its explicit size, so zero bytes inside it stay part of the
    // description.
    if (auto* u = dynamic_cast<const MfUnknownObject*>(&o))
        s << " " << u->foundType << " '" << u->name << "' "
          << std::string(reinterpret_cast<const char*>(u->data.data()), u->data.size());
    return s.str();
}

// One string per record, in reading order. A null entry becomes "null" instead of being skipped,
// so later entries keep their index.
std::vector<std::string> MfDescribeAll(const MfReadResult& r)
{
    std::vector<std::string> d;
    for (const auto& o : r.objects)
        d.push_back(o ? MfDescribe(*o) : "null");
    return d;
}

// The same objects in the three forms.
std::string MfSampleBinary(bool big)
{
    const MfBin b{big};
    // Four vertices, then one face and one contour. The face lists corners 0 1 2 3 and the contour
    // 0 1 2; the contour's count is written as -3, the minus sign marking it as a hole.
    const std::string mesh = b.Obj("mesh", b.U32(4) + b.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}) + b.U32(1) +
                                               b.U32(1) + b.I32(4) + b.U32(0) + b.U32(1) + b.U32(2) + b.U32(3) +
                                               b.I32(-3) + b.U32(0) + b.U32(1) + b.U32(2));
    const std::string attributes = b.Obj("cntr", b.Obj("attr", "") + b.Obj("kdif", b.Floats({1, 0.5f, 0})));
    // The group is closed by a stored endg, while the containers have no stored end: their extent
    // follows from their size, and the reader adds an endc record for each.
    return b.Header() + b.Obj("plyg", b.U32(3) + b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0})) +
           b.Obj("cntr", mesh + attributes) + b.Obj("bgng", b.Obj("dspg", "") + b.Obj("dgst", b.U32(1))) +
           b.Obj("caps", b.U32(3)) + b.Obj("box ", "") + b.Obj("strc", MfBin::Str("hi")) + b.Obj("endg", "");
}

// Must describe the same objects in the same order as MfSampleBinary. The names stand for the
// numbers stored there: Inline for 1, and Top | Bottom for 3.
const char* const kMfSampleText = R"(3DMetafile ( 1 6 Normal toc> )
# a comment
polygon ( 3 0 0 0 1 0 0 0 1 0 )
CONTAINER (
  Mesh ( 4 0 0 0 1 0 0 1 1 0 0 1 0   1 1  4 0 1 2 3  -3 0 1 2 )
  container ( AttributeSet ( ) DiffuseColor ( 1 0.5 0 ) )
)
BeginGroup ( DisplayGroup ( ) DisplayGroupState ( Inline ) )
Caps ( Top | Bottom )
Box ( )
CString ( "hi" )
EndGroup ( )
)";

TEST(MfReader, TheThreeFormsOfOneFileGiveTheSameRecords)
{
    MfTempFolder folder;
    const MfReadResult big = MfReadFile(folder.Write("big.b3d", MfSampleBinary(true)));
    const MfReadResult little = MfReadFile(folder.Write("little.b3d", MfSampleBinary(false)));
    const MfReadResult text = MfReadFile(folder.Write("text.t3d", kMfSampleText));
    for (const MfReadResult* r : {&big, &little, &text}) {
        // An assertion and not an expectation, because the checks after the loop index into the
        // records and make no sense if a file did not open.
        ASSERT_EQ(r->openResult, 0);
        EXPECT_EQ(r->result, kMfNoMoreObjects);
        EXPECT_EQ(r->closeResult, 0);
    }
    // Fourteen records. The two endc entries in a row are the ends of the inner and the outer
    // container, neither of which is stored in the file.
    EXPECT_EQ(big.Types(), MfTypes({"3DMF", "plyg", "cntr", "mesh", "cntr", "attr", "kdif", "endc", "endc", "bgng",
                                    "caps", "box ", "strc", "endg"}));
    EXPECT_EQ(MfDescribeAll(big), MfDescribeAll(little));
    EXPECT_EQ(MfDescribeAll(big), MfDescribeAll(text));
    const auto& mesh = big.At<MfMeshObject>(3);
    ASSERT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.faces[1].count, -3); // a hole keeps its sign
    EXPECT_FLOAT_EQ(big.At<MfFieldsObject>(6).values[1].f, 0.5f);
    EXPECT_EQ(big.At<MfFieldsObject>(10).values[0].u, 3u);
    EXPECT_EQ(big.At<MfQuadricObject>(11).data, nullptr);
    const auto& group = big.At<MfBeginGroupObject>(9);
    // Stops the test before the two pointers are dereferenced below.
    ASSERT_TRUE(group.group && group.state);
    EXPECT_EQ(group.group->type, MfCode("dspg"));
    EXPECT_EQ(static_cast<const MfFieldsObject&>(*group.state).values[0].u, 1u);
}

// Files that stop short anywhere, or carry a count no file could hold, end with a result code
// (never a crash, an over-read or an allocation of the count), in every form.
TEST(MfReader, FilesCutAtEveryLengthFailCleanly)
{
    MfTempFolder folder;
    for (const std::string& whole : {MfSampleBinary(true), MfSampleBinary(false), std::string(kMfSampleText)}) {
        // Starts with an empty file and ends one byte short of the whole, so the cut falls inside
        // headers, counts and data as well as between objects.
        for (size_t n = 0; n < whole.size(); ++n) {
            const MfReadResult r = MfReadFile(folder.Write("cut", whole.substr(0, n)));
            // A failure to open takes precedence; the code that ended the reading counts only if
            // the file opened.
            const int32_t code = r.openResult ? r.openResult : r.result;
            // kMfNoMoreObjects is allowed because a cut can fall exactly between two objects,
            // which leaves a shorter but well-formed file.
            EXPECT_TRUE(code >= kMfNoMoreObjects && code <= kMfLastResult) << n << ": " << code;
        }
    }
    // Bytes changed at random positions, with a fixed seed, in both kinds of file.
    std::mt19937 random(7);
    for (const std::string& base : {MfSampleBinary(true), std::string(kMfSampleText)}) {
        // The generator is not seeded again between rounds or between the two bases, so a change
        // to the loops alters the damage in the rounds that follow.
        for (int round = 0; round < 400; ++round) {
            std::string damaged = base;
            // Text gets one of ten characters that matter to its syntax, since arbitrary bytes
            // would mostly land in meaningless tokens; binary gets an arbitrary byte. The form is
            // judged from base, not from damaged, whose first bytes an earlier change may have
            // hit.
            for (int k = 0; k < 3; ++k)
                damaged[random() % damaged.size()] = base[0] == '3' && base[1] == 'D' && base[2] == 'M' && base[3] == 'e'
                                                        ? "()\"# 0.-x:"[random() % 10]
                                                        : char(random());
            const MfReadResult r = MfReadFile(folder.Write("flip", damaged));
            const int32_t code = r.openResult ? r.openResult : r.result;
            EXPECT_TRUE(code >= kMfNoMoreObjects && code <= kMfLastResult) << round;
        }
    }
}

// One row of an error table: what is printed if the check fails, file holds the complete bytes,
// and expected is the code from opening or, if that succeeded, from reading.
struct MfCodeCase {
    const char* what;
    std::string file;
    int32_t expected;
};

TEST(MfReader, CountsSizesAndEnumerationsAreChecked)
{
    const MfBin b;
    const std::string h = b.Header();
    // Apart from the fault under test, most rows are well formed, so that no other check answers
    // first: the 1x5 grid does carry 60 bytes, five points of 12. The huge counts are chosen for
    // their products. 65536 rows of 65536 bytes make 2^32, which is 0 in 32 bits, and (2^32-1)^2
    // points still fit in 64 bits but not once multiplied by 12 bytes.
    const MfCodeCase cases[] = {
        {"polygon of 2", h + b.Obj("plyg", b.U32(2) + b.Floats({0, 0, 0, 1, 0, 0})), kMfTooFewVertices},
        {"polygon of 2^32-1", h + b.Obj("plyg", b.U32(0xFFFFFFFF) + b.Floats({0, 0, 0})), kMfUnableToParse},
        {"trigrid 1x5", h + b.Obj("trig", b.U32(1) + b.U32(5) + std::string(60, '\0')), kMfTooFewVertices},
        {"trigrid of 2^32 x 2^32", h + b.Obj("trig", b.U32(0xFFFFFFFF) + b.U32(0xFFFFFFFF)), kMfUnableToParse},
        {"mesh face of -2",
         h + b.Obj("mesh", b.U32(3) + std::string(36, '\0') + b.U32(1) + b.U32(0) + b.I32(-2) + b.U32(0) + b.U32(1)),
         kMfTooFewVertices},
        {"mesh of 2^31 faces", h + b.Obj("mesh", b.U32(3) + std::string(36, '\0') + b.U32(0x80000000) + b.U32(0)),
         kMfUnableToParse},
        {"marker of height 0", h + b.Obj("mrkr", std::string(12, '\0') + b.U32(8) + b.U32(0) + b.U32(1) + b.U32(0) + b.U32(0)),
         kMfZeroSize},
        {"marker of 65536 x 65536",
         h + b.Obj("mrkr", std::string(12, '\0') + b.U32(8) + b.U32(65536) + b.U32(65536) + b.U32(0) + b.U32(0)),
         kMfUnableToParse},
        {"general polygon of no contour", h + b.Obj("gpgn", b.U32(0)), kMfNoContours},
        {"nurb curve of order 1", h + b.Obj("nrbc", b.U32(1) + b.U32(4)), kMfOrderTooSmall},
        {"nurb curve of one point", h + b.Obj("nrbc", b.U32(2) + b.U32(1)), kMfTooFewPoints},
        {"attribute list with more indices than objects",
         h + b.Obj("fasl", b.U32(1) + b.U32(0) + b.U32(2) + b.U32(0) + b.U32(0)), kMfTooManyIndices},
        {"mesh corners of none", h + b.Obj("crnr", b.U32(0)), kMfNoCorners},
        {"mesh edges of none", h + b.Obj("edge", b.U32(0)), kMfNoEdges},
        {"pixmap of no rows", h + b.Obj("txpm", b.U32(1) + b.U32(0) + b.U32(4) + b.U32(32) + b.U32(3) + b.U32(0) + b.U32(0)),
         kMfZeroSize},
        {"header of major version 0", b.Obj("3DMF", b.U16(0) + b.U16(6) + b.U32(0) + b.U64(0)), kMfUnsupportedFormat},
        {"end group without a group", h + b.Obj("endg", ""), kMfTooManyEndGroups},
        {"four spare bytes", h + b.Obj("trng", b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + std::string(4, '\0')),
         kMfIncompleteObject},
        {"nested object past its container", h + b.Obj("cntr", b.Code("trng") + b.U32(100) + std::string(8, '\0')),
         kMfContainedTooBig},
        {"object bigger than the file", h + b.Code("trng") + b.U32(0x7FFFFFF0) + std::string(36, '\0'), kMfPartialReadEof},
        {"declared type that is not negative", h + b.Obj("type", b.I32(5) + MfBin::Str("x")), kMfIllegalUserType},
        {"type declared twice", h + b.Obj("type", b.I32(-5) + MfBin::Str("x")) + b.Obj("type", b.I32(-5) + MfBin::Str("y")),
         kMfIllegalUserType},
        {"groups nested without end", h + [&] {
             std::string group = b.Obj("dspg", "");
             // Each round wraps the string so far in one more bgng, so dspg ends up under 80 of
             // them. The reader has to give up with a code instead of following the nesting down.
             for (int i = 0; i < 80; ++i)
                 group = b.Obj("bgng", group);
             return group;
         }(),
         kMfUnableToParse},
        {"a string without terminator", h + b.Obj("strc", "abcd"), kMfUnableToParse},
        {"a string object without data", h + b.Obj("strc", ""), kMfUnableToParse},
    };
    MfTempFolder folder;
    for (const MfCodeCase& c : cases) {
        const MfReadResult r = MfReadFile(folder.Write("case.b3d", c.file));
        // Some faults are already met while opening and others only while reading; the table does
        // not say which, so whichever code is set is compared.
        EXPECT_EQ(r.openResult ? r.openResult : r.result, c.expected) << c.what;
    }
}

TEST(MfReader, TextEnumerationsHexDataAndNamesAreChecked)
{
    const std::string h = "3DMetafile ( 1 6 Normal toc> )\n";
    // Rows that turn on a count miss it by little: a triangle needs nine numbers and gets eight in
    // one row and ten in another, and 0xABC has three digits where a byte takes two. The container
    // left open has one closing parenthesis, which ends the triangle inside it.
    const MfCodeCase cases[] = {
        {"caps of an unknown bit", h + "Caps ( 4 )", kMfIllegalEnumeration},
        {"caps of an unknown name", h + "Caps ( Top | Side )", kMfIllegalEnumeration},
        {"fill style out of range", h + "FillStyle ( 7 )", kMfIllegalEnumeration},
        {"odd hex token", h + "Marker ( 0 0 0 8 1 1 0 0 0xABC )", kMfOddHex},
        {"unquoted string", h + "CString ( hi )", kMfUnquotedString},
        {"unclosed string", h + "CString ( \"hi )", kMfUnableToParse},
        {"a missing number", h + "Triangle ( 0 0 0 1 0 0 0 1 )", kMfUnableToParse},
        {"two labels", h + "a: b: Triangle ( 0 0 0 1 0 0 0 1 0 )", kMfTooManyLabels},
        {"comments only", "# nothing\n   # here\n", kMfNoObjectsFound},
        {"a stray closing parenthesis", h + ")", kMfUnableToParse},
        {"a name of 1024 characters", h + std::string(1024, 'n') + " ( )", kMfIllegalName},
        {"a container left open", h + "Container ( Triangle ( 0 0 0 1 0 0 0 1 0 )", kMfUnableToParse},
        {"text after the last field", h + "Triangle ( 0 0 0 1 0 0 0 1 0 7 )", kMfUnableToParse},
    };
    MfTempFolder folder;
    for (const MfCodeCase& c : cases) {
        const MfReadResult r = MfReadFile(folder.Write("case.t3d", c.file));
        EXPECT_EQ(r.openResult ? r.openResult : r.result, c.expected) << c.what;
    }
}

TEST(MfReader, FieldsAreReadInTheirOrderAndCount)
{
    MfTempFolder folder;
    const MfBin b;
    // Knots: order + points for a curve; u order + columns and v order + rows for a patch.
    std::string patch = b.U32(4) + b.U32(3) + b.U32(5) + b.U32(6);
    // 30 points of four floats, then 4 + 6 = 10 u knots and 3 + 5 = 8 v knots, 138 floats in all.
    // Each value equals its position, so a field read from the wrong place shows up as a wrong
    // number.
    for (int i = 0; i < 30 * 4 + 10 + 8; ++i)
        patch += b.F32(float(i));
    std::string curve = b.U32(4) + b.U32(6);
    for (int i = 0; i < 6 * 4 + 10; ++i)
        curve += b.F32(float(i));
    // The number of fields depends on the contents in places: sbdv is followed by two integers
    // when its first value is 0 and by one float when it is 1. The second imcc is one float
    // shorter than the first, and both have to be accepted.
    const MfReadResult r = MfReadFile(folder.Write(
        "f.b3d", b.Header() + b.Obj("nrbc", curve) + b.Obj("nrbp", patch) +
                     b.Obj("sbdv", b.U32(0) + b.U32(4) + b.U32(6)) + b.Obj("sbdv", b.U32(1) + b.F32(0.5f)) +
                     b.Obj("imcc", b.Floats({0.1f, 0.2f, 0.3f, 0.4f})) + b.Obj("imcc", b.Floats({0.1f, 0.2f, 0.3f})) +
                     b.Obj("strc", MfBin::Str("")) + b.Obj("bgng", b.Obj("dspg", ""))));
    ASSERT_EQ(r.result, kMfNoMoreObjects);
    const auto& c = r.At<MfNurbCurveObject>(1);
    EXPECT_EQ(c.points.size(), 6u);
    ASSERT_EQ(c.knots.size(), 10u);
    // The six points take positions 0 to 23, so the tenth knot is at 24 + 9 = 33.
    EXPECT_EQ(c.knots[9], 33.0f);
    const auto& p = r.At<MfNurbPatchObject>(2);
    // Rows are stored before columns, although the u order comes before the v order. The 30 points
    // would not reveal a swap, but the knots do: exchanged sizes would give 9 and 9 instead of 10
    // and 8.
    EXPECT_EQ(p.rows, 5u);
    EXPECT_EQ(p.columns, 6u);
    EXPECT_EQ(p.points.size(), 30u);
    EXPECT_EQ(p.uKnots.size(), 10u);
    EXPECT_EQ(p.vKnots.size(), 8u);
    // The last float written; reaching it means the points and both knot lists took exactly their
    // share.
    EXPECT_EQ(p.vKnots.back(), 137.0f);
    const auto& constant = r.At<MfFieldsObject>(3);
    ASSERT_EQ(constant.values.size(), 3u);
    EXPECT_EQ(constant.values[2].u, 6u);
    EXPECT_EQ(r.At<MfFieldsObject>(4).values[1].f, 0.5f);
    // Four stored floats and three stored floats both give a record of three values.
    EXPECT_EQ(r.At<MfFieldsObject>(5).values.size(), 3u);
    EXPECT_EQ(r.At<MfFieldsObject>(6).values.size(), 3u);
    EXPECT_EQ(r.At<MfBeginGroupObject>(8).state, nullptr);
}

TEST(MfReader, UnknownTypesAreKeptWithTheirNameAndData)
{
    MfTempFolder folder;
    const MfReadResult text =
        MfReadFile(folder.Write("u.t3d", "3DMetafile ( 1 6 Normal toc> )\nWobble ( 1 2 3 )\nEndContainer ( )\n"));
    ASSERT_EQ(text.result, kMfNoMoreObjects);
    const auto& wobble = text.At<MfUnknownObject>(1);
    EXPECT_EQ(wobble.type, kMfUnknownType);
    EXPECT_EQ(wobble.name, "Wobble");
    // The text between the parentheses is kept as written, without the space after the opening one
    // but with the space before the closing one.
    EXPECT_EQ(std::string(wobble.data.begin(), wobble.data.end()), "1 2 3 ");

    const MfBin b;
    const MfReadResult binary = MfReadFile(folder.Write(
        "u.b3d", b.Header() + b.Obj("type", b.I32(-5) + MfBin::Str("Wobble")) + b.ObjCode(-5, b.U32(9)) +
                     b.Obj("zzzz", b.U32(1)) + b.Obj("endc", "")));
    ASSERT_EQ(binary.result, kMfNoMoreObjects);
    // Header, the object of type -5, zzzz and endc.
    ASSERT_EQ(binary.objects.size(), 4u); // the declaration yields no record
    const auto& declared = binary.At<MfUnknownObject>(1);
    EXPECT_EQ(declared.foundType, -5);
    // The object itself carries only the number -5; the name comes from the declaration that
    // precedes it in the file.
    EXPECT_EQ(declared.name, "Wobble");
    EXPECT_EQ(declared.data.size(), 4u);
    EXPECT_EQ(binary.At<MfUnknownObject>(2).foundType, MfCode("zzzz"));
    // A stored end of container is not the reader's own: it is read as an unknown object.
    EXPECT_EQ(binary.objects[3]->type, kMfUnknownType);
}

// Three spare bytes that end on a multiple of 4 are padding; the text form may put comments
// anywhere between tokens.
TEST(MfReader, PaddingAndCommentsAreAccepted)
{
    MfTempFolder folder;
    const MfBin b;
    const MfReadResult binary = MfReadFile(folder.Write("p.b3d", b.Header() + b.Obj("strc", MfBin::Str(""))));
    EXPECT_EQ(binary.result, kMfNoMoreObjects);
    // Parentheses separate tokens without spaces around them, and a comment runs to the end of its
    // line or, as the last one here, to the end of the file.
    const MfReadResult text = MfReadFile(folder.Write(
        "p.t3d", "3DMetafile(1 6 Normal toc>)Triangle( # corners\n 0 0 0 1 0 0 # b\n 0 1 0)# end"));
    ASSERT_EQ(text.result, kMfNoMoreObjects);
    ASSERT_EQ(text.objects.size(), 2u);
    EXPECT_EQ(text.At<MfPointsObject>(1).points[2].y, 1.0f);
    // Numbers as other programs write them: no leading digit, a trailing point, exponents,
    // an explicit plus, carriage returns and tabs between tokens.
    const MfReadResult numbers = MfReadFile(folder.Write(
        "n.t3d", "3DMetafile ( 1 6 Normal toc> )\r\nTriangle (\t.5 1. +2\r\n 1e1 -2.5E-1 0 0 1 -0 )\r\n"));
    ASSERT_EQ(numbers.result, kMfNoMoreObjects);
    const auto& p = numbers.At<MfPointsObject>(1).points;
    // The values chosen are exact in binary floating point, so plain equality is enough.
    EXPECT_EQ(p[0].x, 0.5f);
    EXPECT_EQ(p[0].y, 1.0f);
    EXPECT_EQ(p[0].z, 2.0f);
    EXPECT_EQ(p[1].x, 10.0f);
    EXPECT_EQ(p[1].y, -0.25f);
}

TEST(MfReader, ResultCodesHaveTheirTexts)
{
    EXPECT_STREQ(MfResultText(12000), "No more objects.");
    EXPECT_STREQ(MfResultText(12030), "Contained object is too big.");
    EXPECT_STREQ(MfResultText(12053), "Wrong unknown type format.");
    // One past the last code with a text. The result is an empty string and not a null pointer,
    // which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(MfResultText(12054), "");
}

} // namespace

namespace {

// A stream over bytes in memory, through the caller-supplied operations; a read failure of the
// source (not its end) is passed on as the reader's own code.
struct MfMemorySource {
    std::string bytes;
    // Never beyond bytes.size(): open resets it, seek refuses larger offsets and read advances by
    // what it copied.
    size_t pos = 0;
    // The default is the largest size_t, so the comparison in read is not met and no failure
    // occurs.
    size_t failAt = std::string::npos; // reads that reach this offset fail
    int opens = 0;
};

// The operations capture nothing and reach the source through context. Only its address is stored,
// so the source must outlive the stream opened on it.
MfIo MfMemoryIo(MfMemorySource& source)
{
    MfIo io;
    io.context = &source;
    io.open = [](void* c) {
        auto* m = static_cast<MfMemorySource*>(c);
        m->pos = 0;
        ++m->opens;
        return int32_t(0);
    };
    io.read = [](void* c, void* buffer, size_t size, size_t* got, bool* atEnd) {
        auto* m = static_cast<MfMemorySource*>(c);
        // A read that ends exactly at failAt still succeeds. With failAt 100, four bytes from 96
        // are delivered and four bytes from 97 fail, without moving the position.
        if (m->pos + size > m->failAt) {
            *got = 0;
            *atEnd = false;
            // The casts on the return values give the returns of a lambda one type, which a
            // deduced return type requires.
            return int32_t(kMfReadFailed);
        }
        *got = std::min(size, m->bytes.size() - m->pos);
        std::memcpy(buffer, m->bytes.data() + m->pos, *got);
        m->pos += *got;
        *atEnd = m->pos >= m->bytes.size();
        // With 10 bytes and pos 8, a read of 4 copies 2 and gives kMfPartialReadEof; the next one
        // copies none and gives kMfReadEof. A full read that reaches the end returns 0 and reports
        // the end through atEnd alone.
        return int32_t(*got == size ? 0 : *got == 0 ? kMfReadEof : kMfPartialReadEof);
    };
    io.tell = [](void* c, uint64_t* p) {
        *p = static_cast<MfMemorySource*>(c)->pos;
        return int32_t(0);
    };
    io.seek = [](void* c, uint64_t p) {
        auto* m = static_cast<MfMemorySource*>(c);
        // An offset equal to the length is accepted; it is the position at the end of the data.
        if (p > m->bytes.size())
            return int32_t(kMfSeekFailed);
        m->pos = size_t(p);
        return int32_t(0);
    };
    io.length = [](void* c, uint64_t* n) {
        *n = static_cast<MfMemorySource*>(c)->bytes.size();
        return int32_t(0);
    };
    // Nothing to release: the bytes belong to the source, which can therefore be opened again.
    io.close = [](void*) { return int32_t(0); };
    return io;
}

TEST(MfReader, AStreamReadsThroughTheCallersOperations)
{
    MfMemorySource source;
    source.bytes = MfSampleBinary(false);
    MfStream* s = nullptr;
    ASSERT_EQ(MfOpenStream(MfMemoryIo(source), &s), 0);
    EXPECT_EQ(source.opens, 2); // opened again so that reading starts at offset 0
    EXPECT_EQ(MfStreamForm(s), kMfBinaryLittle);
    int objects = 0;
    MfObject* o = nullptr;
    int32_t r = 0;
    // Each successful read hands over one object that the caller has to free; the call that
    // returns a code ends the loop.
    while ((r = MfReadObject(s, &o)) == 0) {
        ++objects;
        MfFreeObject(o);
    }
    EXPECT_EQ(r, kMfNoMoreObjects);
    // The same fourteen records as from a file, the two added container ends included.
    EXPECT_EQ(objects, 14);
    EXPECT_EQ(MfClose(s), 0);

    source.failAt = 100;
    // Opening must still succeed, so it may not need bytes beyond offset 100; the failure belongs
    // to a later MfReadObject.
    ASSERT_EQ(MfOpenStream(MfMemoryIo(source), &s), 0);
    while ((r = MfReadObject(s, &o)) == 0)
        MfFreeObject(o);
    // The source's own code comes through unchanged and is not turned into an end-of-file code.
    EXPECT_EQ(r, kMfReadFailed);
    MfClose(s);
}

} // namespace

#include "plugins/mf3dloader/MfWriter.h"

namespace {

// Records of every family, written back in each form and read again, come back the same.
TEST(MfReader, RecordsWrittenBackInEachFormReadTheSame)
{
    const MfBin b;
    std::string patch = b.U32(2) + b.U32(2) + b.U32(2) + b.U32(2);
    // Four points of four floats and two lists of 2 + 2 knots, so the last value is 23 * 0.5 =
    // 11.5, which is looked up again below.
    for (int i = 0; i < 16 + 4 + 4; ++i)
        patch += b.F32(float(i) * 0.5f);
    std::string curve = b.U32(2) + b.U32(2);
    for (int i = 0; i < 8 + 4; ++i)
        curve += b.F32(float(i));
    // The sample takes indices 0 to 13, so nrbc is 14, nrbp 15, mrkr 16 and unix 26. The checks
    // below use these numbers, and a record inserted earlier shifts them. The marker's bytes are
    // given with a length because they contain zeros: two rows of one byte, then two bytes of
    // padding.
    const std::string rich =
        MfSampleBinary(true).substr(0) +
        b.Obj("nrbc", curve) + b.Obj("nrbp", patch) +
        b.Obj("mrkr", b.Floats({1, 2, 3}) + b.U32(8) + b.U32(2) + b.U32(1) + b.I32(-1) + b.I32(2) + std::string("\xAB\xCD\0\0", 4)) +
        b.Obj("crnr", b.U32(1) + b.U32(3) + b.U32(2) + b.U32(0) + b.U32(1)) +
        b.Obj("edge", b.U32(1) + b.U32(0) + b.U32(1)) +
        b.Obj("fasl", b.U32(4) + b.U32(1) + b.U32(1) + b.U32(2)) +
        b.Obj("sbdv", b.U32(0) + b.U32(4) + b.U32(6)) + b.Obj("sbdv", b.U32(1) + b.F32(0.5f)) +
        b.Obj("gpgn", b.U32(1) + b.U32(3) + b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0})) +
        b.Obj("trig", b.U32(2) + b.U32(2) + b.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0})) +
        b.Obj("tors", b.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.25f})) +
        b.Obj("rfrn", b.U32(0)) + b.Obj("unix", MfBin::Str("a \"b\"\\c")) +
        b.Obj("spot", b.Floats({0, 0, 0, 0, 0, 1}) + b.U32(1) + b.Floats({1, 2, 3, 4, 5}) + b.U32(3)) +
        b.Obj("trns", b.Floats({1, 2, 3}));
    MfTempFolder folder;
    const MfReadResult original = MfReadFile(folder.Write("rich.b3d", rich), false);
    ASSERT_EQ(original.result, kMfNoMoreObjects);
    ASSERT_GT(original.objects.size(), 20u);
    for (const int32_t form : {kMfBinaryBig, kMfBinaryLittle, kMfText}) {
        MfWriter w;
        w.form = form;
        // The order has to be kept, since the writer tracks what is open between calls. The endc
        // records added by the reader are passed on as well; they are what closes the containers.
        for (const auto& o : original.objects)
            ASSERT_EQ(MfWriteObject(w, *o), 0) << std::hex << o->type;
        EXPECT_TRUE(w.open.empty());
        const MfReadResult again = MfReadFile(folder.Write("again", w.bytes), false);
        ASSERT_EQ(again.openResult, 0) << form;
        // The written bytes are printed only for the text form, where they can be read.
        EXPECT_EQ(again.result, kMfNoMoreObjects) << form << "\n" << (form == kMfText ? w.bytes : "");
        EXPECT_EQ(MfDescribeAll(again), MfDescribeAll(original)) << form;
        // The fields the description leaves out.
        const auto& marker = again.At<MfMarkerObject>(16);
        EXPECT_EQ(marker.yOffset, 2);
        // Two bytes, not four: the padding after the image is not part of it.
        EXPECT_EQ(marker.image, (std::vector<uint8_t>{0xAB, 0xCD}));
        EXPECT_EQ(again.At<MfNurbPatchObject>(15).vKnots.back(), 11.5f);
        // The quotes and the backslash would end or alter a quoted string in the text form unless
        // the writer marks them and the reader undoes it.
        EXPECT_EQ(again.At<MfStringObject>(26).text, "a \"b\"\\c");
    }
    // A declared type comes back as such.
    MfWriter w;
    w.form = kMfText;
    // The header has to come first in the new file, before the declaration.
    ASSERT_EQ(MfWriteObject(w, *original.objects[0]), 0);
    MfWriteTypeDeclaration(w, -7, "Seven");
    // Written by hand and by name. Reading it back as type -7 shows that the name was resolved
    // through the declaration, which yields no record itself, hence two objects.
    w.bytes += "Seven ( 1 )\n";
    const MfReadResult declared = MfReadFile(folder.Write("declared.t3d", w.bytes), false);
    ASSERT_EQ(declared.result, kMfNoMoreObjects);
    ASSERT_EQ(declared.objects.size(), 2u);
    EXPECT_EQ(declared.At<MfUnknownObject>(1).foundType, -7);
    // An end of container with none open is refused with a code.
    MfWriter unbalanced;
    MfObject end;
    end.type = MfCode("endc");
    EXPECT_EQ(MfWriteObject(unbalanced, end), kMfTooManyEndContainers);
}

} // namespace
