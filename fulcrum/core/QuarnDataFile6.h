#pragma once
// CQuarnDataFile6: the scene data file, written once front to back and read back entry by
// entry. Every entry is a zlib stream; one table of 68-byte records names the resources and
// says where each entry lies; the table and a small header are written when the file is
// completed.
//
// Layout (all numbers big-endian):
//   0    "Quarn_6.0_File" (14 bytes, no NUL)
//   14   table size (allocated records x 68), table offset, description size (32),
//        description offset, sky, sun and HDRI entry indices: seven 32-bit words
//   42   the compressed entries, back to back, in the order written
//   table offset        the records, entry 0 first
//   description offset  the table's 32-byte description
//
// Writing: Create, Init (any permission but read), AddResEntryVl6 per resource, then
// AllocateEntry and WriteEntry (or WriteEntryPartial pieces) per entry; Close, or the
// destructor, completes the file. Reading: Open for reading, Init for reading, then look
// up and read entries. Every size, offset and count taken from the file is checked against
// the file before use.

#include "fulcrum/core/IdentityIndex.h"
#include "fulcrum/core/QuarnDataFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CResTypeTableVl6;

class CQuarnDataFile6 : public CQuarnDataFile {
public:
    static constexpr char m_kIdentify6[] = "Quarn_6.0_File";
    static constexpr uint32_t kIdentifySize = 14;
    static constexpr uint32_t kHeaderWords = 7;
    static constexpr uint32_t kFirstEntry = kIdentifySize + 4 * kHeaderWords;   // 42
    static constexpr uint32_t kInitialBuffer = 4000000;
    static constexpr uint32_t kTableStep = 32;
    static constexpr char kPersistencyName[] = "Persistency";
    static constexpr char kPartialName[] = "Partial";
    static constexpr char kTableType[] = "ResRes:Type";

    // The seven header words at offset 14, host order in memory.
    struct SHeader {
        uint32_t tableSize;     // bytes of the record table
        uint32_t tableOffset;
        uint32_t persSize;      // bytes of the table's description: 32
        uint32_t persOffset;    // table offset + table size
        uint32_t sky;           // entry indices kept for the scene reader
        uint32_t sun;
        uint32_t hdri;
    };

    explicit CQuarnDataFile6(const CFileSp& spec);
    ~CQuarnDataFile6() override;

    char GetVersionNum() const override { return 6; }
    using CQuarnDataFile::Create;
    // Creates the file, or empties an existing one, and opens it for reading and writing.
    [[nodiscard]] int32_t Create(const char* creator, const char* type) override;
    [[nodiscard]] int32_t Open(EPermission permission, const char* format) override;
    // Completes a file being written (buffered entries, table, description, header) and
    // closes it; answers the first failure of the whole write.
    int32_t Close() override;
    [[nodiscard]] int32_t AllocateEntry(uint32_t entry, uint32_t size) override;
    [[nodiscard]] int32_t ReadEntry(uint32_t entry, CMemBlock& block) override;
    // data must hold EntrySize(entry) bytes.
    [[nodiscard]] int32_t ReadEntry(uint32_t entry, char* data) override;
    [[nodiscard]] int32_t ReadEntryPartial(uint32_t entry, CMemBlock& block, uint32_t offset,
                                           uint32_t count) override;
    // Reads the part written for (entry, offset) whole; data holds count bytes, and a part
    // larger than that gives 21.
    [[nodiscard]] int32_t ReadEntryPartial(uint32_t entry, char* data, uint32_t offset,
                                           uint32_t count) override;
    [[nodiscard]] int32_t WriteEntry(uint32_t entry, const CMemBlock& block) override;
    [[nodiscard]] int32_t WriteEntry(uint32_t entry, char* data) override;
    [[nodiscard]] int32_t WriteEntryPartial(uint32_t entry, const CMemBlock& block, uint32_t offset,
                                            uint32_t count) override;
    [[nodiscard]] int32_t WriteEntryPartial(uint32_t entry, char* data, uint32_t offset,
                                            uint32_t count) override;
    uint32_t EntrySize(uint32_t entry) override;
    // Answers 1 and sets error to 0, or answers 0 with error 7 (identity present) or 9.
    [[nodiscard]] int32_t AddResEntryVl6(CResRef& ref, int32_t& error) override;
    uint8_t GetResEntryVl6(const CResRef& ref, CResEntryVl6& out, int32_t& error) override;
    [[nodiscard]] int32_t CFile_Read(uint32_t offset, uint32_t count, char* buffer) override;
    [[nodiscard]] int32_t CFile_Write(uint32_t offset, uint32_t count, char* buffer) override;
    [[nodiscard]] int32_t Init(EPermission permission, CResourceEnv* env) override;
    // Binds a spooled block to the resource named by the parameters' reference (by its index,
    // or by identity when the index is -1): answers 1, or 0 with error 6.
    [[nodiscard]] int32_t SubscribeVl6(CSubscriber* subscriber, CSuParms& parms, int32_t& error) override;
    void SetSkyEntryIndex(int32_t index) override { header_.sky = uint32_t(index); }
    void SetSunEntryIndex(int32_t index) override { header_.sun = uint32_t(index); }
    void SetHDRIEntryIndex(int32_t index) override { header_.hdri = uint32_t(index); }
    uint32_t GetSkyEntryIndex() override { return header_.sky; }
    uint32_t GetSunEntryIndex() override { return header_.sun; }
    uint32_t GetHDRIEntryIndex() override { return header_.hdri; }
    uint32_t GetCurEntryIndex() override { return next_; }
    uint8_t GetResTypeTableVl6(const char* type, CResTypeTableVl6*& table) override;

    // 1 when the file begins with the identification text in any letter case, 0 when it
    // does not or is shorter, -1 when it cannot be opened, -2 when the file name is empty.
    static int32_t IsQuarnDataFile6(const CFileSp& spec);

    // The write buffer's size once every entry written so far is in it.
    uint32_t BufferCapacity()
    {
        Settle_(true);
        return capacity_;
    }
    // Threads that compress large entries while the file is written: 0 for one per processor,
    // 1 for none. The file's bytes are the same for every count.
    void SetWriterThreads(uint32_t count) { threads_ = count; }
    // When a file is opened for reading (where the processor has two cores or more), its
    // entries are inflated ahead on threads of their own: those of at least leastSize bytes
    // each alone, the smaller ones (with runs) in runs of neighbours; leastSize 0 for none.
    // For every file opened after the call; the bytes read are the same for every setting.
    static constexpr uint32_t kInflateAheadLeast = 1024 * 1024;
    static constexpr uint32_t kInflateThreadsMost = 4;
    static void SetInflateAhead(uint32_t leastSize, bool runs = true)
    {
        sInflateAheadLeast = leastSize;
        sInflateRunsAhead = runs;
    }
    static uint32_t InflateAhead() { return sInflateAheadLeast; }
    static bool InflateRunsAhead() { return sInflateRunsAhead; }
    const SHeader& Header() const { return header_; }

    static void PutHeader(uint8_t* out, const SHeader& header);
    static SHeader GetHeader(const uint8_t* in);

private:
    [[nodiscard]] int32_t InitRead_();
    [[nodiscard]] int32_t InitWrite_();
    [[nodiscard]] int32_t Finish_();
    [[nodiscard]] int32_t FlushBuffer_();
    // Gives the buffer at least size bytes; its contents are not kept.
    [[nodiscard]] int32_t ReplaceBuffer_(uint64_t size);
    [[nodiscard]] int32_t AppendRecord_(const CResEntryVl6* records, uint32_t count);
    CResEntryVl6* Record_(uint32_t entry) const;
    void Release_();
    // Room in the buffer for an entry of size bytes compressed: flushed and grown as needed.
    [[nodiscard]] int32_t MakeRoom_(uint32_t size);
    // Appends the length compressed bytes of an entry of size bytes.
    [[nodiscard]] int32_t AppendCompressed_(uint32_t size, const char* data, uint32_t length);
    // Completes the queued steps in the order they were asked for: only those ready, or (wait)
    // all of them. A failure is kept for Close.
    void Settle_(bool wait);
    // Whether steps wait in the queue, so that later ones must queue behind them.
    bool Queued_() const;
    // Counts a step queued for the entry (may throw bad_alloc); whether the entry has steps
    // not yet completed, so that its record's place in the file is not known yet.
    void MarkPending_(uint32_t entry);
    bool Pending_(uint32_t entry) const { return entry < pending_.size() && pending_[entry] != 0; }

    // Starts the threads that inflate the entries of a file opened for reading.
    void StartInflater_();
    // The stream of length bytes at offset from the read buffer, read into it with the streams
    // around it when it is not there; null for streams read otherwise (while writing, one longer
    // than the buffer, one the inflating threads read) or when the read fails.
    const char* ReadStream_(uint32_t offset, uint32_t length);

    struct SCompressor_;
    std::unique_ptr<SCompressor_> compressor_;
    uint32_t threads_ = 0;
    size_t smallEntries_ = 0;      // small entries written before the threads started
    std::vector<uint32_t> pending_; // by entry: its steps not yet completed
    struct SInflater_;
    std::unique_ptr<SInflater_> inflater_;
    // The zlib streams of the entries done on the caller's thread, made at the first use; null
    // without memory.
    struct SStreams_;
    SStreams_* Streams_();
    std::unique_ptr<SStreams_> streams_;
    static uint32_t sInflateAheadLeast;
    static bool sInflateRunsAhead;

    CResTypeTableVl6* table_ = nullptr;
    uint32_t next_ = 0;
    uint32_t append_ = 0;
    uint32_t capacity_ = 0;
    uint32_t fill_ = 0;            // bytes in the buffer
    char* buffer_ = nullptr;
    uint32_t bufferOffset_ = 0;    // where the buffer's first byte belongs in the file
    CIdentityIndex identities_;    // identity -> its first record
    SHeader header_{};
    uint32_t fileSize_ = 0;        // when reading: the size the file had at Init
    uint32_t cacheOffset_ = 0;     // when reading: the file bytes the buffer holds
    uint32_t cacheFill_ = 0;
    bool writing_ = false;
    int32_t writeError_ = 0;       // the first failure while writing, reported by Close
};
