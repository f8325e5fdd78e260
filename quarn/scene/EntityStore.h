#pragma once
// What a scene entity needs of a resource file to store and fetch its records: entries named by
// a resource reference {type, id}. The resource environment implements it; tests use a fake.

#include <cstdint>
#include <functional>
#include <vector>

#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"

class CResourceEnv;
class CSpoolSys;

class C3dEntityStore {
public:
    virtual ~C3dEntityStore() = default;
    // Adds an empty entry: 7 when the type already holds the id.
    virtual int32_t AddResEntry(const CResRef& ref) = 0;
    virtual int32_t RemoveResEntry(const CResRef& ref) = 0;
    // Replaces the contents of an existing entry.
    virtual int32_t WriteResEntry(const CResRef& ref, const uint8_t* data, uint32_t size) = 0;
    // The contents of an entry: 6 when there is none.
    virtual int32_t ReadResEntry(const CResRef& ref, std::vector<uint8_t>& out) = 0;
    // Hands the contents of an entry to read, which answers for the call; the bytes live only
    // for the call. A store that holds the bytes itself hands them over without a copy.
    using FEntryReader = std::function<int32_t(const uint8_t* data, uint32_t size)>;
    virtual int32_t ReadResEntryWith(const CResRef& ref, const FEntryReader& read)
    {
        std::vector<uint8_t> bytes;
        if (const int32_t err = ReadResEntry(ref, bytes))
            return err;
        return read(bytes.data(), uint32_t(bytes.size()));
    }
    // Whether the entry exists, in exists; a look-up that fails answers its error, not "taken".
    virtual int32_t LookUpResEntry(const CResRef& ref, bool& exists)
    {
        std::vector<uint8_t> bytes;
        const int32_t err = ReadResEntry(ref, bytes);
        exists = err == kNoErr;
        return err == kErrNotFound ? kNoErr : err;
    }
    // The version of the scene data file behind the store (6 for the older container), 0 when
    // there is none.
    virtual int32_t SceneFileVersion() const { return 0; }
    // In a version-6 scene file, records the entry being written as the file's HDRI entry.
    virtual void MarkHdriEntry() {}
    // Likewise for the file's sky entry.
    virtual void MarkSkyEntry() {}
    // Likewise for the file's sun entry, two entries before the one being written.
    virtual void MarkSunEntry() {}
    // The scene file's own entries of a version-6 file: the sky, the sun light and the HDRI
    // image.
    enum class EDocumentEntry { kSky, kSun, kHdri };
    // The id of that entry in id; 6 when the file names none or has no such entry.
    virtual int32_t DocumentEntryId(EDocumentEntry /*which*/, int32_t& /*id*/) { return kErrNotFound; }
    // The id of the first entry of the type (older files); 6 when the type has none.
    virtual int32_t FirstEntryId(const char* /*type*/, int32_t& /*id*/) { return kErrNotFound; }
    // Whether entries can be read at all before a reading of many begins: 0, or why not.
    virtual int32_t ReadyToRead() { return kNoErr; }
    // Holds the id for entries of the reference's type until the store is done: other types
    // cannot add or write it, and look-ups answer it as taken. For files whose entries share
    // one id space (a version-6 scene file); a store without such a space ignores it.
    virtual void ReserveId(const CResRef& /*ref*/) {}
    // Before an entry is written past the store (records that store themselves through the
    // resource environment, such as pictures): 7 when the id is held or written for another
    // type of a shared id space, else 0 and the id is the type's from then on.
    virtual int32_t ClaimId(const CResRef& /*ref*/) { return kNoErr; }
    // The resource environment behind the store and the scratch spool system its blocks pass
    // through, for such records; null for a store without them.
    virtual CResourceEnv* Environment() const { return nullptr; }
    virtual CSpoolSys* ScratchSpool() const { return nullptr; }
};
