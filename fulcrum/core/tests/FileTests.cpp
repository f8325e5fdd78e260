/*
 * Checks CFile, CTmpFile, CHash and CList, the file classes against real files in a folder that
 * belongs to the test. The fixture's Path, WriteFile and ReadFile go round CFile, so a test can
 * compare what CFile reports with what is really on disk. CFile answers with result codes, and
 * most calls also fill in a reference argument, such as a count, a size or an answer. ASSERT
 * guards the steps that later ones rely on, such as opening a file before reading from it.
 */
#include "fulcrum/core/File.h"

#include "fulcrum/core/BlockHash.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using FileTest = TestFolder;

TEST_F(FileTest, CreateRefusesAnExistingFileAndOpenAMissingOne)
{
    WriteFile("kept", "contents");
    CFile kept(CFileSp(Path("kept").c_str()));
    // Create must fail without truncating, which is why the contents are read back afterwards.
    EXPECT_EQ(kept.Create(), kErrInUse);
    EXPECT_EQ(ReadFile("kept"), "contents");

    CFile missing(CFileSp(Path("missing").c_str()));
    EXPECT_EQ(missing.Exists(), kErrFileNotFound);
    EXPECT_EQ(missing.Open(CFile::kPermRead), kErrFileNotFound);
    EXPECT_FALSE(missing.IsOpen());
    // Create only makes the file on disk. The object stays closed, so a caller still has to call
    // Open.
    ASSERT_EQ(missing.Create(), 0);
    EXPECT_EQ(missing.Exists(), 0);
    EXPECT_FALSE(missing.IsOpen());
    ASSERT_EQ(missing.Delete(), 0);
    EXPECT_EQ(missing.Exists(), kErrFileNotFound);
}

TEST_F(FileTest, ReadsStopAtTheEndOfTheFile)
{
    WriteFile("data", std::string(140, 'x'));
    CFile file(CFileSp(Path("data").c_str()));
    ASSERT_EQ(file.Open(CFile::kPermRead), 0);
    // Of the 140 bytes, 40 lie behind this position, so the request for 100 can only be met in
    // part.
    ASSERT_EQ(file.SetFilePos(CFile::kPosFromEnd, -40), 0);
    char buffer[100];
    uint32_t count = 100;
    // The count goes in as the bytes wanted and comes out as the bytes read, so it must be set
    // again before each call. With 1 as last argument a short read that got something succeeds and
    // one that got nothing is kErrEndOfFile; with 0 even the empty read succeeds.
    ASSERT_EQ(file.Read(count, buffer, 1), 0);
    EXPECT_EQ(count, 40u);
    count = 100;
    EXPECT_EQ(file.Read(count, buffer, 1), kErrEndOfFile);
    EXPECT_EQ(count, 0u);
    count = 100;
    EXPECT_EQ(file.Read(count, buffer, 0), 0);
    EXPECT_EQ(count, 0u);

    CMemBlock small(10, CMemPool::Data(), false);
    count = 11;
    // The file is already at its end, so getting kErrBufferSize and not kErrEndOfFile shows that
    // the block's 10 bytes are checked against the 11 wanted before anything is read.
    EXPECT_EQ(file.Read(count, small, 1), kErrBufferSize);

    // Opened for reading only: writing fails with a code.
    count = 1;
    EXPECT_NE(file.Write(count, "y"), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile("data"), std::string(140, 'x'));
}

TEST_F(FileTest, WritesSizesAndPositions)
{
    CFile file(CFileSp(Path("f").c_str()));
    ASSERT_EQ(file.Create(), 0);
    ASSERT_EQ(file.Open(CFile::kPermReadWrite), 0);
    uint32_t count = 10;
    ASSERT_EQ(file.Write(count, "0123456789"), 0);
    EXPECT_EQ(count, 10u);
    // The position is 10 after the write. Cutting the file to 4 must pull it back to 4, or the
    // next write would leave a gap behind the end.
    ASSERT_EQ(file.SetSize(4), 0);
    int32_t position = -1;
    ASSERT_EQ(file.GetFilePos(position), 0);
    EXPECT_EQ(position, 4);
    uint32_t size = 0;
    ASSERT_EQ(file.GetSize(size), 0);
    EXPECT_EQ(size, 4u);
    // Growing from 4 to 8 fills the new bytes with zeros. The expected string below needs its
    // explicit length 8, as it would otherwise end at the first zero.
    ASSERT_EQ(file.SetSize(8), 0);
    ASSERT_EQ(file.Flush(), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile("f"), std::string("0123\0\0\0\0", 8));
    // GetFSize works on a closed file and leaves it closed.
    EXPECT_EQ(file.GetFSize(size), 0);
    EXPECT_EQ(size, 8u);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, FolderOperations)
{
    CFile folder(CFileSp(Path("sub").c_str()));
    EXPECT_EQ(folder.ExistsDirectory(0), kErrFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(Path("sub")));
    // With 1 the missing folder is created, yet the answer is still kErrFileNotFound: the code
    // tells what was there before the call. Only the next call answers 0.
    EXPECT_EQ(folder.ExistsDirectory(1), kErrFileNotFound);
    EXPECT_TRUE(std::filesystem::is_directory(Path("sub")));
    EXPECT_EQ(folder.ExistsDirectory(0), 0);
    EXPECT_EQ(folder.CreateDirectoryA(), kErrDuplicated);
    EXPECT_EQ(folder.DeleteDirectory(), 0);
    EXPECT_EQ(folder.CreateDirectoryA(), 0);
    EXPECT_EQ(folder.Open(CFile::kPermRead), kErrPermission);
}

TEST_F(FileTest, ReadOnlyAnswers)
{
    WriteFile("locked", "x");
    chmod(Path("locked").c_str(), 0444);
    CFile locked(CFileSp(Path("locked").c_str()));
    uint8_t answer = 0;
    ASSERT_EQ(locked.IsLocked(answer), 0);
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(locked.IsReadOnly(answer), 0);
    EXPECT_EQ(answer, 1);

    WriteFile("open", "x");
    CFile open(CFileSp(Path("open").c_str()));
    ASSERT_EQ(open.IsReadOnly(answer), 0);
    EXPECT_EQ(answer, 0);
    // The answer depends on how the file is open, not just on its permissions: the same writable
    // file answers 0 while closed and 1 while open for reading.
    ASSERT_EQ(open.Open(CFile::kPermRead), 0);
    ASSERT_EQ(open.IsReadOnly(answer), 0);
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(open.Close(), 0);

    uint32_t bytes = 0;
    ASSERT_EQ(open.FreeSpaceOnVolume(bytes), 0);
    EXPECT_GT(bytes, 0u);
}

TEST_F(FileTest, ExchangeSwapsTheContentsOfTwoFiles)
{
    WriteFile("a", "first");
    WriteFile("b", "second one");
    CFileSp a(Path("a").c_str());
    CFileSp b(Path("b").c_str());
    // The texts differ in length (5 and 10 bytes), so a swap that kept the old file sizes would
    // show.
    ASSERT_EQ(CFile::Exchange(a, b), 0);
    EXPECT_EQ(ReadFile("a"), "second one");
    EXPECT_EQ(ReadFile("b"), "first");

    CFileSp missing(Path("missing").c_str());
    EXPECT_EQ(CFile::Exchange(a, missing), kErrFileNotFound);
    EXPECT_EQ(ReadFile("a"), "second one");
}

TEST_F(FileTest, TemporaryFileLivesAsLongAsTheObject)
{
    // Sends the temporary file into the test's own folder.
    setenv("TMPDIR", folder_.c_str(), 1);
    std::string path;
    {
        CTmpFile temporary;
        ASSERT_TRUE(temporary.IsValid());
        EXPECT_TRUE(temporary.IsOpen());
        // Kept as a copy because the object is gone when the path is checked again.
        path = temporary.FileSpec().Path();
        EXPECT_TRUE(std::filesystem::exists(path));
        uint32_t count = 3;
        EXPECT_EQ(temporary.Write(count, "abc"), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(CFile::JoinPath("a", "b"), "a/b");
}

TEST_F(FileTest, HashKeepsKeysOfOneBucketApart)
{
    CHash<CBlock> hash;
    ASSERT_TRUE(hash.IsValid());
    // 133 is 5 + 128, so with 128 buckets both keys land in the same one and only comparing the
    // keys tells them apart.
    CBlock five{{1, 2, 3, 4}, 5};
    CBlock other{{9, 9, 9, 9}, 133};
    ASSERT_NE(hash.NewValue(five), nullptr);
    CBlock* stored = hash.NewValue(other);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(hash.Count(), 2u);
    EXPECT_EQ(CBaseRecord::Hash(5, 128), CBaseRecord::Hash(133, 128));

    CBlock* found = nullptr;
    // Retrieve looks at the pointer it is given: a null one is set to the stored record, any other
    // is taken as the place to copy the record to. That is why found is set back to null before
    // each later call.
    ASSERT_EQ(hash.Retrieve(133, found), 0);
    EXPECT_EQ(found, stored);
    CBlock copy{};
    CBlock* into = &copy;
    ASSERT_EQ(hash.Retrieve(5, into), 0);
    EXPECT_EQ(copy.words[3], 4u);

    EXPECT_EQ(hash.Delete(7), kErrNotFound);
    EXPECT_EQ(hash.Delete(133), 0);
    found = nullptr;
    EXPECT_EQ(hash.Retrieve(133, found), kErrNotFound);
    found = nullptr;
    EXPECT_EQ(hash.Retrieve(5, found), 0);
    EXPECT_EQ(hash.Count(), 1u);

    CList<CBlock> list;
    // Taking from an empty list yields a record with key 0 instead of failing.
    EXPECT_EQ(list.RemoveHead().key, 0u);
    ASSERT_EQ(list.AddAsHead(five), 0);
    ASSERT_EQ(list.AddAsHead(other), 0);
    EXPECT_EQ(list.RemoveHead().key, 133u);
    EXPECT_EQ(list.GetHead()->key, 5u);
    EXPECT_EQ(CBaseRecord::Compare(3, 5), -2);
}

TEST_F(FileTest, ShareModesDecideWhichSecondOpensAreAllowed)
{
    WriteFile("shared", "contents");
    using P = CFile::EPermission;
    const P r = CFile::kPermRead, w = CFile::kPermWrite, rw = CFile::kPermReadWrite, all = CFile::kPermReadWriteShared;
    // Others may read after 1 and 3, write after 2, both after 4; the second open must also let
    // the first keep its access.
    const struct {
        // Both directions must agree. After w others may write, so a second w is allowed, but r is
        // refused because reading is not shared. After all, r is refused although reading is
        // shared, because r would not let the first go on writing.
        P first, second;
        int32_t expected;
    } cases[] = {
        {r, r, kNoErr},           {r, w, kErrPermission},   {r, rw, kErrPermission},  {r, all, kErrPermission},
        {w, r, kErrPermission},   {w, w, kNoErr},           {w, rw, kErrPermission},  {w, all, kErrPermission},
        {rw, r, kErrPermission},  {rw, w, kErrPermission},  {rw, rw, kErrPermission}, {rw, all, kErrPermission},
        {all, r, kErrPermission}, {all, w, kErrPermission}, {all, rw, kErrPermission}, {all, all, kNoErr},
    };
    for (const auto& c : cases) {
        CFile first(CFileSp(Path("shared").c_str())), second(CFileSp(Path("shared").c_str()));
        ASSERT_EQ(first.Open(c.first), kNoErr);
        EXPECT_EQ(second.Open(c.second), c.expected) << c.first << " then " << c.second;
        EXPECT_EQ(second.IsOpen(), c.expected == kNoErr);
        // Close is also called when the open was refused, so its result is ignored here.
        second.Close();
        first.Close();
        EXPECT_EQ(second.Open(c.second), kNoErr) << "the first open's share mode ends with it";
    }
}

TEST_F(FileTest, ASecondProgramCannotWriteAFileThatIsOpenForWriting)
{
    WriteFile("scene", "contents");
    CFile mine(CFileSp(Path("scene").c_str()));
    ASSERT_EQ(mine.Open(CFile::kPermReadWrite), kNoErr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opened anew after the fork, so that it competes with the parent's open file instead of
        // using the inherited one.
        CFile theirs(CFileSp(Path("scene").c_str()));
        const int32_t writer = theirs.Open(CFile::kPermReadWrite);
        // The child reports through its exit status alone. _exit skips destructors and exit
        // handlers, so it neither cleans up the parent's test folder nor goes on running tests.
        _exit(writer == kErrPermission ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's writer is refused";
}
