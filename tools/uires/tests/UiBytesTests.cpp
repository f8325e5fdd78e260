// Tiny sources compiled and compared byte for byte with bytes worked out by hand.

#include "fulcrum/core/DynTable.h"
#include "fulcrum/imaging/Image.h"
#include "tools/uires/UiArt.h"
#include "tools/uires/tests/UiCompileFixture.h"

#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// The compiler's last step rebuilds the file: a directory of exactly its slots in one block,
// then every used entry in one block, in slot order, with no free space.
TEST_F(UiCompileTest, RebuiltCompositeOfFourSlotsHasTheHandComputedBytes)
{
    {
        CQuarnDataFile5 file{CFileSp(Path("four.dat").c_str())};
        ASSERT_EQ(file.Create(CDynParms(4, 128), nullptr, nullptr, CResourceEnv::DefFormat()), kNoErr);
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), kNoErr);
        char abc[] = "abc", wxyz[] = "wxyz";
        for (uint32_t slot : {0u, 1u, 3u})
            ASSERT_EQ(file.UseEntry(slot), kNoErr);
        ASSERT_EQ(file.AllocateEntry(3, 4), kNoErr);
        ASSERT_EQ(file.WriteEntry(3, wxyz), kNoErr);
        ASSERT_EQ(file.AllocateEntry(1, 3), kNoErr);
        ASSERT_EQ(file.WriteEntry(1, abc), kNoErr);
        ASSERT_EQ(file.Close(), kNoErr);
        ASSERT_EQ(file.Rebuild(nullptr, 0), kNoErr);
    }
    std::vector<uint8_t> want;
    AppendText(want, std::string(94, ' ') + "CCmFile::kIdentify4" + std::string(130, ' '), 512);
    AppendText(want, "Resource Composite File", 32);
    Append32(want, 0);   // tag code
    Append32(want, 0);   // key code
    AppendText(want, "", 32);
    // Directory record: the directory entry, the empty free list, 4 slots of which 3 are used.
    for (uint32_t v : {0x01000000u, 48u, 656u, 0x01000000u, 0u, 0u, 4u, 3u, 128u})
        Append32(want, v);
    AppendText(want, "", 36);
    ASSERT_EQ(want.size(), 656u);
    // The directory's block: 12 bytes of tag and 4 entries of 12.
    for (uint32_t v : {60u, 48u, 0u})
        Append32(want, v);
    const uint32_t blockOfSlot1 = 716, blockOfSlot3 = 716 + 12 + 3;
    for (uint32_t v : {0x01000000u, 0u, 0u, 0x01000000u, 3u, blockOfSlot1, 0u, 0u, 0u, 0x01000000u, 4u, blockOfSlot3})
        Append32(want, v);
    for (uint32_t v : {15u, 3u, 0u})
        Append32(want, v);
    for (char c : std::string("abc"))
        want.push_back(uint8_t(c));
    for (uint32_t v : {16u, 4u, 0u})
        Append32(want, v);
    for (char c : std::string("wxyz"))
        want.push_back(uint8_t(c));
    EXPECT_EQ(FileBytes(Path("four.dat")), want);
}

TEST_F(UiCompileTest, OnePixelImageIsRunLengthCodedInSeventyTwoBytes)
{
    uires::SPixels pixel{1, 1, {0x80FF4020u}};
    ASSERT_TRUE(uires::WritePng(Path("pixel.png"), pixel));
    ASSERT_EQ(CompileText("pixel.dat", "file: pixel.dat\nimages:\n  - {name: dot, id: 5, png: pixel.png}\n"), "");
    const SSlots slots = ResourceSlots("pixel.dat", CImResRef(5, false));

    std::vector<uint8_t> data = Raw("arle");
    data.resize(64, 0);
    // Four planes, each one literal of one byte: alpha, red, green - red, blue - red.
    for (int b : {0x81, 0x80, 0x81, 0xFF, 0x81, 0x41, 0x81, 0x21})
        data.push_back(uint8_t(b));
    EXPECT_EQ(slots.data, data);

    std::vector<uint8_t> persistent = Raw("imgeiv32");
    for (uint32_t v : {4u, 1u, 4u, 1u, 0u, 0u, 0u, 0u, 1u, 1u})
        Append32(persistent, v);
    persistent.resize(80, 0);
    EXPECT_EQ(slots.persistent, persistent);
}

// Each text is its length, its bytes and a terminator, plus a second zero after a text of
// even length, so that every entry starts at an even offset.
TEST_F(UiCompileTest, TextListEntriesArePaddedToEvenOffsets)
{
    ASSERT_EQ(CompileText("texts.dat", "file: texts.dat\ntexts:\n  - {name: greeting, id: 3, items: [ab, c, \"\"]}\n"),
              "");
    const SSlots slots = ResourceSlots("texts.dat", CResRef("ixtx", 3));
    std::vector<uint8_t> want = Raw("ixtx0100");
    want.resize(24, 0);
    for (int b : {0, 2, int('a'), int('b'), 0, 0, /**/ 0, 1, int('c'), 0, /**/ 0, 0, 0, 0})
        want.push_back(uint8_t(b));
    EXPECT_EQ(slots.data, want);
    EXPECT_TRUE(slots.persistent.empty()) << "plain records have an empty persistent slot";
}

TEST_F(UiCompileTest, StyleRecordNamesItsFontAndScalesByTheSize)
{
    const std::string source = std::string("file: style.dat\nfonts:\n  - {name: sans, ttf: ") + kTestFont +
                               "}\nstyles:\n  - {name: label, id: 9, font: sans, size: 12, color: 0xFF102030, "
                               "justify: [0.5, 0.5], wrap: 200}\n";
    ASSERT_EQ(CompileText("style.dat", source), "");
    const SSlots slots = ResourceSlots("style.dat", CResRef("fost", 9));
    std::vector<uint8_t> want = Raw("fost0100");
    want.resize(24, 0);
    Append32(want, 0);
    AppendText(want, "sans", 32);
    for (uint32_t v : {0x41400000u, 0u, 0u, 0x41400000u, 0xFF102030u, 0x3F000000u, 0x3F000000u, 0u, 0x3F800000u,
                       200u, 0x0Cu})
        Append32(want, v);
    EXPECT_EQ(slots.data, want);
}

// The same source always makes the same bytes, so that builds are reproducible.
TEST_F(UiCompileTest, CompilingTwiceGivesTheSameFile)
{
    const std::string source = std::string("file: twice.dat\nfonts:\n  - {name: sans, ttf: ") + kTestFont +
                               "}\nstyles:\n  - {name: label, font: sans}\nimages:\n"
                               "  - {name: dot, art: {shape: ellipse, size: [6, 6], fill: 0xFF4C8DF6}}\n"
                               "layouts:\n  - name: w\n    size: [40, 30]\n    children:\n"
                               "      - {txel: t, box: [0, 0, 40, 12], style: label, text: Hi}\n"
                               "      - {imel: d, at: [2, 14], image: dot}\n";
    ASSERT_EQ(CompileText("twice.dat", source), "");
    const std::vector<uint8_t> first = FileBytes(Path("twice.dat"));
    ASSERT_EQ(CompileText("twice.dat", source), "");
    EXPECT_EQ(FileBytes(Path("twice.dat")), first);
}

// A button element's record is its settings as "name=value" lines split by carriage returns,
// in source order, ending with a terminator; the element record of the same identity names it.
TEST_F(UiCompileTest, ButtonElementRecordIsItsSettingsAsLines)
{
    ASSERT_EQ(CompileText("bnel.dat", "file: bnel.dat\nlayouts:\n  - name: w\n    size: [60, 30]\n    children:\n"
                                      "      - {Bnel: go, box: [0, 0, 40, 20], layer: 1, buttontitle: Go, fontsize: 12}\n"),
              "");
    // Identities: the root is element 1, the button element 2.
    const SSlots slots = ResourceSlots("bnel.dat", CResRef("Bnel", 2));
    EXPECT_EQ(slots.data, Raw(std::string("layer=1\rbuttontitle=Go\rfontsize=12") + '\0'));
    const SSlots elem = ResourceSlots("bnel.dat", CResRef("elem", 2));
    ASSERT_EQ(elem.data.size(), 472u);
    EXPECT_STREQ(reinterpret_cast<const char*>(elem.data.data() + 24), "go");
}
