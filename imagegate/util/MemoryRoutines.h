#pragma once
// Memory the library makes ready before a plug-in or a large read runs, scratch blocks in the
// application's spool system (written out to its scratch file whenever they are not held), and
// the global memory blocks that the plug-in interface's handles stand on.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "imagegate/util/FileOps.h"

class CFileSp;
class CSelector;
class CSpoolMem;
class CSubscriber;

// Makes bytes of contiguous free memory in the data pool, then selects that pool for the
// object's life. Status 0, or 9 when the memory could not be made free.
class CMemoryFreeSelect : public CBaseObject {
public:
    explicit CMemoryFreeSelect(int32_t bytes);
    CMemoryFreeSelect(const CMemoryFreeSelect&) = delete;
    CMemoryFreeSelect& operator=(const CMemoryFreeSelect&) = delete;
    ~CMemoryFreeSelect() override;

    int32_t Status() const { return status_; }

private:
    int32_t status_ = 0;
    CSelector* selector_ = nullptr;
};
// A new object (null when it cannot be made) and its status (9 then).
CMemoryFreeSelect* NewMemoryFreeSelect(int32_t bytes, int32_t* status);
void DeleteMemoryFreeSelect(CMemoryFreeSelect*& object);
bool MakeMinimumFree(int32_t bytes);

// A scratch block of bytes: true; false with out null when it cannot be made.
[[nodiscard]] bool NewScratchBlock(CSubscriber*& out, int32_t bytes);
// A scratch block holding a copy of the data: 0; 9 without data or block.
[[nodiscard]] int32_t NewScratchBlockFrom(const void* data, int32_t length, CSpoolMem*& out);
// The whole file in a new scratch block: 0 with the block and its size; the file's error,
// or 9 when the block cannot be made.
[[nodiscard]] int32_t ReadFileIntoBlock(const CFileSp& spec, CSpoolMem*& out, int64_t& size);
// Moves length bytes of an open file from one position to another through a scratch block.
[[nodiscard]] int32_t MoveFileRange(const CFileSp& spec, FileHandleCell& handle, int64_t from, int64_t to,
                                    int64_t length);
// The block's bytes, holding it first when needed; null when it cannot be held.
char* SpoolMemData(CSpoolMem* block);
void ReleaseSpoolMem(CSpoolMem* block, bool changed);
void DeleteSpoolMem(CSpoolMem*& block);
void ZeroBytes(void* address, int64_t length);

// Zero-filled fixed blocks, and movable ones behind a handle (never unlocked here).
using GlobalHandle = void**;
[[nodiscard]] int32_t GlobalAllocZeroed(int64_t bytes, void*& address);
void GlobalFreePtr(void*& address);
[[nodiscard]] int32_t GlobalAllocMovable(int64_t bytes, GlobalHandle& handle);
// 9 without a handle or when the block cannot grow (the handle is then freed and cleared).
[[nodiscard]] int32_t GlobalReAllocMovable(int64_t bytes, GlobalHandle& handle);
[[nodiscard]] int32_t GlobalLockHandle(GlobalHandle handle, void*& address);
void GlobalFreeHandle(GlobalHandle& handle);
