/*
 * Exercises the ISO 8211 reader on small modules built in memory by the fixture helpers and
 * written to a temporary folder. Open writes the bytes and reads the descriptive record, so a null
 * result means that the module was refused at that stage. Subfields then walks the data records
 * and flattens each value into one line of text, which lets a test compare labels, formats and
 * statuses together. Damaged, truncated and empty records are covered alongside well-formed ones.
 */
#include "plugins/sdtsloader/Iso8211.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/sdtsloader/tests/Iso8211Fixtures.h"

namespace {

class Iso8211Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/iso8211.XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

    // Each call overwrites the same module.ddf, so a test must be done reading from one reader
    // before it opens the next.
    std::unique_ptr<Iso8211File> Open(const std::string& bytes, int* status = nullptr)
    {
        const std::string path = folder_ + "/module.ddf";
        IsoWriteFile(path, bytes);
        int level = 0, s = 0;
        auto file = Iso8211File::Iso8211Open(path, "R", &level, nullptr, nullptr);
        if (!file || !file->Iso8211ReadDescriptive(nullptr, 0, &s))
            return nullptr;
        if (status)
            *status = s;
        return file;
    }
    // Every subfield as "TAG label=value" until the reading ends; the last status in *end.
    static std::vector<std::string> Subfields(Iso8211File& f, int* end = nullptr)
    {
        std::vector<std::string> out;
        std::string tag, value, label, format;
        char id = 0;
        int status = 0;
        // A failed read ends the loop without adding a line and leaves its status for the caller.
        // The end-of-file status comes with the last value, which is therefore added before the
        // break.
        while (f.Iso8211ReadSubfield(&tag, &id, &value, &status)) {
            f.Iso8211CheckSubfield(tag, &label, &format);
            // Format and status follow the value. "0001 =1  2" is a value of 1 with empty label
            // and format, and status 2 for a new record.
            out.push_back(tag + " " + label + "=" + value + " " + format + " " + std::to_string(status));
            if (status == kIso8211EndOfFile)
                break;
        }
        if (end)
            *end = status;
        return out;
    }

    std::string folder_;
};

std::string Iso8211TestDdr(std::vector<IsoFieldText> fields, char level = '2')
{
    // Both inserts go to the front, so the later one ends up first: 0000, 0001, then the test's
    // own fields.
    fields.insert(fields.begin(), IsoIdDesc());
    fields.insert(fields.begin(), IsoControlField("TEST"));
    return IsoRecord('L', fields, level);
}

TEST_F(Iso8211Test, FormatListsParseAndRender)
{
    // Pairs of input and expected rendering. Leading blanks are dropped, a comma in parentheses
    // after a type is its delimiter, and empty text parses to an empty list.
    const std::pair<const char*, const char*> cases[] = {
        {"(A,I,B(16))", "(A,I,B(16))"}, {"(A(4),2(I(5),R))", "(A(4),2(I(5),R))"}, {"  (A(,))", "(A(,))"},
        {"(3A)", "(3A)"},              {"", ""}};
    for (auto [text, rendered] : cases) {
        std::vector<Iso8211FormatItem> items;
        ASSERT_TRUE(Iso8211File::ParseFormatList(text, items)) << text;
        EXPECT_EQ(Iso8211File::FormatListText(items), rendered);
    }
    // Covers missing parentheses, empty groups and items, a repeat count without a type, and text
    // after the closing parenthesis.
    for (const char* bad : {"A", "(A", "()", "(A,)", "(1)", "(A(4)", "(A)x"}) {
        std::vector<Iso8211FormatItem> items;
        EXPECT_FALSE(Iso8211File::ParseFormatList(bad, items)) << bad;
    }
}

TEST_F(Iso8211Test, LeadersLevelsAndControlTagsAreChecked)
{
    const std::string good = Iso8211TestDdr({IsoDesc("NAME", "1600;&", "Names", "A!B", "(2A)")});
    EXPECT_NE(Open(good), nullptr);
    std::string level4 = good;
    // Byte 5 of the leader is the level and byte 6 the leader identifier, which must be 'L' in a
    // descriptive record.
    level4[5] = '4';
    EXPECT_EQ(Open(level4), nullptr);
    std::string leaderX = good;
    leaderX[6] = 'X';
    EXPECT_EQ(Open(leaderX), nullptr);
    const std::vector<IsoFieldText> noId = {IsoControlField("T"), IsoDesc("NAME", "1600;&", "Names", "A", "(A)")};
    EXPECT_EQ(Open(IsoRecord('L', noId, '2')), nullptr); // level 2 needs the field 0001
    EXPECT_NE(Open(IsoRecord('L', noId, '3')), nullptr);
    // A repeated 0001 description is refused as well.
    const std::vector<IsoFieldText> twice = {IsoControlField("T"), IsoIdDesc(), IsoIdDesc()};
    EXPECT_EQ(Open(IsoRecord('L', twice, '2')), nullptr);
    const std::vector<IsoFieldText> badFormat = {IsoControlField("T"), IsoIdDesc(),
                                                 IsoDesc("NAME", "1600;&", "Names", "A", "(A")};
    EXPECT_EQ(Open(IsoRecord('L', badFormat, '2')), nullptr);
    // "1,5" stands in the label position and declares an array with one dimension of length 5; a
    // dimension count of 1 is not accepted.
    const std::vector<IsoFieldText> oneDimension = {IsoControlField("T"), IsoIdDesc(),
                                                    IsoDesc("GRID", "2500;&", "Grid", "1,5", "(I)")};
    EXPECT_EQ(Open(IsoRecord('L', oneDimension, '2')), nullptr);
}

TEST_F(Iso8211Test, SubfieldsComeWithLabelsFormatsAndStatuses)
{
    // A(4) takes four characters with no terminator after them, so "ATPR1" splits into MODN "ATPR"
    // and RCID "1".
    std::string bytes = Iso8211TestDdr({IsoDesc("ATTR", "1600;&", "Attributes", "MODN!RCID!NAME", "(A(4),I,A)")});
    // The first value has the fixed width 4, the others end at a unit or the field terminator.
    bytes += IsoRecord('D', {IsoRecordId(1), IsoValues("ATTR", {"ATPR1", ""})});
    bytes += IsoRecord('D', {IsoRecordId(2), IsoValues("ATTR", {"CATD7", "Name"})});
    auto f = Open(bytes);
    ASSERT_NE(f, nullptr);
    // The trailing number is the status: 2 opens a record, 6 a further field, 1 stays inside the
    // record, 3 ends it, and 4 replaces 3 on the last value of the file.
    const std::vector<std::string> expected = {"0001 =1  2",      "ATTR MODN=ATPR A(4) 6", "ATTR RCID=1 I 1",
                                               "ATTR NAME= A 3",  "0001 =2  2",            "ATTR MODN=CATD A(4) 6",
                                               "ATTR RCID=7 I 1", "ATTR NAME=Name A 4"};
    EXPECT_EQ(Subfields(*f), expected);
}

TEST_F(Iso8211Test, BitFieldsFixedWidthsArraysAndEndings)
{
    // Describes more fields than any one record below contains; a data record may leave described
    // fields out.
    const std::string ddr = Iso8211TestDdr({IsoDesc("CVLS", "1500;&", "Cell Values", "ELEVATION", "(B(16))"),
                                            IsoDesc("FIXW", "1600;&", "Fixed", "CODE", "(A(4))"),
                                            IsoDesc("GRID", "2600;&", "Grid", "", "(I)"),
                                            IsoDesc("PACK", "1500;&", "Packed", "A!B!C", "(B(4),B(4),B(8))")});
    {
        std::string cells;
        // The values 30 and 31 contain the bytes 0x1E and 0x1F, the two terminators, so this
        // passes only if B(16) values are cut by width and not by searching for a terminator.
        for (int i = 0; i < 1201; ++i)
            cells += std::string{char(i >> 8), char(i & 0xFF)};
        auto f = Open(ddr + IsoRecord('D', {IsoRecordId(1), {"CVLS", cells + "\x1e"}}));
        ASSERT_NE(f, nullptr);
        const auto values = Subfields(*f);
        // The record identifier plus 1201 cells.
        ASSERT_EQ(values.size(), 1202u);
        EXPECT_EQ(values[1].substr(0, 15), "CVLS ELEVATION=");
        // The last cell holds two raw bytes, so only the length of its line is compared, with "xx"
        // in their place.
        EXPECT_EQ(values.back().size(), std::string("CVLS ELEVATION=xx B(16) 4").size());
    }
    {
        auto three = Open(ddr + IsoRecord('D', {IsoRecordId(1), {"FIXW", "abc\x1e"}}));
        ASSERT_NE(three, nullptr);
        // A fixed-width value one character short is still accepted.
        EXPECT_EQ(Subfields(*three).back(), "FIXW CODE=abc A(4) 4");
        auto two = Open(ddr + IsoRecord('D', {IsoRecordId(1), {"FIXW", "ab\x1e"}}));
        ASSERT_NE(two, nullptr);
        int end = 0;
        // Two characters short fails the whole record, so not even its 0001 value is handed out.
        EXPECT_TRUE(Subfields(*two, &end).empty());
        EXPECT_EQ(end, kIso8211Failed);
    }
    {
        // Dimensions from the data: 2 dimensions of 2 and 3, then six values.
        auto grid = Open(ddr + IsoRecord('D', {IsoRecordId(1), {"GRID", "2\x1f" "2\x1f" "3\x1f" "1\x1f" "2\x1f" "3\x1f"
                                                                       "4\x1f" "5\x1f" "6\x1e"}}));
        ASSERT_NE(grid, nullptr);
        const auto values = Subfields(*grid);
        // One identifier, the dimension count, two lengths and 2 * 3 = 6 elements make ten.
        ASSERT_EQ(values.size(), 10u);
        EXPECT_EQ(values[1], "GRID NUMBER OF DIMENSIONS=2 I 6");
        EXPECT_EQ(values[2], "GRID DIMENSION LENGTH=2 I 1");
        EXPECT_EQ(values[9].substr(0, 7), "GRID =6");
        auto one = Open(ddr + IsoRecord('D', {IsoRecordId(1), {"GRID", "1\x1f" "5\x1f" "1\x1e"}}));
        ASSERT_NE(one, nullptr);
        EXPECT_TRUE(Subfields(*one).empty()); // a dimension count of 1 fails
    }
    {
        auto packed = Open(ddr + IsoRecord('D', {IsoRecordId(1), {"PACK", "\xA5\x3C\x1e"}}));
        ASSERT_NE(packed, nullptr);
        const auto values = Subfields(*packed);
        ASSERT_EQ(values.size(), 4u);
        // Bit values are left-justified in their bytes: 0xA5 splits into 0xA0 and 0x50, and the
        // 8-bit value 0x3C stays whole.
        EXPECT_EQ(values[1], std::string("PACK A=\xA0 B(4) 6"));
        EXPECT_EQ(values[2], std::string("PACK B=\x50 B(4) 1"));
        EXPECT_EQ(values[3], std::string("PACK C=\x3C B(8) 4"));
    }
}

TEST_F(Iso8211Test, RepeatedLeadersCaretEndsAndBackingUp)
{
    const std::string ddr = Iso8211TestDdr({IsoDesc("ATTR", "1600;&", "A", "V", "(I(2))")});
    // After an "R" record the following records are field areas of the same layout.
    const std::string first = IsoRecord('R', {IsoRecordId(1), IsoValues("ATTR", {"11"})});
    // The field area is the last five bytes: "1", a terminator, "11" and a terminator.
    const std::string area = first.substr(first.size() - 5);
    // The literal is split because a hex escape takes in every hex digit after it.
    ASSERT_EQ(area, "1\x1e" "11\x1e");
    // The second record is the bare field area with new digits, without leader or directory.
    std::string next = area;
    next[0] = '2';
    next[2] = '2', next[3] = '2';
    auto f = Open(ddr + first + next + "^garbage");
    ASSERT_NE(f, nullptr);
    int end = 0;
    const auto values = Subfields(*f, &end);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3], "ATTR V=22 I(2) 4"); // "^" ends the file
    EXPECT_EQ(end, kIso8211EndOfFile);

    auto g = Open(ddr + IsoRecord('D', {IsoRecordId(1), IsoValues("ATTR", {"11"})}) +
                  IsoRecord('D', {IsoRecordId(2), IsoValues("ATTR", {"22"})}));
    ASSERT_NE(g, nullptr);
    std::string tag, value, label, format;
    char id = 0;
    int status = 0;
    ASSERT_TRUE(g->Iso8211ReadSubfield(&tag, &id, &value, &status));
    // Peeking crosses into the next field, where the label is V, but does not move the position:
    // the next read still returns "11".
    ASSERT_TRUE(g->Iso8211PeekSubfield(tag, &label, &format, &status));
    EXPECT_EQ(label, "V");
    ASSERT_TRUE(g->Iso8211ReadSubfield(&tag, &id, &value, &status));
    EXPECT_EQ(value, "11");
    // Stepping back makes the next read return the same value again.
    ASSERT_TRUE(g->Iso8211BackSubfield(&status));
    ASSERT_TRUE(g->Iso8211ReadSubfield(&tag, &id, &value, &status));
    EXPECT_EQ(value, "11");
    // Returns to the start of the current record, so its identifier is read again.
    ASSERT_TRUE(g->Iso8211BackRecord(&status));
    ASSERT_TRUE(g->Iso8211ReadSubfield(&tag, &id, &value, &status));
    EXPECT_EQ(value, "1");
    std::string data;
    // Reading a whole field after a subfield moves on to the next field.
    ASSERT_TRUE(g->Iso8211ReadField(&tag, &id, &data, &status));
    EXPECT_EQ(tag, "ATTR");
    std::string name, controls, labels, formats, length;
    ASSERT_TRUE(g->Iso8211CheckField(&tag, &length, &name, &controls, &labels, &formats));
    EXPECT_EQ(formats, "(I(2))");
    EXPECT_EQ(labels, "V");
    size_t recordLength = 0;
    std::string description;
    ASSERT_TRUE(g->Iso8211DescribeRecord(&recordLength, &id, &description));
    EXPECT_NE(description.find("ATTR 1600;& A V (I(2))"), std::string::npos);
}

TEST_F(Iso8211Test, ARecordWithoutFieldsIsRefusedAtEveryLevel)
{
    for (const char level : {'2', '3'}) {
        const std::string ddr = Iso8211TestDdr({IsoDesc("ATTR", "1600;&", "A", "V", "(I(2))")}, level);
        // Only a leader and a directory made of its terminator, 25 bytes in all.
        const std::string empty = IsoRecord('D', {});
        auto f = Open(ddr + empty);
        ASSERT_NE(f, nullptr) << level;
        std::string tag, data;
        char id = 0;
        int status = 0;
        EXPECT_FALSE(f->Iso8211ReadField(&tag, &id, &data, &status)) << level;
        EXPECT_EQ(status, kIso8211Failed) << level;
        // Each operation gets a fresh reader, so an earlier refusal cannot influence the result.
        auto g = Open(ddr + empty);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(Subfields(*g).empty()) << level;
        // With no current field there is nothing to describe; SdtsVisit relies on this answer.
        EXPECT_FALSE(g->Iso8211CheckField(&tag, nullptr, nullptr, nullptr, nullptr, nullptr)) << level;
        auto h = Open(ddr + empty);
        ASSERT_NE(h, nullptr);
        size_t length = 0;
        EXPECT_FALSE(h->Iso8211ReadRecord(nullptr, 0, &length, &status)) << level;
    }
}

TEST_F(Iso8211Test, EveryCutOfAModuleFailsCleanly)
{
    const std::string whole =
        Iso8211TestDdr({IsoDesc("ATTR", "1600;&", "A", "MODN!RCID", "(A(4),I)"),
                        IsoDesc("CVLS", "1500;&", "Cells", "E", "(B(16))")}) +
        IsoRecord('D', {IsoRecordId(1), IsoValues("ATTR", {"CEL07"}), {"CVLS", std::string("\x01\x02\x03\x04\x1e", 5)}}) +
        IsoRecord('D', {IsoRecordId(2), IsoValues("ATTR", {"CEL08"})});
    size_t full = 0;
    // Tries every prefix from the empty file upwards. A cut may be refused by Open or stop during
    // reading; only the whole module has its result checked.
    for (size_t n = 0; n <= whole.size(); ++n) {
        auto f = Open(whole.substr(0, n));
        if (!f)
            continue;
        int end = 0;
        const size_t count = Subfields(*f, &end).size();
        if (n == whole.size()) {
            full = count;
            EXPECT_EQ(end, kIso8211EndOfFile);
        }
    }
    // The first record gives 1 + 2 + 2 values (identifier, "CEL0" and "7", two cells), the second
    // 1 + 2.
    EXPECT_EQ(full, 8u);
    // Absurd lengths in a directory entry fail without reading past the file.
    std::string absurd = whole;
    // The search starts behind the 24-byte leader, so it finds the directory entry of the
    // descriptive record, whose five length digits follow the four-character tag.
    absurd.replace(absurd.find("ATTR", 24) + 4, 5, "99999");
    EXPECT_EQ(Open(absurd), nullptr);
}

} // namespace
