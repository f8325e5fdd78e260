// The shell's small services: grey heights as a 24-bit clipboard bitmap with padded rows, the
// build information text, the time line's scale steps, the file test and the task table.

#include "quarn/shell/ShellServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Clipboard.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

// Puts four bytes together with the lowest first, whatever the machine's own byte order: 28 00 00
// 00 in hex gives 40. There is no bounds check, so at + 3 must lie inside the vector.
uint32_t ShellServicesWord(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

using ShellServicesTest = TestFolder;
using ShellServicesApplTest = ApplSpoolTest;

} // namespace

TEST_F(ShellServicesTest, GreyHeightsGoToTheClipboardAsPaddedTwentyFourBitRows)
{
    // Two rows of three samples. Each keeps only its high byte, without rounding: 0x1234 becomes
    // 0x12, 0x00FF becomes 0 and 0x0100 becomes 1.
    const uint16_t samples[6] = {0x1234, 0xFF00, 0x00FF, 0x8000, 0x0100, 0xFFFF};
    CClipboard clipboard(HWND(0));
    ASSERT_TRUE(clipboard.IsOpen());
    ASSERT_TRUE(CopyGreyHeightsToClipboard(2, clipboard, samples, 3));
    ASSERT_TRUE(platform::ClipboardHasDib());
    const std::vector<uint8_t> dib = platform::GetClipboardDib();
    // The size is asserted before any byte is read, because the reads below index the vector
    // unchecked. A 40-byte header and two 12-byte rows make 64 bytes.
    ASSERT_EQ(dib.size(), 40u + 2 * 12u) << "three samples make 9 bytes, padded to 12";
    EXPECT_EQ(ShellServicesWord(dib, 0), 40u);
    EXPECT_EQ(ShellServicesWord(dib, 4), 3u);
    EXPECT_EQ(ShellServicesWord(dib, 8), 2u);
    // Planes and bits per pixel are 16-bit header fields, so only their low bytes are compared
    // here.
    EXPECT_EQ(dib[12], 1);
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(ShellServicesWord(dib, 16), 0u) << "no compression";
    // The high byte is repeated for the three colour channels, and three zero bytes fill the row
    // up to a multiple of four.
    const uint8_t rowOne[12] = {0x12, 0x12, 0x12, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0, 0, 0};
    const uint8_t rowTwo[12] = {0x80, 0x80, 0x80, 0x01, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40, dib.begin() + 52), std::vector<uint8_t>(rowOne, rowOne + 12));
    EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 52, dib.end()), std::vector<uint8_t>(rowTwo, rowTwo + 12));
    // No rows or no samples gives an empty bitmap instead of a header without pixels.
    EXPECT_TRUE(GreyHeightsDib(0, samples, 3).empty());
    EXPECT_TRUE(GreyHeightsDib(2, nullptr, 3).empty());

    // Held open by another window, the clipboard takes nothing and keeps what it had.
    ASSERT_TRUE(platform::OpenClipboard(HWND(9)));
    EXPECT_FALSE(CopyGreyHeightsToClipboard(1, clipboard, samples, 1));
    EXPECT_EQ(platform::GetClipboardDib(), dib);
    EXPECT_TRUE(platform::CloseClipboard());
    EXPECT_EQ(platform::ClipboardOwner(), HWND(0));
}

TEST_F(ShellServicesTest, BuildInformationScaleStepsFilesAndTasks)
{
    CIntlSupport::SetLanguage(CIntlSupport::kEuropean);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the text free.
    EXPECT_EQ(BuildInfoText().rfind("Version: 7.1.0.74  \n", 0), 0u);
    CIntlSupport::SetLanguage(CIntlSupport::kKanji);
    EXPECT_EQ(BuildInfoText().rfind("Version: 7.1.0.74j  \n", 0), 0u);
    // The language is set through a static call and would carry over into later tests, so the
    // European setting is put back.
    CIntlSupport::SetLanguage(CIntlSupport::kEuropean);

    w3dCAnimManager clock;
    const double frame = clock.FrameDuration();
    // Indexed by unit, with entry 0 as a filler because the loop starts at 1. Units 1 to 3 are 1,
    // 2 and 5 frames, units 4 to 6 are 1, 2 and 5 whatever the frame duration, and unit 7 gives 0.
    const double steps[] = {0, frame, 2 * frame, 5 * frame, 1.0, 2.0, 5.0, 0.0};
    for (int32_t unit = 1; unit <= 7; ++unit)
        EXPECT_DOUBLE_EQ(TimeScaleStep(clock, unit), steps[unit]) << unit;
    clock.SetStepUnit(4);
    EXPECT_DOUBLE_EQ(TimeScaleStep(clock, 0), 1.0) << "0 is the clock's own unit";

    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the test looks for it.
    std::ofstream(Path("here.txt")) << "x";
    EXPECT_TRUE(FileSpecExists(CFileSp(Path("here.txt").c_str())));
    EXPECT_FALSE(FileSpecExists(CFileSp(Path("gone.txt").c_str())));

    CTaskTable tasks(3);
    EXPECT_TRUE(tasks.IsValid());
    EXPECT_EQ(tasks.Count(), 3u);
    const Fulcrum::Exception error(43, "temp file not created");
    EXPECT_STREQ(error.what(), "temp file not created");
    EXPECT_EQ(error.Code(), 43);
}

// The picture editor's copy of a source: a plain level as a grey picture, a picture file as its
// image; nothing to copy is 6, and a clipboard another window holds open takes nothing (9).
TEST_F(ShellServicesApplTest, APictureSourceGoesToTheClipboardUnlessAnotherWindowHoldsIt)
{
    // Declared before the editor that receives its address, so it is destroyed after it.
    CUICmFunction function;
    CTerrainEditor editor(&function, nullptr);
    editor.pictureSources[0].kind = CTerrainEditor::kSourceGrey75;
    ASSERT_EQ(CopyPictureSource(editor, 0), kNoErr);
    std::vector<uint8_t> dib = platform::GetClipboardDib();
    // The first pixel takes bytes 40 to 42, right behind the header, so the size has to be known
    // before they are read.
    ASSERT_GT(dib.size(), 43u);
    EXPECT_EQ(dib[40], 192);
    EXPECT_EQ(dib[42], 192);

    editor.pictureSources[1].kind = CTerrainEditor::kSourcePictureFile;
    EXPECT_EQ(CopyPictureSource(editor, 1), kErrNotFound) << "no picture";
    CImParms parms;
    // Two pixels of one opaque colour whose channels all differ, so the resulting bitmap cannot
    // equal the grey one already on the clipboard.
    editor.pictureSources[1].picture = new CImage(CImCreation(Spool(), 2, 1), parms);
    (void)editor.pictureSources[1].picture->SetIVs(0xFF102030u);
    ASSERT_TRUE(platform::OpenClipboard(HWND(9)));
    // The same source is tried while window 9 holds the clipboard and again after it lets go, so
    // the earlier failure comes from the clipboard and not from the picture.
    EXPECT_EQ(CopyPictureSource(editor, 1), kErrOutOfMemory);
    EXPECT_EQ(platform::GetClipboardDib(), dib) << "the grey picture stays";
    EXPECT_TRUE(platform::CloseClipboard());
    ASSERT_EQ(CopyPictureSource(editor, 1), kNoErr);
    EXPECT_NE(platform::GetClipboardDib(), dib);
    editor.pictureSources[0].kind = CTerrainEditor::kSourceCurrentTerrain;
    EXPECT_EQ(CopyPictureSource(editor, 0), kErrNotFound) << "no terrain";
    // Index 2 is refused as a bad parameter, a different answer from a valid source that has
    // nothing to copy.
    EXPECT_EQ(CopyPictureSource(editor, 2), kErrInvalidParameter);
}
