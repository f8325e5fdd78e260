#pragma once
// The object registry: a table of registrations, each pairing a named object with a priority,
// a user data word, an optional message procedure and four data words of its own. Objects are
// found, counted, messaged and let go by name, class, group, procedure, priority or user data.
//
// New entries are appended; the entries come into ascending priority order only when an
// operation that sorts runs (Unregister, the unregister, find and message families). The
// index operations, Contains, the counts and the setters work on the present order.
//
// The registry owns its entries, not its objects: it deletes an object only when an
// unregistering call asks for it and when the registry itself is destroyed.
//
// The table is spooled, by default in the application's scratch environment (in memory
// without an application). Every operation holds it around its use of the entries; a failed
// hold answers the table's last error (1 when it recorded none). A caller that reads entries
// directly (GetEntry) holds the table around them.

#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/SpoolTable.h"
#include "fulcrum/ui/ExObject.h"

#include <cstdint>

class CSpoolSys;

class CExSystemEntry {
public:
    CExSystemEntry() = default;
    CExSystemEntry(CExObject* object, int32_t priority, intptr_t userData, CCFProc proc)
        : object_(object), proc_(proc), priority_(priority), userData_(userData)
    {
    }

    CExObject* ExObject() const { return object_; }
    CCFProc Procedure() const { return proc_; }
    int32_t Priority() const { return priority_; }
    intptr_t UserData() const { return userData_; }
    CCFEntryData& Data() { return data_; }
    void SetExObject(CExObject* object) { object_ = object; }
    void SetProcedure(CCFProc proc) { proc_ = proc; }
    void SetPriority(int32_t priority) { priority_ = priority; }
    void SetUserData(intptr_t value) { userData_ = value; }

private:
    CExObject* object_ = nullptr;
    CCFProc proc_ = nullptr;
    int32_t priority_ = 0;
    intptr_t userData_ = 0;
    CCFEntryData data_;
};

// Where a registry's table lives and how it grows: by default in the application's scratch
// environment, no entries at first, 32 at each growth.
class CExSysCreation : public CSdtCreation<CExSystemEntry> {
public:
    CExSysCreation(CSpoolSys* spoolSystem = DefaultSystem(), const CDynParms& growth = CDynParms(0, 32))
        : CSdtCreation<CExSystemEntry>(spoolSystem, growth)
    {
    }

    CSpoolSys* SpoolSystem() const { return System(); }
    uint32_t EntrySize() const { return uint32_t(sizeof(CExSystemEntry)); }
    // The application's scratch environment; null before there is an application.
    static CSpoolSys* DefaultSystem();
};

// A registry's table is private and unnamed: no resource, no shared memory.
class CExSysParms : public CSdtParms<CExSystemEntry> {};

class CExSystem : public CSpoolDynTable<CExSystemEntry> {
public:
    CExSystem(const CExSysCreation& creation, const CExSysParms& parms);
    CExSystem(const CExSystem&) = delete;
    CExSystem& operator=(const CExSystem&) = delete;
    // Unregisters and deletes every object still held, last entry first.
    ~CExSystem() override;

    // Hooks of registry kinds; the base ones call the object's Registering and Unregistering.
    virtual int32_t Register_(CExObject* object);
    virtual int32_t Unregister_(CExObject* object);
    // Lets go the entries at the given ascending indices, from the last index down; stops at
    // the first failure.
    virtual int32_t UnregisterThese(CDynTable<uint32_t>& indices, bool destroy, bool optimize);

    [[nodiscard]] int32_t Register(CExObject* object, int32_t priority = 0, intptr_t userData = 0,
                                   CCFProc proc = nullptr);
    [[nodiscard]] int32_t Unregister(CExObject* object, bool destroy, bool optimize);
    [[nodiscard]] int32_t Contains(const CExObject* object, bool& contained) const;
    [[nodiscard]] int32_t Index(const CExObject* object, uint32_t& index) const;

    [[nodiscard]] int32_t ExObject(uint32_t index, CExObject*& object) const;
    [[nodiscard]] int32_t Priority(uint32_t index, int32_t& priority) const;
    // The priority at index; 0 past the count.
    int32_t PriorityAt(uint32_t index) const;
    [[nodiscard]] int32_t UserData(uint32_t index, intptr_t& userData) const;
    [[nodiscard]] int32_t Procedure(uint32_t index, CCFProc& proc) const;
    [[nodiscard]] int32_t SetExObject(uint32_t index, CExObject* object, bool destroy);
    [[nodiscard]] int32_t SetPriority(uint32_t index, int32_t priority);
    [[nodiscard]] int32_t SetUserData(uint32_t index, intptr_t userData);
    [[nodiscard]] int32_t SetProcedure(uint32_t index, CCFProc proc);

    bool NeedsSorting() const { return needsSorting_; }
    void SetSorted() { needsSorting_ = false; }
    void SetUnsorted() { needsSorting_ = true; }
    [[nodiscard]] int32_t SortByPriority();
    static int32_t PrioritySortP(const CExSystemEntry* a, const CExSystemEntry* b);
    static int32_t ExObjectSortP(const CExSystemEntry* a, const CExSystemEntry* b);

    // Calls one entry's procedure with the object, the parameters and the entry's data; 0 when
    // the entry has none.
    [[nodiscard]] int32_t MessageTo(uint32_t index, const CCFEntryParms* parms);
    [[nodiscard]] int32_t MessageTo(const CExObject* object, const CCFEntryParms* parms);

    // Counting: no sorting.
    [[nodiscard]] int32_t CountByName(const char* name, uint32_t& count) const;
    [[nodiscard]] int32_t CountByClass(const char* cls, uint32_t& count) const;
    [[nodiscard]] int32_t CountByGroup(const char* group, uint32_t& count) const;
    [[nodiscard]] int32_t CountByProc(CCFProc proc, uint32_t& count) const;
    [[nodiscard]] int32_t CountByPriority(int32_t priority, uint32_t& count) const;
    [[nodiscard]] int32_t CountByUserData(intptr_t userData, uint32_t& count) const;

    // Finding from a position: position is left at the match, or at the last entry examined.
    [[nodiscard]] int32_t FindByName(uint32_t& position, const char* name, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByClass(uint32_t& position, const char* cls, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByGroup(uint32_t& position, const char* group, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByProc(uint32_t& position, CCFProc proc, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByPriority(uint32_t& position, int32_t priority, CExObject*& found,
                                         bool backwards = false);
    [[nodiscard]] int32_t FindByUserData(uint32_t& position, intptr_t userData, CExObject*& found,
                                         bool backwards = false);
    // Finding from the first entry, or from the last when backwards.
    [[nodiscard]] int32_t FindByName(const char* name, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByClass(const char* cls, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByGroup(const char* group, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByProc(CCFProc proc, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByPriority(int32_t priority, CExObject*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByUserData(intptr_t userData, CExObject*& found, bool backwards = false);

    [[nodiscard]] int32_t UnregisterByName(const char* name, bool destroy, bool optimize);
    [[nodiscard]] int32_t UnregisterByClass(const char* cls, bool destroy, bool optimize);
    [[nodiscard]] int32_t UnregisterByGroup(const char* group, bool destroy, bool optimize);
    [[nodiscard]] int32_t UnregisterByProc(CCFProc proc, bool destroy, bool optimize);
    [[nodiscard]] int32_t UnregisterByPriority(int32_t priority, bool destroy, bool optimize);
    [[nodiscard]] int32_t UnregisterByUserData(intptr_t userData, bool destroy, bool optimize);
    [[nodiscard]] int32_t UnregisterAll(bool destroy, bool optimize);

    // Messages in ascending priority (descending when backwards) to the matching entries that
    // have a procedure; the first non-zero answer ends the walk and is answered.
    [[nodiscard]] int32_t MessageToName(const char* name, const CCFEntryParms* parms, bool backwards = false);
    [[nodiscard]] int32_t MessageToClass(const char* cls, const CCFEntryParms* parms, bool backwards = false);
    [[nodiscard]] int32_t MessageToGroup(const char* group, const CCFEntryParms* parms, bool backwards = false);
    [[nodiscard]] int32_t MessageToProc(CCFProc proc, const CCFEntryParms* parms, bool backwards = false);
    [[nodiscard]] int32_t MessageToPriority(int32_t priority, const CCFEntryParms* parms, bool backwards = false);
    [[nodiscard]] int32_t MessageToUserData(intptr_t userData, const CCFEntryParms* parms, bool backwards = false);
    [[nodiscard]] int32_t MessageToAll(const CCFEntryParms* parms, bool backwards = false);

private:
    struct SKey_;

    bool Matches_(const CExSystemEntry& entry, const SKey_& key) const;
    int32_t Count_(const SKey_& key, uint32_t& count) const;
    int32_t Find_(uint32_t& position, const SKey_& key, CExObject*& found, bool backwards);
    int32_t FindFromEnd_(const SKey_& key, CExObject*& found, bool backwards);
    int32_t UnregisterBy_(const SKey_& key, bool destroy, bool optimize);
    int32_t MessageBy_(const SKey_& key, const CCFEntryParms* parms, bool backwards);
    // Takes the entry out and lets its object go: Unregister_, then the back reference cleared.
    int32_t Release_(uint32_t index, CExObject*& object);
    // The hold's recorded error, 1 when it recorded none.
    int32_t HoldError_() const;
    CExSystem* Self_() const { return const_cast<CExSystem*>(this); }
    // Reads out = read(entry index) with the table held; kErrInvalidParameter past the last entry.
    template <class T, class Read>
    int32_t ReadEntry_(uint32_t index, T& out, Read&& read) const;
    // Runs change on entry index with the table held as changed; kErrInvalidParameter past the last entry.
    template <class Change>
    int32_t ChangeEntry_(uint32_t index, Change&& change);

    bool needsSorting_ = false;
};
