#include "fulcrum/core/SpoolSys.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemRecover.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/Timer.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Failures met during recovery and while writing everything reach the user at most once in
// this many ticks (3 seconds); one time is shared by both kinds of report.
constexpr uint32_t kReportInterval = 180;
std::atomic<uint32_t> gLastReport{0};
std::atomic<bool> gReported{false};

void ReportRarely(int32_t code)
{
    if (!FulcrumReportError_(code) || !HostPresent())
        return;
    const uint32_t now = CTimer::Ticks();
    if (gReported.load() && now - gLastReport.load() < kReportInterval)
        return;
    gLastReport.store(now);
    gReported.store(true);
    HostTell(code);
}

uint32_t* Counter(const CCFEntryParms* parms)
{
    return reinterpret_cast<uint32_t*>(parms->Par0());
}

CSubscriber* Sub(intptr_t identity)
{
    return reinterpret_cast<CSubscriber*>(identity);
}

int32_t Sign(int64_t d)
{
    return (d > 0) - (d < 0);
}

} // namespace

// --- CSpoolSys -----------------------------------------------------------------------------

CSpoolSys::CSpoolSys() = default;

CSpoolSys::CSpoolSys(CQuarnDataFile* file, CMemPool* pool, const CDynParms& chainParms, ESortBy sortBy,
                     bool joinRecovery, CCFProc recoveryProc, int32_t priority)
{
    Setup_(file, pool, chainParms, sortBy, joinRecovery, recoveryProc, priority);
}

CSpoolSys::CSpoolSys(const CSpoolSys&) : CBaseObject()
{
    Fatality_(__FILE__, __LINE__, "Copy of a spool system.");
}

CSpoolSys& CSpoolSys::operator=(const CSpoolSys&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a spool system.");
}

CSpoolSys::~CSpoolSys()
{
    // The chain went with its application when that is gone.
    if (recover_ && HostPresent())
        recover_->RemoveFromMRCF(reinterpret_cast<intptr_t>(this));
    delete chain_;
    chain_ = nullptr;
}

bool CSpoolSys::Setup_(CQuarnDataFile* file, CMemPool* pool, const CDynParms& chainParms, ESortBy sortBy,
                       bool joinRecovery, CCFProc recoveryProc, int32_t priority)
{
    pool_ = pool ? pool : CMemPool::Objects();
    file_ = file;
    sortBy_ = sortBy;
    valid_ = false;
    if (!file_ || !file_->IsOpen())
        return false;
    chain_ = new (std::nothrow) CCmFunction(chainParms, CMemPool::Objects());
    if (!chain_ || (!chain_->CMemBlock::IsValid() && chainParms.Prealloc() != 0))
        return false;
    if (joinRecovery) {
        CMemRecover* recover = HostMemRecover();
        if (!recover || !recover->SubscribeToMRCF(reinterpret_cast<intptr_t>(this),
                                                  recoveryProc ? recoveryProc : &MRCFProc, priority))
            return false;
        recover_ = recover;
    }
    valid_ = true;
    return true;
}

bool CSpoolSys::IsValid() const
{
    return valid_ && file_ && file_->IsOpen() && pool_ && pool_->IsValid();
}

void CSpoolSys::SetSortBy(ESortBy sortBy)
{
    sortBy_ = sortBy;
    unsorted_ = true;
}

CCFEntry* CSpoolSys::SubToEntry(const CSubscriber* sub) const
{
    return chain_ && sub ? chain_->IdToEntry(reinterpret_cast<intptr_t>(sub)) : nullptr;
}

bool CSpoolSys::SubscribeToSSCF(const CSubscriber* sub, CCFProc proc, int32_t priority)
{
    if (!chain_ || !sub)
        return false;
    const CCFEntry member(reinterpret_cast<intptr_t>(sub), proc ? proc : &SSCFProc, priority, 0);
    if (!chain_->AddMember(&member))
        return false;
    unsorted_ = true;
    return true;
}

bool CSpoolSys::RemoveFromSSCF(const CSubscriber* sub)
{
    CCFEntry* member = SubToEntry(sub);
    return member && chain_->RemoveMember(member);
}

bool CSpoolSys::GetSSCFSubscriberPriority(const CSubscriber* sub, int32_t& priority) const
{
    const CCFEntry* member = SubToEntry(sub);
    if (!member)
        return false;
    priority = member->CmFunc0();
    return true;
}

bool CSpoolSys::SetSSCFSubscriberPriority(const CSubscriber* sub, int32_t priority)
{
    CCFEntry* member = SubToEntry(sub);
    if (!member)
        return false;
    if (member->CmFunc0() != priority)
        unsorted_ = true;
    member->SetCmFunc0(priority);
    return true;
}

void CSpoolSys::UnsubscribeAll_()
{
    while (chain_ && chain_->Used() > 0) {
        CCFEntry* member = chain_->Item_(chain_->Used() - 1);
        CSubscriber* sub = Sub(member->Identity());
        const uint32_t before = chain_->Used();
        if (!sub->Unsubscribe() || chain_->Used() == before)
            chain_->RemoveMember(chain_->Item_(chain_->Used() - 1));
        if (sub->SystemPhy() == this)
            sub->SetSystemPhy(nullptr);
        if (sub->SystemLog() == this)
            sub->SetSystemLog(nullptr);
    }
}

bool CSpoolSys::RecoverMem(uint32_t& needed)
{
    if (needed == 0 || !chain_)
        return true;
    // A sort while the chain runs would make the run skip or repeat members.
    if (!chain_->Scanning()) {
        if (sortBy_ == kSortByAccess) {
            chain_->Sort(&AccessTimeSortP);
        } else if (sortBy_ == kSortByPriority && unsorted_) {
            chain_->Sort(&PrioritySortP);
            unsorted_ = false;
        }
    }
    const CCFEntryParms parms(0, kMemRecoverRecover, reinterpret_cast<intptr_t>(&needed));
    chain_->Execute(&parms);
    return true;
}

bool CSpoolSys::RecoverAllMem(uint32_t& freed)
{
    uint32_t needed = 0xFFFFFFFFu;
    if (chain_) {
        const CCFEntryParms parms(0, kMemRecoverRecover, reinterpret_cast<intptr_t>(&needed));
        chain_->Execute(&parms);
    }
    freed = 0xFFFFFFFFu - needed;
    return true;
}

bool CSpoolSys::RunTotal_(int32_t request, uint32_t& total)
{
    total = 0;
    if (chain_) {
        const CCFEntryParms parms(0, request, reinterpret_cast<intptr_t>(&total));
        chain_->Execute(&parms);
    }
    return true;
}

bool CSpoolSys::RecoverableMem(uint32_t& total)
{
    return RunTotal_(kMemRecoverRecoverable, total);
}

bool CSpoolSys::UsedMem(uint32_t& total)
{
    return RunTotal_(kMemRecoverUsed, total);
}

bool CSpoolSys::UsedLogicalMem(uint32_t& total)
{
    return RunTotal_(kMemRecoverUsedLogical, total);
}

bool CSpoolSys::WriteAll()
{
    if (!chain_)
        return true;
    const CCFEntryParms parms(0, kWriteAll, 0);
    return chain_->Execute(&parms) == 0;
}

int32_t CSpoolSys::MRCFProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* system = reinterpret_cast<CSpoolSys*>(identity);
    uint32_t* count = Counter(parms);
    if (!system || !count)
        return 0;
    uint32_t total = 0;
    switch (parms->Value()) {
    case kMemRecoverRecover:
        system->RecoverMem(*count);
        return *count == 0 ? 1 : 0;
    case kMemRecoverRecoverable:
        system->RecoverableMem(total);
        break;
    case kMemRecoverUsed:
        system->UsedMem(total);
        break;
    case kMemRecoverUsedLogical:
        system->UsedLogicalMem(total);
        break;
    default:
        return 0;
    }
    *count += total;
    return 0;
}

int32_t CSpoolSys::SSCFProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    CSubscriber* sub = Sub(identity);
    if (!sub)
        return 0;
    uint32_t* count = Counter(parms);
    switch (parms->Value()) {
    case kMemRecoverRecover:
        if (!count || !sub->CanBePurged())
            return 0;
        if (sub->Purge()) {
            *count -= std::min(sub->Size(), *count);
            return *count == 0 ? 1 : 0;
        }
        if (FulcrumReportError_(sub->SmResult()))
            ReportRarely(kErrOutOfMemory);
        return 0;
    case kMemRecoverRecoverable:
        if (count && sub->CanBePurged())
            *count += sub->Size();
        return 0;
    case kMemRecoverUsed:
        if (count && sub->IsAllocated())
            *count += sub->Size();
        return 0;
    case kMemRecoverUsedLogical:
        if (count)
            *count += sub->Size();
        return 0;
    case kWriteAll:
        if (sub->Write())
            return 0;
        ReportRarely(sub->SmResult());
        return 1;
    default:
        return 0;
    }
}

int32_t CSpoolSys::SubscriberSortP(const CCFEntry* a, const CCFEntry* b)
{
    return Sign(int64_t(a->Identity() > b->Identity()) - int64_t(a->Identity() < b->Identity()));
}

int32_t CSpoolSys::PrioritySortP(const CCFEntry* a, const CCFEntry* b)
{
    return Sign(int64_t(a->CmFunc0()) - int64_t(b->CmFunc0()));
}

int32_t CSpoolSys::AccessTimeSortP(const CCFEntry* a, const CCFEntry* b)
{
    const uint32_t x = Sub(a->Identity())->MostRecentAccess();
    const uint32_t y = Sub(b->Identity())->MostRecentAccess();
    return (x > y) - (x < y);
}

// --- CSpoolEnv -----------------------------------------------------------------------------

CSpoolEnv::CSpoolEnv(const CFileSp* spec, CMemPool* pool, const CDynParms& parms, ESortBy sortBy,
                     bool joinRecovery, CCFProc recoveryProc, int32_t priority)
{
    CFileSp where;
    if (spec)
        where = *spec;
    else if (CFileSp::MakeTemporarySpec(where) != kNoErr)
        return;
    ownFile_ = new (std::nothrow) CQuarnDataFile5(where);
    if (!ownFile_)
        return;
    int32_t error = ownFile_->Open(CFile::kPermReadWrite, nullptr);
    if (error == kErrFileNotFound) {
        const CDynParms directory(parms.Prealloc() * 2, parms.ExpandF() * 2);
        error = ownFile_->Create(directory, kCreator, kFileType, nullptr);
        if (error == kNoErr) {
            autoDelete_ = true;
            error = ownFile_->Open(CFile::kPermReadWrite, nullptr);
        }
    }
    if (error != kNoErr) {
        if (autoDelete_)
            (void)ownFile_->Delete();
        delete ownFile_;
        ownFile_ = nullptr;
        return;
    }
    Setup_(ownFile_, pool, parms, sortBy, joinRecovery, recoveryProc, priority);
    constructed_ = true;
}

CSpoolEnv::CSpoolEnv(const CSpoolEnv&) : CSpoolSys()
{
    Fatality_(__FILE__, __LINE__, "Copy of a spool environment.");
}

CSpoolEnv& CSpoolEnv::operator=(const CSpoolEnv&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a spool environment.");
}

CSpoolEnv::~CSpoolEnv()
{
    // Subscribers that outlive their environment must not point into its closed file.
    UnsubscribeAll_();
    if (!constructed_)
        return;
    ownFile_->Close();
    if (autoDelete_)
        (void)ownFile_->Delete();
    delete ownFile_;
    ownFile_ = nullptr;
}

bool CSpoolEnv::IsValid() const
{
    return constructed_ && CSpoolSys::IsValid();
}

bool CSpoolEnv::Subscribe(CSubscriber* sub, CSuParms& parms)
{
    if (!sub || !sub->IsValid())
        return false;
    if (!sub->Link(GetQuarnDataFile(), parms.StorageP()))
        return false;
    if (!SubscribeToSSCF(sub, parms.SSCFProc(), parms.Priority())) {
        sub->Unlink(true);
        sub->setError(kErrOutOfMemory);
        return false;
    }
    return true;
}

bool CSpoolEnv::Unsubscribe(CSubscriber* sub)
{
    if (!RemoveFromSSCF(sub))
        return false;
    return sub->Unlink(true);
}

// --- CDiscardEnv ---------------------------------------------------------------------------

CDiscardEnv::~CDiscardEnv()
{
    UnsubscribeAll_();
}

bool CDiscardEnv::Subscribe(CSubscriber* sub, const CSuParms& parms)
{
    if (!sub || !sub->IsValid())
        return false;
    return SubscribeToSSCF(sub, parms.SSCFProc(), parms.Priority());
}
