#pragma once
// CQuarnDataFile5: the composite file. One disk file holds numbered entries, each stored as a
// chain of blocks; freed blocks go to a free list that is sorted and coalesced before the
// next allocation, flush or close; the directory of entries is itself a chained entry.
//
// Layout (all numbers big-endian):
//   0    header, 584 bytes: banner[512], format name[32], tag code (4, 0), key code (4, 0),
//        reserved[32]
//   584  directory record, 72 bytes: directory entry (12), free space (12), allocated slots,
//        used entries, expansion step (4 each), reserved[36]
//   656  blocks: a 12-byte tag {block length, data bytes, next block} and the data area
//
// Every offset, length and chain read from the file is checked against the file before use:
// a damaged file answers 29 (or 100 for a file that is not a composite file at all).

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/QuarnDataFile.h"

#include <climits>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <vector>

class CQuarnDataFile5 : public CQuarnDataFile {
public:
    // One slot of the directory; 12 bytes on disk: used (1), padding (3), size (4), first block (4).
    struct SEntry {
        uint8_t used;      // 0 free, 1 used
        uint8_t pad[3];    // 0
        uint32_t size;     // bytes of data the entry holds
        uint32_t first;    // file offset of the first block; 0 for none
    };
    // The start of every block; 12 bytes on disk.
    struct STag {
        uint32_t length;   // bytes of the whole block, this tag included
        uint32_t data;     // bytes of entry data in it; capacity (length - 12) when free
        uint32_t next;     // file offset of the next block of the chain; 0 ends it
    };
    struct SEntryInfo {
        uint8_t used;
        uint8_t fragmented;
        uint32_t dataBytes;
        uint32_t blockBytes;
        uint32_t blocks;
    };
    struct SInfo {
        uint32_t usedEntries;
        uint32_t allocatedSlots;
        uint32_t expansion;
        SEntryInfo directory;
        SEntryInfo freeSpace;
    };
    // The directory record at offset 584, in host order while in memory.
    struct SDirectoryData {
        SEntry directory;       // size = allocated slots x 12
        SEntry freeSpace;       // size = total free capacity, first = head of the free list
        uint32_t allocated;     // slots, at least 1
        uint32_t used;          // slots in use
        uint32_t expansion;     // slots added when the directory grows; 0 forbids growth
        uint8_t reserved[36];   // kept as read
    };

    static constexpr uint32_t kHeaderSize = 584;
    static constexpr uint32_t kDirectoryOffset = 584;
    static constexpr uint32_t kDirectorySize = 72;
    static constexpr uint32_t kFirstBlock = 656;
    static constexpr uint32_t kTagSize = 12;
    static constexpr uint32_t kEntrySize = 12;
    // A remainder smaller than this stays inside the block it was cut from.
    static constexpr uint32_t kMinSplit = 45;

    static const char* const kIdentify4;
    static const char* const kDfFormat;

    explicit CQuarnDataFile5(const CFileSp& spec);
    ~CQuarnDataFile5() override;

    char GetVersionNum() const override { return 5; }
    [[nodiscard]] int32_t GetFormat(char* name) override;
    using CQuarnDataFile::GetInfo;
    [[nodiscard]] int32_t GetInfo(SInfo& info);
    [[nodiscard]] int32_t GetEntryInfo(uint32_t slot, SEntryInfo& info);
    using CQuarnDataFile::Create;
    [[nodiscard]] int32_t Create(const CDynParms& directory, const char* creator, const char* type,
                                 const char* format) override;
    [[nodiscard]] int32_t Open(EPermission permission, const char* format) override;
    int32_t Flush() override;
    int32_t Close() override;
    [[nodiscard]] int32_t Rebuild(const char* format, uint32_t buffer) override;
    [[nodiscard]] int32_t UseEntry(uint32_t slot) override;
    [[nodiscard]] int32_t UseFreeEntry(uint32_t& slot) override;
    [[nodiscard]] int32_t FreeEntry(uint32_t slot) override;
    [[nodiscard]] int32_t AllocateEntry(uint32_t slot, uint32_t size) override;
    [[nodiscard]] int32_t ReadEntry(uint32_t slot, CMemBlock& block) override;
    [[nodiscard]] int32_t ReadEntry(uint32_t slot, char* buffer) override;
    [[nodiscard]] int32_t ReadEntryPartial(uint32_t slot, CMemBlock& block, uint32_t offset,
                                           uint32_t count) override;
    [[nodiscard]] int32_t ReadEntryPartial(uint32_t slot, char* buffer, uint32_t offset,
                                           uint32_t count) override;
    [[nodiscard]] int32_t WriteEntry(uint32_t slot, const CMemBlock& block) override;
    [[nodiscard]] int32_t WriteEntry(uint32_t slot, char* buffer) override;
    [[nodiscard]] int32_t WriteEntryPartial(uint32_t slot, const CMemBlock& block, uint32_t offset,
                                            uint32_t count) override;
    [[nodiscard]] int32_t WriteEntryPartial(uint32_t slot, char* buffer, uint32_t offset,
                                            uint32_t count) override;
    uint8_t EntryIsUsed(uint32_t slot) override;
    uint32_t EntrySize(uint32_t slot) override;

    int32_t EnoughSpaceOnDisk(uint32_t) { return kNoErr; }
    int32_t ValidateOpen() { return kNoErr; }

    // Record codecs: the one place each layout is read and written.
    static void PutEntry(uint8_t* out, const SEntry& entry);
    static SEntry GetEntry(const uint8_t* in);
    static void PutTag(uint8_t* out, const STag& tag);
    static STag GetTag(const uint8_t* in);
    static void PutDirectoryData(uint8_t* out, const SDirectoryData& data);
    static SDirectoryData GetDirectoryData(const uint8_t* in);

protected:
    [[nodiscard]] int32_t WriteHeader(const char* format);
    [[nodiscard]] int32_t ValidateHeader(const char* format);
    [[nodiscard]] int32_t ReadDirectoryData();
    [[nodiscard]] int32_t WriteDirectoryData();
    [[nodiscard]] int32_t ReadTag(STag& tag, uint32_t offset);
    [[nodiscard]] int32_t WriteTag(const STag& tag, uint32_t offset);
    void SetEUsed(SEntry& entry);
    void SetEFree(SEntry& entry);
    // slot names the directory slot of entry, or kNoSlot_ (the directory itself).
    [[nodiscard]] int32_t AllocateE(SEntry& entry, uint32_t size, uint32_t slot = kNoSlot_);
    [[nodiscard]] int32_t FreeE(SEntry& entry);
    [[nodiscard]] int32_t ReadE(const SEntry& entry, char* buffer);
    [[nodiscard]] int32_t ReadEPartial(const SEntry& entry, char* buffer, uint32_t offset, uint32_t count);
    [[nodiscard]] int32_t WriteE(const SEntry& entry, const char* buffer);
    [[nodiscard]] int32_t WriteEPartial(const SEntry& entry, const char* buffer, uint32_t offset,
                                        uint32_t count);
    [[nodiscard]] int32_t NavigateE(const SEntry& entry, uint32_t& blocks, uint32_t& dataBytes,
                                    uint32_t& blockBytes);
    [[nodiscard]] int32_t OptimizeEFree();
    [[nodiscard]] int32_t FlushStructures();
    [[nodiscard]] int32_t ExpandDirectory(uint32_t slots);
    // The directory's growth as freeing its chain and allocating it again would leave it, done
    // without the round trip when that result is plain: the free list empty and the chain's
    // blocks apart, in file order, none at the end. done is false where it does not apply.
    [[nodiscard]] int32_t ExtendDirectoryInPlace_(uint32_t size, bool& done);

    static constexpr uint32_t kNoSlot_ = 0xFFFFFFFFu;

private:
    // Reads the tag at offset and checks it lies inside the file: 29 otherwise.
    [[nodiscard]] int32_t ReadCheckedTag_(STag& tag, uint32_t offset, uint32_t fileSize);
    // Calls visit(offset, tag) for every block of the chain from first, each tag checked
    // against the file; visit answers 0 to go on to tag.next, kStopWalk_ to end with
    // success, or an error that ends the walk.
    template <class Visit>
    [[nodiscard]] int32_t WalkChain_(uint32_t first, Visit&& visit);
    static constexpr int32_t kStopWalk_ = INT32_MIN;
    // The most blocks a chain of this file can have: more means a cycle.
    static uint32_t MaxBlocks_(uint32_t fileSize) { return fileSize / kTagSize + 1; }
    [[nodiscard]] int32_t TransferWhole_(const SEntry& entry, char* buffer, bool write);
    [[nodiscard]] int32_t TransferPartial_(const SEntry& entry, char* buffer, uint32_t offset,
                                           uint32_t count, bool write);
    [[nodiscard]] int32_t ReadAt_(uint32_t offset, uint32_t count, char* buffer);
    [[nodiscard]] int32_t WriteAt_(uint32_t offset, uint32_t count, const char* buffer);
    // A tag and the data after it in one call each way; a short read answers 0 with got set.
    [[nodiscard]] int32_t WriteTagAndData_(uint32_t offset, const STag& tag, const char* data, uint32_t count);
    // The tags known to be in the file, by offset: kept by every tag read and write (not by a
    // block written whole with its data), dropped where other bytes are written over them or
    // the file is cut.
    void KnowTag_(uint32_t offset, const STag& tag);
    void ForgetTags_(uint32_t offset, uint64_t count);
    void ClearTags_();
    // The known tag at offset, or null; looked up in tagFront_ first.
    const STag* KnownTag_(uint32_t offset);
    // Stores the directory's bytes, leaving out the blocks that the file holds unchanged from
    // the last time (dirPieces_, dirStored_).
    [[nodiscard]] int32_t StoreDirectory_(std::vector<uint8_t>&& bytes);
    // Walks the directory's chain and writes each block's part of bytes, except where the block
    // holds the same part as last time and unchanged(from, length) says the bytes are too.
    template <class Unchanged>
    [[nodiscard]] int32_t StoreChain_(const uint8_t* bytes, Unchanged&& unchanged);
    // The same for an image updated in place (dirStored_): a block is written unless it holds
    // the same bytes of the image as last time, none of them in a changed slot or past the
    // image's old size.
    [[nodiscard]] int32_t StoreDirectoryInPlace_(const std::vector<uint32_t>& changed, size_t oldSize);
    void ForgetStored_();
    // Notes that the slot's entry may change before the next store of the directory.
    void ChangeSlot_(uint32_t slot)
    {
        if (dirStored_.empty() || dirSlotsLost_)
            return;
        if (dirSlots_.size() >= kMostChangedSlots_)
            dirSlotsLost_ = 1;
        else
            dirSlots_.push_back(slot);
    }
    static constexpr size_t kMostChangedSlots_ = 4096;
    [[nodiscard]] int32_t ReadTagAndData_(uint32_t offset, uint8_t* tag, char* data, uint32_t count, uint64_t& got);
    // Reads an entry that lies in one block with one call; false when it does not.
    bool ReadSingleBlock_(const SEntry& entry, char* buffer);
    // Writes the tag of the block appended last, if it is still only in memory. When that fails
    // the allocation is undone: its entry is left empty and the file cut back.
    [[nodiscard]] int32_t FlushPendingTag_();
    [[nodiscard]] int32_t FlushDirectory_();
    // Cuts or extends the file and keeps the cached size.
    [[nodiscard]] int32_t SetSize_(uint32_t size);
    bool SlotInRange_(uint32_t slot) const { return table_ && slot < table_->Used(); }
    void ReleaseTable_();
    [[nodiscard]] int32_t MakeTable_(uint32_t slots, uint32_t expansion);

    // A block of the free list with its tag as it stands in the file.
    struct SFreeBlock_ {
        uint32_t offset;
        STag tag;
    };
    // Reads the free list stored in the file into freeList_ and checks it: inside the file, no
    // loop, no overlap with another free block or with a block of a used entry, and no more
    // capacity than the stored total. Nothing is written.
    [[nodiscard]] int32_t LoadFreeList_();
    // OptimizeEFree for a list in memory that is already sorted and joined (freeSorted_): the
    // blocks freed since are put in their places and joined with their neighbours, and only
    // the tags around them are written.
    [[nodiscard]] int32_t MergeFreed_();
    // The blocks of the directory and of every used entry, as (offset, length), sorted.
    void CollectUsedBlocks_(std::vector<SFreeBlock_>& blocks);
    void ForgetFreeList_();

    SDirectoryData directory_;
    CDynTable<SEntry>* table_ = nullptr;
    uint8_t freeChanged_ = 0;
    uint8_t dirty_ = 0;
    // Set once the free list read from the file was loaded into freeList_ and found sound.
    uint8_t freeChecked_ = 0;
    // Set while freeList_ from freeHead_ on is sorted, joined and linked in order, as an
    // optimisation leaves it.
    uint8_t freeSorted_ = 0;
    uint32_t hint_ = 0;
    // The file's size while it is open; every change of size goes through SetSize_, except a
    // pending block (below), which the file reaches when the block is written.
    uint32_t size_ = 0;
    // The free list in list order from freeHead_ on (sorted after each optimisation), mirroring
    // the tags in the file, and the blocks FreeE linked in front of it since.
    std::vector<SFreeBlock_> freeList_;
    size_t freeHead_ = 0;
    std::vector<SFreeBlock_> freed_;
    std::vector<SFreeBlock_> extendBlocks_;   // scratch of ExtendDirectoryInPlace_
    // The block appended last to the end of the file for the entry of a slot: its tag is kept
    // here, and the file not yet extended, until the entry's data goes out with the tag in one
    // call (or until anything else changes the file's end or the directory is stored).
    struct SPendingTag_ {
        uint32_t offset = 0;
        STag tag{};
        uint32_t slot = 0;
    };
    SPendingTag_ pending_;
    std::map<uint32_t, STag> tags_;
    // Some of tags_ again, by a hash of the offset (offset 0: none): the tags of the chains
    // walked again and again (the directory's) are found without a search of tags_.
    struct STagSlot_ {
        uint32_t offset;
        STag tag;
    };
    static constexpr uint32_t kTagFrontBits_ = 10;
    static uint32_t TagFrontIndex_(uint32_t offset) { return (offset * 2654435761u) >> (32 - kTagFrontBits_); }
    std::vector<STagSlot_> tagFront_;
    // Where the directory's bytes went when last stored: at file offset at, the bytes [from,
    // from + length) of dirStored_; sorted by at, none overlapping. A piece is dropped when other
    // bytes are written over it.
    struct SDirPiece_ {
        uint32_t at;
        uint32_t from;
        uint32_t length;
    };
    std::vector<SDirPiece_> dirPieces_;
    std::vector<uint8_t> dirStored_;
    std::vector<uint8_t> dirSpare_;   // memory for the next image
    // Slots whose entries may have changed since dirStored_ was made (with repeats).
    std::vector<uint32_t> dirSlots_;
    uint8_t dirSlotsLost_ = 0;   // more slots changed than dirSlots_ keeps
};

std::ostream& operator<<(std::ostream& out, const CQuarnDataFile5::SEntry& entry);
std::ostream& operator<<(std::ostream& out, const CQuarnDataFile5::STag& tag);
