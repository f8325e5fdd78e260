/*
 * Gives a registered thread its own globals record and runs a byte-counting heap and shared system
 * resources from it. CPB_Initialize registers the calling thread and then acquires the resources;
 * CPB_Terminate goes the other way round, because the resource record is reached through the
 * globals. The heap functions look up the caller's hooks on each call and book block sizes on that
 * thread. A block should therefore be freed on the thread that allocated it and under the same
 * hooks, or the wrong heap or the wrong total is used.
 */
#include "plugins/terrainsaver/render/RenderGlobals.h"

#include "plugins/terrainsaver/render/FileSpec.h"
#include "platform/WinShim.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <unistd.h>

namespace {

struct RenderThreadEntry_ {
    // A thread only ever looks for its own id and only it writes its entry, so lookups read the
    // entries without the lock; the fields are atomic because other threads' entries change meanwhile.
    std::atomic<uint32_t> threadId{0};
    std::atomic<CPB_GlobalsData*> globals{nullptr};
};

// The process's table of registered threads.
struct CPB_ThreadTable {
    RenderThreadEntry_ entries[kCPB_ThreadEntries];
    // One lock for the life of the process: a lock made on the first registration and closed on
    // the last could be waited on before it exists, or closed while another thread registers.
    std::mutex lock;
    std::atomic<int32_t> registrations{-1};
};

CPB_ThreadTable gRenderThreadTable;

uint32_t RenderThreadId_()
{
    return uint32_t(gettid());
}

// Id 0 marks a free slot. Thread ids are not 0, so a lookup cannot hit a free slot by mistake.
RenderThreadEntry_* RenderFindEntry_(uint32_t id)
{
    for (RenderThreadEntry_& entry : gRenderThreadTable.entries)
        if (entry.threadId.load(std::memory_order_acquire) == id)
            return &entry;
    return nullptr;
}

}  // namespace

CPB_GlobalsOSData::~CPB_GlobalsOSData()
{
    // Empty slots hold a null spec, which CPB_Delete accepts. The thread must still be registered
    // here, so that the freed bytes are taken off its total.
    for (CPB_FileSpecEntry& entry : registry) {
        CPB_Delete(entry.spec);
        entry = CPB_FileSpecEntry{};
    }
}

// ===================================================================== registration

bool CPB_RegisterThread()
{
    gRenderThreadTable.registrations.fetch_add(1);
    const uint32_t id = RenderThreadId_();
    std::lock_guard<std::mutex> lock(gRenderThreadTable.lock);
    // A repeated registration raises the thread's own count and takes no second slot; it has to be
    // balanced by one more CPB_UnregisterThread.
    if (RenderThreadEntry_* own = RenderFindEntry_(id)) {
        ++own->globals.load()->registrations;
        return true;
    }
    for (RenderThreadEntry_& entry : gRenderThreadTable.entries) {
        if (entry.threadId.load() != 0)
            continue;
        // Plain new rather than CPB_Alloc, since the counted heap keeps its hooks and totals in
        // this very record.
        CPB_GlobalsData* globals = new (std::nothrow) CPB_GlobalsData;
        if (!globals)
            return false;
        globals->registrations = 1;
        entry.globals.store(globals);
        // The id is stored last, with release order: a lookup that matches it also sees the
        // globals pointer stored before.
        entry.threadId.store(id, std::memory_order_release);
        return true;
    }
    return false;
}

bool CPB_UnregisterThread()
{
    const uint32_t id = RenderThreadId_();
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(gRenderThreadTable.lock);
        if (RenderThreadEntry_* own = RenderFindEntry_(id)) {
            found = true;
            CPB_GlobalsData* globals = own->globals.load();
            // Deleting the globals does not release osData, so CPB_ReleaseOSData has to come
            // before the last unregistration, as CPB_Terminate does it.
            if (--globals->registrations == 0) {
                own->threadId.store(0, std::memory_order_release);
                own->globals.store(nullptr);
                delete globals;
            }
        }
    }
    gRenderThreadTable.registrations.fetch_sub(1);
    return found;
}

bool CPB_RegisterThreadMemory(const CPB_MemoryHooks* hooks)
{
    if (!CPB_RegisterThread())
        return false;
    CPB_GlobalsData* globals = CPB_GetGlobals();
    // Hooks are copied in on the thread's first registration and ignored on nested ones: changing
    // them later would hand blocks of one heap to the other heap's free.
    if (globals->registrations <= 1 && hooks)
        globals->hooks = *hooks;
    return true;
}

bool CPB_ReleaseThread()
{
    if (!CPB_GetGlobals())
        return false;
    CPB_UnregisterThread();
    return true;
}

CPB_GlobalsData* CPB_GetGlobals()
{
    RenderThreadEntry_* own = RenderFindEntry_(RenderThreadId_());
    return own ? own->globals.load() : nullptr;
}

bool CPB_Initialize(const CPB_MemoryHooks* hooks, int useDrawDib)
{
    if (!CPB_RegisterThreadMemory(hooks))
        return false;
    return CPB_StartOSData(0, useDrawDib, nullptr);
}

bool CPB_Terminate()
{
    const bool hadOSData = CPB_GetOSData() != nullptr;
    if (hadOSData)
        CPB_ReleaseOSData();
    CPB_ReleaseThread();
    return hadOSData;
}

// ===================================================================== system resources

CPB_GlobalsOSData* CPB_GetOSData()
{
    CPB_GlobalsData* globals = CPB_GetGlobals();
    return globals ? globals->osData : nullptr;
}

// The resource record belongs to the calling thread: the first call creates it with one reference,
// later calls add one. Each success needs a CPB_ReleaseOSData.
bool CPB_AcquireOSData()
{
    CPB_GlobalsData* globals = CPB_GetGlobals();
    if (!globals)
        return false;
    if (globals->osData) {
        ++globals->osData->refCount;
        return true;
    }
    CPB_GlobalsOSData* data = new (std::nothrow) CPB_GlobalsOSData;
    if (!data)
        return false;
    data->refCount = 1;
    globals->osData = data;
    return true;
}

bool CPB_StartOSData(int moduleId, int, void*)
{
    if (!CPB_AcquireOSData())
        return false;
    // Setup is done for the first reference alone; later starts just share the record.
    if (CPB_GetOSData()->refCount > 1)
        return true;
    // The system offers no DrawDib: the handle stays none and blits take the other path.
    if (moduleId != 0) {
        CPB_FileSpec module;
        if (module.SetModuleRelative(nullptr))
            CPB_AddFileSpec(moduleId, kCPB_ModuleSpecKind, &module);
    }
    return true;
}

void CPB_ReleaseOSData()
{
    CPB_GlobalsData* globals = CPB_GetGlobals();
    if (!globals || !globals->osData)
        return;
    CPB_GlobalsOSData* data = globals->osData;
    // The last holder takes out the module entry while the record is still attached to the
    // globals. Other entries are left to the destructor.
    if (data->refCount < 2) {
        data->drawDib = nullptr;
        if (CPB_FindFileSpecId(kCPB_ModuleSpecKind) != 0)
            CPB_RemoveFileSpecKind(kCPB_ModuleSpecKind);
    }
    if (data->refCount-- == 1) {
        globals->osData = nullptr;
        delete data;
    }
}

void CPB_HideCursor()
{
    CPB_GlobalsOSData* data = CPB_GetOSData();
    // The flag turns repeated hides into one platform call, so a single CPB_ShowCursor undoes
    // them.
    if (data && data->cursorHidden == 0) {
        data->cursorHidden = -1;
        platform::ShowCursor(false);
    }
}

void CPB_ShowCursor()
{
    CPB_GlobalsOSData* data = CPB_GetOSData();
    if (data && data->cursorHidden != 0) {
        data->cursorHidden = 0;
        platform::ShowCursor(true);
    }
}

// ===================================================================== memory

int32_t CPB_CountBytes(int32_t bytes)
{
    CPB_GlobalsData* globals = CPB_GetGlobals();
    if (!globals)
        return 0;
    // Summed in 64 bits and limited at both ends: 100 in use and -160 gives 0, and a sum above
    // INT32_MAX stays at INT32_MAX. An unregistered thread has no total and gets 0.
    const int64_t sum = int64_t(globals->bytesInUse) + bytes;
    if (sum < 0) {
        globals->bytesInUse = 0;
        return 0;
    }
    globals->bytesInUse = sum > INT32_MAX ? INT32_MAX : int32_t(sum);
    if (uint32_t(globals->bytesInUse) > globals->peakBytes)
        globals->peakBytes = uint32_t(globals->bytesInUse);
    return globals->bytesInUse;
}

namespace {

const CPB_MemoryHooks* RenderHooks_()
{
    // A thread that is not registered has no hooks and falls back to the system heap.
    CPB_GlobalsData* globals = CPB_GetGlobals();
    return globals && globals->hooks.enabled ? &globals->hooks : nullptr;
}

}  // namespace

int32_t CPB_BlockSize(void* block)
{
    if (!block)
        return 0;
    if (const CPB_MemoryHooks* hooks = RenderHooks_())
        return hooks->size(block);
    // The usable size can exceed the size asked for. Allocation and release both book this figure,
    // which is why they cancel out.
    const size_t size = malloc_usable_size(block);
    return size > size_t(INT32_MAX) ? INT32_MAX : int32_t(size);
}

void* CPB_Alloc(int32_t bytes, bool zeroFill)
{
    if (bytes < 0)
        return nullptr;
    void* block;
    if (const CPB_MemoryHooks* hooks = RenderHooks_())
        block = hooks->allocate(bytes, zeroFill ? 1 : 0);
    else
        block = zeroFill ? calloc(1, size_t(bytes)) : malloc(size_t(bytes));
    if (block)
        CPB_CountBytes(CPB_BlockSize(block));
    return block;
}

void* CPB_Realloc(void* block, int32_t bytes, bool zeroFill)
{
    // Unlike realloc, a null block is refused; a first allocation has to go through CPB_Alloc, as
    // CPB_Array::SetCapacity does.
    if (!block || bytes < 0)
        return nullptr;
    // Measured before the call, because a successful reallocation invalidates the old block. On
    // failure the old block and the total stay as they were.
    const int32_t oldSize = CPB_BlockSize(block);
    void* moved;
    if (const CPB_MemoryHooks* hooks = RenderHooks_()) {
        moved = hooks->reallocate(block, bytes, zeroFill ? 1 : 0);
    } else {
        // Never 0 bytes: that would free the block and answer none, as if it had failed.
        moved = realloc(block, size_t(bytes > 0 ? bytes : 1));
        if (moved && zeroFill) {
            // As the moving system reallocation with zero-fill: the grown part reads zero.
            const int32_t newSize = CPB_BlockSize(moved);
            // Bounds are usable sizes: growing from 24 to 40 clears bytes 24 to 39. Hooks get the
            // zero-fill flag and do this themselves.
            if (newSize > oldSize)
                memset(static_cast<uint8_t*>(moved) + oldSize, 0, size_t(newSize - oldSize));
        }
    }
    if (moved)
        CPB_CountBytes(CPB_BlockSize(moved) - oldSize);
    return moved;
}

int CPB_Free(void* block)
{
    if (!block)
        return 0;
    // The size must be read while the block still exists.
    const int32_t size = CPB_BlockSize(block);
    if (const CPB_MemoryHooks* hooks = RenderHooks_())
        hooks->free(block);
    else
        free(block);
    CPB_CountBytes(-size);
    return 0;
}
