#pragma once
// The command-identity table of the widget layer: every command (a message class and a
// command identity) gets a handle 0xFF000000 + index, used as the identifier of menu items
// and turned back into a command message when the choice comes in. Entries in use and free
// entries form two lists through the table; a removed entry is the next one given out.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>
#include <vector>

class CXTCmdIDMgr : public CBaseObject {
public:
    static constexpr uint32_t kFirstHandle = 0xFF000000u;
    static constexpr int32_t kMaxIndex = 0xFFFFEF;
    static constexpr int32_t kMaxEntries = 0xFFFFF0;
    static constexpr int32_t kGrowth = 10;

    CXTCmdIDMgr() = default;
    ~CXTCmdIDMgr() override;
    CXTCmdIDMgr(const CXTCmdIDMgr&) = delete;
    CXTCmdIDMgr& operator=(const CXTCmdIDMgr&) = delete;

    // 0 and the new handle; 1 (handle 0) when the table cannot grow.
    int32_t AddCommandID(const uint32_t& msgClass, const uint32_t& commandId, void* userData, uint32_t& handle);
    // The checks of every handle: 1 without a table, 16 for a handle below 0xFF000000, 1 for an
    // index beyond the table.
    int32_t RemoveCommandID(const uint32_t& handle);
    // The entry's values, whether it is in use or not.
    int32_t GetMsgClass(const uint32_t& handle, uint32_t& msgClass) const;
    int32_t GetCommandID(const uint32_t& handle, uint32_t& commandId) const;

    bool HasTable() const { return entries_ != nullptr; }
    uint32_t Capacity() const { return uint32_t(capacity_); }

protected:
    // kGrowth more free entries; only when no entry is free.
    int32_t ResizeCmdIDInfoArray();
    int32_t CreateHandleFromIndex(const int32_t& index, uint32_t& handle) const;
    int32_t GetIndexFromHandle(const uint32_t& handle, int32_t& index) const;

private:
    struct SEntry {
        uint32_t msgClass = 0;
        uint32_t commandId = 0;
        void* userData = nullptr; // not owned
        int32_t next = -1;
        int32_t previous = -1;
        bool used = false; // on the list of entries in use
    };

    std::vector<SEntry> store_;
    SEntry* entries_ = nullptr; // store_'s entries; null until the first command
    int32_t capacity_ = 0;
    int32_t freeHead_ = -1;
    int32_t usedHead_ = -1;
};
