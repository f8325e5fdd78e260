#pragma once
// The timers of one widget window: a table that maps the small handles given to the window's
// system timers back to the widget-layer target and the caller's own timer identifier. Free
// and used records form two doubly linked lists inside one array that grows by ten records;
// a handle is the record's index plus 1 (0 is no timer) and stays valid while the array grows.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>

class CMsgTarget;

class CXTTimerMgr : public CBaseObject {
public:
    static constexpr int32_t kGrowth = 10;

    // A timer record; the links are indices, -1 ending a list.
    struct STimerInfo {
        CMsgTarget* target = nullptr; // not owned
        uint32_t timerId = 0;         // the caller's, delivered back in the timer message
        void* userData = nullptr;
        int32_t next = -1;
        int32_t previous = -1;
    };

    CXTTimerMgr() = default;
    ~CXTTimerMgr() override;
    CXTTimerMgr(const CXTTimerMgr&) = delete;
    CXTTimerMgr& operator=(const CXTTimerMgr&) = delete;

    // 16 for a null target; 1 when the array cannot grow. The handle is 0 on failure.
    int32_t AddTimer(CMsgTarget* target, uint32_t timerId, void* userData, int32_t& handle);
    // 16 for handle 0, a handle past the array, no array or a handle not in use. The record
    // becomes the next one AddTimer takes.
    int32_t RemoveTimer(int32_t handle);
    // The index of the newest timer of the target with that identifier; -1 for none.
    int32_t IndexFromTimerID(const CMsgTarget* target, uint32_t timerId) const;
    // 1 without an array, 16 for a handle outside it.
    int32_t GetMsgTarget(int32_t handle, CMsgTarget*& target) const;
    int32_t GetTimerID(int32_t handle, uint32_t& timerId) const;
    int32_t GetUserData(int32_t handle, void*& userData) const;

    int32_t Capacity() const { return capacity_; }
    int32_t FreeHead() const { return freeHead_; }
    int32_t InUseHead() const { return inUseHead_; }

protected:
    // Grows the array by ten free records; refused (1) while free records remain.
    int32_t ResizeTimerInfoArray();

private:
    // The index of a handle inside the array, or -1.
    int32_t IndexOf_(int32_t handle) const;

    STimerInfo* records_ = nullptr; // owned
    int32_t capacity_ = 0;
    int32_t freeHead_ = -1;
    int32_t inUseHead_ = -1;
};
