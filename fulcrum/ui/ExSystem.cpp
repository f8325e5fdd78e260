#include "fulcrum/ui/ExSystem.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"

#include <cstring>

struct CExSystem::SKey_ {
    enum EKind { kName, kClass, kGroup, kProc, kPriority, kUserData, kAll };
    EKind kind;
    const char* text = nullptr;
    CCFProc proc = nullptr;
    int32_t priority = 0;
    intptr_t userData = 0;
};

namespace {

// Raises the table's scan depth for the life of a walk.
class CScanGuard_ {
public:
    explicit CScanGuard_(CSpoolDynTable<CExSystemEntry>& table) : table_(table), it_(0)
    {
        scanning_ = table_.BeginScan(it_);
    }
    ~CScanGuard_()
    {
        if (scanning_)
            table_.EndScan(it_);
    }
    CScanGuard_(const CScanGuard_&) = delete;
    CScanGuard_& operator=(const CScanGuard_&) = delete;

private:
    CSpoolDynTable<CExSystemEntry>& table_;
    CIterator it_;
    bool scanning_;
};

bool SameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

} // namespace

#define EX_SCAN_GUARD(table) CScanGuard_ scanGuard_(table)

// Holds the table for the rest of the scope; a failed hold answers the table's error.
#define EX_HOLD(table, changed)              \
    CHolder holder_((table), (changed));     \
    if (!holder_.IsHeld())                   \
    return HoldError_()

CSpoolSys* CExSysCreation::DefaultSystem()
{
    return HostScratchSpool();
}

CExSystem::CExSystem(const CExSysCreation& creation, const CExSysParms& parms)
    : CSpoolDynTable<CExSystemEntry>(creation, parms)
{
}

CExSystem::~CExSystem()
{
    // Every call that can hold the table takes out at least one entry, so this ends even when
    // an object refuses; a table that cannot be held any more is given up.
    while (Used() > 0) {
        const uint32_t before = Used();
        (void)UnregisterAll(true, true);
        if (Used() == before)
            break;
    }
}

int32_t CExSystem::HoldError_() const
{
    return FulcrumError_(SmResult());
}

int32_t CExSystem::Register_(CExObject* object)
{
    return object->Registering(this);
}

int32_t CExSystem::Unregister_(CExObject* object)
{
    return object->Unregistering(this);
}

int32_t CExSystem::Release_(uint32_t index, CExObject*& object)
{
    object = GetEntry(index)->ExObject();
    Remove(index, 1);
    if (!object)
        return 0;
    const int32_t result = Unregister_(object);
    if (object->host_ == this)
        object->ClearHost_();
    return result;
}

int32_t CExSystem::Register(CExObject* object, int32_t priority, intptr_t userData, CCFProc proc)
{
    if (!object)
        return kErrInvalidParameter;
    if (object->Host())
        return kErrUnexpectedStatus;
    bool contained = false;
    if (const int32_t result = Contains(object, contained))
        return result;
    if (contained)
        return kErrDuplicated;
    EX_HOLD(this, true);
    const CExSystemEntry entry(object, priority, userData, proc);
    if (!Grow(&entry, 1))
        return kErrExpansion;
    needsSorting_ = true;
    return Register_(object);
}

int32_t CExSystem::Unregister(CExObject* object, bool destroy, bool optimize)
{
    int32_t result = SortByPriority();
    err_ = result;
    if (result)
        return result;
    uint32_t index = 0;
    if (Index(object, index) != 0)
        return kErrNotFound;
    CExObject* released = nullptr;
    {
        EX_HOLD(this, true);
        result = Release_(index, released);
    }
    err_ = result;
    if (result == 0) {
        if (destroy)
            delete released;
        if (optimize)
            Optimize();
    }
    return result;
}

int32_t CExSystem::Contains(const CExObject* object, bool& contained) const
{
    uint32_t index = 0;
    const int32_t result = Index(object, index);
    contained = result == 0;
    return result == kErrNotFound ? 0 : result;
}

int32_t CExSystem::Index(const CExObject* object, uint32_t& index) const
{
    index = UINT32_MAX;
    EX_HOLD(Self_(), false);
    for (uint32_t i = 0; i < Used(); ++i) {
        if (GetEntry(i)->ExObject() == object) {
            index = i;
            return 0;
        }
    }
    return kErrNotFound;
}

template <class T, class Read>
int32_t CExSystem::ReadEntry_(uint32_t index, T& out, Read&& read) const
{
    if (index >= Used())
        return kErrInvalidParameter;
    EX_HOLD(Self_(), false);
    out = read(*GetEntry(index));
    return 0;
}

template <class Change>
int32_t CExSystem::ChangeEntry_(uint32_t index, Change&& change)
{
    if (index >= Used())
        return kErrInvalidParameter;
    EX_HOLD(this, true);
    change(*GetEntry(index));
    return 0;
}

int32_t CExSystem::ExObject(uint32_t index, CExObject*& object) const
{
    object = nullptr;
    return ReadEntry_(index, object, [](const CExSystemEntry& entry) { return entry.ExObject(); });
}

int32_t CExSystem::Priority(uint32_t index, int32_t& priority) const
{
    return ReadEntry_(index, priority, [](const CExSystemEntry& entry) { return entry.Priority(); });
}

int32_t CExSystem::PriorityAt(uint32_t index) const
{
    int32_t priority = 0;
    return Priority(index, priority) == kNoErr ? priority : 0;
}

int32_t CExSystem::UserData(uint32_t index, intptr_t& userData) const
{
    return ReadEntry_(index, userData, [](const CExSystemEntry& entry) { return entry.UserData(); });
}

int32_t CExSystem::Procedure(uint32_t index, CCFProc& proc) const
{
    proc = nullptr;
    return ReadEntry_(index, proc, [](const CExSystemEntry& entry) { return entry.Procedure(); });
}

int32_t CExSystem::SetExObject(uint32_t index, CExObject* object, bool destroy)
{
    if (index >= Used() || !object)
        return kErrInvalidParameter;
    bool contained = false;
    if (const int32_t result = Contains(object, contained))
        return result;
    if (contained)
        return kErrDuplicated;
    if (object->Host())
        return kErrUnexpectedStatus;
    EX_HOLD(this, true);
    CExObject* old = GetEntry(index)->ExObject();
    if (old) {
        if (const int32_t result = Unregister_(old))
            return result;
        if (old->host_ == this)
            old->ClearHost_();
        if (destroy)
            delete old;
    }
    GetEntry(index)->SetExObject(object);
    return Register_(object);
}

int32_t CExSystem::SetPriority(uint32_t index, int32_t priority)
{
    return ChangeEntry_(index, [&](CExSystemEntry& entry) {
        if (entry.Priority() == priority)
            return;
        entry.SetPriority(priority);
        needsSorting_ = true;
    });
}

int32_t CExSystem::SetUserData(uint32_t index, intptr_t userData)
{
    return ChangeEntry_(index, [&](CExSystemEntry& entry) { entry.SetUserData(userData); });
}

int32_t CExSystem::SetProcedure(uint32_t index, CCFProc proc)
{
    return ChangeEntry_(index, [&](CExSystemEntry& entry) { entry.SetProcedure(proc); });
}

int32_t CExSystem::PrioritySortP(const CExSystemEntry* a, const CExSystemEntry* b)
{
    // Compared rather than subtracted: the difference of two priorities can overflow.
    return (a->Priority() > b->Priority()) - (a->Priority() < b->Priority());
}

int32_t CExSystem::ExObjectSortP(const CExSystemEntry* a, const CExSystemEntry* b)
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(a->ExObject());
    const uintptr_t y = reinterpret_cast<uintptr_t>(b->ExObject());
    return (x > y) - (x < y);
}

int32_t CExSystem::SortByPriority()
{
    if (!needsSorting_)
        return 0;
    EX_HOLD(this, true);
    Sort(&PrioritySortP);
    needsSorting_ = false;
    return 0;
}

int32_t CExSystem::MessageTo(uint32_t index, const CCFEntryParms* parms)
{
    if (index >= Used())
        return kErrInvalidParameter;
    EX_HOLD(this, true);
    // The procedure gets the entry's data in place; the table stays held while it runs.
    CExSystemEntry* entry = GetEntry(index);
    if (!entry->Procedure())
        return 0;
    return entry->Procedure()(reinterpret_cast<intptr_t>(entry->ExObject()), parms, &entry->Data());
}

int32_t CExSystem::MessageTo(const CExObject* object, const CCFEntryParms* parms)
{
    uint32_t index = 0;
    if (Index(object, index) != 0)
        return kErrNotFound;
    return MessageTo(index, parms);
}

bool CExSystem::Matches_(const CExSystemEntry& entry, const SKey_& key) const
{
    const CExObject* object = entry.ExObject();
    switch (key.kind) {
    case SKey_::kName:
        return object && SameText(object->Name(), key.text);
    case SKey_::kClass:
        return object && SameText(object->Class(), key.text);
    case SKey_::kGroup:
        return object && SameText(object->Group(), key.text);
    case SKey_::kProc:
        return entry.Procedure() == key.proc;
    case SKey_::kPriority:
        return entry.Priority() == key.priority;
    case SKey_::kUserData:
        return entry.UserData() == key.userData;
    case SKey_::kAll:
        return true;
    }
    return false;
}

int32_t CExSystem::Count_(const SKey_& key, uint32_t& count) const
{
    count = 0;
    EX_HOLD(Self_(), false);
    for (uint32_t i = 0; i < Used(); ++i)
        count += Matches_(*GetEntry(i), key) ? 1 : 0;
    return 0;
}

int32_t CExSystem::Find_(uint32_t& position, const SKey_& key, CExObject*& found, bool backwards)
{
    found = nullptr;
    if (Used() == 0) {
        position = 0;
        return kErrNotFound;
    }
    if (position >= Used())
        return kErrInvalidParameter;
    const int32_t sorted = SortByPriority();
    err_ = sorted;
    if (sorted)
        return sorted;
    EX_HOLD(this, false);
    EX_SCAN_GUARD(*this);
    for (;;) {
        const CExSystemEntry* entry = GetEntry(position);
        if (Matches_(*entry, key)) {
            found = entry->ExObject();
            return 0;
        }
        if (backwards ? position == 0 : position + 1 >= Used())
            return kErrNotFound;
        position += backwards ? -1 : 1;
    }
}

int32_t CExSystem::FindFromEnd_(const SKey_& key, CExObject*& found, bool backwards)
{
    uint32_t position = backwards && Used() > 0 ? Used() - 1 : 0;
    return Find_(position, key, found, backwards);
}

int32_t CExSystem::UnregisterBy_(const SKey_& key, bool destroy, bool optimize)
{
    const int32_t sorted = SortByPriority();
    err_ = sorted;
    if (sorted)
        return sorted;
    CDynTable<uint32_t> indices(CDynParms(64, 32));
    if (!indices.IsValid())
        return 0;
    {
        EX_HOLD(this, false);
        EX_SCAN_GUARD(*this);
        for (uint32_t i = 0; i < Used(); ++i) {
            if (Matches_(*GetEntry(i), key) && !indices.Grow(&i, 1))
                return 0;
        }
    }
    if (indices.Used() == 0)
        return 0;
    return UnregisterThese(indices, destroy, optimize);
}

int32_t CExSystem::UnregisterThese(CDynTable<uint32_t>& indices, bool destroy, bool optimize)
{
    int32_t result = 0;
    {
        EX_HOLD(this, true);
        for (uint32_t k = indices.Used(); k-- > 0;) {
            const uint32_t index = *indices.GetEntry(k);
            // Indices come from the caller: those past the present entries are passed over.
            if (index >= Used() || !GetEntry(index)->ExObject())
                continue;
            CExObject* released = nullptr;
            result = Release_(index, released);
            if (destroy)
                delete released;
            if (result)
                break;
        }
    }
    if (optimize)
        Optimize();
    return result;
}

int32_t CExSystem::UnregisterAll(bool destroy, bool optimize)
{
    int32_t result = SortByPriority();
    err_ = result;
    if (result)
        return result;
    {
        EX_HOLD(this, true);
        while (Used() > 0) {
            CExObject* released = nullptr;
            result = Release_(Used() - 1, released);
            if (destroy)
                delete released;
            if (result)
                break;
        }
    }
    if (optimize)
        Optimize();
    return result;
}

int32_t CExSystem::MessageBy_(const SKey_& key, const CCFEntryParms* parms, bool backwards)
{
    if (const int32_t sorted = SortByPriority())
        return sorted;
    if (Used() == 0)
        return 0;
    EX_HOLD(this, true);
    EX_SCAN_GUARD(*this);
    // The entries are read afresh at each step: a procedure may register or unregister.
    for (uint32_t step = 0;; ++step) {
        if (step >= Used())
            return 0;
        const uint32_t index = backwards ? Used() - 1 - step : step;
        CExSystemEntry* entry = GetEntry(index);
        if (!entry->Procedure() || !Matches_(*entry, key))
            continue;
        if (const int32_t result = entry->Procedure()(reinterpret_cast<intptr_t>(entry->ExObject()), parms,
                                                      &entry->Data()))
            return result;
    }
}

// The families: one member per key.
#define EX_KEY(kindName, field, value) \
    SKey_ key{SKey_::kindName};        \
    key.field = value

int32_t CExSystem::CountByName(const char* v, uint32_t& n) const { EX_KEY(kName, text, v); return Count_(key, n); }
int32_t CExSystem::CountByClass(const char* v, uint32_t& n) const { EX_KEY(kClass, text, v); return Count_(key, n); }
int32_t CExSystem::CountByGroup(const char* v, uint32_t& n) const { EX_KEY(kGroup, text, v); return Count_(key, n); }
int32_t CExSystem::CountByProc(CCFProc v, uint32_t& n) const { EX_KEY(kProc, proc, v); return Count_(key, n); }
int32_t CExSystem::CountByPriority(int32_t v, uint32_t& n) const { EX_KEY(kPriority, priority, v); return Count_(key, n); }
int32_t CExSystem::CountByUserData(intptr_t v, uint32_t& n) const { EX_KEY(kUserData, userData, v); return Count_(key, n); }

int32_t CExSystem::FindByName(uint32_t& p, const char* v, CExObject*& f, bool b) { EX_KEY(kName, text, v); return Find_(p, key, f, b); }
int32_t CExSystem::FindByClass(uint32_t& p, const char* v, CExObject*& f, bool b) { EX_KEY(kClass, text, v); return Find_(p, key, f, b); }
int32_t CExSystem::FindByGroup(uint32_t& p, const char* v, CExObject*& f, bool b) { EX_KEY(kGroup, text, v); return Find_(p, key, f, b); }
int32_t CExSystem::FindByProc(uint32_t& p, CCFProc v, CExObject*& f, bool b) { EX_KEY(kProc, proc, v); return Find_(p, key, f, b); }
int32_t CExSystem::FindByPriority(uint32_t& p, int32_t v, CExObject*& f, bool b) { EX_KEY(kPriority, priority, v); return Find_(p, key, f, b); }
int32_t CExSystem::FindByUserData(uint32_t& p, intptr_t v, CExObject*& f, bool b) { EX_KEY(kUserData, userData, v); return Find_(p, key, f, b); }

int32_t CExSystem::FindByName(const char* v, CExObject*& f, bool b) { EX_KEY(kName, text, v); return FindFromEnd_(key, f, b); }
int32_t CExSystem::FindByClass(const char* v, CExObject*& f, bool b) { EX_KEY(kClass, text, v); return FindFromEnd_(key, f, b); }
int32_t CExSystem::FindByGroup(const char* v, CExObject*& f, bool b) { EX_KEY(kGroup, text, v); return FindFromEnd_(key, f, b); }
int32_t CExSystem::FindByProc(CCFProc v, CExObject*& f, bool b) { EX_KEY(kProc, proc, v); return FindFromEnd_(key, f, b); }
int32_t CExSystem::FindByPriority(int32_t v, CExObject*& f, bool b) { EX_KEY(kPriority, priority, v); return FindFromEnd_(key, f, b); }
int32_t CExSystem::FindByUserData(intptr_t v, CExObject*& f, bool b) { EX_KEY(kUserData, userData, v); return FindFromEnd_(key, f, b); }

int32_t CExSystem::UnregisterByName(const char* v, bool d, bool o) { EX_KEY(kName, text, v); return UnregisterBy_(key, d, o); }
int32_t CExSystem::UnregisterByClass(const char* v, bool d, bool o) { EX_KEY(kClass, text, v); return UnregisterBy_(key, d, o); }
int32_t CExSystem::UnregisterByGroup(const char* v, bool d, bool o) { EX_KEY(kGroup, text, v); return UnregisterBy_(key, d, o); }
int32_t CExSystem::UnregisterByProc(CCFProc v, bool d, bool o) { EX_KEY(kProc, proc, v); return UnregisterBy_(key, d, o); }
int32_t CExSystem::UnregisterByPriority(int32_t v, bool d, bool o) { EX_KEY(kPriority, priority, v); return UnregisterBy_(key, d, o); }
int32_t CExSystem::UnregisterByUserData(intptr_t v, bool d, bool o) { EX_KEY(kUserData, userData, v); return UnregisterBy_(key, d, o); }

int32_t CExSystem::MessageToName(const char* v, const CCFEntryParms* m, bool b) { EX_KEY(kName, text, v); return MessageBy_(key, m, b); }
int32_t CExSystem::MessageToClass(const char* v, const CCFEntryParms* m, bool b) { EX_KEY(kClass, text, v); return MessageBy_(key, m, b); }
int32_t CExSystem::MessageToGroup(const char* v, const CCFEntryParms* m, bool b) { EX_KEY(kGroup, text, v); return MessageBy_(key, m, b); }
int32_t CExSystem::MessageToProc(CCFProc v, const CCFEntryParms* m, bool b) { EX_KEY(kProc, proc, v); return MessageBy_(key, m, b); }
int32_t CExSystem::MessageToPriority(int32_t v, const CCFEntryParms* m, bool b) { EX_KEY(kPriority, priority, v); return MessageBy_(key, m, b); }
int32_t CExSystem::MessageToUserData(intptr_t v, const CCFEntryParms* m, bool b) { EX_KEY(kUserData, userData, v); return MessageBy_(key, m, b); }
int32_t CExSystem::MessageToAll(const CCFEntryParms* m, bool b) { SKey_ key{SKey_::kAll}; return MessageBy_(key, m, b); }
