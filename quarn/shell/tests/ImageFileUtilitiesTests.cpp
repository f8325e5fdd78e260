// The image classes' small utilities: paths taken apart, files written at positions and walked,
// codes, the library's error text, the open and save dialogs, and the two lookups.

#include "quarn/shell/ImageFileUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/FileDialogs.h"
#include "quarn/images/DibIO.h"

using namespace qimages;

namespace {

std::string gImageUtilAnswer;
// The filter of the last request, flattened to one string so that a test can compare it whole.
std::string gImageUtilFilter;

// Takes the place of the system's file dialog: it records the filter it was given and answers from
// gImageUtilAnswer, so no window opens.
platform::FileDialogAnswer ImageUtilDialog(platform::FileDialogRequest& request)
{
    gImageUtilFilter.clear();
    // A filter is a run of zero-terminated strings closed by an empty one. Each string is followed
    // by a bar here, so the two strings "Tiff" and "*.tif" become "Tiff|*.tif|". A null filter
    // leaves the record empty.
    for (const char* at = request.filter; at && *at; at += std::strlen(at) + 1)
        gImageUtilFilter.append(at).push_back('|');
    if (gImageUtilAnswer.empty())
        return platform::FileDialogAnswer::Cancelled;
    // The copy is limited by the caller's pathSize and always ends with a zero.
    std::snprintf(request.path, request.pathSize, "%s", gImageUtilAnswer.c_str());
    return platform::FileDialogAnswer::Chosen;
}

// Tests that touch the disk use this fixture for its Path and WriteFile. The plain ones use TEST
// under another suite name, since googletest does not allow TEST and TEST_F to share one.
class ImageFileUtilitiesTest : public ScratchApplTest {};

} // namespace

TEST(ImageFileUtilities, PathsComeApartIntoFolderNameAndParent)
{
    CFileSp spec("/pics/old/scan.tif");
    char text[64];
    UtilFolderOfSpec(spec, text, sizeof text);
    EXPECT_STREQ(text, "/pics/old/");
    UtilNameOfSpec(spec, text, sizeof text);
    EXPECT_STREQ(text, "scan.tif");
    int32_t length = 0;
    // The position is where the name begins: "/pics/old/" takes ten characters, and "scan.tif" has
    // eight.
    EXPECT_EQ(UtilNamePosition(spec, length), 10);
    EXPECT_EQ(length, 8);
    UtilParentFolderName(spec, text, sizeof text);
    EXPECT_STREQ(text, "old");
    // A size of 3 holds two characters and the closing zero, so "old" is cut to "ol".
    UtilParentFolderName(spec, text, 3);
    EXPECT_STREQ(text, "ol") << "cut to the buffer";
    // Only the last part of the given path is used; its folder is dropped and the spec keeps its
    // own.
    UtilReplaceName(spec, "/elsewhere/new.psd");
    EXPECT_STREQ(spec.Path(), "/pics/old/new.psd");
    EXPECT_TRUE(UtilSameFolder(spec, CFileSp("/pics/old/x")));
    EXPECT_FALSE(UtilSameFolder(spec, CFileSp("/pics/Old/x"))) << "letter case counts";
    // The opposite case: the folder is taken up to its last slash, "c.bmp" is dropped, and the
    // spec is left without a name.
    UtilSetFolder(spec, "/a/b/c.bmp");
    EXPECT_STREQ(spec.Path(), "/a/b/");
    // The base is cut from the front and the name from the end, so "/base/pics/a.bmp" leaves
    // "/pics/".
    UtilFolderOfPath("/base/pics/a.bmp", "/base", text, sizeof text);
    EXPECT_STREQ(text, "/pics/");
    EXPECT_FALSE(UtilVolumeQuery(spec));
    // 200 x 100 into 50 x 50: 50 x 25 at the box's corner.
    EXPECT_EQ(UtilFitRect(CiRect(0, 0, 100, 200), CiRect(10, 20, 60, 70)), CiRect(10, 20, 35, 70));
}

TEST(ImageFileUtilities, CodesKindsAndCountedStrings)
{
    EXPECT_EQ(UtilSwap16(0x1234), 0x3412);
    EXPECT_EQ(UtilSwap32(0x12345678u), 0x78563412u);
    // The first letter sits in the highest byte, so the code reads the same way as the text when
    // its bytes are taken from the top down.
    const uint32_t tiff = 'T' << 24 | 'I' << 16 | 'F' << 8 | 'F';
    EXPECT_TRUE(UtilTextMatchesCode("tIfF", tiff));
    // A match ignores letter case but needs exactly four letters, so a shorter text and a longer
    // one both fail.
    EXPECT_FALSE(UtilTextMatchesCode("TIF", tiff));
    EXPECT_FALSE(UtilTextMatchesCode("TIFFS", tiff));
    // Four letters and the closing zero.
    char text[5];
    UtilCodeToText(tiff, text);
    EXPECT_STREQ(text, "TIFF");
    struct SKind {
        int32_t kind;
        const char* extension;
    };
    for (const SKind k : {SKind{1, ".BPS"}, SKind{2, ".PCD"}, SKind{5, ".TIF"}, SKind{6, ".JPG"}}) {
        UtilCodeToText(UtilExtensionOfKind(k.kind), text);
        EXPECT_STREQ(text, k.extension);
        EXPECT_EQ(UtilKindOfExtension(UtilExtensionOfKind(k.kind)), k.kind);
    }
    // Kind 3 goes one way only: ".BMP" is recognised as 3, yet asking for the extension of 3 gives
    // 0. The loop above covers kinds that go both ways.
    EXPECT_EQ(UtilKindOfExtension('.' << 24 | 'B' << 16 | 'M' << 8 | 'P'), 3);
    EXPECT_EQ(UtilExtensionOfKind(3), 0u);
    char lower[] = "Scan.TIF";
    UtilLowerCase(lower);
    EXPECT_STREQ(lower, "scan.tif");
    // A counted string keeps its length in the first byte and its characters after it. The limit
    // of 5 counts characters, so "abcde" takes six bytes of the buffer; reading back with a limit
    // of 3 gives "abc" and a closing zero.
    uint8_t counted[8];
    UtilCToCounted("abcdefgh", counted, 5);
    EXPECT_EQ(counted[0], 5);
    char back[8];
    UtilCountedToC(counted, back, 3);
    EXPECT_STREQ(back, "abc");
}

TEST_F(ImageFileUtilitiesTest, FilesAreWrittenAtPositionsWalkedAndDated)
{
    const CFileSp made(Path("new/a.bin").c_str());
    // The three writes build on one another: "hello" at 0, "!!" at the end, then "EL" over
    // positions 1 and 2. A write in the middle keeps what follows it, so the file ends as the
    // seven bytes "hELlo!!".
    ASSERT_EQ(UtilWriteAt(made, 0, "hello", 5), kNoErr) << "the folder is made";
    ASSERT_EQ(UtilWriteAt(made, -1, "!!", 2), kNoErr) << "-1 appends";
    ASSERT_EQ(UtilWriteAt(made, 1, "EL", 2), kNoErr);
    // The array starts zeroed and only seven of its eight bytes are read, so the text is closed.
    // Asking for eight from a file of seven is the short read.
    char head[8] = {};
    ASSERT_EQ(UtilReadBeginning(made, head, 7), kNoErr);
    EXPECT_STREQ(head, "hELlo!!");
    EXPECT_EQ(UtilReadBeginning(made, head, 8), -36) << "a short read";
    uint32_t size = 0;
    ASSERT_EQ(UtilFileSize(made, size), kNoErr);
    EXPECT_EQ(size, 7u);
    int fd = -1;
    ASSERT_EQ(UtilOpen(made, false, fd), kNoErr);
    // Three bytes are copied from position 0 to position 7, the end of the file, so it grows from
    // seven bytes to ten. One descriptor does both the reading and the writing.
    ASSERT_EQ(UtilCopyWithinFile(fd, 0, 7, 3), kNoErr);
    close(fd);
    std::vector<uint8_t> whole;
    ASSERT_EQ(UtilReadWholeFile(made, whole), kNoErr);
    EXPECT_EQ(std::string(whole.begin(), whole.end()), "hELlo!!hEL");
    EXPECT_EQ(UtilOpen(CFileSp(Path("none").c_str()), true, fd), -36);

    uint32_t stamp = 0;
    ASSERT_EQ(UtilModificationDate(made, stamp), kNoErr);
    struct stat info {};
    ASSERT_EQ(stat(made.Path(), &info), 0);
    tm local{};
    localtime_r(&info.st_mtime, &local);
    // The stamp is a packed date in local time: years since 1980 from bit 25, the month from bit
    // 21, the hour from bit 11. tm_year counts from 1900 and tm_mon from 0, hence the 80 and the
    // 1; for 2024, 124 - 80 gives 44.
    EXPECT_EQ(stamp >> 25, uint32_t(local.tm_year - 80));
    EXPECT_EQ((stamp >> 21) & 15, uint32_t(local.tm_mon + 1));
    EXPECT_EQ((stamp >> 11) & 31, uint32_t(local.tm_hour));

    // The walk: the names in order; past the end -43.
    WriteFile("new/b.bin", "b");
    CFileSp walk(Path("new/").c_str());
    int32_t index = 0;
    std::vector<std::string> seen;
    // The spec and the index carry the walk between calls: each success puts the next entry's name
    // in the spec and moves the index on. After two files the index is 2.
    while (UtilNextFolderEntry(walk, index) == kNoErr) {
        char name[64];
        UtilNameOfSpec(walk, name, sizeof name);
        seen.emplace_back(name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(index, 2);
}

TEST_F(ImageFileUtilitiesTest, TheDialogsReportTheKindAndTheLookupsFindFiles)
{
    // The provider is set for the whole process, so it is taken out again at the end of the dialog
    // checks.
    platform::SetFileDialogProvider(&ImageUtilDialog);
    CFileSp chosen;
    int32_t kind = -1;
    gImageUtilAnswer = Path("picture.psd");
    ASSERT_EQ(AskImageFileToOpen(chosen, kind), kNoErr);
    EXPECT_EQ(kind, kImageKindPsd);
    EXPECT_EQ(gImageUtilFilter, "All Formats (*.bmp;*.psd;*.tif)|*.bmp;*.psd;*.tif|Bitmap Files (*.bmp)|*.bmp|"
                                "Photoshop Files (*.psd)|*.psd|Tiff (*.tif)|*.tif|")
        << "without the application's list, the built-in one";
    // An extension outside the known kinds is no error: the file counts as chosen, with
    // kImageKindNone.
    gImageUtilAnswer = Path("other.GIF");
    ASSERT_EQ(AskImageFileToOpen(chosen, kind), kNoErr);
    EXPECT_EQ(kind, kImageKindNone);
    gImageUtilAnswer.clear();
    EXPECT_EQ(AskImageFileToOpen(chosen, kind), kStatusCancelled);
    // The file exists on disk while "start.bmp" does not, so exists must speak of the path chosen
    // and not of the one suggested.
    WriteFile("there.bmp", "x");
    gImageUtilAnswer = Path("there.bmp");
    bool exists = false;
    ASSERT_EQ(AskImageFileToSave(chosen, Path("start.bmp").c_str(), exists), kNoErr);
    EXPECT_TRUE(exists);
    platform::SetFileDialogProvider(nullptr);

    // A file moved to another folder is found there by its name.
    ASSERT_EQ(mkdir(Path("moved").c_str(), 0755), 0);
    WriteFile("moved/scan.tif", "t");
    // The folder in the spec does not exist. The search uses the name alone in the given folder,
    // and on success the spec is rewritten to the place found.
    CFileSp missing("/no/such/folder/scan.tif");
    EXPECT_EQ(FindMissingFile(missing, Path("moved").c_str()), kNoErr);
    EXPECT_EQ(std::string(missing.Path()), Path("moved/scan.tif"));
    CFileSp gone("/no/such/folder/gone.tif");
    EXPECT_EQ(FindMissingFile(gone, Path("moved/").c_str()), kErrFileNotFound);

    // A type of the program's table gives its (empty) name, another the library's error text.
    ResetProgramFormatTable();
    char text[256];
    FormatNameWithRGB(text, sizeof text, 'T' << 24 | 'I' << 16 | 'F' << 8 | 'F');
    EXPECT_STREQ(text, " RGB");
    FormatNameWithRGB(text, sizeof text, 'G' << 24 | 'I' << 16 | 'F' << 8 | 'f');
    EXPECT_NE(std::strstr(text, "imagegate.dat"), nullptr) << text;
    EXPECT_NE(std::strstr(text, " RGB"), nullptr);
}
