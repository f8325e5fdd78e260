/*
 * Delivers a notification to the chain's members by sorting the table when it is marked unsorted
 * and then executing the chain.
 */
#include "fulcrum/core/Notification.h"

CNotification::CNotification(const CDynParms& parms, CMemPool* pool) : CCmFunction(parms, pool) {}

CNotification::~CNotification() = default;

void CNotification::Tell(const CNotificationParms& parms)
{
    // Sorting must precede Execute, or members added or re-prioritised since the last delivery
    // could be called out of order.
    SortIfUnsorted_();
    Execute(&parms);
}

void CNotification::Tell(const char* selector, int32_t value, intptr_t par0)
{
    // The class is 0 and the remaining parameters stay 0.
    Tell(CNotificationParms(selector, 0, value, par0));
}
