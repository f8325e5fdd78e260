/*
 * Moves timer records between a free list and a used list by relinking indices, so neither adding
 * nor removing shifts a record. AddTimer takes the head of the free list and grows the array only
 * when that list is empty; RemoveTimer pushes the record back to its front. The object holds the
 * head index of both lists, and a head record has previous -1. The getters check a handle against
 * the array bounds alone, so they also answer for a released record, with a null target.
 */
#include "fulcrum/appl/XTTimerMgr.h"

#include <new>

CXTTimerMgr::~CXTTimerMgr()
{
    delete[] records_;
}

int32_t CXTTimerMgr::IndexOf_(int32_t handle) const
{
    if (!records_ || handle < 1 || handle > capacity_)
        return -1;
    // Handle 1 is index 0; with a capacity of 10, handle 10 is index 9 while 11 gives -1.
    return handle - 1;
}

int32_t CXTTimerMgr::ResizeTimerInfoArray()
{
    if (freeHead_ != -1)
        return 1;
    const int32_t capacity = capacity_ + kGrowth;
    // Until the copy is complete the old array stays in place, so a failed allocation leaves the
    // existing handles usable.
    auto* records = new (std::nothrow) STimerInfo[size_t(capacity)];
    if (!records)
        return 1; // "memory error"
    for (int32_t i = 0; i < capacity_; ++i)
        records[i] = records_[i];
    // Growth from 10 to 20 links records 10 to 19 into a chain, 10 with previous -1 and 19 with
    // next -1. It can be the whole free list because the old one was empty.
    for (int32_t i = capacity_; i < capacity; ++i) {
        records[i] = STimerInfo{};
        records[i].previous = i == capacity_ ? -1 : i - 1;
        records[i].next = i + 1 == capacity ? -1 : i + 1;
    }
    delete[] records_;
    records_ = records;
    freeHead_ = capacity_;
    capacity_ = capacity;
    return 0;
}

int32_t CXTTimerMgr::AddTimer(CMsgTarget* target, uint32_t timerId, void* userData, int32_t& handle)
{
    if (!target)
        return 16;
    handle = 0;
    if (freeHead_ == -1 && ResizeTimerInfoArray() != 0)
        return 1; // "unable to resize the array"
    if (freeHead_ == -1)
        return 1; // "no free blocks"
    const int32_t b = freeHead_;
    STimerInfo& r = records_[b];
    freeHead_ = r.next;
    if (freeHead_ != -1)
        records_[freeHead_].previous = -1;
    r.target = target;
    r.timerId = timerId;
    r.userData = userData;
    r.next = inUseHead_;
    r.previous = -1;
    if (inUseHead_ != -1)
        records_[inUseHead_].previous = b;
    inUseHead_ = b;
    handle = b + 1;
    return 0;
}

int32_t CXTTimerMgr::RemoveTimer(int32_t handle)
{
    const int32_t b = IndexOf_(handle);
    if (b < 0)
        return 16;
    // Only a record of the used list may be unlinked: a free one would corrupt both lists.
    bool inUse = false;
    for (int32_t i = inUseHead_; i != -1 && !inUse; i = records_[i].next)
        inUse = i == b;
    if (!inUse)
        return 16;
    STimerInfo& r = records_[b];
    if (r.previous != -1)
        records_[r.previous].next = r.next;
    else
        inUseHead_ = r.next;
    if (r.next != -1)
        records_[r.next].previous = r.previous;
    r.target = nullptr; // a late message of a removed timer finds no one to go to
    r.next = freeHead_;
    r.previous = -1;
    if (freeHead_ != -1)
        records_[freeHead_].previous = b;
    freeHead_ = b;
    return 0;
}

int32_t CXTTimerMgr::IndexFromTimerID(const CMsgTarget* target, uint32_t timerId) const
{
    if (!records_)
        return -1;
    for (int32_t i = inUseHead_; i != -1; i = records_[i].next) {
        if (records_[i].target == target && records_[i].timerId == timerId)
            return i;
    }
    return -1;
}

int32_t CXTTimerMgr::GetMsgTarget(int32_t handle, CMsgTarget*& target) const
{
    target = nullptr;
    if (!records_)
        return 1;
    const int32_t b = IndexOf_(handle);
    if (b < 0)
        return 16;
    target = records_[b].target;
    return 0;
}

int32_t CXTTimerMgr::GetTimerID(int32_t handle, uint32_t& timerId) const
{
    if (!records_)
        return 1;
    const int32_t b = IndexOf_(handle);
    if (b < 0)
        return 16;
    timerId = records_[b].timerId;
    return 0;
}

int32_t CXTTimerMgr::GetUserData(int32_t handle, void*& userData) const
{
    if (!records_)
        return 1;
    const int32_t b = IndexOf_(handle);
    if (b < 0)
        return 16;
    userData = records_[b].userData;
    return 0;
}
