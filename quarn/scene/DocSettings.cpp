/*
 * Settings records live in memory as native words and in the persistent buffer as big-endian ones.
 * CreateSettings makes a zeroed block and subscribes it with the caller's parms, which carry the
 * storage procedure for the record. Both storage procedures end in RecordStorage, which reports
 * the record's size or has Transfer convert it in one direction or the other. An SRecordKind holds
 * what differs between document and family records, so the transfer code itself is shared.
 */
#include "quarn/scene/DocSettings.h"

#include <cstddef>
#include <cstring>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/anim/TimelineBase.h"

namespace {

// Every field up to the reserved bytes is a 32-bit word or float, converted alike.
constexpr uint32_t kDocConvertedBytes = offsetof(SDocSettings, reserved);
// Holds only while colours is the first member, because conversion starts at the beginning of the
// record.
constexpr uint32_t kFamConvertedBytes = sizeof(SFamSettings::colours);
// Records older than these versions lack a thread mode and the antialiasing settings.
constexpr uint32_t kThreadModeVersion = 0x60300;
constexpr uint32_t kAntialiasVersion = 0x7000000;

// The stored bytes 00 06 03 00 become the word 0x60300 whatever the machine's own byte order.
// Floats pass through as bit patterns, and bytes behind the last whole word are not touched.
void WordsFromBigEndian(uint8_t* native, const uint8_t* stored, uint32_t bytes)
{
    for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
        const uint32_t w = uint32_t(stored[i]) << 24 | uint32_t(stored[i + 1]) << 16 | uint32_t(stored[i + 2]) << 8 |
                           uint32_t(stored[i + 3]);
        std::memcpy(native + i, &w, 4);
    }
}

void WordsToBigEndian(uint8_t* stored, const uint8_t* native, uint32_t bytes)
{
    for (uint32_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t w;
        std::memcpy(&w, native + i, 4);
        stored[i] = uint8_t(w >> 24);
        stored[i + 1] = uint8_t(w >> 16);
        stored[i + 2] = uint8_t(w >> 8);
        stored[i + 3] = uint8_t(w);
    }
}

// Fills in fields by the version the record was stored with: 0x60200 gets the thread mode and the
// antialiasing values, 0x60300 only the latter, 0x7000000 neither. The version itself is not
// raised. It is compared as a native word, so conversion has to come first.
void UpdateOldRecord(SDocSettings& record)
{
    if (record.version < kThreadModeVersion)
        record.threadMode = 1;
    if (record.version < kAntialiasVersion) {
        record.antialiasRays = 7;
        record.antialiasRadius = 1.0f;
        record.antialiasTolerance = 15.0f;
        record.filterType = 0;
    }
}

// Overrides any size the caller asked for, so that a block starts out as large as its record; the
// caller's creation stays unchanged.
CSuCreation Sized(const CSuCreation& creation, uint32_t size)
{
    CSuCreation sized(creation);
    sized.SetSize(size);
    return sized;
}

// What differs between the two records: the bytes that are converted word by word, the
// bytes behind them that are copied as they are, and a step after a record was loaded.
struct SRecordKind {
    uint32_t size;
    uint32_t converted;
    uint32_t copied;
    void (*afterLoad)(uint8_t* data);
};

void UpdateLoadedDocSettings(uint8_t* data)
{
    UpdateOldRecord(*reinterpret_cast<SDocSettings*>(data));
}

// With nothing to copy, the bytes from reserved on are not transferred: a load leaves the block's
// bytes there as they were, and a save leaves the buffer's.
constexpr SRecordKind kDocKind = {sizeof(SDocSettings), kDocConvertedBytes, 0, &UpdateLoadedDocSettings};
constexpr SRecordKind kFamKind = {sizeof(SFamSettings), kFamConvertedBytes, sizeof(SFamSettings) - kFamConvertedBytes,
                                  nullptr};

// Loads (restore) or saves the record between the block and the persistent buffer. A buffer
// or a block smaller than the record is refused.
bool Transfer(CSpoolMem* block, void* param, const SRecordKind& kind, bool restore)
{
    auto* memory = static_cast<CMemBlock*>(param);
    if (!memory || !memory->Get() || memory->Size() < kind.size) {
        block->setError(kErrInvalidFormat);
        return false;
    }
    auto* buffer = reinterpret_cast<uint8_t*>(memory->Get());
    // A restore starts from a discarded block of no size: it gets its record's size again.
    if (restore && block->Size() != kind.size && !block->Resize(kind.size, true, true))
        return false;
    CHolder holder(block);
    if (!holder.IsHeld())
        return false;
    // This matters for saving: a restore has already brought the block to the record's size above,
    // while a save takes the block as it is.
    if (block->Size() < kind.size) {
        block->setError(kErrInvalidFormat);
        return false;
    }
    auto* data = reinterpret_cast<uint8_t*>(block->Get());
    if (restore) {
        WordsFromBigEndian(data, buffer, kind.converted);
        std::memcpy(data + kind.converted, buffer + kind.converted, kind.copied);
        // Comes last because it reads and writes native words in the block. Saving has no
        // counterpart, so values filled in here are written out by the next save.
        if (kind.afterLoad)
            kind.afterLoad(data);
    } else {
        WordsToBigEndian(buffer, data, kind.converted);
        std::memcpy(buffer + kind.converted, data + kind.converted, kind.copied);
    }
    return true;
}

// The meaning of param depends on the message: a uint32_t that receives the size, or the CMemBlock
// to read from or write to. Other messages go on to the default procedure with param unchanged.
bool RecordStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param, const SRecordKind& kind)
{
    if (!block)
        return false;
    switch (msg) {
    case CSpoolMem::kSmPersistentSize:
        if (!param)
            return false;
        *static_cast<uint32_t*>(param) = kind.size;
        return true;
    case CSpoolMem::kSmRestorePersistent:
        return Transfer(block, param, kind, true);
    case CSpoolMem::kSmPreservePersistent:
        return Transfer(block, param, kind, false);
    default:
        return CSpoolMem::StorageP(block, msg, param);
    }
}

// A block that cannot be held keeps its contents, and the caller is not told.
void ZeroRecord(CSpoolMem& block)
{
    CHolder holder(&block, true);
    if (holder.IsHeld())
        std::memset(block.Get(), 0, block.Size());
}

} // namespace

bool DocSettingsStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    return RecordStorage(block, msg, param, kDocKind);
}

bool FamSettingsStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    return RecordStorage(block, msg, param, kFamKind);
}

CDocSetParms::CDocSetParms(bool restore, const CResRef& ref)
    : CSuParms(restore, ref, CSmRef(), &DocSettingsStorage, &CSpoolSys::SSCFProc, kDefaultPriority)
{
}

CFamSetParms::CFamSetParms(bool restore, const CResRef& ref)
    : CSuParms(restore, ref, CSmRef(), &FamSettingsStorage, &CSpoolSys::SSCFProc, kDefaultPriority)
{
}

CDocSettings::CDocSettings(const CSuCreation& creation) : CSubscriber(Sized(creation, kSize))
{
    if (IsValid())
        ZeroRecord(*this);
}

// The record is not zeroed here, since that would wipe anything the base constructor had loaded
// through the parms.
CDocSettings::CDocSettings(const CSuCreation& creation, CSuParms& parms) : CSubscriber(Sized(creation, kSize), parms)
{
}

CDocSettings::~CDocSettings()
{
    Retire_();
}

CFamSettings::CFamSettings(const CSuCreation& creation) : CSubscriber(Sized(creation, kSize))
{
    if (IsValid())
        ZeroRecord(*this);
}

CFamSettings::CFamSettings(const CSuCreation& creation, CSuParms& parms) : CSubscriber(Sized(creation, kSize), parms)
{
}

CFamSettings::~CFamSettings()
{
    Retire_();
}

namespace {

// On failure out stays null and the block is deleted here; on success the caller gets a block that
// is already subscribed.
template <class Block>
int32_t CreateSettings(Block*& out, const CSuCreation& creation, CSuParms& parms)
{
    out = nullptr;
    CSpoolSys* system = creation.System();
    if (!system || !system->IsValid())
        return kErrInvalidParameter;
    // Has to precede the static_cast below, which does not check the type itself.
    if (system->Identify() != CSpoolSys::kResourceEnvId)
        return kErrUnexpectedType;
    auto* env = static_cast<CResourceEnv*>(system);
    Block* block = NewOrNull_<Block>(creation);
    if (!block)
        return kErrOutOfMemory;
    if (!block->IsValid()) {
        delete block;
        return kErrFailedCreation;
    }
    if (!block->Subscribe(parms)) {
        // Read before the delete, so that nothing the block's destruction does can replace the
        // code.
        const int32_t code = FulcrumError_(env->ResResult());
        delete block;
        return code;
    }
    out = block;
    return kNoErr;
}

} // namespace

// The parms must carry DocSettingsStorage, as CDocSetParms does: the storage procedure, not the
// block's class, decides the size and conversion of the record.
int32_t CreateDocSettings(CDocSettings*& out, const CSuCreation& creation, CSuParms& parms)
{
    return CreateSettings(out, creation, parms);
}

int32_t CreateFamilySettings(CFamSettings*& out, const CSuCreation& creation, CSuParms& parms)
{
    return CreateSettings(out, creation, parms);
}
