#include "fulcrum/appl/XTCmdIDMgr.h"

#include <new>

CXTCmdIDMgr::~CXTCmdIDMgr()
{
    delete[] entries_;
}

int32_t CXTCmdIDMgr::ResizeCmdIDInfoArray()
{
    if (freeHead_ >= 0)
        return 1;
    const int32_t capacity = capacity_ + kGrowth;
    if (capacity > kMaxEntries)
        return 1;
    auto* grown = new (std::nothrow) SEntry[size_t(capacity)];
    if (!grown)
        return 1; // "memory error"
    for (int32_t i = 0; i < capacity_; ++i)
        grown[i] = entries_[i];
    for (int32_t i = capacity_; i < capacity; ++i) {
        grown[i].next = i + 1 < capacity ? i + 1 : -1;
        grown[i].previous = i > capacity_ ? i - 1 : -1;
    }
    delete[] entries_;
    entries_ = grown;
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
    const int32_t b = freeHead_;
    SEntry& e = entries_[b];
    freeHead_ = e.next;
    if (freeHead_ >= 0)
        entries_[freeHead_].previous = -1;
    e.msgClass = msgClass;
    e.commandId = commandId;
    e.userData = userData;
    e.used = true;
    e.next = usedHead_;
    e.previous = -1;
    if (usedHead_ >= 0)
        entries_[usedHead_].previous = b;
    usedHead_ = b;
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
    e.used = false;
    if (e.previous >= 0)
        entries_[e.previous].next = e.next;
    else
        usedHead_ = e.next;
    if (e.next >= 0)
        entries_[e.next].previous = e.previous;
    e.next = freeHead_;
    e.previous = -1;
    if (freeHead_ >= 0)
        entries_[freeHead_].previous = i;
    freeHead_ = i;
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
    if (handle - kFirstHandle >= uint32_t(capacity_))
        return 1;
    index = int32_t(handle - kFirstHandle);
    return 0;
}
