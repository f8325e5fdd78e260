#pragma once
// Indexed image lists: an 'ixim' block names numbered image resources, possibly in several
// platform variants, and says how each is loaded: shared with other users, as a private copy,
// or as a plain subscribed image. CIxImage loads the images of this platform's variant when it
// opens and owns them until it goes; the list's own block is given back before the
// constructor returns.
//
// Block layout (big-endian):
//   0   4 bytes  "ixim"
//   4   4 bytes  "0100"
//   8  15 bytes  not used here
//   23  1 byte   platforms: variant blocks beyond the first
//   24  40 x n   records (SIxImRecord)

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolTable.h"
#include "fulcrum/imaging/Image.h"

#include <cstdint>

class CResourceEnv;
class CSubscriber;
struct SIxImRecord;

class CIxImage : public CBaseObject {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kPlatformsOffset = 23;
    using CImageTable = CSpoolDynTable<CImRfEntry>;

    // Opens the 'ixim' list of that identity or name (the name when not null) in env, or in the
    // application's environment when env lacks it, loads its images and selects index.
    CIxImage(CResourceEnv& env, int32_t identity, uint32_t index);
    CIxImage(CResourceEnv& env, const char* name, uint32_t index);
    CIxImage(CResourceEnv& env, int32_t identity, const char* name, uint32_t index);
    CIxImage(const CIxImage&) = delete;
    CIxImage& operator=(const CIxImage&) = delete;
    // Gives the shared images back and deletes the others.
    ~CIxImage() override;

    int32_t Result() const { return result_; }
    int32_t Index() const { return current_; }
    uint8_t Platforms() const { return platforms_; }
    uint32_t Entries() const { return entries_(); }

    // Chooses the entry shown (kNone: none); kErrNotFound past the entries, the current one then
    // staying. A caller that shows a fixed entry of its own list may leave the result.
    int32_t SetIndex(uint32_t n);
    // Null when there is no such image; the images stay the list's.
    CImage* Image() const;
    CImage* Image(uint8_t& shared, uint8_t& local) const;
    CImage* Image(uint32_t n) const;
    CImage* Image(uint32_t n, uint8_t& shared, uint8_t& local) const;

    // The storage procedure of image list blocks: checks the header after reading; the lists
    // are never written back.
    static bool StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);

protected:
    [[nodiscard]] int32_t Setup(CResourceEnv& env, CSubscriber* listBlock);
    [[nodiscard]] int32_t Validate(CSubscriber* listBlock) const;
    int32_t Destruct();
    uint32_t entries_() const;
    uint32_t index_(uint32_t n) const { return platforms_ ? n + entries_() : n; }

private:
    void Open_(CResourceEnv& env, int32_t identity, const char* name, uint32_t index);
    // Loads the image a record names as the record asks.
    static int32_t Load_(CResourceEnv& env, const SIxImRecord& record, CImRfEntry& entry);
    // The table's record for image n of this platform; null when there is none.
    const CImRfEntry* Record_(uint32_t n, CHolder& holder) const;

    CImageTable* table_ = nullptr;
    int32_t current_ = -1;
    int32_t result_ = 0;
    uint8_t platforms_ = 0;
};
