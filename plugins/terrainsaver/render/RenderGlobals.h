// The renderer's per-thread state: every thread that renders registers once and finds its globals
// (memory hooks, byte counts, a reference-counted record of system resources) through a table of
// 16 entries keyed by thread id. All renderer heap memory goes through CPB_Alloc and its kin,
// which count the bytes per thread.
#pragma once

#include <cstdint>

class CPB_FileSpec;

// The caller's memory procedures; when enabled they replace the system heap.
struct CPB_MemoryHooks {
    void* (*allocate)(int32_t bytes, int zeroFill) = nullptr;
    void (*free)(void* block) = nullptr;
    void* (*reallocate)(void* block, int32_t bytes, int zeroFill) = nullptr;
    int32_t (*size)(void* block) = nullptr;
    uint32_t reserved[7] = {};
    uint8_t enabled = 0;
};

struct CPB_FileSpecEntry {
    int32_t id = 0;
    int32_t kind = 0;  // empty when id and kind are 0
    CPB_FileSpec* spec = nullptr;
};

// The kind of the entry that holds the executable's own path.
constexpr int32_t kCPB_ModuleSpecKind = 25001;
constexpr int kCPB_FileSpecEntries = 256;
constexpr int kCPB_ThreadEntries = 16;

class CPB_GlobalsOSData {
public:
    CPB_GlobalsOSData() = default;
    CPB_GlobalsOSData(const CPB_GlobalsOSData&) = delete;
    CPB_GlobalsOSData& operator=(const CPB_GlobalsOSData&) = delete;
    // Deletes the file names still registered, so that none is lost with the record.
    virtual ~CPB_GlobalsOSData();

    int32_t refCount = 0;
    CPB_FileSpecEntry registry[kCPB_FileSpecEntries];
    int32_t cursorHidden = 0;  // -1 while CPB_HideCursor has hidden the cursor
    void* drawDib = nullptr;   // no DrawDib here: always none
};

class CPB_GlobalsData {
public:
    CPB_GlobalsData() = default;
    CPB_GlobalsData(const CPB_GlobalsData&) = delete;
    CPB_GlobalsData& operator=(const CPB_GlobalsData&) = delete;
    virtual ~CPB_GlobalsData() = default;

    CPB_GlobalsOSData* osData = nullptr;
    CPB_MemoryHooks hooks;
    int32_t bytesInUse = 0;
    uint32_t peakBytes = 0;
    int32_t registrations = 0;
};

bool CPB_Initialize(const CPB_MemoryHooks* hooks, int useDrawDib);
bool CPB_Terminate();
bool CPB_RegisterThread();
bool CPB_UnregisterThread();
bool CPB_RegisterThreadMemory(const CPB_MemoryHooks* hooks);
bool CPB_ReleaseThread();
CPB_GlobalsData* CPB_GetGlobals();
CPB_GlobalsOSData* CPB_GetOSData();
bool CPB_AcquireOSData();
bool CPB_StartOSData(int moduleId, int useDrawDib, void* clientValue);
void CPB_ReleaseOSData();

// Blocks counted per calling thread; failures answer none, freeing none is allowed.
void* CPB_Alloc(int32_t bytes, bool zeroFill);
void* CPB_Realloc(void* block, int32_t bytes, bool zeroFill);
int CPB_Free(void* block);
int32_t CPB_BlockSize(void* block);
// Adds to the bytes in use (never below 0); answers the bytes in use afterwards.
int32_t CPB_CountBytes(int32_t bytes);

void CPB_HideCursor();
void CPB_ShowCursor();

// The base of the renderer's heap objects: made with CPB_New, deleted with CPB_Delete.
class CPB_BaseObject {
public:
    virtual ~CPB_BaseObject() = default;
};

template <class T, class... Args>
T* CPB_New(Args&&... args)
{
    void* storage = CPB_Alloc(int32_t(sizeof(T)), false);
    if (!storage)
        return nullptr;
    try {
        return new (storage) T(static_cast<Args&&>(args)...);
    } catch (...) {
        CPB_Free(storage);
        throw;
    }
}

inline void CPB_Delete(CPB_BaseObject* object)
{
    if (!object)
        return;
    object->~CPB_BaseObject();
    CPB_Free(object);
}
