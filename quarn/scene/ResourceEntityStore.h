#pragma once
// The entity store of a document file: entries are resources of a resource environment, moved
// through blocks of the application's scratch spool system.
//
// A version-6 scene file names its entries by id alone, whatever their type. While such a file
// is written, the store keeps the type each id was written and reserved for: an entry of
// another type under a taken id is refused (7) instead of replacing what is there, so that a
// clash of ids can fail a save but never lose an entry. An entry written again under its own
// type and id (a material shared by several objects) is the same entry and is allowed.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarn/scene/EntityStore.h"

class CResourceEnv;
class CSpoolSys;

class CResourceEntityStore : public C3dEntityStore {
public:
    // Neither is owned; both must outlive the store.
    CResourceEntityStore(CResourceEnv* environment, CSpoolSys* scratch) : env_(environment), scratch_(scratch) {}

    int32_t AddResEntry(const CResRef& ref) override;
    int32_t RemoveResEntry(const CResRef& ref) override;
    int32_t WriteResEntry(const CResRef& ref, const uint8_t* data, uint32_t size) override;
    int32_t ReadResEntry(const CResRef& ref, std::vector<uint8_t>& out) override;
    int32_t ReadResEntryWith(const CResRef& ref, const FEntryReader& read) override;
    // Without an environment, or when the environment cannot look the type up (a read-only
    // file without the type's table), the environment's error.
    int32_t LookUpResEntry(const CResRef& ref, bool& exists) override;
    int32_t SceneFileVersion() const override;
    void MarkHdriEntry() override;
    void MarkSkyEntry() override;
    void MarkSunEntry() override;
    // The entry the file's header names, looked up in its entry table.
    int32_t DocumentEntryId(EDocumentEntry which, int32_t& id) override;
    // The first record of the type's table; without an environment 6, and the environment's
    // error when the table cannot be read.
    int32_t FirstEntryId(const char* type, int32_t& id) override;
    // 9 without a valid environment or when no block of it can be made.
    int32_t ReadyToRead() override;
    void ReserveId(const CResRef& ref) override;
    int32_t ClaimId(const CResRef& ref) override;
    CResourceEnv* Environment() const override { return env_; }
    CSpoolSys* ScratchSpool() const override { return scratch_; }

private:
    // Whether the id is held or written for a type other than the reference's.
    bool TakenByOtherType_(const CResRef& ref) const;
    bool SharedIdSpace_() const;

    CResourceEnv* env_;
    CSpoolSys* scratch_;
    // Version-6 files: the type of each id reserved or written through this store.
    std::unordered_map<int32_t, std::string> idTypes_;
};
