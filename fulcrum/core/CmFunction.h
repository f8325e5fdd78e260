#pragma once
// Callback chains: a table of members, each an identity, a procedure, two integer words and
// four data words. Executing a chain hands one parameter record to every member's procedure
// in table order (or in reverse) and stops at the first non-zero answer.
//
// Identities, parameters and data words often carry addresses, so they are pointer-wide.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"

#include <cstdint>

// A member's own four data words; its procedure may keep state there.
class CCFEntryData : public CBaseObject {
public:
    constexpr CCFEntryData(intptr_t d0 = 0, intptr_t d1 = 0, intptr_t d2 = 0, intptr_t d3 = 0)
        : data_{d0, d1, d2, d3}
    {
    }
    CCFEntryData(const CCFEntryData& other) : CBaseObject() { *this = other; }
    CCFEntryData& operator=(const CCFEntryData& other)
    {
        for (int i = 0; i < 4; ++i)
            data_[i] = other.data_[i];
        return *this;
    }

    intptr_t Data0() const { return data_[0]; }
    intptr_t Data1() const { return data_[1]; }
    intptr_t Data2() const { return data_[2]; }
    intptr_t Data3() const { return data_[3]; }
    void SetData0(intptr_t v) { data_[0] = v; }
    void SetData1(intptr_t v) { data_[1] = v; }
    void SetData2(intptr_t v) { data_[2] = v; }
    void SetData3(intptr_t v) { data_[3] = v; }

private:
    intptr_t data_[4];
};

// The record handed down a chain: a class, a request or message code and four parameters.
class CCFEntryParms : public CBaseObject {
public:
    CCFEntryParms(int32_t cls = 0, int32_t value = 0, intptr_t par0 = 0, intptr_t par1 = 0, intptr_t par2 = 0,
                  intptr_t par3 = 0)
        : class_(cls), value_(value), par_{par0, par1, par2, par3}
    {
    }
    CCFEntryParms(const CCFEntryParms& other) : CBaseObject() { *this = other; }
    CCFEntryParms& operator=(const CCFEntryParms& other)
    {
        class_ = other.class_;
        value_ = other.value_;
        for (int i = 0; i < 4; ++i)
            par_[i] = other.par_[i];
        return *this;
    }

    int32_t Class() const { return class_; }
    int32_t Value() const { return value_; }
    intptr_t Par0() const { return par_[0]; }
    intptr_t Par1() const { return par_[1]; }
    intptr_t Par2() const { return par_[2]; }
    intptr_t Par3() const { return par_[3]; }
    void SetClass(int32_t v) { class_ = v; }
    void SetValue(int32_t v) { value_ = v; }
    void SetPar0(intptr_t v) { par_[0] = v; }
    void SetPar1(intptr_t v) { par_[1] = v; }
    void SetPar2(intptr_t v) { par_[2] = v; }
    void SetPar3(intptr_t v) { par_[3] = v; }

private:
    int32_t class_;
    int32_t value_;
    intptr_t par_[4];
};

// A member's procedure: (identity, parameters, the member's own data) -> 0 to go on.
using CCFProc = int32_t (*)(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);

// One member of a chain. A null procedure is skipped.
class CCFEntry {
public:
    CCFEntry() = default;
    CCFEntry(intptr_t identity, CCFProc proc, int32_t cmFunc0 = 0, intptr_t cmFunc1 = 0)
        : identity_(identity), proc_(proc), cmFunc0_(cmFunc0), cmFunc1_(cmFunc1)
    {
    }

    intptr_t Identity() const { return identity_; }
    void SetIdentity(intptr_t id) { identity_ = id; }
    CCFProc Procedure() const { return proc_; }
    void SetProcedure(CCFProc proc) { proc_ = proc; }
    // The priority in notification, recovery and spool-system chains.
    int32_t CmFunc0() const { return cmFunc0_; }
    void SetCmFunc0(int32_t v) { cmFunc0_ = v; }
    intptr_t CmFunc1() const { return cmFunc1_; }
    void SetCmFunc1(intptr_t v) { cmFunc1_ = v; }
    CCFEntryData& Data() { return data_; }
    const CCFEntryData& Data() const { return data_; }

private:
    intptr_t identity_ = 0;
    CCFProc proc_ = nullptr;
    int32_t cmFunc0_ = 0;
    intptr_t cmFunc1_ = 0;
    CCFEntryData data_;
};

class CCmFunction : public CDynTable<CCFEntry> {
public:
    explicit CCmFunction(const CDynParms& parms = CDynParms(0, 8), CMemPool* pool = nullptr);
    CCmFunction(const CCmFunction& other);
    CCmFunction& operator=(const CCmFunction& other);
    ~CCmFunction() override;

    // Appends a copy of the member; false when the table cannot grow.
    bool AddMember(const CCFEntry* member);
    // Removes the member stored at that address; false when it is not one of ours.
    bool RemoveMember(const CCFEntry* member);
    bool RemoveAllMembers();

    CCFEntry* IdToEntry(intptr_t identity) const;
    CCFEntry* IdToEntry(intptr_t identity, uint32_t& index) const;

    // Runs the members first to last (backwards: last to first) until one answers non-zero;
    // that answer, or 0.
    int32_t Execute(const CCFEntryParms* parms);
    int32_t ExecuteBackwards(const CCFEntryParms* parms);
    // Calls one member's procedure; 0 when it has none.
    static int32_t Execute(CCFEntry* member, const CCFEntryParms* parms);

    bool Backwards() const { return backwards_; }
    void SetBackwards(bool b) { backwards_ = b; }

    // Order by identity, then by priority: -1, 0 or +1.
    static int32_t IdentitySortP(const CCFEntry* a, const CCFEntry* b);
    static int32_t PrioritySortP(const CCFEntry* a, const CCFEntry* b);

protected:
    // Shared by the chains whose members carry a priority in CmFunc0: subscribing or
    // changing a priority marks the chain unsorted.
    bool SubscribeWithPriority_(intptr_t identity, CCFProc proc, int32_t priority);
    bool RemoveIdentity_(intptr_t identity);
    bool GetPriority_(intptr_t identity, int32_t& priority) const;
    bool SetPriority_(intptr_t identity, int32_t priority);
    // Sorts by ascending priority when marked unsorted. A sort while the chain runs would make
    // the run skip or repeat members, so it waits for the next delivery then.
    void SortIfUnsorted_();

    bool unsorted_ = false;

private:
    int32_t Run(const CCFEntryParms* parms, bool backwards);
    int32_t RunMember_(uint32_t index, const CCFEntryParms* parms);

    bool backwards_ = false;
};
