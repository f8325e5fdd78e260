#include "fulcrum/core/Subscriber.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"

CSuParms::CSuParms(bool restore, const CResRef& ref, const CSmRef& slots, CSpoolMem::StorageProcT storage,
                   CCFProc member, int32_t priority)
    : restore_(restore), ref_(ref), slots_(slots), storage_(storage ? storage : &CSpoolMem::StorageP),
      member_(member ? member : &CSpoolSys::SSCFProc), priority_(priority)
{
}

void CSuParms::SetSSCFProc(CCFProc proc)
{
    member_ = proc ? proc : &CSpoolSys::SSCFProc;
}

CSubscriber::CSubscriber(const CSuCreation& creation)
    : CSpoolMem(creation.Size(), creation.System() ? creation.System()->Pool() : nullptr),
      physical_(creation.System()), logical_(creation.System())
{
    valid_ = CSpoolMem::IsValid();
}

CSubscriber::CSubscriber(const CSuCreation& creation, CSuParms& parms) : CSubscriber(creation)
{
    if (valid_ && physical_ && physical_->Identify() != CSpoolSys::kResourceEnvId)
        valid_ = Subscribe(parms);
}

CSubscriber::CSubscriber(const CSubscriber&) : CSpoolMem(0, nullptr), physical_(nullptr), logical_(nullptr)
{
    Fatality_(__FILE__, __LINE__, "Copy of a subscriber.");
}

CSubscriber& CSubscriber::operator=(const CSubscriber&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a subscriber.");
}

CSubscriber::~CSubscriber()
{
    Retire_();
}

void CSubscriber::Retire_()
{
    if (valid_ && subscribed_) {
        setError(kNoErr);
        subscribed_ = false;
        physical_->Unsubscribe(this);
    }
    // A member that joined the chain directly (a discard environment's) leaves it too, so that
    // no recovery reaches a destroyed block.
    if (physical_ && physical_->IsSSCFSubscriber(this))
        physical_->RemoveFromSSCF(this);
    if (Valid_()) {
        Unlink(AutoFree());
        SetValid_(false);
    }
}

bool CSubscriber::Subscribe(CSuParms& parms)
{
    if (subscribed_) {
        setError(kErrUnexpectedStatus);
        return false;
    }
    if (!physical_ || (parms.Restore() && physical_->Identify() != CSpoolSys::kResourceEnvId)) {
        setError(kErrInvalidParameter);
        return false;
    }
    setError(kNoErr);
    subscribed_ = physical_->Subscribe(this, parms);
    if (!subscribed_ && parms.Reference().CanBeGlobal())
        subscribed_ = SubscribeGlobal_(parms);
    return subscribed_;
}

// A can-be-global resource that a read-only resource environment lacks is taken from the
// application's resource environment; the first environment learns how that went.
bool CSubscriber::SubscribeGlobal_(CSuParms& parms)
{
    if (physical_->Identify() != CSpoolSys::kResourceEnvId)
        return false;
    auto* first = static_cast<CResourceEnv*>(physical_);
    CResourceEnv* app = HostResources();
    CQuarnDataFile* file = first->GetQuarnDataFile();
    if (!app || app == first || first->ResResult() != kErrNotFound || !file || file->Permission() != CFile::kPermRead)
        return false;
    physical_ = app;
    const bool subscribed = app->Subscribe(this, parms);
    if (!subscribed) {
        if (app->ResResult() == kNoErr)
            app->SetResResult(lastError());
        physical_ = first;
    }
    first->SetResResult(app->ResResult());
    return subscribed;
}

bool CSubscriber::Unsubscribe()
{
    if (!subscribed_)
        return false;
    subscribed_ = false;
    return physical_->Unsubscribe(this);
}

bool CSubscriber::MoveToSystem(CSpoolSys* system, bool alsoLogical)
{
    // A held block stays where it is, subscription included.
    if (!system || IsHeld())
        return false;
    if (subscribed_ && !Unsubscribe())
        return false;
    if (physical_ && physical_->IsSSCFSubscriber(this))
        physical_->RemoveFromSSCF(this);
    if (IsLinked() || IsHeld())
        return false;
    CMemPool* current = physical_ ? physical_->Pool() : DataPool();
    if (IsAllocated() && system->Pool() != current) {
        if (!Purge())
            return false;
    }
    ResetMMP(Size(), system->Pool());
    physical_ = system;
    if (alsoLogical)
        logical_ = system;
    return true;
}

bool CSubscriber::Swap(CSubscriber& other)
{
    if (physical_ != other.physical_ || logical_ != other.logical_ || subscribed_ != other.subscribed_)
        return false;
    if (!CSpoolMem::Swap(static_cast<CSpoolMem&>(other)))
        return false;
    std::swap(ref_, other.ref_);
    std::swap(hasResLink_, other.hasResLink_);
    return true;
}

bool CSubscriber::Swap(CSpoolMem&)
{
    Fatality_(__FILE__, __LINE__, "Exchange of a subscriber with a bare spooled block.");
}
