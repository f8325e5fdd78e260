/*
 * Keeps typed resources in one data file and binds them to the blocks that subscribe. A master
 * table leads from a type to the file slots of its type table, whose records lead from an identity
 * or name to the two slots of a resource. Type tables are loaded on demand by GetTTt and listed in
 * known_, each with the identities now linked. Failures usually come back as false with a code in
 * result_. Environments can be chained through link_, and the far end is asked first. In version-6
 * mode the data file object does the work, and many table calls simply return true.
 */
#include "fulcrum/core/ResourceEnv.h"

// Index
//   Construction and destruction
//   Creators
//   Accessors
//   Tables (master, known types, type tables, link identities)
//   Entries
//   Along the chain
//   Subscription
//   Storing and loading whole resources
//   Version-6 mode

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResEntryVl6.h"
#include "fulcrum/core/ResTypeTableVl6.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// Each pair is a starting size and a growth step for CDynParms. The directory pair is used only
// when a new file is created, and the chain pair goes to Setup_.
constexpr uint32_t kMasterUnits = 16, kMasterStep = 16;
constexpr uint32_t kTypeUnits = 32, kTypeStep = 32;
constexpr uint32_t kKnownUnits = 16, kKnownStep = 16;
constexpr uint32_t kLinkUnits = 32, kLinkStep = 32;
constexpr uint32_t kSharedUnits = 32, kSharedStep = 32;
constexpr uint32_t kDirectorySlots = 128, kDirectoryStep = 128;
constexpr uint32_t kChainUnits = 64, kChainStep = 64;

CSpoolSys* ScratchEnv()
{
    return HostScratchSpool();
}

// A type as the tables keep it: at most 15 characters.
struct SType {
    explicit SType(const char* type)
    {
        // The zero fill ends the text and also pads it, which lets GetTTt compare whole fields
        // with memcmp. A null type becomes the empty text.
        std::memset(text, 0, sizeof text);
        if (type)
            std::strncpy(text, type, sizeof text - 1);
    }
    char text[CTypeEntry::kTypeSize];
};

bool IsReservedType(const char* type)
{
    // Only the first seven characters are compared, so every type that begins with them counts as
    // reserved; a null type does not.
    return type && std::strncmp(type, CResourceEnv::DefReservedRoot(), 7) == 0;
}

bool EndsWith(const char* path, const char* tail)
{
    const size_t n = std::strlen(path), m = std::strlen(tail);
    // The length test comes first, so that path + n - m never points before the text. For
    // "a/b.vl6" and "vl6", n is 7 and m is 3, and the comparison starts at character 4.
    return n >= m && std::strcmp(path + n - m, tail) == 0;
}

CSuParms TableParms(bool restore, const char* type, const CSmRef& slots, CSpoolMem::StorageProcT proc)
{
    // The environment's own tables are subscribed with identity 0, since they are told apart by
    // type and slots. With restore set, the table is read from the file; without it, the table
    // starts new.
    return CSuParms(restore, CResRef(type, int32_t(0)), slots, proc, &CSpoolSys::SSCFProc,
                    CResourceEnv::kTablePriority);
}

// A table of the scratch environment, subscribed there without a resource.
template <class T>
CSpoolDynTable<T>* NewScratchTable(uint32_t units, uint32_t step)
{
    // Without a scratch system the table has nowhere to live; callers treat the null as a failed
    // creation.
    CSpoolSys* scratch = ScratchEnv();
    if (!scratch)
        return nullptr;
    auto* table = new (std::nothrow) CSpoolDynTable<T>(CSdtCreation<T>(scratch, CDynParms(units, step)),
                                                       CSdtParms<T>(false, CResRef(), CSmRef(), nullptr,
                                                                    &CSpoolSys::SSCFProc, CResourceEnv::kTablePriority));
    // A table that was allocated but is not valid is deleted here, so callers have only null to
    // test for.
    if (table && !table->IsValid()) {
        delete table;
        table = nullptr;
    }
    return table;
}

int32_t NewEnv(CResourceEnv*& env, const CFileSp& spec, CFile::EPermission permission, const char* format,
               const char* creator, const char* type, CMemPool* pool, CSpoolSys::ESortBy sortBy, bool recoverable,
               CCFProc procedure, int32_t priority, bool openOnly)
{
    env = new (std::nothrow) CResourceEnv(spec, permission, format, creator, type, pool, sortBy, recoverable, procedure, priority, openOnly);
    if (!env)
        return kErrOutOfMemory;
    if (!env->IsValid()) {
        // The result lives in the environment, so it is read before the deletion. This is how an
        // error met in the constructor reaches the caller, with env left null.
        const int32_t result = AE_(env->ResResult());
        delete env;
        env = nullptr;
        return result;
    }
    return kNoErr;
}

// A new environment with the usual settings on path as the application's resolve finds it; the
// environment env held is deleted first.
int32_t NewUsualEnv(CResourceEnv*& env, const char* path, EHostFolder folder, CFile::EPermission permission,
                    const char* creator, const char* type)
{
    // env must hold null or an environment made with new. What it holds is deleted even when the
    // path then cannot be resolved, and env is null in that case.
    delete env;
    env = nullptr;
    CFileSp spec;
    if (const int32_t error = HostResolve(folder, path, spec))
        return error;
    return NewEnv(env, spec, permission, CResourceEnv::DefFormat(), creator, type, nullptr, CSpoolSys::kSortByAccess,
                  true, CSpoolSys::DefaultMRCF(), CResourceEnv::kTablePriority, false);
}

} // namespace

// --- Construction and destruction ------------------------------------------------------------

CResourceEnv::CResourceEnv(const CFileSp& file, CFile::EPermission permission, const char* format,
                           const char* creator, const char* type, CMemPool* pool, ESortBy sortBy, bool recoverable,
                           CCFProc procedure, int32_t priority, bool openOnly)
{
    // The layout is chosen here once, by the first four characters of the creator or by the end of
    // the path. The dot is not part of the test, so "scenevl6" matches as "scene.vl6" does, and
    // upper case does not match. openOnly has no part in the version-6 mode.
    if ((creator && std::strncmp(creator, "V6CF", 4) == 0) || EndsWith(file.Path(), "vl6") ||
        EndsWith(file.Path(), "vld")) {
        vl6_ = true;
        ConstructorVl6(file, permission, format, creator, type, pool, sortBy, recoverable, procedure, priority);
        return;
    }
    auto* composite = new (std::nothrow) CQuarnDataFile5(CFileSp(file));
    if (!composite) {
        result_ = kErrOutOfMemory;
        return;
    }
    file_ = composite;
    bool created = false;
    int32_t error = composite->Open(permission, format);
    // A missing file is created only for the two writing permissions and without openOnly. Opening
    // a missing file to read keeps kErrFileNotFound and ends in Cleanup_ below.
    if (error == kErrFileNotFound && !openOnly &&
        (permission == CFile::kPermReadWrite || permission == CFile::kPermReadWriteShared)) {
        error = composite->Create(CDynParms(kDirectorySlots, kDirectoryStep), creator, type ? type : DefType(), format);
        // From here on a failure also deletes the file. For a file that was there before, created
        // stays false, so a failed opening never removes it.
        created = error == kNoErr;
        if (error == kNoErr)
            error = composite->Open(permission, format);
        // The first kReservedSlots slots are marked as used before any table or resource asks for
        // a free one, so that they are not handed out.
        for (uint32_t slot = 0; slot < kReservedSlots && error == kNoErr; ++slot)
            error = composite->UseEntry(slot);
    }
    if (error != kNoErr) {
        Cleanup_(error, created);
        return;
    }
    // The spool system must have the file before the master table is made, because that table is
    // created as one of its members.
    if (!Setup_(composite, pool, CDynParms(kChainUnits, kChainStep), sortBy, recoverable, procedure, priority) ||
        !CSpoolSys::IsValid()) {
        Cleanup_(kErrFailedCreation, created);
        return;
    }

    master_ = new (std::nothrow) CMasterTable(CSdtCreation<CTypeEntry>(this, CDynParms(kMasterUnits, kMasterStep)));
    if (!master_ || !master_->IsValid()) {
        Cleanup_(master_ ? kErrFailedCreation : kErrOutOfMemory, created);
        return;
    }
    // An existing file restores its master table, and a new file starts an empty one, hence the
    // negated flag.
    if (!Subscribe(master_, TableParms(!created, MasterType(), CSmRef(), &CMasterTable::StorageP))) {
        Cleanup_(result_, created);
        return;
    }
    // The empty master table of a new file is stored at once, so that the file can be opened again
    // even if no resource is ever added.
    if (created && !master_->Preserve()) {
        Cleanup_(AE_(master_->SmResult()), created);
        return;
    }

    known_ = NewScratchTable<CKnownEntry>(kKnownUnits, kKnownStep);
    shared_ = NewScratchTable<CSharedEntry>(kSharedUnits, kSharedStep);
    if (!known_ || !shared_) {
        Cleanup_(kErrFailedCreation, created);
        return;
    }
    // Set last: until then the destructor does nothing, because Cleanup_ has already taken down
    // whatever was built.
    valid_ = true;
}

// Undoes a constructor that stopped at any point, so each pointer may still be null. The tables go
// before the file they are linked to, and created says whether the file itself is deleted too.
void CResourceEnv::Cleanup_(int32_t error, bool created)
{
    delete link_;
    link_ = nullptr;
    delete shared_;
    shared_ = nullptr;
    delete known_;
    known_ = nullptr;
    if (master_) {
        // A new file is deleted below: nothing of it needs writing.
        if (master_->DoesSubscribe()) {
            RemoveFromSSCF(master_);
            master_->Unlink(created);
            master_->UnlinkResourceRef();
        }
        master_->Subscribed(false);
        delete master_;
        master_ = nullptr;
    }
    if (file_) {
        if (file_->IsOpen())
            file_->Close();
        if (created)
            (void)file_->Delete();
        delete file_;
        file_ = nullptr;
    }
    // The spool-system part must not keep the file it was given.
    Setup_(nullptr, nullptr, CDynParms(), SortBy(), false, nullptr, 0);
    // An error of zero becomes kErrFailedCreation, so that a failed constructor never looks like a
    // success to NewEnv.
    result_ = error ? error : kErrFailedCreation;
}

CResourceEnv::CResourceEnv(const CResourceEnv&) : CSpoolSys()
{
    // An environment owns its file and tables through plain pointers, so two copies would delete
    // the same objects twice.
    Fatality_(__FILE__, __LINE__, "Copy of a resource environment.");
}

CResourceEnv& CResourceEnv::operator=(const CResourceEnv&)
{
    Fatality_(__FILE__, __LINE__, "Assignment of a resource environment.");
}

// Takes things down from the users to what they use: first the subscribed blocks, which need link
// tables and file, then the scratch tables and loaded type tables, then the master table, and the
// file last. RemoveAllKTt walks known_ and therefore has to run before known_ is deleted.
CResourceEnv::~CResourceEnv()
{
    if (vl6_) {
        DestructorVl6();
        return;
    }
    // A constructor that failed has already cleaned up after itself.
    if (!valid_)
        return;
    UnsubscribeBlocks_();
    delete link_;
    link_ = nullptr;
    delete shared_;
    shared_ = nullptr;
    RemoveAllKTt();
    delete known_;
    known_ = nullptr;
    UnsubscribeInternal(master_);
    master_->Subscribed(false);
    delete master_;
    master_ = nullptr;
    file_->Close();
    delete file_;
    file_ = nullptr;
    Setup_(nullptr, nullptr, CDynParms(), SortBy(), false, nullptr, 0);
    valid_ = false;
}

// Blocks still subscribed to resources are written back and unlinked while the tables and the
// file exist, so that none of them is left pointing into a closed file.
void CResourceEnv::UnsubscribeBlocks_()
{
    CCmFunction* chain = SubscribersCF();
    // The walk runs backwards because unsubscribing takes members out of the chain. The test
    // against Used() covers a step that removed more than its own member: if 5 members shrink to 2
    // while i is 4, the indices 3 and 2 are passed over.
    for (uint32_t i = chain ? chain->Used() : 0; i-- > 0;) {
        if (i >= chain->Used())
            continue;
        // The chain stores the address of the subscriber as the member's identity.
        auto* sub = reinterpret_cast<CSubscriber*>(chain->Item_(i)->Identity());
        // The environment's own tables sit in the same chain. They are left alone here, since the
        // destructor still needs them and unsubscribes them later.
        if (IsReservedType(sub->ResourceRef().Type()))
            continue;
        // The block's own Unsubscribe goes first, and the environment's is the fallback when that
        // one refuses.
        if (!sub->Unsubscribe())
            Unsubscribe(sub);
        // The block may live longer than this environment, so it must not keep pointing to it.
        if (sub->SystemPhy() == this)
            sub->SetSystemPhy(nullptr);
        if (sub->SystemLog() == this)
            sub->SetSystemLog(nullptr);
    }
}

// --- Creators --------------------------------------------------------------------------------

int32_t CResourceEnv::Create(CResourceEnv*& env, const char* path, const char* more, CFile::EPermission permission,
                             const char* creator, const char* type)
{
    // The two parts are joined without a separator: "data/" and "a.res" give "data/a.res". A null
    // part counts as empty.
    std::string joined = path ? path : "";
    if (more)
        joined += more;
    return NewUsualEnv(env, joined.c_str(), EHostFolder::kProgram, permission, creator, type);
}

int32_t CResourceEnv::Create(CResourceEnv*& env, const char* path, const char* more, CFile::EPermission permission)
{
    return Create(env, path, more, permission, DefCreator(), DefType());
}

int32_t CResourceEnv::CreateZolkOS(CResourceEnv*& env, const char* path, CFile::EPermission permission)
{
    // This one and CreateData differ from Create only in the folder against which the path is
    // resolved, and they take a single path.
    return NewUsualEnv(env, path, EHostFolder::kFramework, permission, DefCreator(), DefType());
}

int32_t CResourceEnv::CreateData(CResourceEnv*& env, const char* path, CFile::EPermission permission)
{
    return NewUsualEnv(env, path, EHostFolder::kData, permission, DefCreator(), DefType());
}

int32_t CResourceEnv::ConstructRel(CResourceEnv*& env, const char* path, CFile::EPermission permission,
                                   const char* format, const char* creator, const char* type, CMemPool* pool,
                                   ESortBy sortBy, bool recoverable, CCFProc procedure, int32_t priority,
                                   bool openOnly)
{
    // Unlike in Create, env is overwritten without a delete, so an environment it pointed to stays
    // alive and remains the caller's to delete.
    env = nullptr;
    CFileSp spec;
    if (const int32_t error = HostResolve(EHostFolder::kProgram, path, spec))
        return error;
    return NewEnv(env, spec, permission, format, creator, type, pool, sortBy, recoverable, procedure, priority,
                  openOnly);
}

int32_t CResourceEnv::ConstructSimilar(CResourceEnv*& env, const char* name, CFile::EPermission permission,
                                       const char* format, const char* creator, const char* type, CMemPool* pool,
                                       ESortBy sortBy, bool recoverable, CCFProc procedure, int32_t priority,
                                       bool openOnly)
{
    env = nullptr;
    if (vl6_)
        return kErrGeneric;
    if (!file_ || !name)
        return kErrInvalidParameter;
    // The new file is placed beside this environment's own file, and any folder in name is
    // dropped. With "/a/b/main.res" as the own path, "x/other.res" becomes "/a/b/other.res". An
    // own path without a slash gives the bare name.
    const std::string own = file_->FileSpec().Path();
    const std::string given = name;
    const size_t cut = own.find_last_of('/');
    const size_t nameStart = given.find_last_of("/\\");
    const std::string path = (cut == std::string::npos ? std::string() : own.substr(0, cut + 1)) +
                             (nameStart == std::string::npos ? given : given.substr(nameStart + 1));
    CFileSp spec;
    if (const int32_t error = spec.Set(path.c_str()))
        return error;
    return NewEnv(env, spec, permission, format, creator, type, pool, sortBy, recoverable, procedure, priority,
                  openOnly);
}

// --- Accessors -------------------------------------------------------------------------------

bool CResourceEnv::IsValid() const
{
    return valid_ && CSpoolSys::IsValid();
}

bool CResourceEnv::GetMasterTable(CMasterTable*& table) const
{
    // In version-6 mode table keeps the value the caller gave it, although the answer is still
    // true.
    if (!vl6_)
        table = master_;
    return true;
}

// --- Tables ----------------------------------------------------------------------------------

bool CResourceEnv::HoldFailed_(const CSpoolMem* table)
{
    // Returning false lets callers report a failed hold in one statement. A null table has no
    // result of its own and passes 0.
    result_ = AE_(table ? table->SmResult() : 0);
    return false;
}

bool CResourceEnv::UsableSlots_(const CSmRef& slots, const CSpoolMem* table)
{
    // The slots of the type table itself, as opposed to those of its resources. Without a table
    // only the remaining tests apply.
    auto owned = [&](uint32_t slot) {
        return table && (slot == table->SpoolFRef().DataR() || slot == table->SpoolFRef().PersR());
    };
    // Slot numbers read from a file are tested before anything is linked to them or freed. Both
    // must lie at or above kFirstResourceSlot, differ from each other, belong to a resource and be
    // in use; a record naming one slot twice is refused as damaged data.
    if (slots.DataR() < kFirstResourceSlot || slots.PersR() < kFirstResourceSlot || slots.DataR() == slots.PersR() ||
        owned(slots.DataR()) || owned(slots.PersR()) || !file_->EntryIsUsed(slots.DataR()) ||
        !file_->EntryIsUsed(slots.PersR())) {
        result_ = kErrDamagedData;
        return false;
    }
    return true;
}

// Sets found from search(table) run while the table is held; an empty table is not held when
// skipEmpty asks so, and nothing is searched in the older layout.
template <class Table, class Search>
bool CResourceEnv::Found_(Table* table, bool skipEmpty, bool& found, Search&& search)
{
    // The return value says whether the search could be made, and found says whether it hit, so
    // callers test both. Whatever search needs from an entry it must copy out itself, because the
    // hold ends with this method.
    found = false;
    if (vl6_)
        return true;
    if (skipEmpty && table->Used() == 0)
        return true;
    CHolder holder(table);
    if (!holder.IsHeld())
        return HoldFailed_(table);
    found = search(*table);
    return true;
}

// Runs act(index, holder) on the entry search(table, index) finds while the table is held;
// 6 when it finds none.
template <class Table, class Search, class Act>
bool CResourceEnv::Held_(Table* table, Search&& search, Act&& act)
{
    CHolder holder(table);
    if (!holder.IsHeld())
        return HoldFailed_(table);
    // index is good only while the table is held, so act runs inside the hold. It is given the
    // holder so that it can mark the table as changed.
    uint32_t index = 0;
    if (!search(*table, index)) {
        result_ = kErrNotFound;
        return false;
    }
    return act(index, holder);
}

// Runs change(table) with the table held as changed; a change that fails leaves the table
// unchanged and the result at error.
template <class Table, class Change>
bool CResourceEnv::Changed_(Table* table, int32_t error, Change&& change)
{
    CHolder holder(table, true);
    if (!holder.IsHeld())
        return HoldFailed_(table);
    if (!change(*table)) {
        // The holder was made with the changed mark already set, so a failure has to take it back
        // before the holder ends.
        holder.SetChanged(false);
        result_ = error;
        return false;
    }
    return true;
}

// Gives slots that nothing refers to back to the file, keeping the result; always false.
bool CResourceEnv::GiveBack_(const CSmRef& slots)
{
    // FreeEntries writes result_ itself, which would hide the error that led here. Since the
    // answer is always false, callers can return this call directly.
    const int32_t keep = result_;
    FreeEntries(slots);
    result_ = keep;
    return false;
}

// Copies the held table's entry at index into removed and takes it out of the table.
template <class Table, class Entry>
bool CResourceEnv::TakeOut_(Table* table, uint32_t index, Entry& removed, CHolder& holder)
{
    // The copy is made before Remove, after which the entry at index is no longer the one searched
    // for.
    removed = *table->GetEntry(index);
    holder.SetChanged(true);
    if (!table->Remove(index, 1)) {
        result_ = kErrGeneric;
        return false;
    }
    return true;
}

bool CResourceEnv::FindInMt(const char* type, bool& found, uint32_t& index)
{
    // The type is cut to 15 characters as the stored types are; otherwise a longer one would never
    // match its own record.
    return Found_(master_, true, found,
                  [&](CMasterTable& table) { return table.TypeSearch(SType(type).text, index); });
}

namespace {

// The loaded type's index in the held known-type table.
bool ResEnvKnownIndex(const CKnownTable& table, const SType& key, uint32_t& index)
{
    // A plain scan, and the caller must hold the table. Only loaded types are listed, so a miss
    // does not mean that the file lacks the type.
    for (uint32_t i = 0; i < table.Used(); ++i) {
        if (std::strcmp(table.GetEntry(i)->Type(), key.text) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

// The record of ref in the held type table: by name when allowed and asked, else by identity.
bool ResEnvRecordIndex(const CResTypeTable& table, const CResRef& ref, bool allowByName, uint32_t& index)
{
    return allowByName && ref.ByName() ? table.NameSearch(ref.Name(), index) : table.IDSearch(ref.Identity(), index);
}

} // namespace

bool CResourceEnv::FindInKTt(const char* type, bool& found, uint32_t& index)
{
    const SType key(type);
    return Found_(known_, false, found, [&](CKnownTable& table) { return ResEnvKnownIndex(table, key, index); });
}

bool CResourceEnv::FindInTTt(CResTypeTable* table, const CResRef& ref, bool& found, uint32_t& index, bool allowByName)
{
    return Found_(table, true, found,
                  [&](CResTypeTable& held) { return ResEnvRecordIndex(held, ref, allowByName, index); });
}

bool CResourceEnv::FindInLIt(CLinkIdTable* linkIds, int32_t identity, bool& found, uint32_t& index)
{
    return Found_(linkIds, false, found, [&](CLinkIdTable& table) {
        for (uint32_t i = 0; i < table.Used(); ++i) {
            if (*table.GetEntry(i) == identity) {
                index = i;
                return true;
            }
        }
        return false;
    });
}

// Loads the type table that the master record at masterIndex refers to and enters it in known_
// together with an empty table of linked identities. If any step fails, all that was made here is
// undone, and table and linkIds stay null.
bool CResourceEnv::AddToKTt(const char* type, uint32_t masterIndex, CResTypeTable*& table, CLinkIdTable*& linkIds)
{
    result_ = kNoErr;
    table = nullptr;
    linkIds = nullptr;
    if (vl6_)
        return true;
    CLinkIdTable* ids = nullptr;
    // Its size and step come from the file.
    auto* loaded = new (std::nothrow) CResTypeTable(CSdtCreation<CResEntry>(this, CDynParms(0, 0)));
    bool ok = loaded && loaded->IsValid();
    if (!ok)
        result_ = loaded ? kErrFailedCreation : kErrOutOfMemory;
    if (ok)
        ok = Subscribe(loaded, TableParms(true, TypeTableType(), CSmRef(masterIndex, CSmRef::kNoSlot),
                                          &CResTypeTable::StorageP));
    if (ok) {
        ids = NewScratchTable<int32_t>(kLinkUnits, kLinkStep);
        ok = ids != nullptr;
        if (!ok)
            result_ = kErrFailedCreation;
    }
    if (ok) {
        // Adding a type does not touch the tables already loaded, so the pointers remembered in
        // GetTTt stay good. That is why KnownChanged_ is called for removals but not here.
        ok = Changed_(known_, kErrExpansion,
                      [&](CKnownTable& known) { return known.Grow(CKnownEntry(SType(type).text, loaded, ids), 1); });
    }
    if (!ok) {
        // UnsubscribeInternal resets result_, so the first error is kept aside and put back after
        // the clean-up.
        const int32_t keep = result_;
        delete ids;
        if (loaded && loaded->DoesSubscribe())
            UnsubscribeInternal(loaded);
        if (loaded)
            loaded->Subscribed(false);
        delete loaded;
        result_ = keep;
        return false;
    }
    table = loaded;
    linkIds = ids;
    return true;
}

bool CResourceEnv::AddToLIt(CLinkIdTable* linkIds, int32_t identity)
{
    if (vl6_)
        return true;
    bool found = false;
    uint32_t index = 0;
    if (!FindInLIt(linkIds, identity, found, index))
        return false;
    // An identity can be in the table only once. This is what refuses a second block that
    // subscribes to a resource already linked, with kErrInUse.
    if (found) {
        result_ = kErrInUse;
        return false;
    }
    return Changed_(linkIds, kErrExpansion, [&](CLinkIdTable& table) { return table.Grow(identity, 1); });
}

bool CResourceEnv::RemoveFromLIt(CLinkIdTable* linkIds, int32_t identity)
{
    if (vl6_)
        return true;
    CHolder holder(linkIds);
    if (!holder.IsHeld())
        return HoldFailed_(linkIds);
    // The first match is enough, because AddToLIt lets no identity in twice.
    for (uint32_t i = 0; i < linkIds->Used(); ++i) {
        if (*linkIds->GetEntry(i) == identity) {
            holder.SetChanged(true);
            return linkIds->Remove(i, 1);
        }
    }
    result_ = kErrNotFound;
    return false;
}

bool CResourceEnv::RemoveFromMt(const char* type, CTypeEntry& removed)
{
    if (vl6_)
        return true;
    return Held_(
        master_, [&](CMasterTable& table, uint32_t& index) { return table.TypeSearch(SType(type).text, index); },
        [&](uint32_t index, CHolder& holder) { return TakeOut_(master_, index, removed, holder); });
}

bool CResourceEnv::RemoveFromKTt(uint32_t index)
{
    if (vl6_)
        return true;
    // Called before the entry goes, because DestroyTTt then deletes tables that a look-up
    // remembered in GetTTt may still point to.
    KnownChanged_();
    return Changed_(known_, kErrGeneric, [&](CKnownTable& known) { return known.Remove(index, 1); });
}

bool CResourceEnv::RemoveFromTTt(CResTypeTable* table, int32_t identity, CResEntry& removed)
{
    if (vl6_)
        return true;
    // The removed record is handed back as a copy, for it holds the slot numbers that
    // RemoveResEntry has yet to free.
    return Held_(
        table, [&](CResTypeTable& held, uint32_t& index) { return held.IDSearch(identity, index); },
        [&](uint32_t index, CHolder& holder) { return TakeOut_(table, index, removed, holder); });
}

bool CResourceEnv::GetTypeEntry(uint32_t masterIndex, CTypeEntry& entry)
{
    if (vl6_)
        return true;
    CHolder holder(master_);
    if (!holder.IsHeld())
        return HoldFailed_(master_);
    // Valid indices are 0 to Used() - 1. The entry is copied out because it may be used only while
    // the table is held.
    if (masterIndex >= master_->Used()) {
        result_ = kErrInvalidParameter;
        return false;
    }
    entry = *master_->GetEntry(masterIndex);
    return true;
}

namespace {

std::atomic<uint64_t> gResEnvKnownGenerations{0};

// The type a thread found last, so that a run of look-ups and additions of one type neither
// holds nor scans the loaded types each time. Per thread: nothing is shared, nothing locked.
struct SResEnvLastType {
    const CResourceEnv* env = nullptr;
    uint64_t generation = 0;
    char type[CTypeEntry::kTypeSize] = {};
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
};
thread_local SResEnvLastType tResEnvLastType;

} // namespace

uint64_t CResourceEnv::NextKnownGeneration_()
{
    // fetch_add returns the old value, so the first number given out is 1 and the 0 of a fresh
    // SResEnvLastType matches none of them. Relaxed order is enough, since the counter only has to
    // give distinct numbers.
    return gResEnvKnownGenerations.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Finds the tables of a type in up to four steps: the type this thread found last, the loaded
// types, the master table, from which the type is then loaded, and, if create is set, a new empty
// type table. The tables remain the environment's; callers only borrow the pointers.
bool CResourceEnv::GetTTt(const char* type, CResTypeTable*& table, CLinkIdTable*& linkIds, bool create)
{
    result_ = kNoErr;
    table = nullptr;
    linkIds = nullptr;
    if (vl6_)
        return true;
    const SType key(type);
    // Generations are unique across environments, so another environment made later at the
    // same address never answers from this one's.
    const uint64_t generation = knownGeneration_.load(std::memory_order_acquire);
    SResEnvLastType& last = tResEnvLastType;
    // All three must agree: the environment, its generation and the whole padded type field.
    // Nothing is held on this path.
    if (last.env == this && last.generation == generation && std::memcmp(last.type, key.text, sizeof key.text) == 0) {
        table = last.table;
        linkIds = last.linkIds;
        return true;
    }
    // The generation kept is the one read before the look-up. If the set of loaded types changes
    // in between, the environment moves to a newer number and this memory simply no longer
    // matches.
    const auto remember = [&] {
        last.env = this;
        last.generation = generation;
        std::memcpy(last.type, key.text, sizeof key.text);
        last.table = table;
        last.linkIds = linkIds;
        return true;
    };
    bool found = false;
    uint32_t index = 0;
    // A loaded type's tables are taken under the same hold that finds them.
    if (!Found_(known_, false, found, [&](CKnownTable& known) {
            if (!ResEnvKnownIndex(known, key, index))
                return false;
            table = known.GetEntry(index)->TypeTable();
            linkIds = known.GetEntry(index)->LinkIdTable();
            return true;
        }))
        return false;
    if (found)
        return remember();
    if (!FindInMt(key.text, found, index))
        return false;
    // The type is in the file but not loaded yet; index is its place in the master table.
    if (found)
        return AddToKTt(key.text, index, table, linkIds) && remember();
    if (!create) {
        // Callers rely on this code: UniqueIdentity reads it as a type without records, and
        // AlongChain_ as leave to try the next environment.
        result_ = kErrNotFound;
        return false;
    }
    CSmRef slots;
    if (!CreateTTt(slots))
        return false;
    const bool added = Changed_(master_, kErrExpansion, [&](CMasterTable& master) {
        if (!master.Grow(CTypeEntry(key.text, slots), 1))
            return false;
        // The new record is the last one: with 3 types before, Used() is now 4 and index becomes
        // 3. AddToKTt uses it to load the table just created.
        index = master.Used() - 1;
        return true;
    });
    // Nothing refers to a new table that could not be entered: its slots go back to the file.
    if (!added)
        return GiveBack_(slots);
    return AddToKTt(key.text, index, table, linkIds) && remember();
}

// Makes an empty type table, stores it and keeps nothing but its two slots. The caller then has to
// enter the slots in the master table or give them back, since nothing else refers to them yet.
bool CResourceEnv::CreateTTt(CSmRef& slots)
{
    result_ = kNoErr;
    if (vl6_)
        return true;
    auto* table = new (std::nothrow) CResTypeTable(CSdtCreation<CResEntry>(this, CDynParms(kTypeUnits, kTypeStep)));
    if (!table || !table->IsValid()) {
        result_ = table ? kErrFailedCreation : kErrOutOfMemory;
        delete table;
        return false;
    }
    if (!Subscribe(table, TableParms(false, TypeTableType(), CSmRef(), &CResTypeTable::StorageP))) {
        delete table;
        return false;
    }
    // The empty table goes to the file at once and then exists only there.
    const bool preserved = table->Preserve();
    const int32_t error = preserved ? kNoErr : AE_(table->SmResult());
    // Taken from the table while it is still linked, for the table itself is gone at the end.
    slots = table->SpoolFRef();
    RemoveFromSSCF(table);
    // A table that could not be stored gives its slots back rather than leaving them unreferenced.
    table->Unlink(!preserved);
    table->UnlinkResourceRef();
    table->SetAutoPreserve(false);
    table->Subscribed(false);
    delete table;
    result_ = error;
    return preserved;
}

// Removes a type altogether, in an order that matters: it leaves the loaded types first, the table
// is then unlinked while its slots still exist, the master record goes next, and the slots are
// freed last, when nothing refers to them any more.
bool CResourceEnv::DestroyTTt(const char* type, CResTypeTable*& table, CLinkIdTable*& linkIds)
{
    result_ = kNoErr;
    if (vl6_)
        return true;
    bool found = false;
    uint32_t index = 0;
    if (!FindInKTt(type, found, index))
        return false;
    if (!found) {
        // The type has to be loaded at this point; RemoveResEntry makes sure of it by going
        // through GetTTt first.
        result_ = kErrGeneric;
        return false;
    }
    if (!RemoveFromKTt(index))
        return false;
    // The caller's pointers are set to null, so that they do not outlast the deleted tables.
    if (table) {
        UnsubscribeInternal(table);
        table->Subscribed(false);
        delete table;
        table = nullptr;
    }
    delete linkIds;
    linkIds = nullptr;
    result_ = kNoErr;
    CTypeEntry removed;
    if (!RemoveFromMt(type, removed))
        return false;
    return FreeEntries(removed.Reference());
}

bool CResourceEnv::RemoveAllKTt()
{
    if (vl6_)
        return true;
    KnownChanged_();
    CHolder holder(known_, true);
    if (!holder.IsHeld())
        return HoldFailed_(known_);
    // The entries point to deleted tables until RemoveAll clears them. One hold spans the loop and
    // the clearing.
    for (uint32_t i = known_->Used(); i-- > 0;) {
        CKnownEntry* entry = known_->GetEntry(i);
        CResTypeTable* table = entry->TypeTable();
        delete entry->LinkIdTable();
        UnsubscribeInternal(table);
        table->Subscribed(false);
        delete table;
    }
    return known_->RemoveAll();
}

bool CResourceEnv::ReserveEntries(CSmRef& slots)
{
    if (vl6_)
        return true;
    // The file is asked before any slot is taken, so a read-only file gives kErrPermission and
    // stays as it was.
    uint8_t readOnly = 0;
    if (const int32_t error = file_->IsReadOnly(readOnly)) {
        result_ = error;
        return false;
    }
    if (readOnly) {
        result_ = kErrPermission;
        return false;
    }
    uint32_t data = 0, pers = 0;
    if (const int32_t error = file_->UseFreeEntry(data)) {
        result_ = error;
        return false;
    }
    if (const int32_t error = file_->UseFreeEntry(pers)) {
        // The caller gets two slots or none: the first is given back when there is no second.
        file_->FreeEntry(data);
        result_ = error;
        return false;
    }
    slots = CSmRef(data, pers);
    return true;
}

bool CResourceEnv::FreeEntries(const CSmRef& slots)
{
    if (vl6_)
        return true;
    // Slots from a damaged record must not free the environment's own.
    if (slots.DataR() < kFirstResourceSlot || slots.PersR() < kFirstResourceSlot) {
        result_ = kErrDamagedData;
        return false;
    }
    // The persistency slot is freed only after the data slot was, and result_ gets the error of
    // the first step that failed.
    int32_t error = file_->FreeEntry(slots.DataR());
    if (error == kNoErr)
        error = file_->FreeEntry(slots.PersR());
    result_ = error;
    return error == kNoErr;
}

// Both kinds of table join the same way; only the link step differs.
template <class Table>
bool CResourceEnv::SubscribeTable_(Table* table, const CSuParms& parms, bool master)
{
    result_ = kNoErr;
    if (!table || !table->IsValid())
        return false;
    // The steps build on one another: link to the file, set the reference, join the chain. When
    // joining fails, the earlier two are undone in reverse order.
    if (!(master ? SubMasterTable(table, parms) : SubTypeTable(table, parms)))
        return false;
    table->LinkResourceRef(parms.Reference());
    if (!SubscribeToSSCF(table, parms.SSCFProc(), parms.Priority())) {
        table->UnlinkResourceRef();
        // True gives the slots back, which is right only for a table made new. A restored table
        // leaves its slots in place, as they hold its stored records.
        table->Unlink(!parms.Restore());
        result_ = kErrOutOfMemory;
        return false;
    }
    table->SetSystemPhy(this);
    table->SetAutoPreserve(true);
    table->Subscribed(true);
    return true;
}

bool CResourceEnv::Subscribe(CMasterTable* table, const CSuParms& parms)
{
    return SubscribeTable_(table, parms, true);
}

bool CResourceEnv::Subscribe(CResTypeTable* table, const CSuParms& parms)
{
    return SubscribeTable_(table, parms, false);
}

bool CResourceEnv::SubMasterTable(CSubscriber* table, const CSuParms& parms)
{
    // The master table is where every look-up starts, so no record can say where it lies. A
    // restored one is therefore read from two fixed slots.
    const bool ok = parms.Restore()
                        ? table->Link(file_, CSmRef(kMasterDataSlot, kMasterPersSlot), true, parms.StorageP())
                        : table->Link(file_, parms.StorageP());
    if (!ok)
        result_ = AE_(table->SmResult());
    return ok;
}

bool CResourceEnv::SubTypeTable(CSubscriber* table, const CSuParms& parms)
{
    if (!parms.Restore()) {
        if (!table->Link(file_, parms.StorageP())) {
            result_ = AE_(table->SmResult());
            return false;
        }
        return true;
    }
    // The data-slot field carries the type's index in the master table.
    CTypeEntry entry;
    if (!GetTypeEntry(parms.SmReference().DataR(), entry))
        return false;
    // The slots come from a record in the file, so they are tested before the table is linked to
    // them.
    if (!UsableSlots_(entry.Reference()))
        return false;
    if (!table->Link(file_, entry.Reference(), true, parms.StorageP())) {
        result_ = AE_(table->SmResult());
        return false;
    }
    return true;
}

bool CResourceEnv::UnsubMasterTable(CSubscriber* table)
{
    return table->Unlink(false);
}

bool CResourceEnv::UnsubTypeTable(CSubscriber* table)
{
    return table->Unlink(false);
}

bool CResourceEnv::UnsubscribeInternal(CSubscriber* table)
{
    result_ = kNoErr;
    if (!table || !table->IsValid())
        return false;
    RemoveFromSSCF(table);
    // The remaining steps run even if this one fails, so the table ends up detached either way.
    // The return value tells whether it was written.
    const bool written = table->Unlink(false);
    if (!written)
        result_ = AE_(table->SmResult());
    table->UnlinkResourceRef();
    table->SetAutoPreserve(false);
    return written;
}

// --- Entries ---------------------------------------------------------------------------------

bool CResourceEnv::Resolve_(const CResRef& ref, CResRef& resolved)
{
    // The work is done on a copy, and the caller's reference stays as it is. The copy keeps its
    // by-name mark: identity searches use the number found here, while GetResEntry would search it
    // by name again.
    resolved = ref;
    return !resolved.ByName() || NameToIdentity(resolved);
}

// Runs act on ref's record (found by identity, a by-name reference resolved first when asked)
// while its table is held by holder; 6 when there is no such record.
template <class Act>
bool CResourceEnv::WithRecord_(const CResRef& ref, bool resolve, Act&& act)
{
    CResRef resolved = ref;
    if (resolve && !Resolve_(ref, resolved))
        return false;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetTTt(resolved.Type(), table, linkIds, false))
        return false;
    // The record passed to act is the table's own entry, not a copy, so act can edit it but must
    // not keep a pointer to it. After an edit, act has to call SetChanged itself.
    return Held_(
        table, [&](CResTypeTable& held, uint32_t& index) { return held.IDSearch(resolved.Identity(), index); },
        [&](uint32_t index, CHolder& holder) { return act(*table, *table->GetEntry(index), holder); });
}

// ref's type table, when ref's resource is not linked (18 when it is).
bool CResourceEnv::Unlinked_(const CResRef& ref, CResTypeTable*& table, CLinkIdTable*& linkIds)
{
    // The link table is searched by identity alone, so a by-name reference must be resolved before
    // it gets here.
    if (!GetTTt(ref.Type(), table, linkIds, false))
        return false;
    bool linked = false;
    uint32_t index = 0;
    if (!FindInLIt(linkIds, ref.Identity(), linked, index))
        return false;
    // A block is subscribed to the resource and works with its slots and identity, so the record
    // must not be renamed, renumbered or removed now.
    if (linked) {
        result_ = kErrBusy;
        return false;
    }
    return true;
}

bool CResourceEnv::AddResEntry(CResRef& ref)
{
    CSmRef slots;
    return AddResEntry_(ref, slots);
}

// Enters a new record for ref and reserves its two slots, which stay empty until a block writes
// them. slots is returned so that AddResource can write there without another search.
bool CResourceEnv::AddResEntry_(CResRef& ref, CSmRef& slots)
{
    if (vl6_)
        return AddResEntryVl6(ref);
    result_ = kNoErr;
    // Reserved types belong to the environment's own tables and take no resources.
    if (IsReservedType(ref.Type())) {
        result_ = kErrInvalidParameter;
        return false;
    }
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetTTt(ref.Type(), table, linkIds, true))
        return false;
    bool found = false;
    uint32_t index = 0;
    // Duplicates are looked for by identity only, even when ref is marked as by-name, so the
    // identity has to be set beforehand, as AddResource does.
    if (!FindInTTt(table, ref, found, index, false))
        return false;
    if (found) {
        result_ = kErrDuplicated;
        return false;
    }
    if (!ReserveEntries(slots))
        return false;
    if (!Changed_(table, kErrExpansion,
                  [&](CResTypeTable& held) { return held.Grow(CResEntry(ref.Identity(), ref.Name(), slots), 1); }))
        return GiveBack_(slots);
    return true;
}

bool CResourceEnv::IsInEntry(const CResRef& ref)
{
    if (vl6_)
        return IsInEntryVl6(ref);
    // True also stands for a reserved type and for a look-up that failed, so only false shows that
    // the identity is free. Asking about a type the file does not have yet creates its type table.
    if (IsReservedType(ref.Type()))
        return true;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetTTt(ref.Type(), table, linkIds, true))
        return true;
    bool found = false;
    uint32_t index = 0;
    if (!FindInTTt(table, ref, found, index, false))
        return true;
    return found;
}

bool CResourceEnv::RemoveResEntry(const CResRef& ref)
{
    if (vl6_)
        return true;
    result_ = kNoErr;
    CResRef resolved;
    if (!Resolve_(ref, resolved))
        return false;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!Unlinked_(resolved, table, linkIds))
        return false;
    // A record that names its table's slots or the master slots frees nothing.
    CResEntry current;
    // The slots are tested while the record is still in place, so a damaged record is refused as a
    // whole instead of being half removed.
    if (!GetResEntry(resolved, current, table, linkIds) || !UsableSlots_(current.Reference(), table))
        return false;
    CResEntry removed;
    if (!RemoveFromTTt(table, resolved.Identity(), removed))
        return false;
    if (!FreeEntries(removed.Reference()))
        return false;
    // The last resource of a type takes the type table with it, and its own two slots are freed as
    // well.
    if (table->Used() == 0)
        return DestroyTTt(resolved.Type(), table, linkIds);
    return true;
}

bool CResourceEnv::UniqueIdentity(CResRef& ref)
{
    if (vl6_)
        return true;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetTTt(ref.Type(), table, linkIds, false)) {
        // Only "not found" means that the type has no table and thus no identity in use, in which
        // case 0 will do. Any other error is passed on.
        if (result_ != kErrNotFound)
            return false;
        ref.SetIdentity(0);
        result_ = kNoErr;
        return true;
    }
    CHolder holder(table);
    if (!holder.IsHeld())
        return HoldFailed_(table);
    // Narrow ranges first, so that small tables get small identities.
    static constexpr struct {
        uint32_t draws;
        int32_t first;
        double span;
    } kRanges[] = {{10, 0, 127}, {30, 128, 3967}, {100, 4096, 28671}, {200, 32767, 2147450880.0}};
    uint32_t index = 0;
    // At most 10 + 30 + 100 + 200 = 340 draws are made. The last range ends at 32767 + 2147450880
    // = 2147483647, the largest int32_t, so the sum cannot overflow for u up to 1.
    for (const auto& range : kRanges) {
        for (uint32_t k = 0; k < range.draws; ++k) {
            const double u = CRandom::real_(CRandom::gs);
            // With u at 0.5, the first range gives int32_t(63.5) = 63 and the second 128 + 1983 =
            // 2111.
            ref.SetIdentity(range.first + int32_t(u * range.span));
            if (!table->IDSearch(ref.Identity(), index))
                return true;
        }
    }
    // Every draw hit an identity in use. ref then still carries the last one tried, which is
    // taken.
    result_ = kErrGeneric;
    return false;
}

bool CResourceEnv::NameToIdentity(CResRef& ref)
{
    if (vl6_)
        return true;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetTTt(ref.Type(), table, linkIds, false))
        return false;
    return Held_(
        table, [&](CResTypeTable& held, uint32_t& index) { return held.NameSearch(ref.Name(), index); },
        [&](uint32_t index, CHolder&) {
            // Only the identity is filled in; the type, the name and the by-name mark of ref stay.
            ref.SetIdentity(table->GetEntry(index)->Identity());
            return true;
        });
}

bool CResourceEnv::GetResEntryName(CResRef& ref)
{
    if (vl6_)
        return true;
    // Searched by identity without resolving, because the name is what the caller wants to learn.
    return WithRecord_(ref, false, [&](CResTypeTable&, CResEntry& entry, CHolder&) {
        ref.SetName(entry.Name());
        return true;
    });
}

bool CResourceEnv::SetResEntryName(const CResRef& ref)
{
    if (vl6_)
        return true;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!Unlinked_(ref, table, linkIds))
        return false;
    return Held_(
        table, [&](CResTypeTable& held, uint32_t& index) { return held.IDSearch(ref.Identity(), index); },
        [&](uint32_t index, CHolder& holder) {
            CResEntry* entry = table->GetEntry(index);
            // The record already has this name, so the table is not marked as changed and need not
            // be written.
            if (std::strcmp(entry->Name(), ref.Name()) == 0)
                return true;
            uint32_t other = 0;
            // Names within a type must differ, apart from the empty one, which any number of
            // records may have.
            if (ref.Name()[0] && table->NameSearch(ref.Name(), other)) {
                result_ = kErrDuplicated;
                return false;
            }
            entry->SetName(ref.Name());
            // The name was edited directly in the record, so the table must be told before its
            // next search by name.
            table->IndexChanged();
            holder.SetChanged(true);
            return true;
        });
}

bool CResourceEnv::SetResEntryIdentity(const CResRef& ref, int32_t identity)
{
    if (vl6_)
        return true;
    CResRef resolved;
    if (!Resolve_(ref, resolved))
        return false;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!Unlinked_(resolved, table, linkIds))
        return false;
    uint32_t index = 0;
    CHolder holder(table);
    if (!holder.IsHeld())
        return HoldFailed_(table);
    // The new identity is looked up first, under the same hold as the edit. Giving a record the
    // identity it already has therefore ends in kErrInUse too.
    if (table->IDSearch(identity, index)) {
        result_ = kErrInUse;
        return false;
    }
    if (!table->IDSearch(resolved.Identity(), index)) {
        result_ = kErrNotFound;
        return false;
    }
    table->GetEntry(index)->SetIdentity(identity);
    // As with a new name, the edit bypasses the table, whose identity searches depend on being
    // told.
    table->IndexChanged();
    holder.SetChanged(true);
    return true;
}

bool CResourceEnv::ResEntryIsLinked(const CResRef& ref, bool& linked)
{
    if (vl6_)
        return true;
    CResRef resolved;
    if (!Resolve_(ref, resolved))
        return false;
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetTTt(resolved.Type(), table, linkIds, false))
        return false;
    uint32_t index = 0;
    return FindInLIt(linkIds, resolved.Identity(), linked, index);
}

bool CResourceEnv::ResEntryPersSize(const CResRef& ref, uint32_t& size)
{
    // In version-6 mode size is left as the caller set it, even though the answer is true.
    if (vl6_)
        return true;
    size = 0;
    CResEntry entry;
    if (!GetResEntry(ref, entry))
        return false;
    // The size comes from the file's directory, so the resource itself is not read.
    size = file_->EntrySize(entry.Reference().PersR());
    return true;
}

bool CResourceEnv::ResEntryDataSize(const CResRef& ref, uint32_t& size)
{
    if (vl6_)
        return true;
    size = 0;
    CResEntry entry;
    if (!GetResEntry(ref, entry))
        return false;
    size = file_->EntrySize(entry.Reference().DataR());
    return true;
}

bool CResourceEnv::GetResEntryUser(const CResRef& ref, uint32_t which, int32_t& value)
{
    if (vl6_)
        return true;
    // There are four user words, numbered 0 to 3.
    if (which > 3)
        return false;
    return WithRecord_(ref, true, [&](CResTypeTable&, CResEntry& entry, CHolder&) {
        value = entry.User(which);
        return true;
    });
}

bool CResourceEnv::SetResEntryUser(const CResRef& ref, uint32_t which, int32_t value)
{
    if (vl6_)
        return true;
    if (which > 3)
        return false;
    return WithRecord_(ref, true, [&](CResTypeTable&, CResEntry& entry, CHolder& holder) {
        entry.SetUser(which, value);
        holder.SetChanged(true);
        return true;
    });
}

bool CResourceEnv::GetResEntry(const CResRef& ref, CResEntry& entry)
{
    if (vl6_) {
        CResEntryVl6 record;
        if (!GetResEntryVl6(ref, record))
            return false;
        // User words 2 and 3 have no counterpart there and stay as they were.
        const int32_t user2 = entry.User2(), user3 = entry.User3();
        entry = CResEntry(record.Identity(), record.Name(), record.DataEntry(), record.PersEntry());
        entry.SetUser0(record.User0());
        entry.SetUser1(record.User1());
        entry.SetUser2(user2);
        entry.SetUser3(user3);
        return true;
    }
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    return GetResEntry(ref, entry, table, linkIds);
}

// Takes a by-name reference directly, without Resolve_. table and linkIds are set even when the
// record is missing, as long as the type was found, and both remain the environment's property.
bool CResourceEnv::GetResEntry(const CResRef& ref, CResEntry& entry, CResTypeTable*& table, CLinkIdTable*& linkIds)
{
    if (vl6_)
        return true;
    if (!GetTTt(ref.Type(), table, linkIds, false))
        return false;
    bool found = false;
    // Found and copied under one hold.
    if (!Found_(table, true, found, [&](CResTypeTable& held) {
            uint32_t index = 0;
            if (!ResEnvRecordIndex(held, ref, true, index))
                return false;
            entry = *held.GetEntry(index);
            return true;
        }))
        return false;
    if (!found) {
        result_ = kErrNotFound;
        return false;
    }
    return true;
}

bool CResourceEnv::GetResTypeTable(const char* type, CResTypeTable*& table, CLinkIdTable*& linkIds)
{
    return GetTTt(type, table, linkIds, false);
}

bool CResourceEnv::GetIndResEntry(const char* type, uint32_t index, CResEntry& entry)
{
    // The version-6 file keeps no type tables here.
    if (vl6_) {
        result_ = kErrNotFound;
        return false;
    }
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetTTt(type, table, linkIds, false))
        return false;
    return Held_(
        table,
        [&](CResTypeTable& held, uint32_t& at) {
            // The search is just a bounds test here. A caller can walk from index 0 until
            // kErrNotFound: with 3 records, index 3 is the first to give it.
            at = index;
            return index < held.Used();
        },
        [&](uint32_t at, CHolder&) {
            entry = *table->GetEntry(at);
            return true;
        });
}

// --- Along the chain -------------------------------------------------------------------------

// The far end of the chain is asked first; only "not found" there lets the nearer ones try.
template <class Op>
bool CResourceEnv::AlongChain_(CResourceEnv*& found, Op&& op)
{
    if (vl6_)
        return true;
    found = nullptr;
    result_ = kNoErr;
    if (link_) {
        // With A linked to B and B to C, the calls run C, B, A. If B is the first to succeed, A is
        // never asked and found is B.
        if (link_->AlongChain_(found, op))
            return true;
        // A real error further along, such as a table that could not be held, ends the search.
        // Going on could find a nearer resource of the same name and hide the error.
        if (link_->result_ != kErrNotFound) {
            result_ = link_->result_;
            return false;
        }
    }
    if (!op(*this))
        return false;
    found = this;
    return true;
}

// The ReC methods differ only in the call they send along the chain. found is the environment that
// answered, and null when none did.
bool CResourceEnv::RemoveResEntryReC(const CResRef& ref, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.RemoveResEntry(ref); });
}

bool CResourceEnv::NameToIdentityReC(CResRef& ref, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.NameToIdentity(ref); });
}

bool CResourceEnv::GetResEntryNameReC(CResRef& ref, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.GetResEntryName(ref); });
}

bool CResourceEnv::ResEntryIsLinkedReC(const CResRef& ref, bool& linked, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.ResEntryIsLinked(ref, linked); });
}

bool CResourceEnv::ResEntryPersSizeReC(const CResRef& ref, uint32_t& size, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.ResEntryPersSize(ref, size); });
}

bool CResourceEnv::ResEntryDataSizeReC(const CResRef& ref, uint32_t& size, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.ResEntryDataSize(ref, size); });
}

bool CResourceEnv::GetResEntryUserReC(const CResRef& ref, uint32_t which, int32_t& value, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.GetResEntryUser(ref, which, value); });
}

bool CResourceEnv::GetResEntryReC(const CResRef& ref, CResEntry& entry, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.GetResEntry(ref, entry); });
}

bool CResourceEnv::GetResEntryReC(const CResRef& ref, CResEntry& entry, CResTypeTable*& table,
                                  CLinkIdTable*& linkIds, CResourceEnv*& found)
{
    return AlongChain_(found, [&](CResourceEnv& env) { return env.GetResEntry(ref, entry, table, linkIds); });
}

// --- Subscription ----------------------------------------------------------------------------

bool CResourceEnv::Subscribe(CSubscriber* block, CSuParms& parms)
{
    if (vl6_)
        return SubscribeVl6(block, parms);
    result_ = kNoErr;
    if (!block || !block->IsValid())
        return false;
    if (link_) {
        // The order of AlongChain_ applies here as well: a linked environment that has the
        // resource takes the block, and this one only steps in after "not found".
        if (link_->Subscribe(block, parms))
            return true;
        if (link_->result_ != kErrNotFound) {
            result_ = link_->result_;
            return false;
        }
        result_ = kNoErr;
    }
    CResEntry entry;
    if (!SubResource(block, parms, entry))
        return false;
    // The block is bound by the identity of the record, even if the caller asked by name, so a
    // later Unsubscribe can find it in the link table by that number.
    CResRef bound(parms.Reference().Type(), entry.Identity());
    bound.SetName(entry.Name());
    block->LinkResourceRef(bound);
    if (!SubscribeToSSCF(block, parms.SSCFProc(), parms.Priority())) {
        block->UnlinkResourceRef();
        block->Unlink(false);
        CResTypeTable* table = nullptr;
        CLinkIdTable* linkIds = nullptr;
        // SubResource has entered the identity as linked. Left there, it would keep the resource
        // from ever being subscribed again.
        if (GetTTt(bound.Type(), table, linkIds, false))
            RemoveFromLIt(linkIds, entry.Identity());
        result_ = kErrOutOfMemory;
        return false;
    }
    block->SetSystemPhy(this);
    block->SetAutoPreserve(true);
    return true;
}

bool CResourceEnv::SubResource(CSubscriber* block, const CSuParms& parms, CResEntry& entry)
{
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    if (!GetResEntry(parms.Reference(), entry, table, linkIds))
        return false;
    if (!UsableSlots_(entry.Reference(), table))
        return false;
    // The identity is entered before the block is linked, so a resource in use is refused before
    // its slots are touched.
    if (!AddToLIt(linkIds, entry.Identity()))
        return false;
    if (!block->Link(file_, entry.Reference(), parms.Restore(), parms.StorageP())) {
        // The error is saved first, because RemoveFromLIt may write result_ too.
        const int32_t keep = AE_(block->SmResult());
        RemoveFromLIt(linkIds, entry.Identity());
        result_ = keep;
        return false;
    }
    return true;
}

bool CResourceEnv::Unsubscribe(CSubscriber* block)
{
    if (vl6_)
        return UnsubscribeVl6(block);
    result_ = kNoErr;
    if (!block || !block->IsValid())
        return false;
    RemoveFromSSCF(block);
    // Leaving goes on even when the block could not be unlinked. The answer is true all the same,
    // and the error is to be read from result_.
    [[maybe_unused]] const bool ok = UnsubResource(block);
    // Only cleared now, because UnsubResource reads the type and identity from this reference.
    block->UnlinkResourceRef();
    block->SetAutoPreserve(false);
    return true;
}

bool CResourceEnv::UnsubResource(CSubscriber* block)
{
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    // The link mark goes before the block is unlinked, so the resource is free again even if the
    // unlinking fails.
    if (GetTTt(block->ResourceRef().Type(), table, linkIds, false))
        RemoveFromLIt(linkIds, block->ResourceRef().Identity());
    if (!block->Unlink(false)) {
        result_ = AE_(block->SmResult());
        return false;
    }
    return true;
}

// --- Storing and loading whole resources -----------------------------------------------------

int32_t CResourceEnv::AddResource(CResourceEnv* env, CSubscriber* block, const CSuParms& parms, bool replace)
{
    if (!env)
        return kErrNotFound;
    if (!block)
        return kErrInvalidParameter;
    CResRef ref = parms.Reference();
    if (ref.ByName() && !env->NameToIdentity(ref)) {
        // Only a name that is not there yet gets a fresh identity. A name already in use keeps its
        // own, and AddResEntry_ then reports a duplicate.
        if (env->ResResult() != kErrNotFound)
            return AE_(env->ResResult());
        if (!env->UniqueIdentity(ref))
            return AE_(env->ResResult());
    }
    bool replacing = false;
    CSmRef slots;
    if (!env->AddResEntry_(ref, slots)) {
        if (env->ResResult() != kErrDuplicated)
            return AE_(env->ResResult());
        if (!replace)
            return kErrDuplicated;
        // The existing record and its slots are used again; slots stays unset here, which is one
        // reason why the direct way below is only for new records.
        replacing = true;
    }
    if (!replacing && env->WritesInPlace_(block, parms))
        return env->WriteInPlace_(block, ref, slots);
    CSpoolSys* home = block->SystemPhy();
    const bool wasSubscribed = block->DoesSubscribe();
    if (!block->MoveToSystem(env, true))
        return replacing ? kErrDuplicated : kErrGeneric;
    // Subscribe takes its parameters as changeable, so it gets a copy and the caller's stay as
    // they were.
    CSuParms resource(parms);
    int32_t result;
    if (block->Subscribe(resource)) {
        // This result stands when the block cannot be held. Otherwise it is replaced by the
        // outcome of the release that writes.
        result = kErrOutOfMemory;
        if (block->Hold())
            result = block->Release(true, true) ? kNoErr : AE_(block->SmResult() ? block->SmResult() : env->ResResult());
    } else {
        result = AE_(env->ResResult());
    }
    // Done whether the writing worked or not, so the block is back in its old system on either
    // way.
    if (home) {
        block->MoveToSystem(home, true);
        if (wasSubscribed) {
            CSuParms own(false, CResRef(), CSmRef(), &CSpoolMem::StorageP, &CSpoolSys::SSCFProc, kTablePriority);
            // Its old slots were given up by the move, so the block is marked as changed to have
            // its contents stored there anew.
            if (block->Subscribe(own) && block->Hold())
                block->Release(true, false);
        }
    }
    return result;
}

// A block that lives in a spool environment, subscribed there as AddResource subscribes it
// again afterwards (default storage procedure, member procedure and priority), with its
// contents in memory and nothing stored in its slots yet. Moving it to the resource and back
// would free its two slots and take two empty ones, write its contents to the resource and
// mark it changed: WriteInPlace_ gives the same ends without leaving its system.
bool CResourceEnv::WritesInPlace_(const CSubscriber* block, const CSuParms& parms) const
{
    // With a linked environment, Subscribe would ask that one first, and restoring or a storage
    // procedure of its own would do more than write the contents. All these cases take the longer
    // way.
    if (vl6_ || link_ || parms.Restore() || parms.StorageP() != &CSpoolMem::StorageP)
        return false;
    CSpoolSys* home = block->SystemPhy();
    if (!home || home->Identify() != kSpoolEnvId || home->Pool() != Pool() || !block->DoesSubscribe())
        return false;
    if (block->IsHeld() || !block->IsAllocated() || block->IsReadOnly() || !block->IsLinked() ||
        block->SpoolF() != home->GetQuarnDataFile() ||
        (block->StorageProc() && block->StorageProc() != &CSpoolMem::StorageP))
        return false;
    // A chain knows its members by address. A block with another procedure or priority would come
    // back from the longer way with the usual ones, so it does not qualify.
    const CCFEntry* member = home->SubscribersCF() ? home->SubscribersCF()->IdToEntry(intptr_t(block)) : nullptr;
    if (!member || member->Procedure() != &CSpoolSys::SSCFProc || member->CmFunc0() != CSuParms::kDefaultPriority)
        return false;
    CQuarnDataFile* own = block->SpoolF();
    return own->EntrySize(block->SpoolFRef().DataR()) == 0 && own->EntrySize(block->SpoolFRef().PersR()) == 0;
}

// The new record (ref, with the slots AddResEntry_ reserved) gets the block's contents as a
// release that writes would write them after subscribing the block to the resource (the
// default storage procedure stores no persistent part); the block then carries the
// resource's reference, unlinked, and is marked changed in its own system, whose slots it
// keeps.
int32_t CResourceEnv::WriteInPlace_(CSubscriber* block, const CResRef& ref, const CSmRef& slots)
{
    // The record as AddResEntry_ entered it.
    const CResEntry entry(ref.Identity(), ref.Name(), slots);
    if (!block->Hold())
        return kErrOutOfMemory;
    int32_t result = kNoErr;
    // An error here does not end the method: the steps below must still run to balance the hold.
    if (!block->WriteHeldTo(file_, entry.Reference().DataR()))
        result = AE_(block->SmResult() ? block->SmResult() : result_);
    CResRef bound(ref.Type(), entry.Identity());
    bound.SetName(entry.Name());
    // Linking the reference and then unlinking it leaves the block as a subscription and its end
    // would have left it.
    block->LinkResourceRef(bound);
    block->UnlinkResourceRef();
    block->SetAutoPreserve(false);
    block->SetSystemLog(block->SystemPhy());
    block->Release(true, false);
    // Set at the end, so that result_ and the return value agree whatever the calls above left in
    // it.
    result_ = result;
    return result;
}

int32_t CResourceEnv::MakePrivate(CSubscriber& block, CSuParms& parms)
{
    CSpoolSys* scratch = ScratchEnv();
    // Holding and releasing once brings the contents into memory before the block leaves its
    // resource.
    bool ok = scratch && block.Hold();
    if (ok)
        ok = block.Release(false, false);
    if (ok) {
        // Between the two systems the contents exist only in memory, so they must not be purged
        // until the block is subscribed again.
        block.SetPurgeDisabled(true);
        ok = block.Unsubscribe();
    }
    if (ok) {
        block.SetReadOnly(false);
        // The block now has new slots with nothing in them, so subscribing must not try to read
        // from there. This changes the caller's parms.
        parms.SetRestore(false);
        ok = block.MoveToSystem(scratch, true) && block.Subscribe(parms) && block.Hold();
    }
    if (ok)
        ok = block.Release(true, false);
    // Runs on success and failure alike, so the block never stays locked in memory.
    block.SetPurgeDisabled(false);
    return ok ? kNoErr : AE_(block.SmResult());
}

int32_t CResourceEnv::LoadResource(CResourceEnv* env, CSubscriber& block, CSuParms& parms, bool makePrivate)
{
    if (!env)
        return kErrNotFound;
    if (!block.MoveToSystem(env, true) || !block.Subscribe(parms))
        return AE_(env->ResResult());
    // The block stays subscribed to the resource. Outside version-6 mode its identity is then
    // entered as linked, which keeps the record from being removed or renamed until the block
    // leaves.
    if (!makePrivate)
        return kNoErr;
    return MakePrivate(block, parms);
}

// --- Version-6 mode --------------------------------------------------------------------------

void CResourceEnv::ConstructorVl6(const CFileSp& file, CFile::EPermission permission, const char* format,
                                  const char* creator, const char* type, CMemPool* pool, ESortBy sortBy,
                                  bool recoverable, CCFProc procedure, int32_t priority)
{
    auto* data = new (std::nothrow) CQuarnDataFile6(CFileSp(file));
    if (!data) {
        result_ = kErrOutOfMemory;
        return;
    }
    file_ = data;
    valid_ = true;
    // Only kPermRead opens an existing file; with any other permission the file is created.
    result_ = permission == CFile::kPermRead ? data->Open(permission, format) : data->Create(creator, type);
    if (result_ != kNoErr)
        return;
    if (!Setup_(data, pool, CDynParms(kChainUnits, kChainStep), sortBy, recoverable, procedure, priority)) {
        result_ = kErrFailedCreation;
        return;
    }
    // Init receives this environment, so it comes after Setup_ has given the spool system its file
    // and pool.
    result_ = data->Init(permission, this);
    // A data file that cannot be read is no environment.
    if (result_ != kNoErr)
        valid_ = false;
}

int32_t CResourceEnv::FinishVl6()
{
    // Closing by this call gives the caller the error, which a destructor could not return. The
    // file object itself stays until DestructorVl6.
    return vl6_ && file_ ? file_->Close() : kNoErr;
}

// Also runs after a constructor that stopped early, because vl6_ is set before anything is built.
// Deleting a null file_ or link_ does nothing.
void CResourceEnv::DestructorVl6()
{
    delete link_;
    link_ = nullptr;
    delete file_;
    file_ = nullptr;
    Setup_(nullptr, nullptr, CDynParms(), SortBy(), false, nullptr, 0);
    valid_ = false;
}

bool CResourceEnv::AddResEntryVl6(CResRef& ref)
{
    // The file object answers with a number, nonzero for success, and writes its error to result_.
    // Without a file the answer is false and result_ keeps its value.
    return file_ && file_->AddResEntryVl6(ref, result_) != 0;
}

bool CResourceEnv::GetResEntryVl6(const CResRef& ref, CResEntryVl6& entry)
{
    return file_ && file_->GetResEntryVl6(ref, entry, result_) != 0;
}

bool CResourceEnv::GetResTypeTableVl6(const char* type, CResTypeTableVl6*& table)
{
    // The answer is true in any case, so a caller should set table to null beforehand and test it
    // afterwards.
    if (file_)
        file_->GetResTypeTableVl6(type, table);
    return true;
}

bool CResourceEnv::SubscribeVl6(CSubscriber* block, CSuParms& parms)
{
    return file_ && file_->SubscribeVl6(block, parms, result_) != 0;
}

bool CResourceEnv::UnsubscribeVl6(CSubscriber* block)
{
    // There is no link table to update here, so unlinking the block and clearing its reference is
    // all; a null block is accepted.
    if (block) {
        block->Unlink(false);
        block->UnlinkResourceRef();
    }
    return true;
}

void CResourceEnv::SetSkyEntryIndex(int32_t index)
{
    // This and the index calls below go straight to file_, so they need an environment that has
    // its file.
    file_->SetSkyEntryIndex(index);
}

void CResourceEnv::SetSunEntryIndex(int32_t index)
{
    file_->SetSunEntryIndex(index);
}

void CResourceEnv::SetHDRIEntryIndex(int32_t index)
{
    file_->SetHDRIEntryIndex(index);
}

uint32_t CResourceEnv::GetSkyEntryIndex()
{
    return file_->GetSkyEntryIndex();
}

uint32_t CResourceEnv::GetSunEntryIndex()
{
    return file_->GetSunEntryIndex();
}

uint32_t CResourceEnv::GetHDRIEntryIndex()
{
    return file_->GetHDRIEntryIndex();
}

uint32_t CResourceEnv::GetCurEntryIndex()
{
    return file_->GetCurEntryIndex();
}
