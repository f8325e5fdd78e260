#include "fulcrum/core/SpoolMem.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/Range.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/SmScanner.h"
#include "fulcrum/core/tests/FakeEntryFile.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every message a block's storage procedure was sent, in order.
std::vector<CSpoolMem::EStorageMsg> gMessages;

bool RecordingStorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    gMessages.push_back(msg);
    return CSpoolMem::StorageP(block, msg, param);
}

// A reader of 8-byte records: any other size is refused after reading.
bool EightByteStorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    if (msg == CSpoolMem::kSmReadEpilogue && block->Size() != 8) {
        block->setError(kErrInvalidFormat);
        return false;
    }
    return CSpoolMem::StorageP(block, msg, param);
}

bool Sent(CSpoolMem::EStorageMsg msg)
{
    return std::find(gMessages.begin(), gMessages.end(), msg) != gMessages.end();
}

// A pool whose heap gives nothing.
class CSpoolMemRefusingPool : public CMemPool {
public:
    CSpoolMemRefusingPool() : CMemPool(1u << 20, nullptr, 0) {}

protected:
    void* HeapAllocate_(size_t) override { return nullptr; }
};

class SpoolMemTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        gMessages.clear();
        CFileSp spec(Path("spool.cmf").c_str());
        file_ = new CQuarnDataFile5(spec);
        ASSERT_EQ(file_->Create(CDynParms(8, 8), "Fulc", ".tmp", nullptr), 0);
        ASSERT_EQ(file_->Open(CFile::kPermReadWrite, nullptr), 0);
    }
    void TearDown() override
    {
        delete file_;
        TestFolder::TearDown();
    }

    // A block linked to new slots, filled with text (and written when asked).
    void Fill(CSpoolMem& block, const std::string& text)
    {
        CHolder holder(&block, true);
        ASSERT_TRUE(holder.IsHeld());
        std::memcpy(block.Get(), text.data(), std::min<size_t>(text.size(), block.Size()));
    }
    std::string Contents(CSpoolMem& block)
    {
        CHolder holder(&block);
        return holder.IsHeld() ? std::string(block.Get(), block.Size()) : std::string("<no hold>");
    }
    std::string Stored(uint32_t slot)
    {
        std::string data(file_->EntrySize(slot), '\0');
        EXPECT_EQ(file_->ReadEntry(slot, data.data()), 0);
        return data;
    }

    CQuarnDataFile5* file_ = nullptr;
};

} // namespace

TEST_F(SpoolMemTest, FirstHoldAllocatesWithoutReadingAndEveryHoldTakesAnAccessStamp)
{
    CSpoolMem block(12, nullptr);
    EXPECT_EQ(block.Size(), 12u);
    EXPECT_FALSE(block.IsAllocated());
    EXPECT_FALSE(block.IsLinked());
    EXPECT_EQ(block.Get(), nullptr);

    const uint32_t next = CSpoolMem::NextAccess();
    EXPECT_EQ(CSpoolMem::NextAccess(), next) << "asking does not take a value";
    ASSERT_TRUE(block.Hold());
    EXPECT_EQ(block.MostRecentAccess(), next);
    EXPECT_TRUE(block.IsAllocated());
    EXPECT_TRUE(block.HasMemory());
    ASSERT_NE(block.Get(), nullptr);
    EXPECT_EQ(std::string(block.Get(), 12), std::string(12, '\0'));
    ASSERT_TRUE(block.Hold());
    EXPECT_EQ(block.MostRecentAccess(), next + 1);
    EXPECT_EQ(block.HoldCount(), 2u);
    EXPECT_TRUE(block.Release(false, false));
    EXPECT_TRUE(block.Release(false, false));
    EXPECT_FALSE(block.IsHeld());
    EXPECT_TRUE(block.IsAllocated()) << "an unlinked release keeps the contents in memory";
}

TEST_F(SpoolMemTest, ReleaseMarksDirtyAndWritesWhenAsked)
{
    CSpoolMem block(5, nullptr);
    ASSERT_TRUE(block.Link(file_, &RecordingStorageP));
    const uint32_t slot = block.entryRef().DataR();

    ASSERT_TRUE(block.Hold());
    std::memcpy(block.Get(), "hello", 5);
    EXPECT_TRUE(block.Release(true, false));
    EXPECT_TRUE(block.IsDirty());
    EXPECT_EQ(file_->EntrySize(slot), 0u);

    EXPECT_TRUE(block.Purge());
    EXPECT_FALSE(block.IsAllocated());
    EXPECT_FALSE(block.IsDirty());
    EXPECT_EQ(Stored(slot), "hello");
    EXPECT_EQ(Contents(block), "hello") << "the next hold reads it back";

    ASSERT_TRUE(block.Hold());
    std::memcpy(block.Get(), "world", 5);
    EXPECT_TRUE(block.Release(true, true));
    EXPECT_FALSE(block.IsDirty());
    EXPECT_EQ(Stored(slot), "world");

    block.SetReadOnly(true);
    ASSERT_TRUE(block.Hold());
    EXPECT_TRUE(block.Release(true, false));
    EXPECT_FALSE(block.IsDirty()) << "a read-only block never becomes dirty";
}

TEST_F(SpoolMemTest, ReadingTakesOnlyWhatTheSlotAndTheLogicalSizeAllow)
{
    CSpoolMem block(8, nullptr);
    ASSERT_TRUE(block.Link(file_, &RecordingStorageP));
    ASSERT_TRUE(block.Hold());
    EXPECT_TRUE(Sent(CSpoolMem::kSmReadEpilogue)) << "an empty slot reaches the epilogue's checks";
    ASSERT_TRUE(block.Release(false, false));
    ASSERT_TRUE(block.Purge());

    const uint32_t slot = block.entryRef().DataR();
    ASSERT_EQ(file_->AllocateEntry(slot, 10), 0);
    ASSERT_EQ(file_->WriteEntry(slot, const_cast<char*>("0123456789")), 0);
    block.SetSize(4);
    EXPECT_EQ(Contents(block), "0123") << "a slot larger than the block is read in part";
    EXPECT_TRUE(Sent(CSpoolMem::kSmReadPrologue));
    EXPECT_TRUE(Sent(CSpoolMem::kSmReadEpilogue));

    ASSERT_TRUE(block.Purge());
    block.SetSize(12);
    EXPECT_EQ(Contents(block), std::string("0123456789\0\0", 12)) << "a shorter slot leaves zeroes";
}

TEST_F(SpoolMemTest, HeldBlocksAreNeitherPurgedNorLinked)
{
    CSpoolMem block(4, nullptr);
    ASSERT_TRUE(block.Hold());
    EXPECT_FALSE(block.CanBePurged());
    EXPECT_FALSE(block.Purge());
    EXPECT_TRUE(block.IsAllocated());
    EXPECT_FALSE(block.Link(file_, nullptr));
    EXPECT_FALSE(block.IsLinked());
    EXPECT_FALSE(block.Revert());
    EXPECT_FALSE(block.Discard());
    ASSERT_TRUE(block.Release(false, false));

    block.SetPurgeDisabled(true);
    EXPECT_FALSE(block.Purge());
    block.SetPurgeDisabled(false);
    EXPECT_TRUE(block.Purge());
    EXPECT_FALSE(block.Purge()) << "nothing in memory";
}

TEST_F(SpoolMemTest, LinkingToAReadOnlyFileIsRefused)
{
    CSpoolMem block(4, nullptr);
    ASSERT_EQ(file_->Close(), 0);
    ASSERT_EQ(file_->Open(CFile::kPermRead, nullptr), 0);
    EXPECT_FALSE(block.Link(file_, nullptr));
    EXPECT_EQ(block.SmResult(), kErrPermission);

    CSpoolMem readOnly(4, nullptr);
    readOnly.SetReadOnly(true);
    ASSERT_EQ(file_->Close(), 0);
    ASSERT_EQ(file_->Open(CFile::kPermReadWrite, nullptr), 0);
    EXPECT_FALSE(readOnly.Link(file_, nullptr));
    EXPECT_EQ(readOnly.SmResult(), kErrPermission);
    EXPECT_EQ(file_->EntryIsUsed(0), 0) << "no slot was kept";
}

TEST_F(SpoolMemTest, LinkingToExistingSlotsNeedsThemUsed)
{
    uint32_t data = 0, pers = 0;
    ASSERT_EQ(file_->UseFreeEntry(data), 0);
    ASSERT_EQ(file_->UseFreeEntry(pers), 0);
    ASSERT_EQ(file_->AllocateEntry(data, 3), 0);
    ASSERT_EQ(file_->WriteEntry(data, const_cast<char*>("abc")), 0);

    CSpoolMem block(0, nullptr);
    EXPECT_FALSE(block.Link(file_, CSmRef(data, pers + 1), true, nullptr));
    ASSERT_TRUE(block.Link(file_, CSmRef(data, pers), true, nullptr));
    EXPECT_EQ(block.Size(), 3u) << "restoring takes the size of the data slot";
    EXPECT_EQ(Contents(block), "abc");

    CSpoolMem mismatched(0, nullptr);
    ASSERT_EQ(file_->AllocateEntry(pers, 7), 0);
    EXPECT_FALSE(mismatched.Link(file_, CSmRef(data, pers), true, nullptr));
    EXPECT_EQ(mismatched.SmResult(), kErrInvalidFormat) << "a description of the wrong size";
    EXPECT_FALSE(mismatched.IsLinked());
}

// A block linked to slots of a file open for reading takes its contents from them but can
// never write: a changed hold leaves it clean and the file as it was.
TEST_F(SpoolMemTest, LinkingToSlotsOfAReadOnlyFileMakesTheBlockReadOnly)
{
    uint32_t data = 0, pers = 0;
    ASSERT_EQ(file_->UseFreeEntry(data), 0);
    ASSERT_EQ(file_->UseFreeEntry(pers), 0);
    ASSERT_EQ(file_->AllocateEntry(data, 3), 0);
    ASSERT_EQ(file_->WriteEntry(data, const_cast<char*>("abc")), 0);
    ASSERT_EQ(file_->Close(), 0);
    const std::string before = ReadFile("spool.cmf");
    ASSERT_EQ(file_->Open(CFile::kPermRead, nullptr), 0);

    CSpoolMem block(0, nullptr);
    ASSERT_TRUE(block.Link(file_, CSmRef(data, pers), true, nullptr)) << block.SmResult();
    EXPECT_TRUE(block.IsReadOnly());
    Fill(block, "xyz");
    EXPECT_FALSE(block.IsDirty()) << "a change to a read-only block is not kept for writing";
    EXPECT_TRUE(block.Write());
    EXPECT_FALSE(block.Preserve());
    EXPECT_TRUE(block.Unlink(false));
    EXPECT_FALSE(block.IsDirty());
    ASSERT_EQ(file_->Close(), 0);
    EXPECT_EQ(ReadFile("spool.cmf"), before);
}

TEST_F(SpoolMemTest, UnlinkFreesOrWritesAndDestructionWritesDirtyContents)
{
    uint32_t data = 0, pers = 0;
    {
        CSpoolMem block(3, nullptr);
        ASSERT_TRUE(block.Link(file_, nullptr));
        data = block.entryRef().DataR();
        pers = block.entryRef().PersR();
        EXPECT_EQ(file_->EntryIsUsed(data), 1);
        EXPECT_EQ(file_->EntryIsUsed(pers), 1);
        ASSERT_TRUE(block.Hold());
        ASSERT_TRUE(block.Hold());
        EXPECT_TRUE(block.Unlink(true));
        EXPECT_FALSE(block.IsHeld()) << "unlinking drops every hold";
        EXPECT_FALSE(block.IsLinked());
        EXPECT_EQ(file_->EntryIsUsed(data), 0);
        EXPECT_EQ(file_->EntryIsUsed(pers), 0);
    }
    {
        CSpoolMem block(3, nullptr);
        ASSERT_TRUE(block.Link(file_, nullptr));
        data = block.entryRef().DataR();
        Fill(block, "xyz");
        EXPECT_TRUE(block.IsDirty());
    }
    EXPECT_EQ(Stored(data), "xyz") << "destruction wrote the dirty contents";
    EXPECT_EQ(file_->EntryIsUsed(data), 1);
    {
        CSpoolMem block(3, nullptr);
        ASSERT_TRUE(block.Link(file_, nullptr));
        data = block.entryRef().DataR();
        block.SetAutoFree(true);
        Fill(block, "xyz");
    }
    EXPECT_EQ(file_->EntryIsUsed(data), 0) << "auto free gives the slots back instead";
}

TEST_F(SpoolMemTest, AFailedWriteIsReportedAndKeepsTheBlockDirty)
{
    for (char version : {5, 6}) {
        SCOPED_TRACE(int(version));
        CFakeEntryFile file(Path("fake" + std::to_string(version)), version);
        CSpoolMem block(4, nullptr);
        uint32_t data = 0, pers = 0;
        ASSERT_EQ(file.UseFreeEntry(data), 0);
        ASSERT_EQ(file.UseFreeEntry(pers), 0);
        if (version == 6) {
            EXPECT_TRUE(block.Link(&file, nullptr)) << "the resource environment places the slots";
            EXPECT_FALSE(block.IsLinked());
        }
        if (version == 5)
            ASSERT_TRUE(block.Link(&file, CSmRef(data, pers), false, nullptr));
        else
            block.SetEntryRef(CSmRef(data, pers)), block.SetQuarnDataFile(&file);

        file.failWrites = kErrDiskFull;
        Fill(block, "data");
        EXPECT_FALSE(block.Write());
        EXPECT_EQ(block.SmResult(), kErrDiskFull);
        EXPECT_TRUE(block.IsDirty());
        EXPECT_FALSE(block.Purge());
        EXPECT_TRUE(block.IsAllocated()) << "nothing is lost";
        ASSERT_TRUE(block.Hold());
        EXPECT_FALSE(block.Release(true, true));
        EXPECT_TRUE(block.IsDirty());

        file.failWrites = 0;
        EXPECT_TRUE(block.Purge());
        EXPECT_EQ(file.slots[data], "data");

        file.failWrites = kErrDiskFull;
        Fill(block, "more");
        EXPECT_FALSE(block.Unlink(false)) << "unlinking reports the failed write";
        block.SetQuarnDataFile(nullptr);
    }
}

TEST_F(SpoolMemTest, AFailedReadLeavesNothingHeldOrAllocated)
{
    CFakeEntryFile file(Path("fake"), 5);
    CSpoolMem block(4, nullptr);
    ASSERT_TRUE(block.Link(&file, nullptr));
    Fill(block, "abcd");
    ASSERT_TRUE(block.Purge());
    file.failReads = kErrEndOfFile;
    EXPECT_FALSE(block.Hold());
    EXPECT_EQ(block.SmResult(), kErrEndOfFile);
    EXPECT_FALSE(block.IsHeld());
    EXPECT_FALSE(block.IsAllocated());
    file.failReads = 0;
    EXPECT_EQ(Contents(block), "abcd");
    EXPECT_TRUE(block.Unlink(true));
}

TEST_F(SpoolMemTest, ResizeTouchesMemoryOnlyWhenTheContentsAreThere)
{
    CSpoolMem block(4, nullptr);
    EXPECT_TRUE(block.Resize(16, true, true));
    EXPECT_FALSE(block.IsAllocated());
    EXPECT_EQ(block.Size(), 16u);

    Fill(block, "abcdefgh");
    EXPECT_TRUE(block.Resize(4, true, true));
    EXPECT_EQ(Contents(block), "abcd");
    EXPECT_TRUE(block.IsDirty());
    EXPECT_TRUE(block.Resize(6, false, false));
    EXPECT_EQ(Contents(block), std::string(6, '\0'));

    ASSERT_TRUE(block.Link(file_, nullptr));
    Fill(block, "uvwxyz");
    ASSERT_TRUE(block.Purge());
    EXPECT_TRUE(block.Resize(3, true, false)) << "a linked block reads itself before resizing";
    EXPECT_EQ(Contents(block), "uvw");
}

TEST_F(SpoolMemTest, ContentsOperationsCopyCompareAndSwap)
{
    CSpoolMem a(4, nullptr), b(6, nullptr);
    EXPECT_TRUE(a.Set('a'));
    EXPECT_TRUE(b.Set32(0x62626262));
    EXPECT_EQ(Contents(b), std::string("bbbb\0\0", 6)) << "whole words only";
    EXPECT_TRUE(b.Set('b'));

    uint32_t count = 99;
    EXPECT_TRUE(b.Copy(a, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(Contents(b), "aaaabb");
    int32_t result = 0;
    EXPECT_TRUE(a.Compare(b, result));
    EXPECT_EQ(result, 0) << "the common four bytes match";

    a.SetUserData(CSpoolMem::kUserData1, 11);
    b.SetUserData(CSpoolMem::kUserData1, 22);
    ASSERT_TRUE(a.Link(file_, nullptr));
    const CSmRef slots = a.entryRef();
    EXPECT_TRUE(a.Swap(b));
    EXPECT_EQ(Contents(a), "aaaabb");
    EXPECT_EQ(a.Size(), 6u);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_TRUE(b.IsLinked());
    EXPECT_EQ(b.entryRef(), slots);
    EXPECT_EQ(a.UserData(CSpoolMem::kUserData1), 11) << "user data stays";
    EXPECT_FALSE(a.IsHeld());
    EXPECT_FALSE(b.IsHeld());

    EXPECT_TRUE(a.Zero());
    EXPECT_EQ(Contents(a), std::string(6, '\0'));
}

TEST_F(SpoolMemTest, HolderReleasesOnceAndReportsAFailedRelease)
{
    CHeadlessAppl appl;
    CFakeEntryFile file(Path("fake"), 5);
    CSpoolMem block(4, nullptr);
    ASSERT_TRUE(block.Link(&file, nullptr));
    {
        CHolder holder(&block, true, true);
        EXPECT_TRUE(holder.IsValid());
        CHolder copy(holder);
        EXPECT_EQ(block.HoldCount(), 2u) << "a copy holds for itself";
        file.failWrites = kErrDiskFull;
    }
    EXPECT_EQ(block.HoldCount(), 0u);
    ASSERT_EQ(appl.Errors().size(), 2u) << "each failed release was reported";
    EXPECT_NE(appl.Errors()[0].find("disk"), std::string::npos) << appl.Errors()[0];

    CHolder unheld(&block, false, false, nullptr, false);
    EXPECT_TRUE(unheld.IsValid());
    EXPECT_FALSE(unheld.IsHeld());
    file.failWrites = 0;
    EXPECT_TRUE(block.Unlink(false));
}

TEST_F(SpoolMemTest, ThreadsHoldingABlockKeepItFromBeingPurged)
{
    CSpoolMem block(4096, nullptr);
    ASSERT_TRUE(block.Link(file_, nullptr));
    ASSERT_TRUE(block.Set(0x5A));
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Every other release marks the block changed, so that purges write it.
                CHolder holder(&block, i % 2 == 1);
                if (!holder.IsHeld() || !block.Get() || block.Get()[4095] != 0x5A)
                    wrong = true;
            }
        });
    }
    int purged = 0;
    for (int i = 0; i < 2000; ++i)
        purged += block.Purge();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(block.HoldCount(), 0u);
    EXPECT_EQ(Contents(block)[100], 0x5A);
    (void)purged;
}

namespace {

std::atomic<bool> gSlowReadStarted{false};

// Reads the contents slowly, so that another thread's hold comes while they are half in.
bool SlowReadStorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    if (msg == CSpoolMem::kSmRead) {
        gSlowReadStarted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return CSpoolMem::StorageP(block, msg, param);
}

} // namespace

// A block whose contents are being read is not yet in memory for anyone: a second thread's
// hold waits for the read and sees the whole contents.
TEST_F(SpoolMemTest, AHoldDuringAnotherThreadsReadSeesTheWholeContents)
{
    CSpoolMem block(4096, nullptr);
    ASSERT_TRUE(block.Link(file_, &SlowReadStorageP));
    ASSERT_TRUE(block.Set(0x5A));
    ASSERT_TRUE(block.Purge());
    gSlowReadStarted = false;
    char first = 0;
    std::thread reader([&] {
        CHolder holder(&block);
        first = holder.IsHeld() ? block.Get()[4095] : 0;
    });
    while (!gSlowReadStarted)
        std::this_thread::yield();
    {
        CHolder holder(&block);
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_EQ(block.Get()[0], 0x5A);
        EXPECT_EQ(block.Get()[4095], 0x5A);
    }
    reader.join();
    EXPECT_EQ(first, 0x5A);
    EXPECT_EQ(block.HoldCount(), 0u);
}

namespace {

// At the end of the first write after it is armed, another thread holds the block, changes
// its first byte and releases it changed, without writing. The write waits up to two seconds
// for that release; the test joins the thread.
std::atomic<bool> gChangeDuringWriteArmed{false};
std::thread gChanger;

bool ChangeDuringWriteStorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    const bool ok = CSpoolMem::StorageP(block, msg, param);
    if (msg == CSpoolMem::kSmWriteEpilogue && gChangeDuringWriteArmed.exchange(false)) {
        auto released = std::make_shared<std::atomic<bool>>(false);
        gChanger = std::thread([block, released] {
            {
                CHolder holder(block, true);
                if (holder.IsHeld())
                    block->Get()[0] = 'Z';
            }
            *released = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!*released && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    return ok;
}

} // namespace

// A purge writes the block and then frees its memory. A hold taken without the lock during
// that write, changed and released before the memory goes, must not be lost: the write does
// not clear the new mark, and the purge writes the change too.
TEST_F(SpoolMemTest, AChangeReleasedWhileAPurgeWritesIsKept)
{
    CSpoolMem block(16, nullptr);
    ASSERT_TRUE(block.Link(file_, &ChangeDuringWriteStorageP));
    Fill(block, "abcdefghijklmnop");
    gChangeDuringWriteArmed = true;
    const bool purged = block.Purge();
    if (gChanger.joinable())
        gChanger.join();
    EXPECT_FALSE(gChangeDuringWriteArmed) << "the purge wrote the block";
    if (purged) {
        EXPECT_FALSE(block.IsAllocated());
    }
    EXPECT_EQ(block.HoldCount(), 0u);
    EXPECT_EQ(Contents(block), "Zbcdefghijklmnop");
    ASSERT_TRUE(block.Purge());
    EXPECT_EQ(Contents(block), "Zbcdefghijklmnop") << "the change reached the file";

    // The same during a release that writes, on one thread.
    Fill(block, "0123456789abcdef");
    gChangeDuringWriteArmed = true;
    ASSERT_TRUE(block.Hold());
    EXPECT_TRUE(block.Release(true, true));
    if (gChanger.joinable())
        gChanger.join();
    EXPECT_TRUE(block.IsDirty()) << "the other holder's change is still to be written";
    ASSERT_TRUE(block.Purge());
    EXPECT_EQ(Contents(block), "Z123456789abcdef");
}

TEST_F(SpoolMemTest, CursorsHoldTheirBlockWhileTheyExist)
{
    CSpoolMem block(24, nullptr);
    ASSERT_TRUE(block.Link(file_, nullptr));
    Fill(block, "abcdefghijklmnopqrstuvwx");
    ASSERT_TRUE(block.Purge());
    {
        const CiRange range(2, 5);
        CSmScanner scanner(&block, 2, &range, true);
        ASSERT_TRUE(scanner.IsValid());
        EXPECT_EQ(block.HoldCount(), 1u);
        EXPECT_EQ(scanner.TotalUnits(), 3);
        EXPECT_EQ(std::string(scanner.At(), 2), "ef");
        scanner.At()[0] = 'E';

        const CiRect rect(1, 1, 3, 3);
        CSmNavigator navigator(&block, 1, 6, &rect);
        ASSERT_TRUE(navigator.IsValid());
        EXPECT_EQ(block.HoldCount(), 2u);
        EXPECT_EQ(*navigator.AtAbs(0, 0), 'h');
        EXPECT_EQ(*navigator.AtAbs(1, 1), 'o');
    }
    EXPECT_EQ(block.HoldCount(), 0u);
    EXPECT_TRUE(block.IsDirty()) << "the scanner marked its changes";

    CSpoolMemRefusingPool pool;
    CSpoolMem refusedBlock(16, &pool);
    CSmScanner refused(&refusedBlock, 4);
    EXPECT_FALSE(refused.IsValid()) << "no hold, no cursor";
    EXPECT_FALSE(refused.Holder().IsHeld());
    EXPECT_EQ(refusedBlock.SmResult(), kErrOutOfMemory);
}

TEST_F(SpoolMemTest, AnEmptySlotIsRefusedByAReaderOfFixedSizeRecords)
{
    CSpoolMem writer(8, nullptr);
    ASSERT_TRUE(writer.Link(file_, nullptr));
    const CSmRef slots = writer.entryRef();
    ASSERT_TRUE(writer.Unlink(true));
    ASSERT_EQ(file_->UseEntry(slots.DataR()), 0);
    ASSERT_EQ(file_->UseEntry(slots.PersR()), 0);

    CSpoolMem reader(0, nullptr);
    ASSERT_TRUE(reader.Link(file_, slots, true, &EightByteStorageP));
    EXPECT_FALSE(reader.Hold());
    EXPECT_EQ(reader.SmResult(), kErrInvalidFormat);
}
