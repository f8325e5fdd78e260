/*
 * Checks the memory helpers by round trips: bytes go in from a file or a pointer, are read back
 * through the block's data pointer, and the block is then given up. The tests reuse one block or
 * handle variable from step to step, so they depend on the freeing calls setting it to null.
 */
#include "imagegate/util/MemoryRoutines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "imagegate/tests/ApplSpoolTest.h"

namespace {

class MemoryRoutinesTest : public ApplSpoolTest {};

} // namespace

TEST_F(MemoryRoutinesTest, FilesAndDataGoIntoScratchBlocks)
{
    WriteFile("bytes", "0123456789");
    CSpoolMem* block = nullptr;
    int64_t size = 0;
    ASSERT_EQ(ReadFileIntoBlock(CFileSp(Path("bytes").c_str()), block, size), kNoErr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 10);
    char* data = SpoolMemData(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 10), "0123456789");
    ReleaseSpoolMem(block, false);
    DeleteSpoolMem(block);
    EXPECT_EQ(block, nullptr);

    // The block is already null from the delete above, and a failed read has to leave it so.
    EXPECT_NE(ReadFileIntoBlock(CFileSp(Path("missing").c_str()), block, size), kNoErr);
    EXPECT_EQ(block, nullptr);
    WriteFile("empty", "");
    ASSERT_EQ(ReadFileIntoBlock(CFileSp(Path("empty").c_str()), block, size), kNoErr);
    EXPECT_EQ(size, 0);
    DeleteSpoolMem(block);

    // A null source and a zero length share the out-of-memory code.
    EXPECT_EQ(NewScratchBlockFrom(nullptr, 4, block), kErrOutOfMemory);
    EXPECT_EQ(NewScratchBlockFrom("abcd", 0, block), kErrOutOfMemory);
    ASSERT_EQ(NewScratchBlockFrom("abcd", 4, block), kNoErr);
    EXPECT_EQ(std::string(SpoolMemData(block), 4), "abcd");
    ReleaseSpoolMem(block, false);
    DeleteSpoolMem(block);

    FileHandleCell handle = kNoFileHandle;
    const CFileSp spec(Path("bytes").c_str());
    ASSERT_EQ(FileOpenExisting(spec, handle, true), kNoErr);
    // Four bytes go from offset 6 to offset 0: "6789" replaces "0123" and the other six bytes
    // stay, giving "6789456789".
    ASSERT_EQ(MoveFileRange(spec, handle, 6, 0, 4), kNoErr);
    EXPECT_EQ(FileClose(spec, handle), kNoErr);
    EXPECT_EQ(ReadFile("bytes"), "6789456789");
}

TEST_F(MemoryRoutinesTest, PoolSelectionsAndGlobalBlocks)
{
    int32_t status = -1;
    CMemoryFreeSelect* select = NewMemoryFreeSelect(4096, &status);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(status, kNoErr);
    DeleteMemoryFreeSelect(select);
    EXPECT_EQ(select, nullptr);

    void* fixed = nullptr;
    ASSERT_EQ(GlobalAllocZeroed(64, fixed), kNoErr);
    EXPECT_EQ(static_cast<char*>(fixed)[63], 0);
    GlobalFreePtr(fixed);
    EXPECT_EQ(fixed, nullptr);

    GlobalHandle handle = nullptr;
    void* locked = nullptr;
    EXPECT_EQ(GlobalLockHandle(handle, locked), kErrOutOfMemory);
    EXPECT_EQ(GlobalReAllocMovable(8, handle), kErrOutOfMemory);
    ASSERT_EQ(GlobalAllocMovable(4, handle), kNoErr);
    ASSERT_EQ(GlobalLockHandle(handle, locked), kNoErr);
    std::memcpy(locked, "abcd", 4);
    // Growing from 4 to 4000 bytes may move the block, so the old pointer is stale and the handle
    // is locked again before reading.
    ASSERT_EQ(GlobalReAllocMovable(4000, handle), kNoErr);
    ASSERT_EQ(GlobalLockHandle(handle, locked), kNoErr);
    EXPECT_EQ(std::string(static_cast<char*>(locked), 4), "abcd") << "the contents move with the block";
    GlobalFreeHandle(handle);
    EXPECT_EQ(handle, nullptr);
}
