#pragma once
// The command-identity table of the widget layer: every command (a message class and a
// command identity) gets a handle 0xFF000000 + index, used as the identifier of menu items
// and turned back into a command message when the choice comes in.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"

#include <cstdint>

class CXTCmdIDMgr : public CBaseObject {
public:
    static constexpr uint32_t kFirstHandle = 0xFF000000u;
    static constexpr uint32_t kMaxEntries = 0xFFFFF0u;

    CXTCmdIDMgr() = default;
    ~CXTCmdIDMgr() override;
    CXTCmdIDMgr(const CXTCmdIDMgr&) = delete;
    CXTCmdIDMgr& operator=(const CXTCmdIDMgr&) = delete;

    // 0 and the new handle; 1 when the table cannot grow.
    int32_t AddCommandID(const uint32_t& msgClass, const uint32_t& commandId, void* userData, uint32_t& handle);
    // 1 without a table, 16 for a handle below 0xFF000000, 1 for an index beyond the table.
    int32_t GetMsgClass(const uint32_t& handle, uint32_t& msgClass) const;
    int32_t GetCommandID(const uint32_t& handle, uint32_t& commandId) const;

    bool HasTable() const { return entries_ != nullptr; }
    uint32_t Capacity() const { return entries_ ? entries_->Used() : 0; }

private:
    struct SEntry {
        uint32_t msgClass;
        uint32_t commandId;
        void* userData; // not owned
    };
    int32_t Find(uint32_t handle, const SEntry*& entry) const;

    CDynTable<SEntry>* entries_ = nullptr;
};
