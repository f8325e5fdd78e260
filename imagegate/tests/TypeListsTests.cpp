#include "imagegate/api/TypeLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/formats/BitmapFile.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/util/TextRoutines.h"

namespace {

// The pairs of a list as "description|pattern" texts.
std::vector<std::string> TypeListsTestPairs(const char* list, int32_t size)
{
    std::vector<std::string> pairs;
    for (int32_t pair = 1;; ++pair) {
        const char* description = nullptr;
        if (!TypeListDescription(pair, list, size, description))
            break;
        pairs.push_back(std::string(description) + "|" + (description + std::strlen(description) + 1));
    }
    return pairs;
}

class TypeListsTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
        InitializeFormatRegistry();
        // Of the built-in formats only BMP stays in these lists, so that they stay short.
        for (const char* type : {"TIFF", "8BPS", "PNGf", "JPEG", "TPIC", "PICT", "\0EMF"}) {
            const uint32_t code = FourCharCode(type[0], type[1], type[2], type[3]);
            (void)CImageGate_InternalRW::ActivateReaderMenuitem(code, nullptr, nullptr, 0);
            (void)CImageGate_InternalRW::ActivateWriterMenuitem(code, nullptr, nullptr, 0);
        }
    }
    void TearDown() override
    {
        InitializeFormatRegistry();
        ApplSpoolTest::TearDown();
    }
};

} // namespace

TEST(TypeLists, PairsAreBuiltTerminatedAndFoundByTheirLastThreeLetters)
{
    char list[256];
    std::memset(list, 'x', sizeof list);
    list[0] = list[1] = 0;
    int32_t position = 0;
    char extension[] = ".Bmp";
    ASSERT_EQ(TypeListAddEntry("Bitmap", extension, list, position, sizeof list), 0);
    EXPECT_EQ(std::memcmp(list, "Bitmap (*.BMP)\0*.bmp\0\0", 22), 0);
    EXPECT_EQ(position, 21);
    ASSERT_EQ(TypeListAddEntry("Jpeg", ".jpg", list, position, sizeof list), 0);
    const int32_t before = position;
    EXPECT_EQ(TypeListAddEntry("Other", ".BMP", list, position, sizeof list), 0) << "same extension";
    EXPECT_EQ(position, before) << "nothing added";

    EXPECT_EQ(TypeListFindExtension(".BMP", list, sizeof list), 0) << "a literal is not written to";
    EXPECT_EQ(TypeListFindExtension(".jpg", list, sizeof list), 1);
    EXPECT_EQ(TypeListFindExtension(".png", list, sizeof list), -1);
    EXPECT_EQ(TypeListFindExtension("bmp", list, sizeof list), -1);
    char out[5];
    EXPECT_TRUE(TypeListExtension(2, list, sizeof list, out));
    EXPECT_STREQ(out, ".jpg");
    for (int32_t bad : {0, -1, 3})
        EXPECT_FALSE(TypeListExtension(bad, list, sizeof list, out)) << bad;
    EXPECT_FALSE(TypeListExtension(1, nullptr, sizeof list, out));
    EXPECT_FALSE(TypeListExtension(1, list, sizeof list, nullptr));
    const char* description = "set";
    EXPECT_FALSE(TypeListDescription(3, list, sizeof list, description));
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(TypeListCount(list, sizeof list), 2);
}

TEST(TypeLists, AFullListRefusesAPairWithoutWritingPastItsEnd)
{
    // The pair "D (*.EXTN)\0*.extn\0" and the final NUL take 1 + 2 * 5 + 8 = 19 bytes.
    for (int32_t size = 17; size <= 20; ++size) {
        std::vector<char> list(size_t(size), 0);
        int32_t position = 0;
        const int32_t answer = TypeListAddEntry("D", ".extn", list.data(), position, size);
        EXPECT_EQ(answer, size >= 19 ? 0 : 1) << size;
        EXPECT_EQ(position, size >= 19 ? 18 : 0) << size;
    }
    char list[64] = {};
    int32_t position = 0;
    ASSERT_EQ(TypeListAddTypeCodeEntry("Raw", FourCharCode('R', 'a', 'W', '8'), list, position, sizeof list), 0);
    EXPECT_EQ(std::memcmp(list, "Raw (RAW8)\0raw8\0\0", 17), 0);
    EXPECT_EQ(TypeListFindTypeCode(list, FourCharCode('r', 'A', 'w', '8'), sizeof list), 0);
    EXPECT_EQ(TypeListAddTypeCodeEntry("Again", FourCharCode('R', 'A', 'W', '8'), list, position, sizeof list), 0);
    EXPECT_EQ(TypeListCount(list, sizeof list), 1);
    int32_t tight = 0;
    char small[16] = {};
    EXPECT_EQ(TypeListAddTypeCodeEntry("Raw", FourCharCode('R', 'A', 'W', '8'), small, tight, sizeof small), 1);
}

TEST(TypeLists, SortingIgnoresCaseAndKeepsAtMost128Pairs)
{
    char list[8192] = {};
    int32_t position = 0;
    for (const char* d : {"zeta", "Alpha", "beta"})
        ASSERT_EQ(TypeListAddEntry(d, (std::string(".") + d[1] + d[2] + d[3]).c_str(), list, position, sizeof list), 0);
    ASSERT_EQ(TypeListSort(list, sizeof list), 0);
    EXPECT_EQ(TypeListsTestPairs(list, sizeof list),
              (std::vector<std::string>{"Alpha (*.LPH)|*.lph", "zeta (*.ETA)|*.eta"}))
        << "beta shares zeta's extension and is left out";

    std::memset(list, 0, sizeof list);
    position = 0;
    for (int32_t i = 0; i < 140; ++i) {
        const char ext[5] = {'.', char('a' + i / 26 % 26), char('a' + i % 26), 'q', 0};
        char description[8];
        std::snprintf(description, sizeof description, "F%03d", 139 - i);
        ASSERT_EQ(TypeListAddEntry(description, ext, list, position, sizeof list), 0);
    }
    ASSERT_EQ(TypeListCount(list, sizeof list), 140);
    ASSERT_EQ(TypeListSort(list, sizeof list), 0);
    const std::vector<std::string> pairs = TypeListsTestPairs(list, sizeof list);
    ASSERT_EQ(pairs.size(), 128u);
    EXPECT_EQ(pairs.front().substr(0, 4), "F012") << "the first 128 pairs are kept, then sorted";
    EXPECT_EQ(pairs.back().substr(0, 4), "F139");
}

TEST(TypeLists, DamagedListsEndAtTheLastWholePair)
{
    const char whole[] = "A (*.AAA)\0*.aaa\0B (*.BBB)\0*.bbb\0";
    const int32_t full = int32_t(sizeof whole);
    for (int32_t size = 0; size <= full; ++size) {
        std::vector<char> cut(whole, whole + size);
        const char* data = cut.empty() ? nullptr : cut.data();
        const int32_t count = TypeListCount(data, size);
        EXPECT_EQ(count, size >= 32 ? 2 : size >= 16 ? 1 : 0) << size;
        EXPECT_EQ(TypeListFindExtension(".bbb", data, size), size >= 32 ? 1 : -1) << size;
        char out[5];
        EXPECT_EQ(TypeListExtension(2, data, size, out), size >= 32) << size;
        if (data) {
            EXPECT_EQ(TypeListSort(cut.data(), size), 0);
        }
        char pattern[256];
        int32_t position = 0;
        TypeListAppendAllPattern(position, pattern, data, size, sizeof pattern);
        EXPECT_EQ(position, count == 2 ? 12 : count == 1 ? 6 : 1) << size;
    }
}

TEST_F(TypeListsTest, TheReaderListIsHeadedByAllTypesUnlessFull)
{
    ASSERT_EQ(CImageGate_InternalRW::InitializeReader_Custom(FourCharCode('A', 'A', 'A', 'A'), ".aaa", "Aardvark",
                                                            &CImBitmapFile::New),
              0);
    char list[kOpenTypeListSize];
    ASSERT_EQ(BuildReaderTypeList(list, sizeof list, 1), 0);
    std::vector<std::string> pairs = TypeListsTestPairs(list, sizeof list);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], "All Picture Files|*.aaa;*.avi;*.bmp");
    EXPECT_EQ(pairs[1], "Aardvark (*.AAA)|*.aaa");
    EXPECT_EQ(pairs[2], "Video File (*.AVI)|*.avi");
    EXPECT_EQ(TypeListFindExtension(".bmp", list, sizeof list), 0) << "the all-types pattern ends in bmp";
    EXPECT_EQ(TypeListFindExtension(".AVI", list, sizeof list), 2);

    // Room for the formats but not for the all-types pair as well.
    const int32_t used = int32_t(std::strlen("Aardvark (*.AAA)")) + 7 + int32_t(pairs[3].size()) + 1 + 1;
    std::vector<char> tight(size_t(used + 4));
    ASSERT_EQ(BuildReaderTypeList(tight.data(), int32_t(tight.size()), 0), 0);
    pairs = TypeListsTestPairs(tight.data(), int32_t(tight.size()));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], "Aardvark (*.AAA)|*.aaa") << "the first filter is the first format";
}

TEST_F(TypeListsTest, TheWriterListNamesWritersAndTheirTypes)
{
    ASSERT_EQ(CImageGate_InternalRW::ActivateWriterMenuitem(kBitmapFileType, nullptr, nullptr, 1), 0);
    char list[kSaveTypeListSize];
    BuildWriterTypeList(list, sizeof list);
    ASSERT_EQ(TypeListCount(list, sizeof list), 1);
    uint32_t type = 7;
    EXPECT_TRUE(TypeListTypeCode(1, list, sizeof list, type));
    EXPECT_EQ(type, kBitmapFileType);
    EXPECT_FALSE(TypeListTypeCode(2, list, sizeof list, type));
    EXPECT_EQ(type, 0u);
    ASSERT_EQ(CImageGate_InternalRW::ActivateWriterMenuitem(kBitmapFileType, nullptr, nullptr, 0), 0);
    BuildWriterTypeList(list, sizeof list);
    EXPECT_EQ(TypeListCount(list, sizeof list), 0) << "a disabled writer is left out";
}
