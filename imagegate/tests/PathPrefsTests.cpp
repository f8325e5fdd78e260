/*
 * Checks how the path preferences turn into a fixed-size byte block and back, and how the folder
 * searches beside them behave. A test fills a PathPreferenceBlock, writes it to bytes, then either
 * reads those bytes into a second block or applies them to the live one behind PathPreferences().
 * Applying resolves stored texts against the base folder, and collecting does the reverse before
 * the item goes to the persistence file. The live block, the favourite folders and the library
 * strings outlast a single test, so they are put back afterwards.
 */
#include "imagegate/util/PathPrefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

class PathPrefsTest : public ApplSpoolTest {
protected:
    void TearDown() override
    {
        CImageGate_Utilities_File::ClearFavoriteFolders_();
        PathPreferences() = PathPreferenceBlock();
        ApplSpoolTest::TearDown();
    }
    // Builds the value byte by byte, so neither the host's byte order nor the alignment of p
    // matters. The top byte is cast before its shift because a promoted int could not hold 0x80 <<
    // 24.
    static uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
};

} // namespace

TEST_F(PathPrefsTest, TheBlockIsWrittenFieldByFieldAndReadBack)
{
    PathPreferenceBlock prefs;
    prefs.magic = kPathPrefsMagic;
    prefs.version = kPathPrefsVersion;
    prefs.entries[3].marker = kPathPrefsMagic;
    CopyText("\\Images/", prefs.entries[3].stored, 260);
    prefs.entries[3].valid = 1;
    prefs.entries[3].spec = CFileSp("/data/Images/");
    prefs.defaultsSet[1] = 1;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(prefs.saves[1], 1);
    prefs.saves[1].bitDepth = 32;
    prefs.saves[1].horizontalRes = 300.0f;

    uint8_t block[kPathPrefsSize];
    WritePathPreferenceBlock(prefs, block);
    EXPECT_EQ(Le32(block), 0x12345678u);
    EXPECT_EQ(Le32(block + 4), 2u);
    // Entries follow an 8-byte header at a stride of 536 bytes, so entry 3 starts at 8 + 1608 =
    // 1616. Within an entry the marker takes 4 bytes and the stored text 260, which puts the valid
    // flag at 264.
    const uint8_t* entry4 = block + 8 + 3 * 536;
    EXPECT_EQ(Le32(entry4), 0x12345678u);
    EXPECT_STREQ(reinterpret_cast<const char*>(entry4 + 4), "\\Images/");
    EXPECT_EQ(entry4[264], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(entry4 + 276), "/data/Images/");
    // The flag for save 1 sits directly before its record: 3812 + 4 = 3816. The offsets added to
    // 3816 below count from the start of that record.
    EXPECT_EQ(Le32(block + 3812), 1u);
    EXPECT_EQ(Le32(block + 3816 + 4), 32u);
    EXPECT_EQ(Le32(block + 3816 + 32), 0x4A504547u) << "'JPEG'";
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 3816 + 40), ".jpg");
    EXPECT_EQ(Le32(block + 3816 + 16), 0u) << "pointers are not stored";

    PathPreferenceBlock back;
    ASSERT_TRUE(ReadPathPreferenceBlock(block, sizeof block, back));
    EXPECT_STREQ(back.entries[3].stored, "\\Images/");
    EXPECT_STREQ(back.entries[3].spec.Path(), "/data/Images/");
    EXPECT_EQ(back.saves[1].horizontalRes, 300.0f);
    // The test never sets compression, so this 3 is a default that has to survive the round trip.
    EXPECT_EQ(back.saves[1].compression, 3);

    // Any other length, or a foreign magic or version, is refused.
    for (uint32_t length = 0; length < kPathPrefsSize; length += length < 64 ? 1 : 61)
        EXPECT_FALSE(ReadPathPreferenceBlock(block, length, back)) << length;
    uint8_t foreign[kPathPrefsSize];
    std::memcpy(foreign, block, sizeof foreign);
    // Byte 4 is the low byte of the version, written as 2. Changing it to 3 leaves the magic
    // intact, so the version alone causes the refusal.
    foreign[4] = 3;
    EXPECT_FALSE(ReadPathPreferenceBlock(foreign, sizeof foreign, back));
    // Unterminated texts are cut at their fields.
    std::memset(foreign, 'A', sizeof foreign);
    // The magic and version are put back over the filler, otherwise the read would stop at the
    // header and never reach the texts.
    std::memcpy(foreign, block, 8);
    ASSERT_TRUE(ReadPathPreferenceBlock(foreign, sizeof foreign, back));
    // A 260-byte field full of 'A' gives 259 characters and a terminator.
    EXPECT_EQ(std::strlen(back.entries[0].stored), 259u);
    EXPECT_EQ(std::strlen(back.saves[0].extension), 5u);
}

TEST_F(PathPrefsTest, StoredFoldersRestoreUnderTheBaseFolderOfThisRun)
{
    char base[512];
    ASSERT_EQ(BaseFolder(base, sizeof base), kNoErr);
    PathPreferenceBlock prefs;
    prefs.magic = kPathPrefsMagic;
    prefs.version = kPathPrefsVersion;
    prefs.entries[3].marker = kPathPrefsMagic;
    CopyText("\\Images\\", prefs.entries[3].stored, 260); // stored with another system's separators
    prefs.entries[6].marker = kPathPrefsMagic;
    // Without a leading backslash the text is not base-relative and comes back unchanged.
    CopyText("/elsewhere/pic.jpg", prefs.entries[6].stored, 260);
    prefs.entries[5].valid = 1; // no marker: not restored
    uint8_t block[kPathPrefsSize];
    WritePathPreferenceBlock(prefs, block);

    ASSERT_EQ(ApplyPathPreferences(block, sizeof block), kNoErr);
    const PathPreferenceBlock& applied = PathPreferences();
    EXPECT_EQ(std::string(applied.entries[3].spec.Path()), std::string(base) + "/Images/");
    // The test wrote only a marker and a text for this entry; the marker is what makes it valid
    // after applying.
    EXPECT_EQ(applied.entries[3].valid, 1);
    EXPECT_STREQ(applied.entries[6].spec.Path(), "/elsewhere/pic.jpg");
    // The block carried a valid flag of 1 here, but without the marker it is dropped. An accepted
    // block gets no default in its place, unlike a refused one, where entry 5 is filled.
    EXPECT_EQ(applied.entries[5].valid, 0);
    // The address lies inside the live block, so the pointer is set while applying and cannot come
    // from the bytes.
    EXPECT_EQ(applied.saves[1].destination, &applied.entries[6].spec);

    // Collecting makes the paths under the base folder base-relative again.
    PathPreferences().entries[4].spec = CFileSp((std::string(base) + "/Links/").c_str());
    PathPreferences().entries[4].valid = 1;
    CollectPathPreferences();
    // Only the front changes: the base and its slash become one backslash, while the closing slash
    // stays as it was.
    EXPECT_STREQ(PathPreferences().entries[4].stored, "\\Links/");
    EXPECT_EQ(PathPreferences().entries[4].marker, kPathPrefsMagic);
}

TEST_F(PathPrefsTest, AShortItemGivesTheDefaults)
{
    uint8_t block[kPathPrefsSize] = {};
    WritePathPreferenceBlock(PathPreferences(), block);
    // Bytes 78 56 34 12 read as 0x12345678, and 2 is the accepted version. With a good header, the
    // length, 4 bytes short, is the only reason left to refuse.
    block[0] = 0x78, block[1] = 0x56, block[2] = 0x34, block[3] = 0x12, block[4] = 2;
    // The error does not leave the block empty: the defaults checked below are in place by the
    // time it returns.
    EXPECT_EQ(ApplyPathPreferences(block, kPathPrefsSize - 4), kErrGeneric);
    const PathPreferenceBlock& prefs = PathPreferences();
    for (int i : {3, 4, 5}) {
        EXPECT_EQ(prefs.entries[i].valid, 1) << i;
        EXPECT_TRUE(IsFolder(prefs.entries[i].spec)) << "the default image folder is made";
    }
    EXPECT_EQ(prefs.saves[0].bitDepth, 32);
    EXPECT_EQ(prefs.saves[0].horizontalRes, 72.0f);
    EXPECT_STREQ(prefs.saves[0].extension, ".jpg");
    EXPECT_EQ(prefs.defaultsSet[0], 1u);
    EXPECT_EQ(prefs.entries[1].valid, 0) << "no user folder";
}

TEST_F(PathPrefsTest, TheItemGoesThroughThePersistenceFile)
{
    ApplyPathPreferences(nullptr, 0);
    // Set after the call above, which would otherwise overwrite it.
    PathPreferences().entries[0].spec = CFileSp("/plugins/");
    PathPreferences().entries[0].valid = 1;
    ASSERT_EQ(WritePathPreferences(), kNoErr) << PathPreferences().entries[0].spec.Path();
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ReadPathPreferences(data, size), kNoErr);
    EXPECT_EQ(size, kPathPrefsSize);
    // Emptying the live block first means "/plugins/" can only return through the bytes read from
    // the file.
    PathPreferences() = PathPreferenceBlock();
    EXPECT_EQ(ApplyPathPreferences(data, size), kNoErr);
    // The buffer belongs to the caller until this call, which also nulls the pointer. It has to
    // come after applying, which still reads the bytes.
    FreePathPreferences(data);
    EXPECT_EQ(data, nullptr);
    EXPECT_STREQ(PathPreferences().entries[0].spec.Path(), "/plugins/");
}

TEST_F(PathPrefsTest, AMissingFileIsFoundInTheFavouriteFolders)
{
    ::mkdir(Path("one").c_str(), 0755);
    ::mkdir(Path("two").c_str(), 0755);
    WriteFile("two/pic.jpg", "x");
    ASSERT_EQ(CImageGate_Utilities_File::AddFolderToListOfFavoriteFolders(CFileSp(Path("one/").c_str())), 0);
    // A file path registers its folder: x.jpg is never created, yet "two" is searched below.
    ASSERT_EQ(CImageGate_Utilities_File::AddFolderToListOfFavoriteFolders(CFileSp(Path("two/x.jpg").c_str())), 0);
    CFileSp spec(Path("gone/pic.jpg").c_str());
    // Starts at 9, so the 1 below proves that the call wrote it.
    uint8_t found = 9;
    ASSERT_EQ(CImageGate_Utilities_File::FileExists_IfNot_FindIt(spec, &found, 1, 0, 0), kNoErr);
    EXPECT_EQ(found, 1);
    // The spec is rewritten in place. The name pic.jpg is tried in the favourites, "one" does not
    // have it, and "two" does.
    EXPECT_EQ(std::string(spec.Path()), Path("two/pic.jpg"));
    EXPECT_EQ(DetermineOnlineStatus(spec), 0);

    CFileSp lost(Path("gone/other.jpg").c_str());
    // Finding nothing is no error. The flag alone tells the caller, and the spec keeps its old
    // path.
    ASSERT_EQ(CImageGate_Utilities_File::FileExists_IfNot_FindIt(lost, &found, 1, 0, 0), kNoErr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(std::string(lost.Path()), Path("gone/other.jpg"));
    EXPECT_EQ(DetermineOnlineStatus(lost), 2);
    CFileSp missing(Path("two/pic2.jpg").c_str());
    // The flag pointer may be null.
    EXPECT_EQ(CImageGate_Utilities_File::FileExists_IfNot_FindIt(missing, nullptr, 0, 0, 0), kNoErr);

    // The list holds six folders and counts repeats: two from above plus "one/" four times fill
    // it, so the next call returns 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CImageGate_Utilities_File::AddFolderToListOfFavoriteFolders(CFileSp(Path("one/").c_str())), 0);
    EXPECT_EQ(CImageGate_Utilities_File::AddFolderToListOfFavoriteFolders(CFileSp(Path("two/").c_str())), 1)
        << "a seventh folder";
    CFileSp user;
    EXPECT_EQ(UserFolderSpec(user), kErrInvalidPath);
}

TEST_F(PathPrefsTest, TheDataFileIsLookedForInItsOrder)
{
    // The strings are shared by the whole process and TearDown does not restore them. The checks
    // here are EXPECTs, so a failing one still reaches the restore at the end.
    SLibraryStrings saved = LibraryStrings();
    WriteFile("mine.dat", "x");
    CImageGate_Strings::Set_ImageGate_dat_Pathname_String(Path("mine.dat").c_str());
    CFileSp spec;
    EXPECT_EQ(FindLibraryDataFile(spec), kNoErr);
    EXPECT_EQ(std::string(spec.Path()), Path("mine.dat"));
    CImageGate_Strings::Set_ImageGate_dat_Pathname_String(Path("none.dat").c_str());
    EXPECT_EQ(FindLibraryDataFile(spec), kErrFileNotFound);
    EXPECT_TRUE(HasSuffixNoCase(spec.Path(), ".dat", '.'));
    EXPECT_NE(std::string(spec.Path()).find(kLibraryDataDefault), std::string::npos) << "names the last candidate";
    LibraryStrings() = saved;
}
