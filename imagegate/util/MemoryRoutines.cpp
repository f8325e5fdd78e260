/*
 * Provides memory in two forms. Scratch blocks are CSubscriber objects on the host's scratch
 * spool, reached after Hold and let go by Release; the file functions here use them to load a
 * whole file or to move a range inside one. Global blocks come from the C heap, either as a plain
 * address or behind a pointer cell that stays put while the data is resized.
 */
#include "imagegate/util/MemoryRoutines.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Subscriber.h"

// ==== Pool memory ===================================================================================

CMemoryFreeSelect::CMemoryFreeSelect(int32_t bytes)
{
    // Room is made before the pool is selected. A failure only sets the status, and the selector
    // is still made.
    if (bytes != 0 && !MakeMinimumFree(bytes))
        status_ = kErrOutOfMemory;
    selector_ = new (std::nothrow) CSelector(CMemPool::Data());
}

CMemoryFreeSelect::~CMemoryFreeSelect()
{
    delete selector_;
}

// An object can come back together with an error status, so the caller must check status and still
// delete the object.
CMemoryFreeSelect* NewMemoryFreeSelect(int32_t bytes, int32_t* status)
{
    auto* object = new (std::nothrow) CMemoryFreeSelect(bytes);
    if (status)
        *status = object ? object->Status() : kErrOutOfMemory;
    return object;
}

void DeleteMemoryFreeSelect(CMemoryFreeSelect*& object)
{
    delete object;
    object = nullptr;
}

bool MakeMinimumFree(int32_t bytes)
{
    CMemPool* pool = CMemPool::Data();
    return !pool || bytes <= 0 || pool->MakeMinimumFreeContiguous(uint32_t(bytes));
}

// ==== Scratch blocks ================================================================================

bool NewScratchBlock(CSubscriber*& out, int32_t bytes)
{
    out = nullptr;
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch || bytes < 0)
        return false;
    CSuParms parms(false, CResRef(), CSmRef(), &CSpoolMem::StorageP, &CSpoolSys::SSCFProc,
                   CSuParms::kDefaultPriority);
    auto* block = new (std::nothrow) CSubscriber(CSuCreation(scratch, uint32_t(bytes)), parms);
    // The allocation can succeed and the block still be unusable, so IsValid is asked before it is
    // handed out.
    if (block && !block->IsValid()) {
        delete block;
        block = nullptr;
    }
    out = block;
    return block != nullptr;
}

int32_t NewScratchBlockFrom(const void* data, int32_t length, CSpoolMem*& out)
{
    out = nullptr;
    CSubscriber* block = nullptr;
    if (!data || length <= 0 || !NewScratchBlock(block, length))
        return kErrOutOfMemory;
    if (!block->Hold()) {
        delete block;
        return kErrOutOfMemory;
    }
    std::memcpy(block->Get(), data, size_t(length));
    block->Release(true, false);
    out = block;
    return kNoErr;
}

int32_t ReadFileIntoBlock(const CFileSp& spec, CSpoolMem*& out, int64_t& size)
{
    out = nullptr;
    if (const int32_t err = FileSize(spec, size); err != kNoErr)
        return err;
    CSubscriber* block = nullptr;
    // NewScratchBlock counts in int32_t, so a larger file is refused before the cast could change
    // its size.
    if (size > INT32_MAX || !NewScratchBlock(block, int32_t(size)))
        return kErrOutOfMemory;
    if (!block->Hold()) {
        delete block;
        return kErrOutOfMemory;
    }
    int64_t count = 0;
    // An empty file still reads into a block of its own size.
    char none = 0;
    // With size as the maximum, FileReadHead asks for no more than the block holds, even if the
    // file has grown since FileSize.
    const int32_t err = FileReadHead(spec, size > 0 ? block->Get() : &none, 0, uint64_t(size), count);
    if (err != kNoErr) {
        block->Release(false, false);
        delete block;
        return err;
    }
    block->Release(true, false);
    out = block;
    return kNoErr;
}

// The whole range is in memory before the first write, so from and to may overlap. If the file
// ends early, count shrinks and only the bytes read are written.
int32_t MoveFileRange(const CFileSp& spec, FileHandleCell& handle, int64_t from, int64_t to, int64_t length)
{
    CSubscriber* block = nullptr;
    if (length < 0 || length > INT32_MAX || !NewScratchBlock(block, int32_t(length)))
        return kErrOutOfMemory;
    int32_t err = kErrOutOfMemory;
    if (block->Hold()) {
        int64_t count = length;
        err = FileSeek(spec, handle, from);
        if (err == kNoErr)
            err = FileRead(spec, handle, block->Get(), count);
        if (err == kNoErr)
            err = FileSeek(spec, handle, to);
        if (err == kNoErr)
            err = FileWrite(spec, handle, block->Get(), count);
        block->Release(false, false);
    }
    delete block;
    return err;
}

// Hold is called only for a block not yet held, so two calls in a row pair with one
// ReleaseSpoolMem.
char* SpoolMemData(CSpoolMem* block)
{
    if (!block)
        return nullptr;
    if (!block->IsHeld() && !block->Hold())
        return nullptr;
    return block->Get();
}

void ReleaseSpoolMem(CSpoolMem* block, bool changed)
{
    if (block)
        block->Release(changed, false);
}

void DeleteSpoolMem(CSpoolMem*& block)
{
    delete block;
    block = nullptr;
}

void ZeroBytes(void* address, int64_t length)
{
    if (address && length > 0)
        std::memset(address, 0, size_t(length));
}

// ==== Global blocks =================================================================================

int32_t GlobalAllocZeroed(int64_t bytes, void*& address)
{
    // The extra byte makes a request for 0 bytes give a real address, so null means failure, and
    // it leaves a zero after the data.
    address = bytes >= 0 ? std::calloc(1, size_t(bytes) + 1) : nullptr;
    return address ? kNoErr : kErrOutOfMemory;
}

void GlobalFreePtr(void*& address)
{
    std::free(address);
    address = nullptr;
}

int32_t GlobalAllocMovable(int64_t bytes, GlobalHandle& handle)
{
    handle = static_cast<GlobalHandle>(std::calloc(1, sizeof(void*)));
    if (!handle)
        return kErrOutOfMemory;
    if (GlobalAllocZeroed(bytes, *handle) != kNoErr) {
        std::free(handle);
        handle = nullptr;
        return kErrOutOfMemory;
    }
    return kNoErr;
}

// After success an address from GlobalLockHandle may be stale, and added bytes are not zeroed.
// realloc keeps the old block when it fails, so that block is freed here and handle becomes null;
// a negative size fails earlier and leaves handle as it was.
int32_t GlobalReAllocMovable(int64_t bytes, GlobalHandle& handle)
{
    if (!handle || bytes < 0)
        return kErrOutOfMemory;
    void* grown = std::realloc(*handle, size_t(bytes) + 1);
    if (!grown) {
        GlobalFreeHandle(handle);
        return kErrOutOfMemory;
    }
    *handle = grown;
    return kNoErr;
}

int32_t GlobalLockHandle(GlobalHandle handle, void*& address)
{
    if (!handle)
        return kErrOutOfMemory;
    address = *handle;
    return kNoErr;
}

void GlobalFreeHandle(GlobalHandle& handle)
{
    if (handle) {
        // The data goes first, since its address is stored in the cell.
        std::free(*handle);
        std::free(handle);
    }
    handle = nullptr;
}
