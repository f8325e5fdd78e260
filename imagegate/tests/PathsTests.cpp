/*
 * Checks the path helpers: taking specs apart and rebuilding them, storing paths relative to the
 * base folder, finding an unused file name, and listing and walking folders. The first two tests
 * work on path texts and create no files; the last two fill the test folder, since their results
 * depend on what exists there. Walking is also steered by a global abort flag and a library
 * option, which the last test sets itself.
 */
#include "imagegate/util/Paths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "imagegate/api/ImageGateOptions.h"
#include "imagegate/util/TextRoutines.h"

namespace {

class PathsTest : public TestFolder {
protected:
    CFileSp Spec(const std::string& name) const { return CFileSp(Path(name).c_str()); }
    // Uses EXPECT because a fatal gtest assertion cannot stand in a function that returns a value;
    // the caller checks the result for emptiness instead.
    static std::string Base()
    {
        char base[512];
        EXPECT_EQ(BaseFolder(base, sizeof base), kNoErr);
        return base;
    }
};

} // namespace

TEST_F(PathsTest, SpecsComeApartIntoFolderNameAndExtension)
{
    // Five bytes hold the point, three characters and the terminator, so ".jpeg" is cut to ".jpe"
    // below.
    char folder[260], name[260], ext[5];
    SplitFolderAndName("/data/img/photo.jpeg", folder, sizeof folder, name, sizeof name);
    EXPECT_STREQ(folder, "/data/img/");
    EXPECT_STREQ(name, "photo.jpeg");
    const CFileSp photo("/data/img/photo.jpeg");
    EXPECT_TRUE(FileExtensionOf(photo, ext));
    EXPECT_STREQ(ext, ".jpe");
    EXPECT_TRUE(FileExtensionOf(CFileSp("/x.y/file"), ext)) << "the last point of the whole path";
    EXPECT_STREQ(ext, ".y/f");
    EXPECT_FALSE(FileExtensionOf(CFileSp("/x/file"), ext));
    EXPECT_TRUE(HasExtension(CFileSp("/a/b.JPG"), ".jpg"));
    EXPECT_FALSE(HasExtension(CFileSp("/a/b.jpg"), "jpg")) << "without its point an extension never matches";
    ParentFolderName(photo, name, sizeof name);
    EXPECT_STREQ(name, "img");
    ParentFolderName(CFileSp("/photo.jpg"), name, sizeof name);
    EXPECT_STREQ(name, "/");

    CFileSp spec("/data/img/photo.jpeg");
    // Only the name part of the first argument is used; its folder "/elsewhere/" is ignored.
    SetSpecFileName("/elsewhere/other.png", spec);
    EXPECT_STREQ(spec.Path(), "/data/img/other.png");
    EXPECT_TRUE(SetSpecExtension(spec, ".bmp"));
    EXPECT_STREQ(spec.Path(), "/data/img/other.bmp");
    CFileSp bare("/data/img/noext");
    // With no extension to replace, the call returns false and leaves the path alone, as the next
    // check shows.
    EXPECT_FALSE(SetSpecExtension(bare, ".bmp"));
    // A path without an extension counts as a folder and comes back whole, with no slash added.
    // other.bmp has one, so it is cut back to its folder.
    FolderOrSelf(bare, folder, sizeof folder);
    EXPECT_STREQ(folder, "/data/img/noext");
    FolderOrSelf(spec, folder, sizeof folder);
    EXPECT_STREQ(folder, "/data/img/");

    char path[12] = "/a";
    EXPECT_EQ(AppendPathPart("bc", path, sizeof path), 0);
    EXPECT_STREQ(path, "/a/bc");
    // "/a/bc" plus a slash and 11 characters makes 17, too many for 12 bytes, so the call reports
    // 1.
    EXPECT_EQ(AppendPathPart("toolongpart", path, sizeof path), 1);
    char shortcut[64] = "/links/Photos.lnk";
    EXPECT_TRUE(IsShortcutName(shortcut));
    // The prefix goes in after the last slash and the text grows in place, which is why the buffer
    // size is passed.
    ShortcutNameOf(shortcut, sizeof shortcut, "Shortcut to ");
    EXPECT_STREQ(shortcut, "/links/Shortcut to Photos.lnk");
    EXPECT_EQ(ResolveShortcut(nullptr, shortcut, path, true), 1);
}

TEST_F(PathsTest, PathsUnderTheBaseFolderAreStoredRelativeToIt)
{
    const std::string base = Base();
    ASSERT_FALSE(base.empty());
    char path[512];
    CopyText((base + "/Images/").c_str(), path, sizeof path);
    ASSERT_EQ(MakeRelativeToBase(path, sizeof path), kNoErr);
    // The leading backslash marks a base-relative text; the closing slash is kept.
    EXPECT_STREQ(path, "\\Images/");
    char out[260];
    ResolveAgainstBase(path, out, sizeof out);
    EXPECT_EQ(std::string(out), base + "/Images/");
    ResolveAgainstBase("\\Images\\", out, sizeof out);
    EXPECT_EQ(std::string(out), base + "/Images/") << "texts stored with backslashes resolve alike";

    // There is no separator after the base: for a base of "/data/app" this is "/data/appgram/x". A
    // bare prefix comparison would wrongly match it.
    CopyText((base + "gram/x").c_str(), path, sizeof path);
    ASSERT_EQ(MakeRelativeToBase(path, sizeof path), kNoErr);
    EXPECT_EQ(std::string(path), base + "gram/x") << "a folder that only begins like the base stays";

    CFileSp folder;
    MakeFolderSpec("/A/B", folder);
    EXPECT_STREQ(folder.Path(), "/A/B/");
    MakeFolderSpec("/A/B/", folder);
    EXPECT_STREQ(folder.Path(), "/A/B/");
    // The text is cut at the point before the closing slash is added.
    MakeFolderSpec("/A/B.C", folder);
    EXPECT_STREQ(folder.Path(), "/A/B/");
    EXPECT_TRUE(SameFolder(CFileSp("/A/b/x.jpg"), CFileSp("/A/b/y.jpg")));
    // Letter case does not tell these folders apart, and the file names play no part.
    EXPECT_TRUE(SameFolder(CFileSp((base + "/Img/x").c_str()), CFileSp((base + "/IMG/y").c_str())));
    EXPECT_FALSE(SameFolder(CFileSp("/A/b/x.jpg"), CFileSp("/A/c/x.jpg")));
}

TEST_F(PathsTest, AFreeVariantNameCountsPastTheNamesThatExist)
{
    WriteFile("Pic.jpg", "1");
    WriteFile("Pic001.jpg", "2");
    CFileSp spec = Spec("Pic.jpg");
    ASSERT_EQ(MakeFreeVariantName(spec), kNoErr);
    EXPECT_EQ(std::string(spec.Path()), Path("Pic002.jpg"));

    // Every one-digit name exists: counting comes round again, and the search ends.
    for (char d = '0'; d <= '9'; ++d)
        WriteFile(std::string(1, d) + ".jpg", "x");
    // The digit in the name is the counter, and it keeps its width: from 5 it runs to 9, on to 0
    // and back to 5.
    CFileSp digits = Spec("5.jpg");
    EXPECT_EQ(MakeFreeVariantName(digits), kErrDuplicated);
    // A name that is not in use is kept without a number.
    CFileSp missing = Spec("none.jpg");
    EXPECT_EQ(MakeFreeVariantName(missing), kNoErr);
    EXPECT_EQ(std::string(missing.Path()), Path("none.jpg"));
}

TEST_F(PathsTest, FoldersAreListedByIndexAndWalkedWithoutFollowingLinks)
{
    WriteFile("a.jpg", "a");
    WriteFile("b.txt", "b");
    ::mkdir(Path("sub").c_str(), 0755);
    WriteFile("sub/c.jpg", "c");
    // The link leads back to the test folder, so a walk that followed it would go round in
    // circles.
    ASSERT_EQ(::symlink(Path("").c_str(), Path("sub/loop").c_str()), 0);

    FolderIterator iterator;
    // Only the folder part of the spec counts; no file called "anything" exists.
    FolderIteratorBegin(iterator, Spec("anything"));
    std::set<std::string> listed;
    int32_t index = 0;
    CFileSp entry;
    while (FolderIteratorNext(iterator, index, entry) == kNoErr)
        listed.insert(entry.Path());
    EXPECT_EQ(listed, (std::set<std::string>{Path("a.jpg"), Path("b.txt"), Path("sub")}));
    // Three calls deliver entries and the fourth reports the end, and each one moves the index on
    // by one.
    EXPECT_EQ(index, 4);
    index = 2;
    ASSERT_EQ(FolderIteratorNext(iterator, index, entry), kNoErr) << "an index at or below the position restarts";
    EXPECT_EQ(index, 3);
    FolderIteratorEnd(iterator);

    struct SWalk {
        std::set<std::string> files;
    } walk;
    auto jpegsOnly = [](const char* path, void*) -> uint8_t { return HasSuffixNoCase(path, ".jpg", '.'); };
    // The lambda captures nothing, so it can pass as a plain function pointer; its set arrives
    // through the data argument. Returning 0 lets the walk go on.
    auto collect = [](const CFileSp& spec, void* data) -> int32_t {
        static_cast<SWalk*>(data)->files.insert(spec.Path());
        return 0;
    };
    gWalkAborted = false;
    ASSERT_EQ(WalkFolder(Spec(""), jpegsOnly, collect, &walk, false), kNoErr);
    EXPECT_EQ(walk.files, (std::set<std::string>{Path("a.jpg")}));
    walk.files.clear();
    // The filter applies to files, not folders: "sub" has no .jpg suffix and is still entered.
    ASSERT_EQ(WalkFolder(Spec(""), jpegsOnly, collect, &walk, true), kNoErr);
    EXPECT_EQ(walk.files, (std::set<std::string>{Path("a.jpg"), Path("sub/c.jpg")})) << "the link back is not followed";
    walk.files.clear();
    // The option turns on subfolders although the call below passes false. With no filter either,
    // the walk delivers a.jpg, b.txt and sub/c.jpg.
    CImageGate_Options::Set_Option_FolderwalkSubfolders(1);
    ASSERT_EQ(WalkFolder(Spec(""), nullptr, collect, &walk, false), kNoErr);
    CImageGate_Options::Set_Option_FolderwalkSubfolders(0);
    EXPECT_EQ(walk.files.size(), 3u);

    auto stopAtFirst = [](const CFileSp&, void*) -> int32_t { return 77; };
    // A non-zero result from the callback ends the walk and becomes its return value.
    EXPECT_EQ(WalkFolder(Spec(""), nullptr, stopAtFirst, nullptr, true), 77);
    EXPECT_EQ(WalkFolder(Spec("none/"), nullptr, stopAtFirst, nullptr, true), kErrFileNotFound);
}
