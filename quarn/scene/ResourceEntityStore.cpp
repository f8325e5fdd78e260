/*
 * Stores and fetches typed resource entries through an environment, turning its outcomes into
 * result codes. When the environment is Vl6, one id serves a single type, and a map from id to
 * type holds the claims; for other environments the map is not consulted. A write claims the id
 * first, fills a block in the scratch environment and then hands that block over, while a read
 * loads the resource into a temporary block and passes its bytes to a callback. The mark calls
 * record the positions of the sky, sun and HDRI entries, from which their ids can later be looked
 * up.
 */
#include "quarn/scene/ResourceEntityStore.h"

#include <cstring>
#include <new>

#include "fulcrum/core/ResTypeTableVl6.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Subscriber.h"

bool CResourceEntityStore::SharedIdSpace_() const
{
    return env_ && env_->IsVl6();
}

// A claim by the same type is no conflict: with id 5 claimed by one type, that type passes again
// and a different one is refused.
bool CResourceEntityStore::TakenByOtherType_(const CResRef& ref) const
{
    const auto found = idTypes_.find(ref.Identity());
    return found != idTypes_.end() && found->second != ref.Type();
}

void CResourceEntityStore::ReserveId(const CResRef& ref)
{
    if (!SharedIdSpace_())
        return;
    try {
        // An existing claim stays as it is, since emplace never overwrites: the first type to
        // reserve an id keeps it, and a later caller gets no sign of the clash.
        idTypes_.emplace(ref.Identity(), ref.Type());
    } catch (const std::bad_alloc&) {
        // Unreserved, the id is still refused to other types once written.
    }
}

int32_t CResourceEntityStore::ClaimId(const CResRef& ref)
{
    if (!SharedIdSpace_())
        return kNoErr;
    if (TakenByOtherType_(ref))
        return kErrDuplicated;
    try {
        idTypes_.emplace(ref.Identity(), ref.Type());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t CResourceEntityStore::AddResEntry(const CResRef& ref)
{
    if (!env_)
        return kErrNotFound;
    // The id is only compared with the claims here; none is recorded.
    if (SharedIdSpace_() && TakenByOtherType_(ref))
        return kErrDuplicated;
    CResRef entry(ref);
    return env_->AddResEntry(entry) ? kNoErr : AE_(env_->ResResult());
}

int32_t CResourceEntityStore::RemoveResEntry(const CResRef& ref)
{
    if (!env_)
        return kErrNotFound;
    return env_->RemoveResEntry(ref) ? kNoErr : AE_(env_->ResResult());
}

int32_t CResourceEntityStore::WriteResEntry(const CResRef& ref, const uint8_t* data, uint32_t size)
{
    if (!env_ || !scratch_)
        return kErrNotFound;
    if (const int32_t err = ClaimId(ref))
        return err;
    CSuParms scratchParms;
    CSubscriber block(CSuCreation(scratch_, size), scratchParms);
    {
        // The inner scope releases the hold on the block before the block is handed to
        // AddResource.
        CHolder holder(&block, true);
        if (!holder.IsHeld() || block.Size() < size)
            return kErrOutOfMemory;
        // An empty entry may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size)
            std::memcpy(block.Get(), data, size);
    }
    return CResourceEnv::AddResource(env_, &block, CSuParms(false, ref), true);
}

int32_t CResourceEntityStore::ReadResEntry(const CResRef& ref, std::vector<uint8_t>& out)
{
    return ReadResEntryWith(ref, [&out](const uint8_t* data, uint32_t size) {
        try {
            // The bytes must be copied here, because the block they lie in is gone once the read
            // returns. The allocation failure becomes a code so that no exception crosses the
            // reader.
            out.assign(data, data + size);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        return kNoErr;
    });
}

int32_t CResourceEntityStore::ReadResEntryWith(const CResRef& ref, const FEntryReader& read)
{
    if (!env_ || !scratch_)
        return kErrNotFound;
    CSuParms scratchParms;
    CSubscriber block(CSuCreation(scratch_, 0), scratchParms);
    // The bytes are read where the resource loads them, with no private copy: the block is
    // this call's own and leaves the resource when the call ends.
    CSuParms parms(true, ref);
    if (int32_t err = CResourceEnv::LoadResource(env_, block, parms, false))
        return err;
    // The hold lasts until the reader has returned, so the pointer is good only during that call.
    // The reader's own code becomes the result.
    CHolder holder(&block);
    if (!holder.IsHeld())
        return AE_(block.lastError());
    return read(reinterpret_cast<const uint8_t*>(block.Get()), uint32_t(block.Size()));
}

int32_t CResourceEntityStore::LookUpResEntry(const CResRef& ref, bool& exists)
{
    exists = false;
    if (!env_)
        return kErrNotFound;
    // A claimed or reserved id counts as existing whatever type holds it, even before anything is
    // written under it.
    if (SharedIdSpace_() && idTypes_.count(ref.Identity())) {
        exists = true;
        return kNoErr;
    }
    // The environment answers "taken" when its look-up fails; its result tells the two apart.
    env_->SetResResult(kNoErr);
    const bool taken = env_->IsInEntry(ref);
    if (env_->ResResult() != kNoErr)
        return env_->ResResult();
    exists = taken;
    return kNoErr;
}

int32_t CResourceEntityStore::SceneFileVersion() const
{
    return env_ && env_->IsVl6() ? 6 : 0;
}

void CResourceEntityStore::MarkHdriEntry()
{
    if (env_ && env_->IsVl6())
        env_->SetHDRIEntryIndex(int32_t(env_->GetCurEntryIndex()));
}

void CResourceEntityStore::MarkSunEntry()
{
    // The stored index lies two below the current one, unlike the HDRI and sky marks: at 12 it
    // records 10.
    if (env_ && env_->IsVl6())
        env_->SetSunEntryIndex(int32_t(env_->GetCurEntryIndex()) - 2);
}

void CResourceEntityStore::MarkSkyEntry()
{
    if (env_ && env_->IsVl6())
        env_->SetSkyEntryIndex(int32_t(env_->GetCurEntryIndex()));
}

int32_t CResourceEntityStore::DocumentEntryId(EDocumentEntry which, int32_t& id)
{
    if (!env_ || !env_->IsVl6())
        return kErrNotFound;
    const uint32_t index = which == EDocumentEntry::kSky   ? env_->GetSkyEntryIndex()
                           : which == EDocumentEntry::kSun ? env_->GetSunEntryIndex()
                                                           : env_->GetHDRIEntryIndex();
    CResTypeTableVl6* table = nullptr;
    // Index 0 stands for no entry, so a table with 5 used places accepts 1 to 4. On failure the
    // caller's id is left untouched.
    if (!env_->GetResTypeTableVl6("", table) || !table || index == 0 || index >= table->Used())
        return kErrNotFound;
    id = table->GetEntry(index)->Identity();
    return kNoErr;
}

int32_t CResourceEntityStore::FirstEntryId(const char* type, int32_t& id)
{
    if (!env_ || !type)
        return kErrNotFound;
    CResEntry entry;
    if (!env_->GetIndResEntry(type, 0, entry))
        return AE_(env_->ResResult());
    id = entry.Identity();
    return kNoErr;
}

int32_t CResourceEntityStore::ReadyToRead()
{
    if (!env_ || !env_->IsValid())
        return kErrOutOfMemory;
    // A throwaway subscriber on the environment serves as the test. Each failure here, a missing
    // environment included, answers out of memory, where the other calls answer not found.
    CSubscriber block{CSuCreation(env_, 0)};
    return block.IsValid() ? kNoErr : kErrOutOfMemory;
}
