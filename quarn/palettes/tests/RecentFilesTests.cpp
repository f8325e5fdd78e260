/*
 * Checks the list of recent files from four sides: the order of its entries, the lookup by menu
 * code, the stored block and the menu items. Entry 0 is the file added last, and the same index is
 * used for the codes, the records and the items. The first three tests need only a list of their
 * own, while the menu test runs on an application fixture, whose spool environment the menu is
 * made with.
 */
#include "quarn/palettes/RecentFiles.h"

#include <gtest/gtest.h>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/Menu.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Copies the paths out, newest first, so that lists compare by their text and not by their
// entries' pointers.
std::vector<std::string> RecentPaths(const CRecentFiles& list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.Count(); ++i)
        out.push_back(list.Entry(i)->Path());
    return out;
}

} // namespace

TEST(RecentFiles, AFileAddedAgainMovesToTheFrontAndAFifthPushesTheOldestOut)
{
    CRecentFiles list;
    for (const char* path : {"/s/a.qrn", "/s/b.qrn", "/s/c.qrn"})
        ASSERT_EQ(list.Add(CFileSp(path)), 0);
    EXPECT_EQ(RecentPaths(list), (std::vector<std::string>{"/s/c.qrn", "/s/b.qrn", "/s/a.qrn"}));
    ASSERT_EQ(list.Add(CFileSp("/s/a.qrn")), 0);
    EXPECT_EQ(RecentPaths(list), (std::vector<std::string>{"/s/a.qrn", "/s/c.qrn", "/s/b.qrn"}));
    // With d the four places hold d, a, c, b. Adding e then drops b: a was added before b, but
    // adding it again made it newer.
    ASSERT_EQ(list.Add(CFileSp("/s/d.qrn")), 0);
    ASSERT_EQ(list.Add(CFileSp("/s/e.qrn")), 0);
    EXPECT_EQ(RecentPaths(list), (std::vector<std::string>{"/s/e.qrn", "/s/d.qrn", "/s/a.qrn", "/s/c.qrn"}));
    // The result is 0 as for a file that was added, so only the count shows that nothing was.
    EXPECT_EQ(list.Add(CFileSp()), 0) << "a file without a name is ignored";
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(RecentPaths(list), (std::vector<std::string>{"/s/e.qrn", "/s/a.qrn", "/s/c.qrn"}));
    // Three entries are left, so index 3 is the first one out of range.
    EXPECT_FALSE(list.Remove(3));
}

// The menu sends 'mru0' to 'mru0' + 20: only codes of listed entries name a file.
TEST(RecentFiles, OnlyTheCodesOfListedEntriesNameAFile)
{
    CRecentFiles list;
    ASSERT_EQ(list.Add(CFileSp("/s/a.qrn")), 0);
    ASSERT_EQ(list.Add(CFileSp("/s/b.qrn")), 0);
    // b was added last and has index 0, so code + 1 means a. The ASSERT keeps the next line from
    // reading through a null entry.
    ASSERT_NE(list.EntryForCommand(CRecentFiles::kFirstCode + 1), nullptr);
    EXPECT_STREQ(list.EntryForCommand(CRecentFiles::kFirstCode + 1)->Path(), "/s/a.qrn");
    // 2 and 3 are places of the list still empty, 4 is the first past its capacity, 20 the last
    // code of the menu's range and 21 one beyond it.
    for (uint32_t n : {2u, 3u, 4u, 20u, 21u})
        EXPECT_EQ(list.EntryForCommand(CRecentFiles::kFirstCode + n), nullptr) << n;
    EXPECT_EQ(list.EntryForCommand(CRecentFiles::kFirstCode - 1), nullptr);
}

// Stored as four 268-byte records, a missing one as zeros; read back, a damaged record is cut at
// its end and a short block gives an empty list.
TEST(RecentFiles, TheStoredRecordsReadBackAndDamagedOnesStayInsideTheirRecord)
{
    CRecentFiles list;
    ASSERT_EQ(list.Add(CFileSp("/s/a.qrn")), 0);
    ASSERT_EQ(list.Add(CFileSp("/s/b.qrn")), 0);
    auto stored = list.Stored();
    ASSERT_EQ(stored.size(), 4u * 268u);
    // Two files fill bytes 0 to 535; the two unused records start at 536.
    for (size_t i = 2 * 268; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], 0) << i;
    CRecentFiles back;
    back.Restore(stored.data(), stored.size());
    EXPECT_EQ(RecentPaths(back), RecentPaths(list));

    // A record is 8 bytes and then 260 for the name. Filled without a zero, the name would run on
    // into the second record; cut at its end it keeps 259 characters and the terminator.
    std::memset(stored.data() + 8, 'x', 260);  // the first name without its end
    stored[8] = '/';
    back.Restore(stored.data(), stored.size());
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_EQ(std::strlen(back.Entry(0)->Path()), 259u);
    // Four steps of 67 make one record, so the cuts also fall on 268, 536 and 804: whole records
    // at the front of a short block are not taken either. The first pass also shows that the two
    // entries held before are dropped.
    for (size_t cut = 0; cut < stored.size(); cut += 67) {
        back.Restore(stored.data(), cut);
        EXPECT_EQ(back.Count(), 0u) << cut;
    }
}

class RecentFilesMenuTest : public ScratchApplTest {};

// The items name the listed files and only those are enabled; the others show the placeholder;
// a list that is not active disables every item.
TEST_F(RecentFilesMenuTest, TheItemsNameTheListedFilesAndOnlyThoseAreEnabledWhileActive)
{
    CMenu menu(CMenuCreation(appl_->SpoolEnv()), CMenuParms(false, CMenuResRef(true)));
    // Named "x" so that the names checked later can only come from UpdateMenu.
    for (uint32_t i = 0; i < CRecentFiles::kCapacity; ++i)
        ASSERT_TRUE(menu.AppendItem(CMenuItem("x", int32_t(CRecentFiles::kFirstCode + i))));
    // The null among the menus has to be passed over by UpdateMenu.
    const std::vector<CMenu*> menus{&menu, nullptr};
    const auto item = [&menu](uint32_t i) {
        // The menu is held while the entry is read, and the name is copied into the pair before
        // the hold ends.
        CHolder hold(&menu);
        const CMenuItem* entry = menu.GetEntry(i);
        return std::pair<std::string, bool>(entry->Name(), !entry->HasFlag(CMenuItem::kDisabled));
    };
    CRecentFiles list;
    ASSERT_EQ(list.Add(CFileSp("/scenes/b.vl7")), 0);
    ASSERT_EQ(list.Add(CFileSp("/scenes/a.vl7")), 0);
    list.UpdateMenu(menus, nullptr);
    EXPECT_EQ(item(0), std::make_pair(std::string("a.vl7"), true));
    EXPECT_EQ(item(1), std::make_pair(std::string("b.vl7"), true));
    EXPECT_EQ(item(2), std::make_pair(std::string("Recent File"), false));
    EXPECT_EQ(item(3), std::make_pair(std::string("Recent File"), false));
    list.SetActive(false);
    // The names stay when the list is inactive; only the enabling changes.
    list.UpdateMenu(menus, nullptr);
    for (uint32_t i = 0; i < CRecentFiles::kCapacity; ++i)
        EXPECT_FALSE(item(i).second) << i;
    EXPECT_EQ(item(0).first, "a.vl7");
}
