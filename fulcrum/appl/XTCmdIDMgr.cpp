/*
 * Keeps commands in a growing table and gives each a handle computed from its index. AddCommandID
 * takes an entry off the free list, growing the table when that list is empty, and the lookups
 * turn a handle back into an index through one shared check. The lists are linked by index, not by
 * pointer, so they survive the store moving as it grows.
 */
#include "fulcrum/appl/XTCmdIDMgr.h"

#include "fulcrum/appl/EntryLists.h"

#include <new>

CXTCmdIDMgr::~CXTCmdIDMgr() = default;

int32_t CXTCmdIDMgr::ResizeCmdIDInfoArray()
{
    if (freeHead_ >= 0)
        return 1;
    const int32_t capacity = capacity_ + kGrowth;
    // The limit, 16777200, is a multiple of kGrowth, so the table can reach it exactly and its
    // last index is then kMaxIndex.
    if (capacity > kMaxEntries)
        return 1;
    // The store grows geometrically underneath: adding commands one by one stays linear.
    try {
        store_.resize(size_t(capacity));
    } catch (const std::bad_alloc&) {
        return 1; // "memory error"
    }
    // The resize may have moved the entries, so the pointer is taken anew before the lists are
    // touched. Growing from 10 to 20 makes entry 10 the head of the free list.
    entries_ = store_.data();
    entrylists::ChainFree(entries_, capacity_, capacity);
    freeHead_ = capacity_;
    capacity_ = capacity;
    return 0;
}

int32_t CXTCmdIDMgr::AddCommandID(const uint32_t& msgClass, const uint32_t& commandId, void* userData,
                                  uint32_t& handle)
{
    handle = 0;
    if (freeHead_ < 0 && ResizeCmdIDInfoArray() != 0)
        return 1; // "unable to resize the array"
    if (freeHead_ < 0 || !entries_)
        return 1; // "no free blocks"
    const int32_t b = entrylists::TakeFree(entries_, freeHead_, usedHead_);
    SEntry& e = entries_[b];
    e.msgClass = msgClass;
    e.commandId = commandId;
    e.userData = userData;
    e.used = true;
    return CreateHandleFromIndex(b, handle);
}

int32_t CXTCmdIDMgr::RemoveCommandID(const uint32_t& handle)
{
    int32_t i = 0;
    if (const int32_t r = GetIndexFromHandle(handle, i))
        return r;
    SEntry& e = entries_[i];
    // Only an entry in use is unlinked: removing a handle twice leaves the lists whole.
    if (!e.used)
        return 0;
    // The values stay in the entry and can still be read by its handle until the entry is given
    // out again.
    e.used = false;
    entrylists::GiveBack(entries_, i, freeHead_, usedHead_);
    return 0;
}

int32_t CXTCmdIDMgr::GetMsgClass(const uint32_t& handle, uint32_t& msgClass) const
{
    int32_t i = 0;
    if (const int32_t r = GetIndexFromHandle(handle, i))
        return r;
    msgClass = entries_[i].msgClass;
    return 0;
}

int32_t CXTCmdIDMgr::GetCommandID(const uint32_t& handle, uint32_t& commandId) const
{
    int32_t i = 0;
    if (const int32_t r = GetIndexFromHandle(handle, i))
        return r;
    commandId = entries_[i].commandId;
    return 0;
}

int32_t CXTCmdIDMgr::CreateHandleFromIndex(const int32_t& index, uint32_t& handle) const
{
    if (index < 0 || index > kMaxIndex)
        return 16;
    handle = kFirstHandle + uint32_t(index);
    return 0;
}

int32_t CXTCmdIDMgr::GetIndexFromHandle(const uint32_t& handle, int32_t& index) const
{
    if (!entries_)
        return 1;
    if (handle < kFirstHandle)
        return 16;
    // With capacity 10, handle 0xFF000009 gives index 9 and 0xFF00000A answers 1. The test above
    // keeps the subtraction from wrapping.
    if (handle - kFirstHandle >= uint32_t(capacity_))
        return 1;
    index = int32_t(handle - kFirstHandle);
    return 0;
}
