#pragma once
// CResourceEnv: a spool system whose blocks are resources stored in a composite file. A
// resource is named by a CResRef (a type and an identity or a name); the environment maps it
// to the two slots (data and persistent part) of its spooled block.
//
// In the file the environment keeps a master table (one CTypeEntry per type, slots 16 and 17)
// and one type table per type (one CResEntry per resource); slots 0 to 15 are reserved. In
// memory it keeps, in the application's scratch environment, a known-type table (the types
// whose table is loaded, each with the identities of its resources that a block is subscribed
// to) and a shared-resource table (objects shared between users). A type's table is loaded by
// the first operation that needs it and stays loaded until its type goes away.
//
// An environment may link to another (ReCSetLink; owned): the operations ending in ReC look a
// resource up along that chain, the far end first.
//
// Opened on a version-6 scene data file (creator "V6CF", or a path ending in "vl6" or "vld")
// the environment hands its work to that file: the table operations then succeed at once and
// do nothing, and only the operations said to be forwarded reach the file.
//
// Operations answer true for success and leave their failure code in ResResult; the static
// creators answer the code itself.

#include "fulcrum/core/File.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/SpoolSys.h"

#include <atomic>
#include <cstdint>

class CFileSp;
class CMemPool;
class CQuarnDataFile;
class CResEntryVl6;
class CResTypeTableVl6;

// code, or the generic failure when a step failed without a reason.
inline int32_t AE_(int32_t code)
{
    return code ? code : kErrGeneric;
}

class CResourceEnv : public CSpoolSys {
public:
    // Slots of the file that the environment itself uses.
    static constexpr uint32_t kReservedSlots = 16;
    static constexpr uint32_t kMasterDataSlot = 16;
    static constexpr uint32_t kMasterPersSlot = 17;
    static constexpr uint32_t kFirstResourceSlot = 18;
    static constexpr int32_t kTablePriority = 0x3FFFFFFF;

    static const char* DefFormat() { return "Resource Composite File"; }
    static const char* DefCreator() { return "Fulc"; }
    static const char* DefType() { return ".res"; }
    // Types that begin with these characters are the environment's own.
    static const char* DefReservedRoot() { return "ResRes:"; }
    static const char* MasterType() { return "ResRes:Master"; }
    static const char* TypeTableType() { return "ResRes:Type"; }

    // Never throws: test IsValid and read ResResult. A null type stands for DefType, a null
    // pool for the global pool; with openOnly a missing file is not created.
    CResourceEnv(const CFileSp& file, CFile::EPermission permission, const char* format, const char* creator,
                 const char* type, CMemPool* pool, ESortBy sortBy, bool recoverable, CCFProc procedure,
                 int32_t priority, bool openOnly);
    CResourceEnv(const CResourceEnv&);
    CResourceEnv& operator=(const CResourceEnv&);
    ~CResourceEnv() override;

    // --- Creators: env is the new environment (the caller owns it), null on failure --------

    // Deletes the environment in env; opens path + more beside the program.
    [[nodiscard]] static int32_t Create(CResourceEnv*& env, const char* path, const char* more,
                                        CFile::EPermission permission, const char* creator, const char* type);
    [[nodiscard]] static int32_t Create(CResourceEnv*& env, const char* path, const char* more,
                                        CFile::EPermission permission);
    // The same under the framework folder, and under its data folder.
    [[nodiscard]] static int32_t CreateZolkOS(CResourceEnv*& env, const char* path, CFile::EPermission permission);
    [[nodiscard]] static int32_t CreateData(CResourceEnv*& env, const char* path, CFile::EPermission permission);
    // Any environment in env is left alone.
    [[nodiscard]] static int32_t ConstructRel(CResourceEnv*& env, const char* path, CFile::EPermission permission,
                                              const char* format, const char* creator, const char* type,
                                              CMemPool* pool, ESortBy sortBy, bool recoverable, CCFProc procedure,
                                              int32_t priority, bool openOnly);
    // A file of the given name in this environment's folder; 1 in version-6 mode.
    [[nodiscard]] int32_t ConstructSimilar(CResourceEnv*& env, const char* name, CFile::EPermission permission,
                                           const char* format, const char* creator, const char* type,
                                           CMemPool* pool, ESortBy sortBy, bool recoverable, CCFProc procedure,
                                           int32_t priority, bool openOnly);

    // --- Accessors ---------------------------------------------------------------------------

    bool IsValid() const;
    int32_t ResResult() const { return result_; }
    void SetResResult(int32_t code) { result_ = code; }
    bool IsVl6() const { return vl6_; }
    // Completes a version-6 file being written (buffered entries, table and header) and closes
    // it: 0 when all of it reached the file, else the first write error. Nothing may be added
    // afterwards. 0 in composite mode.
    [[nodiscard]] int32_t FinishVl6();
    CResourceEnv* ReCLink() const { return link_; }
    // Hands over ownership; the old link is not deleted.
    void ReCSetLink(CResourceEnv* env) { link_ = env; }
    CSharedTable* SharedResTable() const { return shared_; }
    bool GetMasterTable(CMasterTable*& table) const;
    ESystemId Identify() const override { return kResourceEnvId; }

    // --- Entries -----------------------------------------------------------------------------

    // Adds a record for ref's type and identity with ref's name, on two new slots (forwarded).
    bool AddResEntry(CResRef& ref);
    // Whether ref's identity is taken; a lookup that fails answers taken.
    bool IsInEntry(const CResRef& ref);
    // Removes the record and frees its slots; the type goes with its last resource.
    bool RemoveResEntry(const CResRef& ref);
    // An identity that no record of ref's type has; 0 for a type without a table.
    bool UniqueIdentity(CResRef& ref);
    bool NameToIdentity(CResRef& ref);
    bool GetResEntryName(CResRef& ref);
    // Names must stay unique; an empty name takes the name away.
    bool SetResEntryName(const CResRef& ref);
    bool SetResEntryIdentity(const CResRef& ref, int32_t identity);
    bool ResEntryIsLinked(const CResRef& ref, bool& linked);
    bool ResEntryPersSize(const CResRef& ref, uint32_t& size);
    bool ResEntryDataSize(const CResRef& ref, uint32_t& size);
    bool GetResEntryUser0(const CResRef& ref, int32_t& value) { return GetResEntryUser(ref, 0, value); }
    bool GetResEntryUser1(const CResRef& ref, int32_t& value) { return GetResEntryUser(ref, 1, value); }
    bool GetResEntryUser2(const CResRef& ref, int32_t& value) { return GetResEntryUser(ref, 2, value); }
    bool GetResEntryUser3(const CResRef& ref, int32_t& value) { return GetResEntryUser(ref, 3, value); }
    bool SetResEntryUser0(const CResRef& ref, int32_t value) { return SetResEntryUser(ref, 0, value); }
    bool SetResEntryUser1(const CResRef& ref, int32_t value) { return SetResEntryUser(ref, 1, value); }
    bool SetResEntryUser2(const CResRef& ref, int32_t value) { return SetResEntryUser(ref, 2, value); }
    bool SetResEntryUser3(const CResRef& ref, int32_t value) { return SetResEntryUser(ref, 3, value); }
    // By name for a by-name reference, else by identity (forwarded).
    bool GetResEntry(const CResRef& ref, CResEntry& entry);
    bool GetResEntry(const CResRef& ref, CResEntry& entry, CResTypeTable*& table, CLinkIdTable*& linkIds);
    // The loaded table of a type; 6 when the type has none.
    bool GetResTypeTable(const char* type, CResTypeTable*& table, CLinkIdTable*& linkIds);
    // The record at index of the type's table, in table order (the order records were added);
    // 6 when the type has no table or the table no such record, and in version-6 mode.
    bool GetIndResEntry(const char* type, uint32_t index, CResEntry& entry);

    // --- Along the chain: found is the environment that has the resource ----------------------

    bool RemoveResEntryReC(const CResRef& ref, CResourceEnv*& found);
    bool NameToIdentityReC(CResRef& ref, CResourceEnv*& found);
    bool GetResEntryNameReC(CResRef& ref, CResourceEnv*& found);
    bool ResEntryIsLinkedReC(const CResRef& ref, bool& linked, CResourceEnv*& found);
    bool ResEntryPersSizeReC(const CResRef& ref, uint32_t& size, CResourceEnv*& found);
    bool ResEntryDataSizeReC(const CResRef& ref, uint32_t& size, CResourceEnv*& found);
    bool GetResEntryUser0ReC(const CResRef& ref, int32_t& value, CResourceEnv*& found)
    {
        return GetResEntryUserReC(ref, 0, value, found);
    }
    bool GetResEntryUser1ReC(const CResRef& ref, int32_t& value, CResourceEnv*& found)
    {
        return GetResEntryUserReC(ref, 1, value, found);
    }
    bool GetResEntryUser2ReC(const CResRef& ref, int32_t& value, CResourceEnv*& found)
    {
        return GetResEntryUserReC(ref, 2, value, found);
    }
    bool GetResEntryUser3ReC(const CResRef& ref, int32_t& value, CResourceEnv*& found)
    {
        return GetResEntryUserReC(ref, 3, value, found);
    }
    bool GetResEntryReC(const CResRef& ref, CResEntry& entry, CResourceEnv*& found);
    bool GetResEntryReC(const CResRef& ref, CResEntry& entry, CResTypeTable*& table, CLinkIdTable*& linkIds,
                        CResourceEnv*& found);

    // --- Subscription ------------------------------------------------------------------------

    // Links the block to the resource named by parms' reference (the linked environment's
    // first) and adds it to the subscriber chain.
    bool Subscribe(CSubscriber* block, CSuParms& parms) override;
    bool Unsubscribe(CSubscriber* block) override;

    // Stores the block's contents as the resource named by parms; replace overwrites an
    // existing one (7 otherwise).
    [[nodiscard]] static int32_t AddResource(CResourceEnv* env, CSubscriber* block, const CSuParms& parms,
                                             bool replace);
    // Loads the resource into the block; makePrivate leaves an independent copy in the
    // application's scratch environment.
    [[nodiscard]] static int32_t LoadResource(CResourceEnv* env, CSubscriber& block, CSuParms& parms,
                                              bool makePrivate);
    // Turns a block subscribed to a resource into an independent copy of it in the
    // application's scratch environment, subscribed there with parms (restore cleared).
    [[nodiscard]] static int32_t MakePrivate(CSubscriber& block, CSuParms& parms);

    // --- Version-6 mode ----------------------------------------------------------------------

    bool AddResEntryVl6(CResRef& ref);
    bool IsInEntryVl6(const CResRef&) { return false; }
    bool GetResEntryVl6(const CResRef& ref, CResEntryVl6& entry);
    bool GetResTypeTableVl6(const char* type, CResTypeTableVl6*& table);
    bool SubscribeVl6(CSubscriber* block, CSuParms& parms);
    bool UnsubscribeVl6(CSubscriber* block);
    void SetSkyEntryIndex(int32_t index);
    void SetSunEntryIndex(int32_t index);
    void SetHDRIEntryIndex(int32_t index);
    uint32_t GetSkyEntryIndex();
    uint32_t GetSunEntryIndex();
    uint32_t GetHDRIEntryIndex();
    uint32_t GetCurEntryIndex();

protected:
    // --- Tables: each answers true at once in version-6 mode -------------------------------

    // A missing record is a true answer with found false; false means a table could not be held.
    bool FindInMt(const char* type, bool& found, uint32_t& index);
    bool FindInKTt(const char* type, bool& found, uint32_t& index);
    bool FindInTTt(CResTypeTable* table, const CResRef& ref, bool& found, uint32_t& index, bool allowByName);
    bool FindInLIt(CLinkIdTable* linkIds, int32_t identity, bool& found, uint32_t& index);
    bool AddToKTt(const char* type, uint32_t masterIndex, CResTypeTable*& table, CLinkIdTable*& linkIds);
    bool AddToLIt(CLinkIdTable* linkIds, int32_t identity);
    bool RemoveFromMt(const char* type, CTypeEntry& removed);
    bool RemoveFromKTt(uint32_t index);
    bool RemoveFromTTt(CResTypeTable* table, int32_t identity, CResEntry& removed);
    bool RemoveFromLIt(CLinkIdTable* linkIds, int32_t identity);
    bool GetTypeEntry(uint32_t masterIndex, CTypeEntry& entry);
    bool GetTTt(const char* type, CResTypeTable*& table, CLinkIdTable*& linkIds, bool create);
    bool CreateTTt(CSmRef& slots);
    bool DestroyTTt(const char* type, CResTypeTable*& table, CLinkIdTable*& linkIds);
    bool RemoveAllKTt();
    bool ReserveEntries(CSmRef& slots);
    bool FreeEntries(const CSmRef& slots);

    bool Subscribe(CMasterTable* table, const CSuParms& parms);
    bool Subscribe(CResTypeTable* table, const CSuParms& parms);
    bool SubMasterTable(CSubscriber* table, const CSuParms& parms);
    bool SubTypeTable(CSubscriber* table, const CSuParms& parms);
    bool UnsubMasterTable(CSubscriber* table);
    bool UnsubTypeTable(CSubscriber* table);
    bool UnsubscribeInternal(CSubscriber* table);

    bool GetResEntryUser(const CResRef& ref, uint32_t which, int32_t& value);
    bool SetResEntryUser(const CResRef& ref, uint32_t which, int32_t value);
    bool GetResEntryUserReC(const CResRef& ref, uint32_t which, int32_t& value, CResourceEnv*& found);
    bool SubResource(CSubscriber* block, const CSuParms& parms, CResEntry& entry);
    bool UnsubResource(CSubscriber* block);

    void ConstructorVl6(const CFileSp& file, CFile::EPermission permission, const char* format, const char* creator,
                        const char* type, CMemPool* pool, ESortBy sortBy, bool recoverable, CCFProc procedure,
                        int32_t priority);
    void DestructorVl6();

private:
    // Copies the held table's failure into the result; always false.
    bool HoldFailed_(const CSpoolMem* table);
    // A slot pair read from a type table or the master table that the environment may use.
    // Slots a record of table may use: resource slots in use, two different ones, and neither
    // of them the table's own.
    bool UsableSlots_(const CSmRef& slots, const CSpoolMem* table = nullptr);
    // A by-name reference given its identity; false (with the result) when the name is unknown.
    bool Resolve_(const CResRef& ref, CResRef& resolved);
    // Takes every resource block off the chain before the tables go.
    void UnsubscribeBlocks_();
    void Cleanup_(int32_t error, bool created);
    template <class Op>
    bool AlongChain_(CResourceEnv*& found, Op&& op);
    bool Unlinked_(const CResRef& ref, CResTypeTable*& table, CLinkIdTable*& linkIds);
    template <class Act>
    bool WithRecord_(const CResRef& ref, bool resolve, Act&& act);
    template <class Table, class Search>
    bool Found_(Table* table, bool skipEmpty, bool& found, Search&& search);
    template <class Table, class Search, class Act>
    bool Held_(Table* table, Search&& search, Act&& act);
    template <class Table, class Change>
    bool Changed_(Table* table, int32_t error, Change&& change);
    bool GiveBack_(const CSmRef& slots);
    // AddResource of a new resource without moving the block out of its spool environment.
    bool WritesInPlace_(const CSubscriber* block, const CSuParms& parms) const;
    int32_t WriteInPlace_(CSubscriber* block, const CResRef& ref, const CSmRef& slots);
    // AddResEntry, answering the new record's slots.
    bool AddResEntry_(CResRef& ref, CSmRef& slots);
    template <class Table, class Entry>
    bool TakeOut_(Table* table, uint32_t index, Entry& removed, CHolder& holder);
    template <class Table>
    bool SubscribeTable_(Table* table, const CSuParms& parms, bool master);

    // A new number whenever a loaded type is taken out: a thread's remembered type table
    // (GetTTt) is used only while the number it was found under stands.
    static uint64_t NextKnownGeneration_();
    void KnownChanged_() { knownGeneration_.store(NextKnownGeneration_(), std::memory_order_release); }

    CResourceEnv* link_ = nullptr;
    CMasterTable* master_ = nullptr;
    CKnownTable* known_ = nullptr;
    std::atomic<uint64_t> knownGeneration_{NextKnownGeneration_()};
    CSharedTable* shared_ = nullptr;
    CQuarnDataFile* file_ = nullptr;
    int32_t result_ = 0;
    bool valid_ = false;
    bool vl6_ = false;
};
