#include "fulcrum/core/FileSp.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "platform/SystemInfo.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace {

std::string Cwd()
{
    return std::filesystem::current_path().string();
}

std::string Parent(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

using FileSpTest = TestFolder;

TEST_F(FileSpTest, PathsUpTo259CharactersAreAcceptedAndLongerOnesLeaveTheSpecAlone)
{
    std::string longest = "/" + std::string(258, 'a');
    CFileSp spec(longest.c_str());
    EXPECT_EQ(spec.Result(), 0);
    EXPECT_EQ(std::string(spec.Path()), longest);

    std::string tooLong = "/" + std::string(259, 'b');
    EXPECT_EQ(spec.Set(tooLong.c_str()), kErrTooManyEntries);
    EXPECT_EQ(std::string(spec.Path()), longest);
    CFileSp failed(tooLong.c_str());
    EXPECT_EQ(failed.Result(), kErrTooManyEntries);
    EXPECT_TRUE(failed.IsEmpty());
}

TEST_F(FileSpTest, StoredPathsBecomeNativeAbsolutePaths)
{
    const std::string cwd = Cwd();
    struct Case {
        const char* given;
        std::string expected;
    } cases[] = {
        {"|a|b.txt", cwd + "/a/b.txt"},
        {"|||b.txt", Parent(Parent(cwd)) + "/b.txt"},
        {"plinthos\\system.dat", cwd + "/plinthos/system.dat"},
        {"C:\\x\\scene.abc", "/x/scene.abc"},
        {"/a/./b/../c//d", "/a/c/d"},
        {"/a/b/", "/a/b/"},
        {"/..", "/"},
    };
    for (const Case& c : cases) {
        CFileSp spec(c.given);
        EXPECT_EQ(spec.Result(), 0) << c.given;
        EXPECT_EQ(std::string(spec.Path()), c.expected) << c.given;
    }

    CFileSp empty;
    EXPECT_TRUE(empty.IsEmpty());
    CFileSp here(nullptr, 1, 0);
    EXPECT_EQ(std::string(here.Path()), cwd);
}

TEST_F(FileSpTest, UniversalPathsResolveIntoBlocksOfExactLength)
{
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"|a|b.txt", "a/b.txt"},
        {"|||b.txt", "../../b.txt"},
        {"|", ""},
    };
    for (const Case& c : cases) {
        CMemBlock* block = nullptr;
        ASSERT_EQ(CFileSp::ResolveUniversalRP(block, c.given), 0);
        ASSERT_NE(block, nullptr);
        size_t n = 0;
        while (c.given[1 + n] == '|')
            ++n;
        EXPECT_EQ(block->Size(), std::strlen(c.given) + 2 * n - 1 + 1) << c.given;
        EXPECT_STREQ(block->Get(), c.expected);
        delete block;
    }
    EXPECT_EQ(CFileSp::IsUniversalRP("|x"), 1);
    EXPECT_EQ(CFileSp::IsUniversalRP("x|"), 0);
}

TEST_F(FileSpTest, NamesOfFoldersAndFiles)
{
    char out[CFileSp::kMaxNameOut + 1];
    CFileSp inRoot("/f.txt");
    ASSERT_EQ(inRoot.DirectoryName(out), 0);
    EXPECT_STREQ(out, "/");

    std::string folder33(33, 'd');
    CFileSp deep(("/x/" + folder33 + "/f.txt").c_str());
    ASSERT_EQ(deep.DirectoryName(out), 0);
    EXPECT_EQ(std::string(out), std::string(28, 'd') + "...");
    CFileSp exact(("/x/" + std::string(32, 'e') + "/f.txt").c_str());
    ASSERT_EQ(exact.DirectoryName(out), 0);
    EXPECT_EQ(std::string(out), std::string(32, 'e'));

    CFileSp scene("C:\\x\\scene.abc");
    ASSERT_EQ(scene.DirectoryName(out), 0);
    EXPECT_STREQ(out, "x");
    ASSERT_EQ(scene.FileName(out, 1), 0);
    EXPECT_STREQ(out, "scene");
    ASSERT_EQ(scene.FileName(out, 0), 0);
    EXPECT_STREQ(out, "scene.abc");
    ASSERT_EQ(scene.VolumeName(out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(FileSpTest, ResolveDirectoryEndsThePathWithOneSeparator)
{
    CFileSp spec("/a/b");
    uint8_t added = 9;
    ASSERT_EQ(spec.ResolveDirectory(&added), 0);
    EXPECT_EQ(added, 1);
    EXPECT_STREQ(spec.Path(), "/a/b/");
    ASSERT_EQ(spec.ResolveDirectory(&added), 0);
    EXPECT_EQ(added, 0);
    EXPECT_STREQ(spec.Path(), "/a/b/");

    CFileSp full(("/" + std::string(258, 'a')).c_str());
    EXPECT_EQ(full.ResolveDirectory(&added), kErrTooManyEntries);
    CFileSp root("/");
    EXPECT_EQ(root.ResolveDirectory(&added), kErrInvalidParameter);
}

TEST_F(FileSpTest, PathsThatDifferInLetterCaseNameDifferentFiles)
{
    CFileSp lower("/x/scene.abc");
    CFileSp upper("/x/Scene.abc");
    CFileSp same("/x/../x/scene.abc");
    EXPECT_EQ(lower == upper, 0);
    EXPECT_EQ(lower != upper, 1);
    EXPECT_EQ(lower == same, 1);
}

TEST_F(FileSpTest, ContentsReadsTheWholeFileEndingInANul)
{
    WriteFile("empty", "");
    WriteFile("text", std::string(300, 'q'));

    CMemBlock* block = nullptr;
    uint32_t size = 7;
    EXPECT_EQ(CFileSp(Path("empty").c_str()).Contents(block, &size), kErrEndOfFile);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(CFileSp(Path("missing").c_str()).Contents(block, &size), kErrFileNotFound);

    ASSERT_EQ(CFileSp(Path("text").c_str()).Contents(block, &size), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(block->Size(), 301u);
    EXPECT_EQ(std::string(block->Get()), std::string(300, 'q'));
    delete block;

    // A block already larger than the file is used as it is.
    CMemBlock large(1000, CMemPool::Data(), false);
    ASSERT_EQ(CFileSp(Path("text").c_str()).Contents(large, &size), 0);
    EXPECT_EQ(large.Size(), 1000u);
    EXPECT_EQ(large.Get()[299], 'q');
}

TEST_F(FileSpTest, AliasNamesGoBeforeTheExtensionOfTheFileName)
{
    struct Case {
        const char* path;
        const char* alias;
        uint32_t position;
    } cases[] = {
        {"/x/scene.abc", "/x/scene$.abc", 8},
        {"/x/file.jpeg", "/x/file.jpeg$", 12},
        {"/a.b/cd", "/a.b/cd$", 7},
    };
    for (const Case& c : cases) {
        CFileSp spec(c.path);
        FSSpec record = spec.FileSpec();
        uint32_t position = 0;
        ASSERT_EQ(CFileSp::IndInsert(record, position, '$', 4), 0);
        EXPECT_STREQ(record.name, c.alias);
        EXPECT_EQ(position, c.position);
        ASSERT_EQ(CFileSp::IndRemove(record, position, '$'), 0);
        EXPECT_STREQ(record.name, c.path);
    }
    FSSpec record{};
    uint32_t position = 0;
    EXPECT_EQ(CFileSp::IndInsert(record, position, '$', 4), kErrInvalidParameter);
    EXPECT_EQ(position, 0xFFFFFFFFu);
    std::memcpy(record.name, "/abc", 5);
    EXPECT_EQ(CFileSp::IndRemove(record, 4, '$'), kErrInvalidParameter);
}

TEST_F(FileSpTest, ResolveRefFollowsAliasFilesAndStopsOnACycle)
{
    WriteFile("real.abc", "data");
    CFileSp plain(Path("real.abc").c_str());
    FSSpec out{};
    ASSERT_EQ(plain.ResolveRef(out), 0);
    EXPECT_STREQ(out.name, plain.Path());

    // scene.abc -> other.abc -> real.abc, absolute paths in the alias files.
    WriteFile("scene$.abc", Path("other.abc") + "\n");
    WriteFile("other$.abc", Path("real.abc"));
    CFileSp scene(Path("scene.abc").c_str());
    ASSERT_EQ(scene.ResolveRef(out), 0);
    EXPECT_STREQ(out.name, plain.Path());

    uint8_t resolved = 0;
    ASSERT_EQ(scene.ResolveARP(out, &resolved), 0);
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(std::string(out.name), Path("other.abc"));

    WriteFile("loop$.abc", Path("loop.abc"));
    CFileSp loop(Path("loop.abc").c_str());
    EXPECT_EQ(loop.ResolveRef(out), kErrInvalidParameter);

    // A relative alias text names a place in the program's folder.
    WriteFile("rel$.abc", "|data|x.dat");
    CFileSp relative(Path("rel.abc").c_str());
    ASSERT_EQ(relative.ResolveARP(out, &resolved), 0);
    EXPECT_EQ(std::string(out.name), platform::ProgramFolder() + "data/x.dat");
}

TEST_F(FileSpTest, TemporaryNamesAreFreshAndUnguessable)
{
    setenv("TMPDIR", folder_.c_str(), 1);
    CFileSp a;
    CFileSp b;
    ASSERT_EQ(CFileSp::MakeTemporarySpec(a), 0);
    ASSERT_EQ(CFileSp::MakeTemporarySpec(b), 0);
    EXPECT_EQ(a == b, 0);
    char name[CFileSp::kMaxNameOut + 1];
    ASSERT_EQ(a.FileName(name), 0);
    EXPECT_EQ(std::string(name).substr(0, 3), "ful");
    EXPECT_EQ(std::string(name).size(), 3u + 12u + 4u);
    EXPECT_EQ(std::string(a.Path()).rfind(folder_, 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(a.Path()));

    CFileSp like(Path("doc.abc").c_str());
    ASSERT_EQ(CFileSp::MakeTemporarySpecSimilarTo(like, a), 0);
    EXPECT_EQ(std::string(a.Path()).rfind(folder_, 0), 0u);

    if (std::filesystem::is_directory("/sys")) {
        CFileSp unwritable("/sys/doc.abc");
        EXPECT_EQ(CFileSp::MakeTemporarySpecSimilarTo(unwritable, a), kErrPermission);
    }
}
