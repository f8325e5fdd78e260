/*
 * Tests a file that stores numbered entries as chains of blocks, with a directory of slots and a
 * list of free blocks. The fixture builds small files whose block offsets can be worked out by
 * hand, and the tests then use the file class or change single fields in the stored bytes. A slot
 * must be in use before it gets a size, and it needs a size before data can be written. Damaged
 * input, a file that cannot grow and a pool that refuses memory must each give an error code and
 * leave the other entries readable. Two tests pin the exact bytes that a long series of changes
 * produces.
 */
#include "fulcrum/core/QuarnDataFile5.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/core/tests/FileSizeCap.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using SEntryInfo = CQuarnDataFile5::SEntryInfo;

uint32_t CompositeFileGet32(const std::string& bytes, size_t at)
{
    // Numbers are stored with the high byte first. The cast to uint8_t matters where char is
    // signed: a byte of 0xFF would otherwise fill the higher bits with ones.
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}

void CompositeFilePut32(std::string& bytes, size_t at, uint32_t value)
{
    // Overwrites four bytes in place and does not lengthen the string, so at + 4 must not pass its
    // end.
    bytes[at] = char(value >> 24);
    bytes[at + 1] = char(value >> 16);
    bytes[at + 2] = char(value >> 8);
    bytes[at + 3] = char(value);
}

std::string CompositeFilePattern(uint32_t size, char seed)
{
    std::string text(size, 0);
    // Each byte is 7 more than the one before, so data shifted by a few bytes does not compare
    // equal. The pattern repeats after 256 bytes, and different seeds tell the slots apart.
    for (uint32_t i = 0; i < size; ++i)
        text[i] = char(seed + i * 7);
    return text;
}

// Directory record fields.
constexpr size_t kDirSize = 588, kDirFirst = 592, kFreeSize = 600, kFreeFirst = 604;
// Slots in the directory and slots in use. A slot record has 12 bytes, with the entry's size at +4
// and its first block at +8, so the directory size at 588 must be 12 times the count at 608.
constexpr size_t kAllocated = 608, kUsed = 612;

// Supplies a folder for the files and helpers to build, fill and read them. A failed ASSERT inside
// a helper leaves only that helper, not the test that called it.
class CompositeFileTest : public TestFolder {
protected:
    CFileSp Spec(const char* name = "c.cmf") const { return CFileSp(Path(name).c_str()); }

    // A closed file with 4 slots and expansion step 4, entries of the given sizes in slots 0..
    void MakeFile(std::vector<uint32_t> sizes, const char* name = "c.cmf", uint32_t expansion = 4)
    {
        CQuarnDataFile5 file(Spec(name));
        // Create leaves the file closed, so it is opened separately. A null format name accepts a
        // file of any format.
        ASSERT_EQ(file.Create(CDynParms(4, expansion), nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        // Stored in slot order, the entries lie one after another from offset 716, each with a
        // 12-byte tag before its data: sizes 100, 30 and 10 start at 716, 828 and 870. A fifth
        // entry makes the directory grow, and the offsets no longer follow this rule.
        for (uint32_t slot = 0; slot < sizes.size(); ++slot)
            Store(file, slot, CompositeFilePattern(sizes[slot], char('a' + slot)));
        ASSERT_EQ(file.Close(), 0);
    }

    static void Store(CQuarnDataFile5& file, uint32_t slot, std::string data)
    {
        // UseEntry refuses a slot that is already in use, so an existing entry is only given its
        // new size. The data comes by value because WriteEntry takes a pointer to non-const bytes.
        if (!file.EntryIsUsed(slot)) {
            ASSERT_EQ(file.UseEntry(slot), 0);
        }
        ASSERT_EQ(file.AllocateEntry(slot, uint32_t(data.size())), 0);
        ASSERT_EQ(file.WriteEntry(slot, data.data()), 0);
    }

    // A closed file of count entries of least to least + spread - 1 bytes, drawn from random.
    void MakeRandomFile(std::mt19937& random, size_t count, uint32_t least, uint32_t spread)
    {
        std::vector<uint32_t> sizes(count);
        // The sizes are drawn first, in slot order. The tests that compare a hash of the file
        // depend on this number and order of draws.
        for (uint32_t& size : sizes)
            size = least + random() % spread;
        MakeFile(sizes);
    }

    static std::string Load(CQuarnDataFile5& file, uint32_t slot)
    {
        std::string data(file.EntrySize(slot), 0);
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. An
        // unused slot has size 0 and gives an empty string.
        EXPECT_EQ(file.ReadEntry(slot, data.data()), 0);
        return data;
    }
};

} // namespace

TEST_F(CompositeFileTest, CreateWritesHeaderDirectoryAndOneDirectoryBlock)
{
    CQuarnDataFile5 file(Spec());
    // A file without slots is refused, and the failed attempt leaves nothing behind that would
    // stop the Create after it.
    EXPECT_EQ(file.Create(CDynParms(0, 4), nullptr, nullptr, nullptr), kErrGeneric);
    ASSERT_EQ(file.Create(CDynParms(4, 4), "Fulc", ".cmf", nullptr), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Create(CDynParms(4, 4), nullptr, nullptr, nullptr), kErrInUse);

    const std::string bytes = ReadFile("c.cmf");
    // The fixed part takes 656 bytes and the first directory block 60: a tag of 12 bytes and 4
    // slots of 12 bytes each.
    ASSERT_EQ(bytes.size(), 716u);
    // The banner is 94 spaces, 19 characters of text and 130 spaces, 243 bytes in all; zeros fill
    // it up to 512, where the format name starts.
    EXPECT_EQ(bytes.substr(0, 243), std::string(94, ' ') + "CCmFile::kIdentify4" + std::string(130, ' '));
    EXPECT_EQ(bytes.substr(243, 269), std::string(269, '\0'));
    EXPECT_EQ(std::string(bytes.c_str() + 512), "Generic Composite File");
    EXPECT_EQ(bytes[584], 1);
    EXPECT_EQ(CompositeFileGet32(bytes, kDirSize), 48u);
    EXPECT_EQ(CompositeFileGet32(bytes, kDirFirst), 656u);
    EXPECT_EQ(bytes[596], 1);
    EXPECT_EQ(CompositeFileGet32(bytes, kFreeSize), 0u);
    EXPECT_EQ(CompositeFileGet32(bytes, kFreeFirst), 0u);
    EXPECT_EQ(CompositeFileGet32(bytes, kAllocated), 4u);
    EXPECT_EQ(CompositeFileGet32(bytes, kUsed), 0u);
    EXPECT_EQ(CompositeFileGet32(bytes, 616), 4u);
    EXPECT_EQ(CompositeFileGet32(bytes, 656), 60u);  // block length
    EXPECT_EQ(CompositeFileGet32(bytes, 660), 48u);  // data bytes
    EXPECT_EQ(CompositeFileGet32(bytes, 664), 0u);   // next

    char name[32];
    // The format name can be read while the file is closed.
    ASSERT_EQ(file.GetFormat(name), 0);
    EXPECT_STREQ(name, "Generic Composite File");
    EXPECT_EQ(file.GetVersionNum(), 5);

    CQuarnDataFile5 named(Spec("r.res"));
    ASSERT_EQ(named.Create(CDynParms(1, 1), nullptr, nullptr, "Resource Composite File"), 0);
    EXPECT_EQ(named.Open(CFile::kPermRead, "Generic Composite File"), kErrInvalidFormat);
    EXPECT_EQ(named.Open(CFile::kPermRead, "Resource Composite File"), 0);
    // The name field has 32 bytes, so 32 characters leave no room for the terminator.
    CQuarnDataFile5 tooLong(Spec("l.cmf"));
    EXPECT_EQ(tooLong.Create(CDynParms(1, 1), nullptr, nullptr, std::string(32, 'n').c_str()),
              kErrInvalidParameter);
}

TEST_F(CompositeFileTest, EntriesRoundTripWholeAndInParts)
{
    MakeFile({300, 0, 5000});
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermRead, CQuarnDataFile5::kDfFormat), 0);
    EXPECT_EQ(Load(file, 0), CompositeFilePattern(300, 'a'));
    // An entry in use with no data is not the same as an unused slot: both have size 0, and only
    // this answer tells them apart.
    EXPECT_EQ(file.EntryIsUsed(1), 1);
    EXPECT_EQ(file.EntrySize(1), 0u);
    EXPECT_EQ(Load(file, 2), CompositeFilePattern(5000, 'c'));
    EXPECT_EQ(file.EntryIsUsed(3), 0);
    // Slots beyond the directory read as unused and empty, not as an error.
    EXPECT_EQ(file.EntryIsUsed(99), 0);
    EXPECT_EQ(file.EntrySize(99), 0u);

    // One byte too few must be refused before anything is copied into the block.
    CMemBlock small(299, CMemPool::Data(), false);
    EXPECT_EQ(file.ReadEntry(0, small), kErrBufferSize);
    CMemBlock exact(300, CMemPool::Data(), false);
    ASSERT_EQ(file.ReadEntry(0, exact), 0);
    EXPECT_EQ(std::string(exact.Get(), 300), CompositeFilePattern(300, 'a'));

    char part[100];
    // Bytes 4950 to 4999 are the last 50, so this read ends exactly at the entry's end; starting
    // one byte later would pass it.
    ASSERT_EQ(file.ReadEntryPartial(2, part, 4950, 50), 0);
    EXPECT_EQ(std::string(part, 50), CompositeFilePattern(5000, 'c').substr(4950));
    EXPECT_EQ(file.ReadEntryPartial(2, part, 4951, 50), kErrGeneric);
    // The sum of offset and count wraps to 0x10 in 32 bits and would then look as if it lay inside
    // the entry.
    EXPECT_EQ(file.ReadEntryPartial(2, part, 0xFFFFFFF0u, 0x20), kErrGeneric);
    EXPECT_EQ(file.ReadEntryPartial(0, small, 0, 300), kErrBufferSize);
    ASSERT_EQ(file.Close(), 0);
}

TEST_F(CompositeFileTest, PartialTransfersCrossBlockBoundaries)
{
    // Slot 0 is rebuilt from two freed 100-byte blocks that a third entry keeps apart.
    MakeFile({100, 30, 100, 10});
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    // The entry of 10 bytes at the end keeps the second freed block from being the file's tail,
    // which would be cut off instead of reused.
    ASSERT_EQ(file.FreeEntry(0), 0);
    ASSERT_EQ(file.FreeEntry(2), 0);
    ASSERT_EQ(file.UseEntry(0), 0);
    ASSERT_EQ(file.AllocateEntry(0, 200), 0);
    SEntryInfo info{};
    ASSERT_EQ(file.GetEntryInfo(0, info), 0);
    EXPECT_EQ(info.blocks, 2u);
    EXPECT_EQ(info.fragmented, 1);

    const std::string data = CompositeFilePattern(200, 'z');
    // The first write fills the 100 bytes of the first block and 20 of the second; the next one
    // starts inside the second block.
    ASSERT_EQ(file.WriteEntryPartial(0, const_cast<char*>(data.data()), 0, 120), 0);
    ASSERT_EQ(file.WriteEntryPartial(0, const_cast<char*>(data.data()) + 120, 120, 80), 0);
    char part[10];
    // Offset 100 is the first data byte of the second block.
    ASSERT_EQ(file.ReadEntryPartial(0, part, 100, 10), 0);
    EXPECT_EQ(std::string(part, 10), data.substr(100, 10));
    // Takes five bytes from each block.
    ASSERT_EQ(file.ReadEntryPartial(0, part, 95, 10), 0);
    EXPECT_EQ(std::string(part, 10), data.substr(95, 10));
    EXPECT_EQ(Load(file, 0), data);
    EXPECT_EQ(Load(file, 1), CompositeFilePattern(30, 'b'));
    ASSERT_EQ(file.Close(), 0);
}

TEST_F(CompositeFileTest, TakingFromAFreeBlockSplitsOffOnlyRemaindersOf45BytesOrMore)
{
    struct Case {
        uint32_t capacity;
        // Taking 100 from 144 leaves 44, too little to split, so the entry gets the whole block of
        // 144 + 12 = 156 bytes. From 145 the remaining 45 become a block with a 12-byte tag and 33
        // free bytes, and the entry's block is 112 long.
        uint32_t freeAfter;     // stored free space after taking 100 bytes
        uint32_t freeBlocks;
        uint32_t takenLength;   // block length of the entry's block
    } cases[] = {
        {144, 0, 0, 156},
        {145, 33, 1, 112},
    };
    for (const Case& c : cases) {
        std::string name = "split" + std::to_string(c.capacity);
        // The 10-byte entry behind the block keeps it from being cut off as a free tail when it is
        // freed.
        MakeFile({c.capacity, 10}, name.c_str());
        CQuarnDataFile5 file(Spec(name.c_str()));
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        ASSERT_EQ(file.FreeEntry(0), 0);
        ASSERT_EQ(file.UseEntry(2), 0);
        ASSERT_EQ(file.AllocateEntry(2, 100), 0);
        CQuarnDataFile5::SInfo info{};
        ASSERT_EQ(file.GetInfo(info), 0);
        EXPECT_EQ(info.freeSpace.blocks, c.freeBlocks) << c.capacity;
        SEntryInfo entry{};
        ASSERT_EQ(file.GetEntryInfo(2, entry), 0);
        EXPECT_EQ(entry.blockBytes, c.takenLength) << c.capacity;
        // The entry counts its 100 bytes of data even when it owns a longer block.
        EXPECT_EQ(entry.dataBytes, 100u);
        // The free total is read from the stored bytes below, so it has to be written out first.
        ASSERT_EQ(file.Flush(), 0);
        EXPECT_EQ(CompositeFileGet32(ReadFile(name), kFreeSize), c.freeAfter) << c.capacity;
        EXPECT_EQ(Load(file, 1), CompositeFilePattern(10, 'b'));
        ASSERT_EQ(file.Close(), 0);
    }
}

TEST_F(CompositeFileTest, FreedNeighboursCoalesceAndAFreeTailIsCutOff)
{
    MakeFile({100, 100, 100});
    const size_t full = ReadFile("c.cmf").size();
    EXPECT_EQ(full, 716u + 3 * 112u);
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    ASSERT_EQ(file.FreeEntry(0), 0);
    ASSERT_EQ(file.FreeEntry(1), 0);
    ASSERT_EQ(file.Flush(), 0);
    CQuarnDataFile5::SInfo info{};
    ASSERT_EQ(file.GetInfo(info), 0);
    EXPECT_EQ(info.freeSpace.blocks, 1u);
    // Two blocks of 112 bytes become one of 224. Only one tag remains, so the free data grows from
    // 200 to 212.
    EXPECT_EQ(info.freeSpace.blockBytes, 224u);
    EXPECT_EQ(info.freeSpace.dataBytes, 212u);
    EXPECT_EQ(info.usedEntries, 1u);
    // The used block of slot 2 still lies behind the free space, so nothing can be cut off yet.
    EXPECT_EQ(ReadFile("c.cmf").size(), full);

    // Now the free space reaches the end of the file. Closing cuts it off, and only the fixed part
    // and the directory stay.
    ASSERT_EQ(file.FreeEntry(2), 0);
    ASSERT_EQ(file.Close(), 0);
    const std::string bytes = ReadFile("c.cmf");
    EXPECT_EQ(bytes.size(), 716u);
    EXPECT_EQ(CompositeFileGet32(bytes, kFreeSize), 0u);
    EXPECT_EQ(CompositeFileGet32(bytes, kFreeFirst), 0u);
}

TEST_F(CompositeFileTest, SlotsAreUsedFreedAndTheDirectoryGrows)
{
    MakeFile({10, 10, 10});
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    // Using a used slot, or freeing or sizing an unused one, is refused without a change; the free
    // slot found below is still 3.
    EXPECT_EQ(file.UseEntry(1), kErrDamagedComposite);
    EXPECT_EQ(file.FreeEntry(3), kErrDamagedComposite);
    EXPECT_EQ(file.AllocateEntry(3, 10), kErrDamagedComposite);

    uint32_t slot = 0;
    ASSERT_EQ(file.UseFreeEntry(slot), 0);
    EXPECT_EQ(slot, 3u);
    ASSERT_EQ(file.FreeEntry(1), 0);
    ASSERT_EQ(file.UseFreeEntry(slot), 0);
    EXPECT_EQ(slot, 1u);
    // All four slots used: the next free slot grows the directory.
    ASSERT_EQ(file.UseFreeEntry(slot), 0);
    // Slots 0 to 3 are taken, so the directory grows by the step of 4 to 8 slots and the first new
    // one is handed out.
    EXPECT_EQ(slot, 4u);
    CQuarnDataFile5::SInfo info{};
    ASSERT_EQ(file.GetInfo(info), 0);
    EXPECT_EQ(info.allocatedSlots, 8u);

    // Beyond the step: grows by what is needed.
    ASSERT_EQ(file.UseEntry(20), 0);
    ASSERT_EQ(file.GetInfo(info), 0);
    EXPECT_EQ(info.allocatedSlots, 21u);
    EXPECT_EQ(info.directory.dataBytes, 21u * 12u);
    Store(file, 20, "twenty");
    ASSERT_EQ(file.Close(), 0);

    ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
    EXPECT_EQ(Load(file, 20), "twenty");
    EXPECT_EQ(Load(file, 2), CompositeFilePattern(10, 'c'));
    EXPECT_EQ(file.EntryIsUsed(19), 0);
    ASSERT_EQ(file.Close(), 0);

    // With an expansion step of 0 the directory keeps its 4 slots, and slot 4 is out of reach.
    MakeFile({10}, "fixed.cmf", 0);
    CQuarnDataFile5 fixed(Spec("fixed.cmf"));
    ASSERT_EQ(fixed.Open(CFile::kPermReadWrite, nullptr), 0);
    EXPECT_EQ(fixed.UseEntry(4), kErrCannotExpand);
    ASSERT_EQ(fixed.Close(), 0);
}

TEST_F(CompositeFileTest, FreedSlotIsTheNextFreeSlotOffered)
{
    MakeFile({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    // Ten entries have grown the directory to 12 slots, so 10 and 11 are free too; the freed slot
    // 7 comes before them.
    ASSERT_EQ(file.FreeEntry(7), 0);
    uint32_t slot = 0;
    ASSERT_EQ(file.UseFreeEntry(slot), 0);
    EXPECT_EQ(slot, 7u);
    ASSERT_EQ(file.Close(), 0);
}

TEST_F(CompositeFileTest, ResizingKeepsDataOnlyAtTheSameSize)
{
    MakeFile({50});
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    // The same size again leaves the blocks and their contents alone.
    ASSERT_EQ(file.AllocateEntry(0, 50), 0);
    EXPECT_EQ(Load(file, 0), CompositeFilePattern(50, 'a'));
    // Size 0 gives up the data but keeps the slot in use.
    ASSERT_EQ(file.AllocateEntry(0, 0), 0);
    EXPECT_EQ(file.EntryIsUsed(0), 1);
    EXPECT_EQ(Load(file, 0), "");
    ASSERT_EQ(file.Close(), 0);
}

TEST_F(CompositeFileTest, OpeningForReadingAndClosingWritesNothing)
{
    MakeFile({100, 200});
    const std::string before = ReadFile("c.cmf");
    {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
        EXPECT_EQ(Load(file, 1), CompositeFilePattern(200, 'b'));
        char name[32];
        ASSERT_EQ(file.GetFormat(name), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    EXPECT_EQ(ReadFile("c.cmf"), before);
}

TEST_F(CompositeFileTest, RebuildKeepsSlotsAndContentsInOneBlockEach)
{
    MakeFile({100, 30, 100, 10, 0});
    {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        // The two holes and the entry added to slot 6 leave the file with scattered blocks and
        // free space for the rebuild to remove.
        ASSERT_EQ(file.FreeEntry(0), 0);
        ASSERT_EQ(file.FreeEntry(2), 0);
        Store(file, 6, CompositeFilePattern(180, 'g'));
        ASSERT_EQ(file.Close(), 0);
    }
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Rebuild(nullptr, 0), 0);
    // Rebuild opens and closes the file by itself, so the object is closed before and after.
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(file.Open(CFile::kPermRead, CQuarnDataFile5::kDfFormat), 0);
    CQuarnDataFile5::SInfo info{};
    ASSERT_EQ(file.GetInfo(info), 0);
    // The five first entries grew the directory to 8 slots, and the rebuild keeps the unused ones,
    // so slot numbers stay valid for callers.
    EXPECT_EQ(info.allocatedSlots, 8u);
    EXPECT_EQ(info.usedEntries, 4u);
    EXPECT_EQ(info.freeSpace.blocks, 0u);
    const uint32_t used[] = {1, 3, 4, 6};
    for (uint32_t slot = 0; slot < 8; ++slot) {
        bool expected = std::find(std::begin(used), std::end(used), slot) != std::end(used);
        EXPECT_EQ(file.EntryIsUsed(slot), expected ? 1 : 0) << slot;
        SEntryInfo entry{};
        ASSERT_EQ(file.GetEntryInfo(slot, entry), 0);
        EXPECT_EQ(entry.fragmented, 0) << slot;
    }
    EXPECT_EQ(Load(file, 1), CompositeFilePattern(30, 'b'));
    EXPECT_EQ(Load(file, 3), CompositeFilePattern(10, 'd'));
    EXPECT_EQ(Load(file, 6), CompositeFilePattern(180, 'g'));
    ASSERT_EQ(file.Close(), 0);
    // Nothing but the rebuilt file is left in the folder.
    int files = 0;
    for (auto& item : std::filesystem::directory_iterator(folder_))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // Without write permission the rebuild must refuse.
    chmod(Path("c.cmf").c_str(), 0444);
    EXPECT_EQ(file.Rebuild(nullptr, 0), kErrPermission);
}

// ---- damaged files ---------------------------------------------------------------------

TEST_F(CompositeFileTest, FilesThatAreNotCompositeFilesAreRefused)
{
    MakeFile({20});
    const std::string good = ReadFile("c.cmf");
    struct Case {
        const char* what;
        std::string bytes;
        int32_t expected;
    };
    std::vector<Case> cases;
    // This is the fixed part alone, without the directory block that has to follow it.
    cases.push_back({"656 bytes", good.substr(0, 656), kErrCompositeExpected});
    cases.push_back({"empty", "", kErrCompositeExpected});
    std::string banner = good;
    // Offset 100 lies in the text of the banner, which starts at 94.
    banner[100] = 'X';
    cases.push_back({"other banner", banner, kErrCompositeExpected});
    std::string unterminated = good;
    // Without a zero in the first 512 bytes the banner has no end, and the comparison must not run
    // on past it.
    std::memset(unterminated.data(), 'A', 512);
    cases.push_back({"banner without end", unterminated, kErrCompositeExpected});
    std::string tag = good;
    CompositeFilePut32(tag, 544, 1);
    cases.push_back({"tag code", tag, kErrInvalidTag});
    std::string key = good;
    CompositeFilePut32(key, 548, 1);
    cases.push_back({"key code", key, kErrInvalidKey});
    std::string zeroSlots = good;
    CompositeFilePut32(zeroSlots, kAllocated, 0);
    cases.push_back({"no slots", zeroSlots, kErrGeneric});
    std::string usedCount = good;
    // Only one slot record is in use, so a stored count of 2 contradicts the directory.
    CompositeFilePut32(usedCount, kUsed, 2);
    cases.push_back({"used count", usedCount, kErrGeneric});
    std::string dirSize = good;
    // 4 slots need 48 bytes, and 52 is not even a multiple of 12.
    CompositeFilePut32(dirSize, kDirSize, 52);
    cases.push_back({"directory size", dirSize, kErrGeneric});
    std::string hugeDirectory = good;
    // 0x10000000 slots of 12 bytes are exactly 0xC0000000 bytes, so the two fields agree; the
    // directory is refused because the file cannot hold it. This must happen before memory of that
    // size is asked for.
    CompositeFilePut32(hugeDirectory, kAllocated, 0x10000000u);
    CompositeFilePut32(hugeDirectory, kDirSize, 0xC0000000u);
    cases.push_back({"huge directory", hugeDirectory, kErrDamagedComposite});
    std::string dirOutside = good;
    // Adding the 12-byte tag to this offset wraps to 4 in 32 bits, so a check on the wrapped sum
    // would accept it.
    CompositeFilePut32(dirOutside, kDirFirst, 0xFFFFFFF8u);
    cases.push_back({"directory block outside", dirOutside, kErrDamagedComposite});
    std::string entryOutside = good;
    // The file size is the first offset outside the file, the smallest one that must fail.
    CompositeFilePut32(entryOutside, 656 + 12 + 8, uint32_t(good.size()));
    cases.push_back({"entry block at end", entryOutside, kErrDamagedComposite});
    std::string bigEntry = good;
    CompositeFilePut32(bigEntry, 656 + 12 + 4, 0x7FFFFFFFu);
    cases.push_back({"entry larger than file", bigEntry, kErrDamagedComposite});
    std::string tagLength = good;
    CompositeFilePut32(tagLength, 656, 0);
    cases.push_back({"directory tag length 0", tagLength, kErrDamagedComposite});
    std::string tagData = good;
    // The block is 60 bytes long and its tag takes 12, so 48 is the most it can hold.
    CompositeFilePut32(tagData, 660, 49);
    cases.push_back({"directory tag data beyond block", tagData, kErrDamagedComposite});

    for (const Case& c : cases) {
        WriteFile("bad.cmf", c.bytes);
        CQuarnDataFile5 file(Spec("bad.cmf"));
        EXPECT_EQ(file.Open(CFile::kPermRead, nullptr), c.expected) << c.what;
        EXPECT_FALSE(file.IsOpen()) << c.what;
    }
    // Reading the format name of a closed file makes the same header checks as opening it.
    WriteFile("bad.cmf", tag);
    CQuarnDataFile5 file(Spec("bad.cmf"));
    char name[32];
    EXPECT_EQ(file.GetFormat(name), kErrInvalidTag);
    std::string longName = good;
    // All 32 bytes of the name are filled, so there is no terminator and copying it as text would
    // run on.
    std::memset(longName.data() + 512, 'n', 32);
    WriteFile("bad.cmf", longName);
    EXPECT_EQ(file.GetFormat(name), kErrDamagedData);
}

TEST_F(CompositeFileTest, CyclicAndOutOfRangeChainsAnswerACodeInsteadOfHanging)
{
    MakeFile({20, 200});
    const std::string good = ReadFile("c.cmf");
    // Block offsets: directory 656 (60 bytes), slot 0 at 716 (32 bytes), slot 1 at 748.
    ASSERT_EQ(CompositeFileGet32(good, 656 + 12 + 8), 716u);
    ASSERT_EQ(CompositeFileGet32(good, 656 + 24 + 8), 748u);

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int32_t expected;
    } cases[] = {
        {"empty block pointing to itself", 716 + 4, 0, kErrDamagedComposite},
        {"next beyond the end", 716 + 8, 0x7FFFFFF0u, kErrDamagedComposite},
        {"next into the header", 716 + 8, 100, kErrDamagedComposite},
        {"data beyond the entry", 748 + 4, 201, kErrDamagedComposite},
        {"length beyond the end", 748, 0x7FFFFFFFu, kErrDamagedComposite},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        CompositeFilePut32(bytes, c.at, c.value);
        // An empty block that names itself as the next one adds no bytes, so counting bytes alone
        // would never end the walk.
        if (c.at == 716 + 4)
            CompositeFilePut32(bytes, 716 + 8, 716);
        WriteFile("bad.cmf", bytes);
        CQuarnDataFile5 file(Spec("bad.cmf"));
        // Opening accepts each of these files, so the damage has to show when the entry's chain is
        // followed.
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0) << c.what;
        std::vector<char> buffer(256);
        // Some cases damage slot 0 and others slot 1, so the code may come from either read.
        int32_t first = file.ReadEntry(0, buffer.data());
        int32_t second = file.ReadEntry(1, buffer.data());
        EXPECT_TRUE(first == c.expected || second == c.expected) << c.what << " " << first << " " << second;
        // These ranges end exactly at the entries' ends, 16 + 4 = 20 and 196 + 4 = 200. The
        // results are ignored here; what counts is that each call returns.
        char part[4];
        (void)file.ReadEntryPartial(0, part, 16, 4);
        (void)file.ReadEntryPartial(1, part, 196, 4);
        (void)file.FreeEntry(0);
        (void)file.FreeEntry(1);
        (void)file.Close();
    }

    // A data block linked to itself with room to spare: the byte count stops the walk.
    std::string loop = good;
    // Here the first pass already yields all 20 bytes, and the tag still names a next block. That
    // is answered with kErrDamagedData, unlike a chain that never fills its entry.
    CompositeFilePut32(loop, 716 + 8, 716);
    WriteFile("bad.cmf", loop);
    CQuarnDataFile5 file(Spec("bad.cmf"));
    ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
    char buffer[20];
    EXPECT_EQ(file.ReadEntry(0, buffer), kErrDamagedData);
    ASSERT_EQ(file.Close(), 0);
}

TEST_F(CompositeFileTest, ADamagedFreeListCannotHangAllocation)
{
    MakeFile({100, 10});
    {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        ASSERT_EQ(file.FreeEntry(0), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string good = ReadFile("c.cmf");
    const uint32_t head = CompositeFileGet32(good, kFreeFirst);
    // Slot 0's former block is the only free one, with room for 100 bytes.
    ASSERT_EQ(head, 716u);
    struct Case {
        const char* what;
        uint32_t freeSize;
        uint32_t tagData;
        uint32_t tagNext;
        int32_t expected;
    } cases[] = {
        {"empty free block in a loop", 600, 0, head, kErrDamagedComposite},
        {"free block in a loop", 700, 100, head, kErrDamagedComposite},
        {"free list pointing into the header", 200, 100, 12, kErrDamagedComposite},
        {"free space larger than the list", 500, 100, 0, kNoErr},
        {"free space beyond the file", 0xFFFFFF00u, 100, 0, kErrDamagedComposite},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        // The stored total, the block's data size and its next offset are set together, so that a
        // case can contradict the list in one place or in several.
        CompositeFilePut32(bytes, kFreeSize, c.freeSize);
        CompositeFilePut32(bytes, head + 4, c.tagData);
        CompositeFilePut32(bytes, head + 8, c.tagNext);
        WriteFile("bad.cmf", bytes);
        CQuarnDataFile5 file(Spec("bad.cmf"));
        int32_t open = file.Open(CFile::kPermReadWrite, nullptr);
        // Some totals may already be refused on opening; the code must be the same one.
        if (open) {
            EXPECT_EQ(open, c.expected) << c.what;
            continue;
        }
        ASSERT_EQ(file.UseEntry(2), 0);
        // 3000 bytes are more than the free block offers, so the allocation has to follow the list
        // to its end.
        EXPECT_EQ(file.AllocateEntry(2, 3000), c.expected) << c.what;
        if (c.expected == kNoErr) {
            // The total was recounted from the list: the entry holds what is written to it.
            Store(file, 2, CompositeFilePattern(3000, 'x'));
            EXPECT_EQ(Load(file, 2), CompositeFilePattern(3000, 'x'));
            EXPECT_EQ(Load(file, 1), CompositeFilePattern(10, 'b'));
        } else {
            // A refused allocation must leave the slot with no size, so that no reader follows a
            // chain that was only partly built.
            EXPECT_EQ(file.EntrySize(2), 0u);
        }
        (void)file.Close();
    }
}

TEST_F(CompositeFileTest, RandomlyDamagedFilesNeverCrashOrHang)
{
    MakeFile({40, 300, 0, 90});
    {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        ASSERT_EQ(file.FreeEntry(1), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string good = ReadFile("c.cmf");
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        for (int hits = 1 + int(random() % 3); hits > 0; --hits) {
            // The damage starts at 544, behind the banner and the format name, so the files are
            // not all turned away at the first check. A quarter of the hits write 0xFF, which
            // makes very large sizes and offsets likely.
            size_t at = 544 + random() % (bytes.size() - 544);
            bytes[at] = char(random() % 4 == 0 ? 0xFF : random());
        }
        WriteFile("fuzz.cmf", bytes);
        CQuarnDataFile5 file(Spec("fuzz.cmf"));
        if (file.Open(CFile::kPermReadWrite, nullptr))
            continue;
        for (uint32_t slot = 0; slot < 4; ++slot) {
            // The extra byte gives an entry of size 0 a real buffer. The size can be used here
            // because Open refuses an entry larger than the file.
            std::vector<char> buffer(file.EntrySize(slot) + 1);
            (void)file.ReadEntry(slot, buffer.data());
        }
        uint32_t slot = 0;
        if (file.UseFreeEntry(slot) == 0)
            (void)file.AllocateEntry(slot, 500);
        (void)file.FreeEntry(3);
        (void)file.AllocateEntry(0, 70);
        CQuarnDataFile5::SInfo info{};
        (void)file.GetInfo(info);
        (void)file.Close();
    }
}

// ---- full disk ---------------------------------------------------------------------------


TEST_F(CompositeFileTest, AFailedExtensionLeavesTheEntryEmptyAndTheFreeSpaceAsItWas)
{
    enum What { kNewEntry, kGrownEntry, kGrownDirectory };
    for (What what : {kNewEntry, kGrownEntry, kGrownDirectory}) {
        SCOPED_TRACE(what);
        // A free block of 100 bytes is taken first, so the extension links onto a taken block.
        MakeFile({100, 200, 300, 40});
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        ASSERT_EQ(file.FreeEntry(0), 0);
        ASSERT_EQ(file.Flush(), 0);
        CQuarnDataFile5::SInfo before{};
        ASSERT_EQ(file.GetInfo(before), 0);
        const size_t size = ReadFile("c.cmf").size();
        {
            // The cap leaves room for 50 more bytes, far too few for any of the three requests. It
            // ends with this block, so the later steps can extend the file again.
            FileSizeCap cap(size + 50);
            if (what == kNewEntry) {
                ASSERT_EQ(file.UseEntry(0), 0);
                // The freed 100-byte block is taken first and the rest has to be appended. When
                // that fails, the block must go back to the free list and the slot keeps its use
                // but no size.
                EXPECT_NE(file.AllocateEntry(0, 5000), 0);
                EXPECT_EQ(file.EntrySize(0), 0u);
                EXPECT_EQ(file.EntryIsUsed(0), 1);
            } else if (what == kGrownEntry) {
                // Growing gives up the old 40 bytes before the new blocks are found, so the
                // contents of slot 3 are lost here. The later checks leave this case out for that
                // reason.
                EXPECT_NE(file.AllocateEntry(3, 5000), 0);
                EXPECT_EQ(file.EntrySize(3), 0u);
            } else {
                // Slot 400 needs 401 records, 4812 bytes of directory.
                EXPECT_NE(file.UseEntry(400), 0);
                EXPECT_EQ(file.EntryIsUsed(400), 0);
            }
        }
        CQuarnDataFile5::SInfo after{};
        ASSERT_EQ(file.GetInfo(after), 0);
        EXPECT_EQ(after.allocatedSlots, before.allocatedSlots);
        if (what != kGrownEntry) {
            EXPECT_EQ(after.freeSpace.blocks, before.freeSpace.blocks);
            EXPECT_EQ(after.freeSpace.dataBytes, before.freeSpace.dataBytes);
        }
        ASSERT_EQ(file.Close(), 0);

        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        EXPECT_EQ(Load(file, 1), CompositeFilePattern(200, 'b'));
        EXPECT_EQ(Load(file, 2), CompositeFilePattern(300, 'c'));
        if (what != kGrownEntry) {
            EXPECT_EQ(Load(file, 3), CompositeFilePattern(40, 'd'));
        }
        // Storing 5000 bytes in a new slot shows that the free list and the directory can still be
        // used after the failure.
        Store(file, 5, CompositeFilePattern(5000, 'f'));
        EXPECT_EQ(Load(file, 5), CompositeFilePattern(5000, 'f'));
        ASSERT_EQ(file.Close(), 0);
        // Create refuses a file that exists, so the next round needs the name free again.
        std::filesystem::remove(Path("c.cmf"));
    }
}

TEST_F(CompositeFileTest, AFailedDirectoryGrowthWithNoFreeSpaceKeepsTheDirectoryAndEveryEntry)
{
    // No free block anywhere and the directory's block inside the file: the growth links a new
    // block at the end onto the directory's chain.
    const std::vector<uint32_t> sizes{100, 200, 300, 40};
    MakeFile(sizes);
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    const std::string stored = ReadFile("c.cmf");
    {
        FileSizeCap cap(stored.size() + 50);
        // The directory needs 4812 bytes and owns 48, so the missing part would have to be
        // appended behind the last entry.
        EXPECT_NE(file.UseEntry(400), 0);
        EXPECT_EQ(file.EntryIsUsed(400), 0);
    }
    CQuarnDataFile5::SInfo info{};
    ASSERT_EQ(file.GetInfo(info), 0);
    EXPECT_EQ(info.allocatedSlots, 4u);
    EXPECT_EQ(info.freeSpace.blocks, 0u);
    ASSERT_EQ(file.Close(), 0);
    // The link to the new block must be taken back from the directory's own chain, or the file
    // would name a block that does not exist.
    EXPECT_EQ(ReadFile("c.cmf"), stored) << "the file is as it was";

    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    ASSERT_EQ(file.UseEntry(400), 0);
    Store(file, 400, "four hundred");
    ASSERT_EQ(file.Close(), 0);
    ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(Load(file, slot), CompositeFilePattern(sizes[slot], char('a' + slot)));
    EXPECT_EQ(Load(file, 400), "four hundred");
    ASSERT_EQ(file.GetInfo(info), 0);
    EXPECT_EQ(info.allocatedSlots, 401u);
    // Without the cap the same growth works: the first block of 48 bytes stays where it is and one
    // appended block holds the other slots.
    EXPECT_EQ(info.directory.blocks, 2u);
    ASSERT_EQ(file.Close(), 0);
}

// ---- damaged free lists ------------------------------------------------------------------

TEST_F(CompositeFileTest, ADamagedFreeListIsRefusedBeforeAnythingIsLinkedIntoIt)
{
    MakeFile({100, 10, 20});
    {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        ASSERT_EQ(file.FreeEntry(0), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string good = ReadFile("c.cmf");
    // The file is 882 bytes long. Of its four blocks only the one at 716 is free, so each case
    // damages that block's tag or one of the two fields that describe the list.
    const uint32_t head = CompositeFileGet32(good, kFreeFirst);
    ASSERT_EQ(head, 716u);
    // Blocks: directory 656, slot 0 (free, capacity 100) 716, slot 1 828, slot 2 850.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        uint32_t total;  // stored free total; 0 keeps it
    } cases[] = {
        {"head too near the end", kFreeFirst, uint32_t(good.size() - 4), 0},
        {"a loop", head + 8, head, 0},
        {"a block longer than the file", head, 0x00100000u, 0},
        {"a block shorter than its tag", head, 8, 0},
        {"a block that reaches into a used one", head, 112 + 12, 0},
        {"the same with a matching total", head, 112 + 12, 112},
        {"a capacity above the stored total", kFreeSize, 50, 0},
        {"a next block that is a used one", head + 8, 828, 0},
        {"the same with a matching total", head + 8, 828, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        CompositeFilePut32(bytes, c.at, c.value);
        // The data size is raised with the length, to 112 for a length of 124. The tag then agrees
        // with itself, and only its reach into slot 1 is wrong.
        if (c.at == head && c.value > 112)
            CompositeFilePut32(bytes, head + 4, c.value - 12);
        // A matching total, such as 100 + 10 = 110 when slot 1's block is linked in, hides the
        // damage from a check that only adds up the list. The overlap with a used block has to be
        // found.
        if (c.total)
            CompositeFilePut32(bytes, kFreeSize, c.total);
        WriteFile("bad.cmf", bytes);
        {
            CQuarnDataFile5 file(Spec("bad.cmf"));
            // Entries do not depend on the free list, so opening and reading still work.
            ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
            EXPECT_EQ(Load(file, 1), CompositeFilePattern(10, 'b'));
            // Growing the directory frees its chain: nothing may be linked into the bad list.
            EXPECT_EQ(file.UseEntry(9), kErrDamagedComposite);
            // Freeing would link slot 2's block into the bad list, so it is refused and the entry
            // stays as it was.
            EXPECT_EQ(file.FreeEntry(2), kErrDamagedComposite);
            EXPECT_EQ(file.Close(), 0);
        }
        // Opened afresh, the file shows that the refused calls changed neither entry on disk.
        CQuarnDataFile5 file(Spec("bad.cmf"));
        ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
        EXPECT_EQ(Load(file, 1), CompositeFilePattern(10, 'b'));
        EXPECT_EQ(Load(file, 2), CompositeFilePattern(20, 'c'));
        ASSERT_EQ(file.Close(), 0);
    }
}

// ---- damaged chains under partial transfers ------------------------------------------------

TEST_F(CompositeFileTest, PartialTransfersAndRebuildRefuseChainsThatHoldMoreThanTheEntry)
{
    MakeFile({20, 200});
    const std::string good = ReadFile("c.cmf");
    // Slot 1's block is at 748: length 212, data 200.
    ASSERT_EQ(CompositeFileGet32(good, 748 + 4), 200u);
    struct Case {
        const char* what;
        uint32_t data;
        uint32_t next;
    } cases[] = {
        {"a block that loops", 100, 748},
        {"a block with more data than the entry", 200 + 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        CompositeFilePut32(bytes, 748 + 4, c.data);
        CompositeFilePut32(bytes, 748 + 8, c.next);
        // Slot 1's size is cut to 150 while its block still holds 200, so the chain carries more
        // than the directory allows. The looping case keeps the size 200 and halves the block's
        // data instead.
        if (c.next == 0)
            CompositeFilePut32(bytes, 656 + 12 + 4 + 12, 150);  // slot 1's size
        WriteFile("bad.cmf", bytes);
        {
            CQuarnDataFile5 file(Spec("bad.cmf"));
            ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
            char part[50];
            // The range 100 to 149 lies inside the entry in both cases, so it is the chain that is
            // refused, not the range. In the loop these bytes would be those of the same block
            // read a second time.
            EXPECT_EQ(file.ReadEntryPartial(1, part, 100, 50), kErrDamagedData);
            EXPECT_EQ(file.WriteEntryPartial(1, part, 100, 50), kErrDamagedData);
            ASSERT_EQ(file.Close(), 0);
        }
        const std::string damaged = ReadFile("bad.cmf");
        CQuarnDataFile5 file(Spec("bad.cmf"));
        EXPECT_EQ(file.Rebuild(nullptr, 0), kErrDamagedData);
        // The rebuild works on a temporary file and gives it up on the first damaged entry, so the
        // source keeps its bytes.
        EXPECT_EQ(ReadFile("bad.cmf"), damaged) << "the original stays";
        int files = 0;
        for (auto& item : std::filesystem::directory_iterator(folder_))
            files += item.is_regular_file() ? 1 : 0;
        // The folder holds the good file and the damaged one.
        EXPECT_EQ(files, 2) << "no temporary file is left";
    }
}

TEST_F(CompositeFileTest, RebuildCopiesEntriesLargerThanItsBufferExactly)
{
    // Slot 0 is fragmented: two freed blocks and an appended one.
    MakeFile({70000, 10, 90000, 10});
    const std::string big = CompositeFilePattern(300000, 'q');
    {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        ASSERT_EQ(file.FreeEntry(0), 0);
        ASSERT_EQ(file.FreeEntry(2), 0);
        ASSERT_EQ(file.UseEntry(0), 0);
        Store(file, 0, big);
        SEntryInfo info{};
        ASSERT_EQ(file.GetEntryInfo(0, info), 0);
        // The freed blocks give 70000 and 90000 bytes, and the other 140000 are appended as a
        // third block.
        ASSERT_EQ(info.blocks, 3u);
        ASSERT_EQ(file.Close(), 0);
    }
    // Each size is smaller than the entry of 300000 bytes, so it has to be copied in pieces. The
    // first rebuild gathers it from three blocks, the later ones from one.
    for (uint32_t buffer : {0u, 1000u, 100000u}) {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Rebuild(nullptr, buffer), 0) << buffer;
        ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
        EXPECT_TRUE(Load(file, 0) == big) << buffer;
        EXPECT_EQ(Load(file, 1), CompositeFilePattern(10, 'b'));
        EXPECT_EQ(Load(file, 3), CompositeFilePattern(10, 'd'));
        SEntryInfo info{};
        ASSERT_EQ(file.GetEntryInfo(0, info), 0);
        EXPECT_EQ(info.blocks, 1u);
        ASSERT_EQ(file.Close(), 0);
    }
}

// ---- layout ------------------------------------------------------------------------------

// Removing, re-saving larger and adding entries across reopenings lays the file out exactly as
// it always has: stored files keep their bytes.
TEST_F(CompositeFileTest, ChurnAcrossReopeningsGivesTheSameBytesAsEver)
{
    // The expected size and hash at the end depend on this seed and on each later draw, so adding,
    // dropping or moving a random() call changes them.
    std::mt19937 random(777);
    const uint32_t slots = 300;
    MakeRandomFile(random, slots, 20, 3000);
    for (int round = 0; round < 4; ++round) {
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        // Even slots change in rounds 0 and 2, odd ones in 1 and 3.
        for (uint32_t slot = uint32_t(round % 2); slot < slots; slot += 2) {
            if (random() % 3 == 0) {
                if (file.EntryIsUsed(slot)) {
                    ASSERT_EQ(file.FreeEntry(slot), 0);
                }
            } else {
                // The new size is worked out before Store changes the entry: a tenth larger plus
                // up to 39 bytes, so 1000 becomes 1100 to 1139. An unused slot has size 0 and gets
                // only the random part.
                Store(file, slot, CompositeFilePattern(uint32_t(file.EntrySize(slot) * 11 / 10 + random() % 40), char(slot)));
            }
        }
        for (int added = 0; added < 40; ++added) {
            uint32_t slot = 0;
            ASSERT_EQ(file.UseFreeEntry(slot), 0);
            Store(file, slot, CompositeFilePattern(1 + random() % 900, char(added)));
        }
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string bytes = ReadFile("c.cmf");
    EXPECT_EQ(bytes.size(), 470642u);
    // The hash covers the whole file. A change in which free block is taken, how it is split or
    // when neighbours are joined shows here, even if each entry still reads back correctly.
    EXPECT_EQ(Fnv1a(bytes), 11223575109863665280ull);
}

// One long session of removals and re-saves, smaller and larger, in shuffled order, with the
// entries at the file's end among them: the free space is kept in memory between allocations,
// and the file comes out byte for byte as it always has.
TEST_F(CompositeFileTest, ALongSessionOfRemovalsAndResavesGivesTheSameBytesAsEver)
{
    std::mt19937 random(4242);
    const uint32_t slots = 600;
    MakeRandomFile(random, slots, 30, 2500);
    CQuarnDataFile5 file(Spec());
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    std::vector<uint32_t> order(slots);
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (int round = 0; round < 3; ++round) {
        // The order depends on the standard library's shuffle as well as on the seed, so the size
        // and hash below are tied to both.
        std::shuffle(order.begin(), order.end(), random);
        for (uint32_t slot : order) {
            const uint32_t pick = random() % 8;
            // Three picks in eight free the slot, and the last three slots, 597 to 599, are freed
            // whenever they come up in use.
            if (pick < 3 || slot + 3 >= slots) {
                if (file.EntryIsUsed(slot)) {
                    ASSERT_EQ(file.FreeEntry(slot), 0);
                }
            } else if (pick < 7) {
                const uint32_t size = file.EntrySize(slot);
                // Picks 3 and 4 grow the entry by a tenth plus 7 bytes, 5 and 6 shrink it to half
                // plus 1, and 7 leaves it alone. A size of 100 becomes 117 or 51.
                Store(file, slot, CompositeFilePattern(pick < 5 ? size * 11 / 10 + 7 : size / 2 + 1, char(slot + round)));
            }
        }
        for (int added = 0; added < 60; ++added) {
            uint32_t slot = 0;
            ASSERT_EQ(file.UseFreeEntry(slot), 0);
            Store(file, slot, CompositeFilePattern(1 + random() % 4000, char(added)));
        }
        // One flush in mid-session writes out the free space held in memory; the allocations after
        // it must go on from the same state.
        if (round == 1) {
            ASSERT_EQ(file.Flush(), 0);
        }
    }
    for (uint32_t slot = 0; slot < slots; slot += 97)
        if (file.EntryIsUsed(slot) && file.EntrySize(slot)) {
            // Load itself checks that the read succeeds, which takes each sampled entry's chain
            // from start to end.
            const std::string data = Load(file, slot);
            EXPECT_EQ(data.size(), file.EntrySize(slot));
        }
    ASSERT_EQ(file.Close(), 0);
    const std::string bytes = ReadFile("c.cmf");
    EXPECT_EQ(bytes.size(), 792545u);
    EXPECT_EQ(Fnv1a(bytes), 7356797218019434146ull);
}

// A block appended for a new entry keeps its tag in memory until the entry's data goes out with
// it; every other order of calls must leave the same sound file behind.
TEST_F(CompositeFileTest, AnAppendedBlockIsSoundWhateverComesBeforeItsData)
{
    const std::string a = CompositeFilePattern(700, 'a'), b = CompositeFilePattern(90, 'b');
    struct SCase {
        const char* what;
        // The steps run on an open file with four empty slots; slot0 and slot1 are the contents
        // expected after closing and opening it again.
        std::function<void(CQuarnDataFile5&)> run;
        std::string slot0, slot1;
    };
    auto use = [](CQuarnDataFile5& file, uint32_t slot, uint32_t size) {
        ASSERT_EQ(file.UseEntry(slot), 0);
        ASSERT_EQ(file.AllocateEntry(slot, size), 0);
    };
    const SCase cases[] = {
        {"allocated, never written", [&](CQuarnDataFile5& f) { use(f, 0, 700); }, std::string(700, '\0'), ""},
        {"two allocations, written in reverse",
         [&](CQuarnDataFile5& f) {
             use(f, 0, 700);
             // The second allocation comes while the first block's tag is still only in memory, so
             // its own place has to be counted from behind that block.
             use(f, 1, 90);
             ASSERT_EQ(f.WriteEntry(1, const_cast<char*>(b.data())), 0);
             ASSERT_EQ(f.WriteEntry(0, const_cast<char*>(a.data())), 0);
         },
         a, b},
        {"read before written",
         [&](CQuarnDataFile5& f) {
             use(f, 0, 700);
             // Nothing has been written yet, so the entry must read as zeros, not as an error or
             // as a file that ends too early.
             EXPECT_EQ(Load(f, 0), std::string(700, '\0'));
             ASSERT_EQ(f.WriteEntry(0, const_cast<char*>(a.data())), 0);
         },
         a, ""},
        {"written in part",
         [&](CQuarnDataFile5& f) {
             use(f, 0, 700);
             // Only bytes 100 to 149 are written. The 100 before and the 550 after them must be
             // zeros in the file.
             ASSERT_EQ(f.WriteEntryPartial(0, const_cast<char*>(a.data()) + 100, 100, 50), 0);
         },
         std::string(100, '\0') + a.substr(100, 50) + std::string(550, '\0'), ""},
        {"flushed, then written",
         [&](CQuarnDataFile5& f) {
             use(f, 0, 700);
             // The flush has to store the block although its data is missing; the later write then
             // fills a block that is already in the file.
             ASSERT_EQ(f.Flush(), 0);
             ASSERT_EQ(f.WriteEntry(0, const_cast<char*>(a.data())), 0);
         },
         a, ""},
        {"freed before written",
         [&](CQuarnDataFile5& f) {
             use(f, 0, 700);
             // The block is given up before it reached the file, and the next entry must not be
             // linked to its remains.
             ASSERT_EQ(f.FreeEntry(0), 0);
             use(f, 1, 90);
             ASSERT_EQ(f.WriteEntry(1, const_cast<char*>(b.data())), 0);
         },
         "", b},
        {"resized before written",
         [&](CQuarnDataFile5& f) {
             use(f, 0, 90);
             // The waiting block of 90 bytes is replaced before any data came, and only the
             // 700-byte entry may be left.
             ASSERT_EQ(f.AllocateEntry(0, 700), 0);
             ASSERT_EQ(f.WriteEntry(0, const_cast<char*>(a.data())), 0);
         },
         a, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without entries there is no free block, so the first allocation in each case has to
        // append one.
        MakeFile({});
        {
            CQuarnDataFile5 file(Spec());
            ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
            c.run(file);
            ASSERT_EQ(file.Close(), 0);
        }
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        EXPECT_EQ(Load(file, 0), c.slot0);
        EXPECT_EQ(Load(file, 1), c.slot1);
        // The file's blocks are sound: new entries take and extend them.
        Store(file, 2, CompositeFilePattern(2000, 'c'));
        Store(file, 3, CompositeFilePattern(10, 'd'));
        EXPECT_EQ(Load(file, 2), CompositeFilePattern(2000, 'c'));
        ASSERT_EQ(file.Close(), 0);
        // Closing and opening again makes the last checks read what is in the file, not what the
        // object still knows.
        ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
        EXPECT_EQ(Load(file, 3), CompositeFilePattern(10, 'd'));
        EXPECT_EQ(Load(file, 0), c.slot0);
        ASSERT_EQ(file.Close(), 0);
        std::filesystem::remove(Path("c.cmf"));
    }
}

// The appended block reaches the file only with its data or at the next store of the directory:
// when the file cannot grow then, the allocation is undone there and the rest stays readable.
TEST_F(CompositeFileTest, AnAppendedBlockThatCannotReachTheFileLeavesItsEntryEmpty)
{
    for (bool written : {true, false}) {
        SCOPED_TRACE(written ? "written" : "only allocated");
        MakeFile({100, 200});
        const size_t size = ReadFile("c.cmf").size();
        {
            CQuarnDataFile5 file(Spec());
            ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
            // The cap is set after opening and goes away before the file object does, so only the
            // calls in this block run into it.
            FileSizeCap cap(size + 50);
            ASSERT_EQ(file.UseEntry(2), 0);
            ASSERT_EQ(file.AllocateEntry(2, 5000), 0) << "nothing is written yet";
            const std::string data = CompositeFilePattern(5000, 'c');
            if (written) {
                // Writing is the first moment the file has to grow. The failure takes the
                // allocation back, so the entry is empty and Close has nothing left that could
                // fail.
                EXPECT_NE(file.WriteEntry(2, const_cast<char*>(data.data())), 0);
                EXPECT_EQ(file.EntrySize(2), 0u);
                EXPECT_EQ(file.Close(), 0);
            } else {
                // Nobody has written the data, so the block is due when Close stores the
                // directory, and the error comes out there.
                EXPECT_NE(file.Close(), 0);
            }
        }
        EXPECT_EQ(ReadFile("c.cmf").size(), size) << "cut back";
        CQuarnDataFile5 file(Spec());
        ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
        EXPECT_EQ(Load(file, 0), CompositeFilePattern(100, 'a'));
        EXPECT_EQ(Load(file, 1), CompositeFilePattern(200, 'b'));
        EXPECT_EQ(file.EntrySize(2), 0u);
        // A later entry must be able to extend the file from the place where it was cut back.
        Store(file, 3, CompositeFilePattern(3000, 'd'));
        ASSERT_EQ(file.Close(), 0);
        ASSERT_EQ(file.Open(CFile::kPermRead, nullptr), 0);
        EXPECT_EQ(Load(file, 3), CompositeFilePattern(3000, 'd'));
        ASSERT_EQ(file.Close(), 0);
        std::filesystem::remove(Path("c.cmf"));
    }
}

// Framework objects come from the global pool: when it refuses, the nothrow allocation answers
// null and the file answers out of memory instead of throwing.
TEST_F(CompositeFileTest, APoolThatRefusesMakesOpeningAnswerOutOfMemory)
{
    MakeFile({100, 200});
    // The pool is put in place after the file has been made, so building it is not affected. With
    // left at 0 the pool gives no memory, and with -1 it serves the later calls again.
    CRefusingPool pool;
    CQuarnDataFile5 file(Spec());
    pool.left = 0;
    EXPECT_EQ(new (std::nothrow) CDynParms(1, 1), nullptr);
    // The plain form throws before delete is reached, so nothing is left to free.
    EXPECT_THROW(delete new CDynParms(1, 1), std::bad_alloc);
    EXPECT_EQ(file.Open(CFile::kPermReadWrite, nullptr), kErrOutOfMemory);
    EXPECT_FALSE(file.IsOpen());
    pool.left = -1;
    // The failed attempt leaves the object closed and usable, so the same one opens once memory is
    // there.
    ASSERT_EQ(file.Open(CFile::kPermReadWrite, nullptr), 0);
    EXPECT_EQ(Load(file, 1), CompositeFilePattern(200, 'b'));
    ASSERT_EQ(file.Close(), 0);
}
