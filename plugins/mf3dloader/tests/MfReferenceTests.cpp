/*
 * Builds small 3DMF files, binary and text, writes them to a temporary folder and checks which
 * objects the reader returns and which code it ends with. The binary files grow piece by piece:
 * offsets are noted as objects are added, a table of contents maps reference numbers to them, and
 * the header is overwritten last because it holds the table's offset. A bad table shows in
 * openResult, while a reference that can't be followed shows in result, once reading reaches it.
 * Later cases follow references into other files and references that lead back to themselves.
 */
#include <gtest/gtest.h>

#include "plugins/mf3dloader/MfReader.h"
#include "plugins/mf3dloader/tests/MfFixtures.h"

namespace {

// Offsets in a file built piece by piece.
struct MfLayout {
    std::string bytes;
    // Returns the offset where the piece starts, which is what a table entry or the header needs
    // to point at it.
    size_t Add(const std::string& piece)
    {
        const size_t at = bytes.size();
        bytes += piece;
        return at;
    }
};

TEST(MfReferences, ReferencesByNumberReadTheObjectAndComeBack)
{
    for (const bool big : {true, false}) {
        const MfBin b{big};
        // header | triangle #1 | group #2 (begin, triangle, end) | reference 2 | reference 1 | toc
        const size_t headerSize = b.Header().size();
        MfLayout file;
        // Zeros of the header's length, so that the offsets noted below are already final.
        // Header(toc) replaces them once toc is known, and must have the same length or each
        // offset would be wrong.
        file.Add(std::string(headerSize, '\0'));
        const size_t triangle = file.Add(b.Triangle(1));
        const size_t group = file.Add(b.Obj("bgng", b.Obj("dspg", "")));
        file.Add(b.Triangle(2) + b.Obj("endg", ""));
        // The references run against file order, group first, so each lookup has to go by number.
        // Triangle 3 shows whether reading resumes after the second reference.
        file.Add(b.Obj("rfrn", b.U32(2)) + b.Obj("rfrn", b.U32(1)) + b.Triangle(3));
        // The seed 3 is one above the highest number in use.
        const size_t toc = file.Add(b.Toc(0, 3, {{1, triangle}, {2, group}}));
        file.bytes.replace(0, headerSize, b.Header(toc));
        MfTempFolder folder;
        const MfReadResult r = MfReadFile(folder.Write("r.b3d", file.bytes));
        ASSERT_EQ(r.openResult, 0);
        EXPECT_EQ(r.result, kMfNoMoreObjects);
        // Indices 6 to 8 are the group read again for the reference at 5, and index 10 is triangle
        // 1 for the reference at 9. A reference stays in the list, followed by what it names.
        EXPECT_EQ(r.Types(), MfTypes({"3DMF", "trng", "bgng", "trng", "endg", "rfrn", "bgng", "trng", "endg", "rfrn",
                                      "trng", "trng"}));
        ASSERT_TRUE(r.objects[1]->reference);
        EXPECT_EQ(r.objects[1]->reference->number, 1);
        EXPECT_EQ(r.At<MfPointsObject>(7).points[0].z, 2.0f);  // the group's triangle, referenced
        EXPECT_EQ(r.At<MfPointsObject>(10).points[0].z, 1.0f); // triangle #1, referenced
        EXPECT_EQ(r.At<MfPointsObject>(11).points[0].z, 3.0f); // reading went on after them
    }
}

TEST(MfReferences, TablesOfContentsAreCheckedAndChained)
{
    const MfBin b;
    const size_t headerSize = b.Header().size();
    // The variants share two triangles and a reference to number 5. The callback adds the tables
    // and must itself overwrite the blank header.
    auto build = [&](auto&& tocs) {
        MfLayout file;
        file.Add(std::string(headerSize, '\0'));
        const size_t triangle = file.Add(b.Triangle(1));
        const size_t second = file.Add(b.Triangle(2));
        file.Add(b.Obj("rfrn", b.U32(5)));
        tocs(file, triangle, second);
        return file.bytes;
    };
    MfTempFolder folder;
    // No table: a reference finds nothing.
    {
        const std::string bytes = build([&](MfLayout& f, size_t, size_t) { f.bytes.replace(0, headerSize, b.Header(0)); });
        const MfReadResult r = MfReadFile(folder.Write("none.b3d", bytes));
        EXPECT_EQ(r.result, kMfReferenceNotFound);
    }
    // Two tables chained: both lists and the larger seed count.
    {
        const std::string bytes = build([&](MfLayout& f, size_t triangle, size_t second) {
            const size_t firstToc = f.bytes.size();
            // The first table must hold the second one's offset before either is written, so its
            // length is measured with a next offset of 0. This relies on the length not changing
            // with that value.
            const size_t secondToc = firstToc + b.Toc(0, 2, {{1, triangle}}).size();
            f.Add(b.Toc(secondToc, 2, {{1, triangle}}));
            // Number 5 is listed in this table alone and lies beyond the first table's seed of 2,
            // so the reference resolves only when both tables are taken in.
            f.Add(b.Toc(0, 6, {{5, second}}));
            f.bytes.replace(0, headerSize, b.Header(firstToc));
        });
        const MfReadResult r = MfReadFile(folder.Write("two.b3d", bytes));
        EXPECT_EQ(r.result, kMfNoMoreObjects);
        EXPECT_EQ(r.Types(), MfTypes({"3DMF", "trng", "trng", "rfrn", "trng"}));
        EXPECT_EQ(r.At<MfPointsObject>(4).points[0].z, 2.0f);
    }
    // An entry number at or above the seed; a chain that comes back to itself.
    {
        const std::string seed = build([&](MfLayout& f, size_t triangle, size_t) {
            const size_t at = f.Add(b.Toc(0, 5, {{5, triangle}}));
            f.bytes.replace(0, headerSize, b.Header(at));
        });
        EXPECT_EQ(MfReadFile(folder.Write("seed.b3d", seed)).openResult, kMfIllegalReferenceId);
        const std::string cycle = build([&](MfLayout& f, size_t triangle, size_t) {
            // Taken before the table is added, because the table names its own offset as the next
            // one.
            const size_t at = f.bytes.size();
            f.Add(b.Toc(at, 2, {{1, triangle}}));
            f.bytes.replace(0, headerSize, b.Header(at));
        });
        EXPECT_EQ(MfReadFile(folder.Write("cycle.b3d", cycle)).openResult, kMfUnableToParse);
        const std::string notToc = build([&](MfLayout& f, size_t triangle, size_t) {
            f.bytes.replace(0, headerSize, b.Header(triangle));
        });
        EXPECT_EQ(MfReadFile(folder.Write("nottoc.b3d", notToc)).openResult, kMfUnableToParse);
    }
}

TEST(MfReferences, TextLabelsAreMatchedWithoutRegardToCase)
{
    MfTempFolder folder;
    // The header finds the table by its label, and the table's entry pairs number 1 with TRI1
    // although the object is labelled Tri1.
    const MfReadResult r = MfReadFile(folder.Write("l.t3d", R"(3DMetafile ( 1 6 Normal tableofcontents0> )
Tri1: Triangle ( 0 0 1 1 0 1 0 1 1 )
orphan: Triangle ( 0 0 2 1 0 2 0 1 2 )
Reference ( 1 )
tableofcontents0: TableOfContents ( -1> 2 -1 0 8 1 1 TRI1> )
)"));
    ASSERT_EQ(r.openResult, 0);
    EXPECT_EQ(r.result, kMfNoMoreObjects);
    EXPECT_EQ(r.Types(), MfTypes({"3DMF", "trng", "trng", "rfrn", "trng"}));
    ASSERT_TRUE(r.objects[1]->reference);
    EXPECT_EQ(r.objects[1]->reference->number, 1);
    EXPECT_EQ(r.objects[1]->reference->label, "TRI1");
    // The orphan triangle has a label but no table entry: it still carries a reference record,
    // with number -1 and an empty label instead of its own.
    ASSERT_TRUE(r.objects[2]->reference);
    EXPECT_EQ(r.objects[2]->reference->number, -1);
    EXPECT_EQ(r.objects[2]->reference->label, "");
    EXPECT_EQ(r.At<MfPointsObject>(4).points[0].z, 1.0f);

    const MfReadResult missing =
        MfReadFile(folder.Write("m.t3d", "3DMetafile ( 1 6 Normal toc> )\nReference ( 4 )\n"));
    EXPECT_EQ(missing.result, kMfReferenceNotFound);
}

TEST(MfReferences, AFileReferenceReadsTheWholeFileAndGuardsAgainstLoops)
{
    MfTempFolder folder;
    const MfBin b;
    folder.Write("part.b3d", b.Header() + b.Triangle(5));
    // This group is begun but not ended before its file runs out.
    folder.Write("open.b3d", b.Header() + b.Obj("bgng", b.Obj("dspg", "")) + b.Triangle(6));
    const auto referring = [&](const std::string& name) {
        // Number 0 asks for a whole file, named by the storage object beside it in the container.
        // Triangle 7 shows whether reading returns to the referring file.
        return b.Header() + b.Obj("cntr", b.Obj("rfrn", b.U32(0)) + b.Obj("unix", MfBin::Str(name))) + b.Triangle(7);
    };
    const MfReadResult whole = MfReadFile(folder.Write("main.b3d", referring("part.b3d")));
    EXPECT_EQ(whole.result, kMfNoMoreObjects);
    // The referenced file's own header and triangle, indices 3 and 4, come between the reference
    // and the container's end. The storage object isn't listed.
    EXPECT_EQ(whole.Types(), MfTypes({"3DMF", "cntr", "rfrn", "3DMF", "trng", "endc", "trng"}));
    EXPECT_EQ(whole.At<MfPointsObject>(4).points[0].z, 5.0f);

    EXPECT_EQ(MfReadFile(folder.Write("main2.b3d", referring("open.b3d"))).result, kMfNotEnoughEndGroups);
    // A file that names itself, and one that names a device, never read without end.
    EXPECT_EQ(MfReadFile(folder.Write("self.b3d", referring("self.b3d"))).result, kMfTooManyStorage);
    EXPECT_EQ(MfReadFile(folder.Write("dev.b3d", referring("/dev/zero"))).result, kMfOpenFailed);
    EXPECT_EQ(MfReadFile(folder.Write("gone.b3d", referring("missing.b3d"))).result, kMfOpenFailed);
    // A whole-file reference without its storage object.
    MfStream* s = nullptr;
    ASSERT_EQ(MfOpenFile(folder.Write("plain.b3d", b.Header()).c_str(), &s), 0);
    MfReferenceObject zero;
    zero.type = MfCode("rfrn");
    EXPECT_EQ(MfResolveReference(s, &zero, nullptr), kMfIllegalReferenceId);
    MfObject notReference;
    notReference.type = MfCode("trng");
    // The type is checked too: an object that is no reference gets its own code.
    EXPECT_EQ(MfResolveReference(s, &notReference, nullptr), kMfNotReference);
    EXPECT_EQ(MfResolveReference(nullptr, &zero, nullptr), kMfInvalidParameter);
    // The refused calls above leave the stream open, and it still closes without error.
    EXPECT_EQ(MfClose(s), 0);
}

} // namespace

namespace {

// A reference that names itself, and a group that refers to itself, end with a code.
TEST(MfReferences, ReferencesThatNameThemselvesEnd)
{
    const MfBin b;
    const size_t headerSize = b.Header().size();
    MfTempFolder folder;
    {
        MfLayout file;
        file.Add(std::string(headerSize, '\0'));
        // Entry 1 points at the reference that asks for number 1, so following it leads straight
        // back here.
        const size_t self = file.Add(b.Obj("rfrn", b.U32(1)));
        const size_t toc = file.Add(b.Toc(0, 2, {{1, self}}));
        file.bytes.replace(0, headerSize, b.Header(toc));
        EXPECT_EQ(MfReadFile(folder.Write("self.b3d", file.bytes)).result, kMfTooManyStorage);
    }
    {
        MfLayout file;
        file.Add(std::string(headerSize, '\0'));
        const size_t group = file.Add(b.Obj("bgng", b.Obj("dspg", "")));
        // The reference comes before the group's end, so each reading of group 1 meets it again
        // and would nest deeper.
        file.Add(b.Triangle() + b.Obj("rfrn", b.U32(1)) + b.Obj("endg", ""));
        const size_t toc = file.Add(b.Toc(0, 2, {{1, group}}));
        file.bytes.replace(0, headerSize, b.Header(toc));
        EXPECT_EQ(MfReadFile(folder.Write("group.b3d", file.bytes)).result, kMfTooManyStorage);
    }
}

} // namespace
