#pragma once
// CSubscriber: a spooled block that belongs to a spool system, as a member of the system's
// subscriber chain. CSuCreation carries the system and size a subscriber is made with;
// CSuParms says how it joins its system.

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/SpoolMem.h"

#include <cstdint>

class CSpoolSys;

class CSuCreation : public CBaseObject {
public:
    CSuCreation(CSpoolSys* system, uint32_t size) : system_(system), size_(size) {}
    CSuCreation(const CSuCreation& other) : CBaseObject(), system_(other.system_), size_(other.size_) {}
    CSuCreation& operator=(const CSuCreation& other)
    {
        system_ = other.system_;
        size_ = other.size_;
        return *this;
    }

    CSpoolSys* System() const { return system_; }
    void SetSystem(CSpoolSys* system) { system_ = system; }
    uint32_t Size() const { return size_; }
    void SetSize(uint32_t size) { size_ = size; }

private:
    CSpoolSys* system_;
    uint32_t size_;
};

class CSuParms : public CBaseObject {
public:
    // The priority of a subscriber on its system's chain unless one is given.
    static constexpr int32_t kDefaultPriority = 0x3FFFFFFF;

    // Null procedures stand for CSpoolMem::StorageP and CSpoolSys::SSCFProc.
    CSuParms(bool restore = false, const CResRef& ref = CResRef(), const CSmRef& slots = CSmRef(),
             CSpoolMem::StorageProcT storage = nullptr, CCFProc member = nullptr,
             int32_t priority = kDefaultPriority);
    CSuParms(const CSuParms& other) = default;
    CSuParms& operator=(const CSuParms& other) = default;

    bool Restore() const { return restore_; }
    void SetRestore(bool on) { restore_ = on; }
    const CResRef& Reference() const { return ref_; }
    void SetReference(const CResRef& ref) { ref_ = ref; }
    const CSmRef& SmReference() const { return slots_; }
    void SetSmReference(const CSmRef& slots) { slots_ = slots; }
    CSpoolMem::StorageProcT StorageP() const { return storage_; }
    void SetStorageP(CSpoolMem::StorageProcT proc) { storage_ = proc ? proc : &CSpoolMem::StorageP; }
    CCFProc SSCFProc() const { return member_; }
    void SetSSCFProc(CCFProc proc);
    int32_t Priority() const { return priority_; }
    void SetPriority(int32_t priority) { priority_ = priority; }

private:
    bool restore_;
    CResRef ref_;
    CSmRef slots_;
    CSpoolMem::StorageProcT storage_;
    CCFProc member_;
    int32_t priority_;
};

class CSubscriber : public CSpoolMem {
public:
    // A block of the creation's size on the system's pool, not subscribed.
    explicit CSubscriber(const CSuCreation& creation);
    // The same, subscribed with parms unless the system is a resource environment (whose
    // subscribers join through the environment's own operations).
    CSubscriber(const CSuCreation& creation, CSuParms& parms);
    CSubscriber(const CSubscriber&);
    CSubscriber& operator=(const CSubscriber&);
    ~CSubscriber() override;

    // Leaves the current system and joins another; refused for a held or linked subscriber.
    virtual bool MoveToSystem(CSpoolSys* system, bool alsoLogical);
    virtual bool Subscribe(CSuParms& parms);
    virtual bool Unsubscribe();

    // Only between subscribers of the same systems and the same subscribed state.
    bool Swap(CSubscriber& other);
    bool Swap(CSpoolMem&);

    void LinkResourceRef(const CResRef& ref)
    {
        ref_ = ref;
        hasResLink_ = true;
    }
    void UnlinkResourceRef() { hasResLink_ = false; }
    const CResRef& ResourceRef() const { return ref_; }
    bool HasResourceLink() const { return hasResLink_; }
    CSpoolSys* SystemLog() const { return logical_; }
    void SetSystemLog(CSpoolSys* system) { logical_ = system; }
    CSpoolSys* SystemPhy() const { return physical_; }
    void SetSystemPhy(CSpoolSys* system) { physical_ = system; }
    bool DoesSubscribe() const { return subscribed_; }
    bool IsValid() const { return valid_ && CSpoolMem::IsValid(); }

protected:
    // Leaves the system and unlinks while the derived object is still whole, so that its
    // storage procedure can describe it; the base destructors then find nothing to do.
    void Retire_();
    // For systems that subscribe their own tables without going through Subscribe.
    void SetSubscribed_(bool on) { subscribed_ = on; }

private:
    bool SubscribeGlobal_(CSuParms& parms);

    CSpoolSys* physical_;
    CSpoolSys* logical_;
    CResRef ref_;
    bool hasResLink_ = false;
    bool subscribed_ = false;
    bool valid_ = false;
};
