#pragma once
// Spool systems: a composite file together with the spooled blocks (subscribers) that live in
// it. Each subscriber is a member of the system's subscriber chain, whose member procedure
// answers memory-recovery requests for that block; the system itself is a member of the
// application's memory-recovery chain and purges its least recently used blocks (or those of
// smallest priority) when the pool runs short.
//
// CSpoolEnv keeps its blocks in a scratch composite file that it creates (and then deletes);
// CDiscardEnv also takes subscribers that have no file at all, whose contents are dropped when
// purged and rebuilt when held again.
//
// Requests on a subscriber chain (class 0, Par0 points to a uint32_t):
//   0 recover, 1 recoverable, 2 used, 3 used logical  as on the memory-recovery chain
//   1003 write all                                   a member that cannot write stops the run

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Subscriber.h"

#include <cstdint>

class CFileSp;
class CMemPool;
class CMemRecover;
class CQuarnDataFile;
class CQuarnDataFile5;

class CSpoolSys : public CBaseObject {
public:
    enum ESortBy : int32_t { kSortByAccess = 0, kSortByPriority = 1 };
    enum ESystemId : int32_t { kDiscardEnvId = 0, kSpoolEnvId = 1, kResourceEnvId = 2 };
    enum : int32_t { kWriteAll = 1003 };
    static constexpr int32_t kDefaultPriority = 0x3FFFFFFF;

    CSpoolSys(CQuarnDataFile* file, CMemPool* pool, const CDynParms& chainParms = CDynParms(64, 64),
              ESortBy sortBy = kSortByAccess, bool joinRecovery = true, CCFProc recoveryProc = &MRCFProc,
              int32_t priority = kDefaultPriority);
    CSpoolSys(const CSpoolSys&);
    CSpoolSys& operator=(const CSpoolSys&);
    ~CSpoolSys() override;

    virtual ESortBy SortBy() const { return sortBy_; }
    virtual void SetSortBy(ESortBy sortBy);
    virtual void SetUnsorted() { unsorted_ = true; }
    virtual void SetSorted() { unsorted_ = false; }
    virtual bool Unsorted() const { return unsorted_; }
    virtual bool IsSSCFSubscriber(const CSubscriber* sub) const { return SubToEntry(sub) != nullptr; }
    virtual bool SubscribeToSSCF(const CSubscriber* sub, CCFProc proc, int32_t priority);
    virtual bool RemoveFromSSCF(const CSubscriber* sub);
    virtual bool GetSSCFSubscriberPriority(const CSubscriber* sub, int32_t& priority) const;
    virtual bool SetSSCFSubscriberPriority(const CSubscriber* sub, int32_t priority);
    virtual ESystemId Identify() const = 0;
    virtual bool Subscribe(CSubscriber* sub, CSuParms& parms) = 0;
    virtual bool Unsubscribe(CSubscriber* sub) = 0;
    // Purges unheld blocks until needed bytes are free (needed comes back lowered).
    virtual bool RecoverMem(uint32_t& needed);
    virtual bool RecoverAllMem(uint32_t& freed);
    virtual bool RecoverableMem(uint32_t& total);
    virtual bool UsedMem(uint32_t& total);
    virtual bool UsedLogicalMem(uint32_t& total);
    // Writes every block; false when one could not be written (the rest are not tried).
    virtual bool WriteAll();
    virtual CMemPool* Pool() const { return pool_; }
    virtual CQuarnDataFile* GetQuarnDataFile() const { return file_; }
    virtual CCmFunction* SubscribersCF() const { return chain_; }

    // Valid, the file open and the pool valid.
    bool IsValid() const;

    // The system's member procedure on the application's memory-recovery chain.
    static int32_t MRCFProc(intptr_t system, const CCFEntryParms* parms, CCFEntryData* data);
    static CCFProc DefaultMRCF() { return &MRCFProc; }
    // A subscriber's default member procedure on its system's chain.
    static int32_t SSCFProc(intptr_t subscriber, const CCFEntryParms* parms, CCFEntryData* data);

    static int32_t SubscriberSortP(const CCFEntry* a, const CCFEntry* b);
    static int32_t PrioritySortP(const CCFEntry* a, const CCFEntry* b);
    // Oldest access stamp first.
    static int32_t AccessTimeSortP(const CCFEntry* a, const CCFEntry* b);

protected:
    // An invalid system, for kinds that set themselves up later.
    CSpoolSys();
    bool Setup_(CQuarnDataFile* file, CMemPool* pool, const CDynParms& chainParms, ESortBy sortBy,
                bool joinRecovery, CCFProc recoveryProc, int32_t priority);
    CCFEntry* SubToEntry(const CSubscriber* sub) const;
    // Every remaining subscriber leaves the system (through its own Unsubscribe).
    void UnsubscribeAll_();

private:
    bool RunTotal_(int32_t request, uint32_t& total);

    CMemPool* pool_ = nullptr;
    CQuarnDataFile* file_ = nullptr;
    CCmFunction* chain_ = nullptr;
    ESortBy sortBy_ = kSortByAccess;
    // The recovery chain the system joined, if any.
    CMemRecover* recover_ = nullptr;
    bool unsorted_ = false;
    bool valid_ = false;
};

class CSpoolEnv : public CSpoolSys {
public:
    static constexpr const char* kCreator = "Fulc";
    static constexpr const char* kFileType = ".tmp";

    // Opens the composite file at spec (a new temporary one when null), creating it when it
    // does not exist; a file the environment created is deleted with it.
    CSpoolEnv(const CFileSp* spec, CMemPool* pool, const CDynParms& parms = CDynParms(64, 64),
              ESortBy sortBy = kSortByAccess, bool joinRecovery = true, CCFProc recoveryProc = &MRCFProc,
              int32_t priority = kDefaultPriority);
    CSpoolEnv(const CSpoolEnv&);
    CSpoolEnv& operator=(const CSpoolEnv&);
    ~CSpoolEnv() override;

    ESystemId Identify() const override { return kSpoolEnvId; }
    // Links the subscriber to two new slots and adds it to the chain.
    bool Subscribe(CSubscriber* sub, CSuParms& parms) override;
    // Takes it off the chain and frees its slots.
    bool Unsubscribe(CSubscriber* sub) override;
    virtual bool AutoDelete() const { return autoDelete_; }
    virtual void SetAutoDelete(bool on) { autoDelete_ = on; }

    bool IsValid() const;

private:
    CQuarnDataFile5* ownFile_ = nullptr;
    bool constructed_ = false;
    bool autoDelete_ = false;
};

class CDiscardEnv : public CSpoolEnv {
public:
    using CSpoolEnv::CSpoolEnv;
    ~CDiscardEnv() override;

    ESystemId Identify() const override { return kDiscardEnvId; }
    using CSpoolEnv::Subscribe;
    // Adds the subscriber to the chain without linking it to any slot.
    virtual bool Subscribe(CSubscriber* sub, const CSuParms& parms);
    // Takes it off the chain; it stays as it is otherwise.
    bool Unsubscribe(CSubscriber* sub) override { return RemoveFromSSCF(sub); }
};
