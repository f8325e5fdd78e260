#include "fulcrum/appl/Appl.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/MemRecover.h"
#include "fulcrum/core/Notification.h"

#include <atomic>
#include <cstring>

CAppl* CAppl::appl_ = nullptr;

namespace {

std::atomic<bool> gApplValid{false};

// The text buffer of an error notification.
constexpr size_t kErrorTextSize = 192;

// The application's own member comes after every other listener.
constexpr int32_t kApplNotificationPriority = 0x7FFFFFEE;

} // namespace

CAppl::CAppl()
{
    appl_ = this;
    notification_ = new CNotification(CDynParms(4, 8));
    if (!notification_->IsValid() ||
        !notification_->SubscribeTo(reinterpret_cast<intptr_t>(this), &NotificationProc_, kApplNotificationPriority)) {
        delete notification_;
        notification_ = nullptr;
    }
    // The global pool's recovery procedure while the application lives.
    memRecover_ = new CMemRecover(CMemPool::Objects());
    if (!memRecover_->IsValid()) {
        delete memRecover_;
        memRecover_ = nullptr;
    }
}

CAppl::~CAppl()
{
    delete memRecover_;
    memRecover_ = nullptr;
    delete notification_;
    notification_ = nullptr;
    if (appl_ == this) {
        SetValid_(false);
        appl_ = nullptr;
    }
}

bool CAppl::IsValid() const
{
    return gApplValid.load();
}

void CAppl::SetValid_(bool valid)
{
    gApplValid.store(valid);
}

void CAppl::Tell(int32_t code)
{
    Tell("errors_", code, 0);
}

void CAppl::Tell(const char* selector, int32_t value, int32_t par0)
{
    if (notification_)
        notification_->Tell(selector, value, par0);
    else
        (void)HandleNotification(selector, value, par0);
}

int32_t CAppl::NotificationProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    const auto* notice = static_cast<const CNotificationParms*>(parms);
    return reinterpret_cast<CAppl*>(identity)->HandleNotification(notice->Selector(), notice->Value(),
                                                                  int32_t(notice->Par0()));
}

void CAppl::TellFatal(int32_t code)
{
    Tell(code);
    Fatality_(__FILE__, __LINE__, "Fatal error reported.");
}

void CAppl::TellFatal(const char* selector, int32_t value, int32_t par0)
{
    Tell(selector, value, par0);
    Fatality_(__FILE__, __LINE__, "Fatal error reported.");
}

int32_t CAppl::HandleNotification(const char* selector, int32_t value, int32_t)
{
    if (!selector || std::strcmp(selector, "errors_") != 0)
        return 0;
    if (FulcrumReportError_(value)) {
        char text[kErrorTextSize];
        NotifyError(FulcrumErrorDesc_(value, text, sizeof text));
    }
    return 1;
}
