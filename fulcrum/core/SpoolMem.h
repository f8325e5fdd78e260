#pragma once
// Spooled memory: CSpoolMem is a memory block whose contents live in memory or in a data slot
// of an entry file, and are reached only between a hold and the matching release. While no
// hold is outstanding the block may be purged: written to its slot if changed, and its memory
// returned to the pool; the next hold allocates and reads it back. A second slot keeps a small
// persistent description from which the object can be rebuilt. How contents and description
// become file bytes is the business of the block's storage procedure.
//
// CSmRef names the two slots; CHolder is the scoped hold.
//
// Holds and releases may come from several threads (render workers hold image blocks): the
// hold count and the access counter are atomic, and one process-wide lock orders the state
// changes of a hold, a release and a purge against each other. A hold of a block whose
// contents are already in memory, and a release that does not write, only count (and mark).

#include "fulcrum/core/MemBlock.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>

class CMemPool;
class CQuarnDataFile;
class CHolder;

// A block's two slots in its file; kNoSlot marks a missing one.
class CSmRef : public CBaseObject {
public:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;

    CSmRef(uint32_t dataR = kNoSlot, uint32_t persR = kNoSlot) : dataR_(dataR), persR_(persR) {}
    CSmRef(const CSmRef& other) : CBaseObject(), dataR_(other.dataR_), persR_(other.persR_) {}
    CSmRef& operator=(const CSmRef& other)
    {
        dataR_ = other.dataR_;
        persR_ = other.persR_;
        return *this;
    }
    bool operator==(const CSmRef& other) const { return dataR_ == other.dataR_ && persR_ == other.persR_; }

    uint32_t DataR() const { return dataR_; }
    void SetDataR(uint32_t slot) { dataR_ = slot; }
    uint32_t PersR() const { return persR_; }
    void SetPersR(uint32_t slot) { persR_ = slot; }

private:
    uint32_t dataR_;
    uint32_t persR_;
};

std::ostream& operator<<(std::ostream& out, const CSmRef& ref);

class CSpoolMem : public CMemBlock {
public:
    enum EUserData : int32_t { kUserData0 = 0, kUserData1 = 1, kUserData2 = 2, kUserData3 = 3 };

    // Messages to a storage procedure. The parameter points to:
    //   read/write prologue and epilogue   the block itself
    //   restore from persistent data       a CMemBlock with the persistent slot's bytes, or null
    //   preserve into persistent data      a CMemBlock of the persistent size to fill
    //   persistent size                    a uint32_t to set
    enum EStorageMsg : int32_t {
        kSmRead = 0,
        kSmWrite = 1,
        kSmRestore = 2,
        kSmPreserve = 3,
        kSmReadPrologue = 4,
        kSmReadEpilogue = 5,
        kSmWritePrologue = 6,
        kSmWriteEpilogue = 7,
        kSmRestorePersistent = 8,
        kSmPreservePersistent = 9,
        kSmPersistentSize = 10,
    };

    using StorageProcT = bool (*)(CSpoolMem* block, EStorageMsg msg, void* param);
    using RecreatedProcT = bool (*)(CSpoolMem* block);

    // A null pool means the global pool. Nothing is allocated.
    CSpoolMem(uint32_t size, CMemPool* dataPool);
    CSpoolMem(const CSpoolMem&);
    CSpoolMem& operator=(const CSpoolMem&);
    ~CSpoolMem() override;

    // Links to two new slots of file.
    bool Link(CQuarnDataFile* file, StorageProcT proc);
    // Links to two used slots of file, restoring from them when asked.
    bool Link(CQuarnDataFile* file, const CSmRef& slots, bool restore, StorageProcT proc);
    // Drops every hold, then frees the slots or writes the contents, and forgets the file.
    bool Unlink(bool freeSlots);

    CQuarnDataFile* file() const { return file_; }
    CQuarnDataFile* SpoolF() const { return file_; }
    void SetQuarnDataFile(CQuarnDataFile* file) { file_ = file; }
    CSmRef entryRef() const { return ref_; }
    CSmRef& SpoolFRef() { return ref_; }
    const CSmRef& SpoolFRef() const { return ref_; }
    void SetEntryRef(const CSmRef& ref) { ref_ = ref; }
    StorageProcT StorageProc() const { return storageProc_; }
    void SetStorageProc(StorageProcT proc) { storageProc_ = proc; }
    RecreatedProcT RecreatedProc() const { return recreatedProc_; }
    void SetRecreatedProc(RecreatedProcT proc) { recreatedProc_ = proc; }
    // The logical size, which the memory has whenever the contents are in memory.
    uint32_t Size() const { return size_; }
    void SetSize(uint32_t size) { size_ = size; }
    char* Get() const { return CMemBlock::Get(); }
    int32_t SmResult() const { return lastError_.load(std::memory_order_relaxed); }
    void SetSmResult(int32_t code) { lastError_.store(code, std::memory_order_relaxed); }
    int32_t lastError() const { return SmResult(); }
    void setError(int32_t code) { SetSmResult(code); }
    uint32_t MostRecentAccess() const { return access_.load(std::memory_order_relaxed); }
    int32_t UserData(EUserData which) const { return userData_[which & 3]; }
    int32_t SetUserData(EUserData which, int32_t value);
    CMemPool* DataPool() const { return dataPool_; }
    uint32_t HoldCount() const { return holds_.load(std::memory_order_acquire); }

    bool IsAllocated() const { return allocated_; }
    void SetAllocated(bool on)
    {
        allocated_ = on;
        if (!on)
            resident_.store(false);
    }
    bool IsDirty() const { return dirty_.load(); }
    void SetChanged(bool on) { dirty_.store(on); }
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool AutoFree() const { return autoFree_; }
    void SetAutoFree(bool on) { autoFree_ = on; }
    bool PurgeDisabled() const { return purgeDisabled_; }
    void SetPurgeDisabled(bool on) { purgeDisabled_ = on; }
    bool AutoPreserve() const { return autoPreserve_; }
    void SetAutoPreserve(bool on) { autoPreserve_ = on; }
    void RecomputeChecksum() {}

    // Valid, and the linked file (if any) is open.
    bool IsValid() const;
    bool IsLinked() const { return file_ != nullptr; }
    bool IsHeld() const { return HoldCount() != 0; }
    bool HasMemory() const;

    // The access counter's next value, without taking it; Touch takes it.
    static uint32_t NextAccess();
    void Touch();

    bool Hold();
    bool Release(bool changed, bool write);
    // Writes the held contents to a data slot of a file other than the block's own, as a
    // release that writes with the default storage procedure would after linking the block
    // there; the block's link and marks stay as they are.
    bool WriteHeldTo(CQuarnDataFile* file, uint32_t dataSlot);

    virtual bool Allocate();
    virtual bool Dispose();
    virtual bool DisposeVl6();
    virtual bool AllocateVl6();
    // The recreated procedure's answer; true without one.
    virtual bool Recreated();

    bool CanBePurged() const;
    bool Purge();
    bool Write();
    bool Revert();
    bool Discard();
    bool Restore();
    bool Preserve();
    bool Update();
    // room > newSize asks, when the contents grow in memory, for memory of room bytes at once,
    // so that growth up to it later keeps the block in place; the size is newSize either way.
    bool Resize(uint32_t newSize, bool keep, bool sizeOnly, uint32_t room = 0);

    // Contents operations, each under its own hold; false (and nothing done) when a hold fails.
    // Copies and comparisons cover the smaller of the two sizes.
    bool Set(unsigned char value);
    bool Set32(uint32_t value);
    bool Zero();
    bool Copy(const CMemBlock& src, uint32_t* count = nullptr);
    bool Copy(CSpoolMem& src, uint32_t* count = nullptr);
    bool Compare(const CMemBlock& other, int32_t& result);
    bool Compare(CSpoolMem& other, int32_t& result);
    // Exchanges everything but the user data and the valid flag; holds both first.
    bool Swap(CSpoolMem& other);

    // The bare block's comparison and exchange would bypass the holds.
    int32_t Compare(const CMemBlock&) const;
    bool Swap(CMemBlock&);

    // The default storage procedures; StorageP hands every message to StoragePVl6 for a
    // version-6 file. A null storage procedure stands for StorageP.
    static bool StorageP(CSpoolMem* block, EStorageMsg msg, void* param);
    static bool StoragePVl6(CSpoolMem* block, EStorageMsg msg, void* param);

    // Defaults for the prologue and epilogue messages and the persistent size, for derived
    // storage procedures to call.
    bool SpReadPre_() { return true; }
    bool SpReadPost_() { return true; }
    bool SpWritePre_() { return true; }
    bool SpWritePost_() { return true; }
    bool SpPersistency_(uint32_t& size)
    {
        size = 0;
        return true;
    }

protected:
    void SetupLink(CQuarnDataFile* file, const CSmRef& slots, StorageProcT proc);
    void ClearLink();
    void ResetMMP(uint32_t size, CMemPool* pool);
    // Sends a message to the storage procedure.
    bool Send_(EStorageMsg msg, void* param);
    bool IsVl6_() const;

    bool SpRead();
    bool SpWrite();
    bool SpRestore();
    bool SpPreserve();
    bool SpRestore_(CMemBlock* persistent);
    bool SpPreserve_(CMemBlock*) { return true; }

    bool CanBePurgedVl6() const { return true; }
    bool HoldVl6();
    bool PreserveVl6();
    bool ReleaseVl6(bool changed, bool write);
    bool ResizeVl6(uint32_t newSize, bool keep, bool sizeOnly, uint32_t room = 0);
    bool SpPreserveVl6();
    bool SpPreserveVl6_(CMemBlock*) { return true; }
    bool SpReadVl6();
    bool SpRestoreVl6();
    bool SpRestoreVl6_(CMemBlock* persistent);
    bool SpWriteVl6();
    bool UnlinkVl6();
    bool WriteVl6();

    // Leaves the valid flag clear: the destructor then neither unlinks nor writes. Derived
    // classes whose storage procedure needs their own fields unlink in their own destructor.
    void SetValid_(bool on) { valid_ = on; }
    bool Valid_() const { return valid_; }

private:
    // The momentary takes of the two exported locks that order holds against releases.
    static void HoldGate_();
    static void ReleaseGate_();
    void LowerHolds_();
    bool HoldLocked_();
    bool HoldResident_();
    bool ReleaseLocked_(bool changed, bool write);
    bool ResizeHeld_(uint32_t newSize, bool keep, uint32_t room);

    static std::atomic<uint32_t> accesses_;

    CQuarnDataFile* file_ = nullptr;
    CSmRef ref_;
    std::atomic<int32_t> lastError_{0};
    uint32_t size_ = 0;
    CMemPool* dataPool_ = nullptr;
    std::atomic<uint32_t> access_{0};
    std::atomic<uint32_t> holds_{0};
    RecreatedProcT recreatedProc_ = nullptr;
    int32_t userData_[4] = {0, 0, 0, 0};
    bool allocated_ = false;
    // The contents are in memory and whole (read, recreated): a hold needs no lock. Set by a
    // hold that read them, cleared before the memory goes.
    std::atomic<bool> resident_{false};
    // Set by releases that take no lock (see Release): atomic.
    std::atomic<bool> dirty_{false};
    bool readOnly_ = false;
    bool autoFree_ = false;
    bool purgeDisabled_ = false;
    bool autoPreserve_ = false;
    bool valid_ = false;
    StorageProcT storageProc_ = nullptr;
};

// A scoped hold: holds at construction when asked, releases at destruction and calls its error
// procedure when that release fails.
class CHolder : public CBaseObject {
public:
    using ErrorProcT = void (*)(CHolder* holder, uint32_t code);

    CHolder(CSpoolMem* block, bool changed = false, bool write = false, ErrorProcT errorProc = nullptr,
            bool hold = true);
    // A copy of a held holder takes a hold of its own, so that each destructor releases one.
    CHolder(const CHolder& other);
    CHolder& operator=(const CHolder& other);
    ~CHolder() override;

    // No hold was asked for, or it succeeded.
    bool IsValid() const { return !condition_ || held_; }
    CSpoolMem* SpoolMem() const { return block_; }
    bool Condition() const { return condition_; }
    bool IsHeld() const { return held_; }
    bool HasChanged() const { return changed_; }
    bool WillBeWritten() const { return write_; }
    void SetChanged(bool on) { changed_ = on; }
    void WriteOnRelease(bool on) { write_ = on; }

    // Reports the block's last error through the application object.
    static void DefaultErrorP(CHolder* holder, uint32_t code);

private:
    void Release_();

    CSpoolMem* block_;
    ErrorProcT errorProc_;
    bool condition_;
    bool held_ = false;
    bool changed_;
    bool write_;
};
