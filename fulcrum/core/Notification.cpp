#include "fulcrum/core/Notification.h"

CNotification::CNotification(const CDynParms& parms, CMemPool* pool) : CCmFunction(parms, pool) {}

CNotification::~CNotification() = default;

bool CNotification::SubscribeTo(intptr_t identity, CCFProc proc, int32_t priority)
{
    if (!AddWithPriority_(identity, proc, priority))
        return false;
    unsorted_ = true;
    return true;
}

bool CNotification::SetSubscriberPriority(intptr_t identity, int32_t priority)
{
    bool changed;
    if (!SetPriority_(identity, priority, changed))
        return false;
    if (changed)
        unsorted_ = true;
    return true;
}

void CNotification::Tell(const CNotificationParms& parms)
{
    if (unsorted_ && SortByPriority_())
        unsorted_ = false;
    (void)Execute(&parms);
}

void CNotification::Tell(const char* selector, int32_t value, intptr_t par0)
{
    Tell(CNotificationParms(selector, 0, value, par0));
}
