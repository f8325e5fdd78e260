#include "imagegate/util/FileOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"

namespace {

class FileOpsTest : public TestFolder {
protected:
    CFileSp Spec(const std::string& name) const { return CFileSp(Path(name).c_str()); }
};

} // namespace

TEST_F(FileOpsTest, ReadHeadReportsTheCountAskedForAndReadsFromTheEnd)
{
    WriteFile("ten", "0123456789");
    char buffer[128] = {};
    int64_t count = -1;
    ASSERT_EQ(FileReadHead(Spec("ten"), buffer, 0, 100, count), kNoErr);
    EXPECT_EQ(count, 11) << "the size and one byte more";
    EXPECT_STREQ(buffer, "0123456789");

    char tail[8] = {};
    ASSERT_EQ(FileReadHead(Spec("ten"), tail, -4, 4, count), kNoErr);
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(tail, "6789");
    ASSERT_EQ(FileReadHead(Spec("ten"), tail, 8, 2, count), kNoErr);
    EXPECT_EQ(std::string(tail, 2), "89");

    EXPECT_EQ(FileReadHead(Spec("ten"), tail, -20, 4, count), kErrDamagedMedia) << "before the start";
    EXPECT_EQ(FileReadHead(Spec("missing"), tail, 0, 4, count), kErrDamagedMedia);
    EXPECT_EQ(count, 0);
}

TEST_F(FileOpsTest, WriteAtAppendsAndCutsUnlessTheLengthIsKept)
{
    WriteFile("hundred", std::string(100, 'x'));
    int64_t position = -1;
    ASSERT_EQ(FileWriteAt(Spec("hundred"), 0, 0, "tail", position, 4, true), kNoErr);
    EXPECT_EQ(position, 100);
    EXPECT_EQ(ReadFile("hundred").size(), 104u);

    position = 0;
    ASSERT_EQ(FileWriteAt(Spec("hundred"), 0, 0, "head", position, 4, true), kNoErr);
    EXPECT_EQ(ReadFile("hundred").substr(0, 6), "headxx");
    EXPECT_EQ(ReadFile("hundred").size(), 104u);
    ASSERT_EQ(FileWriteAt(Spec("hundred"), 0, 0, "abcd", position, 4, false), kNoErr);
    EXPECT_EQ(ReadFile("hundred"), "abcd");

    position = 0;
    ASSERT_EQ(FileWriteAt(Spec("new"), 0, 0, "xyz", position, 3, false), kNoErr);
    EXPECT_EQ(ReadFile("new"), "xyz");
}

TEST_F(FileOpsTest, OpenOrCreateMakesOneMissingFolderLevel)
{
    FileHandleCell handle = kNoFileHandle;
    ASSERT_EQ(FileOpenOrCreate(Spec("sub/file"), handle), kNoErr);
    ASSERT_EQ(FileWrite(Spec("sub/file"), handle, "data", 4), kNoErr);
    int64_t size = 0;
    EXPECT_EQ(OpenFileSize(Spec("sub/file"), handle, size), kNoErr);
    EXPECT_EQ(size, 4);
    ASSERT_EQ(FileSeek(Spec("sub/file"), handle, 1), kNoErr);
    char two[3] = {};
    int64_t count = 2;
    ASSERT_EQ(FileRead(Spec("sub/file"), handle, two, count), kNoErr);
    EXPECT_STREQ(two, "at");
    count = 10;
    ASSERT_EQ(FileRead(Spec("sub/file"), handle, two, count), kNoErr);
    EXPECT_EQ(count, 1) << "a short read at the end is no error";
    EXPECT_EQ(FileSetLength(Spec("sub/file"), handle, 2), kNoErr);
    EXPECT_EQ(FileClose(Spec("sub/file"), handle), kNoErr);
    EXPECT_EQ(handle, kNoFileHandle);
    EXPECT_EQ(ReadFile("sub/file"), "da");

    EXPECT_EQ(FileOpenOrCreate(Spec("a/b/file"), handle), kErrDamagedMedia) << "two missing levels";
    EXPECT_EQ(FileOpenExisting(Spec("nothing"), handle, false), kErrDamagedMedia);
}

TEST_F(FileOpsTest, NamesDatesSizesAndFoldersOfFiles)
{
    WriteFile("a.txt", "12345");
    int64_t size = 0;
    EXPECT_EQ(FileSize(Spec("a.txt"), size), kNoErr);
    EXPECT_EQ(size, 5);
    EXPECT_NE(FileSize(Spec("none"), size), kNoErr);
    EXPECT_TRUE(FileCanOpen(Spec("a.txt")));
    EXPECT_FALSE(FileCanOpen(Spec("none")));
    EXPECT_FALSE(IsFolder(Spec("a.txt")));
    EXPECT_TRUE(IsFolderPath(Path("").c_str()));
    EXPECT_EQ(CreateFolder(Spec("made/")), kNoErr);
    EXPECT_TRUE(IsFolder(Spec("made")));
    EXPECT_EQ(CreateFolder(Spec("made/")), kErrGeneric);

    // 12 March 2021 10:30:20, as a DOS date, on a missing file: it is made and dated.
    const uint32_t date = (41u << 9 | 3u << 5 | 12u) << 16 | (10u << 11 | 30u << 5 | 10u);
    ASSERT_EQ(SetFileModDosDate(Spec("dated"), date), kNoErr);
    EXPECT_EQ(ReadFile("dated"), "");
    uint32_t back = 0;
    ASSERT_EQ(FileModDosDate(Spec("dated"), back), kNoErr);
    EXPECT_EQ(back, date);
    EXPECT_EQ(FileModDosDate(Spec("none"), back), kErrDamagedMedia);
    EXPECT_EQ(DosDateFromTime(0), (1u << 5 | 1u) << 16) << "before 1980";
    char text[64];
    EXPECT_EQ(FormatFileClock(TimeFromDosDate(date), text, sizeof text), kNoErr);
    EXPECT_STREQ(text, "10:30");
    EXPECT_EQ(FormatFileTime(TimeFromDosDate(date), text, 3), 1) << "too small a buffer";
    char modified[64];
    ASSERT_EQ(FormatFileModTime(Spec("dated"), modified, sizeof modified), kNoErr);
    ASSERT_EQ(FormatDosDateTime(date, text, sizeof text), kNoErr);
    EXPECT_STREQ(modified, text) << "the file's date is the one it was given";
    EXPECT_NE(std::strstr(text, "10:30"), nullptr);
    EXPECT_EQ(FormatFileModTime(Spec("none"), modified, sizeof modified), kErrDamagedMedia);

    ASSERT_EQ(FileRename(Spec("a.txt"), "b.txt"), kNoErr);
    EXPECT_EQ(ReadFile("b.txt"), "12345");
    EXPECT_EQ(FileRename(Spec("a.txt"), "c.txt"), kErrDamagedMedia) << "a failed rename is reported";
    EXPECT_EQ(FileDelete(Spec("b.txt")), kNoErr);
    EXPECT_EQ(FileDelete(Spec("b.txt")), kErrDamagedMedia);

    uint32_t type = 9, creator = 9;
    EXPECT_EQ(FileTypeAndCreator(Spec("dated"), type, creator), 1);
    EXPECT_EQ(type + creator, 0u);
    void* module = reinterpret_cast<void*>(1);
    EXPECT_NE(LoadLibraryInItsFolder(Path("dated").c_str(), module), kNoErr);
    EXPECT_EQ(module, nullptr);
}
