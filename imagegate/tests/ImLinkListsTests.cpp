// Lists of image links: made and freed, filled from files, folders and acquires, searched by
// the file's path.

#include "imagegate/api/ImLinkLists.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/FileDialogs.h"
#include "platform/tests/PopupMenuKeys.h"

namespace {

std::string gImLinkListsChosen;
platform::FileDialogAnswer ImLinkListsChooser(platform::FileDialogRequest& request)
{
    std::snprintf(request.path, request.pathSize, "%s", gImLinkListsChosen.c_str());
    return platform::FileDialogAnswer::Chosen;
}

class ImLinkListsTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        ::mkdir(Path("pics").c_str(), 0755);
        WriteFile("pics/a.jpg", "x");
        WriteFile("pics/b.txt", "x");
        WriteFile("pics/c.png", "x");
    }
    void TearDown() override
    {
        platform::SetFileDialogProvider(nullptr);
        (void)CImLinkListOps::Delete_CImLinkList(list);
        ApplSpoolTest::TearDown();
    }
    int32_t AppendFile(const std::string& name)
    {
        CFileSp spec(Path(name).c_str());
        return CImLinkListOps::Append_CImLinks_ForCFileSp_To_CImLinkList(0, &spec, 0, list);
    }
    CImLinkList* list = nullptr;
};

} // namespace

TEST_F(ImLinkListsTest, AFileIsListedOnceAndFoundByItsExactPath)
{
    ASSERT_EQ(CImLinkListOps::Create_CImLinkList(list), kNoErr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(AppendFile("pics/a.jpg"), kNoErr);
    EXPECT_EQ(AppendFile("pics/a.jpg"), kNoErr);
    EXPECT_EQ(AppendFile("pics/c.png"), kNoErr);
    EXPECT_EQ(list->Used(), 2u) << "the same file twice leaves one link";

    const CFileSp same(Path("pics/a.jpg").c_str()), otherCase(Path("pics/A.jpg").c_str());
    EXPECT_TRUE(CImLink::LinkExists(list, &same));
    EXPECT_FALSE(CImLink::LinkExists(list, &otherCase)) << "letter case counts";
    CImLink* second = CImLinkListOps::GetNthCImLinkFromCImLinkList(list, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->FileSpec().Path(), Path("pics/c.png").c_str());
    EXPECT_EQ(CImLink::FindSameLink(list, second), second);
    EXPECT_EQ(CImLinkListOps::GetNthCImLinkFromCImLinkList(list, 2), nullptr);
    EXPECT_EQ(CImLinkListOps::GetNthCImLinkFromCImLinkList(list, -1), nullptr);

    // A range past the end frees up to the last entry and keeps the list's length.
    EXPECT_EQ(CImLinkListOps::Delete_CImLinkList_Range(list, 1, 10), kNoErr);
    EXPECT_EQ(list->Used(), 2u);
    EXPECT_EQ(CImLinkListOps::GetNthCImLinkFromCImLinkList(list, 1), nullptr);
    EXPECT_NE(CImLinkListOps::GetNthCImLinkFromCImLinkList(list, 0), nullptr);
    EXPECT_EQ(CImLinkListOps::Delete_CImLinkList(list), kNoErr);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(CImLinkListOps::Delete_CImLinkList(list), kNoErr) << "a null list";
}

TEST_F(ImLinkListsTest, AFolderGivesALinkForEachReadableImage)
{
    ASSERT_EQ(CImLinkListOps::Create_CImLinkList(list), kNoErr);
    CFileSp folder(Path("pics").c_str());
    EXPECT_EQ(CImLinkListOps::Append_CImLinks_ForCFileSp_To_CImLinkList(0, &folder, 1, list), kNoErr);
    EXPECT_EQ(list->Used(), 2u) << "a.jpg and c.png, not b.txt";

    // Chosen with the folder browser into no list: a new list is handed out.
    CImLinkList* chosen = nullptr;
    gImLinkListsChosen = Path("pics");
    platform::SetFileDialogProvider(ImLinkListsChooser);
    EXPECT_EQ(CImLinkListOps::AskUserToSelectA_Folder_ThenAppendIts_CImLinks_To_CImLinkList(chosen), kNoErr);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Used(), 2u);
    const CFileSp png(Path("pics/c.png").c_str());
    EXPECT_TRUE(CImLink::LinkExists(chosen, &png));
    (void)CImLinkListOps::Delete_CImLinkList(chosen);

    platform::SetFileDialogProvider(nullptr);
    EXPECT_EQ(CImLinkListOps::AskUserToSelectA_Folder_ThenAppendIts_CImLinks_To_CImLinkList(chosen), kStatusCancelled);
    EXPECT_EQ(chosen, nullptr);
    CImLinkList* none = nullptr;
    EXPECT_EQ(CImLinkListOps::AskUserToSelectAFile_Then_AppendIts_CImLink_To_CImLinkList(none), kErrGeneric);
}

TEST_F(ImLinkListsTest, AnAcquireThatStoresNoFileLeavesTheListAlone)
{
    ASSERT_EQ(CImLinkListOps::Create_CImLinkList(list), kNoErr);
    CImLinkList* before = list;
    const CPopupMenuChoice escape(-1); // the scanner menu, when it shows, is left without a choice
    EXPECT_EQ(CImLinkListOps::AskUserForTwainOrPSPluginInput_ThenAppendIts_CImLinks_To_CImLinkList(
                  list, CImLink::eAcquire_ScannerMenu),
              kErrGeneric);
    EXPECT_EQ(list, before);
    EXPECT_EQ(list->Used(), 0u);
}
