/*
 * Implements memory blocks whose contents can live in a file's slots and leave memory while they
 * are not held. The first hold allocates the memory and reads the slot through the storage
 * procedure; a release lowers the count and may mark the block dirty or write it; a purge writes a
 * dirty block and then frees its memory. One process-wide lock orders these changes, except that
 * holds of a resident block and releases without a write go without it. Blocks linked to a
 * version-6 file take the parallel paths whose names end in Vl6.
 */
#include "fulcrum/core/SpoolMem.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile.h"

#include <algorithm>
#include <mutex>
#include <ostream>
#include <utility>

std::atomic<uint32_t> CSpoolMem::accesses_{0};

namespace {

// Orders the state changes of holds, releases, purges and unlinks across threads. Recursive:
// a hold may allocate, the allocation may recover memory, and recovery purges other blocks.
std::recursive_mutex& SpoolLock()
{
    static std::recursive_mutex lock;
    return lock;
}

using Guard = std::lock_guard<std::recursive_mutex>;

} // namespace

std::ostream& operator<<(std::ostream& out, const CSmRef& ref)
{
    return out << "CSmRef{data " << ref.DataR() << ", persistent " << ref.PersR() << "}";
}

// --- Construction and links ------------------------------------------------------------

CSpoolMem::CSpoolMem(uint32_t size, CMemPool* dataPool) : CMemBlock(size, nullptr, true)
{
    ResetMMP(size, dataPool);
    access_.store(++accesses_);
    valid_ = true;
}

CSpoolMem::CSpoolMem(const CSpoolMem&) : CMemBlock(0, nullptr, true)
{
    Fatality_(__FILE__, __LINE__, "Copy of a spooled block.");
}

CSpoolMem& CSpoolMem::operator=(const CSpoolMem&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a spooled block.");
}

CSpoolMem::~CSpoolMem()
{
    // Either the slots go back to the file or pending changes are written. The answer is lost
    // here, so a caller that must know whether the last write worked unlinks beforehand.
    if (valid_)
        Unlink(autoFree_);
}

void CSpoolMem::SetupLink(CQuarnDataFile* file, const CSmRef& slots, StorageProcT proc)
{
    file_ = file;
    ref_ = slots;
    storageProc_ = proc;
}

void CSpoolMem::ClearLink()
{
    file_ = nullptr;
    ref_ = CSmRef();
    storageProc_ = nullptr;
}

void CSpoolMem::ResetMMP(uint32_t size, CMemPool* pool)
{
    size_ = size;
    // The pool is only noted here for Allocate; a null pool selects CMemPool::Objects().
    dataPool_ = pool ? pool : CMemPool::Objects();
}

bool CSpoolMem::IsVl6_() const
{
    return file_ && file_->GetVersionNum() == 6;
}

bool CSpoolMem::Send_(EStorageMsg msg, void* param)
{
    // The steps inside StorageP send their own messages through here as well, so a block's own
    // procedure that passes a message on to StorageP still gets the prologue, epilogue and
    // persistent messages that follow from it.
    return (storageProc_ ? storageProc_ : &StorageP)(this, msg, param);
}

bool CSpoolMem::Link(CQuarnDataFile* file, StorageProcT proc)
{
    // For a version-6 file this answers true without linking: no slot is taken, and file_ and ref_
    // stay as they are.
    if (file && file->GetVersionNum() == 6)
        return true;
    lastError_ = kNoErr;
    if (!file) {
        lastError_ = kErrInvalidParameter;
        return false;
    }
    if (IsLinked() || IsHeld() || !file->IsOpen()) {
        lastError_ = kErrUnexpectedStatus;
        return false;
    }
    uint8_t fileReadOnly = 0;
    if (int32_t error = file->IsReadOnly(fileReadOnly)) {
        lastError_ = error;
        return false;
    }
    if (fileReadOnly || readOnly_) {
        lastError_ = kErrPermission;
        return false;
    }
    // A link needs two slots, one for the contents and one for the description. What has been
    // taken is given back on each failure below, so that a failed link does not use up entries.
    uint32_t dataR = 0, persR = 0;
    if (int32_t error = file->UseFreeEntry(dataR)) {
        lastError_ = error;
        return false;
    }
    if (int32_t error = file->UseFreeEntry(persR)) {
        file->FreeEntry(dataR);
        lastError_ = error;
        return false;
    }
    if (!Link(file, CSmRef(dataR, persR), false, proc)) {
        file->FreeEntry(dataR);
        file->FreeEntry(persR);
        return false;
    }
    return true;
}

bool CSpoolMem::Link(CQuarnDataFile* file, const CSmRef& slots, bool restore, StorageProcT proc)
{
    if (file && file->GetVersionNum() == 6)
        return true;
    lastError_ = kNoErr;
    if (!file) {
        lastError_ = kErrInvalidParameter;
        return false;
    }
    // Both slots must already be in use in the file; the other overload makes sure of that by
    // taking them first.
    if (IsLinked() || IsHeld() || !file->IsOpen() || !file->EntryIsUsed(slots.DataR()) ||
        !file->EntryIsUsed(slots.PersR())) {
        lastError_ = kErrUnexpectedStatus;
        return false;
    }
    // The link is set up before the restore, because Restore refuses an unlinked block and sends
    // its message to the procedure set here. A failed restore takes the link away again.
    SetupLink(file, slots, proc);
    if (restore && !Restore()) {
        ClearLink();
        return false;
    }
    uint8_t fileReadOnly = 0;
    // The block takes over the file's read-only state, replacing its own mark; when the file
    // cannot tell, the mark stays.
    if (file->IsReadOnly(fileReadOnly) == kNoErr)
        readOnly_ = fileReadOnly != 0;
    return true;
}

bool CSpoolMem::Unlink(bool freeSlots)
{
    Guard guard(SpoolLock());
    if (IsVl6_())
        return UnlinkVl6();
    lastError_ = kNoErr;
    // Holds that are still out are dropped here without their holders taking part, so pointers
    // into the block must not be used across an unlink.
    while (IsHeld()) {
        ReleaseGate_();
        LowerHolds_();
        m_releasing.store(false);
    }
    if (!IsLinked())
        return true;
    bool ok;
    if (freeSlots) {
        // Both slots are freed even if the first fails, and the first error is the one kept. The
        // changes have nowhere to go any more, so the dirty mark falls instead of causing a write.
        int32_t first = file_->FreeEntry(ref_.DataR());
        int32_t second = file_->FreeEntry(ref_.PersR());
        dirty_ = false;
        lastError_ = first ? first : second;
        ok = lastError_ == kNoErr;
    } else {
        ok = Write();
    }
    // The link goes whatever the outcome, so after a failed write the block must be linked anew
    // before the changes can reach a file.
    ClearLink();
    return ok;
}

// --- Accessors -----------------------------------------------------------------------------

int32_t CSpoolMem::SetUserData(EUserData which, int32_t value)
{
    // The mask keeps the index within 0 to 3: a value of 5 picks entry 1. The former value is
    // returned.
    return std::exchange(userData_[which & 3], value);
}

bool CSpoolMem::IsValid() const
{
    return valid_ && (!file_ || file_->IsOpen());
}

bool CSpoolMem::HasMemory() const
{
    return IsHeld() && CMemBlock::IsValid();
}

uint32_t CSpoolMem::NextAccess()
{
    // Only a forecast: a hold on another thread may take this stamp first.
    return accesses_.load() + 1;
}

// The stamps only order blocks for purging: no other memory is ordered by them, and stamps of
// holds on several threads at once may coincide.
void CSpoolMem::Touch()
{
    const uint32_t stamp = accesses_.load(std::memory_order_relaxed) + 1;
    accesses_.store(stamp, std::memory_order_relaxed);
    access_.store(stamp, std::memory_order_relaxed);
}

// --- Holding -------------------------------------------------------------------------------

void CSpoolMem::HoldGate_()
{
    // The semaphore is taken and given back at once, so the gate keeps nothing out after it
    // returns; the spool lock is what orders the state changes.
    m_holding.store(true);
    if (!m_releasing.load()) {
        m_releaserSemaphore.HoldMe();
        m_releaserSemaphore.ReleaseMe();
    }
}

void CSpoolMem::ReleaseGate_()
{
    m_releasing.store(true);
    if (!m_holding.load()) {
        m_holderSemaphore.HoldMe();
        m_holderSemaphore.ReleaseMe();
    }
}

void CSpoolMem::LowerHolds_()
{
    // The count stops at 0 instead of wrapping to 0xFFFFFFFF, which would make the block look held
    // for good. A release that arrives after Unlink dropped its hold can find the count at 0.
    uint32_t n = holds_.load();
    while (n > 0 && !holds_.compare_exchange_weak(n, n - 1)) {
    }
}

bool CSpoolMem::Hold()
{
    // A block that is already resident needs no lock. Allocating and reading do, so the rest goes
    // through the gate.
    if (HoldResident_())
        return true;
    HoldGate_();
    bool ok;
    {
        Guard guard(SpoolLock());
        ok = IsVl6_() ? HoldVl6() : HoldLocked_();
    }
    m_holding.store(false);
    return ok;
}

// The hold is counted before the mark is read again, and a purge clears the mark before it
// reads the count (both sequentially consistent): either the purge sees this hold and keeps
// the block, or this hold sees the purge and takes the locked path.
bool CSpoolMem::HoldResident_()
{
    if (!resident_.load(std::memory_order_acquire))
        return false;
    holds_.fetch_add(1);
    // A cleared mark means that a purge is under way or has finished; the count is taken back and
    // the locked path counts afresh.
    if (!resident_.load()) {
        LowerHolds_();
        return false;
    }
    if (lastError_.load(std::memory_order_relaxed) != kNoErr && !IsVl6_())
        lastError_.store(kNoErr, std::memory_order_relaxed);
    Touch();
    return true;
}

bool CSpoolMem::HoldLocked_()
{
    lastError_ = kNoErr;
    Touch();
    // Another thread may have brought the block in while this one waited for the lock, or a
    // storage procedure may hold it again during its first read. Both cases only count, as a
    // second read would overwrite the contents.
    if (allocated_) {
        holds_.fetch_add(1);
        return true;
    }
    if (!Allocate()) {
        lastError_ = kErrOutOfMemory;
        return false;
    }
    // Counted before the read, so that CanBePurged refuses this block if memory is recovered while
    // the read runs.
    holds_.fetch_add(1);
    // An unlinked block has no slot to read and goes straight on to the recreated procedure.
    bool ok = !IsLinked() || Send_(kSmRead, nullptr);
    if (ok)
        ok = Recreated();
    if (!ok) {
        LowerHolds_();
        Dispose();
        return false;
    }
    // Set last, once the contents are in place: this store pairs with the acquiring load in
    // HoldResident_, so a hold that skips the lock sees finished contents.
    resident_.store(true, std::memory_order_release);
    return true;
}

bool CSpoolMem::Release(bool changed, bool write)
{
    // Nothing to write: only the mark and the count change, without the lock or the gate (the
    // gate's takes are momentary and order nothing that the count does not). The mark is set
    // before the count's sequentially consistent lowering, so a purge that sees the block
    // unheld sees the mark as well and writes the changes before the memory goes (Purge); the
    // lowering also orders this holder's accesses before that purge.
    if (!write) {
        // A version-6 block is marked whether read-only or not.
        if (changed && (!readOnly_ || IsVl6_()) && !dirty_.load(std::memory_order_relaxed))
            dirty_.store(true, std::memory_order_relaxed);
        if (lastError_.load(std::memory_order_relaxed) != kNoErr && !IsVl6_())
            lastError_.store(kNoErr, std::memory_order_relaxed);
        LowerHolds_();
        return true;
    }
    ReleaseGate_();
    bool ok;
    {
        Guard guard(SpoolLock());
        ok = IsVl6_() ? ReleaseVl6(changed, write) : ReleaseLocked_(changed, write);
    }
    m_releasing.store(false);
    return ok;
}

bool CSpoolMem::WriteHeldTo(CQuarnDataFile* file, uint32_t dataSlot)
{
    // Writes the held contents to a slot of the given file, apart from the block's own link: no
    // storage message is sent and the dirty mark stays as it is.
    Guard guard(SpoolLock());
    if (!file || !IsHeld()) {
        lastError_ = kErrUnexpectedStatus;
        return false;
    }
    int32_t error = file->AllocateEntry(dataSlot, size_);
    if (error == kNoErr)
        error = file->WriteEntry(dataSlot, static_cast<const CMemBlock&>(*this));
    lastError_ = error;
    return error == kNoErr;
}

bool CSpoolMem::ReleaseLocked_(bool changed, bool write)
{
    lastError_ = kNoErr;
    // Changes to a read-only block are not marked, so this release does not cause them to be
    // written.
    if (changed && !readOnly_)
        dirty_ = true;
    bool ok = true;
    // The mark is taken before the write: another holder's changed release during the write
    // (which takes no lock) marks the block again instead of being cleared with it.
    if (write && dirty_.exchange(false) && IsLinked()) {
        // The description follows only a successful write, and only with autoPreserve_ set. If
        // either step fails the mark comes back, so a later write tries again.
        ok = Send_(kSmWrite, nullptr);
        if (ok && autoPreserve_)
            ok = Send_(kSmPreserve, nullptr);
        if (!ok)
            dirty_ = true;
    }
    // The hold lasts until the write is over, since the write reads the block's memory, and is
    // given back even when the write failed.
    LowerHolds_();
    return ok;
}

bool CSpoolMem::Allocate()
{
    if (allocated_)
        return true;
    if (!dataPool_)
        return false;
    // size_ is the wanted size, which Resize may have changed alone while the block was out of
    // memory.
    char* p = dataPool_->Allocate(size_);
    if (!p)
        return false;
    Attach(p, size_, dataPool_);
    allocated_ = true;
    return true;
}

bool CSpoolMem::Dispose()
{
    // Neither holds nor changes are checked here: Purge does that beforehand, and a failed first
    // hold has already given its count back.
    resident_.store(false);
    Destructor_();
    allocated_ = false;
    return true;
}

bool CSpoolMem::AllocateVl6()
{
    return Allocate();
}

bool CSpoolMem::DisposeVl6()
{
    return Dispose();
}

bool CSpoolMem::Recreated()
{
    return recreatedProc_ ? recreatedProc_(this) : true;
}

// A held block is never purged, whatever its file: its memory is in use.
bool CSpoolMem::CanBePurged() const
{
    return !IsHeld() && allocated_ && !purgeDisabled_;
}

bool CSpoolMem::Purge()
{
    Guard guard(SpoolLock());
    // A block in use, out of memory or barred from purging answers false and keeps its state.
    if (!CanBePurged())
        return false;
    if (!Write())
        return false;
    // A hold taken without the lock since the check keeps the block (see HoldResident_).
    const bool resident = resident_.exchange(false);
    if (IsHeld()) {
        // The memory stays, so the earlier mark is put back and later holds can go on skipping the
        // lock.
        resident_.store(resident);
        return false;
    }
    // Such a hold may also have come and gone since the write, released with a changed mark
    // (such a release takes no lock either): its changes are written too. No hold can start
    // without the lock any more.
    if (dirty_.load() && !Write()) {
        resident_.store(resident);
        return false;
    }
    return IsVl6_() ? DisposeVl6() : Dispose();
}

bool CSpoolMem::Write()
{
    Guard guard(SpoolLock());
    if (IsVl6_())
        return WriteVl6();
    // A block out of memory has nothing to write, since a purge writes the changes before it frees
    // the memory.
    if (!allocated_ || !dirty_)
        return true;
    // The writing is done by a hold and a writing release, so the block counts as held while its
    // contents go out. Both take the spool lock again, which works because it is recursive.
    if (!Hold())
        return false;
    return Release(true, true);
}

bool CSpoolMem::Revert()
{
    if (IsVl6_())
        return true;
    if (IsHeld())
        return false;
    // Only the mark is dropped. The changed contents stay in memory and remain visible to later
    // holds until the block is purged and read again.
    dirty_ = false;
    return true;
}

bool CSpoolMem::Discard()
{
    const bool vl6 = IsVl6_();
    if (!vl6) {
        if (IsHeld())
            return false;
        // Without the mark the purge below has nothing to write, and so the changes are lost as
        // intended. A version-6 block keeps its mark, and its changes are written by the purge.
        dirty_ = false;
    }
    if (allocated_ && !Purge())
        return false;
    // The size is now unknown; on a restore, the message that follows sets it from the data slot.
    size_ = 0;
    return true;
}

bool CSpoolMem::Restore()
{
    if (IsVl6_())
        return true;
    if (!IsLinked()) {
        lastError_ = kErrUnexpectedStatus;
        return false;
    }
    // The old contents must be out of memory first, so that the next hold reads the slot. A held
    // block cannot be discarded and makes the restore fail.
    if (!Discard())
        return false;
    return Send_(kSmRestore, nullptr);
}

bool CSpoolMem::Preserve()
{
    if (IsVl6_())
        return PreserveVl6();
    if (!IsLinked() || readOnly_)
        return false;
    return Send_(kSmPreserve, nullptr);
}

bool CSpoolMem::Update()
{
    if (!IsLinked())
        return false;
    // The description is sent only after the contents were written, so a failed write leaves the
    // stored description alone.
    return Write() && Preserve();
}

bool CSpoolMem::Resize(uint32_t newSize, bool keep, bool sizeOnly, uint32_t room)
{
    if (IsVl6_())
        return ResizeVl6(newSize, keep, sizeOnly, room);
    if (newSize == size_)
        return true;
    // A block in memory, or a linked one unless sizeOnly is set, is held so that its buffer
    // changes with the size and the block counts as changed. Otherwise the new size is just noted:
    // an unlinked block of 100 bytes that is out of memory and is resized to 300 gets its 300
    // bytes at the next hold.
    if (allocated_ || (IsLinked() && !sizeOnly)) {
        CHolder holder(this, true);
        if (!holder.IsHeld() || !ResizeHeld_(newSize, keep, room))
            return false;
    }
    size_ = newSize;
    return true;
}

bool CSpoolMem::ResizeHeld_(uint32_t newSize, bool keep, uint32_t room)
{
    // The room is a wish: without it the block grows to its exact size.
    if (keep && room > newSize && newSize > Capacity())
        CMemBlock::Reserve(room);
    return CMemBlock::Resize(newSize, keep);
}

// --- Contents operations -------------------------------------------------------------------

bool CSpoolMem::Set(unsigned char value)
{
    // Held as changed, so the release marks the block dirty and the new contents outlive a purge
    // of a linked block.
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    CMemBlock::Set(value);
    return true;
}

bool CSpoolMem::Set32(uint32_t value)
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    CMemBlock::Set32(value);
    return true;
}

bool CSpoolMem::Zero()
{
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    CMemBlock::Zero();
    return true;
}

bool CSpoolMem::Copy(const CMemBlock& src, uint32_t* count)
{
    // Zeroed first, so a failed hold reports that nothing was copied.
    if (count)
        *count = 0;
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    // The shorter size decides: 60 bytes copied into a block of 100 give a count of 60 and leave
    // the last 40 bytes as they were.
    const uint32_t n = std::min(size_, src.Size());
    CMemPool::MemCopy(Get(), src.Get(), n);
    if (count)
        *count = n;
    return true;
}

bool CSpoolMem::Copy(CSpoolMem& src, uint32_t* count)
{
    if (count)
        *count = 0;
    // The source is held across the second hold, so recovering memory for the destination cannot
    // purge it.
    CHolder source(&src);
    if (!source.IsHeld())
        return false;
    CHolder holder(this, true);
    if (!holder.IsHeld())
        return false;
    const uint32_t n = std::min(size_, src.size_);
    CMemPool::MemCopy(Get(), src.Get(), n);
    if (count)
        *count = n;
    return true;
}

bool CSpoolMem::Compare(const CMemBlock& other, int32_t& result)
{
    CHolder holder(this);
    if (!holder.IsHeld())
        return false;
    // Only the common length is compared: blocks of 60 and 100 bytes that agree in their first 60
    // count as equal. The return value tells whether the comparison took place, not how it came
    // out.
    result = CMemPool::MemCompare(Get(), other.Get(), std::min(size_, other.Size()));
    return true;
}

bool CSpoolMem::Compare(CSpoolMem& other, int32_t& result)
{
    CHolder theirs(&other);
    if (!theirs.IsHeld())
        return false;
    CHolder holder(this);
    if (!holder.IsHeld())
        return false;
    result = CMemPool::MemCompare(Get(), other.Get(), std::min(size_, other.size_));
    return true;
}

int32_t CSpoolMem::Compare(const CMemBlock&) const
{
    // Comparing needs a hold, which changes the block and can fail; this const form can neither
    // take one nor report the failure.
    Fatality_(__FILE__, __LINE__, "Bare comparison of a spooled block.");
}

bool CSpoolMem::Swap(CMemBlock&)
{
    Fatality_(__FILE__, __LINE__, "Bare exchange of a spooled block.");
}

bool CSpoolMem::Swap(CSpoolMem& other)
{
    if (&other == this)
        return true;
    Guard guard(SpoolLock());
    // Both blocks are held so that both contents are in memory when the buffers change places. The
    // hold counts are exchanged too, and each is at least 1 by then, so the two releases at the
    // end balance.
    if (!Hold())
        return false;
    if (!other.Hold()) {
        Release(false, false);
        return false;
    }
    CMemBlock::Swap(static_cast<CMemBlock&>(other));
    std::swap(file_, other.file_);
    std::swap(ref_, other.ref_);
    // The inner exchange puts this block's value into the other and yields the other's old one,
    // which is then stored here. User data is not exchanged and stays with its object.
    lastError_.store(other.lastError_.exchange(lastError_.load()));
    resident_.store(other.resident_.exchange(resident_.load()));
    std::swap(storageProc_, other.storageProc_);
    std::swap(size_, other.size_);
    std::swap(dataPool_, other.dataPool_);
    access_.store(other.access_.exchange(access_.load()));
    holds_.store(other.holds_.exchange(holds_.load()));
    std::swap(recreatedProc_, other.recreatedProc_);
    std::swap(allocated_, other.allocated_);
    dirty_.store(other.dirty_.exchange(dirty_.load()));
    std::swap(readOnly_, other.readOnly_);
    std::swap(autoFree_, other.autoFree_);
    std::swap(purgeDisabled_, other.purgeDisabled_);
    std::swap(autoPreserve_, other.autoPreserve_);
    other.Release(false, false);
    Release(false, false);
    return true;
}

// --- Storage procedures (composite file) ---------------------------------------------------

bool CSpoolMem::StorageP(CSpoolMem* block, EStorageMsg msg, void* param)
{
    if (!block)
        return false;
    if (block->IsVl6_())
        return StoragePVl6(block, msg, param);
    switch (msg) {
    case kSmRead:
        return block->SpRead();
    case kSmWrite:
        return block->SpWrite();
    case kSmRestore:
        return block->SpRestore();
    case kSmPreserve:
        return block->SpPreserve();
    case kSmRestorePersistent:
        return block->SpRestore_(static_cast<CMemBlock*>(param));
    case kSmPreservePersistent:
        return block->SpPreserve_(static_cast<CMemBlock*>(param));
    case kSmPersistentSize:
        return param ? block->SpPersistency_(*static_cast<uint32_t*>(param)) : false;
    default:
        // Prologue and epilogue messages end here as well, so they do nothing unless the block's
        // own procedure handles them.
        return true;
    }
}

// An empty slot goes through the prologue and epilogue too: a reader that expects a record
// of a fixed size refuses it there.
bool CSpoolMem::SpRead()
{
    const uint32_t stored = file_->EntrySize(ref_.DataR());
    if (!Send_(kSmReadPrologue, this))
        return false;
    // A slot larger than the block is read in part: with 300 bytes stored and a size of 200, 200
    // are asked for.
    int32_t error = stored > size_ ? file_->ReadEntryPartial(ref_.DataR(), *this, 0, size_)
                                   : file_->ReadEntry(ref_.DataR(), *this);
    if (error == kNoErr)
        return Send_(kSmReadEpilogue, this);
    // The epilogue is sent after a failed read too, so that what a prologue altered can be put
    // right. The error is set before it, for the procedure to see, and again afterwards in case
    // the procedure changed it.
    lastError_ = error;
    Send_(kSmReadEpilogue, this);
    lastError_ = error;
    return false;
}

bool CSpoolMem::SpWrite()
{
    if (!Send_(kSmWritePrologue, this))
        return false;
    // The slot is first given the block's present size, which may differ from that of the last
    // write.
    int32_t error = file_->AllocateEntry(ref_.DataR(), size_);
    if (error == kNoErr)
        error = file_->WriteEntry(ref_.DataR(), static_cast<const CMemBlock&>(*this));
    if (error == kNoErr)
        return Send_(kSmWriteEpilogue, this);
    lastError_ = error;
    Send_(kSmWriteEpilogue, this);
    lastError_ = error;
    return false;
}

bool CSpoolMem::SpRestore()
{
    uint32_t persistent = 0;
    if (!Send_(kSmPersistentSize, &persistent))
        return false;
    // The stored description must have exactly the size that the storage procedure expects; a
    // longer one is refused like a shorter one.
    if (file_->EntrySize(ref_.PersR()) != persistent) {
        lastError_ = kErrInvalidFormat;
        return false;
    }
    // Even without a description the message must go out, since its handler is what sets the
    // block's size.
    if (persistent == 0)
        return Send_(kSmRestorePersistent, nullptr);
    // The size is checked: the slot is read and handed over as on the environment's path.
    return SpRestoreVl6();
}

bool CSpoolMem::SpPreserve()
{
    uint32_t persistent = 0;
    if (!Send_(kSmPersistentSize, &persistent))
        return false;
    if (persistent == 0)
        return true;
    CMemBlock block(persistent, CMemPool::Objects(), false);
    if (!block.IsValid()) {
        lastError_ = kErrOutOfMemory;
        return false;
    }
    // The description is completed in the scratch block before the slot is touched, so a procedure
    // that refuses leaves the stored one intact.
    if (!Send_(kSmPreservePersistent, &block))
        return false;
    int32_t error = file_->AllocateEntry(ref_.PersR(), persistent);
    if (error == kNoErr)
        error = file_->WriteEntry(ref_.PersR(), static_cast<const CMemBlock&>(block));
    lastError_ = error;
    return error == kNoErr;
}

bool CSpoolMem::SpRestore_(CMemBlock*)
{
    // Qualified, because a derived class may bar the byte resize, as the spool grid does. Only the
    // size is set; the contents are read by the next hold.
    return CSpoolMem::Resize(file_->EntrySize(ref_.DataR()), false, true);
}

// --- Version-6 paths: the resource environment has placed the slots ------------------------
// Unlike the composite-file paths these keep no read-only check, but a failed write or
// preserve is reported and leaves the block dirty, like everywhere else.

bool CSpoolMem::StoragePVl6(CSpoolMem* block, EStorageMsg msg, void* param)
{
    if (!block)
        return false;
    switch (msg) {
    case kSmRead:
        return block->SpReadVl6();
    case kSmWrite:
        return block->SpWriteVl6();
    case kSmRestore:
        return block->SpRestoreVl6();
    case kSmPreserve:
        return block->SpPreserveVl6();
    case kSmRestorePersistent:
        return block->SpRestoreVl6_(static_cast<CMemBlock*>(param));
    case kSmPreservePersistent:
        return block->SpPreserveVl6_(static_cast<CMemBlock*>(param));
    case kSmPersistentSize:
        return param ? block->SpPersistency_(*static_cast<uint32_t*>(param)) : false;
    default:
        return true;
    }
}

bool CSpoolMem::HoldVl6()
{
    // Unlike HoldLocked_, this path does not clear an earlier error and does not call the
    // recreated procedure.
    Touch();
    if (allocated_) {
        holds_.fetch_add(1);
        return true;
    }
    if (!AllocateVl6()) {
        lastError_ = kErrOutOfMemory;
        return false;
    }
    holds_.fetch_add(1);
    if (Send_(kSmRead, nullptr)) {
        resident_.store(true, std::memory_order_release);
        return true;
    }
    LowerHolds_();
    DisposeVl6();
    return false;
}

bool CSpoolMem::ReleaseVl6(bool changed, bool write)
{
    if (changed)
        dirty_ = true;
    bool ok = true;
    // The mark is taken before the write for the same reason as in ReleaseLocked_. Here the
    // description is sent after each successful write, whatever autoPreserve_ says.
    if (write && dirty_.exchange(false)) {
        ok = Send_(kSmWrite, nullptr);
        if (ok)
            ok = Send_(kSmPreserve, nullptr);
        if (!ok)
            dirty_ = true;
    }
    LowerHolds_();
    return ok;
}

bool CSpoolMem::WriteVl6()
{
    // The mark is taken only when the block is in memory; the order of the two tests keeps it
    // otherwise.
    if (!allocated_ || !dirty_.exchange(false))
        return true;
    // Counted directly instead of through Hold, which is enough to keep the block from being
    // purged during the write.
    holds_.fetch_add(1);
    bool ok = Send_(kSmWrite, nullptr);
    if (ok)
        ok = Send_(kSmPreserve, nullptr);
    LowerHolds_();
    if (!ok)
        dirty_ = true;
    return ok;
}

bool CSpoolMem::PreserveVl6()
{
    return Send_(kSmPreserve, nullptr);
}

bool CSpoolMem::ResizeVl6(uint32_t newSize, bool keep, bool sizeOnly, uint32_t room)
{
    // There is no shortcut for an unchanged size: without sizeOnly, even a resize to the same size
    // holds the block and counts as a change.
    if (allocated_ || !sizeOnly) {
        CHolder holder(this, true);
        if (!holder.IsHeld() || !ResizeHeld_(newSize, keep, room))
            return false;
    }
    size_ = newSize;
    return true;
}

bool CSpoolMem::SpReadVl6()
{
    if (!Send_(kSmReadPrologue, this))
        return false;
    const int32_t error = file_->ReadEntry(ref_.DataR(), *this);
    const bool ok = Send_(kSmReadEpilogue, this);
    // A read error outranks the epilogue's answer, and is stored after it so that the epilogue
    // cannot replace it.
    if (error != kNoErr) {
        lastError_ = error;
        return false;
    }
    return ok;
}

bool CSpoolMem::SpWriteVl6()
{
    return SpWrite();
}

// Reads the description slot whole into a scratch block and hands it to the restore message.
bool CSpoolMem::SpRestoreVl6()
{
    CMemBlock block(file_->EntrySize(ref_.PersR()), CMemPool::Objects(), false);
    if (!block.IsValid()) {
        lastError_ = kErrOutOfMemory;
        return false;
    }
    if (int32_t error = file_->ReadEntry(ref_.PersR(), block)) {
        lastError_ = error;
        return false;
    }
    return Send_(kSmRestorePersistent, &block);
}

bool CSpoolMem::SpRestoreVl6_(CMemBlock*)
{
    const uint32_t stored = file_->EntrySize(ref_.DataR());
    // The version-6 restore does not discard the block first, so its memory may still be there. It
    // is then cleared when the size matches, or resized without keeping the old contents.
    if (allocated_) {
        CHolder holder(this, true);
        if (!holder.IsHeld())
            return false;
        if (CMemBlock::Size() == stored)
            CMemBlock::Zero();
        else if (!CMemBlock::Resize(stored, false))
            return false;
    }
    size_ = stored;
    return true;
}

// The description is written as on a composite file; the slots are the environment's.
bool CSpoolMem::SpPreserveVl6()
{
    return SpPreserve();
}

bool CSpoolMem::UnlinkVl6()
{
    // Holds still out are not dropped and no slot is freed, even if Unlink was asked to free them.
    const bool ok = WriteVl6();
    ClearLink();
    return ok;
}

// --- CHolder -------------------------------------------------------------------------------

CHolder::CHolder(CSpoolMem* block, bool changed, bool write, ErrorProcT errorProc, bool hold)
    : block_(block), errorProc_(errorProc ? errorProc : &DefaultErrorP), condition_(hold), changed_(changed),
      write_(write)
{
    // A null block or a failed hold leaves the holder not held, and its destructor then releases
    // nothing.
    if (hold)
        held_ = block_ && block_->Hold();
}

CHolder::CHolder(const CHolder& other)
    : CBaseObject(), block_(other.block_), errorProc_(other.errorProc_), condition_(other.condition_),
      changed_(other.changed_), write_(other.write_)
{
    // The copy takes a hold of its own, so each holder releases exactly what it took. The block
    // needs no null test, since held_ is set only after a hold on a real block.
    held_ = other.held_ && block_->Hold();
}

CHolder& CHolder::operator=(const CHolder& other)
{
    // Without this test, a self-assignment would give its hold back and could find the block
    // purged before taking it again.
    if (this == &other)
        return *this;
    Release_();
    block_ = other.block_;
    errorProc_ = other.errorProc_;
    condition_ = other.condition_;
    changed_ = other.changed_;
    write_ = other.write_;
    held_ = other.held_ && block_->Hold();
    return *this;
}

CHolder::~CHolder()
{
    Release_();
}

void CHolder::Release_()
{
    if (!held_)
        return;
    // Cleared before the release, so the error procedure sees a holder that no longer holds, and a
    // second call does nothing.
    held_ = false;
    if (!block_->Release(changed_, write_))
        errorProc_(this, 0);
}

void CHolder::DefaultErrorP(CHolder* holder, uint32_t)
{
    if (holder && holder->block_)
        HostTell(holder->block_->lastError());
}
