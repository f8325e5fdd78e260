#include "fulcrum/appl/XTModulesMgr.h"

#include <new>

int32_t CXTModulesMgr::RegisterModule(const SRegisterInfo& module, SModuleInfo& info)
{
    if (auto it = modules_.find(module); it != modules_.end()) {
        info = *it->second;
        return 0;
    }
    auto* record = new (std::nothrow) SModuleInfo;
    if (!record)
        return 1; // "Memory error"
    if (GetNewMsgClass(record->msgClass) != 0) {
        delete record;
        return 1; // "unable to get msg class"
    }
    modules_.emplace(module, record);
    info = *record;
    return 0;
}

int32_t CXTModulesMgr::UnregisterModule(const SRegisterInfo& module)
{
    auto it = modules_.find(module);
    if (it == modules_.end())
        return 1; // "unable to find module information"
    delete it->second;
    modules_.erase(it);
    return 0;
}

int32_t CXTModulesMgr::GetNewMsgClass(uint32_t& msgClass)
{
    if (!wrapped_) {
        msgClass = nextClass_;
        if (msgClass >= kLastClass)
            wrapped_ = 1;
        nextClass_ = Successor_(msgClass);
        return 0;
    }
    const uint32_t start = nextClass_;
    uint32_t candidate = start;
    do {
        if (!CheckIfMsgClassUsed(candidate)) {
            msgClass = candidate;
            nextClass_ = Successor_(candidate);
            return 0;
        }
        candidate = Successor_(candidate);
    } while (candidate != start);
    return 1; // "no more message class available"
}

bool CXTModulesMgr::CheckIfMsgClassUsed(const uint32_t& msgClass) const
{
    for (const auto& [module, info] : modules_) {
        if (info->msgClass == msgClass)
            return true;
    }
    return false;
}

void CXTModulesMgr::ClearModulesInfoMap()
{
    for (auto& [module, info] : modules_)
        delete info;
    modules_.clear();
}
