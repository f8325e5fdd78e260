/*
 * Exercises the rules behind the HDRI save dialog without opening a window. Most tests work on a
 * plain dialog state: readying it fills the format and projection lists, a changed file type
 * refills them and rewrites the name, and OK checks the name and copies the selections into the
 * caller's record. One test covers the splitting of the zero-separated filter list, and the last
 * sends the same three events through the hook, with the state held in a page. File types are
 * numbered from 1.
 */
#include "quarn/sky/HdriSaveOptions.h"

#include <gtest/gtest.h>

namespace {

// Type 3 wants "*.hdr", type 5 takes "*.*" and the other six share "*.tif", so the extension left
// on a name shows which kind of pattern was applied.
SHdriSaveDialogState Dialog(const std::string& name)
{
    SHdriSaveDialogState d;
    for (int i = 1; i <= 8; ++i)
        d.filter.emplace_back("type " + std::to_string(i), i == 5 ? "*.*" : i == 3 ? "*.hdr" : "*.tif");
    d.fileName = name;
    return d;
}

} // namespace

TEST(HdriSaveOptionsTest, CombosFollowTheFileType)
{
    SHdriSaveDialogState d = Dialog("sky");
    HdriSaveDialogReady(d, 7, nullptr);
    EXPECT_EQ(d.typeEntries, (std::vector<std::string>{"Cylindrical", "Cubical"}));
    EXPECT_EQ(d.formatEntries, std::vector<std::string>{"24 Bits Per Pixel"});
    d.typeSelection = 1;
    SHdriSaveOptions options;
    // The record receives a projection code, not the row in the list: under type 7 row 0 gives 1
    // and row 1 gives 4, while under type 8 further down row 2 gives 2.
    EXPECT_TRUE(HdriSaveOk(d, 7, &options));
    EXPECT_EQ(options.projectionType, 4);
    d.typeSelection = 0;
    HdriSaveOk(d, 7, &options);
    EXPECT_EQ(options.projectionType, 1);

    HdriSaveFileTypeChanged(d, 3);
    EXPECT_EQ(d.typeEntries.size(), 4u);
    EXPECT_EQ(d.typeEntries[3], "Vertical cross");
    EXPECT_EQ(d.typeSelection, 0);
    HdriSaveFileTypeChanged(d, 8);
    EXPECT_EQ(d.formatEntries.size(), 3u);
    d.typeSelection = 2;
    d.formatSelection = 1;
    HdriSaveOk(d, 8, &options);
    EXPECT_EQ(options.projectionType, 2);
    EXPECT_EQ(options.formatSelection, 1);

    SHdriSaveOptions forbidden;
    forbidden.projectionAllowed = 0;
    SHdriSaveDialogState e = Dialog("x");
    // Forbidding the projection empties and disables that list alone; the format list is still
    // filled from the file type.
    HdriSaveDialogReady(e, 2, &forbidden);
    EXPECT_FALSE(e.typeEnabled);
    EXPECT_TRUE(e.typeEntries.empty());
    EXPECT_EQ(e.formatEntries, std::vector<std::string>{"96 Bits Per Pixel"});
}

TEST(HdriSaveOptionsTest, TheNameKeepsTheFileTypesExtension)
{
    // A wrong extension is replaced, but OK is refused with a beep; a missing one is added and
    // accepted silently. Letter case does not make an extension wrong, and the dot in the folder
    // "a.b" must not be taken for the start of one.
    const struct {
        const char* name;
        int32_t type;
        bool accepted;
        const char* after;
        bool beep;
    } cases[] = {
        {"/home/a.b/sky.tif", 3, false, "/home/a.b/sky.hdr", true},
        {"sky.HDR", 3, true, "sky.HDR", false},
        {"sky", 3, true, "sky.hdr", false},
        {"/home/a.b/sky", 3, true, "/home/a.b/sky.hdr", false},
        {"sky.tif", 5, true, "sky.tif", false},  // "*.*" never changes the name
        {"sky.", 3, true, "sky.hdr", false},
        {"", 3, true, "", false},
        {"sky.tif", 99, true, "sky.tif", false},  // no such file type
    };
    for (const auto& c : cases) {
        SHdriSaveDialogState d = Dialog(c.name);
        EXPECT_EQ(HdriSaveOk(d, c.type, nullptr), c.accepted) << c.name;
        EXPECT_EQ(d.fileName, c.after) << c.name;
        EXPECT_EQ(d.beeped, c.beep) << c.name;
    }
    // A changed file type cuts the name at its first dot, not its last, so "sky.v1.tif" becomes
    // "sky.hdr" and loses "v1". The dot in the folder "x.y" is left alone.
    SHdriSaveDialogState d = Dialog("/tmp/x.y/sky.v1.tif");
    HdriSaveFileTypeChanged(d, 3);
    EXPECT_EQ(d.fileName, "/tmp/x.y/sky.hdr");
    HdriSaveFileTypeChanged(d, 5);
    EXPECT_EQ(d.fileName, "/tmp/x.y/sky.hdr");
    // With no filter list at all, type 3 has no pattern to apply: OK accepts the name and the
    // format list stays empty.
    SHdriSaveDialogState none;
    none.fileName = "a.tif";
    EXPECT_TRUE(HdriSaveOk(none, 3, nullptr));
    HdriSaveFileTypeChanged(none, 3);
    EXPECT_TRUE(none.formatEntries.empty());
}

// The dialog's file-type list is read up to its end and no further, whatever its shape.
TEST(HdriSaveOptionsTest, FileTypeListsAreReadWithinTheirEnd)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(HdriFilterPairs(nullptr), Pairs{});
    EXPECT_EQ(HdriFilterPairs(""), Pairs{});
    // The compiler adds one more zero after the written one, and that empty string is what ends
    // the list.
    const char two[] = "HDR\0*.hdr\0TIFF\0*.tif\0";
    EXPECT_EQ(HdriFilterPairs(two), (Pairs{{"HDR", "*.hdr"}, {"TIFF", "*.tif"}}));
    // A description without its pattern ends the list at its zero.
    const char cut[] = "HDR\0*.hdr\0TIFF\0";
    // Here the added zero stands where the pattern of "TIFF" would begin, so that half pair is
    // dropped and the complete one before it is kept.
    EXPECT_EQ(HdriFilterPairs(cut), (Pairs{{"HDR", "*.hdr"}}));
}

// The hook as the save dialog calls it: ready, a changed file type, OK.
TEST(HdriSaveOptionsTest, TheHookFillsTheListsFollowsTheFileTypeAndHandsTheChoicesBack)
{
    const char filter[] = "A\0*.hdr\0B\0*.tif\0C\0*.hdr\0D\0*.pfm\0E\0*.*\0F\0*.png\0G\0*.jpg\0H\0*.tiff\0";
    SHdriSaveOptions options;
    options.projectionAllowed = 0;
    platform::FileDialogHookPage page;
    page.filter = filter;
    page.filterIndex = 3;
    page.name = "sky.tif";
    EXPECT_EQ(HdriSaveOptionsHook(&options, platform::FileDialogHookEvent::Ready, page), 1u);
    EXPECT_EQ(page.format.entries, std::vector<std::string>{"24 Bits Per Pixel"});
    EXPECT_FALSE(page.type.enabled);
    EXPECT_TRUE(page.type.entries.empty());

    // From type 3 to 7: the projections become the cylindrical and cubical ones, the name the
    // seventh type's.
    page.filterIndex = 7;
    // The record still has projectionAllowed at 0, yet the projection list is filled once the file
    // type changes.
    EXPECT_EQ(HdriSaveOptionsHook(&options, platform::FileDialogHookEvent::FilterChanged, page), 0u);
    EXPECT_EQ(page.type.entries, (std::vector<std::string>{"Cylindrical", "Cubical"}));
    EXPECT_EQ(page.type.selection, 0);
    EXPECT_EQ(page.name, "sky.jpg");

    page.type.selection = 1;
    EXPECT_EQ(HdriSaveOptionsHook(&options, platform::FileDialogHookEvent::Ok, page), 0u);
    EXPECT_FALSE(page.refused);
    EXPECT_EQ(options.projectionType, 4);

    page.name = "sky.tif";
    // On OK the result 1 goes with a name the hook has changed, and "refused" tells whether the
    // dialog may close: "sky.tif" is corrected and refused, while the bare "sky" below is
    // completed and let through.
    EXPECT_EQ(HdriSaveOptionsHook(&options, platform::FileDialogHookEvent::Ok, page), 1u);
    EXPECT_TRUE(page.refused);
    EXPECT_TRUE(page.beep);
    EXPECT_EQ(page.name, "sky.jpg");

    // Without a record nothing is handed back, and the name is still checked.
    page.name = "sky";
    EXPECT_EQ(HdriSaveOptionsHook(nullptr, platform::FileDialogHookEvent::Ok, page), 1u);
    EXPECT_FALSE(page.refused);
    EXPECT_EQ(page.name, "sky.jpg");
}
