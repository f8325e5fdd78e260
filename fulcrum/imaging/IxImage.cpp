#include "fulcrum/imaging/IxImage.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/IxImRecord.h"


CIxImage::CIxImage(CResourceEnv& env, int32_t identity, uint32_t index) : CIxImage(env, identity, nullptr, index) {}

CIxImage::CIxImage(CResourceEnv& env, const char* name, uint32_t index) : CIxImage(env, 0, name, index) {}

CIxImage::CIxImage(CResourceEnv& env, int32_t identity, const char* name, uint32_t index)
{
    Open_(env, identity, name, index);
}

CIxImage::~CIxImage()
{
    Destruct();
}

void CIxImage::Open_(CResourceEnv& env, int32_t identity, const char* name, uint32_t index)
{
    CSubscriber* list = nullptr;
    result_ = IxSubscribeList_(env, "ixim", identity, name, &StorageP, list);
    if (result_ == kNoErr)
        result_ = Setup(env, list);
    if (result_ == kNoErr && index != kNone)
        result_ = SetIndex(index);
    if (list)
        UnsubscribeShared<CSubscriber>(list);
}

uint32_t CIxImage::entries_() const
{
    return table_ ? table_->Used() / (uint32_t(platforms_) + 1) : 0;
}

int32_t CIxImage::Validate(CSubscriber* listBlock) const
{
    if (!listBlock)
        return kErrInvalidParameter;
    const uint32_t size = listBlock->Size();
    return size < kHeaderSize || (size - kHeaderSize) % SIxImRecord::kSize != 0 ? kErrInvalidFormat : kNoErr;
}

int32_t CIxImage::Setup(CResourceEnv& env, CSubscriber* listBlock)
{
    if (int32_t r = Validate(listBlock); r != kNoErr)
        return r;
    CHolder block(listBlock);
    if (!block.IsHeld())
        return FulcrumError_(listBlock->SmResult());
    // Reading may have changed the size.
    if (int32_t r = Validate(listBlock); r != kNoErr)
        return r;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(listBlock->Get());
    const uint32_t size = listBlock->Size();
    platforms_ = data[kPlatformsOffset];
    const uint32_t n = (size - kHeaderSize) / SIxImRecord::kSize;
    const uint32_t variants = uint32_t(platforms_) + 1;
    if (n % variants != 0)
        return kErrNotEnoughEntries;

    CSpoolSys* scratch = HostScratchSpool();
    if (!scratch)
        return kErrFailedCreation;
    auto* table = new CImageTable(CSdtCreation<CImRfEntry>(scratch, CDynParms(n, 0)), CSdtParms<CImRfEntry>());
    if (!table)
        return kErrOutOfMemory;
    if (!table->IsValid()) {
        delete table;
        return kErrFailedCreation;
    }
    table_ = table;

    CHolder held(table_, true);
    if (!held.IsHeld())
        return FulcrumError_(table_->SmResult());
    if (!table_->Grow(CImRfEntry(), n))
        return FulcrumError_(table_->SmResult());
    const uint32_t perVariant = n / variants;
    const uint32_t first = platforms_ ? perVariant : 0;
    for (uint32_t k = first; k < first + perVariant; ++k) {
        SIxImRecord record;
        const uint64_t at = kHeaderSize + uint64_t(k) * SIxImRecord::kSize;
        if (!SIxImRecord::Read(data + at, size - at, record))
            return kErrInvalidFormat;
        if (!record.NamesImage())
            continue;
        if (int32_t r = Load_(env, record, *table_->GetEntry(k)); r != kNoErr)
            return r;
    }
    return kNoErr;
}

int32_t CIxImage::Load_(CResourceEnv& env, const SIxImRecord& record, CImRfEntry& entry)
{
    const CImResRef ref = record.ByName() ? CImResRef(record.name, true) : CImResRef(record.identity, true);
    CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    const CImCreation creation(&env, 0, 0);
    CImage* image = nullptr;
    int32_t r;
    if (record.Shared()) {
        r = SubscribeShared<CImage>(image, creation, parms);
        entry = CImRfEntry(image, true, false);
    } else if (record.Local()) {
        r = SubscribePrivate<CImage>(image, creation, parms);
        entry = CImRfEntry(image, false, true);
    } else {
        r = SubscribeNew<CImage>(creation, image, parms);
        entry = CImRfEntry(image, false, false);
    }
    return r;
}

int32_t CIxImage::Destruct()
{
    if (!table_)
        return kNoErr;
    int32_t result = kNoErr;
    if (table_->IsValid()) {
        CHolder held(table_, true);
        if (held.IsHeld()) {
            for (uint32_t k = 0; k < table_->Used(); ++k) {
                CImRfEntry& entry = *table_->GetEntry(k);
                CImage* image = entry.Image();
                if (!image)
                    continue;
                if (entry.IsShared())
                    UnsubscribeShared<CImage>(image);
                else
                    delete image;
                entry.SetImage(nullptr);
            }
        } else {
            result = FulcrumError_(table_->SmResult());
        }
    }
    delete table_;
    table_ = nullptr;
    return result;
}

int32_t CIxImage::SetIndex(uint32_t n)
{
    if (n == kNone) {
        current_ = -1;
        return kNoErr;
    }
    // Numbers past this platform's variant would name another variant's records.
    if (!table_ || n >= entries_() || n > 0x7FFFFFFF)
        return kErrNotFound;
    current_ = int32_t(n);
    return kNoErr;
}

const CImRfEntry* CIxImage::Record_(uint32_t n, CHolder& holder) const
{
    if (n == kNone || !table_ || n >= entries_() || !holder.IsHeld())
        return nullptr;
    const uint32_t k = index_(n);
    return k < table_->Used() ? table_->GetEntry(k) : nullptr;
}

CImage* CIxImage::Image(uint32_t n, uint8_t& shared, uint8_t& local) const
{
    shared = local = 0;
    CHolder holder(table_, false, false, nullptr, table_ != nullptr);
    const CImRfEntry* entry = Record_(n, holder);
    if (!entry)
        return nullptr;
    shared = entry->IsShared() ? 1 : 0;
    local = entry->IsLocal() ? 1 : 0;
    return entry->Image();
}

CImage* CIxImage::Image(uint32_t n) const
{
    uint8_t shared, local;
    return Image(n, shared, local);
}

CImage* CIxImage::Image(uint8_t& shared, uint8_t& local) const
{
    return Image(current_ < 0 ? kNone : uint32_t(current_), shared, local);
}

CImage* CIxImage::Image() const
{
    uint8_t shared, local;
    return Image(shared, local);
}

bool CIxImage::StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    return IxReadOnlyStorageP_(block, msg, param, "ixim");
}
