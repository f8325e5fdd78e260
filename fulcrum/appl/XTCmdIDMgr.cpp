#include "fulcrum/appl/XTCmdIDMgr.h"

CXTCmdIDMgr::~CXTCmdIDMgr()
{
    delete entries_;
}

int32_t CXTCmdIDMgr::AddCommandID(const uint32_t& msgClass, const uint32_t& commandId, void* userData,
                                  uint32_t& handle)
{
    if (!entries_) {
        entries_ = new CDynTable<SEntry>(CDynParms(16, 16));
        if (!entries_->IsValid()) {
            delete entries_;
            entries_ = nullptr;
            return 1;
        }
    }
    if (entries_->Used() >= kMaxEntries)
        return 1;
    const SEntry entry{msgClass, commandId, userData};
    if (!entries_->Grow(&entry, 1))
        return 1;
    handle = kFirstHandle + (entries_->Used() - 1);
    return 0;
}

int32_t CXTCmdIDMgr::Find(uint32_t handle, const SEntry*& entry) const
{
    if (!entries_)
        return 1;
    if (handle < kFirstHandle)
        return 16;
    const uint32_t index = handle - kFirstHandle;
    if (index >= entries_->Used())
        return 1;
    entry = entries_->Item_(index);
    return 0;
}

int32_t CXTCmdIDMgr::GetMsgClass(const uint32_t& handle, uint32_t& msgClass) const
{
    const SEntry* e = nullptr;
    const int32_t r = Find(handle, e);
    if (r == 0)
        msgClass = e->msgClass;
    return r;
}

int32_t CXTCmdIDMgr::GetCommandID(const uint32_t& handle, uint32_t& commandId) const
{
    const SEntry* e = nullptr;
    const int32_t r = Find(handle, e);
    if (r == 0)
        commandId = e->commandId;
    return r;
}
