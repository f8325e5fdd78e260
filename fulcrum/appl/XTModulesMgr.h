#pragma once
// Message classes for modules: a module registers with its 16-byte identifier and gets a
// class of its own from 3 to 0x0FFFFFFF (1 is the framework's, 0 and 2 are never given out).
// After the classes once ran out, a class is given out again only when no module holds it.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/XPUUID.h"

#include <cstdint>
#include <map>

class CXTModulesMgr : public CBaseObject {
public:
    static constexpr uint32_t kFirstClass = 3;
    static constexpr uint32_t kLastClass = 0x0FFFFFFF;

    // A module's identifier; ordered by its 16 bytes as unsigned bytes.
    struct SRegisterInfo {
        CXPUUID id;
        friend bool operator<(const SRegisterInfo& a, const SRegisterInfo& b) { return a.id < b.id; }
    };
    struct SModuleInfo {
        uint32_t msgClass = 0;
        uint32_t reserved = 0; // always 0
    };

    CXTModulesMgr() = default;
    ~CXTModulesMgr() override { ClearModulesInfoMap(); }
    CXTModulesMgr(const CXTModulesMgr&) = delete;
    CXTModulesMgr& operator=(const CXTModulesMgr&) = delete;

    // The module's record, made with a new class when the module is new; 1 when no class is left.
    int32_t RegisterModule(const SRegisterInfo& module, SModuleInfo& info);
    // 1 for a module that is not registered.
    int32_t UnregisterModule(const SRegisterInfo& module);

protected:
    int32_t GetNewMsgClass(uint32_t& msgClass);
    bool CheckIfMsgClassUsed(const uint32_t& msgClass) const;
    void ClearModulesInfoMap();

    // The next class to try (tests start near the end of the classes).
    void SetNextClass_(uint32_t next) { nextClass_ = next; }

private:
    static uint32_t Successor_(uint32_t c) { return c >= kLastClass ? kFirstClass : c + 1; }

    std::map<SRegisterInfo, SModuleInfo*> modules_;
    uint32_t nextClass_ = kFirstClass;
    uint8_t wrapped_ = 0;
};
