#pragma once
// The memory-recovery chain: it is a memory pool's recovery procedure and, when the pool
// runs short, asks its members (the spool systems) to free memory in priority order.
//
// Requests sent down the chain (class 0, Par0 points to a uint32_t byte count):
//   0 recover       Par0: bytes still needed; a member lowers it and answers non-zero at 0
//   1 recoverable   Par0: running total of bytes the members could free now
//   2 used          Par0: running total of bytes the members hold in memory
//   3 used logical  Par0: running total of bytes they would hold with everything in memory

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/MemPool.h"

#include <cstdint>

enum : int32_t {
    kMemRecoverRecover = 0,
    kMemRecoverRecoverable = 1,
    kMemRecoverUsed = 2,
    kMemRecoverUsedLogical = 3,
};

class CMemRecover : public CCmFunction {
public:
    // Builds the member table in tablePool (null: the global pool) and, when it is valid,
    // becomes target's recovery procedure.
    CMemRecover(CMemPool* target, const CDynParms& parms = CDynParms(0, 8), CMemPool* tablePool = nullptr);
    ~CMemRecover() override;
    CMemRecover(const CMemRecover&) = delete;
    CMemRecover& operator=(const CMemRecover&) = delete;

    // The pool's recovery procedure; userData names the chain.
    static void MemPoolRecv(uint32_t& needed, char* unused, int32_t userData);

    bool SubscribeToMRCF(intptr_t identity, CCFProc proc, int32_t priority)
    {
        return SubscribeWithPriority_(identity, proc, priority);
    }
    bool IsMRCFSubscriber(intptr_t identity) const { return MRCFIdToEntry(identity) != nullptr; }
    bool RemoveFromMRCF(intptr_t identity) { return RemoveIdentity_(identity); }
    bool GetMRCFSubscriberPriority(intptr_t identity, int32_t& priority) const
    {
        return GetPriority_(identity, priority);
    }
    bool SetMRCFSubscriberPriority(intptr_t identity, int32_t priority) { return SetPriority_(identity, priority); }

    bool MRCFUnsorted() const { return unsorted_; }
    void SetMRCFUnsorted() { unsorted_ = true; }
    void SetMRCFSorted() { unsorted_ = false; }
    CMemPool* TargetPool() const { return target_; }
    bool IsValid() const { return CMemBlock::IsValid() && target_ && target_->IsValid(); }

    // Asks the members, in priority order, for needed bytes; needed comes back lowered by
    // what they freed.
    bool RecoverMem(uint32_t& needed);
    // Asks every member to free all it can; freed is the total.
    bool RecoverAllMem(uint32_t& freed);
    bool RecoverableMem(uint32_t& total);
    bool UsedMem(uint32_t& total);
    bool UsedLogicalMem(uint32_t& total);

protected:
    CCFEntry* MRCFIdToEntry(intptr_t identity) const { return IdToEntry(identity); }

private:
    bool RunTotal(int32_t request, uint32_t& total);

    CMemPool* target_;
    int32_t slot_ = 0;
};
