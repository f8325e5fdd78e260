/*
 * Keeps a table of members, each an identity with a procedure, a priority and data, and calls the
 * procedures in table order or in reverse until one returns nonzero. Procedures may change the
 * table while it runs, so a run checks the current count as it goes and calls through a copy of
 * the member. Adding a member or changing a priority only marks the table unsorted. Run does not
 * sort, so SortIfUnsorted_ must be called beforehand where priority order matters.
 */
#include "fulcrum/core/CmFunction.h"

CCmFunction::CCmFunction(const CDynParms& parms, CMemPool* pool) : CDynTable<CCFEntry>(parms, pool) {}

CCmFunction::CCmFunction(const CCmFunction& other) : CDynTable<CCFEntry>(other), backwards_(other.backwards_) {}

CCmFunction& CCmFunction::operator=(const CCmFunction& other)
{
    CDynTable<CCFEntry>::operator=(other);
    backwards_ = other.backwards_;
    return *this;
}

CCmFunction::~CCmFunction() = default;

bool CCmFunction::AddMember(const CCFEntry* member)
{
    return Grow(member, 1);
}

// The pointer must be to an entry inside this table, such as one from IdToEntry; a copy of an
// entry is refused.
bool CCmFunction::RemoveMember(const CCFEntry* member)
{
    const char* p = reinterpret_cast<const char*>(member);
    const char* begin = reinterpret_cast<const char*>(First());
    // Testing p against the start first keeps the subtraction below from wrapping to a huge
    // offset.
    if (!member || Used() == 0 || p < begin)
        return false;
    const size_t offset = size_t(p - begin);
    // Refuses a pointer into the middle of an entry or past the used ones: with three members,
    // index 3 is already out.
    if (offset % sizeof(CCFEntry) != 0 || offset / sizeof(CCFEntry) >= Used())
        return false;
    return Remove(uint32_t(offset / sizeof(CCFEntry)), 1);
}

bool CCmFunction::RemoveAllMembers()
{
    return RemoveAll();
}

CCFEntry* CCmFunction::IdToEntry(intptr_t identity) const
{
    uint32_t index;
    return IdToEntry(identity, index);
}

// Finds the first match in table order, so a later member with the same identity stays hidden. On
// a miss index is left as it was. The pointer goes stale once the table moves or shrinks.
CCFEntry* CCmFunction::IdToEntry(intptr_t identity, uint32_t& index) const
{
    for (uint32_t i = 0; i < Used(); ++i) {
        if (Item_(i)->Identity() == identity) {
            index = i;
            return Item_(i);
        }
    }
    return nullptr;
}

// A member without a procedure counts as 0, which lets a run go on. The procedure gets the data by
// address and may change it.
int32_t CCmFunction::Execute(CCFEntry* member, const CCFEntryParms* parms)
{
    CCFProc proc = member->Procedure();
    return proc ? proc(member->Identity(), parms, &member->Data()) : 0;
}

int32_t CCmFunction::Execute(const CCFEntryParms* parms)
{
    return Run(parms, false);
}

int32_t CCmFunction::ExecuteBackwards(const CCFEntryParms* parms)
{
    return Run(parms, true);
}

int32_t CCmFunction::RunMember_(uint32_t index, const CCFEntryParms* parms)
{
    // The procedure may add or remove members, which can move or free the table; it works on
    // a copy whose data goes back to the member afterwards, found by identity and procedure.
    CCFEntry copy = *Item_(index);
    if (!copy.Procedure())
        return 0;
    const int32_t result = Execute(&copy, parms);
    CCFEntry* member = nullptr;
    // The member is usually still at its old index, so that is tried before the search. If it is
    // gone, the changed data is dropped with the copy.
    if (index < Used() && Item_(index)->Identity() == copy.Identity() &&
        Item_(index)->Procedure() == copy.Procedure())
        member = Item_(index);
    for (uint32_t i = 0; !member && i < Used(); ++i) {
        if (Item_(i)->Identity() == copy.Identity() && Item_(i)->Procedure() == copy.Procedure())
            member = Item_(i);
    }
    if (member)
        member->Data() = copy.Data();
    return result;
}

int32_t CCmFunction::Run(const CCFEntryParms* parms, bool backwards)
{
    if (Used() == 0)
        return 0;
    // Marks the table as being scanned, which holds back SortIfUnsorted_ until the matching
    // LowerScans.
    RaiseScans();
    // A procedure may start another run on this object, so the direction of the outer run is put
    // back at the end.
    const bool saved = backwards_;
    backwards_ = backwards;
    int32_t result = 0;
    if (!backwards) {
        // Procedures may add or remove members: the run goes on while a member follows the
        // current index in the table as it is now.
        for (uint32_t i = 0; i < Used() && result == 0; ++i)
            result = RunMember_(i, parms);
    } else {
        // From the member that is last now; members removed meanwhile are not called from
        // the stale places behind the end.
        for (uint32_t i = Used(); i-- > 0 && result == 0;) {
            // If five members shrink to two during the call at index 4, indices 3 and 2 are passed
            // over and the run goes on at 1.
            if (i < Used())
                result = RunMember_(i, parms);
        }
    }
    LowerScans();
    backwards_ = saved;
    return result;
}

// Comparing instead of subtracting gives -1, 0 or 1 without overflow, however far apart the
// identities are.
int32_t CCmFunction::IdentitySortP(const CCFEntry* a, const CCFEntry* b)
{
    return (a->Identity() > b->Identity()) - (a->Identity() < b->Identity());
}

int32_t CCmFunction::PrioritySortP(const CCFEntry* a, const CCFEntry* b)
{
    return (a->CmFunc0() > b->CmFunc0()) - (a->CmFunc0() < b->CmFunc0());
}

// Identities are not checked for duplicates: subscribing one twice makes two members. The new
// member's data starts at 0.
bool CCmFunction::SubscribeWithPriority_(intptr_t identity, CCFProc proc, int32_t priority)
{
    const CCFEntry member(identity, proc, priority, 0);
    if (!AddMember(&member))
        return false;
    unsorted_ = true;
    return true;
}

// Removes one member, the first with this identity, and returns false if there is none.
bool CCmFunction::RemoveIdentity_(intptr_t identity)
{
    CCFEntry* member = IdToEntry(identity);
    return member && RemoveMember(member);
}

bool CCmFunction::GetPriority_(intptr_t identity, int32_t& priority) const
{
    const CCFEntry* member = IdToEntry(identity);
    if (!member)
        return false;
    priority = member->CmFunc0();
    return true;
}

bool CCmFunction::SetPriority_(intptr_t identity, int32_t priority)
{
    CCFEntry* member = IdToEntry(identity);
    if (!member)
        return false;
    // Setting the priority a member already has does not call for a new sort.
    if (member->CmFunc0() != priority)
        unsorted_ = true;
    member->SetCmFunc0(priority);
    return true;
}

void CCmFunction::SortIfUnsorted_()
{
    // Sorting during a run would move members under its index, so that some could be skipped or
    // called twice. The flag stays set, and a later call does the sort.
    if (unsorted_ && !Scanning()) {
        Sort(&PrioritySortP);
        unsorted_ = false;
    }
}
