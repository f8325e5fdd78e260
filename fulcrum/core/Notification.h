#pragma once
// The application's notification chain: members carry a priority and are delivered to in
// ascending priority order; a notification names its kind with a selector text.

#include "fulcrum/core/CmFunction.h"

#include <cstdint>

// A notification record. It keeps Par2 and Par3 in its own fields: the base record's Par2
// and Par3 stay 0.
class CNotificationParms : public CCFEntryParms {
public:
    CNotificationParms(const char* selector = nullptr, int32_t cls = 0, int32_t value = 0, intptr_t par0 = 0,
                       intptr_t par1 = 0, intptr_t par2 = 0, intptr_t par3 = 0)
        : CCFEntryParms(cls, value, par0, par1, 0, 0), selector_(selector), par2_(par2), par3_(par3)
    {
    }

    const char* Selector() const { return selector_; }
    void SetSelector(const char* selector) { selector_ = selector; }
    intptr_t Par2() const { return par2_; }
    intptr_t Par3() const { return par3_; }
    void SetPar2(intptr_t v) { par2_ = v; }
    void SetPar3(intptr_t v) { par3_ = v; }

private:
    const char* selector_;
    intptr_t par2_;
    intptr_t par3_;
};

class CNotification : public CCmFunction {
public:
    explicit CNotification(const CDynParms& parms = CDynParms(4, 8), CMemPool* pool = nullptr);
    ~CNotification() override;

    // An identity may be subscribed more than once; false when the table cannot grow.
    bool SubscribeTo(intptr_t identity, CCFProc proc, int32_t priority)
    {
        return SubscribeWithPriority_(identity, proc, priority);
    }
    bool IsSubscriber(intptr_t identity) const { return IdToEntry(identity) != nullptr; }
    // Removes the first member with that identity.
    bool RemoveFrom(intptr_t identity) { return RemoveIdentity_(identity); }
    bool GetSubscriberPriority(intptr_t identity, int32_t& priority) const { return GetPriority_(identity, priority); }
    bool SetSubscriberPriority(intptr_t identity, int32_t priority) { return SetPriority_(identity, priority); }

    // Delivers in priority order; the chain's answer is dropped.
    void Tell(const CNotificationParms& parms);
    void Tell(const char* selector, int32_t value, intptr_t par0);

    bool Unsorted() const { return unsorted_; }
    void SetUnsorted() { unsorted_ = true; }
    void SetSorted() { unsorted_ = false; }
};
