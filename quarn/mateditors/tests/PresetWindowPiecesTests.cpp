/*
 * Checks the parts behind the preset window: the scroller's layout, renaming in a table of names,
 * thumbnails, bitmap export and the compacting of a library file. The first two work on plain
 * values, while the rest share a fixture that builds small images and library files. The
 * compacting test hands closed files to a window and judges the result from the file on disk, by
 * its size and by reading its entries back.
 */
#include "quarn/mateditors/PresetWindowPieces.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/mateditors/ObjMatPresets.h"

namespace {

class PresetPiecesTest : public ResEnvTest {
protected:
    std::unique_ptr<CImage> Picture(uint32_t w, uint32_t h, uint32_t fill)
    {
        CImParms own;
        auto image = std::make_unique<CImage>(CImCreation(Scratch(), w, h), own);
        // The holder covers the writes through Get(). Returning moves only the ownership, so the
        // raw pointer in the holder still names a live image when the holder is destroyed.
        CHolder hold(image.get(), true, true);
        for (uint32_t i = 0; i < w * h; ++i)
            image->Get()[i] = CImVector(fill);
        return image;
    }
    // A library of three entries with the middle one freed: a hole a rebuild closes.
    std::unique_ptr<CQuarnDataFile5> Library(const char* name)
    {
        auto file = std::make_unique<CQuarnDataFile5>(CFileSp(Path(name).c_str()));
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(file->Create(CDynParms(4, 4), nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(file->Open(CFile::kPermReadWrite, nullptr), 0);
        for (uint32_t slot = 0; slot < 3; ++slot) {
            // The letter tells the slots apart later: 'a' for 0, 'b' for 1, 'c' for 2.
            std::string data(5000, char('a' + slot));
            EXPECT_EQ(file->UseEntry(slot), 0);
            EXPECT_EQ(file->AllocateEntry(slot, uint32_t(data.size())), 0);
            EXPECT_EQ(file->WriteEntry(slot, data.data()), 0);
        }
        EXPECT_EQ(file->FreeEntry(1), 0);
        // The file is handed over closed, so its user has to open it.
        EXPECT_EQ(file->Close(), 0);
        return file;
    }
    size_t FileSize(const char* name) const
    {
        // A file that can't be examined counts as 0 bytes.
        struct stat st {};
        return stat(Path(name).c_str(), &st) == 0 ? size_t(st.st_size) : 0;
    }
};

TEST(PresetScroller, RowsAndThumbFollowThePresetCount)
{
    // These rows fit one for up to 60 presets and one more for each further ten begun: 61 gives 2,
    // 400 gives (400 - 60) / 10 + 1 = 35. One extra row takes 10 off the thumb's 204, but with 35
    // rows it stays at 40 instead of going negative.
    struct Case { int32_t presets, position, rows, height, top; };
    for (const Case& c : {Case{60, 0, 1, 204, 10}, Case{61, 0, 2, 194, 10}, Case{61, 20, 2, 194, 30},
                          Case{400, 0, 35, 40, 10}, Case{400, 350, 35, 40, 184}, Case{20, 0, 1, 204, 20}}) {
        const SPresetScroller s = LayoutPresetScroller(c.presets, c.position);
        EXPECT_EQ(s.rows, c.rows) << c.presets;
        EXPECT_EQ(s.thumbHeight, c.height) << c.presets;
        EXPECT_EQ(s.thumbTop, c.top) << c.presets << " at " << c.position;
    }
}

TEST(PresetNamedTable, RenameFindsTheIdentityAndCutsLongNames)
{
    SNamedEntry table[2] = {{"rock", 7}, {"sand", 9}};
    EXPECT_TRUE(RenameTableEntry(table, 2, 9, "dune"));
    EXPECT_STREQ(table[1].name, "dune");
    // No entry has the identity 8, so nothing is renamed and the answer is false.
    EXPECT_FALSE(RenameTableEntry(table, 2, 8, "none"));
    const std::string longName(300, 'x');
    EXPECT_TRUE(RenameTableEntry(table, 2, 7, longName.c_str()));
    EXPECT_EQ(std::string(table[0].name), std::string(255, 'x'));
}

TEST_F(PresetPiecesTest, ThumbnailsWithoutAlphaBecomeOpaqueAndOthersStay)
{
    auto clear = Picture(64, 64, 0x00336699u);
    EXPECT_TRUE(MakeThumbnailOpaque(*clear));
    {
        CHolder hold(clear.get());
        EXPECT_EQ(uint32_t(clear->Get()[100]), 0xFF336699u);
    }
    // An alpha of 0x80 is real transparency, so the call answers false and leaves the pixels
    // alone.
    auto solid = Picture(2, 2, 0x80112233u);
    EXPECT_FALSE(MakeThumbnailOpaque(*solid));
    CHolder hold(solid.get());
    EXPECT_EQ(uint32_t(solid->Get()[3]), 0x80112233u);
}

TEST_F(PresetPiecesTest, DibHasItsHeaderAndPaddedBottomUpRows)
{
    auto image = Picture(3, 2, 0);
    {
        CHolder hold(image.get(), true, true);
        image->Get()[0] = CImVector(0xFF010203u);  // top-left
        image->Get()[5] = CImVector(0xFF0A0B0Cu);  // bottom-right
    }
    const std::vector<uint8_t> dib = ImageToDIB(*image);
    ASSERT_EQ(dib.size(), 40u + 12u * 2u) << "3 pixels of 3 bytes padded to 12";
    // Reads a little-endian number by starting at its highest byte and shifting the lower ones in.
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | dib[at + size_t(i)];
        return v;
    };
    EXPECT_EQ(le(0, 4), 40u);
    EXPECT_EQ(le(4, 4), 3u);
    EXPECT_EQ(le(8, 4), 2u);
    EXPECT_EQ(le(12, 2), 1u);
    EXPECT_EQ(le(14, 2), 24u);
    // The size of the pixels alone, two rows of 12 bytes, without the 40 of the header.
    EXPECT_EQ(le(20, 4), 24u);
    // The bottom row comes first: its last pixel at bytes 6..8, blue first.
    EXPECT_EQ(dib[40 + 6], 0x0C);
    EXPECT_EQ(dib[40 + 8], 0x0A);
    // The second stored row starts at 40 + 12 and is the top one; 0xFF010203 is stored as 03 02
    // 01, its alpha dropped.
    EXPECT_EQ(dib[40 + 12 + 0], 0x03);
    EXPECT_EQ(dib[40 + 12 + 2], 0x01);
}

TEST_F(PresetPiecesTest, CompactingRebuildsAWritableLibraryOnlyWithControlAndAlt)
{
    CObjMatPresets window(0, Scratch(), CAppl::Appl());
    window.SetLibraryFile(Library("lib.cmf"));
    // Library() writes the same entries each time, so this size also serves as the measure for the
    // two later files.
    const size_t before = FileSize("lib.cmf");
    EXPECT_EQ(window.CompactLibrary(false), 0);
    EXPECT_EQ(window.LibraryFile(), nullptr) << "let go either way";
    EXPECT_EQ(FileSize("lib.cmf"), before);

    window.SetLibraryFile(Library("lib2.cmf"));
    EXPECT_FALSE(IsLibraryReadOnly(window.LibraryFile()));
    EXPECT_EQ(window.CompactLibrary(true), 0);
    EXPECT_LT(FileSize("lib2.cmf"), before);
    // A fresh object reads the file from disk, so the checks don't rest on anything the window
    // kept.
    CQuarnDataFile5 file(CFileSp(Path("lib2.cmf").c_str()));
    ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
    // Closing the hole must not renumber the entries: slot 2 stays slot 2 with its 'c' bytes, and
    // slot 1 stays free.
    EXPECT_TRUE(file.EntryIsUsed(2));
    EXPECT_FALSE(file.EntryIsUsed(1));
    std::string data(5000, 0);
    ASSERT_EQ(file.ReadEntry(2, data.data()), 0);
    EXPECT_EQ(data, std::string(5000, 'c'));
    (void)file.Close();

    // A read-only file is not touched.
    window.SetLibraryFile(Library("lib3.cmf"));
    // The write permission goes only after the library is built, because building it needs to
    // write.
    ASSERT_EQ(chmod(Path("lib3.cmf").c_str(), 0444), 0);
    const bool root = geteuid() == 0;  // permissions do not bind the super-user
    if (!root) {
        EXPECT_TRUE(IsLibraryReadOnly(window.LibraryFile()));
        EXPECT_EQ(window.CompactLibrary(true), 0);
        EXPECT_EQ(FileSize("lib3.cmf"), before);
    }
    (void)chmod(Path("lib3.cmf").c_str(), 0644);
    window.SetLibraryFile(nullptr);
    // Having no file at all does not count as read-only.
    EXPECT_EQ(IsLibraryReadOnly(nullptr), false);
}

} // namespace
