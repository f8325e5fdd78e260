#include "fulcrum/core/MemRecover.h"

#include <mutex>

namespace {

// The pool hands its recovery procedure a 32-bit word of user data, too narrow for an
// address: a chain is named by its slot number here instead.
constexpr int32_t kSlots = 64;
CMemRecover* gChains[kSlots];
std::mutex gChainsLock;

int32_t TakeSlot(CMemRecover* chain)
{
    std::lock_guard<std::mutex> lock(gChainsLock);
    for (int32_t i = 0; i < kSlots; ++i) {
        if (!gChains[i]) {
            gChains[i] = chain;
            return i + 1;
        }
    }
    return 0;
}

void FreeSlot(int32_t slot)
{
    std::lock_guard<std::mutex> lock(gChainsLock);
    if (slot > 0 && slot <= kSlots)
        gChains[slot - 1] = nullptr;
}

CMemRecover* ChainInSlot(int32_t slot)
{
    std::lock_guard<std::mutex> lock(gChainsLock);
    return slot > 0 && slot <= kSlots ? gChains[slot - 1] : nullptr;
}

} // namespace

CMemRecover::CMemRecover(CMemPool* target, const CDynParms& parms, CMemPool* tablePool)
    : CCmFunction(parms, tablePool), target_(target)
{
    if (!CMemBlock::IsValid() || !target_ || !target_->IsValid())
        return;
    slot_ = TakeSlot(this);
    if (slot_ == 0)
        return;
    target_->SetRecoveryProc(&MemPoolRecv);
    target_->SetRecoveryProcUserData(slot_);
}

CMemRecover::~CMemRecover()
{
    if (slot_ != 0 && target_ && target_->IsValid() && target_->GetRecoveryProc() == &MemPoolRecv &&
        target_->RecoveryProcUserData() == slot_) {
        target_->SetRecoveryProc(nullptr);
        target_->SetRecoveryProcUserData(0);
    }
    FreeSlot(slot_);
}

void CMemRecover::MemPoolRecv(uint32_t& needed, char*, int32_t userData)
{
    if (CMemRecover* chain = ChainInSlot(userData))
        chain->RecoverMem(needed);
}

bool CMemRecover::RecoverMem(uint32_t& needed)
{
    if (needed == 0)
        return true;
    SortIfUnsorted_();
    const CCFEntryParms parms(0, kMemRecoverRecover, reinterpret_cast<intptr_t>(&needed));
    Execute(&parms);
    return true;
}

bool CMemRecover::RecoverAllMem(uint32_t& freed)
{
    uint32_t needed = 0xFFFFFFFFu;
    const CCFEntryParms parms(0, kMemRecoverRecover, reinterpret_cast<intptr_t>(&needed));
    Execute(&parms);
    freed = 0xFFFFFFFFu - needed;
    return true;
}

bool CMemRecover::RunTotal(int32_t request, uint32_t& total)
{
    total = 0;
    const CCFEntryParms parms(0, request, reinterpret_cast<intptr_t>(&total));
    Execute(&parms);
    return true;
}

bool CMemRecover::RecoverableMem(uint32_t& total)
{
    return RunTotal(kMemRecoverRecoverable, total);
}

bool CMemRecover::UsedMem(uint32_t& total)
{
    return RunTotal(kMemRecoverUsed, total);
}

bool CMemRecover::UsedLogicalMem(uint32_t& total)
{
    return RunTotal(kMemRecoverUsedLogical, total);
}
