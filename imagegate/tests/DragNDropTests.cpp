// Files handed to the application: dropped on its window or named in a text, the record of the
// library's own groups of files, and folder walks over the readable images of a folder.

#include "imagegate/api/DragNDrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/psplugins/PSPluginExchange.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/FileDialogs.h"

namespace {

struct SDragNDropSeen {
    std::vector<std::string> paths;
    std::vector<int> folders, indexes;
    int before = 0, after = 0;
    int stopAt = 0; // the index whose answer is 24
};
SDragNDropSeen gDragNDropSeen;

int32_t DragNDropTestBefore(uintptr_t)
{
    ++gDragNDropSeen.before;
    return 0;
}
int32_t DragNDropTestFile(const CFileSp* file, uint8_t isFolder, int32_t index, uintptr_t data)
{
    gDragNDropSeen.paths.push_back(file->Path());
    gDragNDropSeen.folders.push_back(isFolder);
    gDragNDropSeen.indexes.push_back(index);
    return index == gDragNDropSeen.stopAt ? int32_t(data) : 0;
}
LRESULT DragNDropTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

int32_t DragNDropTestAfter(uintptr_t)
{
    ++gDragNDropSeen.after;
    return 0;
}

class DragNDropTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        gDragNDropSeen = SDragNDropSeen();
    }
};

} // namespace

TEST_F(DragNDropTest, TheItemsOfATextGoOneByOneUntilAnAnswerStopsThem)
{
    CDragNDrop drop(nullptr, 0, DragNDropTestBefore, DragNDropTestFile, DragNDropTestAfter);
    ASSERT_TRUE(drop.IsValid());
    EXPECT_EQ(drop.HandleDroppedFiles_From_StringOfPathnames("/x/a.jpg  \"/x/b.png\" /x/pictures/", 24), kNoErr);
    EXPECT_EQ(gDragNDropSeen.paths, (std::vector<std::string>{"/x/a.jpg", "/x/b.png", "/x/pictures/"}));
    EXPECT_EQ(gDragNDropSeen.folders, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(gDragNDropSeen.indexes, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(drop.Get_NumberOfItemsBeingDropped(), 3);

    // An answer of 24 at the second of five stops there; the group still ends once.
    gDragNDropSeen = SDragNDropSeen();
    gDragNDropSeen.stopAt = 2;
    EXPECT_EQ(drop.HandleDroppedFiles_From_StringOfPathnames("a b c d e", 24), kStatusCancelled);
    EXPECT_EQ(gDragNDropSeen.paths.size(), 2u);
    EXPECT_EQ(gDragNDropSeen.before, 1);
    EXPECT_EQ(gDragNDropSeen.after, 1);

    // One existing path with blanks stays one item; the stored command line stands for null.
    gDragNDropSeen = SDragNDropSeen();
    WriteFile("a scene.vl7", "x");
    const std::string spaced = Path("a scene.vl7");
    drop.SetCommandLine(spaced.c_str());
    EXPECT_EQ(drop.HandleDroppedFiles_From_StringOfPathnames(nullptr, 0), kNoErr);
    EXPECT_EQ(gDragNDropSeen.paths, std::vector<std::string>{spaced});
    EXPECT_EQ(drop.HandleDroppedFiles_From_StringOfPathnames("", 0), kNoErr);
    EXPECT_EQ(gDragNDropSeen.before, 1) << "an empty text is no group";
}

TEST_F(DragNDropTest, AFileTheLibraryPostsArrivesAsADropOnTheApplicationWindow)
{
    (void)platform::RegisterClass("dragndrop test", &DragNDropTestWindowProc);
    const HWND window =
        platform::CreateWindow(0, "dragndrop test", "canvas", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, nullptr);
    ASSERT_NE(window, 0);
    CDragNDrop drop(nullptr, window, DragNDropTestBefore, DragNDropTestFile, DragNDropTestAfter);
    const std::string path = Path("scan 1.bmp");
    ASSERT_EQ(PostFileToApplication(CFileSp(path.c_str())), kNoErr);
    MSG message{};
    ASSERT_TRUE(platform::PeekMessage(message, 0, WM_DROPFILES, WM_DROPFILES, true));
    EXPECT_EQ(message.hwnd, window);
    CPlatformData data(message.hwnd, message.message, message.wParam, message.lParam);
    EXPECT_EQ(drop.HandleDroppedFiles_From_WindowsMessage(data, 0), kNoErr);
    EXPECT_EQ(gDragNDropSeen.paths, std::vector<std::string>{path});
    EXPECT_EQ(gDragNDropSeen.folders, std::vector<int>{0});
    EXPECT_EQ(platform::DragQueryFile(HDROP(message.wParam), 0xFFFFFFFFu, nullptr, 0), 0u)
        << "the drop is finished";
    platform::DestroyWindow(window);
}

TEST_F(DragNDropTest, TheGroupRecordCountsTheFilesOfFinishedGroups)
{
    sGroupOfFilesDrop& g = *GetInfoForLastDroppedGroupOfFiles();
    const int32_t total = g.total;
    UpdateDroppedGroupInfo(-1, 100, 0, 0);
    UpdateDroppedGroupInfo(0, 100, 0, 0);
    UpdateDroppedGroupInfo(1, 100, 0, 0);
    UpdateDroppedGroupInfo(-1, -1, 0, 1);
    EXPECT_EQ(g.active, 1);
    EXPECT_EQ(g.index, 1);
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.flag, 1);
    EXPECT_EQ(g.finished, 1);
    EXPECT_EQ(g.total, total + 2);
}

TEST_F(DragNDropTest, AFolderWalkFindsTheReadableImagesWithItsSubfoldersWhenAsked)
{
    ::mkdir(Path("walk").c_str(), 0755);
    ::mkdir(Path("walk/sub").c_str(), 0755);
    WriteFile("walk/a.jpg", "x");
    WriteFile("walk/b.txt", "x");
    WriteFile("walk/sub/c.png", "x");
    WriteFile("walk/d.tiff", "x");
    WriteFile("walk/e.tif.txt", "x");
    ASSERT_EQ(::symlink(Path("walk").c_str(), Path("walk/sub/loop").c_str()), 0);
    for (const uint8_t recurse : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(recurse));
        CFolderWalk walk;
        ASSERT_TRUE(walk.IsValid());
        ASSERT_EQ(walk.Walk(Path("walk").c_str(), nullptr, recurse), kNoErr);
        std::vector<std::string> found;
        for (uint32_t i = 0; i < walk.FileSpecCount(); ++i)
            found.emplace_back(walk.FileSpec(i)->Path());
        std::vector<std::string> expected{Path("walk/a.jpg"), Path("walk/d.tiff")};
        if (recurse)
            expected.push_back(Path("walk/sub/c.png"));
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << "a link back to the folder is not walked";
    }
    CFolderWalk missing;
    EXPECT_EQ(missing.Walk(Path("nowhere").c_str(), nullptr, 1), kErrGeneric);
}

namespace {
platform::FileDialogRequest gDragNDropAsked;
std::string gDragNDropAskedFolder;
platform::FileDialogAnswer DragNDropTestChooser(platform::FileDialogRequest& request)
{
    gDragNDropAsked = request;
    gDragNDropAskedFolder = request.initialFolder;
    if (gDragNDropAskedFolder.empty())
        return platform::FileDialogAnswer::Cancelled;
    std::snprintf(request.path, request.pathSize, "%s/chosen", request.initialFolder);
    return platform::FileDialogAnswer::Chosen;
}
} // namespace

TEST_F(DragNDropTest, TheFolderChooserStartsAtTheGivenFolderAndHandsBackTheChoice)
{
    platform::SetFileDialogProvider(DragNDropTestChooser);
    char path[260];
    std::snprintf(path, sizeof path, "%s", Path("start/").c_str());
    const int32_t chosen = BrowseForFolder(path, sizeof path, 1);
    const platform::FileDialogKind kind = gDragNDropAsked.kind;
    const std::string asked = gDragNDropAskedFolder;
    CFileSp spec(Path("elsewhere").c_str());
    const int32_t fromSpec = BrowseForFolderSpec(spec, 1);
    char small[8] = "x";
    const int32_t tooLong = BrowseForFolder(small, sizeof small, 1);
    platform::SetFileDialogProvider(nullptr);
    EXPECT_EQ(chosen, kNoErr);
    EXPECT_TRUE(kind == platform::FileDialogKind::Folder);
    EXPECT_EQ(asked, Path("start")) << "one trailing separator dropped";
    EXPECT_EQ(std::string(path), Path("start") + "/chosen");
    EXPECT_EQ(fromSpec, kNoErr);
    EXPECT_EQ(std::string(spec.Path()), Path("elsewhere") + "/chosen");
    EXPECT_EQ(tooLong, kErrOutOfMemory) << "a choice longer than the caller's buffer";
    EXPECT_EQ(BrowseForFolder(path, sizeof path, 1), kStatusCancelled) << "no chooser: cancelled";
}
